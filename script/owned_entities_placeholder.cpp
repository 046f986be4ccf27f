// Placeholder until scripts own entities: with no entity lists to keep, a
// vehicle is simply removed from its pool; a pickup is left alone.
#include "script/owned_entities.h"

#include "world/vehicle.h"

void Script_DestroyOwnedVehicle(CVehiclePool* vehicle) { Pool_DeleteVehicle(vehicle); }
void Script_DestroyOwnedPickup(CPickupPool*) {}
