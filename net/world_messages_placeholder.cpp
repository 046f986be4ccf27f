// Placeholder until the world-family senders exist: without a peer a sender
// sends nothing.
#include "net/world_messages.h"

void Net_SendWeather() {}
void Net_SendTime() {}
void Net_SendTimeLock() {}
void Net_SendGravity() {}
void Net_SendGameSpeed() {}
void Net_SendBridgeState(bool) {}
void Net_SendBridgeStateAlt() {}
