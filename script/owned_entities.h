// The entities a script created: destroyed with their script, and removed by
// the respawn check when they are one-time or their life has ended.
#ifndef SCRIPT_OWNED_ENTITIES_H
#define SCRIPT_OWNED_ENTITIES_H

class CVehiclePool;
class CPickupPool;
class CPlayerPool;
class CScript;

// The owning script's entity list removes the entity from its pool and tells
// the clients.
void Script_DestroyOwnedVehicle(CVehiclePool* vehicle);
void Script_DestroyOwnedPickup(CPickupPool* pickup);

// Everything the script created, destroyed as the script is destroyed.
void Script_DestroyAllOwned(CScript* script);
// The client checkpoints, spheres and blips of the player that the script
// created (the player is leaving).
void Script_DestroyOwnedOfPlayer(CScript* script, CPlayerPool* player);

#endif
