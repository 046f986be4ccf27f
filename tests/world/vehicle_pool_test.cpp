// The vehicle and train pools: hints, seat recounts and bounds, per-player
// bits, respawn and removal with the links players hold to them.
#include <gtest/gtest.h>

#include <stdio.h>

#include "core/console.h"
#include "core/settings.h"
#include "pool_test_support.h"

namespace {

// Drives the vehicle and train pools through creation, linking, respawn and deletion, on the empty
// pools the shared fixture provides. Most link tests seat players with the helpers, act on the
// vehicle and then look at the players' side as well as the vehicle's. Vehicles and trains share
// the seat calls but differ in seat count and in whether seat 0 counts as a passenger. The hint
// checks tie creation and deletion together, since both have to keep it at the lowest free slot.
class VehiclePoolTest : public PoolTest {};

TEST_F(VehiclePoolTest, HintFollowsCreatesAndDeletes) {
  for (int i = 0; i < 4; ++i) ASSERT_NE(Pool_NewVehicle(), nullptr);
  ASSERT_TRUE(Pool_DeleteVehicleById(2));
  // Slots 0 to 3 were filled, so freeing 2 pulls the hint back to the gap.
  EXPECT_EQ(g_Vehicles.Hint(), 2u);
  CVehiclePool* v = Pool_NewVehicle();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetID(), 2);
  // Filling slot 2 moves the hint past 3, which is still live, to the next free slot.
  EXPECT_EQ(g_Vehicles.Hint(), 4u);
  EXPECT_EQ(Pool_NewVehicleAt(1), nullptr) << "a live slot is never overwritten";
  EXPECT_EQ(Pool_NewVehicleAt(2500), nullptr);
  ASSERT_NE(Pool_NewVehicleAt(7), nullptr);
  ASSERT_TRUE(Pool_DeleteVehicleById(1));
  EXPECT_EQ(g_Vehicles.Hint(), 1u);
  ASSERT_TRUE(Pool_DeleteVehicleById(7));
  // Freeing a slot above the hint leaves it alone, because slot 1 is still the lowest free one.
  EXPECT_EQ(g_Vehicles.Hint(), 1u);
  // An empty slot, an id far outside the pool and null are all refused without touching the count,
  // which stays at 3 for slots 0, 2 and 3.
  EXPECT_FALSE(Pool_DeleteVehicleById(7));
  EXPECT_FALSE(Pool_DeleteVehicleById(60000));
  EXPECT_FALSE(Pool_DeleteVehicle(nullptr));
  EXPECT_EQ(Pool_GetVehicleCount(), 3u);
}

TEST_F(VehiclePoolTest, FullPoolRefusesAndContentDeleteKeepsScriptVehicles) {
  for (uint32_t i = 0; i < MAX_VEHICLES; ++i) {
    CVehiclePool* v = Pool_NewVehicle();
    ASSERT_NE(v, nullptr);
    if (i % 3 == 0) v->m_ucScriptFlags |= VEHICLESCRIPT_OWNED;
  }
  EXPECT_EQ(Pool_NewVehicle(), nullptr);
  // A full pool answers with the limit itself, one past the last valid id, so a caller must
  // compare the result before using it as a slot.
  EXPECT_EQ(Pool_FindFreeVehicleSlot(), MAX_VEHICLES);
  Pool_DeleteContentVehicles();
  // Ids 0, 3, 6 and so on were marked, which is a third of the pool rounded up: for 10 vehicles,
  // (10 + 2) / 3 = 4.
  EXPECT_EQ(Pool_GetVehicleCount(), (MAX_VEHICLES + 2) / 3);
  g_Vehicles.ForEach([](CVehiclePool* v) { EXPECT_TRUE(v->IsScriptOwned()) << "vehicle " << v->GetID(); });
  // Slot 0 is script-owned and survives, so slot 1 is the first gap.
  EXPECT_EQ(g_Vehicles.Hint(), 1u);
}

