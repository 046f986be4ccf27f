// The world clock and the weather cycle on a hand-set network clock.
#include <gtest/gtest.h>

#include <limits>

#include "core/settings.h"
#include "fake_clock.h"
#include "world/world_clock.h"

namespace {

class WorldClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config_ResetSettings();
    clock.SetMs(0);
    g_WorldClock = {0, 0, 0, 0};
    g_WeatherState = {0, 0, 1, 0};
    World_InitClock();
    World_ResetWeatherCycle();
  }
  void TearDown() override { Config_ResetSettings(); }

  void SetTime(uint8_t hour, uint8_t minute) {
    World_SetHour(hour);
    World_SetMinute(minute);
  }
  void ExpectTime(int hour, int minute) {
    EXPECT_EQ(g_WorldClock.ucHour, hour);
    EXPECT_EQ(g_WorldClock.ucMinute, minute);
    EXPECT_EQ(g_ServerSettings.m_ucHour, hour);
    EXPECT_EQ(g_ServerSettings.m_ucMinute, minute);
  }

  FakeNetworkClock clock;
};

struct ClockCase {
  uint8_t hour, minute;
  int expectedHour, expectedMinute;
};

TEST_F(WorldClockTest, OnePeriodAdvancesOneMinute) {
  const ClockCase cases[] = {
      {10, 30, 10, 31}, {10, 59, 11, 0}, {23, 59, 0, 0}, {30, 10, 30, 11},
      {30, 59, 0, 0},   {5, 75, 6, 0},   {0, 0, 0, 1},
  };
  for (const ClockCase& c : cases) {
    SetTime(c.hour, c.minute);
    clock.AdvanceMs(1000);
    World_ClockTick();
    ExpectTime(c.expectedHour, c.expectedMinute);
  }
}

TEST_F(WorldClockTest, AtMostOneMinutePerTurnAndTheRemainderIsDropped) {
  SetTime(8, 0);
  clock.SetMs(999);
  World_ClockTick();
  ExpectTime(8, 0);
  clock.SetMs(10000);  // ten periods at once
  World_ClockTick();
  World_ClockTick();
  ExpectTime(8, 1);
  clock.SetMs(10999);
  World_ClockTick();
  ExpectTime(8, 1);
  clock.SetMs(11000);
  World_ClockTick();
  ExpectTime(8, 2);
}

TEST_F(WorldClockTest, TimeLockFreezesWithoutLosingThePlace) {
  SetTime(8, 0);
  World_SetTimeLock(1);
  EXPECT_EQ(g_ServerSettings.m_bTimeLock, 1);
  clock.SetMs(60000);
  World_ClockTick();
  ExpectTime(8, 0);
  World_SetTimeLock(0);
  World_ClockTick();
  ExpectTime(8, 1);
}

struct SpeedCase {
  float gameSpeed;
  uint64_t elapsedMs;
  int expectedMinute;
};

TEST_F(WorldClockTest, GameSpeedSetsThePeriod) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const SpeedCase cases[] = {
      {2.0f, 499, 0}, {2.0f, 500, 1}, {0.5f, 1999, 0}, {0.5f, 2000, 1},
      // No finite positive period: the clock never runs, least of all on every turn.
      {0.0f, 1000000, 0}, {-1.0f, 1000000, 0}, {-0.001f, 5, 0}, {nan, 1000000, 0},
  };
  for (const SpeedCase& c : cases) {
    SetUp();
    g_ServerSettings.m_fGameSpeed = c.gameSpeed;
    g_ServerSettings.m_fMsPerGameMinute = 1000.0f / c.gameSpeed;
    clock.SetMs(c.elapsedMs);
    World_ClockTick();
    EXPECT_EQ(g_WorldClock.ucMinute, c.expectedMinute) << "speed " << c.gameSpeed << " after " << c.elapsedMs;
  }
}

