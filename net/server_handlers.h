// The handlers of the server family (127) from clients: the join request and
// its checks, the joined and crash reports, the world-list requests, chat,
// commands and actions, and the ping-list mode.
#ifndef NET_SERVER_HANDLERS_H
#define NET_SERVER_HANDLERS_H

#include <stdint.h>

struct Packet;
class CPlayerPool;
class CNetReader;

// What the client must send to be accepted.
constexpr uint8_t NET_GAME_ID = 1;
constexpr uint32_t NET_VERSION = 49;

// Reads the raw sub-id and calls its handler; nothing for a null packet or
// a sender without a player record.
void Net_HandleServerMessage(Packet* packet);

void Net_HandleJoinRequest(CPlayerPool* player, CNetReader& reader, const Packet* packet);
void Net_HandlePlayerJoined(CPlayerPool* player);
void Net_HandlePlayerCrashed(CPlayerPool* player, const Packet* packet);
void Net_HandlePingListMode(CPlayerPool* player, CNetReader& reader);
void Net_HandlePlayerChat(CPlayerPool* player, CNetReader& reader);
void Net_HandlePlayerCommand(CPlayerPool* player, CNetReader& reader);

// Splits a command line: command (32 bytes) and arguments (128 bytes).
void Net_SplitCommandLine(const char* line, char* command, char* arguments);

// The departure of a player (closed, lost, crashed): the others are told, a
// joined player raises onPlayerPart, his vehicles are released and he leaves
// the pool.
void Net_RemovePlayer(CPlayerPool* player, uint8_t reason);

#endif
