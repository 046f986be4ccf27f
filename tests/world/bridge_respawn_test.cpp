// The bridge cycle with its events, and the once-a-second respawn check:
// wrecked, idle, occupied and one-time vehicles, vetoes, handlers that remove
// the vehicle they are told about, and passes that nothing listens to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "pool_test_support.h"
#include "script/script.h"
#include "world/pickup.h"

namespace {

// Drives the bridge and respawn passes on a simulated clock: a test sets the time, calls the tick
// or check by hand, and looks at state and recorded events, so no real time passes. The bridge
// tests gather state changes over a span of ticks. The respawn tests give vehicles a known spawn
// point and take a vehicle standing there as the sign of a reset. A handler placed in the shared
// test state runs in the middle of a pass, which is how vetoes, removals and additions during the
// walk are tried. Checks run at most once a second, so the chosen times matter.
class BridgeTest : public PoolTest {
 protected:
  void TearDown() override {
    // The setting is a global that outlives the test, and one test here lowers it to 5000.
    g_ServerSettings.m_uiBridgeTime = 40000;
    PoolTest::TearDown();
  }
  // Ticks every 100 ms up to the time given, noting when the state changes.
  std::vector<std::pair<uint64_t, int>> RunUntil(uint64_t endMs) {
    // Starts from the current test time, so a second call carries on where the first ended and
    // ticks that moment once more.
    std::vector<std::pair<uint64_t, int>> changes;
    for (uint64_t t = TestState().ullNowMs; t <= endMs; t += 100) {
      SetNow(t);
      int before = g_BridgeState.ucState;
      World_BridgeTick();
      if (g_BridgeState.ucState != before) changes.emplace_back(t, g_BridgeState.ucState);
    }
    return changes;
  }
  std::vector<bool> BridgeEvents() {
    std::vector<bool> raised;
    for (const RecordedEvent& e : Events())
      if (e.name == "onSSVBridgeUpdate") raised.push_back(e.args.at(0).iValue != 0);
    return raised;
  }
};

TEST_F(BridgeTest, CycleStepsOnTheOnceASecondCheck) {
  // The steps follow from 40 s down, 10 s rising and 20 s up: 40000 + 10000 = 50000, + 20000 =
  // 70000, + 40000 = 110000, and round again.
  auto changes = RunUntil(185000);
  std::vector<std::pair<uint64_t, int>> expected = {{40000, BRIDGE_RISING},  {50000, BRIDGE_UP},  {70000, BRIDGE_DOWN},
                                                    {110000, BRIDGE_RISING}, {120000, BRIDGE_UP}, {140000, BRIDGE_DOWN},
                                                    {180000, BRIDGE_RISING}};
  EXPECT_EQ(changes, expected);
  // Seven changes give four events: true on reaching up and false on coming down. The start of
  // rising raises none.
  EXPECT_EQ(BridgeEvents(), (std::vector<bool>{true, false, true, false}));

  // A new down time counts from the next time the bridge comes down.
  g_ServerSettings.m_uiBridgeTime = 5000;
  // The bridge is already rising at 180000, so the next steps keep their lengths: 190000, then
  // 210000. The new 5 s first counts after that, giving 215000.
  changes = RunUntil(215000);
  expected = {{190000, BRIDGE_UP}, {210000, BRIDGE_DOWN}, {215000, BRIDGE_RISING}};
  EXPECT_EQ(changes, expected);
}

TEST_F(BridgeTest, LockFreezesTheStateAndADueStepFollowsTheUnlock) {
  RunUntil(41000);
  ASSERT_EQ(g_BridgeState.ucState, BRIDGE_RISING);
  g_BridgeState.bLock = 1;
  // The step to up was due at 50000, so the lock holds it back for the rest of this span.
  EXPECT_TRUE(RunUntil(101000).empty());
  EXPECT_EQ(g_BridgeState.ucState, BRIDGE_RISING);
  g_BridgeState.bLock = 0;
  auto changes = RunUntil(102000);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].second, BRIDGE_UP);
  // The overdue step waits for the next once-a-second check, so it comes within 1000 ms of the
  // unlock at 101000.
  EXPECT_LE(changes[0].first, 102000u);
}

