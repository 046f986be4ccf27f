// The world clock and the weather cycle, ticked by the main loop.
#ifndef WORLD_WORLD_CLOCK_H
#define WORLD_WORLD_CLOCK_H

#include <stdint.h>

// Copies the configured hour, minute and time lock into the running clock.
void World_InitClock();
// Puts the weather cycle at position 0 and sets its evaluate-now flag.
void World_ResetWeatherCycle();
void World_WeatherTick();
void World_ClockTick();
void World_SetWeather(uint8_t weather);
// Store the value in the running clock and in the settings.
void World_SetHour(uint8_t hour);
void World_SetMinute(uint8_t minute);
void World_SetTimeLock(uint8_t locked);

#endif
