// The script API that every new VM receives before its file runs: global
// functions by group in registration order, the value types, the script
// classes and the integer constants; and the standard libraries registered
// after the file has run.
#ifndef SCRIPT_API_H
#define SCRIPT_API_H

#include "script/binding.h"

// Every group of global functions in registration order, then the classes.
void Script_RegisterFunctions(HSQUIRRELVM v);
// The value types, the script classes, then the constants.
void Script_RegisterClasses(HSQUIRRELVM v);
// Into the table on the top of the stack: io, math, blob, string, and a
// system library of only clock, time and date.
void Script_RegisterStandardLibraries(HSQUIRRELVM v);

// Test seam: while set, called for every new VM right after the API is
// registered (before its file runs), to add test natives.
typedef void (*ScriptRegistrationHook)(HSQUIRRELVM v);
void Script_SetRegistrationHookForTesting(ScriptRegistrationHook hook);

// The global function groups, in registration order; each table ends with a
// row whose name is null. A group whose functions are not built yet is empty
// (script/api_functions_placeholder.cpp).
extern const SQRegFunction g_TimerFunctions[];  // NewTimer
extern const SQRegFunction g_SocketFunctions[];  // NewSocket
extern const SQRegFunction g_ServerInfoFunctions[];  // GetServerName .. SetServerRule
extern const SQRegFunction g_MessageFunctions[];  // Message .. SendPlayerMessage
extern const SQRegFunction g_PackageFunctions[];  // LoadScript
extern const SQRegFunction g_GeneralFunctions[];  // IsNum .. UnregisterRemoteFunc
extern const SQRegFunction g_WorldFunctions[];  // GetWeather .. ExtinguishAllFires
extern const SQRegFunction g_PlayerFunctions[];  // FindPlayer .. UnbanName
extern const SQRegFunction g_CameraFunctions[];  // RestoreCamera .. SetCameraMatrix
extern const SQRegFunction g_VehicleFunctions[];  // CreateVehicle .. GetClosestVehicle
extern const SQRegFunction g_PickupFunctions[];  // CreatePickup .. GetPickupCount
extern const SQRegFunction g_ObjectFunctions[];  // CreateObject .. GetObjectCount
extern const SQRegFunction g_CheckpointFunctions[];  // CreateCheckpoint .. GetCheckpointCount
extern const SQRegFunction g_SphereFunctions[];  // CreateSphere .. GetSphereCount
extern const SQRegFunction g_SpawnClassFunctions[];  // AddSpawnClass .. GetSpawnClassCount
extern const SQRegFunction g_SoundFunctions[];  // PlayFrontEndSound .. FindSound
extern const SQRegFunction g_ScriptDataFunctions[];  // GetScriptData .. DecScriptData
extern const SQRegFunction g_HashTableFunctions[];  // FindHashTable
extern const SQRegFunction g_ModuleFunctions[];  // LoadModule
extern const SQRegFunction g_BlipFunctions[];  // CreateBlip .. GetBlipCount
extern const SQRegFunction g_BridgeFunctions[];  // the bridge and switch functions

// The constant groups, ended by a null group.
extern const SQScriptConstant* const g_ScriptConstants[];

#endif
