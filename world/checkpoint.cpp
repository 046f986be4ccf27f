// The checkpoint record and its two kinds of pool: the global table and the
// per-player client tables. A delete by reference removes an entity only
// from the table that holds it.
#include "world/checkpoint.h"

#include "net/streamer.h"
#include "world/player_traces.h"
#include "world/pool_create.h"
#include "world/pools.h"

// Creates, looks up and deletes checkpoints in two stores, one global table and one table per
// owning player. Ids repeat between the tables, so a delete by reference hands over the entity
// along with its slot. The streamed marks are let go under the streamer lock, both in the
// destructor and when a player is forgotten.
CCheckpointTable g_Checkpoints;
CClientSlotTables<CCheckpointPool, MAX_CLIENT_CHECKPOINTS> g_ClientCheckpoints;

CCheckpointPool::~CCheckpointPool() {
  CMutexLock lock(g_StreamerLock);
  // Runs here while the marks in the base class still exist; the lock covers the change to the
  // players' streamed counts.
  Detach();
}

CCheckpointPool* Pool_NewCheckpoint() { return Pool_CreateInFreeSlot(g_Checkpoints, NO_OWNER); }
CCheckpointPool* Pool_NewCheckpointAt(uint16_t id) { return Pool_CreateInSlot(g_Checkpoints, id, NO_OWNER); }
uint32_t Pool_FindFreeCheckpointSlot() { return g_Checkpoints.FindFree(); }
CCheckpointPool* Pool_GetCheckpoint(uint32_t id) { return g_Checkpoints.Get(id); }

bool Pool_DeleteCheckpoint(CCheckpointPool* checkpoint) {
  return checkpoint && Pool_RemoveFromSlot(g_Checkpoints, checkpoint->GetID(), checkpoint);
}
bool Pool_DeleteCheckpointById(uint32_t id) { return Pool_RemoveFromSlot(g_Checkpoints, id, g_Checkpoints.Get(id)); }
void Pool_DeleteAllCheckpoints() { Pool_RemoveAllFromSlots(g_Checkpoints); }

CCheckpointPool* Pool_NewClientCheckpoint(uint8_t player) {
  // The limit is no slot id: Create reads it as a request for the player's lowest free slot.
  return g_ClientCheckpoints.Create(player, MAX_CLIENT_CHECKPOINTS);
}
CCheckpointPool* Pool_NewClientCheckpointAt(uint8_t player, uint16_t id) {
  // Without this check id 250 would reach Create as the request for any free slot, and the
  // checkpoint would get an id the caller did not ask for.
  if (id >= MAX_CLIENT_CHECKPOINTS) return nullptr;
  return g_ClientCheckpoints.Create(player, id);
}
uint32_t Pool_FindFreeClientCheckpointSlot(uint8_t player) { return g_ClientCheckpoints.FindFree(player); }
CCheckpointPool* Pool_GetClientCheckpoint(uint32_t player, uint32_t id) { return g_ClientCheckpoints.Get(player, id); }

bool Pool_DeleteClientCheckpoint(CCheckpointPool* checkpoint) {
  // A global checkpoint has owner 255, which Remove turns down as past the last player.
  return checkpoint && g_ClientCheckpoints.Remove(checkpoint->GetOwner(), checkpoint->GetID(), checkpoint);
}
bool Pool_DeleteClientCheckpointById(uint32_t player, uint32_t id) {
  return g_ClientCheckpoints.Remove(player, id, g_ClientCheckpoints.Get(player, id));
}
uint32_t Pool_GetClientCheckpointCount(uint32_t player) { return g_ClientCheckpoints.Count(player); }
uint32_t Pool_GetClientCheckpointTotal() { return g_ClientCheckpoints.Total(); }
void Pool_DeleteClientCheckpointsOf(uint8_t player) { g_ClientCheckpoints.ClearPlayer(player); }
void Pool_DeleteAllClientCheckpoints() { g_ClientCheckpoints.ClearAll(); }

void Pool_ForgetPlayerInCheckpoints(uint8_t player) {
  CMutexLock lock(g_StreamerLock);
  // Visits the global table; a player's own checkpoints go through Pool_DeleteClientCheckpointsOf.
  g_Checkpoints.ForEach([&](CCheckpointPool* checkpoint) { checkpoint->ForgetPlayer(player); });
}
