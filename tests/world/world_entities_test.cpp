// What the entities do beyond their pools: the pickup respawn pass, object
// moves and turns, spawn class weapons and the probing of resource files.
#include <fstream>
#include <limits>

#include "entity_pools_fixture.h"
#include "world_test_support.h"

namespace {

// Checks how pickups, objects, spawn classes and file records behave once they are in their pools.
// The tests fill the public fields directly, set the network time, run the pass or method and then
// look at the fields, the pool and the recorded events. Handlers installed in TestState stand in
// for scripts, which lets a test refuse an event or change the pool in the middle of a pass.
struct RespawnCase {
  const char* what;
  uint8_t flags;
  uint64_t takenTime, lifeEnd, now;
  bool stillInPool;
  uint8_t flagsAfter;
  int respawnEvents;
};

// A taken pickup is due 60000 ms after it was taken: 100000 gives 160000, and 159999 is too early.
// A life end counts as reached when now equals it, but it removes only owned pickups that are not
// taken. A one-time pickup whose time is up is removed without an event if it is owned, and stays
// hidden otherwise.
TEST_F(EntityPoolsTest, PickupPassShowsRemovesOrKeepsEachPickup) {
  const uint8_t T = PICKUPFLAG_TAKEN, O = PICKUPFLAG_ONETIME, S = PICKUPFLAG_OWNED;
  const RespawnCase cases[] = {
      {"taken, time not up", T, 100000, 0, 159999, true, T, 0},
      {"taken, time up", T, 100000, 0, 160000, true, 0, 1},
      {"taken by a script, time up", T | S, 100000, 0, 170000, true, S, 1},
      {"one-time nobody owns stays hidden", T | O, 100000, 0, 500000, true, T | O, 0},
      {"one-time owned, time not up", T | O | S, 100000, 0, 159999, true, T | O | S, 0},
      {"one-time owned, time up", T | O | S, 100000, 0, 160000, false, 0, 0},
      {"life ended, owned", S, 0, 5000, 5000, false, 0, 0},
      {"life not ended, owned", S, 0, 5001, 5000, true, S, 0},
      {"life ended, nobody owns it", 0, 0, 5000, 9000, true, 0, 0},
      {"life ended but taken: the respawn rule", T | S, 100000, 5000, 120000, true, T | S, 0},
      {"no life limit", S, 0, 0, 900000, true, S, 0},
  };
  for (const RespawnCase& c : cases) {
    SCOPED_TRACE(c.what);
    ClearWorldForTest();
    Events().clear();
    Pool_NewPickup();  // a neighbour left alone by every case
    CPickupPool* pickup = Pool_NewPickup();
    pickup->m_ucFlags = c.flags;
    pickup->m_ullTakenTime = c.takenTime;
    pickup->m_ullLifeEnd = c.lifeEnd;
    // The id is read before the pass because the pass may delete the record. Afterwards the pickup
    // is looked up by id, and its flags are read only if it is still in the pool.
    uint16_t id = pickup->GetID();
    SetNow(c.now);
    World_CheckPickupRespawns();
    ASSERT_EQ(Pool_GetPickup(id) != nullptr, c.stillInPool);
    if (c.stillInPool) { EXPECT_EQ(pickup->m_ucFlags, c.flagsAfter); }
    EXPECT_EQ(CountEvents("onPickupRespawn"), c.respawnEvents);
    EXPECT_NE(Pool_GetPickup(0), nullptr);
    // The neighbour counts too, so a surviving pickup makes two and a removed one leaves one.
    EXPECT_EQ(g_Pickups.Count(), c.stillInPool ? 2u : 1u);
  }
}

TEST_F(EntityPoolsTest, RespawnMarksStreamedPlayersAndSurvivesItsHandler) {
  AddPlayer(2);
  AddPlayer(4);
  CPickupPool* pickup = Pool_NewPickup();
  pickup->SetStreamedIn(2, true);
  pickup->m_ucFlags = PICKUPFLAG_TAKEN;
  // A veto changes nothing.
  TestState().handler = [](const RecordedEvent&) { return false; };
  SetNow(60000);
  World_CheckPickupRespawns();
  // Only player 2 has the pickup streamed in, so only player 2 is marked for an update. Player 4
  // is connected but has nothing to refresh.
  EXPECT_TRUE(pickup->NeedsUpdate(2));
  EXPECT_FALSE(pickup->NeedsUpdate(4));
  EXPECT_EQ(pickup->m_ucFlags, 0);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].args.size(), 1u);
  EXPECT_EQ(Events()[0].args[0].pValue, pickup);

  // The handler deletes the pickup and a new one takes its slot: the pass
  // leaves the newcomer alone and the old record lives until it is done.
  pickup->m_ucFlags = PICKUPFLAG_TAKEN;
  CPickupPool* newcomer = nullptr;
  TestState().handler = [&](const RecordedEvent&) {
    EXPECT_TRUE(Pool_DeletePickup(pickup));
    newcomer = Pool_NewPickup();
    newcomer->m_ucFlags = PICKUPFLAG_TAKEN;
    // Taken at 120000, the newcomer is not due itself. Its flag could only be cleared by a pass
    // that finished the old pickup's respawn through the slot instead of the old record.
    newcomer->m_ullTakenTime = 120000;
    return true;
  };
  SetNow(120000);
  World_CheckPickupRespawns();
  ASSERT_NE(newcomer, nullptr);
  EXPECT_EQ(Pool_GetPickup(0), newcomer);
  EXPECT_EQ(newcomer->m_ucFlags, PICKUPFLAG_TAKEN);
  EXPECT_EQ(CountEvents("onPickupRespawn"), 2);
}

