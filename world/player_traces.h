// What the other entity pools keep of a player, cleared when the player's
// record is destroyed, and the pickup half of the respawn check.
#ifndef WORLD_PLAYER_TRACES_H
#define WORLD_PLAYER_TRACES_H

#include <stdint.h>

// Clear the player's streamed-in, created-on-client and to-be-re-sent marks
// in every pickup, global checkpoint and global sphere.
void Pool_ForgetPlayerInPickups(uint8_t player);
void Pool_ForgetPlayerInCheckpoints(uint8_t player);
void Pool_ForgetPlayerInSpheres(uint8_t player);
// Remove every client checkpoint, sphere and blip of the player from its pool
// (no message is sent).
void Pool_DeleteClientCheckpointsOf(uint8_t player);
void Pool_DeleteClientSpheresOf(uint8_t player);
void Pool_DeleteClientBlipsOf(uint8_t player);
// One pass of the respawn check over the pickup pool.
void World_CheckPickupRespawns();

#endif
