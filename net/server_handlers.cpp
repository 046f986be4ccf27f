// The server family from clients: the join sequence (request, checks in
// order, refusal or acceptance, the joined and crash reports), the world-list
// requests behind the join gate (accepted players only, each list once per
// join), and chat, commands and actions with their script events. Client text
// has its control characters replaced before it reaches the console, a log
// or a script.
#include "net/server_handlers.h"

#include <string.h>

#include "core/ban_list.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_safety.h"
#include "core/util_string.h"
#include "GetTime.h"
#include "RakNetTypes.h"
#include "net/framing.h"
#include "net/join_messages.h"
#include "net/network.h"
#include "net/server_messages.h"
#include "net/updater.h"
#include "net/world_lists.h"
#include "script/events.h"
#include "world/player.h"
#include "world/surface_data.h"
#include "world/world_utilities.h"

namespace {

const Colour kActionColour(238, 130, 238, 255);

typedef void (*ListSender)(CPlayerPool* player);

// The world-list requests by sub-id; 127/5 is the script data list.
ListSender ListSenderOf(uint8_t subId) {
  switch (subId) {
    case 5: return Net_SendScriptDataList;
    case 17: return Net_SendColourList;
    case 18: return Net_SendSpawnClassList;
    case 19: return Net_SendSpawnScreenList;
    case 20: return Net_SendPlayerList;
    case 21: return Net_SendVehicleList;
    case 22: return Net_SendObjectList;
    case 23: return Net_SendPickupList;
    case 24: return Net_SendCheckpointList;
    case 25: return Net_SendSphereList;
    case 26: return Net_SendBlipList;
    case 27: return Net_SendWeaponList;
    case 28: return Net_SendHandlingList;
    case 29: return Net_SendTrainList;
    default: return nullptr;
  }
}

// "<name>: <text>", bounded to the buffer: the console and log form of a
// player's chat and command lines.
void NameAndText(const CPlayerPool* player, const char* text, char* out, size_t size) {
  Util_StrCopy(out, player->GetName(), size);
  Util_StrCopy(out + strlen(out), ": ", size - strlen(out));
  Util_StrCopy(out + strlen(out), text, size - strlen(out));
}

// A chat or command text of a client, its control characters replaced; false
// for a message that does not hold it whole.
bool ReadClientText(CNetReader& reader, char* out, int size) {
  reader.String(out, size);
  if (!reader.IsComplete()) return false;
  Text_ReplaceControlChars(out);
  return true;
}

void Refuse(CPlayerPool* player, const Packet* packet, uint8_t code) {
  Net_MarkRefused(player);
  Net_SendJoinRefused(player, code);
  Net_CloseConnection(packet->systemAddress, true);
}

}  // namespace

void Net_HandleServerMessage(Packet* packet) {
  if (!packet || !packet->data) return;
  CPlayerPool* player = Pool_GetPlayerFromGUID(packet->guid);
  if (!player) return;
  CNetReader reader(packet->data, packet->length);
  uint8_t family, subId;
  if (!reader.ReadFrame(&family, &subId) || family != MSG_SERVER) return;
  switch (subId) {
    case 0: Net_HandleJoinRequest(player, reader, packet); return;
    case 7: Net_HandlePingListMode(player, reader); return;
    case 13: Net_HandlePlayerJoined(player); return;
    case 15: Net_HandlePlayerCrashed(player, packet); return;
    case 30: Net_HandlePlayerChat(player, reader); return;
    case 32: Net_HandlePlayerCommand(player, reader); return;
    default: break;
  }
  if (ListSender sender = ListSenderOf(subId)) {
    if (Net_TakeListRequest(player, subId)) sender(player);
  }
}

