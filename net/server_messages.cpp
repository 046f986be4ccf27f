// Senders of the server family (127) outside the join: each builds one
// message through the framing layer and sends it at once on the one send
// path. The ping list and the chat line walk the connected players
// themselves, because each receiver may get a different send or none.
#include "net/server_messages.h"

#include <time.h>

#include <random>

#include "core/settings.h"
#include "GetTime.h"
#include "net/framing.h"
#include "net/network.h"
#include "world/player.h"
#include "world/spawn_class.h"
#include "world/surface_data.h"
#include "world/weapon_data.h"

namespace {

// The shared tail of the three 127/31 senders: the text with a limit of 128, then red, green and
// blue cut to one byte each. The alpha of the colour is not sent.
void WriteText(CNetWriter& message, const char* text, const Colour& colour) {
  message.String(text, 128);
  message.U8((uint8_t)colour.r);
  message.U8((uint8_t)colour.g);
  message.U8((uint8_t)colour.b);
}

// For sends that need no order: RELIABLE makes RakNet deliver the message, but two such messages
// may arrive in either order.
void SendToAllSimple(CNetWriter& message) { Net_SendToAll(message, HIGH_PRIORITY, RELIABLE, 0); }

// One layout for the settings that are a single 16-bit number; only the sub-id tells the client
// which one changed.
void SendCompactSetting(uint8_t subId, uint16_t value) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, subId);
  message.CompactU16(value);
  SendToAllSimple(message);
}

// The common body of the small (127/34) and big (127/35) messages. The order text, time, style is
// the wire format, so a change here alters both.
void WriteTimedText(CNetWriter& message, const char* text, uint32_t time, uint16_t style) {
  message.String(text, 128);
  message.CompactU32(time);
  message.CompactU16(style);
}

}  // namespace

// Must be called before the connection is closed, as Refuse does: it marks the player, sends this
// code, then closes.
void Net_SendJoinRefused(const CPlayerPool* player, uint8_t reason) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 2);
  message.CompressedU8(reason);
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

// The generator is a static local, seeded once on the first call; later heartbeats continue its
// sequence, so two within the same second still draw separate numbers.
void Net_SendHeartbeat() {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 3, true);
  // The clients take the number as it is; only its being random matters.
  static std::mt19937 generator((uint32_t)time(nullptr));
  message.CompactU32((uint32_t)generator());
  // RakNet's time is in milliseconds and is cut to its low 32 bits here, so the sent value starts
  // again from 0 after 4294967296 ms, about 49.7 days.
  message.CompactU32((uint32_t)RakNet::GetTime());
  Net_SendToAll(message, LOW_PRIORITY, RELIABLE, 0);
}

// Works in two passes: the first builds one message with an id and a ping for each connected
// player, the second decides who receives it. The message must be finished before the second pass,
// since the same one goes to each receiver.
void Net_SendPingListToAll() {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 7, true);
  const CList<CPlayerPool*>& players = Pool_GetConnectedPlayers();
  for (auto* node = players.Head(); node; node = node->next) {
    CPlayerPool* player = node->value;
    // Reads the last measured ping before asking for a new one, so the list carries the result of
    // an earlier measurement and never waits for an answer.
    int ping = Net_GetLastPing(player->m_Address);
    Net_Ping(player->m_Address);
    message.CompressedU8(player->GetID());
    // The cast keeps the low 16 bits: a ping of -1 would travel as 65535, while m_sPing below
    // keeps it as -1.
    message.CompactU16((uint16_t)ping);
    player->m_sPing = (int16_t)ping;
  }
  uint64_t now = RakNet::GetTime();
  // Held in 64 bits so that the multiplication by 10 below is done in 64 bits too.
  uint64_t interval = g_ServerSettings.m_uiPingInterval;
  for (auto* node = players.Head(); node; node = node->next) {
    CPlayerPool* player = node->value;
    // Net_HandlePingListMode sets and clears this flag at the client's request. Players with it
    // get the list on each call, and their last-sent time is left alone.
    if (player->m_ucFlags & PLAYERFLAG_PINGLIST_MODE) {
      Net_SendToPlayer(message, player, LOW_PRIORITY, RELIABLE, 0);
    } else if (now - player->m_ullLastPingListTime > interval * 10) {
      // Other players get the list only when more than ten intervals have passed since their last
      // one. With an interval of 500 the limit is 5000: a gap of 5000 sends nothing, 5001 does.
      // Sequenced delivery drops a list that arrives after a newer one.
      player->m_ullLastPingListTime = now;
      Net_SendToPlayer(message, player, LOW_PRIORITY, RELIABLE_SEQUENCED, 0);
    }
  }
}

