// The settings instance, the rules table, the islands setting and the
// start-up summary. The summary's order matters: scripts run their top level
// before the content's entities and the weapon and handling data exist.
#include "core/settings.h"

#include "core/log.h"
#include "core/util_string.h"
#include "net/updater.h"
#include "net/world_messages.h"
#include "world/bridge.h"
#include "world/content.h"
#include "world/handling_data.h"
#include "world/pools.h"
#include "world/weapon_data.h"

CServerSettings g_ServerSettings;
CServerRule g_ServerRules[MAX_SERVER_RULES];

void Config_ResetSettings() {
  g_ServerSettings = CServerSettings();
  for (CServerRule& rule : g_ServerRules) rule = CServerRule{};
}

void Config_SetRule(const char* name, const char* value) {
  for (CServerRule& rule : g_ServerRules) {
    if (rule.szName[0] == '\0') {
      Util_StrCopy(rule.szName, name, sizeof rule.szName);
      Util_StrCopy(rule.szValue, value, sizeof rule.szValue);
      return;
    }
    if (Util_StrEqual(rule.szName, name)) {
      Util_StrCopy(rule.szValue, value, sizeof rule.szValue);
      return;
    }
  }
}

void World_SetIslands(uint8_t value) {
  g_ServerSettings.m_ucIslands = value;
  if (value <= 1) {
    if (g_BridgeState.ucState != 0) Net_SendBridgeStateAlt();
    g_BridgeState.bLock = 1;
    g_BridgeState.ucState = 0;
  } else if (value <= 3) {
    g_BridgeState.bLock = 0;
    g_BridgeState.ucState = 0;
  } else {
    g_BridgeState.bLock = 0;
  }
}

namespace {

const char kDashes[] = "--------------------------------";

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

void PrintSeparator() { Log_PrintColouredText("-\n", 0); }

}  // namespace

void Config_PrintSummary() {
  CServerSettings& s = g_ServerSettings;

  // Each line of the header is printed whole, its colour changes inside it.
  Log_PrintColoured("%s\n", 1, kDashes);
  Log_PrintColoured("-----%s%s %s%s------\n", 1, Log_GetLevelColour(5), "Quarrin", "0.1", Log_GetLevelColour(1));
  Log_PrintColoured("%s\n\n", 1, kDashes);

  Log_Print("Server Name", 3, "%s", s.m_szServerName);
  Log_Print("Server Port", 3, "%i", s.m_usPort);
  if (s.m_szBindAddress[0]) Log_Print("Bound IP", 3, "%s", s.m_szBindAddress);
  Log_Print("Max Players", 3, "%i", s.m_ucMaxPlayers);
  // Only whether there is a password: the password itself is never shown.
  if (s.m_szPassword[0]) {
    s.m_bPassworded = 1;
    Log_Print("Passworded", 3, "%s", "True");
  } else {
    Log_Print("Passworded", 3, "%s", "False");
  }
  if (s.m_szOwner[0]) Log_Print("Owner", 3, "%s", s.m_szOwner);
  if (s.m_szWebsite[0]) Log_Print("Website", 3, "%s", s.m_szWebsite);
  PrintSeparator();

  Log_Print("Sync Radius", 3, "%im", s.m_usSyncRadius);
  Log_Print("Stream Radius", 3, "%im", s.m_usStreamRadius);
  Log_Print("Minimal Sync Interval", 3, "%ims", s.m_usSyncMinInterval);
  Log_Print("Full Sync Interval", 3, "%ims", s.m_usSyncFullInterval);
  // Automatic checks are claimed only where this build has an updater.
  Log_PrintText("Auto Updater", 3, TrueFalse(s.m_bAutoUpdate && Updater_IsAvailable()));
  PrintSeparator();

  Log_Print("Custom Colours", 7, "%i", Content_LoadColours());
  Log_Print("Scripts", 7, "%i", Content_LoadScripts());

  // The counts are of what exists: a default that could not be made is not
  // counted.
  int spawnScreens = Content_LoadSpawnScreens();
  if (spawnScreens == 0) {
    Log_PrintText("WARNING", 5, "No Spawnscreens have been detected. Adding a default spawnscreen");
    if (Pool_NewSpawnScreen()) spawnScreens = 1;
  }
  int classes = Content_LoadClasses();
  if (classes == 0) {
    Log_PrintText("WARNING", 5, "No classes have been detected. Adding a default spawn");
    if (Pool_NewSpawnClass()) classes = 1;
  }
  Log_Print("Classes", 7, "%i", classes);
  Log_Print("Spawnscreens", 7, "%i", spawnScreens);

  Log_Print("Vehicles", 7, "%i", Content_LoadVehicles());
  Log_Print("Objects", 7, "%i", Content_LoadObjects());
  Log_Print("Pickups", 7, "%i", Content_LoadPickups());
  Log_Print("WeaponInfo", 7, "%i", Data_LoadWeaponFile());
  Log_Print("HandlingData", 7, "%i", Data_LoadHandlingFile());
  PrintSeparator();

  if (s.m_szServerLogName[0]) {
    Log_Print("Server Logging", 3, "%s", "True");
    Log_Print("Server Logfile", 3, "%s", s.m_szServerLogName);
  } else {
    Log_Print("Server Logging", 3, "%s", "False");
  }
  if (s.m_szScriptLogName[0]) {
    Log_Print("Script Logging", 3, "%s", "True");
    Log_Print("Script Logfile", 3, "%s", s.m_szScriptLogName);
  } else {
    Log_Print("Script Logging", 3, "%s", "False");
  }
  Log_Print("Console Output", 3, "%s", TrueFalse(s.m_bOutputConsole));
  Log_Print("Game", 3, "%s", "GAME:III");
  Log_PrintColouredText("-\n\n", 0);

  if (s.m_bAutoUpdate && Updater_IsAvailable()) Updater_Start();
}
