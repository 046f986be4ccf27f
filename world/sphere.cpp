// The sphere record and its two kinds of pool: the global table and the
// per-player client tables. A delete by reference removes an entity only
// from the table that holds it.
#include "world/sphere.h"

#include "net/streamer.h"
#include "world/player_traces.h"
#include "world/pool_create.h"
#include "world/pools.h"

// Creates, finds and removes spheres in two sets of slots, one global and one per owning player.
// The id and owner a sphere was built with lead a delete by pointer back to its slot, and the
// pointer goes along so that it can be checked against what the slot holds. The streamer lock is
// taken here only where per-player marks are dropped.
CSphereTable g_Spheres;
CClientSlotTables<CSpherePool, MAX_CLIENT_SPHERES> g_ClientSpheres;

CSpherePool::~CSpherePool() {
  // Held until Detach has lowered the players' streamed counts, and released at the end of this
  // body, before the base destructors run.
  CMutexLock lock(g_StreamerLock);
  Detach();
}

CSpherePool* Pool_NewSphere() { return Pool_CreateInFreeSlot(g_Spheres, NO_OWNER); }
CSpherePool* Pool_NewSphereAt(uint16_t id) { return Pool_CreateInSlot(g_Spheres, id, NO_OWNER); }
uint32_t Pool_FindFreeSphereSlot() { return g_Spheres.FindFree(); }
CSpherePool* Pool_GetSphere(uint32_t id) { return g_Spheres.Get(id); }

bool Pool_DeleteSphere(CSpherePool* sphere) {
  return sphere && Pool_RemoveFromSlot(g_Spheres, sphere->GetID(), sphere);
}
bool Pool_DeleteSphereById(uint32_t id) { return Pool_RemoveFromSlot(g_Spheres, id, g_Spheres.Get(id)); }
void Pool_DeleteAllSpheres() { Pool_RemoveAllFromSlots(g_Spheres); }

CSpherePool* Pool_NewClientSphere(uint8_t player) { return g_ClientSpheres.Create(player, MAX_CLIENT_SPHERES); }
CSpherePool* Pool_NewClientSphereAt(uint8_t player, uint16_t id) {
  // Pool_NewClientSphere passes 250 to ask for no particular slot, so without this check an id of
  // 250 would make the very same call.
  if (id >= MAX_CLIENT_SPHERES) return nullptr;
  return g_ClientSpheres.Create(player, id);
}
uint32_t Pool_FindFreeClientSphereSlot(uint8_t player) { return g_ClientSpheres.FindFree(player); }
CSpherePool* Pool_GetClientSphere(uint32_t player, uint32_t id) { return g_ClientSpheres.Get(player, id); }

bool Pool_DeleteClientSphere(CSpherePool* sphere) {
  return sphere && g_ClientSpheres.Remove(sphere->GetOwner(), sphere->GetID(), sphere);
}
bool Pool_DeleteClientSphereById(uint32_t player, uint32_t id) {
  return g_ClientSpheres.Remove(player, id, g_ClientSpheres.Get(player, id));
}
uint32_t Pool_GetClientSphereCount(uint32_t player) { return g_ClientSpheres.Count(player); }
uint32_t Pool_GetClientSphereTotal() { return g_ClientSpheres.Total(); }
void Pool_DeleteClientSpheresOf(uint8_t player) { g_ClientSpheres.ClearPlayer(player); }
void Pool_DeleteAllClientSpheres() { g_ClientSpheres.ClearAll(); }

void Pool_ForgetPlayerInSpheres(uint8_t player) {
  CMutexLock lock(g_StreamerLock);
  g_Spheres.ForEach([&](CSpherePool* sphere) { sphere->ForgetPlayer(player); });
}
