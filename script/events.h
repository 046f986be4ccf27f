// Script event calls: begin an event by name (takes the script lock), push its
// arguments, call it in every loaded script in load order.
#ifndef SCRIPT_EVENTS_H
#define SCRIPT_EVENTS_H

void Script_BeginEvent(const char* name);
void Script_PushString(const char* text);
// False when a handler vetoed the default action.
bool Script_CallEvent();
// Runs the pulse of every script's modules under the script lock.
void Script_PulseModules();

#endif
