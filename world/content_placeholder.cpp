// Placeholder until the content file's entity loaders exist: no entity is
// created from the document yet.
#include "world/content.h"

int Content_LoadColours() { return 0; }
int Content_LoadSpawnScreens() { return 0; }
int Content_LoadClasses() { return 0; }
int Content_LoadVehicles() { return 0; }
int Content_LoadObjects() { return 0; }
int Content_LoadPickups() { return 0; }
