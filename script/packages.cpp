// Script packages and Script.xml: the 250-slot package table, loading a
// package's server scripts (each gets onScriptLoad before the next one is
// compiled), client scripts, sounds and sprites, and removing it again.
// Every name that becomes a path (the package, each file attribute) must be
// one path component; anything else is passed over.
#include "script/packages.h"

#include <stdio.h>
#include <string.h>

#include <tinyxml.h>

#include <new>

#include "core/text_safety.h"
#include "core/util_string.h"
#include "core/xml_file.h"
#include "script/api.h"
#include "script/script.h"
#include "world/resource_files.h"

namespace {

// Packages by slot; null marks a free one, and a package's id is its slot number.
// Script_CreatePackage fills a slot, Script_LoadPackage walks Script.xml and fills the package's
// own lists, and removal empties the slot before the destructor releases what those lists hold. A
// package removed while it is still loading lives on outside this table until the load ends.
CScriptPackage* g_pPackages[MAX_SCRIPT_PACKAGES];
uint32_t g_uiPackageCount = 0;

// Opening is the test, so a file that exists but cannot be read counts as missing.
bool FileOpens(const char* path) {
  FILE* file = fopen(path, "rb");
  if (!file) return false;
  fclose(file);
  return true;
}

// The attribute's text, at most size - 1 characters; empty when missing.
void ReadAttribute(const TiXmlElement* element, const char* name, char* out, size_t size) {
  Util_StrCopy(out, element->Attribute(name), size);
}

bool LoadServerOrClientScript(CScriptPackage* package, const TiXmlElement* element, std::vector<CScript*>* scripts,
                              std::vector<std::pair<uint32_t, CClientScript*>>* clientScripts) {
  char file[64];
  ReadAttribute(element, "file", file, sizeof file);
  if (!Text_IsSinglePathComponent(file)) return false;
  char path[512];
  snprintf(path, sizeof path, "Scripts/%s/%s", package->GetName(), file);
  if (!FileOpens(path)) return false;
  char client[64];
  ReadAttribute(element, "client", client, sizeof client);
  if (Util_ParseBool(client)) {
    // The record is made first and m_bExists is read only after the folder is set; a record
    // without it goes straight back to the pool and is not listed in the package.
    CClientScript* clientScript = Pool_NewClientScript(file);
    if (!clientScript) return false;
    clientScript->SetFolder(package->GetName());
    if (clientScript->m_bExists)
      clientScripts->emplace_back(clientScript->GetID(), clientScript);
    else
      Pool_DeleteClientScript(clientScript);
    return true;
  }
  CScript* script = Script_Create(path);
  if (!script) return false;
  // Runs before the next script element is read, so this handler cannot count on later scripts of
  // the package. It may remove its own package: that only sets m_bRemovePending, which keeps the
  // package and its vectors alive until this call has returned.
  script->BeginCall("onScriptLoad");
  script->Call();
  // Listed even if the handler asked for removal, so that the package's destructor unloads this
  // script too.
  scripts->push_back(script);
  return true;
}

void LoadSound(const TiXmlElement* element, std::vector<std::pair<uint32_t, CSound*>>* sounds) {
  char file[256];
  ReadAttribute(element, "file", file, sizeof file);
  if (!Text_IsSinglePathComponent(file)) return;
  char path[512];
  snprintf(path, sizeof path, "Sounds/%s", file);
  // A file already in the pool is not added again, nor recorded here, so removing this package
  // leaves that record alone.
  if (!FileOpens(path) || Pool_FindSound(file)) return;
  CSound* sound = Pool_NewSound();
  if (!sound) return;
  sound->SetFolder("Sounds/");
  sound->SetFile(file);
  sounds->emplace_back(sound->GetID(), sound);
}

void LoadSprite(const CScriptPackage* package, const TiXmlElement* element,
                std::vector<std::pair<uint32_t, CSprite*>>* sprites) {
  char file[384];
  ReadAttribute(element, "file", file, sizeof file);
  if (!Text_IsSinglePathComponent(file)) return;
  // snprintf returns the length it wanted, so 128 or more means the text was cut. "Scripts/" and
  // "/Sprites/" take 17 characters: a package name of 110 gives 127 and fits, one of 111 gives 128
  // and is passed over.
  char folder[128];
  // A folder that does not fit its record is passed over.
  if (snprintf(folder, sizeof folder, "Scripts/%s/Sprites/", package->GetName()) >= (int)sizeof folder) return;
  char path[640];
  snprintf(path, sizeof path, "%s%s", folder, file);
  if (!FileOpens(path) || Pool_FindSprite(file)) return;
  CSprite* sprite = Pool_NewSprite();
  if (!sprite) return;
  sprite->SetFolder(folder);
  sprite->SetFile(file);
  Util_StrCopy(sprite->m_szPackage, package->GetName(), sizeof sprite->m_szPackage);
  sprites->emplace_back(sprite->GetID(), sprite);
}

// Takes the package out of its slot; false when it is not in the table.
bool TakeFromTable(CScriptPackage* package) {
  // Compares pointers without following them, so a package already taken out simply yields false.
  for (uint32_t slot = 0; slot < MAX_SCRIPT_PACKAGES; ++slot) {
    if (g_pPackages[slot] == package) {
      g_pPackages[slot] = nullptr;
      --g_uiPackageCount;
      return true;
    }
  }
  return false;
}

}  // namespace

