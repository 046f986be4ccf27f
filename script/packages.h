// Script packages: one folder under Scripts/ described by its Script.xml,
// whose server scripts run in load order and whose client scripts, sounds
// and sprites go into their pools for clients to download.
#ifndef SCRIPT_PACKAGES_H
#define SCRIPT_PACKAGES_H

#include <stddef.h>
#include <stdint.h>

#include <utility>
#include <vector>

#include "squirrel.h"

class CScript;
class CSound;
class CSprite;
class CClientScript;

constexpr uint32_t MAX_SCRIPT_PACKAGES = 250;

class CScriptPackage {
 public:
  CScriptPackage(uint8_t id, const char* name);
  // Unloads the scripts in load order, then removes its sounds, sprites and
  // client scripts from their pools.
  ~CScriptPackage();
  CScriptPackage(const CScriptPackage&) = delete;
  CScriptPackage& operator=(const CScriptPackage&) = delete;

  uint8_t GetID() const { return m_ucId; }
  const char* GetName() const { return m_szName; }
  const std::vector<CScript*>& GetScripts() const { return m_Scripts; }
  size_t GetSoundCount() const { return m_Sounds.size(); }
  size_t GetSpriteCount() const { return m_Sprites.size(); }
  size_t GetClientScriptCount() const { return m_ClientScripts.size(); }

 private:
  friend bool Script_LoadPackage(CScriptPackage* package);
  friend bool Script_RemovePackage(CScriptPackage* package);

  uint8_t m_ucId;
  char m_szName[256];
  std::vector<CScript*> m_Scripts;
  // Pool records with the id they were made with, so a record the pool has
  // already let go of is never touched.
  std::vector<std::pair<uint32_t, CSound*>> m_Sounds;
  std::vector<std::pair<uint32_t, CSprite*>> m_Sprites;
  std::vector<std::pair<uint32_t, CClientScript*>> m_ClientScripts;
  // A removal asked for while its Script.xml is being loaded (by one of its
  // own scripts) waits until the load ends.
  bool m_bLoading = false;
  bool m_bRemovePending = false;
};

// Takes the first free slot; null when all 250 are used, memory runs out or
// the name is not one path component.
CScriptPackage* Script_CreatePackage(const char* name);
// True when Scripts/<name>/Script.xml opens.
bool Script_PackageExists(const char* name);
// Loads what Script.xml lists; false when it is missing or does not parse.
bool Script_LoadPackage(CScriptPackage* package);
CScriptPackage* Script_FindPackage(const char* name);
CScriptPackage* Script_GetPackage(uint32_t slot);
uint32_t Script_GetPackageCount();
bool Script_RemovePackage(CScriptPackage* package);
void Script_RemoveAllPackages();

// The script function LoadScript(name).
SQInteger Script_LoadScript(HSQUIRRELVM v);

#endif
