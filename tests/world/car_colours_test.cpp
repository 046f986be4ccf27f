// Car colours: the built-in palette and sets, the carcols.dat sections and
// the replacement of a model's set.
#include "world/car_colours.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "world_test_support.h"

namespace {

class CarColours : public ::testing::Test {
 protected:
  void TearDown() override {
    Data_FreeCarColourSets();
    Data_FreeCarPalette();
  }
};

void ExpectColour(uint32_t number, int r, int g, int b) {
  CCarPaletteColour* c = Data_GetCarPaletteColour(number);
  ASSERT_NE(nullptr, c) << number;
  EXPECT_EQ(number, c->m_uiIndex);
  EXPECT_EQ(r, c->m_ucRed) << number;
  EXPECT_EQ(g, c->m_ucGreen) << number;
  EXPECT_EQ(b, c->m_ucBlue) << number;
}

TEST_F(CarColours, BuiltInTablesWithoutTheFile) {
  ScopedChdir dir(WorldFixture(""));
  ServerLogCapture log;
  Data_LoadCarColours();
  EXPECT_EQ(95u, g_uiCarPaletteCount);
  EXPECT_EQ(52, g_ucCarColourSetCount);
  ExpectColour(0, 5, 5, 5);
  ExpectColour(47, 124, 162, 130);
  ExpectColour(94, 65, 69, 76);
  EXPECT_EQ(nullptr, Data_GetCarPaletteColour(95));
  CCarColourSet* toyz = Data_GetCarColourSet(149);
  ASSERT_NE(nullptr, toyz);
  EXPECT_EQ(1, toyz->m_ucCount);
  toyz->PickRandom();
  EXPECT_EQ(8, toyz->GetColour1());
  EXPECT_EQ(75, toyz->GetColour2());
  EXPECT_EQ(nullptr, Data_GetCarColourSet(140));
  CCarColourSet* idaho = Data_GetCarColourSet(91);
  ASSERT_NE(nullptr, idaho);
  EXPECT_EQ(8, idaho->m_ucCount);
  EXPECT_EQ(12, idaho->m_ucColour1[7]);
  EXPECT_EQ(1, idaho->m_ucColour2[7]);
  EXPECT_EQ(9, Data_GetCarColourSet(109)->m_ucCount);
  EXPECT_EQ("", log.Messages());
}

TEST_F(CarColours, FileSectionsFollowTheLineRules) {
  ScopedChdir dir(WorldFixture("carcols"));
  ASSERT_TRUE(dir.Ok());
  ServerLogCapture log;
  Data_LoadCarColours();
  // "12,34,56\n" keeps its line feed in the blue field and is skipped; a tab
  // ends the blue field; values keep their low 8 bits.
  EXPECT_EQ(4u, g_uiCarPaletteCount);
  ExpectColour(0, 0, 0, 0);
  ExpectColour(1, 245, 245, 245);
  ExpectColour(2, 1, 2, 3);
  ExpectColour(3, 300 & 0xFF, 1, 100);
  EXPECT_EQ(nullptr, Data_GetCarPaletteColour(4));

  CCarColourSet* infernus = Data_GetCarColourSet(101);
  ASSERT_NE(nullptr, infernus);
  ASSERT_EQ(2, infernus->m_ucCount);
  EXPECT_EQ(4, infernus->m_ucColour1[0]);
  EXPECT_EQ(1, infernus->m_ucColour2[0]);
  EXPECT_EQ(123, infernus->m_ucColour1[1]);
  EXPECT_EQ(1, infernus->m_ucColour2[1]);
  // The second landstal line replaces the first set.
  CCarColourSet* landstal = Data_GetCarColourSet(90);
  ASSERT_NE(nullptr, landstal);
  ASSERT_EQ(2, landstal->m_ucCount);
  EXPECT_EQ(7, landstal->m_ucColour1[0]);
  EXPECT_EQ(10, landstal->m_ucColour2[1]);
  // "bus,1,1 2,2": two tokens on the line, so one pair is read.
  ASSERT_NE(nullptr, Data_GetCarColourSet(121));
  EXPECT_EQ(1, Data_GetCarColourSet(121)->m_ucCount);
  // A line with one token makes no set; pairs that are not numeric are dropped.
  EXPECT_EQ(nullptr, Data_GetCarColourSet(105));
  ASSERT_NE(nullptr, Data_GetCarColourSet(104));
  EXPECT_EQ(1, Data_GetCarColourSet(104)->m_ucCount);
  // Replacing a set counts its model once; no built-in set is used.
  EXPECT_EQ(4, g_ucCarColourSetCount);
  EXPECT_EQ(nullptr, Data_GetCarColourSet(149));
  EXPECT_EQ("Loading Car Colours...\nFinished Loading Car Colours...\n", log.Messages());
}

TEST_F(CarColours, SlotsAndReplacement) {
  EXPECT_EQ(nullptr, Data_NewCarPaletteColour(1000));
  EXPECT_EQ(nullptr, Data_GetCarPaletteColour(1000));
  CCarPaletteColour* c = Data_NewCarPaletteColour(999);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(255, c->m_ucRed);
  EXPECT_EQ(255, c->m_ucBlue);
  ASSERT_NE(nullptr, Data_NewCarPaletteColour(999));  // replaces, frees the old
  EXPECT_EQ(1u, g_uiCarPaletteCount);
  for (int i = 0; i < 999; ++i) ASSERT_NE(nullptr, Data_AddCarPaletteColour());
  EXPECT_EQ(1000u, g_uiCarPaletteCount);
  EXPECT_EQ(nullptr, Data_AddCarPaletteColour());

  EXPECT_EQ(nullptr, Data_NewCarColourSet(89));
  EXPECT_EQ(nullptr, Data_NewCarColourSet(200));
  ASSERT_NE(nullptr, Data_NewCarColourSet(199));
  CCarColourSet* first = Data_NewCarColourSet(100);
  ASSERT_NE(nullptr, first);
  first->AddPair(1, 2);
  CCarColourSet* second = Data_NewCarColourSet(100);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(second, Data_GetCarColourSet(100));
  EXPECT_EQ(0, second->m_ucCount);
  EXPECT_EQ(10, second->m_ucModelIndex);
  EXPECT_EQ(2, g_ucCarColourSetCount);
  Data_FreeCarColourSets();
  EXPECT_EQ(0, g_ucCarColourSetCount);
  EXPECT_EQ(nullptr, Data_GetCarColourSet(100));
}

TEST_F(CarColours, PairsAndRandomPicks) {
  CCarColourSet set;
  set.PickRandom();  // an empty set picks pair 0, which reads 0/0
  EXPECT_EQ(0, set.m_ucCurrent);
  EXPECT_EQ(0, set.GetColour1());
  EXPECT_EQ(0, set.GetColour2());
  for (int i = 0; i < 60; ++i) set.AddPair((uint8_t)i, (uint8_t)(i + 100));
  EXPECT_EQ(MAX_CAR_COLOUR_PAIRS, set.m_ucCount);
  EXPECT_EQ(49, set.m_ucColour1[49]);
  srand(3);
  for (int i = 0; i < 100; ++i) {
    set.PickRandom();
    ASSERT_LT(set.m_ucCurrent, 50);
    EXPECT_EQ(set.GetColour1() + 100, set.GetColour2());
  }
}

}  // namespace
