// The lifting bridge cycle and the once-a-second respawn check.
#ifndef WORLD_BRIDGE_H
#define WORLD_BRIDGE_H

#include <stdint.h>

struct CBridgeState {
  uint8_t ucState;  // 0 down, 1 rising, 2 up
  uint8_t bLock;    // non-zero: the cycle does not run
  uint64_t ullStepDelay;
  uint64_t ullLastStep;
  uint64_t ullLastCheck;
};
extern CBridgeState g_BridgeState;

void World_BridgeTick();
void World_CheckRespawns();

#endif
