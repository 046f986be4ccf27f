// Test helpers for the entity pools: a fake network clock, a recorder of the
// script events the world raises (with an optional action run inside the
// handler), and a fixture that leaves every pool empty.
#ifndef TESTS_WORLD_POOL_TEST_SUPPORT_H
#define TESTS_WORLD_POOL_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "GetTime.h"
#include "script/events.h"
#include "world/bridge.h"
#include "world/name_tables.h"
#include "world/player.h"
#include "world/pools.h"
#include "world/train.h"
#include "world/vehicle.h"

// Gives the pool tests one shared state that stands in for the network clock and the script layer.
// The fixture's SetUp resets that state and installs hooks that read time from it and store events
// in it; tests then move time with SetNow and search what was recorded. The seating helpers write
// the player's side and the vehicle's side of a link together, so a scene needs no real entry
// sequence. TearDown empties the pools while the hooks are still in place.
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

// The state holds milliseconds and the hook answers in microseconds: 250 becomes 250000.
inline RakNetTimeUS FakeClockUS() { return TestState().ullNowMs * 1000; }
inline void FakeSleep(unsigned int ms) { TestState().ullNowMs += ms; }

inline bool RecordEvent(const char* name, const CScriptEventArg* args, int count) {
  RecordedEvent event{name, std::vector<CScriptEventArg>(args, args + count)};
  // Stored before the handler runs, so a handler can already find its own event. The handler gets
  // the local copy, since a nested event may grow the vector and move the stored one.
  TestState().events.push_back(event);
  return TestState().handler ? TestState().handler(event) : true;
}

// What the entry handlers do to the records, for setting up scenes.
inline void SitAsDriver(CPlayerPool* player, IVehiclePoolInterface* vehicle) {
  vehicle->SetDriver(player->GetID());
  vehicle->SetOccupied(true);
  player->SetVehicle(vehicle);
  player->m_ucPassenger = 0;
  player->m_ucSeat = 0;
  player->m_ucDoor = DOOR_DRIVER;
}
inline void SitAsPassenger(CPlayerPool* player, IVehiclePoolInterface* vehicle, uint8_t seat) {
  vehicle->SetSeatOccupant(seat, player->GetID());
  vehicle->SetOccupied(true);
  player->SetVehicle(vehicle);
  player->m_ucPassenger = 1;
  player->m_ucSeat = seat;
}
inline void ReserveThroughDoor(CPlayerPool* player, IVehiclePoolInterface* vehicle, uint8_t door) {
  // The driver is kept apart from the seat occupants, so this door needs its own branch. Both
  // branches store SEAT_RESERVED instead of the player's id.
  if (door == DOOR_DRIVER) {
    vehicle->SetDriver(SEAT_RESERVED);
    player->m_ucSeat = 0;
  } else {
    player->m_ucSeat = Util_GetSeatFromDoor(door);
    vehicle->SetSeatOccupant(player->m_ucSeat, SEAT_RESERVED);
  }
  vehicle->SetEntryPending(true);
  player->SetEnteringVehicle(vehicle);
  player->m_ucDoor = door;
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestState() = WorldTestState();
    RakNet::SetClockForTesting(FakeClockUS, FakeSleep);
    Script_SetEventHookForTesting(RecordEvent);
    World_ResetBridgeAndRespawnState();
  }
  void TearDown() override {
    // Dropped first: an event raised by the deletions must not run a lambda whose captured locals
    // ended with the test body.
    TestState().handler = nullptr;
    Pool_DeleteAllVehicles();
    Pool_DeleteAllTrains();
    Pool_DeleteAllPlayers();
    Script_SetEventHookForTesting(nullptr);
    RakNet::SetClockForTesting(nullptr, nullptr);
  }

  static void SetNow(uint64_t ms) { TestState().ullNowMs = ms; }
  static std::vector<RecordedEvent>& Events() { return TestState().events; }
  // The first match, or null. The pointer goes into the event vector, so recording another event
  // may invalidate it.
  static const RecordedEvent* FindEvent(const std::string& name) {
    for (const RecordedEvent& e : Events())
      if (e.name == name) return &e;
    return nullptr;
  }
  static int CountEvents(const std::string& name) {
    int n = 0;
    for (const RecordedEvent& e : Events()) n += e.name == name;
    return n;
  }
};

#endif
