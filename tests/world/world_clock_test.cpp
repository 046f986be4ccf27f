// The world clock and the weather cycle on a hand-set network clock.
#include "world/world_clock.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/console.h"
#include "core/settings.h"
#include "pool_test_support.h"

namespace {

// Drives the game clock and the weather cycle by hand: a test sets the network time with At or
// Advance, calls World_ClockTick or World_WeatherTick itself and reads the outcome from globals.
// Time stands still unless a test moves it, so a period can be probed one millisecond short and
// then exactly. The running state and g_ServerSettings outlive a test, so SetUp rebuilds both. Its
// order matters: the settings are reset before World_InitClock, which copies the hour, minute and
// lock out of them.
class WorldClockTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    At(0);
    Config_ResetSettings();
    g_WorldClock = {0, 0, 0, 0};
    g_WeatherState = {0, 0, 1, 0};
    World_InitClock();
    World_ResetWeatherCycle();
  }
  void TearDown() override {
    Config_ResetSettings();
    PoolTest::TearDown();
  }

  void SetTime(uint8_t hour, uint8_t minute) {
    World_SetHour(hour);
    World_SetMinute(minute);
  }
  // The time is kept twice, in the running clock and in the settings. Both are compared, so a tick
  // that moved one and left the other behind fails.
  void ExpectTime(int hour, int minute) {
    EXPECT_EQ(g_WorldClock.ucHour, hour);
    EXPECT_EQ(g_WorldClock.ucMinute, minute);
    EXPECT_EQ(g_ServerSettings.m_ucHour, hour);
    EXPECT_EQ(g_ServerSettings.m_ucMinute, minute);
  }
  // The integer arguments of the recorded events of that name.
  std::vector<std::vector<int>> EventArgs(const std::string& name) {
    std::vector<std::vector<int>> out;
    for (const RecordedEvent& e : Events()) {
      if (e.name != name) continue;
      std::vector<int> args;
      for (const CScriptEventArg& arg : e.args) args.push_back(arg.iValue);
      out.push_back(args);
    }
    return out;
  }
  uint64_t now = 0;
  // Steps add up because now is moved before it is handed on: Advance(299999) followed by
  // Advance(1) lands exactly 300000 ms later.
  void Advance(uint64_t ms) { SetNow(now += ms); }
  void At(uint64_t ms) { SetNow(now = ms); }
};

struct ClockCase {
  uint8_t hour, minute;
  int expectedHour, expectedMinute;
};

// Values out of range are not corrected up front. 30:10 becomes 30:11, and only the carry out of
// minute 59 turns hour 30 into 0. A minute above 59 carries on its next tick, so 5:75 gives 6:00.
TEST_F(WorldClockTest, OnePeriodAdvancesOneMinute) {
  const ClockCase cases[] = {
      {10, 30, 10, 31}, {10, 59, 11, 0}, {23, 59, 0, 0}, {30, 10, 30, 11}, {30, 59, 0, 0}, {5, 75, 6, 0}, {0, 0, 0, 1},
  };
  for (const ClockCase& c : cases) {
    SetTime(c.hour, c.minute);
    Advance(1000);
    World_ClockTick();
    ExpectTime(c.expectedHour, c.expectedMinute);
  }
}

TEST_F(WorldClockTest, EveryMinuteRaisesTheTimeEvent) {
  // Starting at 23:58 puts midnight inside the three ticks. The event carries the new hour and
  // minute, so the first one reads 23, 59.
  SetTime(23, 58);
  for (int i = 0; i < 3; i++) {
    Advance(1000);
    World_ClockTick();
  }
  std::vector<std::vector<int>> expected = {{23, 59}, {0, 0}, {0, 1}};
  EXPECT_EQ(EventArgs("onTimeChange"), expected);
  // A veto of the event changes nothing.
  TestState().handler = [](const RecordedEvent&) { return false; };
  Advance(1000);
  World_ClockTick();
  ExpectTime(0, 2);
}

