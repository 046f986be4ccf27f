// The entity pools that start-up, the console commands and shutdown reach.
#ifndef WORLD_POOLS_H
#define WORLD_POOLS_H

// Callers can create, pre-populate or empty pools without the entity headers: both classes are
// only forward-declared, so touching a returned record's members also needs world/spawn_class.h.
class CSpawnScreen;
class CSpawnClass;

CSpawnScreen* Pool_NewSpawnScreen();
CSpawnClass* Pool_NewSpawnClass();
void Pool_CreateDefaultTrains();
void Pool_DeleteAllTrains();
void Pool_DeleteAllVehicles();
void Pool_DeleteAllSounds();
void Pool_DeleteAllClientScripts();
void Pool_DeleteAllCheckpoints();
void Pool_DeleteAllSpheres();
void Pool_DeleteAllBlips();
void Pool_DeleteAllClientCheckpoints();
void Pool_DeleteAllClientSpheres();
void Pool_DeleteAllClientBlips();
void Pool_DeleteAllPlayers();

#endif
