// CRadarPool is one map blip (the name names one blip): 64 global blips and
// 64 client blips per player. A client blip names its owner by player id.
#ifndef WORLD_BLIP_H
#define WORLD_BLIP_H

#include <stdint.h>

#include "core/vector.h"
#include "world/client_tables.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"

constexpr uint32_t MAX_BLIPS = 64;
constexpr uint32_t MAX_CLIENT_BLIPS = 64;

class CRadarPool : public IRefCounter {
 public:
  CRadarPool(uint8_t id, uint8_t owner) : m_ucId(id), m_ucOwner(owner) {}

  uint8_t GetID() const { return m_ucId; }
  // NO_OWNER for a global blip, else the player it belongs to.
  uint8_t GetOwner() const { return m_ucOwner; }
  // The owning player while it exists; null for a global blip.
  CPlayerPool* GetOwnerPlayer() const { return Pool_GetPlayer(m_ucOwner); }
  // Blips are not streamed: leaving the pool leaves no traces to clear.
  void Detach() {}

  uint32_t m_uiSpareValue = 0;  // nothing sets it; the create message carries it
  Vector3 m_vecPosition;
  uint8_t m_ucSize = 2;
  uint8_t m_ucSpareByte = 0;  // nothing sets it; the create message carries it
  uint32_t m_uiDisplayType = 2;
  uint16_t m_usColour = 0;
  uint32_t m_uiIcon = 0;

 protected:
  ~CRadarPool() override = default;

 private:
  uint8_t m_ucId;
  uint8_t m_ucOwner;
};

typedef CSlotTable<CRadarPool, MAX_BLIPS> CBlipTable;
extern CBlipTable g_Blips;
extern CClientSlotTables<CRadarPool, MAX_CLIENT_BLIPS> g_ClientBlips;

CRadarPool* Pool_NewBlip();
CRadarPool* Pool_NewBlipAt(uint8_t id);
uint32_t Pool_FindFreeBlipSlot();
CRadarPool* Pool_GetBlip(uint32_t id);
// False for null or a blip that is not the one in the global slot.
bool Pool_DeleteBlip(CRadarPool* blip);
bool Pool_DeleteBlipById(uint32_t id);

CRadarPool* Pool_NewClientBlip(uint8_t player);
CRadarPool* Pool_NewClientBlipAt(uint8_t player, uint8_t id);
uint32_t Pool_FindFreeClientBlipSlot(uint8_t player);
CRadarPool* Pool_GetClientBlip(uint32_t player, uint32_t id);
// False for null, a global blip, or one its owner's slot does not hold.
bool Pool_DeleteClientBlip(CRadarPool* blip);
bool Pool_DeleteClientBlipById(uint32_t player, uint32_t id);
uint32_t Pool_GetClientBlipCount(uint32_t player);
uint32_t Pool_GetClientBlipTotal();

#endif
