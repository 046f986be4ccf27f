// Senders of the server-family messages (127): refusal, heartbeat, ping list,
// players joining and leaving, chat, on-screen texts and the settings that
// change at run time. Each sends nothing without a peer or its player.
#ifndef NET_SERVER_MESSAGES_H
#define NET_SERVER_MESSAGES_H

#include <stdint.h>

#include "core/vector.h"

class CPlayerPool;
class CNetWriter;
struct CWeaponInfo;
class CSpawnScreen;

// Join refusal codes (127/2).
enum : uint8_t {
  JOINFAIL_DUPNICK = 0,
  JOINFAIL_VER = 1,
  JOINFAIL_GAME = 2,
  JOINFAIL_BUILD = 3,
  JOINFAIL_NETVERSION = 4,
  JOINFAIL_NOQNID = 5,
  JOINFAIL_BANNED = 6,
};

void Net_SendJoinRefused(const CPlayerPool* player, uint8_t reason);
void Net_SendHeartbeat();
void Net_SendPingListToAll();
void Net_SendPlayerJoined(const CPlayerPool* player);
void Net_SendPlayerLeft(const CPlayerPool* player, uint8_t reason);

// Every connected player who does not ignore the sender, the sender
// included; nobody when the sender is muted.
void Net_SendChatToAll(const CPlayerPool* sender, const char* text);
void Net_SendChatToPlayer(const CPlayerPool* sender, const CPlayerPool* receiver, const char* text);
void Net_SendMessageToAll(const char* text, const Colour& colour);
void Net_SendMessageToPlayer(const CPlayerPool* player, const char* text, const Colour& colour);
void Net_SendMessageToAllExcept(const CPlayerPool* player, const char* text, const Colour& colour);
void Net_SendPagerMessageToAll(const char* text, uint16_t a, uint16_t b, uint16_t c);
void Net_SendPagerMessageToPlayer(const CPlayerPool* player, const char* text, uint16_t a, uint16_t b, uint16_t c);
void Net_SendSmallMessageToAll(const char* text, uint32_t time, uint16_t style);
void Net_SendSmallMessageToPlayer(const CPlayerPool* player, const char* text, uint32_t time, uint16_t style);
void Net_SendBigMessageToAll(const char* text, uint32_t time, uint16_t style);
void Net_SendBigMessageToPlayer(const CPlayerPool* player, const char* text, uint32_t time, uint16_t style);
void Net_SendClearMessagesToAll();
void Net_SendClearMessagesToPlayer(const CPlayerPool* player);

void Net_SendIslands(uint8_t value);
void Net_SendServerName(const char* name);
void Net_SendMaxPlayers(uint8_t value);
void Net_SendSyncRadius(uint16_t value);
void Net_SendStreamRadius(uint16_t value);
void Net_SendSyncMinInterval(uint16_t value);
void Net_SendSyncFullInterval(uint16_t value);
void Net_SendFriendlyFire(bool on);
// To that player, or to all for 255; nothing for 128-254, an empty slot or
// a record number without a record.
void Net_SendWeaponData(uint8_t playerId, uint8_t recordNumber);
// Lower corner, then upper corner.
void Net_SendBoundaries();
void Net_SendSurfaceTraction(uint8_t surface);
// To all; nothing for an id of 150 or more or an empty slot.
void Net_SendSpawnScreen(uint8_t spawnScreenId);

// One weapon record as the weapon list and 127/50 carry it.
void Net_WriteWeaponRecord(CNetWriter& writer, const CWeaponInfo& weapon);
// One spawn screen as the spawn screen list and 127/52 carry it.
void Net_WriteSpawnScreenRecord(CNetWriter& writer, const CSpawnScreen& screen);

#endif
