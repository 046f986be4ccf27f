// Script packages: one folder under Scripts/ described by its Script.xml.
#ifndef SCRIPT_PACKAGES_H
#define SCRIPT_PACKAGES_H

class CScriptPackage;

CScriptPackage* Script_CreatePackage(const char* name);
bool Script_LoadPackage(CScriptPackage* package);
CScriptPackage* Script_FindPackage(const char* name);
bool Script_RemovePackage(CScriptPackage* package);
void Script_RemoveAllPackages();

#endif
