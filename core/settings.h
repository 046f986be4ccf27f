// The global server settings with their built-in defaults, the custom server
// rules reported to server browsers, the islands setting and the start-up
// summary (which also performs the content, script and game data loads).
#ifndef CORE_SETTINGS_H
#define CORE_SETTINGS_H

#include <stdint.h>

#include "core/vector.h"

struct CServerSettings {
  uint16_t m_usPort = 2301;
  uint16_t m_usSyncRadius = 250;
  uint16_t m_usStreamRadius = 250;
  uint16_t m_usSyncMinInterval = 250;
  uint16_t m_usSyncFullInterval = 30;
  char m_szServerName[128] = "Unknown Server";
  char m_szPassword[50] = "";  // a secret: never printed or logged
  char m_szOwner[50] = "Nobody";
  char m_szWebsite[128] = "";
  char m_szGamemodeName[32] = "Default Mode";
  char m_szMapName[32] = "Liberty City";
  char m_szServerLogName[64] = "";
  char m_szScriptLogName[64] = "";
  uint8_t m_ucMaxPlayers = 2;
  uint8_t m_bOutputConsole = 1;
  float m_fGravity = 0.008f;
  float m_fGameSpeed = 1.0f;
  float m_fMsPerGameMinute = 1000.0f;  // always 1000 / m_fGameSpeed
  uint32_t m_uiWeatherUpdateTime = 300000;
  uint8_t m_bTrains = 1;
  uint32_t m_uiPingInterval = 1000;
  uint32_t m_uiPickupRespawnTime = 60000;
  uint32_t m_uiVehicleRespawnTime = 30000;
  uint32_t m_uiVehicleIdleRespawnTime = 60000;
  uint32_t m_uiBridgeTime = 40000;
  uint8_t m_bAutoUpdate = 1;
  char m_szBindAddress[16] = "";
  uint8_t m_bPassworded = 0;
  uint8_t m_bAnnounce = 0;
  uint8_t m_ucWeather = 0;
  uint8_t m_bWeatherLock = 0;
  uint8_t m_ucHour = 0;
  uint8_t m_ucMinute = 0;
  uint8_t m_bTimeLock = 0;
  uint8_t m_bFriendlyFire = 0;
  uint8_t m_ucIslands = 0;
  Vector3 m_vecBoundsUpper = Vector3(2500.0f, 2500.0f, 2500.0f);
  Vector3 m_vecBoundsLower = Vector3(-2500.0f, -2500.0f, -2500.0f);
};

extern CServerSettings g_ServerSettings;

// Custom server rules: filled from the front, never removed; the first entry
// with an empty name ends the list.
constexpr int MAX_SERVER_RULES = 128;
struct CServerRule {
  char szName[32];
  char szValue[256];
};
extern CServerRule g_ServerRules[MAX_SERVER_RULES];

// Replaces the value of an existing rule, or stores a new one in the first
// free entry; dropped when the table is full.
void Config_SetRule(const char* name, const char* value);
// Sets the islands value and resets or unlocks the bridge to match.
void World_SetIslands(uint8_t value);
// Prints the start-up summary and performs the loads it contains.
void Config_PrintSummary();

// Restores every setting and rule to its built-in value (for tests).
void Config_ResetSettings();

#endif