TEST_F(VehiclePoolTest, SeatRecountAndBounds) {
  CVehiclePool* v = Pool_NewVehicle();
  CTrainPool* t = Pool_NewTrain();
  ASSERT_TRUE(v && t);
  // The steps build on each other, so their order matters: seat 3 is first reserved and later
  // taken by player 8, and the last step empties seat 1, filled in the third.
  struct Step {
    uint8_t seat, player, vehicleCount, trainCount;
  } steps[] = {
      {0, 4, 0, 1},  // seat 0: never counted in a vehicle, counted in a train
      {3, SEAT_RESERVED, 0, 1},  // a reservation is not a passenger
      {1, 7, 1, 2},
      {7, 9, 2, 2},  // past the train's seats: the train ignores it
      {3, 8, 3, 3},
      {8, 5, 3, 3},  // past every seat: ignored
      {255, 5, 3, 3},
      {1, SEAT_EMPTY, 2, 2},
  };
  for (const Step& s : steps) {
    v->SetSeatOccupant(s.seat, s.player);
    t->SetSeatOccupant(s.seat, s.player);
    EXPECT_EQ(v->GetPassengerCount(), s.vehicleCount)
        << "vehicle after seat " << int(s.seat) << " := " << int(s.player);
    EXPECT_EQ(t->GetPassengerCount(), s.trainCount) << "train after seat " << int(s.seat) << " := " << int(s.player);
  }
  // Reading past the last seat answers SEAT_EMPTY. Seat 4 is already outside a train, although a
  // vehicle goes on to seat 7.
  EXPECT_EQ(v->GetSeatOccupant(8), SEAT_EMPTY);
  EXPECT_EQ(t->GetSeatOccupant(4), SEAT_EMPTY);
  // A train answers the interface's defaults.
  EXPECT_EQ(t->GetType(), uint32_t(VEHICLETYPE_TRAIN));
  EXPECT_EQ(t->GetHealth(), 1000.0f);
  EXPECT_FALSE(t->IsWrecked());
  EXPECT_EQ(t->GetDriver(), SEAT_EMPTY);
  EXPECT_EQ(v->GetType(), uint32_t(VEHICLETYPE_VEHICLE));
}

TEST_F(VehiclePoolTest, PerPlayerBits) {
  // ALL_PLAYERS reaches just the slots that hold a player, so two are filled and slot 1 stays
  // empty for contrast.
  Pool_NewPlayerAt(0);
  Pool_NewPlayerAt(5);
  CVehiclePool* v = Pool_NewVehicle();
  ASSERT_NE(v, nullptr);
  // An update can be marked only for a player who has the vehicle streamed in, so this early call
  // has no effect and the same call works further down.
  v->SetNeedsUpdate(5, true);
  EXPECT_FALSE(v->NeedsUpdate(5)) << "not streamed in: nothing changes";
  v->SetStreamedIn(ALL_PLAYERS, true);
  EXPECT_TRUE(v->IsStreamedIn(0) && v->IsStreamedIn(5));
  EXPECT_FALSE(v->IsStreamedIn(1)) << "only slots holding a player";
  v->SetStreamedIn(200, true);  // 128..254: nothing
  v->SetNeedsUpdate(5, true);
  EXPECT_TRUE(v->NeedsUpdate(5));
  v->SetNeedsUpdate(ALL_PLAYERS, false);
  EXPECT_FALSE(v->NeedsUpdate(5));
  // Player 0 is streamed out first, to give the following ALL_PLAYERS call a live player it must
  // skip.
  v->SetStreamedIn(0, false);
  v->SetNeedsUpdate(ALL_PLAYERS, true);
  EXPECT_TRUE(v->NeedsUpdate(5)) << "every player who has it streamed in, as for pickups";
  EXPECT_FALSE(v->NeedsUpdate(0));
  v->SetStreamedIn(ALL_PLAYERS, false);
  EXPECT_FALSE(v->IsStreamedIn(0) || v->IsStreamedIn(5));
}

TEST_F(VehiclePoolTest, ModelsGiveTheirSpecialValue) {
  CVehiclePool* v = Pool_NewVehicle();
  ASSERT_NE(v, nullptr);
  struct Case {
    uint32_t model, special;
  } cases[] = {{97, 1}, {122, 2}, {135, 3}, {121, 0}, {0, 0}};
  // One vehicle takes each model in turn, so the last two cases also show that an earlier special
  // value does not stick. Model 121 sits right beside 122 and must not match.
  for (const Case& c : cases) {
    v->SetModel(c.model);
    EXPECT_EQ(v->GetSpecialModelValue(), c.special) << "model " << c.model;
  }
}

