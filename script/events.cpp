// Script events: one argument buffer (open from Script_BeginEvent to the end
// of Script_CallEvent, under the script lock), dispatched to every loaded
// script in load order until a handler vetoes with the integer 0. Entity
// arguments are held from their push to the end of the dispatch, so a
// handler that removes one never hands a freed entity to the next script.
#include "script/events.h"

#include <string.h>

#include "core/mutex.h"
#include "core/util_string.h"
#include "core/vector.h"
#include "script/modules.h"
#include "script/owned_entities.h"
#include "script/script.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/player.h"
#include "world/sphere.h"
#include "world/vehicle.h"

namespace {

constexpr uint32_t MAX_EVENT_ARGS = 32;

struct CEventArg {
  uint32_t kind;
  union {
    char text[256];
    int32_t integer;
    float number;
    uint8_t boolean;
    void* pointer;
    float vector[3];
  };
  IRefCounter* held;
};

struct CEventCall {
  char name[64];
  CEventArg args[MAX_EVENT_ARGS];
  uint32_t count;
};

// The one buffer; g_pEvent is null when no event is open. g_uiEventSerial
// changes with every begin, so a dispatch sees when a nested event has
// replaced its buffer.
CEventCall g_Event;
CEventCall* g_pEvent = nullptr;
uint32_t g_uiEventSerial = 0;
// The open event's begin has not reached its call yet.
bool g_bEventUndispatched = false;
ScriptEventHook g_EventHook = nullptr;

void DropHeld(CEventCall* event) {
  for (uint32_t i = 0; i < event->count; ++i) {
    if (IRefCounter* held = event->args[i].held) {
      event->args[i].held = nullptr;
      held->Drop();
    }
  }
}

void CloseEvent() {
  if (!g_pEvent) return;
  CEventCall* event = g_pEvent;
  g_pEvent = nullptr;
  g_bEventUndispatched = false;
  DropHeld(event);
  event->count = 0;
}

CEventArg* NextArg(uint32_t kind) {
  if (!g_pEvent || g_pEvent->count >= MAX_EVENT_ARGS) return nullptr;
  CEventArg* arg = &g_pEvent->args[g_pEvent->count++];
  arg->kind = kind;
  arg->held = nullptr;
  return arg;
}

void PushEntity(uint32_t kind, void* entity, IRefCounter* held) {
  if (CEventArg* arg = NextArg(kind)) {
    arg->pointer = entity;
    if (held) {
      held->Grab();
      arg->held = held;
    }
  }
}

void PushArgument(CScript* script, const CEventArg& arg) {
  switch (arg.kind) {
    case SCRIPTARG_STRING: script->PushString(arg.text); break;
    case SCRIPTARG_INTEGER: script->PushInteger(arg.integer); break;
    case SCRIPTARG_FLOAT: script->PushFloat(arg.number); break;
    case SCRIPTARG_BOOL: script->PushBool(arg.boolean != 0); break;
    case SCRIPTARG_POINTER: script->PushPointer(arg.pointer); break;
    case SCRIPTARG_PLAYER: script->PushPlayer((CPlayerPool*)arg.pointer); break;
    case SCRIPTARG_VEHICLE: script->PushVehicle((CVehiclePool*)arg.pointer); break;
    case SCRIPTARG_PICKUP: script->PushPickup((CPickupPool*)arg.pointer); break;
    case SCRIPTARG_CHECKPOINT: script->PushCheckpoint((CCheckpointPool*)arg.pointer); break;
    case SCRIPTARG_SPHERE: script->PushSphere((CSpherePool*)arg.pointer); break;
    case SCRIPTARG_SPAWNCLASS: script->PushSpawnClass((CSpawnClass*)arg.pointer); break;
    case SCRIPTARG_VECTOR: script->PushVector(Vector3(arg.vector[0], arg.vector[1], arg.vector[2])); break;
    case SCRIPTARG_NULL: script->PushNull(); break;
    default: break;
  }
}

// The test seam: the event as the hook sees it.
bool CallHook(CEventCall* event) {
  CScriptEventArg args[MAX_EVENT_ARGS];
  int count = (int)event->count;
  for (int i = 0; i < count; ++i) {
    const CEventArg& arg = event->args[i];
    CScriptEventArg& out = args[i];
    out = CScriptEventArg{'n', 0, 0.0f, nullptr};
    switch (arg.kind) {
      case SCRIPTARG_STRING:
        out.cKind = 's';
        out.pValue = arg.text;
        break;
      case SCRIPTARG_INTEGER:
        out.cKind = 'i';
        out.iValue = arg.integer;
        break;
      case SCRIPTARG_FLOAT:
        out.cKind = 'f';
        out.fValue = arg.number;
        break;
      case SCRIPTARG_BOOL:
        out.cKind = 'b';
        out.iValue = arg.boolean;
        break;
      case SCRIPTARG_POINTER:
        out.cKind = 'p';
        out.pValue = arg.pointer;
        break;
      case SCRIPTARG_PLAYER:
        out.cKind = 'P';
        out.pValue = arg.pointer;
        break;
      case SCRIPTARG_VEHICLE:
        out.cKind = 'V';
        out.pValue = arg.pointer;
        break;
      case SCRIPTARG_PICKUP:
        out.cKind = 'K';
        out.pValue = arg.pointer;
        break;
      case SCRIPTARG_CHECKPOINT:
        out.cKind = 'C';
        out.pValue = arg.pointer;
        break;
      case SCRIPTARG_SPHERE:
        out.cKind = 'S';
        out.pValue = arg.pointer;
        break;
      case SCRIPTARG_SPAWNCLASS:
        out.cKind = 'L';
        out.pValue = arg.pointer;
        break;
      case SCRIPTARG_VECTOR:
        out.cKind = 'v';
        out.pValue = arg.vector;
        break;
      default: break;
    }
  }
  char name[sizeof event->name];
  memcpy(name, event->name, sizeof name);
  g_bEventUndispatched = false;
  return g_EventHook(name, args, count);
}

}  // namespace

