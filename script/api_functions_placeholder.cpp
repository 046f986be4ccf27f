// Placeholder until the script functions of these groups are built: each
// group registers nothing yet.
#include "script/api.h"

// Defines each named group as an array of one row with a null name, on which the loop in
// Bind_RegisterFunctions stops at once.
#define SCRIPT_EMPTY_GROUP(name) const SQRegFunction name[] = {{nullptr, nullptr, 0, nullptr}};
// The extern declarations in the header give these const arrays external linkage. A group defined
// elsewhere must lose its line here, or the linker finds two definitions.
SCRIPT_EMPTY_GROUP(g_TimerFunctions)
SCRIPT_EMPTY_GROUP(g_SocketFunctions)
SCRIPT_EMPTY_GROUP(g_ServerInfoFunctions)
SCRIPT_EMPTY_GROUP(g_MessageFunctions)
SCRIPT_EMPTY_GROUP(g_GeneralFunctions)
SCRIPT_EMPTY_GROUP(g_WorldFunctions)
SCRIPT_EMPTY_GROUP(g_PlayerFunctions)
SCRIPT_EMPTY_GROUP(g_CameraFunctions)
SCRIPT_EMPTY_GROUP(g_VehicleFunctions)
SCRIPT_EMPTY_GROUP(g_PickupFunctions)
SCRIPT_EMPTY_GROUP(g_ObjectFunctions)
SCRIPT_EMPTY_GROUP(g_CheckpointFunctions)
SCRIPT_EMPTY_GROUP(g_SphereFunctions)
SCRIPT_EMPTY_GROUP(g_SpawnClassFunctions)
SCRIPT_EMPTY_GROUP(g_SoundFunctions)
SCRIPT_EMPTY_GROUP(g_ScriptDataFunctions)
SCRIPT_EMPTY_GROUP(g_HashTableFunctions)
SCRIPT_EMPTY_GROUP(g_BlipFunctions)
SCRIPT_EMPTY_GROUP(g_BridgeFunctions)
#undef SCRIPT_EMPTY_GROUP
