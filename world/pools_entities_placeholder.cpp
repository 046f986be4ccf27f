// Placeholder until the pools of the other entities exist: nothing is
// created, so there is nothing to delete.
#include "world/pools.h"

CSpawnScreen* Pool_NewSpawnScreen() { return nullptr; }
CSpawnClass* Pool_NewSpawnClass() { return nullptr; }
void Pool_DeleteAllSounds() {}
void Pool_DeleteAllClientScripts() {}
void Pool_DeleteAllCheckpoints() {}
void Pool_DeleteAllSpheres() {}
void Pool_DeleteAllBlips() {}
void Pool_DeleteAllClientCheckpoints() {}
void Pool_DeleteAllClientSpheres() {}
void Pool_DeleteAllClientBlips() {}