TEST_F(BridgeTest, StepFromUpLowersAndRaisesTheEvent) {
  g_BridgeState.ucState = BRIDGE_UP;
  SetNow(12345);
  // Called directly, so neither the step delay nor the once-a-second check stands in between.
  World_StepBridge();
  EXPECT_EQ(g_BridgeState.ucState, BRIDGE_DOWN);
  EXPECT_EQ(g_BridgeState.ullLastStep, 12345u);
  EXPECT_EQ(g_BridgeState.ullStepDelay, 40000u);
  EXPECT_EQ(BridgeEvents(), std::vector<bool>{false});
}

class RespawnTest : public PoolTest {
 protected:
  // Runs the check at that time (the check runs when a second has passed).
  void CheckAt(uint64_t ms) {
    SetNow(ms);
    World_CheckRespawns();
  }
  // Gives null when the pool makes no vehicle, so callers assert the result. The spawn point is
  // away from the origin, so a vehicle placed at the default position does not count as respawned.
  CVehiclePool* NewVehicleWithSpawn() {
    CVehiclePool* v = Pool_NewVehicle();
    if (v) v->m_vecSpawnPosition = Vector3(10, 20, 30);
    return v;
  }
  static bool AtSpawn(const CVehiclePool* v) { return v->m_vecPosition == Vector3(10, 20, 30); }
};

