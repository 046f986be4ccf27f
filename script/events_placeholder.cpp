// Placeholder until the script host exists: no script is loaded, so an event
// reaches nobody and is never vetoed; a test hook, when set, sees each event.
#include "script/events.h"

static ScriptEventHook g_EventHook = nullptr;
static const char* g_szEventName = "";
static CScriptEventArg g_EventArgs[32];
static int g_iEventArgCount = 0;

static void PushArg(char kind, int32_t integer, float number, const void* pointer) {
  if (g_iEventArgCount < 32) g_EventArgs[g_iEventArgCount++] = CScriptEventArg{kind, integer, number, pointer};
}

void Script_SetEventHookForTesting(ScriptEventHook hook) { g_EventHook = hook; }

void Script_BeginEvent(const char* name) {
  g_szEventName = name ? name : "";
  g_iEventArgCount = 0;
}
void Script_PushString(const char* text) { PushArg('s', 0, 0.0f, text); }
void Script_PushInteger(int32_t value) { PushArg('i', value, 0.0f, nullptr); }
void Script_PushFloat(float value) { PushArg('f', 0, value, nullptr); }
void Script_PushBool(bool value) { PushArg('b', value ? 1 : 0, 0.0f, nullptr); }
void Script_PushPointer(void* pointer) { PushArg('p', 0, 0.0f, pointer); }
void Script_PushPlayer(CPlayerPool* player) { PushArg('P', 0, 0.0f, player); }
void Script_PushVehicle(CVehiclePool* vehicle) { PushArg('V', 0, 0.0f, vehicle); }
void Script_PushPickup(CPickupPool* pickup) { PushArg('K', 0, 0.0f, pickup); }
void Script_PushCheckpoint(CCheckpointPool* checkpoint) { PushArg('C', 0, 0.0f, checkpoint); }
void Script_PushSphere(CSpherePool* sphere) { PushArg('S', 0, 0.0f, sphere); }
void Script_PushSpawnClass(CSpawnClass* spawnClass) { PushArg('L', 0, 0.0f, spawnClass); }
void Script_PushVector(const Vector3* vector) { PushArg('v', 0, 0.0f, vector); }
void Script_PushNull() { PushArg('n', 0, 0.0f, nullptr); }
bool Script_CallEvent() {
  if (!g_EventHook) return true;
  // Copied, so that an event the hook raises does not disturb this one.
  CScriptEventArg args[32];
  int count = g_iEventArgCount;
  for (int i = 0; i < count; ++i) args[i] = g_EventArgs[i];
  const char* name = g_szEventName;
  g_iEventArgCount = 0;
  return g_EventHook(name, args, count);
}
void Script_DropPlayerEntities(CPlayerPool*) {}
void Script_PulseModules() {}