TEST_F(VehiclePoolTest, DamageResetKeepsDoorlessModelsOpen) {
  CVehiclePool* v = Pool_NewVehicle();
  ASSERT_NE(v, nullptr);
  // Setting the model is enough to apply the door rule: doors 0 to 3 start at the highest state,
  // the others at 0.
  v->SetModel(114);
  for (int door = 0; door < VEHICLE_DOORS; ++door)
    EXPECT_EQ(v->m_Damage.m_ucDoorStates[door], door < 4 ? DOOR_STATE_MAX : 0) << "door " << door;
  v->SetModel(90);
  // Written straight into the damage record, past the hit threshold and step limits, so the result
  // depends on Respawn alone.
  v->m_Damage.m_ucWheelStates[1] = 2;
  v->m_Damage.m_uiPanelStates = 0x123;
  v->m_Damage.m_ucDoorStates[5] = 1;
  v->Respawn();
  EXPECT_EQ(v->m_Damage.m_ucWheelStates[1], 0);
  EXPECT_EQ(v->m_Damage.m_uiPanelStates, 0u);
  EXPECT_EQ(v->m_Damage.m_ucDoorStates[5], 0);
}

// Each player holds a different tie to the vehicle: driver, passenger, pending entry and stream
// bit. Respawn must cut the first three from both sides but keep the watcher, who has to be told
// of the new state.
TEST_F(VehiclePoolTest, RespawnResetsAndDropsEveryLink) {
  CPlayerPool* driver = Pool_NewPlayerAt(1);
  CPlayerPool* passenger = Pool_NewPlayerAt(2);
  CPlayerPool* entering = Pool_NewPlayerAt(3);
  CPlayerPool* watcher = Pool_NewPlayerAt(4);
  CVehiclePool* v = Pool_NewVehicle();
  ASSERT_TRUE(driver && passenger && entering && watcher && v);
  v->m_vecSpawnPosition = Vector3(1, 2, 3);
  v->m_fSpawnAngle = 90.0f;
  v->m_ucSpawnColour1 = 6;
  v->m_ucSpawnColour2 = 7;
  v->m_ucSpawnIsland = 2;
  v->m_ucScriptFlags = VEHICLESCRIPT_SIREN | VEHICLESCRIPT_LOCKED;
  v->m_fHealth = 100.0f;
  v->SetWrecked(true);
  // This array belongs to the vehicle itself and is separate from the wheel states inside
  // m_Damage, so Respawn has to clear both.
  v->m_ucWheelStates[2] = 2;
  SitAsDriver(driver, v);
  SitAsPassenger(passenger, v, 2);
  ReserveThroughDoor(entering, v, 16);
  v->SetStreamedIn(4, true);

  v->Respawn();
  EXPECT_FALSE(v->IsWrecked() || v->IsOccupied() || v->IsUsed());
  EXPECT_EQ(v->GetDriver(), SEAT_EMPTY);
  for (uint8_t seat = 0; seat < MAX_VEHICLE_SEATS; ++seat) EXPECT_EQ(v->GetSeatOccupant(seat), SEAT_EMPTY);
  EXPECT_EQ(v->GetPassengerCount(), 0);
  EXPECT_EQ(v->GetHealth(), 1000.0f);
  EXPECT_EQ(v->m_vecPosition, Vector3(1, 2, 3));
  EXPECT_EQ(v->m_fAngle, 90.0f);
  EXPECT_EQ(v->m_ucColour1, 6);
  EXPECT_EQ(v->m_ucColour2, 7);
  EXPECT_EQ(v->GetIsland(), 2);
  // The siren is dropped while the lock survives, so Respawn clears selected script flags and not
  // the whole byte.
  EXPECT_EQ(v->m_ucScriptFlags, VEHICLESCRIPT_LOCKED);
  EXPECT_EQ(v->m_ucWheelStates[2], 0);
  EXPECT_TRUE(v->NeedsUpdate(4));
  for (CPlayerPool* p : {driver, passenger, entering}) {
    EXPECT_EQ(p->GetVehicle(), nullptr) << "player " << int(p->GetID());
    EXPECT_EQ(p->GetEnteringVehicle(), nullptr) << "player " << int(p->GetID());
  }
}

