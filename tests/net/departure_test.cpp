// Taking a departing player out of his vehicle: the wreck threshold for a
// driver who leaves an empty vehicle, trains that never wreck, and a
// passenger who leaves a vehicle that keeps its driver.
#include <gtest/gtest.h>

#include "net/network.h"
#include "net_test_support.h"
#include "world/player.h"
#include "world/pools.h"
#include "world/train.h"
#include "world/vehicle.h"

namespace {

// Ejects players and checks both sides of the link: driver, seat, wreck state and last-used time
// in the vehicle, vehicle pointer and seat fields in the player. The vehicle names its occupants
// by player id while the player points at the vehicle, so each test sets both directions before
// ejecting. The clock is set to 5000 before each test so that recorded times can be compared
// exactly, and the global pools are emptied afterwards.
class Departure : public ::testing::Test {
 protected:
  void SetUp() override { m_clock.Set(5000); }
  void TearDown() override {
    Pool_DeleteAllPlayers();
    Pool_DeleteAllVehicles();
    Pool_DeleteAllTrains();
  }
  net_test::FakeClock m_clock;
};

TEST_F(Departure, DriverLeavingAnEmptyVehicleWrecksItOnlyAtTheThreshold) {
  // The threshold itself counts as wrecked: 250.0 wrecks the vehicle, 250.1 does not.
  const struct {
    float health;
    bool wrecked;
  } cases[] = {{250.0f, true}, {250.1f, false}, {0.0f, true}, {1000.0f, false}};
  for (const auto& c : cases) {
    CPlayerPool* driver = Pool_NewPlayerAt(0);
    CVehiclePool* vehicle = Pool_NewVehicle();
    ASSERT_TRUE(driver && vehicle);
    vehicle->m_fHealth = c.health;
    vehicle->SetDriver(0);
    vehicle->SetOccupied(true);
    driver->SetVehicle(vehicle);
    Net_EjectPlayerFromVehicle(driver);
    EXPECT_EQ(vehicle->IsWrecked(), c.wrecked) << "health " << c.health;
    // A vehicle that stays whole keeps a wreck time of 0.
    EXPECT_EQ(vehicle->GetWreckTime(), c.wrecked ? 5000u : 0u) << "health " << c.health;
    EXPECT_EQ(vehicle->GetDriver(), SEAT_EMPTY);
    EXPECT_FALSE(vehicle->IsOccupied());
    EXPECT_TRUE(vehicle->IsUsed());
    EXPECT_EQ(vehicle->GetLastUsedTime(), 5000u);
    EXPECT_EQ(driver->GetVehicle(), nullptr);
    // Frees player id 0, which the next row asks for again.
    Pool_DeletePlayer(driver);
    Pool_DeleteVehicle(vehicle);
  }
}

TEST_F(Departure, ATrainDriverNeverWrecksIt) {
  CPlayerPool* driver = Pool_NewPlayerAt(1);
  CTrainPool* train = Pool_NewTrain();
  ASSERT_TRUE(driver && train);
  train->SetDriver(1);
  driver->SetVehicle(train);
  Net_EjectPlayerFromVehicle(driver);
  EXPECT_FALSE(train->IsWrecked());
  EXPECT_EQ(train->GetDriver(), SEAT_EMPTY);
  EXPECT_EQ(driver->GetVehicle(), nullptr);
}

TEST_F(Departure, APassengerLeavesTheDriverInPlace) {
  CPlayerPool* driver = Pool_NewPlayerAt(0);
  CPlayerPool* passenger = Pool_NewPlayerAt(1);
  CVehiclePool* vehicle = Pool_NewVehicle();
  ASSERT_TRUE(driver && passenger && vehicle);
  // Well below the wreck threshold of 250, so treating the passenger like a departing driver would
  // show up as a wreck.
  vehicle->m_fHealth = 100.0f;
  vehicle->SetDriver(0);
  vehicle->SetSeatOccupant(1, 1);
  vehicle->SetOccupied(true);
  // Differs from the clock's 5000, so a refreshed time would be noticed.
  vehicle->SetLastUsedTime(77);
  driver->SetVehicle(vehicle);
  passenger->SetVehicle(vehicle);
  passenger->m_ucPassenger = 1;
  passenger->m_ucSeat = 1;
  Net_EjectPlayerFromVehicle(passenger);
  EXPECT_EQ(vehicle->GetSeatOccupant(1), SEAT_EMPTY);
  EXPECT_EQ(vehicle->GetPassengerCount(), 0);
  EXPECT_EQ(vehicle->GetDriver(), 0);
  EXPECT_TRUE(vehicle->IsOccupied());
  EXPECT_FALSE(vehicle->IsWrecked());
  EXPECT_EQ(vehicle->GetLastUsedTime(), 77u);
  EXPECT_EQ(passenger->m_ucPassenger, 0);
  EXPECT_EQ(passenger->m_ucSeat, 0);
  // Nobody in a vehicle: nothing.
  Net_EjectPlayerFromVehicle(passenger);
  Net_EjectPlayerFromVehicle(nullptr);
}

}  // namespace