void Net_HandleJoinRequest(CPlayerPool* player, CNetReader& reader, const Packet* packet) {
  if (!player || !packet) return;
  // A second request from an accepted connection changes nothing.
  if (Net_IsAccepted(player)) return;
  char nickname[64];
  reader.String(nickname, sizeof nickname);
  uint8_t gameId = reader.CompressedU8();
  uint8_t second = reader.CompressedU8();
  uint8_t third = reader.CompressedU8();
  uint8_t fourth = reader.CompressedU8();
  uint32_t netVersion = reader.CompactU32();
  bool hasQNID = reader.Bit();
  char qnid[42] = "";
  if (hasQNID) reader.String(qnid, sizeof qnid);
  // Neither text reaches the console with a control character or a '%'.
  Util_SanitiseText(qnid);
  const char* address = player->m_szAddress;
  int index = (int)packet->guid.systemIndex;

  if (!hasQNID) {
    Util_SanitiseText(nickname);
    Log_Print("CONNECTION", 2, "Client did not send their QNID (%s) [%s] | Index: %i", nickname, address, index);
    Refuse(player, packet, JOINFAIL_NOQNID);
    return;
  }
  if (gameId != NET_GAME_ID) {
    Log_Print("CONNECTION", 2, "Incorrect Game ID (%i) [%s] | Index: %i", (int)gameId, address, index);
    Refuse(player, packet, JOINFAIL_GAME);
    return;
  }
  if (second != 1) {
    Log_Print("CONNECTION", 2, "Incorrect Version (%i) [%s] | Index: %i", (int)second, address, index);
    Refuse(player, packet, JOINFAIL_VER);
    return;
  }
  if (third != 0 || fourth != 16) {
    Log_Print("CONNECTION", 2, "Incorrect Version (0.1.%i.%i) [%s] | Index: %i", (int)third, (int)fourth, address,
              index);
    Refuse(player, packet, JOINFAIL_BUILD);
    // A newer client: the next updater pass looks for a newer server at once.
    if (third != 0 || fourth > 16) Updater_ForceCheck();
    return;
  }
  if (netVersion != NET_VERSION) {
    Log_Print("CONNECTION", 2, "Incorrect Net Version (%i) [%s] | Index: %i", (int)netVersion, address, index);
    Refuse(player, packet, JOINFAIL_NETVERSION);
    return;
  }
  Util_SanitiseText(nickname);
  char clean[64];
  Util_StripColourCodes(nickname, clean, sizeof clean);
  // A name with nothing left after cleaning could not be told apart or
  // addressed; it is refused like a name in use.
  if (clean[0] == '\0' || Pool_FindPlayerByName(clean)) {
    Log_Print("CONNECTION", 2, "Duplicate Nickname (%s) [%s] | Index: %i", nickname, address, index);
    Refuse(player, packet, JOINFAIL_DUPNICK);
    return;
  }
  player->SetName(clean);
  Util_StrCopy(player->m_szQNID, qnid, sizeof player->m_szQNID);
  if (Ban_IsBanned(player->GetName(), player->m_szQNID)) {
    Log_Print("CONNECTION", 2, "This QNID/Nick is banned (%s) [%s] | Index: %i", clean, address, index);
    Refuse(player, packet, JOINFAIL_BANNED);
    return;
  }

  Util_StrCopy(player->m_szColouredName, nickname, sizeof player->m_szColouredName);
  player->m_ullJoinTime = RakNet::GetTime();
  Net_MarkAccepted(player);
  Net_SendServerInfo(player);
  Net_SendSwitches(player);
  Net_SendJoinAccepted(player);
  Net_SendWorldCounts(player);
  if (g_ucSurfaceDataLoaded) Net_SendSurfaceTractionTable(player->GetID());
  Log_Print("CONNECTION", 3, "Accepted [%s] | Index [%i] | Name [%s] | QNID [%s]", address, index, clean,
            player->m_szQNID);
  Log_WriteServerLogTagged("CONNECTION", "Accepted [%s] | Index [%i] | Name [%s] | QNID [%s]", 5, address, index, clean,
                           player->m_szQNID);
  Script_BeginEvent("onPlayerConnect");
  Script_PushPlayer(player);
  Script_CallEvent();
}

