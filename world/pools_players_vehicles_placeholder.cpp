// Placeholder until the player, vehicle and train pools exist: nothing is
// created, so there is nothing to delete.
#include "world/pools.h"

void Pool_CreateDefaultTrains() {}
void Pool_DeleteAllTrains() {}
void Pool_DeleteAllVehicles() {}
void Pool_DeleteAllPlayers() {}