// Carries the coloured name, not the plain one from GetName. The joining player is left out, and
// Net_HandlePlayerJoined calls this before it sets m_bJoined.
void Net_SendPlayerJoined(const CPlayerPool* player) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 13);
  message.CompressedU8(player->GetID());
  message.String(player->m_szColouredName, 64);
  Net_SendToAllExcept(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

// Takes the id from the player's record, so it has to run while that record still exists.
void Net_SendPlayerLeft(const CPlayerPool* player, uint8_t reason) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 14);
  message.CompressedU8(player->GetID());
  message.CompressedU8(reason);
  Net_SendToAllExcept(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

void Net_SendChatToAll(const CPlayerPool* sender, const char* text) {
  if (!sender || !Net_IsRunning() || sender->m_bMuted) return;
  CNetWriter message(MSG_SERVER, 30);
  message.CompressedU8(sender->GetID());
  message.String(text, 128);
  const CList<CPlayerPool*>& players = Pool_GetConnectedPlayers();
  for (auto* node = players.Head(); node; node = node->next) {
    // The table belongs to the receiver and is indexed by the sender's id, so each receiver's own
    // choice decides. The sender passes the same test with his own entry.
    if (node->value->m_ucIgnored[sender->GetID()] == 0)
      Net_SendToPlayer(message, node->value, HIGH_PRIORITY, RELIABLE_ORDERED, 1);
  }
}

// Same layout as the chat line to all, but neither the mute flag nor the ignore table is
// consulted; a caller that wants them applied must test them first.
void Net_SendChatToPlayer(const CPlayerPool* sender, const CPlayerPool* receiver, const char* text) {
  if (!sender || !receiver || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 30);
  message.CompressedU8(sender->GetID());
  message.String(text, 128);
  Net_SendToPlayer(message, receiver, HIGH_PRIORITY, RELIABLE_ORDERED, 1);
}

void Net_SendMessageToAll(const char* text, const Colour& colour) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 31);
  WriteText(message, text, colour);
  SendToAllSimple(message);
}

void Net_SendMessageToPlayer(const CPlayerPool* player, const char* text, const Colour& colour) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 31);
  WriteText(message, text, colour);
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

// A null player means that nothing is sent, not that everybody receives the text.
void Net_SendMessageToAllExcept(const CPlayerPool* player, const char* text, const Colour& colour) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 31);
  WriteText(message, text, colour);
  Net_SendToAllExcept(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

// Writes the same fields in the same order as Net_SendPagerMessageToPlayer; the two share sub-id
// 33, so they must change together.
void Net_SendPagerMessageToAll(const char* text, uint16_t a, uint16_t b, uint16_t c) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 33);
  message.String(text, 128);
  message.CompactU16(a);
  message.CompactU16(b);
  message.CompactU16(c);
  SendToAllSimple(message);
}

void Net_SendPagerMessageToPlayer(const CPlayerPool* player, const char* text, uint16_t a, uint16_t b, uint16_t c) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 33);
  message.String(text, 128);
  message.CompactU16(a);
  message.CompactU16(b);
  message.CompactU16(c);
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

void Net_SendSmallMessageToAll(const char* text, uint32_t time, uint16_t style) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 34);
  WriteTimedText(message, text, time, style);
  SendToAllSimple(message);
}

void Net_SendSmallMessageToPlayer(const CPlayerPool* player, const char* text, uint32_t time, uint16_t style) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 34);
  WriteTimedText(message, text, time, style);
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

void Net_SendBigMessageToAll(const char* text, uint32_t time, uint16_t style) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 35);
  WriteTimedText(message, text, time, style);
  SendToAllSimple(message);
}

void Net_SendBigMessageToPlayer(const CPlayerPool* player, const char* text, uint32_t time, uint16_t style) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 35);
  WriteTimedText(message, text, time, style);
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

// The sub-id is the whole message; there is no body to read.
void Net_SendClearMessagesToAll() {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 36);
  SendToAllSimple(message);
}

void Net_SendClearMessagesToPlayer(const CPlayerPool* player) {
  if (!player || !Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 36);
  Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
}

// Written with U8, not with the CompressedU8 used for ids, so the reader has to use the matching
// plain form.
void Net_SendIslands(uint8_t value) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 38);
  message.U8(value);
  SendToAllSimple(message);
}

void Net_SendServerName(const char* name) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 39);
  message.String(name, 128);
  SendToAllSimple(message);
}

