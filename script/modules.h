// Plug-in modules: shared libraries in Modules/ that a script loads with
// LoadModule. Each gets the script's VM and the server's table of Squirrel
// API functions, then the table of class declarations; the main loop pulses
// them, and they are unloaded after their script's VM has closed.
#ifndef SCRIPT_MODULES_H
#define SCRIPT_MODULES_H

#include "modules/sqmodule.h"

struct CModule {
  char m_szPath[256];
  void* m_pHandle;
  SQMODULE_CALLBACK m_pCallback;
  SQMODULE_PULSE m_pPulse;
  CModule* m_pNext;
};

// One script's modules in load order. A library loaded by two scripts is
// opened twice and has two records.
class CModuleList {
 public:
  CModuleList() = default;
  ~CModuleList() { UnloadAll(); }
  CModuleList(const CModuleList&) = delete;
  CModuleList& operator=(const CModuleList&) = delete;

  // Opens Modules/<name>.so, calls SQLoad with vm, then SQCallback with the
  // class table. True when SQLoad returned 0; a module whose SQLoad failed
  // stays loaded. False, with nothing kept, for a name that is not made of
  // [A-Za-z0-9_-] (or too long), a library that does not open, or one
  // without SQLoad, SQCallback or SQPulse.
  bool Load(HSQUIRRELVM vm, const char* name);
  void Pulse();
  // Closes the library when its SQUnload exists and returns 0.
  static bool Unload(CModule* module);
  void UnloadAll();

  CModule* Head() const { return m_pHead; }

 private:
  CModule* m_pHead = nullptr;
  CModule* m_pTail = nullptr;
};

// The process's API table and class table (filled once, never freed).
SQAPI* Module_GetApiTable();
void** Module_GetClassTable();
// A module name: 1 to 244 characters of [A-Za-z0-9_-].
bool Module_IsValidName(const char* name);

// The script function LoadModule(name).
SQInteger Script_LoadModule(HSQUIRRELVM v);

#endif
