// Script TCP sockets, pulsed once per main-loop turn.
#ifndef SCRIPT_SOCKETS_H
#define SCRIPT_SOCKETS_H

void Socket_PulseAll();

#endif
