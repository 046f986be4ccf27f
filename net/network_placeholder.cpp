// Placeholder until the network subsystem exists: no peer is ever created,
// so the server runs without a network.
#include "net/network.h"

int Net_Startup() { return 0; }
void Net_Shutdown() {}
void Net_ProcessPackets() {}
bool Net_IsRunning() { return false; }
void Net_SetIncomingPassword(const char*, int) {}
void Net_SetMaximumIncomingConnections(uint16_t) {}
