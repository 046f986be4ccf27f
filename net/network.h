// The network peer and its packet loop.
#ifndef NET_NETWORK_H
#define NET_NETWORK_H

#include <stdint.h>

// Creates and starts the peer; 1 on success.
int Net_Startup();
// Stops and destroys the peer; safe when nothing is up.
void Net_Shutdown();
void Net_ProcessPackets();
// True while a peer exists.
bool Net_IsRunning();
// The peer's incoming password (length bytes of text) and its maximum of
// incoming connections.
void Net_SetIncomingPassword(const char* password, int length);
void Net_SetMaximumIncomingConnections(uint16_t count);

#endif