TEST_F(VehiclePoolTest, RemovalClearsLinksAndStreamCountsAtOnce) {
  CPlayerPool* driver = Pool_NewPlayerAt(1);
  CPlayerPool* viewer = Pool_NewPlayerAt(2);
  CVehiclePool* v = Pool_NewVehicle();
  ASSERT_TRUE(driver && viewer && v);
  SitAsDriver(driver, v);
  v->SetStreamedIn(2, true);
  // Set by hand to agree with the stream bit, giving the removal a count to lower from 1 to 0.
  viewer->m_uiStreamedVehicles = 1;

  // The extra reference keeps the object alive after its deletion; without it the later uses of v
  // would touch freed memory.
  v->Grab();  // still held by a script call
  ASSERT_TRUE(Pool_DeleteVehicle(v));
  EXPECT_FALSE(Pool_DeleteVehicle(v)) << "no longer in its slot";
  EXPECT_EQ(driver->GetVehicle(), nullptr);
  EXPECT_EQ(driver->m_ucDoor, DOOR_NONE);
  EXPECT_EQ(viewer->m_uiStreamedVehicles, 0u);

  // A new vehicle in the same slot is not taken for the old one.
  CVehiclePool* next = Pool_NewVehicle();
  ASSERT_NE(next, nullptr);
  // The scene depends on the reused id: links matched by id alone would now confuse the two
  // vehicles.
  ASSERT_EQ(next->GetID(), v->GetID());
  SitAsDriver(driver, next);
  next->SetStreamedIn(2, true);
  viewer->m_uiStreamedVehicles = 1;
  // The last reference goes here. Unlinking must be finished by now, because clearing links at
  // this point would hit the new vehicle's driver and viewer.
  EXPECT_TRUE(v->Drop());
  EXPECT_EQ(driver->GetVehicle(), next);
  EXPECT_EQ(viewer->m_uiStreamedVehicles, 1u);
}

TEST_F(VehiclePoolTest, DefaultTrainsAndTheirRemoval) {
  CPlayerPool* rider = Pool_NewPlayerAt(3);
  ASSERT_NE(rider, nullptr);
  Pool_CreateDefaultTrains();
  EXPECT_EQ(Pool_GetTrainCount(), 13u);
  EXPECT_EQ(g_Trains.Hint(), 13u);
  struct Case {
    uint32_t id;
    uint8_t line, index;
  } cases[] = {{0, 0, 0}, {4, 0, 4}, {5, 1, 0}, {12, 1, 7}};
  for (const Case& c : cases) {
    CTrainPool* t = Pool_GetTrain(c.id);
    ASSERT_NE(t, nullptr) << "unit " << c.id;
    EXPECT_EQ(t->m_ucLine, c.line) << "unit " << c.id;
    EXPECT_EQ(t->m_ucIndex, c.index) << "unit " << c.id;
  }
  // The default set fills the train pool, so a further train is refused and a second default call
  // adds nothing.
  EXPECT_EQ(Pool_NewTrain(), nullptr);
  Pool_CreateDefaultTrains();
  EXPECT_EQ(Pool_GetTrainCount(), 13u);

  SitAsPassenger(rider, Pool_GetTrain(6), 2);
  ASSERT_EQ(rider->GetVehicle(), Pool_GetTrain(6));
  EXPECT_FALSE(Pool_DeleteTrainById(13));
  ASSERT_TRUE(Pool_DeleteTrainById(6));
  EXPECT_EQ(rider->GetVehicle(), nullptr);
  // Deleting the train also resets the passenger flag that SitAsPassenger set, not just the
  // vehicle pointer.
  EXPECT_EQ(rider->m_ucPassenger, 0);
  EXPECT_EQ(g_Trains.Hint(), 6u);
  Pool_DeleteAllTrains();
  EXPECT_EQ(Pool_GetTrainCount(), 0u);
  EXPECT_EQ(g_Trains.Hint(), 0u);
}

TEST_F(VehiclePoolTest, TrainsCommandCreatesOnceAndRemovesAll) {
  CPlayerPool* rider = Pool_NewPlayerAt(0);
  ASSERT_NE(rider, nullptr);
  g_ServerSettings.m_bTrains = 0;
  Console_RegisterCommands();
  struct Step {
    const char* line;
    uint32_t trains;
  } steps[] = {{"trains on", 13}, {"trains yes", 13}, {"trains off", 0}, {"trains off", 0}, {"trains 1", 13}};
  for (const Step& step : steps) {
    char line[32];
    // The table holds string literals, which may not be written to, so the command gets a writable
    // copy.
    snprintf(line, sizeof line, "%s", step.line);
    Console_ExecuteLine(line, 1);
    EXPECT_EQ(Pool_GetTrainCount(), step.trains) << "after \"" << step.line << '"';
    if (step.trains) {
      // Seats the rider again after each step that leaves trains, so the next "off" has a live
      // link to clear.
      SitAsPassenger(rider, Pool_GetTrain(12), 0);
    } else {
      EXPECT_EQ(rider->GetVehicle(), nullptr) << "after \"" << step.line << '"';
    }
  }
  Console_FreeCommands();
  // The setting is global and would otherwise carry over into later tests.
  g_ServerSettings.m_bTrains = 1;
}

}  // namespace