CScriptPackage::CScriptPackage(uint8_t id, const char* name) : m_ucId(id) {
  Util_StrCopy(m_szName, name, sizeof m_szName);
}

CScriptPackage::~CScriptPackage() {
  // Scripts go first, so the package's sounds, sprites and client scripts have not yet been
  // removed by it while they unload.
  for (CScript* script : m_Scripts) Script_Unload(script);
  // Both id and pointer must match. If sound 7 was deleted and its id given to a new record at
  // another address, the pointers differ and the new sound is kept; the stored pointer is
  // compared, not followed.
  for (auto& sound : m_Sounds)
    if (Pool_GetSound(sound.first) == sound.second) Pool_DeleteSound(sound.second);
  for (auto& sprite : m_Sprites)
    if (Pool_GetSprite(sprite.first) == sprite.second) Pool_DeleteSprite(sprite.second);
  for (auto& clientScript : m_ClientScripts)
    if (Pool_GetClientScript(clientScript.first) == clientScript.second) Pool_DeleteClientScript(clientScript.second);
}

CScriptPackage* Script_CreatePackage(const char* name) {
  if (!Text_IsSinglePathComponent(name)) return nullptr;
  // The lowest free slot wins, so a new package can sit before older ones. Names are not compared,
  // so two packages may share one.
  for (uint32_t slot = 0; slot < MAX_SCRIPT_PACKAGES; ++slot) {
    if (g_pPackages[slot]) continue;
    // The highest slot is 249, so the cast to uint8_t loses nothing.
    CScriptPackage* package = new (std::nothrow) CScriptPackage((uint8_t)slot, name);
    if (!package) return nullptr;
    g_pPackages[slot] = package;
    ++g_uiPackageCount;
    return package;
  }
  return nullptr;
}

bool Script_PackageExists(const char* name) {
  if (!Text_IsSinglePathComponent(name)) return false;
  char path[512];
  snprintf(path, sizeof path, "Scripts/%s/Script.xml", name);
  return FileOpens(path);
}

