// Placeholder until the script host exists: no package can be created, found
// or loaded.
#include "script/packages.h"

CScriptPackage* Script_CreatePackage(const char*) { return nullptr; }
bool Script_LoadPackage(CScriptPackage*) { return false; }
CScriptPackage* Script_FindPackage(const char*) { return nullptr; }
bool Script_RemovePackage(CScriptPackage* package) { return package != nullptr; }
void Script_RemoveAllPackages() {}
