// The static content file (content.xml): read into memory at start-up, its
// entities created by the start-up summary.
#ifndef WORLD_CONTENT_H
#define WORLD_CONTENT_H

class TiXmlDocument;

// Reads QN//content.xml into memory (a missing file is noted in the server
// log); the loaders below then work on that document.
void Content_Load();
// Frees the document, the car colours, every script package and the
// content's entities.
void Content_Unload();
// The document in memory, or null when none is loaded.
const TiXmlDocument* Content_GetDocument();
// The entity part of Content_Unload: spawn classes and screens, custom
// colours, the vehicles no script owns, objects and pickups.
void Content_UnloadEntities();
// Each loader returns the resulting count.
int Content_LoadColours();
int Content_LoadScripts();
int Content_LoadSpawnScreens();
int Content_LoadClasses();
int Content_LoadVehicles();
int Content_LoadObjects();
int Content_LoadPickups();

#endif
