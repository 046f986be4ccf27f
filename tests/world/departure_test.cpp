// The departure of a player: the clean-up of the vehicle it sits in or is
// entering (wreck threshold, released reservations, the failed-entry event),
// and what its removal clears in the vehicles and other players.
#include <gtest/gtest.h>

#include "pool_test_support.h"
#include "world/blip.h"
#include "world/checkpoint.h"
#include "world/pickup.h"
#include "world/sphere.h"

namespace {

// Checks what a departing player leaves behind in vehicles, other players and streamed entities.
// SetUp puts players in slots 1, 2 and 3 beside one vehicle, with the clock at 500000. Tests seat
// the leaver or reserve a seat for it, then run either ReleaseVehicle alone, which keeps the
// player in its pool, or Depart, which releases first and then deletes. After Depart the leaver
// pointer is dead, so the loops that call it set the pointer to null and create a new player in
// slot 1 on the next pass. Results are read from the vehicle's state and from the recorded events.
class DepartureTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    leaver = Pool_NewPlayerAt(1);
    other = Pool_NewPlayerAt(2);
    third = Pool_NewPlayerAt(3);
    vehicle = Pool_NewVehicle();
    // GoogleTest skips the test body after a fatal failure in SetUp, so the tests can use these
    // four pointers without checking them again.
    ASSERT_TRUE(leaver && other && third && vehicle);
    SetNow(500000);
  }
  // The whole departure as the network layer runs it.
  void Depart() {
    // The release has to run while the player still exists. It leaves the player's link to the
    // vehicle in place, and the removal that follows uses that link to empty the seat.
    leaver->ReleaseVehicle();
    // A failed ASSERT returns from this helper only, so the calling test carries on with its own
    // checks.
    ASSERT_TRUE(Pool_DeletePlayer(leaver));
  }

  CPlayerPool* leaver = nullptr;
  CPlayerPool* other = nullptr;
  CPlayerPool* third = nullptr;
  CVehiclePool* vehicle = nullptr;
};

