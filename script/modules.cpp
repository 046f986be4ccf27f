// Plug-in modules: the API table in its slot order, the class table,
// loading through the dynamic loader, the pulse and the unload. A module
// name is one path component of safe characters, so LoadModule can open
// nothing outside Modules/.
#include "script/modules.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <new>

#include "script/api.h"
#include "script/classes.h"
#include "script/script.h"

// Loads a script's native plug-ins and sees them through to unloading. A script's LoadModule call
// finds that script's CModuleList, whose Load checks the name, opens the library, links a record
// and hands the module the API table, then the class table. From then on Pulse calls the records
// in load order, and UnloadAll lets them go in the same order. The two tables are statics shared
// by all lists, while a record belongs to one list. Modules reach the API by slot position, so
// this check stops the build when the table and the slot count disagree.
static_assert(sizeof(SQAPI) == SQMODULE_API_SLOTS * sizeof(void (*)()), "the API table is 116 pointers, no padding");

// Position is the contract here, and the type check catches only part of a mistake: sq_pop and
// sq_remove have the same signature, so swapping them would compile and modules would call the
// wrong one.
SQAPI* Module_GetApiTable() {
  static SQAPI table = {
      // In slot order: each initialiser is type-checked against its slot.
      sq_open,
      sq_newthread,
      sq_seterrorhandler,
      sq_close,
      sq_setforeignptr,
      sq_getforeignptr,
      sq_setprintfunc,
      sq_getprintfunc,
      sq_suspendvm,
      sq_wakeupvm,
      sq_getvmstate,
      sq_compile,
      sq_compilebuffer,
      sq_enabledebuginfo,
      sq_notifyallexceptions,
      sq_setcompilererrorhandler,
      sq_push,
      sq_pop,
      sq_poptop,
      sq_remove,
      sq_gettop,
      sq_settop,
      sq_reservestack,
      sq_cmp,
      sq_move,
      sq_newuserdata,
      sq_newtable,
      sq_newarray,
      sq_newclosure,
      sq_setparamscheck,
      sq_bindenv,
      sq_pushstring,
      sq_pushfloat,
      sq_pushinteger,
      sq_pushbool,
      sq_pushuserpointer,
      sq_pushnull,
      sq_gettype,
      sq_getsize,
      sq_getbase,
      sq_instanceof,
      sq_tostring,
      sq_tobool,
      sq_getstring,
      sq_getinteger,
      sq_getfloat,
      sq_getbool,
      sq_getthread,
      sq_getuserpointer,
      sq_getuserdata,
      sq_settypetag,
      sq_gettypetag,
      sq_setreleasehook,
      sq_getscratchpad,
      sq_getclosureinfo,
      sq_setnativeclosurename,
      sq_setinstanceup,
      sq_getinstanceup,
      sq_setclassudsize,
      sq_newclass,
      sq_createinstance,
      sq_setattributes,
      sq_getattributes,
      sq_getclass,
      sq_weakref,
      sq_getdefaultdelegate,
      sq_pushroottable,
      sq_pushregistrytable,
      sq_pushconsttable,
      sq_setroottable,
      sq_setconsttable,
      sq_newslot,
      sq_deleteslot,
      sq_set,
      sq_get,
      sq_rawget,
      sq_rawset,
      sq_rawdeleteslot,
      sq_arrayappend,
      sq_arraypop,
      sq_arrayresize,
      sq_arrayreverse,
      sq_arrayremove,
      sq_arrayinsert,
      sq_setdelegate,
      sq_getdelegate,
      sq_clone,
      sq_setfreevariable,
      sq_next,
      sq_getweakrefval,
      sq_clear,
      sq_call,
      sq_resume,
      sq_getlocal,
      sq_getfreevariable,
      sq_throwerror,
      sq_reseterror,
      sq_getlasterror,
      sq_getstackobj,
      sq_pushobject,
      sq_addref,
      sq_release,
      sq_resetobject,
      sq_objtostring,
      sq_objtobool,
      sq_objtointeger,
      sq_objtofloat,
      sq_getobjtypetag,
      sq_collectgarbage,
      sq_writeclosure,
      sq_readclosure,
      sq_malloc,
      sq_realloc,
      sq_free,
      sq_stackinfos,
      sq_setdebughook,
  };
  return &table;
}

// Modules find a class by its index. The casts to void* drop the types, so the compiler cannot
// notice two entries that change places; an entry left out at the end would be a null pointer.
void** Module_GetClassTable() {
  static void* classes[SQMODULE_CLASSES] = {
      (void*)&g_PlayerClass,     (void*)&g_VehicleClass, (void*)&g_ObjectClass, (void*)&g_PickupClass,
      (void*)&g_CheckpointClass, (void*)&g_SphereClass,  (void*)&g_BlipClass,   (void*)&g_SpawnClassClass,
      (void*)&g_SoundClass,      (void*)&g_VectorClass,
  };
  return classes;
}

