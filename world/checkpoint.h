// CCheckpointPool is one checkpoint (the name names one checkpoint): global
// ones in a table of 250, client ones in a table of 250 per owning player.
#ifndef WORLD_CHECKPOINT_H
#define WORLD_CHECKPOINT_H

#include <stdint.h>

#include "core/vector.h"
#include "world/client_tables.h"
#include "world/player_marks.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"

constexpr uint32_t MAX_CHECKPOINTS = 250;
constexpr uint32_t MAX_CLIENT_CHECKPOINTS = 250;

class CCheckpointPool : public IRefCounter, public CPlayerMarks {
 public:
  CCheckpointPool(uint16_t id, uint8_t owner) : m_usId(id), m_ucOwner(owner) {}

  uint16_t GetID() const { return m_usId; }
  // NO_OWNER for a global checkpoint, else the player it belongs to.
  uint8_t GetOwner() const { return m_ucOwner; }
  // Lets go of every player's entries, lowering the streamed counts.
  void Detach() { ReleaseStreamed(&CPlayerPool::m_uiStreamedCheckpoints); }

  Vector3 m_vecPosition;
  float m_fRadius = 0.0f;
  uint8_t m_ucVirtualWorld = 0;
  uint8_t m_ucType = 0;
  Colour m_Colour{255, 0, 0, 255};

 protected:
  // Lowers the streamed-checkpoint count of every player it was streamed in to.
  ~CCheckpointPool() override;

 private:
  uint16_t m_usId;
  uint8_t m_ucOwner;
};

typedef CSlotTable<CCheckpointPool, MAX_CHECKPOINTS> CCheckpointTable;
extern CCheckpointTable g_Checkpoints;
extern CClientSlotTables<CCheckpointPool, MAX_CLIENT_CHECKPOINTS> g_ClientCheckpoints;

CCheckpointPool* Pool_NewCheckpoint();
CCheckpointPool* Pool_NewCheckpointAt(uint16_t id);
uint32_t Pool_FindFreeCheckpointSlot();
CCheckpointPool* Pool_GetCheckpoint(uint32_t id);
// False for null or a checkpoint that is not the one in the global slot (a
// client checkpoint with the same id included).
bool Pool_DeleteCheckpoint(CCheckpointPool* checkpoint);
bool Pool_DeleteCheckpointById(uint32_t id);

// Null for a player past 127 or a slot without a player.
CCheckpointPool* Pool_NewClientCheckpoint(uint8_t player);
CCheckpointPool* Pool_NewClientCheckpointAt(uint8_t player, uint16_t id);
uint32_t Pool_FindFreeClientCheckpointSlot(uint8_t player);
CCheckpointPool* Pool_GetClientCheckpoint(uint32_t player, uint32_t id);
// False for null, a global checkpoint, or one its owner's slot does not hold.
bool Pool_DeleteClientCheckpoint(CCheckpointPool* checkpoint);
bool Pool_DeleteClientCheckpointById(uint32_t player, uint32_t id);
uint32_t Pool_GetClientCheckpointCount(uint32_t player);
uint32_t Pool_GetClientCheckpointTotal();

#endif