// The period is 1000 ms at the default speed. At 10000 the first tick adds one minute and restarts
// the period from there, so the second tick at the same moment adds nothing. The next minute is
// therefore due at 11000, and 10999 is still too early.
TEST_F(WorldClockTest, AtMostOneMinutePerTurnAndTheRemainderIsDropped) {
  SetTime(8, 0);
  At(999);
  World_ClockTick();
  ExpectTime(8, 0);
  At(10000);  // ten periods at once
  World_ClockTick();
  World_ClockTick();
  ExpectTime(8, 1);
  At(10999);
  World_ClockTick();
  ExpectTime(8, 1);
  At(11000);
  World_ClockTick();
  ExpectTime(8, 2);
}

TEST_F(WorldClockTest, TimeLockFreezesWithoutLosingThePlace) {
  SetTime(8, 0);
  World_SetTimeLock(1);
  EXPECT_EQ(g_ServerSettings.m_bTimeLock, 1);
  At(60000);
  World_ClockTick();
  ExpectTime(8, 0);
  World_SetTimeLock(0);
  // The locked tick at 60000 did not restart the period, so a full one has already passed and this
  // tick moves at once. It still adds a single minute, not sixty.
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
      {2.0f, 499, 0},
      {2.0f, 500, 1},
      {0.5f, 1999, 0},
      {0.5f, 2000, 1},
      // No finite positive period: the clock never runs, least of all on every turn.
      {0.0f, 1000000, 0},
      {-1.0f, 1000000, 0},
      {-0.001f, 5, 0},
      {nan, 1000000, 0},
  };
  for (const SpeedCase& c : cases) {
    // Each case needs a fresh start: SetUp puts the time, the clock and the settings back,
    // otherwise the minutes and the elapsed time of earlier cases would carry over.
    SetUp();
    g_ServerSettings.m_fGameSpeed = c.gameSpeed;
    // The tick works from this derived period, so it is set together with the speed. Speed 2 gives
    // 500 ms and 0.5 gives 2000 ms, while 0 gives infinity and -0.001 gives -1000000, which a
    // plain "elapsed >= period" test would treat as due on every tick.
    g_ServerSettings.m_fMsPerGameMinute = 1000.0f / c.gameSpeed;
    At(c.elapsedMs);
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

// The position names the entry to apply next. A step applies that entry and then adds one, so
// after the tick for entry 18 the position is 19 and the weather is that of entry 18.
TEST_F(WorldClockTest, WeatherCycleStepsOncePerPeriod) {
  // First tick evaluates at once: entry 0.
  World_WeatherTick();
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 1u);
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 0);
  EXPECT_EQ(g_WeatherState.bEvaluateNow, 0);
  // Walk to entry 18 (weather 2), one period at a time.
  for (uint32_t entry = 1; entry <= 18; entry++) {
    Advance(299999);
    World_WeatherTick();
    EXPECT_EQ(g_WeatherState.uiCyclePosition, entry) << "stepped early";
    Advance(1);
    World_WeatherTick();
    EXPECT_EQ(g_WeatherState.uiCyclePosition, entry + 1);
    EXPECT_EQ(g_ServerSettings.m_ucWeather, g_ucWeatherCycle[entry]);
    EXPECT_EQ(g_WeatherState.ucWeather, g_ucWeatherCycle[entry]);
  }
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 2);
  // The position keeps growing past the table and wraps onto its start.
  g_WeatherState.uiCyclePosition = 64 + 25;
  // Position 89 reads entry 89 - 64 = 25 of the table, which holds weather 3.
  Advance(300000);
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 3);
}

