// Placeholder until the script host exists: no script is loaded, so an event
// reaches nobody and is never vetoed.
#include "script/events.h"

void Script_BeginEvent(const char*) {}
void Script_PushString(const char*) {}
bool Script_CallEvent() { return true; }
void Script_PulseModules() {}
