// Placeholder until the bridge cycle and respawn check exist: the bridge
// record holds its starting values and the ticks do nothing.
#include "world/bridge.h"

CBridgeState g_BridgeState = {0, 0, 40000, 0, 0};

void World_BridgeTick() {}
void World_CheckRespawns() {}
