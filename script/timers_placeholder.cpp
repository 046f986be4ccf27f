// Placeholder until script timers exist: there are no timers to run.
#include "script/timers.h"

void Timer_PulseAll() {}
void Timer_ForgetPlayer(CScriptTimer*, CPlayerPool*) {}
