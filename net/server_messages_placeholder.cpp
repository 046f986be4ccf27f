// Placeholder until the server-family senders exist: without a peer a sender
// sends nothing.
#include "net/server_messages.h"

void Net_SendIslands(uint8_t) {}
void Net_SendServerName(const char*) {}
void Net_SendMaxPlayers(uint8_t) {}
void Net_SendSyncRadius(uint16_t) {}
void Net_SendStreamRadius(uint16_t) {}
void Net_SendSyncMinInterval(uint16_t) {}
void Net_SendSyncFullInterval(uint16_t) {}
void Net_SendFriendlyFire(bool) {}
void Net_SendMessageToAll(const char*, const Colour&) {}
