// Senders of the server-family messages that the console commands use.
#ifndef NET_SERVER_MESSAGES_H
#define NET_SERVER_MESSAGES_H

#include <stdint.h>

#include "core/vector.h"

void Net_SendIslands(uint8_t value);
void Net_SendServerName(const char* name);
void Net_SendMaxPlayers(uint8_t value);
void Net_SendSyncRadius(uint16_t value);
void Net_SendStreamRadius(uint16_t value);
void Net_SendSyncMinInterval(uint16_t value);
void Net_SendSyncFullInterval(uint16_t value);
void Net_SendFriendlyFire(bool on);
void Net_SendMessageToAll(const char* text, const Colour& colour);

#endif
