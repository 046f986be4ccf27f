// Temporary entry points of the game data loaders.
#include "world/car_colours.h"
#include "world/handling_data.h"
#include "world/surface_data.h"
#include "world/weapon_data.h"

void Data_LoadCarColours() {}
void Data_FreeCarColourSets() {}
void Data_FreeCarPalette() {}
int Data_LoadSurfaceData() { return 1; }
int Data_LoadWeaponFile() { return 0; }
void Data_FreeWeapons() {}
int Data_LoadHandlingFile() { return 0; }
void Data_FreeHandling() {}
