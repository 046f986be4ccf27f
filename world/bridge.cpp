// The lifting bridge cycle and the respawn check. Both run on the main loop
// once a second; a pass over a pool yields the processor between slots so the
// streamer and the network threads get room, and holds a reference across
// each event, whose handler may remove the entity.
#include "world/bridge.h"

#include "core/settings.h"
#include "GetTime.h"
#include "RakSleep.h"
#include "net/vehicle_messages.h"
#include "net/world_messages.h"
#include "script/events.h"
#include "script/owned_entities.h"
#include "world/player_traces.h"
#include "world/vehicle.h"

namespace {

constexpr uint64_t kCheckIntervalMs = 1000;
constexpr uint64_t kRisingMs = 10000;
constexpr uint64_t kUpMs = 20000;
// Ahead of the clock, so that the first main-loop turn runs the check.
constexpr uint64_t kRespawnCheckStart = 999999999;

uint64_t g_ullLastRespawnCheck = kRespawnCheckStart;

void RaiseBridgeUpdate(bool up) {
  Script_BeginEvent("onSSVBridgeUpdate");
  Script_PushBool(up);
  Script_CallEvent();
}

}  // namespace

CBridgeState g_BridgeState = {BRIDGE_DOWN, 0, 40000, 0, 0};

void World_ResetBridgeAndRespawnState() {
  g_BridgeState = CBridgeState{BRIDGE_DOWN, 0, 40000, 0, 0};
  g_ullLastRespawnCheck = kRespawnCheckStart;
}

void World_StepBridge() {
  CBridgeState& bridge = g_BridgeState;
  const uint64_t now = RakNet::GetTime();
  switch (bridge.ucState) {
    case BRIDGE_DOWN:
      bridge.ullStepDelay = kRisingMs;
      bridge.ullLastStep = now;
      bridge.ucState = BRIDGE_RISING;
      Net_SendBridgeState(true);
      break;
    case BRIDGE_RISING:
      bridge.ullStepDelay = kUpMs;
      bridge.ullLastStep = now;
      bridge.ucState = BRIDGE_UP;
      RaiseBridgeUpdate(true);
      break;
    default:
      bridge.ullStepDelay = g_ServerSettings.m_uiBridgeTime;
      bridge.ullLastStep = now;
      bridge.ucState = BRIDGE_DOWN;
      RaiseBridgeUpdate(false);
      Net_SendBridgeStateAlt();
      break;
  }
}

void World_CheckBridgeStep() {
  if (RakNet::GetTime() - g_BridgeState.ullLastStep >= g_BridgeState.ullStepDelay) World_StepBridge();
}

void World_BridgeTick() {
  if (RakNet::GetTime() - g_BridgeState.ullLastCheck < kCheckIntervalMs) return;
  if (!g_BridgeState.bLock) World_CheckBridgeStep();
  g_BridgeState.ullLastCheck = RakNet::GetTime();
}

// One vehicle whose delay has passed: a one-time vehicle goes with its owning
// script (or stays where it stands when no script owns it); any other is
// announced, raised and reset. The reset is skipped when the handler removed
// the vehicle from its slot. raise: a script or hook may hear the event.
static void RespawnVehicle(CVehiclePool* vehicle, bool raise) {
  if (vehicle->IsOneTime()) {
    if (vehicle->IsScriptOwned()) Script_DestroyOwnedVehicle(vehicle);
    return;
  }
  vehicle->Grab();
  Net_SendVehicleRespawn(vehicle);
  if (raise) {
    Script_BeginEvent("onVehicleRespawn");
    Script_PushVehicle(vehicle);
    Script_CallEvent();
  }
  if (Pool_GetVehicle(vehicle->GetID()) == vehicle) vehicle->Respawn();
  vehicle->Drop();
}

void World_CheckVehicleRespawns() {
  const uint64_t now = RakNet::GetTime();
  const bool raise = Script_HasEventListeners();
  g_Vehicles.ForEachSlot(
      [now, raise](CVehiclePool* vehicle) {
        uint64_t since;
        uint32_t delay;
        if (vehicle->IsWrecked()) {
          since = vehicle->GetWreckTime();
          delay = vehicle->m_uiRespawnDelay;
        } else if (vehicle->IsOccupied() || !vehicle->IsUsed()) {
          return;
        } else {
          since = vehicle->GetLastUsedTime();
          delay = vehicle->m_uiIdleRespawnDelay;
        }
        if (now - since < delay) return;
        RespawnVehicle(vehicle, raise);
      },
      [] { RakSleep(0); });
}

void World_CheckRespawns() {
  if (RakNet::GetTime() - g_ullLastRespawnCheck < kCheckIntervalMs) return;
  World_CheckPickupRespawns();
  World_CheckVehicleRespawns();
  g_ullLastRespawnCheck = RakNet::GetTime();
}
