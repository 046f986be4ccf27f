// The world's name tables: names, valid models, handling index, seats and
// doors, districts and name-to-id matching.
#include "world/name_tables.h"

#include <gtest/gtest.h>

#include <string>

// Probes both edges and the gaps of each table. Weapon id 13 lies between named ids yet has no
// name of its own, and vehicle models run from 90 to 150, so 89 and 151 get the text "Unknown"
// instead of a null pointer.
TEST(NameTables, NamesOutsideTheTablesAreUnknown) {
  EXPECT_STREQ("Fist", Util_GetWeaponName(0));
  EXPECT_STREQ("Vehicle", Util_GetWeaponName(16));
  EXPECT_STREQ("Fall", Util_GetWeaponName(21));
  EXPECT_STREQ("Unknown", Util_GetWeaponName(13));
  EXPECT_STREQ("Unknown", Util_GetWeaponName(22));
  EXPECT_STREQ("Unknown", Util_GetWeaponName(200));
  EXPECT_STREQ("Landstalker", Util_GetVehicleName(90));
  EXPECT_STREQ("Infernus", Util_GetVehicleName(101));
  EXPECT_STREQ("Ghost", Util_GetVehicleName(150));
  EXPECT_STREQ("Unknown", Util_GetVehicleName(89));
  EXPECT_STREQ("Unknown", Util_GetVehicleName(151));
  EXPECT_STREQ("Head", Util_GetBodyPartName(6));
  EXPECT_STREQ("Unknown", Util_GetBodyPartName(1));
  EXPECT_STREQ("Unknown", Util_GetBodyPartName(7));
}

// The valid range 90 to 150 has holes: 124, 125, 140, 141 and 147 are refused although their
// neighbours 123, 126 and 148 pass.
TEST(NameTables, ValidModelsWeaponsAndTurrets) {
  struct {
    uint16_t model;
    bool valid;
  } cases[] = {{89, false},  {90, true},   {123, true},  {124, false}, {125, false}, {126, true},
               {140, false}, {141, false}, {147, false}, {148, true},  {150, true},  {151, false}};
  for (auto& c : cases) EXPECT_EQ(c.valid, Util_IsValidVehicleModel(c.model)) << c.model;
  EXPECT_TRUE(Util_IsValidWeapon(12));
  EXPECT_FALSE(Util_IsValidWeapon(13));
  EXPECT_TRUE(Util_IsTurretVehicleModel(97));
  EXPECT_TRUE(Util_IsTurretVehicleModel(122));
  EXPECT_FALSE(Util_IsTurretVehicleModel(121));
}

// The index is not simply model minus 90. It is up to 114 (24), but 115 takes no number, so 116
// gives 25. Models 124 and 125 return 0 yet still use up 33 and 34, which is why 126 gives 35,
// while 147 uses none and 148 follows 146 with 56. A result of 0 is ambiguous: it is the index of
// model 90 and also the answer for a model without one.
TEST(NameTables, HandlingIndexFollowsTheGamesList) {
  struct {
    uint16_t model;
    uint8_t index;
  } cases[] = {{89, 0},   {90, 0},  {114, 24}, {115, 0},  {116, 25}, {123, 32}, {124, 0},  {125, 0}, {126, 35},
               {139, 48}, {140, 0}, {141, 0},  {142, 51}, {146, 55}, {147, 0},  {148, 56}, {149, 0}, {150, 0}};
  for (auto& c : cases) EXPECT_EQ(c.index, Util_GetHandlingIndex(c.model)) << c.model;
}

TEST(NameTables, SeatsAndDoors) {
  struct {
    uint8_t door, seat;
  } doors[] = {{11, 1}, {12, 2}, {13, 0}, {14, 0}, {15, 0}, {16, 3}, {0, 0}, {127, 0}};
  // The cast to int makes a failure print the door as a number, since a uint8_t would be streamed
  // as a character. Unknown doors give seat 0, the same answer as door 15.
  for (auto& c : doors) EXPECT_EQ(c.seat, Util_GetSeatFromDoor(c.door)) << int(c.door);
  struct {
    uint8_t seat, door;
  } seats[] = {{0, 15}, {1, 11}, {2, 12}, {3, 16}, {4, 0}, {255, 0}};
  for (auto& c : seats) EXPECT_EQ(c.door, Util_GetDoorFromSeat(c.seat)) << int(c.seat);
}

TEST(NameTables, IslandByX) {
  EXPECT_EQ(1, Util_GetIslandFromPosition(Vector3(650.0f, -5000.0f, 0.0f)));
  EXPECT_EQ(2, Util_GetIslandFromPosition(Vector3(649.9f, 0.0f, 0.0f)));
  EXPECT_EQ(2, Util_GetIslandFromPosition(Vector3(-120.0f, 9999.0f, -50.0f)));
  EXPECT_EQ(3, Util_GetIslandFromPosition(Vector3(-120.1f, 0.0f, 0.0f)));
}

TEST(NameTables, DistrictsAreStrictRectanglesInOrder) {
  EXPECT_STREQ("Chinatown", Util_GetDistrictName(800.0f, -600.0f));
  // On the left edge of the first bridge rectangle: falls through to Portland.
  EXPECT_STREQ("Portland", Util_GetDistrictName(617.442f, -930.0f));
  EXPECT_STREQ("Callahan Bridge", Util_GetDistrictName(617.5f, -930.0f));
  EXPECT_STREQ("Callahan Bridge", Util_GetDistrictName(500.0f, -930.0f));
  EXPECT_STREQ("Francis International Airport", Util_GetDistrictName(-1000.0f, -800.0f));
  EXPECT_STREQ("Staunton Island", Util_GetDistrictName(0.0f, -1700.0f));
  EXPECT_STREQ("Liberty City", Util_GetDistrictName(0.0f, 5000.0f));
}

TEST(NameTables, VehicleModelFromName) {
  struct {
    const char* name;
    uint16_t model;
  } cases[] = {{"Infernus", 101},
               {"INFERNUS GT", 101},
               {"infern", 0},
               {"zebra", 0},
               {"ambulance", 106},
               {"ambulan", 106},
               {"bus stop", 121},
               {"Mr Whoopee", 113},
               {"MRWHOOP", 113},
               {"columbian", 138},
               {"cartel", 138},
               {"ghost", 150},
               {"", 0},
               {"9mm", 0},
               {"zz", 0}};
  // Case and trailing text do not matter, so "INFERNUS GT" matches, but the text must hold enough
  // of the name: "ambulan" suffices and "infern" does not. A miss is 0, which cannot be confused
  // with a model because those start at 90.
  for (auto& c : cases) EXPECT_EQ(c.model, Util_GetVehicleModelFromName(c.name)) << c.name;
  EXPECT_EQ(0, Util_GetVehicleModelFromName(nullptr));
}

TEST(NameTables, WeaponIdFromPartOfAnAlias) {
  struct {
    const char* name;
    int id;
  } cases[] = {{"sniper", 7}, {"gren", 11}, {"", 0},      {"unarmed", 0},         {"AK 47", 5}, {"bomb", 12},
               {"rocket", 8}, {"m16", 6},   {"flame", 9}, {"sniper rifle x", -1}, {"laser", -1}};
  // Here the given text must be part of the alias, the reverse of the vehicle lookup: "gren" is
  // enough, while the extra "x" spoils "sniper rifle x". Empty text is part of any alias and
  // yields 0. A miss has to be -1 because 0 is a real weapon.
  for (auto& c : cases) EXPECT_EQ(c.id, Util_GetWeaponIdFromName(c.name)) << c.name;
}
