// Surface traction: defaults, the diagonal rule of surface.dat and bounds.
#include "world/surface_data.h"

#include <gtest/gtest.h>

#include "world_test_support.h"

namespace {

// Checks the traction table through its load, get and set functions. The table and its loaded flag
// are global, so the fixture writes these defaults back and clears the flag before each test. The
// tests then compare the cells with the defaults, or with a copy that holds the expected changes.
const float kDefaults[SURFACE_COUNT] = {6.0f, 3.6f, 4.5f, 3.2f, 2.4f, 3.6f, 2.0f, 3.0f, 3.5f, 2.0f, 4.5f, 3.0f, 6.0f,
                                        2.0f, 1.0f, 3.2f, 3.5f, 2.0f, 1.0f, 1.0f, 2.4f, 2.0f, 1.0f, 1.0f, 0.5f};

class SurfaceData : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint8_t i = 0; i < SURFACE_COUNT; ++i) Data_SetSurfaceTraction(i, kDefaults[i]);
    g_ucSurfaceDataLoaded = 0;
  }
};

TEST_F(SurfaceData, MissingFileKeepsDefaultsAndSetsTheFlag) {
  ScopedChdir dir(WorldFixture(""));
  ServerLogCapture log;
  EXPECT_EQ(1, Data_LoadSurfaceData());
  EXPECT_EQ(1, g_ucSurfaceDataLoaded);
  for (uint8_t i = 0; i < SURFACE_COUNT; ++i) EXPECT_EQ(kDefaults[i], Data_GetSurfaceTraction(i)) << int(i);
  EXPECT_EQ("", log.Messages());
}

TEST_F(SurfaceData, FileSetsOnlyTheCellsUpToTheDiagonal) {
  ScopedChdir dir(WorldFixture("surface"));
  ASSERT_TRUE(dir.Ok());
  ServerLogCapture log;
  EXPECT_EQ(1, Data_LoadSurfaceData());
  EXPECT_EQ(1, g_ucSurfaceDataLoaded);
  float expected[SURFACE_COUNT];
  // Starting from the defaults also checks the cells the file must leave alone. A cell is row * 5
  // + column and row r fills columns 0 to r, so row 3 covers 15 to 18 and cell 19 keeps 1.0.
  memcpy(expected, kDefaults, sizeof(expected));
  expected[0] = 6.5f;  // RUBBER
  expected[5] = 3.7f, expected[6] = 2.1f;  // HARD
  expected[10] = 4.0f;  // ROAD: one value, 11 and 12 stay
  expected[15] = 3.3f, expected[16] = 3.4f, expected[17] = 2.2f, expected[18] = 1.1f;
  expected[20] = 2.5f, expected[21] = 2.6f;  // WET stops at "abc"
  // Lines after the fifth data line change nothing; above the diagonal stays.
  for (uint8_t i = 0; i < SURFACE_COUNT; ++i) EXPECT_EQ(expected[i], Data_GetSurfaceTraction(i)) << int(i);
  EXPECT_EQ("Loading Surface Data...\nFinished Loading Surface Data...\n", log.Messages());
}

TEST_F(SurfaceData, OutsideSurfacesAreIgnored) {
  // 25 is one past the last cell and 255 the highest uint8_t. The answer 0.0 matches no default,
  // so it cannot be mistaken for a cell.
  EXPECT_EQ(0.0f, Data_GetSurfaceTraction(25));
  EXPECT_EQ(0.0f, Data_GetSurfaceTraction(255));
  EXPECT_EQ(3.6f, Data_GetSurfaceTraction(1));
  Data_SetSurfaceTraction(25, 9.0f);
  Data_SetSurfaceTraction(255, 9.0f);
  for (uint8_t i = 0; i < SURFACE_COUNT; ++i) EXPECT_EQ(kDefaults[i], Data_GetSurfaceTraction(i));
  // The last valid index must still accept a write, which catches a bound that is one too low.
  Data_SetSurfaceTraction(24, 0.75f);
  EXPECT_EQ(0.75f, Data_GetSurfaceTraction(24));
}

}  // namespace
