// Placeholder until the content file loader exists: the content is empty.
#include "world/content.h"

void Content_Load() {}
void Content_Unload() {}
int Content_LoadColours() { return 0; }
int Content_LoadScripts() { return 0; }
int Content_LoadSpawnScreens() { return 0; }
int Content_LoadClasses() { return 0; }
int Content_LoadVehicles() { return 0; }
int Content_LoadObjects() { return 0; }
int Content_LoadPickups() { return 0; }
