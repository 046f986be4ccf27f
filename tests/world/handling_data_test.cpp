// Handling data: the built-in rows, handling.cfg over them, the record shared
// by models 103 and 149, and the custom store.
#include "world/handling_data.h"

#include <gtest/gtest.h>

#include "world/name_tables.h"
#include "world_test_support.h"

namespace {

class HandlingData : public ::testing::Test {
 protected:
  void TearDown() override { Data_FreeHandling(); }
};

TEST_F(HandlingData, BuiltInRowsWithoutTheFile) {
  ScopedChdir dir(WorldFixture(""));
  ServerLogCapture log;
  EXPECT_EQ(0, Data_LoadHandlingFile());
  EXPECT_EQ("", log.Messages());
  CHandlingData* landstal = Data_GetModelHandling(90);
  ASSERT_NE(nullptr, landstal);
  EXPECT_EQ(1700.0f, landstal->m_fMass);
  EXPECT_EQ(0, landstal->m_usId);
  EXPECT_EQ(90, landstal->m_usModel);
  EXPECT_EQ(1, landstal->m_ucDefault);
  EXPECT_EQ(Vector3(0.0f, 0.0f, 0.25f), landstal->m_vecCentreOfMass);
  EXPECT_EQ('4', landstal->m_cDriveType);
  EXPECT_EQ('D', landstal->m_cEngineType);
  EXPECT_EQ(160.0f, landstal->m_fMaxVelocity);
  EXPECT_EQ(20.0f, landstal->m_fEngineAcceleration);
  EXPECT_EQ(0xC00Bu, landstal->m_uiFlags);
  EXPECT_EQ(0, landstal->m_ucFrontLights);
  EXPECT_EQ(1, landstal->m_ucRearLights);
  CHandlingData* rhino = Data_GetModelHandling(122);
  ASSERT_NE(nullptr, rhino);
  EXPECT_EQ(Util_GetHandlingIndex(122), rhino->m_ucHandlingIndex);
  EXPECT_EQ(110000, rhino->m_iMonetaryValue);
  EXPECT_EQ(1.12f, rhino->m_fSeatOffsetDistance);
  CHandlingData* bandit = Data_GetModelHandling(131);
  ASSERT_NE(nullptr, bandit);
  EXPECT_EQ('E', bandit->m_cEngineType);
  EXPECT_EQ(-0.08f, bandit->m_fSuspensionLowerLimit);
  // Models without a row have no default; a custom record for them is zero.
  EXPECT_EQ(nullptr, Data_GetModelHandling(115));
  EXPECT_EQ(nullptr, Data_GetModelHandling(150));
  EXPECT_EQ(nullptr, Data_GetModelHandling(124));
  CHandlingData* custom = Data_NewHandling(115);
  ASSERT_NE(nullptr, custom);
  EXPECT_EQ(0.0f, custom->m_fMass);
  EXPECT_EQ(0, custom->m_ucDefault);
}

TEST_F(HandlingData, FileLinesOverwriteWholeRecords) {
  ScopedChdir dir(WorldFixture("handling"));
  ASSERT_TRUE(dir.Ok());
  ServerLogCapture log;
  // Every line with a known name counts, both cheetah lines included.
  EXPECT_EQ(7, Data_LoadHandlingFile());
  EXPECT_EQ("Loading Handling Data...\nFinished Loading Handling Data...\n", log.Messages());

  CHandlingData* landstal = Data_GetModelHandling(90);
  ASSERT_NE(nullptr, landstal);
  EXPECT_EQ(1800.0f, landstal->m_fMass);
  EXPECT_EQ(0xC00Bu, landstal->m_uiFlags);
  EXPECT_EQ('4', landstal->m_cDriveType);
  EXPECT_EQ(5, landstal->m_ucNumberOfGears);
  EXPECT_EQ(49, landstal->m_ucFrontLights);  // the character "1"
  EXPECT_EQ(50, landstal->m_ucRearLights);
  EXPECT_EQ(1, landstal->m_ucDefault);
  // A name and a mass only: the rest of the built-in row becomes 0.
  CHandlingData* rhino = Data_GetModelHandling(122);
  ASSERT_NE(nullptr, rhino);
  EXPECT_EQ(5000.0f, rhino->m_fMass);
  EXPECT_EQ(0.0f, rhino->m_fMaxVelocity);
  EXPECT_EQ(0u, rhino->m_uiFlags);
  EXPECT_EQ(0, rhino->m_cDriveType);
  EXPECT_EQ(Util_GetHandlingIndex(122), rhino->m_ucHandlingIndex);
  // Later line wins; columns from the first bad one are 0.
  CHandlingData* cheetah = Data_GetModelHandling(105);
  ASSERT_NE(nullptr, cheetah);
  EXPECT_EQ(1300.0f, cheetah->m_fMass);
  EXPECT_EQ(Vector3(2.1f, 0.0f, 0.0f), cheetah->m_vecDimensions);
  EXPECT_EQ(15, cheetah->m_usId);
  // Models 103 and 149 share one record; the toyz line came last.
  CHandlingData* pony = Data_GetModelHandling(103);
  ASSERT_NE(nullptr, pony);
  EXPECT_EQ(pony, Data_GetModelHandling(149));
  EXPECT_EQ(149, pony->m_usModel);
  EXPECT_EQ(99.0f, pony->m_fMass);
  // The handling index of a record made from the file follows its model.
  CHandlingData* borgnine = Data_GetModelHandling(148);
  ASSERT_NE(nullptr, borgnine);
  EXPECT_EQ(56, borgnine->m_ucHandlingIndex);
  EXPECT_EQ(58, borgnine->m_usId);
  EXPECT_EQ(6, g_usDefaultHandlingCount);  // 3 built-in, 3 new from the file
}

TEST_F(HandlingData, ParseLineNeedsAKnownName) {
  CHandlingData record;
  EXPECT_FALSE(record.ParseLine("NOSUCHCAR 1000.0"));
  EXPECT_EQ(0, record.m_usModel);
  CHandlingData longName;
  // A name longer than 15 characters is cut; the columns after it still count.
  EXPECT_TRUE(longName.ParseLine("BANSHEEXXXXXXXXXXXXXX 1400.0 2.0"));
  EXPECT_EQ(119, longName.m_usModel);
  EXPECT_EQ(1400.0f, longName.m_fMass);
  EXPECT_EQ(2.0f, longName.m_vecDimensions.x);
}

TEST_F(HandlingData, AddModelHandlingRefusesInvalidModels) {
  CHandlingData* train = new CHandlingData;
  train->m_usModel = 124;
  EXPECT_FALSE(Data_AddModelHandling(train));
  delete train;
  EXPECT_EQ(0, g_usDefaultHandlingCount);
  CHandlingData* first = new CHandlingData;
  first->m_usModel = 100;
  ASSERT_TRUE(Data_AddModelHandling(first));
  CHandlingData* second = new CHandlingData;
  second->m_usModel = 100;
  ASSERT_TRUE(Data_AddModelHandling(second));  // replaces and frees the first
  EXPECT_EQ(second, Data_GetModelHandling(100));
  EXPECT_EQ(1, g_usDefaultHandlingCount);
}

TEST_F(HandlingData, CustomRecordsCopyDefaultsUntilTheStoreIsFull) {
  Data_LoadDefaultHandling();
  CHandlingData* custom = Data_NewHandling(90);
  ASSERT_NE(nullptr, custom);
  EXPECT_EQ(0, custom->m_usId);
  EXPECT_EQ(0, custom->m_usModel);
  EXPECT_EQ(0, custom->m_ucDefault);
  EXPECT_EQ(1700.0f, custom->m_fMass);
  EXPECT_EQ(custom, Data_GetHandling(0));
  for (int i = 1; i < MAX_CUSTOM_HANDLING; ++i) {
    CHandlingData* p = Data_NewHandling(122);
    ASSERT_NE(nullptr, p);
    ASSERT_EQ(i, p->m_usId);
  }
  EXPECT_EQ(MAX_CUSTOM_HANDLING, g_usCustomHandlingCount);
  EXPECT_EQ(nullptr, Data_NewHandling(90));
  EXPECT_EQ(nullptr, Data_GetHandling(2500));
  EXPECT_EQ(18000.0f, Data_GetHandling(2499)->m_fMass);
  Data_FreeHandling();
  EXPECT_EQ(0, g_usCustomHandlingCount);
  EXPECT_EQ(nullptr, Data_GetHandling(0));
  ASSERT_NE(nullptr, Data_NewHandling(90));  // the store starts again at id 0
  EXPECT_EQ(nullptr, Data_GetHandling(1));
}

TEST_F(HandlingData, CopyFromKeepsIdModelAndFlag) {
  CHandlingData source;
  source.m_usModel = 101;
  source.m_ucHandlingIndex = 11;
  source.m_fMass = 1400.0f;
  source.m_ucRearLights = 3;
  CHandlingData target(42);
  target.CopyFrom(source);
  EXPECT_EQ(42, target.m_usId);
  EXPECT_EQ(0, target.m_usModel);
  EXPECT_EQ(0, target.m_ucDefault);
  EXPECT_EQ(11, target.m_ucHandlingIndex);
  EXPECT_EQ(1400.0f, target.m_fMass);
  EXPECT_EQ(3, target.m_ucRearLights);
}

}  // namespace