// MoveTo and RotateTo write the target into the position or rotation straight away and keep start
// time and duration beside it. Stopping early puts the value back to the point reached: 1000 of
// 5000 ms towards (30, 40) is one fifth, so (6, 8).
TEST_F(EntityPoolsTest, ObjectMovesAndTurnsAreRecordedAndStoppedPartWay) {
  CObjectPool* object = Pool_NewObject();
  SetNow(10000);
  object->MoveTo(Vector3(30.0f, 40.0f, 0.0f), 10.0f);
  EXPECT_EQ(object->m_ullMoveDuration, 5000u);
  EXPECT_FLOAT_EQ(object->m_vecPosition.y, 40.0f);
  EXPECT_TRUE(object->IsMoving());
  object->MoveTo(Vector3(0.0f, 0.0f, 0.0f), 1.0f);  // a move runs: nothing changes
  EXPECT_EQ(object->m_ullMoveDuration, 5000u);
  SetNow(11000);
  EXPECT_TRUE(object->StopMove());
  EXPECT_FLOAT_EQ(object->m_vecPosition.x, 6.0f);
  EXPECT_FLOAT_EQ(object->m_vecPosition.y, 8.0f);
  EXPECT_FALSE(object->IsMoving());
  EXPECT_FALSE(object->StopMove());

  // The distance runs from the point where the last move stopped, so it is 50 along z. The sign of
  // the speed is dropped: 50 at 10 takes 5000 ms, from 11000 to 16000.
  object->MoveTo(Vector3(6.0f, 8.0f, 50.0f), -10.0f);
  EXPECT_EQ(object->m_ullMoveDuration, 5000u);
  SetNow(16000);  // ran its full time: not stopped, at the target
  EXPECT_FALSE(object->IsMoving());
  EXPECT_FALSE(object->StopMove());
  EXPECT_FLOAT_EQ(object->m_vecPosition.z, 50.0f);

  object->m_vecRotation = Vector3(350.0f, 0.0f, 0.0f);
  object->RotateTo(Vector3(10.0f, 0.0f, 0.0f), 34.0f);  // 340 degrees, not 20
  EXPECT_EQ(object->m_ullTurnDuration, 10000u);
  SetNow(16000 + 9000);
  EXPECT_TRUE(object->StopRotate());
  // The turn follows the plain difference of the angles, downwards from 350 to 10. After 9000 ms
  // at 34 degrees a second it has covered 306 degrees, and 350 - 306 = 44.
  EXPECT_NEAR(object->m_vecRotation.x, 44.0f, 0.01f);

  object->m_vecRotation = Vector3(10.0f, 0.0f, 0.0f);
  object->RotateTo(Vector3(-90.0f, 0.0f, 0.0f), 10.0f);
  SetNow(25000 + 1500);
  EXPECT_TRUE(object->StopRotate());
  // 1500 ms at 10 degrees a second takes 15 off 10.
  EXPECT_NEAR(object->m_vecRotation.x, 355.0f, 0.01f);  // -5 wrapped
  EXPECT_FALSE(object->IsRotating());

  object->RotateTo(Vector3(0.0f, 0.0f, 0.0f), -355.0f);  // a negative speed turns at its magnitude
  EXPECT_EQ(object->m_ullTurnDuration, 1000u);
}