bool Module_IsValidName(const char* name) {
  if (!name || !name[0]) return false;
  // The length is counted while the characters are checked. The limit is 256 - 12 = 244, the 12
  // including the terminating null: 8 for "Modules/", 244 for the name and 3 for ".so" make 255,
  // plus the null.
  size_t length = 0;
  for (const char* c = name; *c; ++c, ++length) {
    // Neither a dot nor a slash is accepted, so "../x" fails at its first character and "a/b" at
    // its second.
    bool safe =
        (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_' || *c == '-';
    if (!safe) return false;
  }
  // "Modules/" + name + ".so" within the 256-byte path.
  return length <= sizeof(((CModule*)nullptr)->m_szPath) - sizeof("Modules/.so");
}

bool CModuleList::Load(HSQUIRRELVM vm, const char* name) {
  if (!Module_IsValidName(name)) return false;
  CModule* module = new (std::nothrow) CModule();
  if (!module) return false;
  // The zeroed m_pNext is what ends the list once this record becomes the tail.
  memset(module, 0, sizeof *module);
  snprintf(module->m_szPath, sizeof module->m_szPath, "Modules/%s.so", name);
  // The path contains a slash, so dlopen takes it relative to the working directory and does not
  // search the library paths. With RTLD_LAZY a function the library lacks shows up only when it is
  // first called, not here.
  module->m_pHandle = dlopen(module->m_szPath, RTLD_LAZY);
  if (!module->m_pHandle) {
    delete module;
    return false;
  }
  SQMODULE_LOAD load = (SQMODULE_LOAD)dlsym(module->m_pHandle, "SQLoad");
  module->m_pCallback = (SQMODULE_CALLBACK)dlsym(module->m_pHandle, "SQCallback");
  module->m_pPulse = (SQMODULE_PULSE)dlsym(module->m_pHandle, "SQPulse");
  // All three entry points are checked before any of them runs, so a library turned away here has
  // had no SQLoad call and needs no SQUnload.
  if (!load || !module->m_pCallback || !module->m_pPulse) {
    dlclose(module->m_pHandle);
    delete module;
    return false;
  }
  // Linked before SQLoad runs, so a module that reports failure is still pulsed and unloaded with
  // the rest.
  if (m_pTail)
    m_pTail->m_pNext = module;
  else
    m_pHead = module;
  m_pTail = module;
  int result = load(vm, Module_GetApiTable());
  // Called whatever SQLoad returned; the result decides only what the caller is told.
  module->m_pCallback(0, Module_GetClassTable());
  return result == 0;
}

void CModuleList::Pulse() {
  // The next pointer is read after the pulse returns, so a module appended to this list during a
  // pulse is reached in the same pass.
  for (CModule* module = m_pHead; module; module = module->m_pNext) module->m_pPulse();
}

bool CModuleList::Unload(CModule* module) {
  SQMODULE_UNLOAD unload = (SQMODULE_UNLOAD)dlsym(module->m_pHandle, "SQUnload");
  // SQUnload has to run while its code is still mapped, hence before dlclose. A module without it,
  // or one that returns non-zero, stays mapped.
  if (!unload || unload() != 0) return false;
  dlclose(module->m_pHandle);
  return true;
}

void CModuleList::UnloadAll() {
  CModule* module = m_pHead;
  // The list is emptied first, so it shows no half-removed records while SQUnload runs, and a
  // second call, such as the destructor's, finds nothing to do.
  m_pHead = m_pTail = nullptr;
  while (module) {
    CModule* next = module->m_pNext;
    // The answer is not needed: the record is deleted even when the library stays open.
    Unload(module);
    delete module;
    module = next;
  }
}

SQInteger Script_LoadModule(HSQUIRRELVM v) {
  // Index 1 is the function's "this" in Squirrel, so the first argument is at 2.
  const SQChar* name = Bind_GetString(v, 2);
  bool loaded = false;
  if (name && name[0]) {
    CScript* script = Script_FindByVM(v);
    if (script && script->GetModules()) loaded = script->GetModules()->Load(v, name);
  }
  // The script also sees false when SQLoad returned non-zero, though that module remains in the
  // list.
  sq_pushbool(v, loaded ? SQTrue : SQFalse);
  return 1;
}

const SQRegFunction g_ModuleFunctions[] = {
    {"LoadModule", Script_LoadModule, 1, "s"},
    {nullptr, nullptr, 0, nullptr},
};