TEST_F(RespawnTest, WreckedIdleAndTakenVehicles) {
  struct Case {
    const char* what;
    bool wrecked, occupied, used;
    // Written to both times; the flags of the case decide which one matters.
    uint64_t since;  // wreck or last-used time
    uint64_t checkAt;
    bool respawns;
  } cases[] = {
      {"wrecked, 29.5 s after", true, false, false, 100000, 129500, false},
      {"wrecked, 30 s after", true, false, false, 100000, 130000, true},
      {"wrecked and occupied", true, true, true, 100000, 130000, true},
      {"intact, occupied, used long ago", false, true, true, 0, 1000000, false},
      {"never used", false, false, false, 0, 100000000, false},
      {"used, idle 59 s", false, false, true, 100000, 159000, false},
      {"used, idle 60 s", false, false, true, 100000, 160000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Forgets the last check. Otherwise the second case, 500 ms after the first, would be skipped,
    // and the sixth would run at 159000 after a check at 100000000.
    World_ResetBridgeAndRespawnState();
    Events().clear();
    CVehiclePool* v = NewVehicleWithSpawn();
    ASSERT_NE(v, nullptr);
    // Off the spawn point, so that AtSpawn can only become true through a reset.
    v->m_vecPosition = Vector3(1, 1, 1);
    v->SetWrecked(c.wrecked);
    v->SetOccupied(c.occupied);
    v->SetUsed(c.used);
    v->SetWreckTime(c.since);
    v->SetLastUsedTime(c.since);
    CheckAt(c.checkAt);
    EXPECT_EQ(AtSpawn(v), c.respawns);
    EXPECT_EQ(CountEvents("onVehicleRespawn"), c.respawns ? 1 : 0);
    EXPECT_EQ(v->IsWrecked(), c.wrecked && !c.respawns);
    // Leaves the pool empty for the next case, whose event count expects a single vehicle.
    Pool_DeleteVehicle(v);
  }
}

TEST_F(RespawnTest, RunsOnceASecondAndAVetoDoesNotStopIt) {
  CVehiclePool* v = NewVehicleWithSpawn();
  ASSERT_NE(v, nullptr);
  // Returning false is the veto, here given to every event.
  TestState().handler = [](const RecordedEvent&) { return false; };
  CheckAt(0);  // the first turn runs the check at once
  v->SetWrecked(true);
  v->SetWreckTime(0);
  CheckAt(30000);
  EXPECT_TRUE(AtSpawn(v)) << "a veto changes nothing";
  // Moved away and wrecked again, so that another respawn would show.
  v->m_vecPosition = Vector3();
  v->SetWrecked(true);
  // 30500 is only 500 ms after the last check, while 31000 below is exactly the full second.
  CheckAt(30500);
  EXPECT_FALSE(AtSpawn(v)) << "less than a second since the last check";
  CheckAt(31000);
  EXPECT_TRUE(AtSpawn(v));
}

TEST_F(RespawnTest, OneTimeVehicles) {
  CVehiclePool* owned = NewVehicleWithSpawn();
  CVehiclePool* content = NewVehicleWithSpawn();
  CVehiclePool* after = NewVehicleWithSpawn();
  ASSERT_TRUE(owned && content && after);
  for (CVehiclePool* v : {owned, content, after}) {
    v->SetWrecked(true);
    v->SetWreckTime(0);
  }
  // Both flags are needed for removal: the second vehicle gets just the one-time flag and stays.
  owned->m_ucFlags |= VEHICLEFLAG_ONE_TIME;
  owned->m_ucScriptFlags |= VEHICLESCRIPT_OWNED;
  content->m_ucFlags |= VEHICLEFLAG_ONE_TIME;
  CheckAt(30000);
  // Looked up by slot, since the pointer may no longer be valid after the removal.
  EXPECT_EQ(Pool_GetVehicle(0), nullptr) << "a script's one-time vehicle leaves the pool";
  EXPECT_TRUE(content->IsWrecked()) << "one no script owns stays where it is";
  EXPECT_FALSE(AtSpawn(content));
  EXPECT_TRUE(AtSpawn(after)) << "the rest of the pool is still visited in the same pass";
  // The one event belongs to the ordinary vehicle; neither the removed one nor the one left in
  // place raises any.
  EXPECT_EQ(CountEvents("onVehicleRespawn"), 1);
}

TEST_F(RespawnTest, HandlerRemovingTheVehicleSkipsTheReset) {
  CPlayerPool* rider = Pool_NewPlayerAt(4);
  CVehiclePool* v = NewVehicleWithSpawn();
  CVehiclePool* next = NewVehicleWithSpawn();
  ASSERT_TRUE(rider && v && next);
  SitAsDriver(rider, v);
  for (CVehiclePool* each : {v, next}) {
    each->SetWrecked(true);
    each->SetWreckTime(0);
  }
  // Deletes the vehicle while its own event is being raised, so the pass must look again before it
  // resets anything. The slot comparison keeps the second vehicle's event from deleting too.
  TestState().handler = [](const RecordedEvent& e) {
    if (e.name == "onVehicleRespawn" && e.args.at(0).pValue == Pool_GetVehicle(0)) Pool_DeleteVehicleById(0);
    return true;
  };
  CheckAt(30000);
  EXPECT_EQ(Pool_GetVehicle(0), nullptr);
  // The removal has to clear the rider's link as well, although the reset was skipped.
  EXPECT_EQ(rider->GetVehicle(), nullptr);
  EXPECT_TRUE(AtSpawn(next));
  // One event for the vehicle that was then removed and one for its neighbour, so the pass went
  // on.
  EXPECT_EQ(CountEvents("onVehicleRespawn"), 2);
}

TEST_F(RespawnTest, VehicleMadeByAHandlerInAGapDoesNotPushALaterOneOutOfThePass) {
  CVehiclePool* first = NewVehicleWithSpawn();
  CVehiclePool* gap = NewVehicleWithSpawn();
  CVehiclePool* last = NewVehicleWithSpawn();
  ASSERT_TRUE(first && gap && last);
  // The layout catches a pass that stops after counting the live vehicles it started with. That
  // count is two; once the handler fills slot 1, slots 0 and 1 would use it up and slot 2 would be
  // missed.
  Pool_DeleteVehicle(gap);  // slot 1 empty, two live vehicles
  for (CVehiclePool* v : {first, last}) {
    v->SetWrecked(true);
    v->SetWreckTime(0);
  }
  TestState().handler = [](const RecordedEvent& e) {
    if (e.name == "onVehicleRespawn" && e.args.at(0).pValue == Pool_GetVehicle(0)) Pool_NewVehicle();
    return true;
  };
  CheckAt(30000);
  ASSERT_NE(Pool_GetVehicle(1), nullptr) << "the handler's vehicle filled the gap";
  EXPECT_TRUE(AtSpawn(last)) << "the last vehicle is still visited in that pass";
  // The handler's new vehicle is neither wrecked nor used, so it adds no event.
  EXPECT_EQ(CountEvents("onVehicleRespawn"), 2);
}

TEST_F(RespawnTest, TakenVehicleRespawnsWithoutItsRiders) {
  CPlayerPool* driver = Pool_NewPlayerAt(0);
  CPlayerPool* passenger = Pool_NewPlayerAt(1);
  CVehiclePool* v = NewVehicleWithSpawn();
  ASSERT_TRUE(driver && passenger && v);
  SitAsDriver(driver, v);
  SitAsPassenger(passenger, v, 1);
  v->SetWrecked(true);
  v->SetWreckTime(0);
  CheckAt(30000);
  ASSERT_TRUE(AtSpawn(v));
  EXPECT_EQ(driver->GetVehicle(), nullptr);
  EXPECT_EQ(passenger->GetVehicle(), nullptr);
  EXPECT_EQ(passenger->m_ucPassenger, 0);
  // Leaving later touches nothing of the respawned vehicle.
  SitAsDriver(Pool_NewPlayerAt(2), v);
  // The passenger's link went with the respawn, so neither this release nor the deletion may free
  // a seat that player 2 now holds.
  passenger->ReleaseVehicle();
  ASSERT_TRUE(Pool_DeletePlayer(passenger));
  EXPECT_EQ(v->GetDriver(), 2);
  EXPECT_TRUE(v->IsOccupied());
}

// With no script and no hook the passes raise no event, and still reset all.
TEST_F(RespawnTest, PassWithoutListenersStillResetsVehiclesAndPickups) {
  CPlayerPool* driver = Pool_NewPlayerAt(3);
  CVehiclePool* v = NewVehicleWithSpawn();
  CPickupPool* pickup = Pool_NewPickup();
  ASSERT_TRUE(driver && v && pickup);
  SitAsDriver(driver, v);
  v->SetWrecked(true);
  v->SetWreckTime(0);
  // Player 3 has to have the pickup streamed in for the later check that the reset marks it as
  // needing an update.
  pickup->SetStreamedIn(3, true);
  pickup->m_ucFlags |= PICKUPFLAG_TAKEN;
  pickup->m_ullTakenTime = 0;
  // Taken at 0 with a delay of 5000 ms, so it is long due at 30000.
  pickup->m_uiRespawnTime = 5000;

  // Without the hook nothing is recorded either, so the empty event list shows only that the
  // recorder stayed out. The listener check confirms that the pass had none.
  Script_SetEventHookForTesting(nullptr);
  EXPECT_FALSE(Script_HasEventListeners());
  CheckAt(30000);
  Script_SetEventHookForTesting(RecordEvent);
  EXPECT_TRUE(Script_HasEventListeners());

  EXPECT_TRUE(AtSpawn(v));
  EXPECT_FALSE(v->IsWrecked());
  EXPECT_EQ(v->GetDriver(), SEAT_EMPTY);
  EXPECT_EQ(driver->GetVehicle(), nullptr) << "the reset drops the driver's link";
  EXPECT_FALSE(pickup->m_ucFlags & PICKUPFLAG_TAKEN);
  EXPECT_TRUE(pickup->NeedsUpdate(3));
  EXPECT_TRUE(Events().empty());
  pickup->SetStreamedIn(3, false);
  Pool_DeletePickup(pickup);
}

TEST_F(RespawnTest, AListedScriptCountsAsAListener) {
  Script_SetEventHookForTesting(nullptr);
  // Being listed is enough: no script text is loaded here, and unloading takes the listener away
  // again.
  CScript* script = Script_Create("listener.nut");
  ASSERT_NE(script, nullptr);
  EXPECT_TRUE(Script_HasEventListeners());
  Script_Unload(script);
  EXPECT_FALSE(Script_HasEventListeners());
}

// A respawn or removal walks the players only for a slot some link names: the
// links left after switches, shared seats and departures must all still go.
TEST_F(RespawnTest, EveryLinkGoesAfterSwitchesSharedVehiclesAndDepartures) {
  CPlayerPool* switcher = Pool_NewPlayerAt(0);
  CPlayerPool* enterer = Pool_NewPlayerAt(1);
  CPlayerPool* leaver = Pool_NewPlayerAt(2);
  CVehiclePool* first = NewVehicleWithSpawn();
  CVehiclePool* second = NewVehicleWithSpawn();
  ASSERT_TRUE(switcher && enterer && leaver && first && second);
  SitAsDriver(switcher, first);
  SitAsDriver(switcher, second);  // switching leaves the first one
  // Sets the link to the vehicle being entered, which is separate from the one of a seated player;
  // a respawn must clear both kinds.
  ReserveThroughDoor(enterer, second, 12);
  SitAsPassenger(leaver, second, 3);
  // The extra reference keeps the object readable after it leaves the pool, so its link can be
  // checked below. The Drop further down pairs with it.
  leaver->Grab();  // a script still holds the departed player
  leaver->ReleaseVehicle();
  ASSERT_TRUE(Pool_DeletePlayer(leaver));

  first->Respawn();
  EXPECT_EQ(switcher->GetVehicle(), second) << "respawning the old vehicle keeps the new link";
  EXPECT_EQ(enterer->GetEnteringVehicle(), second);
  // Three different links go at once: a driver's, that of a player still entering, and that of one
  // who has already left.
  second->Respawn();
  EXPECT_FALSE(switcher->GetVehicleLink().IsSet());
  EXPECT_FALSE(enterer->GetEnteringLink().IsSet());
  EXPECT_FALSE(leaver->GetVehicleLink().IsSet());
  leaver->Drop();

  SitAsDriver(switcher, first);
  SitAsPassenger(enterer, first, 1);
  ASSERT_TRUE(Pool_DeleteVehicle(first));
  EXPECT_FALSE(switcher->GetVehicleLink().IsSet()) << "a removed vehicle leaves no link behind";
  EXPECT_FALSE(enterer->GetVehicleLink().IsSet());
  CVehiclePool* reused = NewVehicleWithSpawn();
  ASSERT_NE(reused, nullptr);
  // The new vehicle takes over slot 0. A link left over from the removed one would now seem to
  // point at it, which the next check rules out.
  EXPECT_EQ(reused->GetID(), 0u);
  EXPECT_EQ(switcher->GetVehicle(), nullptr) << "nor one that names the slot's next vehicle";

  Pool_CreateDefaultTrains();
  CTrainPool* train = Pool_GetTrain(0);
  ASSERT_NE(train, nullptr);
  // Trains live in a pool of their own, so their removal has to clear links too.
  SitAsPassenger(switcher, train, 0);
  ASSERT_TRUE(Pool_DeleteTrain(train));
  EXPECT_FALSE(switcher->GetVehicleLink().IsSet()) << "nor does a removed train";
}

}  // namespace
