// The blip record and its pools: the global table and the per-player client
// tables. Blips are not streamed, so they keep no per-player entries.
#include "world/blip.h"

#include "world/player_traces.h"
#include "world/pool_create.h"
#include "world/pools.h"

// Keeps global blips and per-player client blips in two separate tables and wraps them in free
// functions that create, find, count and delete. Global blips are created with NO_OWNER. Client
// blips carry their player's id, which deletion uses to find the right table again.
CBlipTable g_Blips;
CClientSlotTables<CRadarPool, MAX_CLIENT_BLIPS> g_ClientBlips;

CRadarPool* Pool_NewBlip() { return Pool_CreateInFreeSlot(g_Blips, NO_OWNER); }
CRadarPool* Pool_NewBlipAt(uint8_t id) { return Pool_CreateInSlot(g_Blips, id, NO_OWNER); }
uint32_t Pool_FindFreeBlipSlot() { return g_Blips.FindFree(); }
CRadarPool* Pool_GetBlip(uint32_t id) { return g_Blips.Get(id); }
// The id alone is ambiguous, since global blip 5 and a client blip 5 can exist together, so the
// pointer goes along to identify the record.
bool Pool_DeleteBlip(CRadarPool* blip) { return blip && g_Blips.Remove(blip->GetID(), blip); }
bool Pool_DeleteBlipById(uint32_t id) { return g_Blips.RemoveAt(id); }
void Pool_DeleteAllBlips() { g_Blips.Clear(); }

CRadarPool* Pool_NewClientBlip(uint8_t player) { return g_ClientBlips.Create(player, MAX_CLIENT_BLIPS); }
CRadarPool* Pool_NewClientBlipAt(uint8_t player, uint8_t id) {
  // MAX_CLIENT_BLIPS is the value Pool_NewClientBlip passes to ask for no particular slot, so an
  // id of 64 must not reach Create.
  if (id >= MAX_CLIENT_BLIPS) return nullptr;
  return g_ClientBlips.Create(player, id);
}
uint32_t Pool_FindFreeClientBlipSlot(uint8_t player) { return g_ClientBlips.FindFree(player); }
CRadarPool* Pool_GetClientBlip(uint32_t player, uint32_t id) { return g_ClientBlips.Get(player, id); }
bool Pool_DeleteClientBlip(CRadarPool* blip) {
  return blip && g_ClientBlips.Remove(blip->GetOwner(), blip->GetID(), blip);
}
bool Pool_DeleteClientBlipById(uint32_t player, uint32_t id) {
  return g_ClientBlips.Remove(player, id, g_ClientBlips.Get(player, id));
}
uint32_t Pool_GetClientBlipCount(uint32_t player) { return g_ClientBlips.Count(player); }
uint32_t Pool_GetClientBlipTotal() { return g_ClientBlips.Total(); }
void Pool_DeleteClientBlipsOf(uint8_t player) { g_ClientBlips.ClearPlayer(player); }
void Pool_DeleteAllClientBlips() { g_ClientBlips.ClearAll(); }
