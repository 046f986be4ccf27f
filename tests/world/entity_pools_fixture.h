// A clean world for each test of the entity pools: every pool emptied before
// and after, players made on request, the clock and the events of PoolTest.
#ifndef TESTS_WORLD_ENTITY_POOLS_FIXTURE_H
#define TESTS_WORLD_ENTITY_POOLS_FIXTURE_H

#include <gtest/gtest.h>

#include "core/settings.h"
#include "pool_test_support.h"
#include "world/blip.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/player.h"
#include "world/player_traces.h"
#include "world/pools.h"
#include "world/resource_files.h"
#include "world/spawn_class.h"
#include "world/sphere.h"

// Gives the pool tests an empty world with default settings. ClearWorldForTest empties the entity
// pools and resource tables first and the players last, and EntityPoolsTest runs it on both sides
// of each test, so neither entities nor changed settings carry over.
inline void ClearWorldForTest() {
  Pool_DeleteAllPickups();
  Pool_DeleteAllObjects();
  Pool_DeleteAllCheckpoints();
  Pool_DeleteAllClientCheckpoints();
  Pool_DeleteAllSpheres();
  Pool_DeleteAllClientSpheres();
  Pool_DeleteAllBlips();
  Pool_DeleteAllClientBlips();
  Pool_DeleteAllSpawnClasses();
  Pool_DeleteAllSpawnScreens();
  Pool_DeleteAllClientScripts();
  Pool_DeleteAllSounds();
  Pool_DeleteAllSprites();
  Pool_DeleteAllCustomColours();
  Pool_DeleteAllPlayers();
}

class EntityPoolsTest : public PoolTest {
 protected:
  void SetUp() override {
    PoolTest::SetUp();
    Config_ResetSettings();
    ClearWorldForTest();
  }
  void TearDown() override {
    // The handler goes first, so events raised by the clean-up cannot reach a lambda whose
    // captured locals ended with the test body.
    TestState().handler = nullptr;
    ClearWorldForTest();
    Config_ResetSettings();
    PoolTest::TearDown();
  }
  // A failure is recorded without stopping the test, because a fatal assertion cannot be used in a
  // function that returns a value; the caller then gets null.
  CPlayerPool* AddPlayer(uint8_t slot) {
    CPlayerPool* player = Pool_NewPlayerAt(slot);
    EXPECT_NE(player, nullptr) << "player " << (int)slot;
    return player;
  }
};

#endif
