// Script timers, pulsed once per main-loop turn.
#ifndef SCRIPT_TIMERS_H
#define SCRIPT_TIMERS_H

void Timer_PulseAll();

class CScriptTimer;
class CPlayerPool;
// The timer forgets the player (held as one of its arguments) and is
// deleted; called once per timer when the player is destroyed.
void Timer_ForgetPlayer(CScriptTimer* timer, CPlayerPool* player);

#endif