TEST_F(WorldClockTest, InitCopiesTheConfiguredClock) {
  g_ServerSettings.m_ucHour = 12;
  g_ServerSettings.m_ucMinute = 34;
  g_ServerSettings.m_bTimeLock = 1;
  World_InitClock();
  EXPECT_EQ(g_WorldClock.ucHour, 12);
  EXPECT_EQ(g_WorldClock.ucMinute, 34);
  EXPECT_EQ(g_WorldClock.bTimeLock, 1);
}

TEST_F(WorldClockTest, WeatherCycleStepsOncePerPeriod) {
  // First tick evaluates at once: entry 0.
  World_WeatherTick();
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 1u);
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 0);
  EXPECT_EQ(g_WeatherState.bEvaluateNow, 0);
  // Walk to entry 18 (weather 2), one period at a time.
  for (uint32_t entry = 1; entry <= 18; entry++) {
    clock.AdvanceMs(299999);
    World_WeatherTick();
    EXPECT_EQ(g_WeatherState.uiCyclePosition, entry) << "stepped early";
    clock.AdvanceMs(1);
    World_WeatherTick();
    EXPECT_EQ(g_WeatherState.uiCyclePosition, entry + 1);
    EXPECT_EQ(g_ServerSettings.m_ucWeather, g_ucWeatherCycle[entry]);
    EXPECT_EQ(g_WeatherState.ucWeather, g_ucWeatherCycle[entry]);
  }
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 2);
  // The position keeps growing past the table and wraps onto its start.
  g_WeatherState.uiCyclePosition = 64 + 25;
  clock.AdvanceMs(300000);
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 3);
}

TEST_F(WorldClockTest, WeatherLockFreezesTheCycle) {
  g_ServerSettings.m_bWeatherLock = 1;
  clock.SetMs(10000000);
  World_WeatherTick();
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 0u);
  EXPECT_EQ(g_WeatherState.bEvaluateNow, 1);
}

struct SetWeatherCase {
  uint8_t lock;
  uint32_t position;
  uint8_t weather;
  uint32_t expectedPosition;
  uint8_t expectedWeatherAtOnce;  // m_ucWeather right after the call
};

TEST_F(WorldClockTest, SetWeatherMovesTheCycleForwardOrAppliesUnderTheLock) {
  const SetWeatherCase cases[] = {
      {0, 20, 2, 42, 0},       // the next 2 ahead, not entry 18 behind
      {0, 20, 1, 20, 0},       // the entry already holds it
      {0, 20, 7, 84, 0},       // no entry holds it: the same entry, a lap on
      {0, 63, 3, 64 + 25, 0},  // the search wraps past the end of the table
      {1, 20, 7, 20, 7},       // under the lock: at once, the cycle stays
  };
  for (const SetWeatherCase& c : cases) {
    SetUp();
    g_ServerSettings.m_bWeatherLock = c.lock;
    g_WeatherState.uiCyclePosition = c.position;
    g_WeatherState.bEvaluateNow = 0;
    World_SetWeather(c.weather);
    EXPECT_EQ(g_WeatherState.uiCyclePosition, c.expectedPosition) << "weather " << (int)c.weather;
    EXPECT_EQ(g_ServerSettings.m_ucWeather, c.expectedWeatherAtOnce) << "weather " << (int)c.weather;
    EXPECT_EQ(g_WeatherState.bEvaluateNow, c.lock ? 0 : 1);
  }
}

TEST_F(WorldClockTest, SetWeatherAppliesOnTheNextTickAndStepsPastIt) {
  clock.SetMs(1000);
  g_WeatherState.uiCyclePosition = 20;
  g_WeatherState.bEvaluateNow = 0;
  g_WeatherState.ullLastStep = 1000;
  World_SetWeather(2);
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 2);
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 43u);
  clock.AdvanceMs(299999);
  World_WeatherTick();
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 43u);
  clock.AdvanceMs(1);
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, g_ucWeatherCycle[43]);
  // Setting 7: the same entry is applied at once on the next tick.
  World_SetWeather(7);
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, g_ucWeatherCycle[44]);
}

}  // namespace
