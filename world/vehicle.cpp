// The vehicle record and the vehicle pool: defaults, seats and their recount,
// per-player stream bits, respawn, and what leaving the pool clears in the
// players (their links to it and their streamed-vehicle counts).
#include "world/vehicle.h"

#include <string.h>

#include "core/settings.h"
#include "RakSleep.h"
#include "world/handling_data.h"
#include "world/pool_create.h"
#include "world/pools.h"
#include "world/train.h"

// Holds the vehicles and keeps the state that hangs on each one in step with it. A seat write
// recounts the passengers, a model change picks the special value and resets the damage, and a
// respawn restores spawn fields and marks the vehicle for resending. Detach undoes what players
// hold of it, their links and streamed counts. No function here sends a message itself.
CVehicleTable g_Vehicles;

// Both delays are copied from the server settings at creation, so a later change of the settings
// does not by itself reach existing vehicles.
CVehiclePool::CVehiclePool(uint16_t id)
    : CVehiclePoolInterface(id),
      m_uiRespawnDelay(g_ServerSettings.m_uiVehicleRespawnTime),
      m_uiIdleRespawnDelay(g_ServerSettings.m_uiVehicleIdleRespawnTime) {
  memset(m_ucSeats, SEAT_EMPTY, sizeof(m_ucSeats));
}

CVehiclePool::~CVehiclePool() { Detach(); }

uint8_t CVehiclePool::GetSeatOccupant(uint8_t seat) const {
  return seat < MAX_VEHICLE_SEATS ? m_ucSeats[seat] : SEAT_EMPTY;
}

void CVehiclePool::SetSeatOccupant(uint8_t seat, uint8_t player) {
  if (seat >= MAX_VEHICLE_SEATS) return;
  m_ucSeats[seat] = player;
  uint8_t count = 0;
  // Starts at 1 because seat 0 is stored but not counted: players in seats 0 and 2 give a count of
  // 1. Writing seat 0 does not change m_ucDriver either.
  for (uint8_t i = 1; i < MAX_VEHICLE_SEATS; ++i)
    if (m_ucSeats[i] < SEAT_RESERVED) ++count;
  m_ucPassengerCount = count;
}

void CVehiclePool::SetPlayerBit(uint8_t player, uint8_t bit, bool on) {
  StreamBits_Set(m_ucPlayerBits, player, bit, on);
}

void CVehiclePool::SetStreamedIn(uint8_t player, bool on) { SetPlayerBit(player, STREAMBIT_STREAMED_IN, on); }
void CVehiclePool::SetKnownTo(uint8_t player, bool on) { SetPlayerBit(player, STREAMBIT_CREATED, on); }

void CVehiclePool::SetNeedsUpdate(uint8_t player, bool on) { StreamBits_SetNeedsUpdate(m_ucPlayerBits, player, on); }

void CVehiclePool::ForgetPlayer(uint8_t player) {
  // Clears all three bits at once and leaves the player's streamed-vehicle count alone, unlike
  // Detach. 255 does not mean everyone here; it is ignored.
  if (player < MAX_PLAYERS) m_ucPlayerBits[player] = 0;
}

void CVehiclePool::SetModel(uint32_t model) {
  m_uiModel = model;
  switch (model) {
    case 97: m_uiSpecialModel = 1; break;
    case 122: m_uiSpecialModel = 2; break;
    case 135: m_uiSpecialModel = 3; break;
    default: m_uiSpecialModel = 0; break;
  }
  // Must come after the model is stored, since Fix reads it to decide about the doors.
  Fix();
}

// Models whose default handling carries this flag (and model 114) have no
// doors to damage: theirs stay open.
static constexpr uint32_t kHandlingFlagNoDoors = 16;
static constexpr uint32_t kModelWithoutDoors = 114;

void CVehiclePool::Fix() {
  m_Damage.Reset();
  // The lookup takes 16 bits, so a larger model gets no handling instead of being cut down: 65650
  // would otherwise be looked up as 114.
  const CHandlingData* handling =
      m_uiModel <= 0xFFFF ? Data_GetModelHandling(static_cast<uint16_t>(m_uiModel)) : nullptr;
  // Doors 0 to 3 go to the highest state, where StepDoor no longer advances them or sends
  // anything; doors 4 and 5 keep the 0 from the reset.
  if ((handling && (handling->m_uiFlags & kHandlingFlagNoDoors)) || m_uiModel == kModelWithoutDoors)
    for (int door = 0; door < 4; ++door) m_Damage.m_ucDoorStates[door] = DOOR_STATE_MAX;
}

