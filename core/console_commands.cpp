// The 45 console commands. Each handler gets (argc, argument text, runtime):
// from server.conf (runtime 0) a command only stores its value; typed at the
// console (runtime 1) it also applies it at once. The join password is never
// echoed or logged.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "core/ban_list.h"
#include "core/console.h"
#include "core/log.h"
#include "core/server.h"
#include "core/settings.h"
#include "core/text_safety.h"
#include "core/util_string.h"
#include "net/masterlist.h"
#include "net/network.h"
#include "net/server_messages.h"
#include "net/updater.h"
#include "net/world_messages.h"
#include "script/packages.h"
#include "world/content.h"
#include "world/pools.h"
#include "world/world_clock.h"
#include "world/world_utilities.h"

namespace {

CServerSettings& Settings() { return g_ServerSettings; }

// A decimal number when the text passes Util_IsNumeric; callers keep only
// the low bits of the field they store.
bool ReadNumber(const char* text, long long* value) {
  // On rejection value stays unwritten, so a caller has to test the result before it uses its
  // number.
  if (!Util_IsNumeric(text)) return false;
  *value = strtoll(text, nullptr, 10);
  return true;
}

// atoi-like reading for the commands that take any text as a number.
long long ReadAnyNumber(const char* text) { return strtoll(text, nullptr, 10); }

// Seconds into a 32-bit millisecond field: the low 32 bits of seconds x 1000,
// multiplied unsigned so that a huge number cannot overflow.
uint32_t SecondsToMs(long long seconds) { return (uint32_t)((unsigned long long)seconds * 1000u); }

// owner, website and the log names: "none" stores an empty text.
void CopyOrNone(char* field, size_t size, const char* text) {
  // Text other than "none" is copied as it is, so an empty argument also leaves the field empty.
  Util_StrCopy(field, Util_StrEqual(text, "none") ? "" : text, size);
}

// Used by the port and bind address commands. While the network is not running, the stored setting
// is the only thing that changes.
void RestartPeerIfRunning() {
  if (Net_IsRunning()) Net_Restart();
}

// Clears the run flag rather than ending the process here, so the handler returns to its caller as
// usual. A quit line in server.conf does nothing.
void Cmd_Quit(int, char*, uint8_t runtime) {
  if (runtime) g_bRunning = 0;
}

void Cmd_ServerName(int, char* arguments, uint8_t runtime) {
  CServerSettings& s = Settings();
  size_t appendLength = strlen(g_szCmdAppendName);
  if (appendLength == 0) {
    Util_StrCopy(s.m_szServerName, arguments, sizeof s.m_szServerName);
  } else {
    // The name cut to 125 - n characters, a blank and the append name.
    Util_StrCopy(s.m_szServerName, arguments, 125 - appendLength + 1);
    // With an append name of 10 characters the copy above keeps at most 115 characters; the blank
    // and the append name bring the longest result to 126.
    Util_StrAppend(s.m_szServerName, " ", sizeof s.m_szServerName);
    Util_StrAppend(s.m_szServerName, g_szCmdAppendName, sizeof s.m_szServerName);
  }
  // Sends the stored field and not the argument, so the append name and any cut are included.
  if (runtime) Net_SendServerName(s.m_szServerName);
}

// The runtime flag is ignored: whether a restart is needed depends only on the network running.
void Cmd_ListenPort(int, char* arguments, uint8_t) {
  long long number;
  if (!ReadNumber(arguments, &number)) return;
  // A nonzero g_usCmdPort replaces the typed number, which still has to be numeric for the command
  // to get this far.
  Settings().m_usPort = g_usCmdPort ? g_usCmdPort : (uint16_t)number;
  RestartPeerIfRunning();
}

void Cmd_ListenIp(int, char* arguments, uint8_t) {
  if (g_szCmdBindAddress[0]) return;  // the command line wins
  Util_StrCopy(Settings().m_szBindAddress, arguments, sizeof Settings().m_szBindAddress);
  // Not reached when the early return above is taken, so a listen_ip line that changes nothing
  // does not restart the peer either.
  RestartPeerIfRunning();
}

// Text that is not a number leaves the current limit alone. From server.conf the limit is only
// stored; at run time the peer and the players are told as well.
void Cmd_MaxPlayers(int, char* arguments, uint8_t runtime) {
  if (!Util_IsNumeric(arguments)) return;
  // Clamped to the player pool's range (never cut to 8 bits first, which
  // turned 300 into 44 and 256 into 0).
  uint8_t wanted = Server_ClampPlayerLimit("max_players", arguments);
  // g_ucCmdMaxPlayers acts as a ceiling, not as a replacement: with 50 there, max_players 100
  // gives 50 and max_players 20 gives 20.
  uint8_t limit = g_ucCmdMaxPlayers < wanted ? g_ucCmdMaxPlayers : wanted;
  Settings().m_ucMaxPlayers = limit;
  if (runtime) {
    Net_SetMaximumIncomingConnections(limit);
    Net_SendMaxPlayers(limit);
  }
}

// An empty argument and "none" both remove the password. The runtime flag is ignored; a running
// network gets the change at once, otherwise only the settings hold it.
void Cmd_Password(int, char* arguments, uint8_t) {
  CServerSettings& s = Settings();
  if (arguments[0] == '\0' || Util_StrEqual(arguments, "none")) {
    // The text and the flag change together here and below, so the flag is 1 only while a password
    // text is stored.
    s.m_szPassword[0] = '\0';
    s.m_bPassworded = 0;
    if (Net_IsRunning()) Net_SetIncomingPassword("", 0);
    return;
  }
  Util_StrCopy(s.m_szPassword, arguments, sizeof s.m_szPassword);
  s.m_bPassworded = 1;
  if (Net_IsRunning()) Net_SetIncomingPassword(arguments, (int)strlen(arguments));
}

void Cmd_Owner(int, char* arguments, uint8_t) {
  CopyOrNone(Settings().m_szOwner, sizeof Settings().m_szOwner, arguments);
}
void Cmd_Website(int, char* arguments, uint8_t) {
  CopyOrNone(Settings().m_szWebsite, sizeof Settings().m_szWebsite, arguments);
}
void Cmd_GamemodeName(int, char* arguments, uint8_t) {
  Util_StrCopy(Settings().m_szGamemodeName, arguments, sizeof Settings().m_szGamemodeName);
}
void Cmd_MapName(int, char* arguments, uint8_t) {
  Util_StrCopy(Settings().m_szMapName, arguments, sizeof Settings().m_szMapName);
}
void Cmd_OutputConsole(int, char* arguments, uint8_t) { Settings().m_bOutputConsole = Util_ParseBool(arguments); }

// Acts only when the value differs from the stored one, so a repeated "announce" line neither
// starts nor stops the master list a second time. The runtime flag is ignored, so a line in
// server.conf starts it too.
void Cmd_Announce(int, char* arguments, uint8_t) {
  bool on = Util_ParseBool(arguments);
  if (on && !Settings().m_bAnnounce) {
    Settings().m_bAnnounce = 1;
    MasterList_Start();
  } else if (!on && Settings().m_bAnnounce) {
    Settings().m_bAnnounce = 0;
    MasterList_Stop();
  }
}

// The four sync settings: a 16-bit number, sent at run time.
void SetSyncValue(char* arguments, uint8_t runtime, uint16_t* field, void (*send)(uint16_t)) {
  // Text that is not a number ends the command before the field is written, so the old value stays
  // and nothing is sent.
  long long number;
  if (!ReadNumber(arguments, &number)) return;
  *field = (uint16_t)number;
  // Sends the field after the cast to 16 bits, so the players get exactly the value the server
  // holds.
  if (runtime) send(*field);
}
void Cmd_SyncRadius(int, char* arguments, uint8_t runtime) {
  SetSyncValue(arguments, runtime, &Settings().m_usSyncRadius, Net_SendSyncRadius);
}
void Cmd_StreamRadius(int, char* arguments, uint8_t runtime) {
  SetSyncValue(arguments, runtime, &Settings().m_usStreamRadius, Net_SendStreamRadius);
}
void Cmd_SyncMinInterval(int, char* arguments, uint8_t runtime) {
  SetSyncValue(arguments, runtime, &Settings().m_usSyncMinInterval, Net_SendSyncMinInterval);
}
void Cmd_SyncFullInterval(int, char* arguments, uint8_t runtime) {
  SetSyncValue(arguments, runtime, &Settings().m_usSyncFullInterval, Net_SendSyncFullInterval);
}

void Cmd_Islands(int, char* arguments, uint8_t runtime) {
  long long number;
  if (!ReadNumber(arguments, &number)) return;
  uint8_t value = (uint8_t)number;
  // Anything above 3 becomes 3 before it is stored or sent, so the world and the players get the
  // same value: 7 gives 3 for both.
  if (value > 3) value = 3;
  World_SetIslands(value);
  if (runtime) Net_SendIslands(value);
}

void Cmd_Gravity(int, char* arguments, uint8_t runtime) {
  // atof reports no error: text that does not start with a number is stored as gravity 0.
  Settings().m_fGravity = (float)atof(arguments);
  if (runtime) Net_SendGravity();
}

// Speeds above 2 are lowered to 2 before anything is stored, so both fields below are derived from
// the limited value.
void Cmd_Gamespeed(int, char* arguments, uint8_t runtime) {
  float speed = (float)atof(arguments);
  if (speed > 2.0f) speed = 2.0f;
  Settings().m_fGameSpeed = speed;
  // The length of a game minute follows from the speed: 1.0 gives 1000 ms and 2.0 gives 500 ms.
  // Code that changes one of the two fields has to change the other with it.
  Settings().m_fMsPerGameMinute = 1000.0f / speed;
  if (runtime) Net_SendGameSpeed();
}

// Runs the same from server.conf and from the console. Text without leading digits reads as 0 and
// so selects weather 0; the number is cut to its low 8 bits.
void Cmd_Weather(int, char* arguments, uint8_t) { World_SetWeather((uint8_t)ReadAnyNumber(arguments)); }
void Cmd_WeatherLock(int, char* arguments, uint8_t) { Settings().m_bWeatherLock = Util_ParseBool(arguments); }

void Cmd_WeatherUpdateTime(int, char* arguments, uint8_t) {
  long long number;
  // Stored in milliseconds: 60 becomes 60000. Text that is not a number keeps the old interval.
  if (ReadNumber(arguments, &number)) Settings().m_uiWeatherUpdateTime = SecondsToMs(number);
}

void Cmd_TimeLock(int, char* arguments, uint8_t runtime) {
  // The lock is set before the send, which is given no value of its own.
  World_SetTimeLock(Util_ParseBool(arguments));
  if (runtime) Net_SendTimeLock();
}

void Cmd_Hour(int argc, char* arguments, uint8_t) {
  // Console_ExecuteLine counts the command word as 1, adds 1 for the argument text and 1 for each
  // blank in it. "hour 12" gives 2 and passes; a bare "hour" gives 1, and "hour 12" with a
  // trailing blank gives 3, so both are ignored.
  if (argc != 2) return;
  World_SetHour((uint8_t)ReadAnyNumber(arguments));
  // Sent whatever the runtime flag, which this handler does not look at; minute and time do the
  // same.
  Net_SendTime();
}

void Cmd_Minute(int argc, char* arguments, uint8_t) {
  if (argc != 2) return;
  World_SetMinute((uint8_t)ReadAnyNumber(arguments));
  Net_SendTime();
}

void Cmd_Time(int argc, char* arguments, uint8_t) {
  // Three means exactly one blank in the argument text: "time 12 30" arrives as "12 30".
  if (argc != 3) return;
  char* blank = strchr(arguments, ' ');
  // With an argc of 3 from Console_ExecuteLine a blank is there; the test covers a caller that
  // passes a count not matching its text.
  if (!blank) return;
  *blank = '\0';
  // Each part keeps at most four characters and the terminator; anything longer is cut before it
  // is read as a number.
  char hour[5], minute[5];
  Util_StrCopy(hour, arguments, sizeof hour);
  Util_StrCopy(minute, blank + 1, sizeof minute);
  // The two parts are tested separately, so "time x 30" leaves the hour and sets the minute to 30.
  // The time is sent even when neither part was a number.
  if (Util_IsNumeric(hour)) World_SetHour((uint8_t)atoi(hour));
  if (Util_IsNumeric(minute)) World_SetMinute((uint8_t)atoi(minute));
  Net_SendTime();
}

void Cmd_FriendlyFire(int, char* arguments, uint8_t) {
  Settings().m_bFriendlyFire = Util_ParseBool(arguments);
  // Sent without a look at the runtime flag, so a line in server.conf sends it too.
  Net_SendFriendlyFire(Settings().m_bFriendlyFire != 0);
}

void Cmd_Trains(int, char* arguments, uint8_t) {
  bool on = Util_ParseBool(arguments);
  if (on && !Settings().m_bTrains)
    Pool_CreateDefaultTrains();
  else if (!on && Settings().m_bTrains)
    Pool_DeleteAllTrains();
  // Written last because the tests above need the old value to tell a change from a repeat. A
  // second "trains 1" therefore creates no second set of trains.
  Settings().m_bTrains = on;
}

// The respawn times: exactly one argument word, in seconds.
void SetSeconds(int argc, const char* arguments, uint32_t* field) {
  // "pickup_respawn_time 30" stores 30000. A bare command or two words leave the field alone,
  // while a single word without leading digits stores 0.
  if (argc == 2) *field = SecondsToMs(ReadAnyNumber(arguments));
}
void Cmd_PickupRespawnTime(int argc, char* arguments, uint8_t) {
  SetSeconds(argc, arguments, &Settings().m_uiPickupRespawnTime);
}
void Cmd_VehicleRespawnTime(int argc, char* arguments, uint8_t) {
  SetSeconds(argc, arguments, &Settings().m_uiVehicleRespawnTime);
}
void Cmd_VehicleIdleRespawnTime(int argc, char* arguments, uint8_t) {
  SetSeconds(argc, arguments, &Settings().m_uiVehicleIdleRespawnTime);
}

void Cmd_ServerLog(int, char* arguments, uint8_t) {
  CopyOrNone(Settings().m_szServerLogName, sizeof Settings().m_szServerLogName, arguments);
}
void Cmd_ScriptLog(int, char* arguments, uint8_t) {
  CopyOrNone(Settings().m_szScriptLogName, sizeof Settings().m_szScriptLogName, arguments);
}

void Cmd_Say(int, char* arguments, uint8_t runtime) {
  // A say line in server.conf is ignored.
  if (!runtime) return;
  char text[260];
  // The prefix takes two characters and the terminator one, so 257 characters of the message fit.
  // snprintf cuts the rest and still terminates the text.
  snprintf(text, sizeof text, "> %s", arguments);
  Net_SendMessageToAll(text, COLOUR_LIMEGREEN);
}

// Package names become folder names: only one path component is accepted.
void Cmd_UnloadScript(int, char* arguments, uint8_t runtime) {
  if (!runtime || !Text_IsSinglePathComponent(arguments)) return;
  CScriptPackage* package = Script_FindPackage(arguments);
  // A name that is not loaded ends the command without a message.
  if (!package) return;
  Script_RemovePackage(package);
  // The name comes from the argument text and not from the package, which has been removed by now.
  Log_Print("SCRIPT UNLOAD", 2, "%s has been unloaded successfully", arguments);
}

void Cmd_LoadScript(int, char* arguments, uint8_t runtime) {
  if (!runtime || !Text_IsSinglePathComponent(arguments)) return;
  char path[300];
  // "load_script race" looks for Scripts/race/Script.xml. The single path component test above
  // keeps the name from pointing outside the Scripts folder.
  snprintf(path, sizeof path, "Scripts/%s/Script.xml", arguments);
  // Tested before a package is created, so a mistyped name leaves no empty package behind.
  if (!Util_FileExists(path)) return;
  CScriptPackage* package = Script_CreatePackage(arguments);
  if (!package) return;
  if (!Script_LoadPackage(package)) {
    // The package already exists when its loading fails, so it has to be removed again. As after a
    // missing file, no message is printed here.
    Script_RemovePackage(package);
    return;
  }
  Log_Print("SCRIPT LOAD", 2, "%s has been loaded successfully", arguments);
}

void Cmd_ReloadScripts(int, char*, uint8_t runtime) {
  if (runtime) Server_ReloadScripts();
}

void Cmd_ReloadContent(int, char*, uint8_t runtime) {
  if (!runtime) return;
  Content_Unload();
  Content_Load();
}

void Cmd_Update(int, char* arguments, uint8_t runtime) {
  // The setting is stored from either source; the updater itself is started or stopped only at run
  // time.
  Settings().m_bAutoUpdate = Util_ParseBool(arguments);
  if (!runtime) return;
  // Unlike announce, this does not compare with the old setting: a repeated "update 1" calls
  // Updater_Start again.
  if (Settings().m_bAutoUpdate)
    Updater_Start();
  else
    Updater_Stop();
}

void Cmd_CheckUpdates(int, char*, uint8_t runtime) {
  if (!runtime) return;
  // Tells the operator why nothing will happen instead of requesting a check that cannot be made.
  if (!Updater_IsAvailable()) {
    Log_PrintText("Updater", 4, "Updates are not checked: this server has no updater.");
    return;
  }
  Log_PrintText("Updater", 4, "Checking for updates...");
  Updater_RequestCheck();
}

void Cmd_ServerRule(int argc, char* arguments, uint8_t) {
  // A rule needs a name and a value, so at least one blank has to stand in the argument text; a
  // name alone is ignored.
  if (argc <= 2) return;
  char* blank = strchr(arguments, ' ');
  if (!blank) return;
  *blank = '\0';
  // Only the first blank splits the text, so a value may hold blanks: "server_rule mode free roam"
  // gives the name "mode" and the value "free roam". Names keep 31 characters and values 255.
  char name[32], value[256];
  Util_StrCopy(name, arguments, sizeof name);
  Util_StrCopy(value, blank + 1, sizeof value);
  Config_SetRule(name, value);
}

void Cmd_BanIp(int, char* arguments, uint8_t runtime) {
  // The whole argument text, blanks included, becomes the stored value. The result is not looked
  // at, so a ban refused because there is no peer is not reported here.
  if (runtime && arguments[0]) Ban_Add(arguments, true);
}
void Cmd_UnbanIp(int, char* arguments, uint8_t runtime) {
  // Removes each stored ban whose ip field equals the text, also a name or QNID ban that was saved
  // with this address. Ban_Remove then lifts what such a ban had in force, unless another stored
  // ban still holds it.
  if (runtime && arguments[0]) Ban_Remove(BANTYPE_IP, arguments);
}
void Cmd_BanQnid(int, char* arguments, uint8_t runtime) {
  if (runtime && arguments[0]) Ban_Add(arguments, false);
}
void Cmd_UnbanQnid(int, char* arguments, uint8_t runtime) {
  // Works like unban_ip, but on the qnid field: a name or IP ban saved with this QNID goes too.
  if (runtime && arguments[0]) Ban_Remove(BANTYPE_QNID, arguments);
}

// One row of the table below. The pointers refer to string literals; Console_RegisterCommand
// copies both texts into its own fixed fields, so a name has 31 characters at most and a help text
// 255.
struct CommandRecord {
  const char* name;
  ConsoleCommandHandler handler;
  const char* help;
};

// The order of the rows is the order of the slots. Console_FindCommand returns the first match, so
// a second row with the same name would never be reached. The 45 rows leave 19 of the 64 slots
// free.
const CommandRecord kCommands[] = {
    {"quit", Cmd_Quit, "Closes the server."},
    {"server_name", Cmd_ServerName, "Sets server name"},
    {"listen_port", Cmd_ListenPort, "Sets server port"},
    {"listen_ip", Cmd_ListenIp, "Binds an IP to the server"},
    {"max_players", Cmd_MaxPlayers, "Sets max number of player slots"},
    {"password", Cmd_Password, "Sets a server password"},
    {"owner", Cmd_Owner, "Changes server owner var"},
    {"website", Cmd_Website, "Changes server website var"},
    {"gamemode_name", Cmd_GamemodeName, "Changes the gamemode name"},
    {"map_name", Cmd_MapName, "Sets the map name"},
    {"output_console", Cmd_OutputConsole, "Changes server output var"},
    {"announce", Cmd_Announce, "Announces the server to the masterlist"},
    {"sync_radius", Cmd_SyncRadius, "Changes server sync radius var"},
    {"stream_radius", Cmd_StreamRadius, "Changes server stream radius var"},
    {"sync_min_interval", Cmd_SyncMinInterval, "Changes server min sync interval var"},
    {"sync_full_interval", Cmd_SyncFullInterval, "Changes server full sync interval var"},
    {"islands", Cmd_Islands, "Set islands open"},
    {"gravity", Cmd_Gravity, "Changes current gravity"},
    {"gamespeed", Cmd_Gamespeed, "Changes current gamespeed"},
    {"weather", Cmd_Weather, "Changes current weather"},
    {"weatherlock", Cmd_WeatherLock, "Locks current weather"},
    {"weatherupdatetime", Cmd_WeatherUpdateTime, "Changes Weather Update Rate"},
    {"timelock", Cmd_TimeLock, "Changes server timelock var"},
    {"hour", Cmd_Hour, "Changes server hour var"},
    {"minute", Cmd_Minute, "Changes server minute var"},
    {"time", Cmd_Time, "Changes server Time var"},
    {"friendlyfire", Cmd_FriendlyFire, "Changes FriendlyFire var"},
    {"trains", Cmd_Trains, "Enables/Disables trains"},
    {"pickup_respawn_time", Cmd_PickupRespawnTime, "Changes pickup respawn time"},
    {"vehicle_respawn_time", Cmd_VehicleRespawnTime, "Changes vehicle respawn time"},
    {"vehicle_idle_respawn_time", Cmd_VehicleIdleRespawnTime, "Changes vehicle idle respawn time"},
    {"server_log", Cmd_ServerLog, "Sets server log name"},
    {"script_log", Cmd_ScriptLog, "Sets script log name"},
    {"say", Cmd_Say, "Send a message to the players ingame"},
    {"unload_script", Cmd_UnloadScript, "Unloads a script"},
    {"load_script", Cmd_LoadScript, "Loads a script"},
    {"reload_scripts", Cmd_ReloadScripts, "Reloads all scripts"},
    {"reload_content", Cmd_ReloadContent, "Reloads content.xml"},
    {"update", Cmd_Update, "Enable/Disable the automatic update check"},
    {"checkupdates", Cmd_CheckUpdates, "Forces an update check"},
    {"server_rule", Cmd_ServerRule, "Add a custom server rule"},
    {"ban_ip", Cmd_BanIp, "Add an IP address to the ban list"},
    {"unban_ip", Cmd_UnbanIp, "Remove an IP address from the ban list"},
    {"ban_qnid", Cmd_BanQnid, "Add a QNID to the ban list"},
    {"unban_qnid", Cmd_UnbanQnid, "Remove a QNID from the ban list"},
};

}  // namespace

// To be called once for each Console_FreeCommands. A second call without it would fill the 19 free
// slots with duplicates and fail for the other 26 rows. A failed registration is not reported,
// since the results are dropped.
void Console_RegisterCommands() {
  for (const CommandRecord& command : kCommands)
    Console_RegisterCommand(command.name, command.handler, command.help, 1);
}
