// Senders of the world-family messages that the console commands and the
// islands setting use; each reads its value from the server settings.
#ifndef NET_WORLD_MESSAGES_H
#define NET_WORLD_MESSAGES_H

void Net_SendWeather();
void Net_SendTime();
void Net_SendTimeLock();
void Net_SendGravity();
void Net_SendGameSpeed();
// The bridge starts to rise (raised set) or, from the script, closes.
void Net_SendBridgeState(bool raised);
// The bridge is down again.
void Net_SendBridgeStateAlt();

#endif