void Net_SendMaxPlayers(uint8_t value) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 40);
  message.U8(value);
  SendToAllSimple(message);
}

// These four differ only in the sub-id, 41 to 44; their values are limited to 0..65535 by the
// parameter type.
void Net_SendSyncRadius(uint16_t value) { SendCompactSetting(41, value); }
void Net_SendStreamRadius(uint16_t value) { SendCompactSetting(42, value); }
void Net_SendSyncMinInterval(uint16_t value) { SendCompactSetting(43, value); }
void Net_SendSyncFullInterval(uint16_t value) { SendCompactSetting(44, value); }

// A single bit, sent at MEDIUM_PRIORITY where the other settings here go at HIGH_PRIORITY.
void Net_SendFriendlyFire(bool on) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 46);
  message.Bit(on);
  Net_SendToAll(message, MEDIUM_PRIORITY, RELIABLE, 0);
}

// The record has no length or field tags, so the order and width of these writes are the format
// for both the list and the single update. The signed numbers cast to uint32_t travel as their bit
// pattern, -1 as 4294967295; the model id keeps its sign through CompactI32.
void Net_WriteWeaponRecord(CNetWriter& writer, const CWeaponInfo& weapon) {
  writer.CompressedU8(weapon.m_ucNumber);
  writer.CompressedU8(weapon.m_ucWeaponId);
  writer.CompactU32((uint32_t)weapon.m_iFireType);
  writer.CompactU32((uint32_t)weapon.m_iFireRate);
  writer.CompactU32((uint32_t)weapon.m_iReload);
  writer.CompactU32((uint32_t)weapon.m_iClipAmmo);
  writer.CompactU32((uint32_t)weapon.m_iDamage);
  writer.CompactU32((uint32_t)weapon.m_iFlags);
  writer.F32(weapon.m_fRange);
  writer.F32(weapon.m_fSpeed);
  writer.F32(weapon.m_fRadius);
  writer.F32(weapon.m_fLifespan);
  writer.F32(weapon.m_fSpread);
  writer.Vector(weapon.m_vecFireOffset);
  writer.CompactI32(weapon.m_iModelId);
}

void Net_SendWeaponData(uint8_t playerId, uint8_t recordNumber) {
  if (!Net_IsRunning()) return;
  const CWeaponInfo* weapon = Data_GetWeaponInfo(recordNumber);
  if (!weapon) return;
  CPlayerPool* player = nullptr;
  if (playerId != 255) {
    player = Pool_GetPlayer(playerId);
    // From here on a null player means "send to all", so an empty slot has to return now;
    // otherwise a message meant for one player would go to everybody.
    if (!player) return;
  }
  CNetWriter message(MSG_SERVER, 50);
  Net_WriteWeaponRecord(message, *weapon);
  if (player)
    Net_SendToPlayer(message, player, HIGH_PRIORITY, RELIABLE, 0);
  else
    SendToAllSimple(message);
}

void Net_SendBoundaries() {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 51);
  message.Vector(g_ServerSettings.m_vecBoundsLower);
  message.Vector(g_ServerSettings.m_vecBoundsUpper);
  Net_SendToAll(message, HIGH_PRIORITY, RELIABLE, 2);
}

// Reads the traction from the table at the time of the call, so a new value must be stored before
// this is called.
void Net_SendSurfaceTraction(uint8_t surface) {
  if (!Net_IsRunning()) return;
  CNetWriter message(MSG_SERVER, 54);
  message.CompressedU8(surface);
  message.F32(Data_GetSurfaceTraction(surface));
  SendToAllSimple(message);
}

void Net_WriteSpawnScreenRecord(CNetWriter& writer, const CSpawnScreen& screen) {
  writer.CompressedU8(screen.GetID());
  writer.Vector(screen.m_vecPosition);
  writer.F32(screen.m_fAngle);
  writer.Vector(screen.m_vecCameraPosition);
  writer.Vector(screen.m_vecCameraLookAt);
}

// Sends the screen as it is stored now; callers change the record first and then call this.
void Net_SendSpawnScreen(uint8_t spawnScreenId) {
  if (!Net_IsRunning()) return;
  const CSpawnScreen* screen = g_SpawnScreens.Get(spawnScreenId);
  if (!screen) return;
  CNetWriter message(MSG_SERVER, 52);
  Net_WriteSpawnScreenRecord(message, *screen);
  Net_SendToAll(message, HIGH_PRIORITY, RELIABLE, 2);
}
