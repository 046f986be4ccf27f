// Registration of the whole script API into a new VM, in the fixed order:
// the global function groups, the value types, the 15 classes, the
// constants; and the standard libraries registered after the file has run,
// with a system library trimmed to clock, time and date.
#include "script/api.h"

#include <time.h>

#include "script/classes.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"

namespace {

// Fills a new VM with the script API. Script_RegisterFunctions is the entry: it walks the function
// groups, calls Script_RegisterClasses itself and runs the test hook last, so a caller need not
// register the classes separately. Script_RegisterStandardLibraries is a separate step that writes
// into whichever table is on the top of the stack.
const SQRegFunction* const kFunctionGroups[] = {
    g_TimerFunctions,   g_SocketFunctions,     g_ServerInfoFunctions, g_MessageFunctions, g_PackageFunctions,
    g_GeneralFunctions, g_WorldFunctions,      g_PlayerFunctions,     g_CameraFunctions,  g_VehicleFunctions,
    g_PickupFunctions,  g_ObjectFunctions,     g_CheckpointFunctions, g_SphereFunctions,  g_SpawnClassFunctions,
    g_SoundFunctions,   g_ScriptDataFunctions, g_HashTableFunctions,  g_ModuleFunctions,  g_BlipFunctions,
    g_BridgeFunctions,
};

// Bind_CreateClass looks a base up by name in the root table, so a base must stand ahead of any
// class derived from it.
const SQClassDecl* const kClasses[] = {
    &g_VectorClass,     &g_PlayerClass, &g_VehicleClass,     &g_ObjectClass,     &g_PickupClass,
    &g_CheckpointClass, &g_SphereClass, &g_SpawnClassClass,  &g_BlipClass,       &g_SoundClass,
    &g_TimerClass,      &g_SocketClass, &g_XmlDocumentClass, &g_XmlElementClass, &g_HashTableClass,
};

// Shared by all VMs of the process; it stays in force until it is set again, and null turns it
// off.
ScriptRegistrationHook g_RegistrationHook = nullptr;

SQInteger SystemClock(HSQUIRRELVM v) {
  // clock() counts processor time, not wall time. The casts keep the fraction: 1500000 ticks at
  // 1000000 per second give 1.5.
  sq_pushfloat(v, (SQFloat)clock() / (SQFloat)CLOCKS_PER_SEC);
  return 1;
}

SQInteger SystemTime(HSQUIRRELVM v) {
  sq_pushinteger(v, (SQInteger)time(nullptr));
  return 1;
}

// date([seconds [, kind]]): the broken-down time, in UTC for kind 'u'.
SQInteger SystemDate(HSQUIRRELVM v) {
  // Slot 1 holds the environment object, so the script's first argument is at index 2 and a top of
  // 1 means no arguments.
  time_t when = sq_gettop(v) > 1 ? (time_t)Bind_GetInteger(v, 2) : time(nullptr);
  // A Squirrel character literal is an integer, so the kind arrives as a number.
  bool utc = sq_gettop(v) > 2 && Bind_GetInteger(v, 3) == 'u';
  struct tm parts;
  if (!(utc ? gmtime_r(&when, &parts) : localtime_r(&when, &parts))) return sq_throwerror(v, "crt api failure");
  // Only the year is adjusted: a tm_year of 125 becomes 2025. The month stays 0 to 11 and yday
  // counts from 0.
  const struct {
    const char* name;
    int value;
  } slots[] = {{"sec", parts.tm_sec},   {"min", parts.tm_min},   {"hour", parts.tm_hour},
               {"day", parts.tm_mday},  {"month", parts.tm_mon}, {"year", parts.tm_year + 1900},
               {"wday", parts.tm_wday}, {"yday", parts.tm_yday}};
  sq_newtable(v);
  for (const auto& slot : slots) {
    sq_pushstring(v, slot.name, -1);
    sq_pushinteger(v, slot.value);
    // Pops the key and the value, which leaves the table on top for the next turn and finally as
    // the result.
    sq_newslot(v, -3, SQFalse);
  }
  return 1;
}

void AddNative(HSQUIRRELVM v, const char* name, SQFUNCTION func, SQInteger params, const char* mask) {
  sq_pushstring(v, name, -1);
  sq_newclosure(v, func, 0);
  // Zero with no mask leaves the arguments unchecked. A positive count is exact and a negative one
  // a minimum, both including the environment object.
  if (params != 0 || mask) sq_setparamscheck(v, params, mask);
  sq_setnativeclosurename(v, -1, name);
  sq_newslot(v, -3, SQFalse);
}

}  // namespace

void Script_SetRegistrationHookForTesting(ScriptRegistrationHook hook) { g_RegistrationHook = hook; }

void Script_RegisterFunctions(HSQUIRRELVM v) {
  for (const SQRegFunction* group : kFunctionGroups) Bind_RegisterFunctions(v, group);
  Script_RegisterClasses(v);
  if (g_RegistrationHook) g_RegistrationHook(v);
}

void Script_RegisterClasses(HSQUIRRELVM v) {
  Bind_CreateValueClass(v, &g_Vector2DClass);
  Bind_CreateValueClass(v, &g_VectorScreenClass);
  Bind_CreateValueClass(v, &g_ColourClass);
  for (const SQClassDecl* decl : kClasses) Bind_CreateClass(v, decl);
  // Adds no slots; it sets a delegate on the root table that answers for missing names.
  Bind_RegisterConstants(v, g_ScriptConstants);
}

void Script_RegisterStandardLibraries(HSQUIRRELVM v) {
  sqstd_register_iolib(v);
  sqstd_register_mathlib(v);
  sqstd_register_bloblib(v);
  sqstd_register_stringlib(v);
  AddNative(v, "clock", SystemClock, 0, nullptr);
  AddNative(v, "time", SystemTime, 1, nullptr);
  // -1 asks for at least the environment object, which makes both numeric arguments optional.
  AddNative(v, "date", SystemDate, -1, ".nn");
}