// Converting a float that is infinite, not a number or too large to an integer is undefined in
// C++, so the limit has to apply first. Distance 8660 at speed 0.000001 would be 8.66e12 ms and is
// cut to MAX_TRANSITION_MS. A negative speed gives 0 here, so callers must pass the magnitude, as
// the object moves above do.
TEST_F(EntityPoolsTest, TransitionTimesAreClampedBeforeTheyBecomeIntegers) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float distance, speed;
    uint64_t ms;
  } cases[] = {
      {50.0f, 10.0f, 5000},
      {50.0f, 0.0f, 0},
      {0.0f, 10.0f, 0},
      {50.0f, -10.0f, 0},
      {nan, 10.0f, 0},
      {50.0f, nan, 0},
      {inf, 10.0f, MAX_TRANSITION_MS},
      {50.0f, inf, 0},
      {1e30f, 1e-30f, MAX_TRANSITION_MS},
      {8660.0f, 1e-6f, MAX_TRANSITION_MS},
  };
  for (const Case& c : cases)
    EXPECT_EQ(World_TransitionMs(c.distance, c.speed), c.ms) << c.distance << " at " << c.speed;

  // A huge move still ends: start + duration does not wrap past the clock.
  CObjectPool* object = Pool_NewObject();
  SetNow(1000);
  object->MoveTo(Vector3(1e30f, 0.0f, 0.0f), 1e-30f);
  EXPECT_TRUE(object->IsMoving());
  EXPECT_TRUE(object->StopMove());
}

// AddWeapon returns the slot it filled, or MAX_SPAWNCLASS_WEAPONS when it refuses. Weapon 13 is
// refused without using a slot, so weapon 3 still gets slot 0. A weapon number of 0 marks a slot
// as empty, and clearing slot 0 makes it the next one filled, ahead of slot 2.
TEST_F(EntityPoolsTest, SpawnClassWeaponsFillTheFirstEmptySlot) {
  CSpawnClass* spawnClass = Pool_NewSpawnClass();
  EXPECT_EQ(spawnClass->AddWeapon(13, 50), MAX_SPAWNCLASS_WEAPONS);
  EXPECT_EQ(spawnClass->AddWeapon(3, 10), 0);
  EXPECT_EQ(spawnClass->AddWeapon(5, 20), 1);
  EXPECT_EQ(spawnClass->m_uiAmmo[1], 20u);
  spawnClass->m_ucWeapons[0] = 0;
  EXPECT_EQ(spawnClass->AddWeapon(7, 30), 0);
  for (uint8_t slot = 2; slot < MAX_SPAWNCLASS_WEAPONS; slot++) EXPECT_EQ(spawnClass->AddWeapon(1, 1), slot);
  EXPECT_EQ(spawnClass->AddWeapon(2, 1), MAX_SPAWNCLASS_WEAPONS);  // the thirteenth
  EXPECT_EQ(spawnClass->m_ucWeapons[11], 1);
}

