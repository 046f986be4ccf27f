// The static content file (content.xml): read into memory at start-up, its
// entities created by the start-up summary.
#ifndef WORLD_CONTENT_H
#define WORLD_CONTENT_H

void Content_Load();
void Content_Unload();
// Each loader returns the resulting count.
int Content_LoadColours();
int Content_LoadScripts();
int Content_LoadSpawnScreens();
int Content_LoadClasses();
int Content_LoadVehicles();
int Content_LoadObjects();
int Content_LoadPickups();

#endif
