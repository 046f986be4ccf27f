// Placeholder until scripts own entities: with no entity lists to keep, a
// vehicle or pickup is simply removed from its pool.
#include "script/owned_entities.h"

#include "world/pickup.h"
#include "world/vehicle.h"

void Script_DestroyOwnedVehicle(CVehiclePool* vehicle) { Pool_DeleteVehicle(vehicle); }
void Script_DestroyOwnedPickup(CPickupPool* pickup) { Pool_DeletePickup(pickup); }
void Script_DestroyAllOwned(CScript*) {}
void Script_DestroyOwnedOfPlayer(CScript*, CPlayerPool*) {}
