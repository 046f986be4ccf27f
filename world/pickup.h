// CPickupPool is one pickup (the name names one pickup); the pickup pool is a
// slot table of 5000. Also the pickup half of the respawn check.
#ifndef WORLD_PICKUP_H
#define WORLD_PICKUP_H

#include <stdint.h>

#include "core/vector.h"
#include "world/player.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"
#include "world/stream_bits.h"

constexpr uint32_t MAX_PICKUPS = 5000;

// Pickup flag bits.
enum : uint8_t {
  PICKUPFLAG_ONETIME = 1 << 0,  // removed after it is taken
  PICKUPFLAG_INSTANT = 1 << 1,  // shown again at once when taken
  PICKUPFLAG_TAKEN = 1 << 2,  // hidden, respawn timer running
  PICKUPFLAG_OWNED = 1 << 3,  // owned by a script
};

class CPickupPool : public IRefCounter {
 public:
  explicit CPickupPool(uint16_t id);

  uint16_t GetID() const { return m_usId; }
  bool IsStreamedIn(uint8_t player) const {
    return player < MAX_PLAYERS && (m_ucPlayerBits[player] & STREAMBIT_STREAMED_IN);
  }
  bool IsKnownTo(uint8_t player) const { return player < MAX_PLAYERS && (m_ucPlayerBits[player] & STREAMBIT_CREATED); }
  bool NeedsUpdate(uint8_t player) const { return player < MAX_PLAYERS && (m_ucPlayerBits[player] & STREAMBIT_RESEND); }
  // Player 0..127: that player's bit; 255 with on false: every slot; 255 with
  // on true: every slot that holds a player; 128..254: nothing.
  void SetStreamedIn(uint8_t player, bool on);
  void SetKnownTo(uint8_t player, bool on);
  // Only for players who have the pickup streamed in; 255 with on true marks
  // every such player, with on false clears every slot.
  void SetNeedsUpdate(uint8_t player, bool on);
  // Lets go of every player's bits, lowering the streamed-pickup counts of the
  // players who had it streamed in (when it leaves its pool).
  void Detach();
  // Clears all three bits of one player (the player is leaving).
  void ForgetPlayer(uint8_t player);

  uint8_t m_ucVirtualWorld = 0;
  uint32_t m_uiModel = 0;
  Vector3 m_vecPosition;
  uint8_t m_ucFlags = 0;
  uint64_t m_ullLifeEnd = 0;  // network clock ms; 0 = no limit
  uint64_t m_ullTakenTime = 0;
  uint32_t m_uiRespawnTime;  // ms a taken pickup stays hidden

 protected:
  // Detaches, when that has not happened yet.
  ~CPickupPool() override;

 private:
  uint16_t m_usId;
  StreamBits m_ucPlayerBits = {};
};

typedef CSlotTable<CPickupPool, MAX_PICKUPS> CPickupTable;
extern CPickupTable g_Pickups;

// At the lowest free slot; null when full or out of memory.
CPickupPool* Pool_NewPickup();
// Null above 4999, for a live slot or out of memory.
CPickupPool* Pool_NewPickupAt(uint16_t id);
uint32_t Pool_FindFreePickupSlot();
CPickupPool* Pool_GetPickup(uint32_t id);
// False for null or a pickup that is not the one in its slot.
bool Pool_DeletePickup(CPickupPool* pickup);
bool Pool_DeletePickupById(uint32_t id);
void Pool_DeleteAllPickups();

#endif