void Script_SetEventHookForTesting(ScriptEventHook hook) { g_EventHook = hook; }

void Script_BeginEvent(const char* name) {
  Script_GetLock().Lock();
  // A begun event that never reached its call gives up its hold on the lock.
  if (g_pEvent && g_bEventUndispatched) {
    CloseEvent();
    Script_GetLock().Unlock();
  }
  CloseEvent();
  g_pEvent = &g_Event;
  Util_StrCopy(g_pEvent->name, name, sizeof g_pEvent->name);
  g_pEvent->count = 0;
  g_bEventUndispatched = true;
  ++g_uiEventSerial;
}

void Script_PushString(const char* text) {
  if (CEventArg* arg = NextArg(SCRIPTARG_STRING)) Util_StrCopy(arg->text, text, sizeof arg->text);
}
void Script_PushInteger(int32_t value) {
  if (CEventArg* arg = NextArg(SCRIPTARG_INTEGER)) arg->integer = value;
}
void Script_PushFloat(float value) {
  if (CEventArg* arg = NextArg(SCRIPTARG_FLOAT)) arg->number = value;
}
void Script_PushBool(bool value) {
  if (CEventArg* arg = NextArg(SCRIPTARG_BOOL)) arg->boolean = value ? 1 : 0;
}
void Script_PushPointer(void* pointer) {
  if (CEventArg* arg = NextArg(SCRIPTARG_POINTER)) arg->pointer = pointer;
}
void Script_PushPlayer(CPlayerPool* player) { PushEntity(SCRIPTARG_PLAYER, player, player); }
void Script_PushVehicle(CVehiclePool* vehicle) { PushEntity(SCRIPTARG_VEHICLE, vehicle, vehicle); }
void Script_PushPickup(CPickupPool* pickup) { PushEntity(SCRIPTARG_PICKUP, pickup, pickup); }
void Script_PushCheckpoint(CCheckpointPool* checkpoint) { PushEntity(SCRIPTARG_CHECKPOINT, checkpoint, checkpoint); }
void Script_PushSphere(CSpherePool* sphere) { PushEntity(SCRIPTARG_SPHERE, sphere, sphere); }
void Script_PushSpawnClass(CSpawnClass* spawnClass) { PushEntity(SCRIPTARG_SPAWNCLASS, spawnClass, nullptr); }
// The vector's value is kept, so each script gets a Vector of its own and
// the raiser's vector need not outlive the push.
void Script_PushVector(const Vector3* vector) {
  if (!vector) {
    Script_PushNull();
    return;
  }
  if (CEventArg* arg = NextArg(SCRIPTARG_VECTOR)) {
    arg->vector[0] = vector->x;
    arg->vector[1] = vector->y;
    arg->vector[2] = vector->z;
  }
}
void Script_PushNull() { NextArg(SCRIPTARG_NULL); }

bool Script_CallEvent() {
  if (!g_pEvent) return true;
  CEventCall* event = g_pEvent;
  uint32_t serial = g_uiEventSerial;
  bool result = true;
  if (g_EventHook) {
    result = CallHook(event);
  } else {
    g_bEventUndispatched = false;
    Script_BeginListWalk();
    // The event reaches the scripts loaded when it was raised; one that a
    // handler loads meanwhile waits for the next event (no node leaves the
    // list during the walk, so the last one stays valid).
    auto* last = Script_GetList().Tail();
    for (auto* node = Script_GetList().Head(); node; node = node == last ? nullptr : node->next) {
      // A nested event has ended this one: no further script is called.
      if (g_pEvent != event || g_uiEventSerial != serial) break;
      CScript* script = node->value;
      if (!script || script->IsUnloadPending()) continue;
      script->BeginCall(event->name);
      for (uint32_t i = 0; i < event->count; ++i) PushArgument(script, event->args[i]);
      if (!script->CallBool()) {
        result = false;
        break;
      }
    }
    Script_EndListWalk();
  }
  if (g_pEvent == event && g_uiEventSerial == serial) CloseEvent();
  Script_GetLock().Unlock();
  return result;
}

bool Script_HasEventListeners() {
  CMutexLock lock(Script_GetLock());
  return g_EventHook || g_pEvent || Script_GetList().Head();
}

void Script_DropPlayerEntities(CPlayerPool* player) {
  Script_BeginListWalk();
  for (auto* node = Script_GetList().Head(); node; node = node->next)
    if (node->value) Script_DestroyOwnedOfPlayer(node->value, player);
  Script_EndListWalk();
}

void Script_PulseModules() {
  Script_BeginListWalk();
  for (auto* node = Script_GetList().Head(); node; node = node->next)
    if (node->value && node->value->GetModules()) node->value->GetModules()->Pulse();
  Script_EndListWalk();
}
