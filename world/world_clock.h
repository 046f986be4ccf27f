// The world clock and the weather cycle, ticked by the main loop.
#ifndef WORLD_WORLD_CLOCK_H
#define WORLD_WORLD_CLOCK_H

#include <stdint.h>

// The running clock; hour, minute and lock always equal their settings.
struct CWorldClock {
  uint8_t ucHour;
  uint8_t ucMinute;
  uint8_t bTimeLock;
  uint64_t ullLastAdvance;  // network clock, ms
};
extern CWorldClock g_WorldClock;

struct CWeatherState {
  uint32_t uiCyclePosition;  // only grows; the entry used is position % 64
  uint8_t ucWeather;
  uint8_t bEvaluateNow;  // the next tick evaluates without waiting a period
  uint64_t ullLastStep;  // network clock, ms
};
extern CWeatherState g_WeatherState;

constexpr int WEATHER_CYCLE_LENGTH = 64;
extern const uint8_t g_ucWeatherCycle[WEATHER_CYCLE_LENGTH];

// Copies the configured hour, minute and time lock into the running clock.
void World_InitClock();
// Puts the weather cycle at position 0 and sets its evaluate-now flag.
void World_ResetWeatherCycle();
void World_WeatherTick();
void World_ClockTick();
// Under the weather lock: applied and sent at once. Otherwise the cycle moves
// forward to the next entry holding the weather and the next tick applies it.
void World_SetWeather(uint8_t weather);
// Store the value in the running clock and in the settings.
void World_SetHour(uint8_t hour);
void World_SetMinute(uint8_t minute);
void World_SetTimeLock(uint8_t locked);

#endif
