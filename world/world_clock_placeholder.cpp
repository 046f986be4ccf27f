// Placeholder until the world clock and weather exist: time and weather stand
// still and the setters change nothing.
#include "world/world_clock.h"

void World_InitClock() {}
void World_ResetWeatherCycle() {}
void World_WeatherTick() {}
void World_ClockTick() {}
void World_SetWeather(uint8_t) {}
void World_SetHour(uint8_t) {}
void World_SetMinute(uint8_t) {}
void World_SetTimeLock(uint8_t) {}