TEST_F(EntityPoolsTest, FileRecordsProbeTheirFileOnceFolderAndNameAreKnown) {
  TempDir dir;
  dir.Write("Scripts/Race/client.nut", "print(1);");
  dir.Write("Sounds/horn.wav", "wav data");
  dir.Write("secret.txt", "not for clients");
  // Declared after the folder, so it is destroyed first: the working directory is restored before
  // the folder is deleted.
  ScopedChdir here(dir.Path());
  ASSERT_TRUE(here.Ok());

  CClientScript* script = Pool_NewClientScript("client.nut");
  script->SetFolder("Race");
  EXPECT_EQ(script->m_bExists, 1);
  EXPECT_NE(script->m_uiChecksum, 0u);
  EXPECT_EQ(Pool_FindClientScript("client.nut"), script);
  // Names are compared with regard to case.
  EXPECT_EQ(Pool_FindClientScript("Client.nut"), nullptr);

  // Folder first: probed only when the name comes; name first: on the folder.
  CSound* early = Pool_NewSound();
  early->SetFolder("Sounds/");
  EXPECT_EQ(early->m_bExists, 0);
  early->SetFile("horn.wav");
  EXPECT_EQ(early->m_bExists, 1);
  CSound* late = Pool_NewSound();
  late->SetFile("horn.wav");
  EXPECT_EQ(late->m_bExists, 0);
  late->SetFolder("Sounds/");
  EXPECT_EQ(late->m_bExists, 1);
  EXPECT_EQ(late->m_uiChecksum, early->m_uiChecksum);
  CSound* missing = Pool_NewSound();
  missing->SetFolder("Sounds/");
  missing->SetFile("gone.wav");
  EXPECT_EQ(missing->m_bExists, 0);
  EXPECT_EQ(Pool_CountAvailableSounds(), 2u);
  // Two sounds carry this file name, and the lookup returns the one in the lower slot. The missing
  // sound is left out of the count above.
  EXPECT_EQ(Pool_FindSound("horn.wav"), early);

  // A name that leaves its folder is never opened, so never offered.
  struct Escape {
    const char* folder;
    const char* name;
  } escapes[] = {{"Race", "../../secret.txt"}, {"..", "secret.txt"}, {"Race/..", "../secret.txt"}, {"Race", ".."}};
  for (const Escape& e : escapes) {
    // The first three script paths lead to the secret.txt written above, for example
    // Scripts/Race/../../secret.txt. The file is there, so m_bExists stays 0 only because the path
    // is refused.
    CClientScript* bad = Pool_NewClientScript(e.name);
    bad->SetFolder(e.folder);
    EXPECT_EQ(bad->m_bExists, 0) << e.folder << " / " << e.name;
    CSprite* sprite = Pool_NewSprite();
    sprite->SetFolder("Scripts/Race");
    sprite->SetFile(e.name);
    EXPECT_EQ(sprite->m_bExists, 0) << e.name;
  }
  EXPECT_EQ(Pool_CountAvailableSprites(), 0u);

  // Deleting sound 1 makes the next sound take id 1; by name for scripts.
  EXPECT_TRUE(Pool_DeleteSound(late));
  EXPECT_EQ(Pool_NewSound()->GetID(), 1);
  EXPECT_TRUE(Pool_DeleteClientScriptByName("client.nut"));
  EXPECT_FALSE(Pool_DeleteClientScriptByName("client.nut"));
  EXPECT_EQ(Pool_GetClientScript(0), nullptr);

  // A long file name is cut to 31 characters.
  CClientScript* longName = Pool_NewClientScript("abcdefghijklmnopqrstuvwxyz0123456789.nut");
  // The name passed in has 40 characters, so the last nine are lost, the extension among them.
  EXPECT_EQ(strlen(longName->m_szFileName), 31u);
}

}  // namespace