// Each false return comes before m_bLoading is set and leaves the package in the table, so the
// caller can remove it at once. After true the package may already be deleted, so the pointer must
// not be used without looking it up again.
bool Script_LoadPackage(CScriptPackage* package) {
  if (!package || !Script_PackageExists(package->GetName())) return false;
  char path[512];
  snprintf(path, sizeof path, "Scripts/%s/Script.xml", package->GetName());
  TiXmlDocument* document = new (std::nothrow) TiXmlDocument(path);
  if (!document) return false;
  if (!Xml_LoadFile(document, path)) {
    delete document;
    return false;
  }
  package->m_bLoading = true;
  // Each kind in document order: every script first, then sounds, sprites.
  for (const TiXmlElement* element = document->FirstChildElement("script"); element && !package->m_bRemovePending;
       element = element->NextSiblingElement("script"))
    LoadServerOrClientScript(package, element, &package->m_Scripts, &package->m_ClientScripts);
  // A pending removal stops this loop before its first element, and the sprite loop likewise, so
  // nothing more enters the pools for a package about to be deleted.
  for (const TiXmlElement* element = document->FirstChildElement("sound"); element && !package->m_bRemovePending;
       element = element->NextSiblingElement("sound"))
    LoadSound(element, &package->m_Sounds);
  for (const TiXmlElement* element = document->FirstChildElement("sprite"); element && !package->m_bRemovePending;
       element = element->NextSiblingElement("sprite"))
    LoadSprite(package, element, &package->m_Sprites);
  document->Clear();
  delete document;
  package->m_bLoading = false;
  // One of its own scripts removed the package while it loaded.
  if (package->m_bRemovePending) delete package;
  return true;
}

CScriptPackage* Script_FindPackage(const char* name) {
  if (!name) return nullptr;
  // With two packages of the same name, the one in the lower slot is returned.
  for (uint32_t slot = 0; slot < MAX_SCRIPT_PACKAGES; ++slot)
    if (g_pPackages[slot] && Util_StrEqual(g_pPackages[slot]->GetName(), name)) return g_pPackages[slot];
  return nullptr;
}

CScriptPackage* Script_GetPackage(uint32_t slot) { return slot < MAX_SCRIPT_PACKAGES ? g_pPackages[slot] : nullptr; }

uint32_t Script_GetPackageCount() { return g_uiPackageCount; }

bool Script_RemovePackage(CScriptPackage* package) {
  // The slot is emptied even when deletion has to wait, so lookups stop finding the package at
  // once and the slot can be reused. A second removal fails here, which prevents a double delete.
  if (!package || !TakeFromTable(package)) return false;
  if (package->m_bLoading)
    package->m_bRemovePending = true;
  else
    delete package;
  return true;
}

void Script_RemoveAllPackages() {
  // Goes by slot, not load order: with packages in slots 0, 1 and 2, removing the first and
  // loading another puts the newest in slot 0, where it is removed first.
  for (uint32_t slot = 0; slot < MAX_SCRIPT_PACKAGES; ++slot)
    if (g_pPackages[slot]) Script_RemovePackage(g_pPackages[slot]);
  g_uiPackageCount = 0;
}

SQInteger Script_LoadScript(HSQUIRRELVM v) {
  const SQChar* name = Bind_GetString(v, 2);
  bool created = false;
  char path[512];
  // The fixed parts of the path take 10 + 11 = 21 characters, so a name of up to 490 fits with its
  // null; a longer one is refused rather than cut.
  if (name && Text_IsSinglePathComponent(name) &&
      snprintf(path, sizeof path, "./Scripts/%s/Script.xml", name) < (int)sizeof path && FileOpens(path)) {
    if (CScriptPackage* package = Script_CreatePackage(name)) {
      // Set before loading, so true tells the script that a package was created, even if
      // Script.xml then fails to parse and the package is removed again.
      created = true;
      if (!Script_LoadPackage(package)) Script_RemovePackage(package);
    }
  }
  sq_pushbool(v, created ? SQTrue : SQFalse);
  return 1;
}

const SQRegFunction g_PackageFunctions[] = {
    {"LoadScript", Script_LoadScript, 1, "s"},
    {nullptr, nullptr, 0, nullptr},
};
