// Placeholder until the pickup, checkpoint, sphere and blip pools exist: no
// such entity holds a trace of a player.
#include "world/player_traces.h"

void Pool_ForgetPlayerInPickups(uint8_t) {}
void Pool_ForgetPlayerInCheckpoints(uint8_t) {}
void Pool_ForgetPlayerInSpheres(uint8_t) {}
void Pool_DeleteClientCheckpointsOf(uint8_t) {}
void Pool_DeleteClientSpheresOf(uint8_t) {}
void Pool_DeleteClientBlipsOf(uint8_t) {}
void World_CheckPickupRespawns() {}
