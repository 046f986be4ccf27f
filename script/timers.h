// Script timers, pulsed once per main-loop turn.
#ifndef SCRIPT_TIMERS_H
#define SCRIPT_TIMERS_H

void Timer_PulseAll();

#endif