TEST_F(WorldClockTest, WeatherEventsCarryOldAndNewAndAVetoStillMovesTheCycle) {
  g_ServerSettings.m_ucWeather = g_WeatherState.ucWeather = 3;
  World_WeatherTick();  // entry 0
  g_WeatherState.uiCyclePosition = 17;
  Advance(300000);
  World_WeatherTick();  // entry 17: 1 -> 1, raised and applied all the same
  // Moving the position by hand leaves the stored weather alone, so the second event still gives
  // 0, the weather of entry 0, as its old value.
  std::vector<std::vector<int>> expected = {{3, 0}, {0, 1}};
  EXPECT_EQ(EventArgs("onWeatherChange"), expected);
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 1);

  TestState().handler = [](const RecordedEvent& e) { return e.name != "onWeatherChange"; };
  Advance(300000);
  World_WeatherTick();  // entry 18 (2) vetoed
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 1);
  EXPECT_EQ(g_WeatherState.ucWeather, 1);
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 19u);
  // The vetoed step restarted the period too. One millisecond short of the next one the count is
  // still 3, so a refused entry is not offered again on every tick.
  Advance(299999);
  World_WeatherTick();
  EXPECT_EQ(CountEvents("onWeatherChange"), 3);
  TestState().handler = nullptr;
  Advance(1);
  World_WeatherTick();  // entry 19 (2)
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 2);

  // Under the lock a set weather applies at once and raises nothing.
  g_ServerSettings.m_bWeatherLock = 1;
  World_SetWeather(7);
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 7);
  EXPECT_EQ(CountEvents("onWeatherChange"), 4);
}

TEST_F(WorldClockTest, WeatherLockFreezesTheCycle) {
  g_ServerSettings.m_bWeatherLock = 1;
  At(10000000);
  World_WeatherTick();
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 0u);
  // The pending evaluation survives the lock, so the cycle takes it up on the first tick after
  // unlocking.
  EXPECT_EQ(g_WeatherState.bEvaluateNow, 1);
}

struct SetWeatherCase {
  uint8_t lock;
  uint32_t position;
  uint8_t weather;
  uint32_t expectedPosition;
  uint8_t expectedWeatherAtOnce;  // m_ucWeather right after the call
};

// Without the lock World_SetWeather only moves the position and asks for an evaluation, which is
// why the weather still reads 0 right after the call. The search starts at the current entry and
// runs forward: from 20, weather 7 is found nowhere and ends at 20 + 64 = 84.
TEST_F(WorldClockTest, SetWeatherMovesTheCycleForwardOrAppliesUnderTheLock) {
  const SetWeatherCase cases[] = {
      {0, 20, 2, 42, 0},  // the next 2 ahead, not entry 18 behind
      {0, 20, 1, 20, 0},  // the entry already holds it
      {0, 20, 7, 84, 0},  // no entry holds it: the same entry, a lap on
      {0, 63, 3, 64 + 25, 0},  // the search wraps past the end of the table
      {1, 20, 7, 20, 7},  // under the lock: at once, the cycle stays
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
  At(1000);
  g_WeatherState.uiCyclePosition = 20;
  g_WeatherState.bEvaluateNow = 0;
  g_WeatherState.ullLastStep = 1000;
  // From position 20 the next entry holding 2 is 42. The tick applies it and leaves 43, and the
  // following step comes a full period after that tick.
  World_SetWeather(2);
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 2);
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 43u);
  Advance(299999);
  World_WeatherTick();
  EXPECT_EQ(g_WeatherState.uiCyclePosition, 43u);
  Advance(1);
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, g_ucWeatherCycle[43]);
  // Setting 7: the same entry is applied at once on the next tick.
  World_SetWeather(7);
  // The position went from 44 to 44 + 64 = 108, which reads entry 44 again, so the weather applied
  // is the table's and not the 7 asked for.
  World_WeatherTick();
  EXPECT_EQ(g_ServerSettings.m_ucWeather, g_ucWeatherCycle[44]);
}

TEST_F(WorldClockTest, ConsoleCommandsSetTheRunningClockAndWeather) {
  Console_RegisterCommands();
  // The weather lock comes before the weather command, so weather 3 is applied at once and can be
  // checked below without a tick.
  const char* lines[] = {"time 7 45", "timelock on", "weatherlock on", "weather 3"};
  for (const char* text : lines) {
    char line[64];
    snprintf(line, sizeof line, "%s", text);
    Console_ExecuteLine(line, 1);
  }
  Console_FreeCommands();
  ExpectTime(7, 45);
  EXPECT_EQ(g_WorldClock.bTimeLock, 1);
  EXPECT_EQ(g_WeatherState.ucWeather, 3);
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 3);
  Advance(5000);
  World_ClockTick();
  World_WeatherTick();
  ExpectTime(7, 45);
  EXPECT_EQ(g_ServerSettings.m_ucWeather, 3);
}

}  // namespace