void CVehiclePool::Respawn() {
  CMutexLock lock(g_StreamerLock);
  m_vecPosition = m_vecSpawnPosition;
  // The taxi light, entry pending and one-time bits survive a respawn.
  m_ucFlags &= ~(VEHICLEFLAG_WRECKED | VEHICLEFLAG_OCCUPIED | VEHICLEFLAG_USED);
  m_fHealth = 1000.0f;
  m_fAngle = m_fSpawnAngle;
  m_fMessage17[0] = m_fMessage17[1] = 0.0f;
  m_ucEngineDamage = 0;
  m_ucColour1 = m_ucSpawnColour1;
  m_ucColour2 = m_ucSpawnColour2;
  m_ucDriver = SEAT_EMPTY;
  m_ucIsland = m_ucSpawnIsland;
  memset(m_ucSeats, SEAT_EMPTY, sizeof(m_ucSeats));
  m_ucPassengerCount = 0;
  // The locked and owned bits stay, so Pool_DeleteContentVehicles still spares a script's vehicle
  // after it respawns.
  m_ucScriptFlags &= ~(VEHICLESCRIPT_SIREN | VEHICLESCRIPT_SIREN_LIGHT);
  // These are the vehicle's own wheel states; the separate ones inside m_Damage are reset by Fix
  // below.
  memset(m_ucWheelStates, 0, sizeof(m_ucWheelStates));
  // Nobody sits in it any more: every link to it goes, reservations included.
  Pool_ForgetVehicleLinks(CVehicleLink::To(this));
  // Sent again to every player that has it streamed in.
  StreamBits_MarkStreamedForResend(m_ucPlayerBits);
  Fix();
}

void CVehiclePool::Detach() {
  if (m_bDetached) return;
  m_bDetached = true;
  CMutexLock lock(g_StreamerLock);
  Pool_ForgetVehicleLinks(CVehicleLink::To(this));
  StreamBits_Release(m_ucPlayerBits, &CPlayerPool::m_uiStreamedVehicles);
}

CVehiclePool* Pool_NewVehicle() { return Pool_CreateInFreeSlot(g_Vehicles); }
CVehiclePool* Pool_NewVehicleAt(uint32_t id) { return Pool_CreateInSlot(g_Vehicles, id); }
uint32_t Pool_FindFreeVehicleSlot() { return g_Vehicles.FindFree(); }
CVehiclePool* Pool_GetVehicle(uint32_t id) { return g_Vehicles.Get(id); }

bool Pool_DeleteVehicle(CVehiclePool* vehicle) {
  return vehicle && Pool_RemoveFromSlot(g_Vehicles, vehicle->GetID(), vehicle);
}

bool Pool_DeleteVehicleById(uint32_t id) { return Pool_DeleteVehicle(Pool_GetVehicle(id)); }

void Pool_DeleteAllVehicles() {
  CMutexLock lock(g_StreamerLock);
  g_Vehicles.ForEachSlot([](CVehiclePool* vehicle) { Pool_DeleteVehicle(vehicle); }, [] { RakSleep(0); });
  g_Vehicles.Clear();
}

void Pool_DeleteContentVehicles() {
  CMutexLock lock(g_StreamerLock);
  g_Vehicles.ForEachSlot(
      [](CVehiclePool* vehicle) {
        // Script-owned vehicles must survive, which is why no Clear of the table follows the walk
        // as it does in Pool_DeleteAllVehicles.
        if (!vehicle->IsScriptOwned()) Pool_DeleteVehicle(vehicle);
      },
      [] { RakSleep(0); });
}

uint32_t Pool_GetVehicleCount() { return g_Vehicles.Count(); }

IVehiclePoolInterface* Pool_GetVehicleInterface(uint32_t type, uint16_t id) {
  if (type == VEHICLETYPE_VEHICLE) return Pool_GetVehicle(id);
  if (type == VEHICLETYPE_TRAIN) return Pool_GetTrain(id);
  return nullptr;
}

CVehiclePool* Pool_AsVehicle(IVehiclePoolInterface* vehicle) {
  if (!vehicle || vehicle->GetType() != VEHICLETYPE_VEHICLE) return nullptr;
  CVehiclePool* inPool = Pool_GetVehicle(vehicle->GetID());
  // An id can be reused, so the slot must hold this very object: if vehicle 12 was removed and
  // another now has id 12, the old interface gives null. The cast makes both sides interface
  // pointers before they are compared.
  return inPool && static_cast<IVehiclePoolInterface*>(inPool) == vehicle ? inPool : nullptr;
}
