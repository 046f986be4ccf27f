// Placeholder until the script host exists: no script is loaded, so an event
// reaches nobody and is never vetoed.
#include "script/events.h"

void Script_BeginEvent(const char*) {}
void Script_PushString(const char*) {}
void Script_PushInteger(int32_t) {}
void Script_PushFloat(float) {}
void Script_PushBool(bool) {}
void Script_PushPointer(void*) {}
void Script_PushPlayer(CPlayerPool*) {}
void Script_PushVehicle(CVehiclePool*) {}
void Script_PushPickup(CPickupPool*) {}
void Script_PushCheckpoint(CCheckpointPool*) {}
void Script_PushSphere(CSpherePool*) {}
void Script_PushSpawnClass(CSpawnClass*) {}
void Script_PushVector(const Vector3*) {}
void Script_PushNull() {}
bool Script_CallEvent() { return true; }
void Script_DropPlayerEntities(CPlayerPool*) {}
void Script_PulseModules() {}
