// The game clock (one minute per m_fMsPerGameMinute of real time, at most one
// minute per turn) and the 64-entry weather cycle, both on the network clock.
// The settings hold the values others read; this file keeps them in step.
#include "world/world_clock.h"

#include "core/settings.h"
#include "GetTime.h"
#include "net/world_messages.h"
#include "script/events.h"

CWorldClock g_WorldClock = {0, 0, 0, 0};
CWeatherState g_WeatherState = {0, 0, 1, 0};

const uint8_t g_ucWeatherCycle[WEATHER_CYCLE_LENGTH] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    1, 1, 2, 2, 1, 0, 0, 0, 1, 3, 3, 1, 0, 0, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 2, 1, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 3, 0, 0, 0, 2, 1,
};

namespace {

uint8_t CycleEntry(uint32_t position) { return g_ucWeatherCycle[position % WEATHER_CYCLE_LENGTH]; }

void StoreWeather(uint8_t weather) {
  g_WeatherState.ucWeather = weather;
  g_ServerSettings.m_ucWeather = weather;
}

}  // namespace

void World_InitClock() {
  g_WorldClock.ucHour = g_ServerSettings.m_ucHour;
  g_WorldClock.ucMinute = g_ServerSettings.m_ucMinute;
  g_WorldClock.bTimeLock = g_ServerSettings.m_bTimeLock;
}

void World_ResetWeatherCycle() {
  g_WeatherState.uiCyclePosition = 0;
  g_WeatherState.bEvaluateNow = 1;
}

void World_SetHour(uint8_t hour) {
  g_WorldClock.ucHour = hour;
  g_ServerSettings.m_ucHour = hour;
}

void World_SetMinute(uint8_t minute) {
  g_WorldClock.ucMinute = minute;
  g_ServerSettings.m_ucMinute = minute;
}

void World_SetTimeLock(uint8_t locked) {
  g_WorldClock.bTimeLock = locked;
  g_ServerSettings.m_bTimeLock = locked;
}

void World_ClockTick() {
  if (g_WorldClock.bTimeLock) return;
  // A game speed at or below zero (or not a number) leaves no finite positive
  // period: the clock stands still rather than advancing on every turn.
  float period = g_ServerSettings.m_fMsPerGameMinute;
  if (!(period > 0.0f)) return;
  RakNetTime now = RakNet::GetTime();
  float elapsed = (float)(now - g_WorldClock.ullLastAdvance);
  if (elapsed < period) return;

  if (g_WorldClock.ucMinute < 59) {
    World_SetMinute((uint8_t)(g_WorldClock.ucMinute + 1));
  } else {
    World_SetHour(g_WorldClock.ucHour < 23 ? (uint8_t)(g_WorldClock.ucHour + 1) : 0);
    World_SetMinute(0);
    Net_SendTime();
  }
  Script_BeginEvent("onTimeChange");
  Script_PushInteger(g_WorldClock.ucHour);
  Script_PushInteger(g_WorldClock.ucMinute);
  Script_CallEvent();
  g_WorldClock.ullLastAdvance = now;
}

void World_WeatherTick() {
  if (g_ServerSettings.m_bWeatherLock) return;
  RakNetTime now = RakNet::GetTime();
  if (!g_WeatherState.bEvaluateNow && now - g_WeatherState.ullLastStep < g_ServerSettings.m_uiWeatherUpdateTime) return;
  uint8_t next = CycleEntry(g_WeatherState.uiCyclePosition);
  Script_BeginEvent("onWeatherChange");
  Script_PushInteger(g_WeatherState.ucWeather);
  Script_PushInteger(next);
  if (Script_CallEvent()) {
    StoreWeather(next);
    Net_SendWeather();
  }
  g_WeatherState.uiCyclePosition++;
  g_WeatherState.ullLastStep = now;
  g_WeatherState.bEvaluateNow = 0;
}

void World_SetWeather(uint8_t weather) {
  if (g_ServerSettings.m_bWeatherLock) {
    StoreWeather(weather);
    Net_SendWeather();
    return;
  }
  uint32_t position = g_WeatherState.uiCyclePosition;
  if (CycleEntry(position) != weather) {
    uint32_t found = position + WEATHER_CYCLE_LENGTH;  // none: the same entry
    for (uint32_t step = 1; step <= WEATHER_CYCLE_LENGTH; step++) {
      if (CycleEntry(position + step) == weather) {
        found = position + step;
        break;
      }
    }
    g_WeatherState.uiCyclePosition = found;
  }
  g_WeatherState.bEvaluateNow = 1;
}
