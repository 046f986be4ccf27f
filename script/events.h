// Script event calls: begin an event by name (takes the script lock), push its
// arguments, call it in every loaded script in load order.
#ifndef SCRIPT_EVENTS_H
#define SCRIPT_EVENTS_H

#include <stdint.h>

class CPlayerPool;
class CVehiclePool;
class CPickupPool;
class CCheckpointPool;
class CSpherePool;
class CSpawnClass;
struct Vector3;

void Script_BeginEvent(const char* name);
void Script_PushString(const char* text);
void Script_PushInteger(int32_t value);
void Script_PushFloat(float value);
void Script_PushBool(bool value);
void Script_PushPointer(void* pointer);
void Script_PushPlayer(CPlayerPool* player);
void Script_PushVehicle(CVehiclePool* vehicle);
void Script_PushPickup(CPickupPool* pickup);
void Script_PushCheckpoint(CCheckpointPool* checkpoint);
void Script_PushSphere(CSpherePool* sphere);
void Script_PushSpawnClass(CSpawnClass* spawnClass);
void Script_PushVector(const Vector3* vector);
void Script_PushNull();
// False when a handler vetoed the default action.
bool Script_CallEvent();
// False when a raised event could reach nothing: no script is listed, no
// test hook is set and no event is open. A pass that raises one event per
// entity asks once and, on false, skips building the events (each begin
// takes the script lock and copies the name).
bool Script_HasEventListeners();
// Asks every script to destroy the client checkpoints, spheres and blips it
// owns for this player; called before the player leaves its pool.
void Script_DropPlayerEntities(CPlayerPool* player);
// Runs the pulse of every script's modules under the script lock.
void Script_PulseModules();

// Test seam: while a hook is set, every called event is handed to it with its
// name and the arguments pushed since it began, and the hook's answer is the
// call's result (false = vetoed). The hook may change the world, as a script
// handler can. Kinds: 's' string (pValue), 'i' integer, 'f' float, 'b' bool
// (iValue), 'P' player, 'V' vehicle, 'K' pickup, 'C' checkpoint, 'S' sphere,
// 'L' spawn class, 'v' vector, 'p' pointer (pValue), 'n' null.
struct CScriptEventArg {
  char cKind;
  int32_t iValue;
  float fValue;
  const void* pValue;
};
typedef bool (*ScriptEventHook)(const char* name, const CScriptEventArg* args, int count);
void Script_SetEventHookForTesting(ScriptEventHook hook);

#endif
