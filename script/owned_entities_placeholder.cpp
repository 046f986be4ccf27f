// Placeholder until scripts own entities: no script owns one, so nothing is
// destroyed.
#include "script/owned_entities.h"

void Script_DestroyOwnedVehicle(CVehiclePool*) {}
void Script_DestroyOwnedPickup(CPickupPool*) {}
