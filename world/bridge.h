// The lifting bridge cycle (down, rising, up) and the once-a-second respawn
// check of vehicles and pickups, both run from the main loop on the network
// clock.
#ifndef WORLD_BRIDGE_H
#define WORLD_BRIDGE_H

#include <stdint.h>

enum : uint8_t {
  BRIDGE_DOWN = 0,
  BRIDGE_RISING = 1,
  BRIDGE_UP = 2,
};

struct CBridgeState {
  uint8_t ucState;  // 0 down, 1 rising, 2 up
  uint8_t bLock;  // non-zero: the cycle does not run
  uint64_t ullStepDelay;
  uint64_t ullLastStep;
  uint64_t ullLastCheck;
};
extern CBridgeState g_BridgeState;

// Every main-loop turn; works at most once a second.
void World_BridgeTick();
// Steps the bridge when its step delay has passed since the last step.
void World_CheckBridgeStep();
// One transition of the cycle, whatever the time.
void World_StepBridge();

// Every main-loop turn; at most once a second runs the pickup pass, then the
// vehicle pass.
void World_CheckRespawns();
void World_CheckVehicleRespawns();
// Back to the starting values (start-up and tests).
void World_ResetBridgeAndRespawnState();

#endif
