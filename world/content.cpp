// The static content file QN//content.xml: read into memory at start-up and
// kept there, so the script reload takes its list of packages from the
// document again; unloading frees it with everything the content made.
#include "world/content.h"

#include <stdio.h>

#include <tinyxml.h>

#include <new>

#include "core/log.h"
#include "core/util_string.h"
#include "core/xml_file.h"
#include "script/packages.h"
#include "world/car_colours.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/resource_files.h"
#include "world/spawn_class.h"
#include "world/vehicle.h"

namespace {

const char kContentPath[] = "QN//content.xml";

TiXmlDocument* g_pContent = nullptr;
uint8_t g_bContentLoaded = 0;

}  // namespace

void Content_Load() {
  if (g_pContent) {
    delete g_pContent;
    g_pContent = nullptr;
  }
  g_bContentLoaded = 0;
  FILE* file = fopen(kContentPath, "rb");
  if (!file) {
    Log_WriteServerLog("Could not find content file (%s)", 3, kContentPath);
    return;
  }
  fclose(file);
  TiXmlDocument* document = new (std::nothrow) TiXmlDocument(kContentPath);
  if (!document) return;
  if (!Xml_LoadFile(document, kContentPath)) {
    delete document;
    return;
  }
  g_pContent = document;
  g_bContentLoaded = 1;
}

void Content_Unload() {
  if (g_pContent) {
    g_pContent->Clear();
    delete g_pContent;
    g_pContent = nullptr;
  }
  g_bContentLoaded = 0;
  Data_FreeCarColourSets();
  Data_FreeCarPalette();
  Script_RemoveAllPackages();
  Content_UnloadEntities();
}

// Objects and pickups go whoever made them; vehicles only when no script
// owns them.
void Content_UnloadEntities() {
  Pool_DeleteAllSpawnClasses();
  Pool_DeleteAllSpawnScreens();
  Pool_DeleteAllCustomColours();
  Pool_DeleteContentVehicles();
  Pool_DeleteAllObjects();
  Pool_DeleteAllPickups();
}

const TiXmlDocument* Content_GetDocument() { return g_bContentLoaded ? g_pContent : nullptr; }

int Content_LoadScripts() {
  const TiXmlDocument* document = Content_GetDocument();
  if (!document) return 0;
  int count = 0;
  for (const TiXmlElement* element = document->FirstChildElement("script"); element;
       element = element->NextSiblingElement("script")) {
    char folder[64];
    Util_StrCopy(folder, element->Attribute("folder"), sizeof folder);
    CScriptPackage* package = Script_CreatePackage(folder);
    if (!package) continue;
    if (Script_LoadPackage(package))
      ++count;
    else
      Script_RemovePackage(package);
  }
  return count;
}
