// The pickup record, its per-player stream bits and the pickup pool, with the
// pickup pass of the respawn check: taken pickups shown again after their
// respawn time, one-time and expired script pickups removed by their script.
#include "world/pickup.h"

#include "GetTime.h"
#include "RakSleep.h"
#include "core/settings.h"
#include "net/streamer.h"
#include "script/events.h"
#include "script/owned_entities.h"
#include "world/player_traces.h"
#include "world/pool_create.h"

CPickupTable g_Pickups;

CPickupPool::CPickupPool(uint16_t id) : m_uiRespawnTime(g_ServerSettings.m_uiPickupRespawnTime), m_usId(id) {}

CPickupPool::~CPickupPool() { Detach(); }

void CPickupPool::Detach() { StreamBits_Release(m_ucPlayerBits, &CPlayerPool::m_uiStreamedPickups); }

void CPickupPool::SetStreamedIn(uint8_t player, bool on) {
  StreamBits_Set(m_ucPlayerBits, player, STREAMBIT_STREAMED_IN, on);
}
void CPickupPool::SetKnownTo(uint8_t player, bool on) { StreamBits_Set(m_ucPlayerBits, player, STREAMBIT_CREATED, on); }
void CPickupPool::SetNeedsUpdate(uint8_t player, bool on) { StreamBits_SetNeedsUpdate(m_ucPlayerBits, player, on); }

void CPickupPool::ForgetPlayer(uint8_t player) {
  if (player < MAX_PLAYERS) m_ucPlayerBits[player] = 0;
}

CPickupPool* Pool_NewPickupAt(uint16_t id) { return Pool_CreateInSlot(g_Pickups, id); }
CPickupPool* Pool_NewPickup() { return Pool_CreateInFreeSlot(g_Pickups); }
uint32_t Pool_FindFreePickupSlot() { return g_Pickups.FindFree(); }
CPickupPool* Pool_GetPickup(uint32_t id) { return g_Pickups.Get(id); }
bool Pool_DeletePickup(CPickupPool* pickup) {
  return pickup && Pool_RemoveFromSlot(g_Pickups, pickup->GetID(), pickup);
}
bool Pool_DeletePickupById(uint32_t id) { return Pool_RemoveFromSlot(g_Pickups, id, g_Pickups.Get(id)); }
void Pool_DeleteAllPickups() { Pool_RemoveAllFromSlots(g_Pickups); }

void Pool_ForgetPlayerInPickups(uint8_t player) {
  CMutexLock lock(g_StreamerLock);
  g_Pickups.ForEach([&](CPickupPool* pickup) { pickup->ForgetPlayer(player); });
}

namespace {

// raise: a script or hook may hear onPickupRespawn (asked once per pass).
void CheckPickupRespawn(CPickupPool* pickup, RakNetTime now, bool raise) {
  if (pickup->m_ucFlags & PICKUPFLAG_TAKEN) {
    if (now - pickup->m_ullTakenTime < pickup->m_uiRespawnTime) return;
    if (pickup->m_ucFlags & PICKUPFLAG_ONETIME) {
      // A one-time pickup nobody owns stays hidden.
      if (pickup->m_ucFlags & PICKUPFLAG_OWNED) Script_DestroyOwnedPickup(pickup);
      return;
    }
    // The handler may delete the pickup: hold it, and reset it only while
    // its slot still holds it.
    pickup->Grab();
    pickup->SetNeedsUpdate(ALL_PLAYERS, true);
    if (raise) {
      Script_BeginEvent("onPickupRespawn");
      Script_PushPickup(pickup);
      Script_CallEvent();
    }
    if (g_Pickups.Get(pickup->GetID()) == pickup) pickup->m_ucFlags &= (uint8_t)~PICKUPFLAG_TAKEN;
    pickup->Drop();
    return;
  }
  if (pickup->m_ullLifeEnd != 0 && now >= pickup->m_ullLifeEnd && (pickup->m_ucFlags & PICKUPFLAG_OWNED))
    Script_DestroyOwnedPickup(pickup);
}

}  // namespace

void World_CheckPickupRespawns() {
  RakNetTime now = RakNet::GetTime();
  const bool raise = Script_HasEventListeners();
  g_Pickups.ForEachSlot([&](CPickupPool* pickup) { CheckPickupRespawn(pickup, now, raise); }, [] { RakSleep(0); });
}