void Net_HandlePlayerJoined(CPlayerPool* player) {
  if (!player || player->m_bJoined || !Net_IsAccepted(player)) return;
  Net_SendPlayerJoined(player);
  Log_Print("CONNECTION", 3, "Joined [%s] | Index [%i]", player->GetName(), (int)player->GetID());
  Log_WriteServerLogTagged("CONNECTION", "Joined [%s] | Index [%i]", 5, player->GetName(), (int)player->GetID());
  Script_BeginEvent("onPlayerJoin");
  Script_PushPlayer(player);
  Script_CallEvent();
  player->m_bJoined = 1;
}

void Net_HandlePlayerCrashed(CPlayerPool* player, const Packet* packet) {
  if (!player || !player->m_bJoined || !packet) return;
  Log_Print("CONNECTION", 2, "Crashed [%s] | Index [%i]", player->m_szAddress, (int)player->GetID());
  Log_WriteServerLogTagged("CONNECTION", "Crashed [%s] | Index [%i]", 5, player->m_szAddress, (int)player->GetID());
  SystemAddress address = packet->systemAddress;
  Net_RemovePlayer(player, PARTREASON_CRASHED);
  Net_CloseConnection(address, false);
}

void Net_HandlePingListMode(CPlayerPool* player, CNetReader& reader) {
  if (!player) return;
  if (reader.Bit())
    player->m_ucFlags |= PLAYERFLAG_PINGLIST_MODE;
  else
    player->m_ucFlags &= (uint8_t)~PLAYERFLAG_PINGLIST_MODE;
}

void Net_HandlePlayerChat(CPlayerPool* player, CNetReader& reader) {
  if (!player) return;
  char text[128];
  if (!ReadClientText(reader, text, sizeof text)) return;
  char line[256];
  NameAndText(player, text, line, sizeof line);
  if (g_ServerSettings.m_bOutputConsole) Log_PrintText("CHAT", 5, line);
  Log_WriteServerLogTagged("CHAT", "%s", 5, line);
  Script_BeginEvent("onPlayerChat");
  Script_PushPlayer(player);
  Script_PushString(text);
  if (Script_CallEvent()) Net_SendChatToAll(player, text);
}

void Net_SplitCommandLine(const char* line, char* command, char* arguments) {
  command[0] = '\0';
  arguments[0] = '\0';
  // The command is the first word (leading spaces skipped); with a second
  // word the arguments are the rest after the one space that ends it.
  const char* start = line;
  while (*start == ' ') start++;
  const char* end = start;
  while (*end && *end != ' ') end++;
  size_t length = (size_t)(end - start);
  if (length > 31) length = 31;
  memcpy(command, start, length);
  command[length] = '\0';
  if (Util_CountTokens(line, ' ') >= 2 && *end == ' ') {
    const char* rest = end + 1;
    size_t restLength = strcspn(rest, "\n");
    if (restLength > 127) restLength = 127;
    memcpy(arguments, rest, restLength);
    arguments[restLength] = '\0';
  }
}

void Net_HandlePlayerCommand(CPlayerPool* player, CNetReader& reader) {
  if (!player) return;
  char line[128];
  if (!ReadClientText(reader, line, sizeof line)) return;
  if (g_ServerSettings.m_bOutputConsole) {
    char shown[256];
    NameAndText(player, line, shown, sizeof shown);
    Log_PrintText("COMMAND", 5, shown);
  }
  char command[32];
  char arguments[128];
  Net_SplitCommandLine(line, command, arguments);
  if (!Util_StrEqual(command, "me")) {
    Script_BeginEvent("onPlayerCommand");
    Script_PushPlayer(player);
    Script_PushString(command);
    Script_PushString(arguments);
    Script_CallEvent();
    return;
  }
  if (arguments[0] == '\0') return;
  Script_BeginEvent("onPlayerAction");
  Script_PushPlayer(player);
  Script_PushString(arguments);
  if (!Script_CallEvent()) return;
  char action[256];
  Util_StrCopy(action, "* ", sizeof action);
  Util_StrCopy(action + strlen(action), player->GetName(), sizeof action - strlen(action));
  Util_StrCopy(action + strlen(action), " ", sizeof action - strlen(action));
  Util_StrCopy(action + strlen(action), arguments, sizeof action - strlen(action));
  Net_SendMessageToAll(action, kActionColour);
}
