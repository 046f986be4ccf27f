// Test helpers for the entity pools: a fake network clock, a recorder of the
// script events the world raises (with an optional action run inside the
// handler), and a fixture that leaves every pool empty.
#ifndef TESTS_WORLD_POOL_TEST_SUPPORT_H
#define TESTS_WORLD_POOL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/raknet/GetTime.h"
#include "script/events.h"
#include "world/player.h"
#include "world/pools.h"
#include "world/train.h"
#include "world/vehicle.h"

struct RecordedEvent {
  std::string name;
  std::vector<CScriptEventArg> args;
};

struct WorldTestState {
  uint64_t ullNowMs = 0;
  std::vector<RecordedEvent> events;
  // Run inside the event's handler; its answer is the handler's (false veto).
  std::function<bool(const RecordedEvent&)> handler;
};

inline WorldTestState& TestState() {
  static WorldTestState state;
  return state;
}

inline RakNetTimeUS FakeClockUS() { return TestState().ullNowMs * 1000; }
inline void FakeSleep(unsigned int ms) { TestState().ullNowMs += ms; }

inline bool RecordEvent(const char* name, const CScriptEventArg* args, int count) {
  RecordedEvent event{name, std::vector<CScriptEventArg>(args, args + count)};
  TestState().events.push_back(event);
  return TestState().handler ? TestState().handler(event) : true;
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestState() = WorldTestState();
    RakNet::SetClockForTesting(FakeClockUS, FakeSleep);
    Script_SetEventHookForTesting(RecordEvent);
  }
  void TearDown() override {
    TestState().handler = nullptr;
    Pool_DeleteAllVehicles();
    Pool_DeleteAllTrains();
    Pool_DeleteAllPlayers();
    Script_SetEventHookForTesting(nullptr);
    RakNet::SetClockForTesting(nullptr, nullptr);
  }

  static void SetNow(uint64_t ms) { TestState().ullNowMs = ms; }
  static std::vector<RecordedEvent>& Events() { return TestState().events; }
  static int CountEvents(const std::string& name) {
    int n = 0;
    for (const RecordedEvent& e : Events()) n += e.name == name;
    return n;
  }
};

#endif