// Every row calls ReleaseVehicle without deleting the player, so the same leaver serves the whole
// table. The rows put the threshold between health 250, which still wrecks, and 300, which does
// not. Below it the vehicle is wrecked if the leaver drives or is the only passenger, even with
// somebody else at the wheel, but not if a second passenger stays or the vehicle is wrecked
// already.
TEST_F(DepartureTest, SeatedPlayerWrecksOnlyAWeakVehicle) {
  enum Seat { kDriver, kOnlyPassenger, kOneOfTwoPassengers };
  struct Case {
    const char* what;
    Seat seat;
    float health;
    bool wreckedBefore;
    bool wrecks;
  } cases[] = {
      {"driver, health 200", kDriver, 200.0f, false, true},
      {"driver, health 250", kDriver, 250.0f, false, true},
      {"driver, health 300", kDriver, 300.0f, false, false},
      {"driver, already wrecked", kDriver, 200.0f, true, false},
      {"only passenger, another driving", kOnlyPassenger, 200.0f, false, true},
      {"one of two passengers", kOneOfTwoPassengers, 200.0f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One vehicle serves all rows, so the seats of the previous row are reset before the new
    // health and wreck state are written. The event list is emptied too, because the count below
    // must be exactly 0 or 1.
    vehicle->Respawn();
    Events().clear();
    vehicle->m_fHealth = c.health;
    vehicle->SetWrecked(c.wreckedBefore);
    // The marker 7 separates an untouched wreck time from a written one: a new wreck must read
    // 500000, while the already wrecked row must still read 7.
    vehicle->SetWreckTime(7);
    if (c.seat == kDriver) {
      SitAsDriver(leaver, vehicle);
    } else {
      SitAsDriver(other, vehicle);
      SitAsPassenger(leaver, vehicle, 1);
      if (c.seat == kOneOfTwoPassengers) SitAsPassenger(third, vehicle, 2);
    }
    leaver->ReleaseVehicle();
    EXPECT_EQ(CountEvents("onVehicleWrecked"), c.wrecks ? 1 : 0);
    // A vehicle that was wrecked before stays wrecked although no event is raised for it.
    EXPECT_EQ(vehicle->IsWrecked(), c.wrecks || c.wreckedBefore);
    EXPECT_EQ(vehicle->GetWreckTime(), c.wrecks ? 500000u : 7u);
    if (c.wrecks) { EXPECT_EQ(FindEvent("onVehicleWrecked")->args.at(0).pValue, vehicle); }
    EXPECT_EQ(leaver->GetVehicle(), vehicle) << "the link is left for the removal";
  }
}

// A vehicle counts as emptied only when neither a driver nor a passenger remains. When a driver
// leaves a passenger behind, the driver's seat becomes SEAT_EMPTY, yet the vehicle stays occupied,
// is not marked used and keeps its old last-used time.
TEST_F(DepartureTest, RemovalEmptiesTheVehicleOnlyWhenNobodyIsLeft) {
  struct Case {
    const char* what;
    bool asDriver;
    bool driverStays;
    bool passengerStays;
    bool emptied;
  } cases[] = {
      {"driver alone", true, false, false, true},
      {"driver with a passenger", true, false, true, false},
      {"only passenger, no driver", false, false, false, true},
      {"passenger, driver stays", false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first row uses the player from SetUp; later rows need a new one because Depart deleted
    // the last.
    if (!leaver) leaver = Pool_NewPlayerAt(1);
    vehicle->Respawn();
    // Starting from 0 makes a stamp visible: an emptied vehicle must read 600000, one with
    // somebody left inside still 0.
    vehicle->SetLastUsedTime(0);
    if (c.asDriver) {
      SitAsDriver(leaver, vehicle);
    } else {
      SitAsPassenger(leaver, vehicle, 3);
    }
    if (c.driverStays) SitAsDriver(other, vehicle);
    if (c.passengerStays) SitAsPassenger(third, vehicle, 1);
    SetNow(600000);
    Depart();
    leaver = nullptr;
    EXPECT_EQ(vehicle->GetDriver(), c.driverStays ? other->GetID() : SEAT_EMPTY);
    EXPECT_EQ(vehicle->GetSeatOccupant(3), SEAT_EMPTY);
    EXPECT_EQ(vehicle->IsOccupied(), !c.emptied);
    EXPECT_EQ(vehicle->IsUsed(), c.emptied);
    EXPECT_EQ(vehicle->GetLastUsedTime(), c.emptied ? 600000u : 0u);
    if (c.driverStays) { EXPECT_EQ(other->GetVehicle(), vehicle); }
  }
}

// Covers a player who has reserved a seat but does not sit in it yet. The departure must free the
// reservation, end the pending entry and report the failed entry. The last row shows that a weak
// vehicle is wrecked even though the player never got in.
TEST_F(DepartureTest, PlayerWhoWasEnteringReleasesTheReservation) {
  struct Case {
    const char* what;
    uint8_t door;
    bool driverPresent;
    float health;
    // Seat expected as the third event argument: door 11 leads to seat 1, door 16 to seat 3 and
    // DOOR_DRIVER to seat 0.
    uint8_t failedSeat;
    bool emptied;
    bool wrecks;
  } cases[] = {
      {"as passenger, driver present", 11, true, 1000.0f, 1, false, false},
      {"as passenger, nobody inside", 16, false, 1000.0f, 3, true, false},
      {"as driver, healthy", DOOR_DRIVER, false, 1000.0f, 0, true, false},
      {"as driver, weak", DOOR_DRIVER, false, 200.0f, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!leaver) leaver = Pool_NewPlayerAt(1);
    vehicle->Respawn();
    vehicle->m_fHealth = c.health;
    Events().clear();
    if (c.driverPresent) SitAsDriver(other, vehicle);
    ReserveThroughDoor(leaver, vehicle, c.door);
    Depart();
    leaver = nullptr;
    EXPECT_EQ(vehicle->GetDriver(), c.driverPresent ? other->GetID() : SEAT_EMPTY)
        << "the driver reservation is released";
    // No row seats a passenger, so a seat still taken here would be a reservation left behind.
    for (uint8_t seat = 1; seat < MAX_VEHICLE_SEATS; ++seat) EXPECT_EQ(vehicle->GetSeatOccupant(seat), SEAT_EMPTY);
    EXPECT_FALSE(vehicle->IsEntryPending());
    EXPECT_EQ(vehicle->IsUsed(), c.emptied);
    EXPECT_EQ(vehicle->IsWrecked(), c.wrecks);
    const RecordedEvent* failed = FindEvent("onPlayerFailedVehicleEntry");
    // These two checks are fatal because the lines after them dereference the event and index its
    // arguments.
    ASSERT_NE(failed, nullptr);
    ASSERT_EQ(failed->args.size(), 3u);
    EXPECT_EQ(failed->args[1].pValue, vehicle);
    EXPECT_EQ(failed->args[2].iValue, c.failedSeat);
  }
}

// A reservation can be stale by the time it is released, so the seat may be emptied only if it
// still holds the releasing player's own id.
TEST_F(DepartureTest, ReleaseNeverFreesAnotherPlayersSeat) {
  // The leaver's reservation was overtaken: the driver's seat and seat 1
  // now hold other players.
  ReserveThroughDoor(leaver, vehicle, DOOR_DRIVER);
  SitAsDriver(other, vehicle);
  leaver->ReleaseVehicle();
  EXPECT_EQ(vehicle->GetDriver(), other->GetID());

  CPlayerPool* late = Pool_NewPlayerAt(9);
  ReserveThroughDoor(late, vehicle, 11);
  SitAsPassenger(third, vehicle, 1);
  late->ReleaseVehicle();
  EXPECT_EQ(vehicle->GetSeatOccupant(1), third->GetID());
  // The count must stay at 1 for the third player; lowering it for the stale reservation would
  // give 0.
  EXPECT_EQ(vehicle->GetPassengerCount(), 1);
}

// Moving to another vehicle, or to none, must free the seat left behind just as a departure does.
// If nobody else is inside, the old vehicle also becomes unoccupied and used.
TEST_F(DepartureTest, SwitchingVehiclesFreesTheOldSeat) {
  CVehiclePool* second = Pool_NewVehicle();
  CTrainPool* train = Pool_NewTrain();
  ASSERT_TRUE(second && train);
  SitAsPassenger(leaver, vehicle, 2);
  SitAsDriver(leaver, second);
  EXPECT_EQ(vehicle->GetSeatOccupant(2), SEAT_EMPTY);
  EXPECT_EQ(vehicle->GetPassengerCount(), 0);
  EXPECT_FALSE(vehicle->IsOccupied());
  EXPECT_TRUE(vehicle->IsUsed());
  SitAsDriver(other, second);  // the leaver's driving seat is overtaken
  SitAsPassenger(leaver, train, 3);
  EXPECT_EQ(second->GetDriver(), other->GetID()) << "only the player's own seat is freed";
  EXPECT_TRUE(second->IsOccupied());
  // Setting no vehicle at all goes through the same release as a switch, here for a train.
  leaver->SetVehicle(nullptr);
  EXPECT_EQ(train->GetSeatOccupant(3), SEAT_EMPTY);
  EXPECT_EQ(train->GetPassengerCount(), 0);
}

// The event handler deletes both the vehicle and the player while ReleaseVehicle is still working
// on them. Code that runs after the event therefore cannot assume that either is still in its
// pool.
TEST_F(DepartureTest, ScriptRemovingThePlayerOrVehicleInsideTheEventIsSafe) {
  SitAsDriver(leaver, vehicle);
  vehicle->m_fHealth = 100.0f;
  CPlayerPool* departing = leaver;
  TestState().handler = [departing](const RecordedEvent& e) {
    if (e.name == "onVehicleWrecked") {
      Pool_DeleteVehicleById(0);
      Pool_DeletePlayer(departing);
    }
    return true;
  };
  leaver->ReleaseVehicle();
  EXPECT_EQ(Pool_GetVehicle(0), nullptr);
  EXPECT_EQ(Pool_GetPlayer(1), nullptr);
}

// Sets every kind of mark kept per player slot for slot 1, then departs. A mark that survived
// would be inherited by the next player to take that slot. The leaver sits in no vehicle here, so
// Depart also runs its release with nothing to free.
TEST_F(DepartureTest, DestroyedPlayerLeavesNoFlagsBehind) {
  CVehiclePool* second = Pool_NewVehicle();
  ASSERT_NE(second, nullptr);
  for (CVehiclePool* v : {vehicle, second}) {
    v->SetStreamedIn(1, true);
    v->SetKnownTo(1, true);
    v->SetNeedsUpdate(1, true);
  }
  other->m_ucIgnored[1] = 1;
  third->m_ucIgnored[1] = 1;
  // Entry 2 belongs to a player who stays, so it must survive while entry 1 is cleared.
  third->m_ucIgnored[2] = 1;
  CPickupPool* pickup = Pool_NewPickup();
  CCheckpointPool* checkpoint = Pool_NewCheckpoint();
  CSpherePool* sphere = Pool_NewSphere();
  ASSERT_TRUE(pickup && checkpoint && sphere);
  pickup->SetStreamedIn(1, true);
  pickup->SetKnownTo(1, true);
  checkpoint->m_ucStreamedIn[1] = checkpoint->m_ucKnownTo[1] = 1;
  sphere->m_ucStreamedIn[1] = sphere->m_ucKnownTo[1] = 1;
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(Pool_NewClientCheckpoint(1), nullptr);
    ASSERT_NE(Pool_NewClientSphere(1), nullptr);
    ASSERT_NE(Pool_NewClientBlip(1), nullptr);
  }
  ASSERT_NE(Pool_NewClientCheckpoint(2), nullptr);
  Depart();
  EXPECT_FALSE(pickup->IsStreamedIn(1) || pickup->IsKnownTo(1));
  EXPECT_FALSE(checkpoint->m_ucStreamedIn[1] || checkpoint->m_ucKnownTo[1]);
  EXPECT_FALSE(sphere->m_ucStreamedIn[1] || sphere->m_ucKnownTo[1]);
  EXPECT_EQ(Pool_GetClientCheckpointCount(1), 0u);
  EXPECT_EQ(Pool_GetClientSphereCount(1), 0u);
  EXPECT_EQ(Pool_GetClientBlipCount(1), 0u);
  EXPECT_EQ(Pool_GetClientCheckpointCount(2), 1u) << "another player's client checkpoint stays";
  // This fixture adds no clean-up of its own, so the entities are removed by hand. Client spheres
  // and blips need no call, since only the leaver had any and their counts were just found to be
  // 0.
  Pool_DeleteAllPickups();
  Pool_DeleteAllCheckpoints();
  Pool_DeleteAllSpheres();
  Pool_DeleteAllClientCheckpoints();
  for (CVehiclePool* v : {vehicle, second}) {
    EXPECT_FALSE(v->IsStreamedIn(1) || v->IsKnownTo(1) || v->NeedsUpdate(1)) << "vehicle " << v->GetID();
  }
  EXPECT_EQ(other->m_ucIgnored[1], 0);
  EXPECT_EQ(third->m_ucIgnored[1], 0);
  EXPECT_EQ(third->m_ucIgnored[2], 1);
}

}  // namespace
