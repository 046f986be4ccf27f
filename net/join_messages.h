// The five messages an accepted client receives before anything else: server
// information, world switches, the acceptance, the world counts and the
// surface traction table.
#ifndef NET_JOIN_MESSAGES_H
#define NET_JOIN_MESSAGES_H

#include <stdint.h>

class CPlayerPool;

// The eight world switches in storage order (each 0 or 1), set by the
// script switch functions.
extern uint8_t g_ucWorldSwitches[8];

void Net_SendServerInfo(const CPlayerPool* player);
void Net_SendSwitches(const CPlayerPool* player);
void Net_SendJoinAccepted(const CPlayerPool* player);
void Net_SendWorldCounts(const CPlayerPool* player);
// Nothing for an id above 127 or an empty slot.
void Net_SendSurfaceTractionTable(uint8_t playerId);

#endif
