// The pools of pickups, objects, checkpoints, spheres, blips, spawn classes
// and screens and the resource tables: limits, slot reuse, the guards of
// create and delete, streamed counts and the departure clean-up of a player.
#include <functional>
#include <string>

#include "entity_pools_fixture.h"

namespace {

// One pool seen through its create-at-free-slot, create-at-id, id-of, count
// and delete-by-id operations.
struct PoolOps {
  const char* name;
  // Number of slots, so valid ids run from 0 to limit - 1. The same value is what findFree returns
  // for a full pool.
  uint32_t limit;
  // Pointers are passed as void* so that one table can hold every type; the tests only compare
  // them with each other and with null.
  std::function<void*()> create;
  // Returns null for an id that is taken or out of range.
  std::function<void*(uint32_t)> createAt;
  std::function<void*(uint32_t)> get;
  std::function<uint32_t()> count;
  std::function<uint32_t()> findFree;
  // True only if the slot held an entity, so a second delete of the same id returns false.
  std::function<bool(uint32_t)> deleteById;
};

// Builds one row per pool, so that the generic tests run the same steps on all of them. The
// wrappers narrow the id to the width of the pool's own parameter, so an id must fit it: 256 cast
// to uint8_t would become 0. A pool added here also has to be emptied in ClearWorldForTest, which
// the tests rely on between rows.
std::vector<PoolOps> AllPools() {
  return {
      {"pickups", MAX_PICKUPS, [] { return (void*)Pool_NewPickup(); },
       [](uint32_t id) { return (void*)Pool_NewPickupAt((uint16_t)id); },
       [](uint32_t id) { return (void*)Pool_GetPickup(id); }, [] { return g_Pickups.Count(); },
       [] { return Pool_FindFreePickupSlot(); }, Pool_DeletePickupById},
      {"objects", MAX_OBJECTS, [] { return (void*)Pool_NewObject(); },
       [](uint32_t id) { return (void*)Pool_NewObjectAt((uint16_t)id); },
       [](uint32_t id) { return (void*)Pool_GetObject(id); }, [] { return g_Objects.Count(); },
       [] { return Pool_FindFreeObjectSlot(); }, Pool_DeleteObjectById},
      {"checkpoints", MAX_CHECKPOINTS, [] { return (void*)Pool_NewCheckpoint(); },
       [](uint32_t id) { return (void*)Pool_NewCheckpointAt((uint16_t)id); },
       [](uint32_t id) { return (void*)Pool_GetCheckpoint(id); }, [] { return g_Checkpoints.Count(); },
       [] { return Pool_FindFreeCheckpointSlot(); }, Pool_DeleteCheckpointById},
      {"spheres", MAX_SPHERES, [] { return (void*)Pool_NewSphere(); },
       [](uint32_t id) { return (void*)Pool_NewSphereAt((uint16_t)id); },
       [](uint32_t id) { return (void*)Pool_GetSphere(id); }, [] { return g_Spheres.Count(); },
       [] { return Pool_FindFreeSphereSlot(); }, Pool_DeleteSphereById},
      {"blips", MAX_BLIPS, [] { return (void*)Pool_NewBlip(); },
       [](uint32_t id) { return (void*)Pool_NewBlipAt((uint8_t)id); },
       [](uint32_t id) { return (void*)Pool_GetBlip(id); }, [] { return g_Blips.Count(); },
       [] { return Pool_FindFreeBlipSlot(); }, Pool_DeleteBlipById},
      {"spawn classes", MAX_SPAWNCLASSES, [] { return (void*)Pool_NewSpawnClass(); },
       [](uint32_t id) { return (void*)Pool_NewSpawnClassAt((uint8_t)id); },
       [](uint32_t id) { return (void*)Pool_GetSpawnClass(id); }, [] { return g_SpawnClasses.Count(); },
       [] { return Pool_FindFreeSpawnClassSlot(); }, Pool_DeleteSpawnClassById},
      {"spawn screens", MAX_SPAWNSCREENS, [] { return (void*)Pool_NewSpawnScreen(); },
       [](uint32_t id) { return (void*)Pool_NewSpawnScreenAt((uint8_t)id); },
       [](uint32_t id) { return (void*)Pool_GetSpawnScreen(id); }, [] { return g_SpawnScreens.Count(); },
       [] { return Pool_FindFreeSpawnScreenSlot(); }, Pool_DeleteSpawnScreenById},
      {"client scripts", MAX_CLIENT_SCRIPTS, [] { return (void*)Pool_NewClientScript("a.nut"); },
       [](uint32_t id) { return (void*)Pool_NewClientScriptAt((uint16_t)id, "a.nut"); },
       [](uint32_t id) { return (void*)Pool_GetClientScript(id); }, [] { return g_ClientScripts.Count(); },
       [] { return Pool_FindFreeClientScriptSlot(); }, Pool_DeleteClientScriptById},
      {"sounds", MAX_SOUNDS, [] { return (void*)Pool_NewSound(); },
       [](uint32_t id) { return (void*)Pool_NewSoundAt((uint16_t)id); },
       [](uint32_t id) { return (void*)Pool_GetSound(id); }, [] { return g_Sounds.Count(); },
       [] { return Pool_FindFreeSoundSlot(); }, Pool_DeleteSoundById},
      {"sprites", MAX_SPRITES, [] { return (void*)Pool_NewSprite(); },
       [](uint32_t id) { return (void*)Pool_NewSpriteAt((uint16_t)id); },
       [](uint32_t id) { return (void*)Pool_GetSprite(id); }, [] { return g_Sprites.Count(); },
       [] { return Pool_FindFreeSpriteSlot(); }, Pool_DeleteSpriteById},
      {"custom colours", MAX_CUSTOM_COLOURS, [] { return (void*)Pool_NewCustomColour(); },
       [](uint32_t id) { return (void*)Pool_NewCustomColourAt((uint16_t)id); },
       [](uint32_t id) { return (void*)Pool_GetCustomColour(id); }, [] { return g_CustomColours.Count(); },
       [] { return Pool_FindFreeCustomColourSlot(); }, Pool_DeleteCustomColourById},
  };
}

// Fills each pool, checks that the full pool refuses more, then frees two slots and fills it
// again. The steps need a limit of at least 5, so that slot 3 and slot limit - 1 are different.
TEST_F(EntityPoolsTest, EveryPoolFillsToItsLimitAndReusesTheLowestFreeSlot) {
  for (const PoolOps& pool : AllPools()) {
    SCOPED_TRACE(pool.name);
    for (uint32_t i = 0; i < pool.limit; i++) {
      void* created = pool.create();
      // Comparing with get(i) proves that slots are handed out in ascending order from 0, not
      // merely that creation succeeds.
      ASSERT_TRUE(created && created == pool.get(i)) << "slot " << i;
    }
    EXPECT_EQ(pool.count(), pool.limit);
    EXPECT_EQ(pool.findFree(), pool.limit);
    EXPECT_EQ(pool.create(), nullptr);
    // The limit itself is the first id out of range; the refusal must leave the count unchanged.
    EXPECT_EQ(pool.createAt(pool.limit), nullptr);
    EXPECT_EQ(pool.count(), pool.limit);

    // Freed slots are taken again lowest first, then the table is full again.
    EXPECT_TRUE(pool.deleteById(pool.limit - 1));
    EXPECT_TRUE(pool.deleteById(3));
    // The slot is already empty, so nothing is deleted.
    EXPECT_FALSE(pool.deleteById(3));
    EXPECT_FALSE(pool.deleteById(pool.limit));
    EXPECT_EQ(pool.findFree(), 3u);
    void* reused = pool.create();
    EXPECT_EQ(reused, pool.get(3));
    // With slot 3 taken again, the last slot is the only free one, and one more create fills the
    // table.
    EXPECT_EQ(pool.findFree(), pool.limit - 1);
    EXPECT_NE(pool.create(), nullptr);
    EXPECT_EQ(pool.create(), nullptr);
    // Clearing inside the loop checks that the pool returns to count 0 and first free slot 0.
    ClearWorldForTest();
    EXPECT_EQ(pool.count(), 0u);
    EXPECT_EQ(pool.findFree(), 0u);
  }
}

// Creating at id 5 in an empty pool leaves a gap below it. The later creates must fill 0 to 4,
// step over 5 and go on at 6, without ever replacing the first entity.
TEST_F(EntityPoolsTest, CreateAtNeverOverwritesALiveSlot) {
  for (const PoolOps& pool : AllPools()) {
    SCOPED_TRACE(pool.name);
    void* first = pool.createAt(5);
    ASSERT_NE(first, nullptr);
    // A taken id is refused, and the entity that holds it stays where it is.
    EXPECT_EQ(pool.createAt(5), nullptr);
    EXPECT_EQ(pool.get(5), first);
    EXPECT_EQ(pool.count(), 1u);
    // Slots 0..4 are still free, taken before anything above 5.
    for (uint32_t i = 0; i < 5; i++) {
      void* created = pool.create();
      EXPECT_TRUE(created && created == pool.get(i)) << "slot " << i;
    }
    void* above = pool.create();
    EXPECT_TRUE(above && above == pool.get(6));
    EXPECT_EQ(pool.get(5), first);
  }
}

// Checks the values an entity has before any script sets them, including the one taken from the
// server settings.
TEST_F(EntityPoolsTest, NewEntitiesCarryTheirDefaults) {
  g_ServerSettings.m_uiPickupRespawnTime = 12345;
  CPickupPool* pickup = Pool_NewPickup();
  // The pickup takes its respawn time when it is created, so this second value must not reach it.
  g_ServerSettings.m_uiPickupRespawnTime = 1;
  EXPECT_EQ(pickup->m_uiRespawnTime, 12345u);  // a later change of the setting keeps it
  EXPECT_EQ(pickup->m_ucFlags, 0);

  CCheckpointPool* checkpoint = Pool_NewCheckpoint();
  EXPECT_EQ(checkpoint->GetOwner(), NO_OWNER);
  EXPECT_EQ(checkpoint->m_fRadius, 0.0f);
  EXPECT_EQ(checkpoint->m_Colour.r, 255);
  // Colour channels are never negative, so a sum of 0 proves that each of them is 0.
  EXPECT_EQ(checkpoint->m_Colour.g + checkpoint->m_Colour.b, 0);
  EXPECT_EQ(checkpoint->m_Colour.a, 255);

  CSpherePool* sphere = Pool_NewSphere();
  EXPECT_EQ(sphere->m_fRadius, 4.0f);
  EXPECT_EQ(sphere->m_Colour.g, 128);
  EXPECT_EQ(sphere->m_Colour.b, 255);
  sphere->SetColour(1, 2, 3);
  EXPECT_EQ(sphere->m_Colour.r + sphere->m_Colour.g + sphere->m_Colour.b, 6);
  // SetColour takes three channels and must leave alpha alone.
  EXPECT_EQ(sphere->m_Colour.a, 255);

  CRadarPool* blip = Pool_NewBlip();
  EXPECT_EQ(blip->m_ucSize, 2);
  EXPECT_EQ(blip->m_uiDisplayType, 2u);
  EXPECT_EQ(blip->m_usColour, 0);
  EXPECT_EQ(blip->m_uiIcon, 0u);
  // A global blip belongs to nobody, so its owner lookup gives null.
  EXPECT_EQ(blip->GetOwnerPlayer(), nullptr);

  CSpawnClass* spawnClass = Pool_NewSpawnClass();
  EXPECT_EQ(spawnClass->m_ucTeam, 255);
  for (uint8_t weapon : spawnClass->m_ucWeapons) EXPECT_EQ(weapon, 0);
  CSpawnScreen* screen = Pool_NewSpawnScreen();
  // These decimals have no exact float form, so the comparison allows a few units of rounding.
  EXPECT_FLOAT_EQ(screen->m_fAngle, 349.99f);
  EXPECT_FLOAT_EQ(screen->m_vecCameraPosition.y, -206.88f);

  CCustomColour* colour = Pool_NewCustomColour();
  EXPECT_EQ(colour->m_ucRed + colour->m_ucGreen + colour->m_ucBlue, 0);
  EXPECT_EQ(colour->m_ucAlpha, 255);
}

// Global and client entities number their slots separately, so the same id can exist in both. A
// delete by reference must therefore compare the pointer held in the slot and not rely on the id
// alone.
TEST_F(EntityPoolsTest, DeleteByReferenceOnlyEmptiesTheSlotThatHoldsIt) {
  AddPlayer(3);
  CCheckpointPool* globalCheckpoint = Pool_NewCheckpoint();
  CCheckpointPool* clientCheckpoint = Pool_NewClientCheckpoint(3);
  CSpherePool* globalSphere = Pool_NewSphere();
  CSpherePool* clientSphere = Pool_NewClientSphere(3);
  CRadarPool* globalBlip = Pool_NewBlip();
  CRadarPool* clientBlip = Pool_NewClientBlip(3);
  ASSERT_TRUE(globalCheckpoint && clientCheckpoint && globalSphere && clientSphere && globalBlip && clientBlip);
  // Without equal ids the refusals below would prove little, because a delete that looked only at
  // the id would find no wrong entity to remove.
  ASSERT_EQ(clientCheckpoint->GetID(), globalCheckpoint->GetID());

  // Each kind's delete refuses the other kind with the same id.
  EXPECT_FALSE(Pool_DeleteCheckpoint(clientCheckpoint));
  EXPECT_FALSE(Pool_DeleteClientCheckpoint(globalCheckpoint));
  EXPECT_FALSE(Pool_DeleteSphere(clientSphere));
  EXPECT_FALSE(Pool_DeleteClientSphere(globalSphere));
  EXPECT_FALSE(Pool_DeleteBlip(clientBlip));
  EXPECT_FALSE(Pool_DeleteClientBlip(globalBlip));
  EXPECT_EQ(Pool_GetCheckpoint(0), globalCheckpoint);
  EXPECT_EQ(Pool_GetClientCheckpoint(3, 0), clientCheckpoint);
  EXPECT_EQ(Pool_GetSphere(0), globalSphere);
  EXPECT_EQ(Pool_GetClientSphere(3, 0), clientSphere);
  EXPECT_EQ(Pool_GetBlip(0), globalBlip);
  EXPECT_EQ(Pool_GetClientBlip(3, 0), clientBlip);
  // One global entity of each of three kinds is left, so the sum is 3; the client totals on the
  // next line work the same way.
  EXPECT_EQ(g_Checkpoints.Count() + g_Spheres.Count() + g_Blips.Count(), 3u);
  EXPECT_EQ(Pool_GetClientCheckpointTotal() + Pool_GetClientSphereTotal() + Pool_GetClientBlipTotal(), 3u);

  // An entity that left its slot (held elsewhere) does not empty a newcomer's.
  CPickupPool* old = Pool_NewPickup();
  // The extra reference keeps the pickup alive after its delete, so its id can still be read and
  // its pointer passed in again. The Drop further down gives that reference back.
  old->Grab();
  EXPECT_TRUE(Pool_DeletePickup(old));
  CPickupPool* newcomer = Pool_NewPickup();
  ASSERT_EQ(newcomer->GetID(), old->GetID());
  EXPECT_FALSE(Pool_DeletePickup(old));
  EXPECT_EQ(Pool_GetPickup(newcomer->GetID()), newcomer);
  old->Drop();

  // Null is refused with false rather than dereferenced.
  EXPECT_FALSE(Pool_DeletePickup(nullptr));
  EXPECT_FALSE(Pool_DeleteClientCheckpoint(nullptr));
  // The refused attempts above must not have harmed the entities: the matching delete still works
  // for both.
  EXPECT_TRUE(Pool_DeleteClientCheckpoint(clientCheckpoint));
  EXPECT_TRUE(Pool_DeleteCheckpoint(globalCheckpoint));
  EXPECT_EQ(Pool_GetClientCheckpointTotal(), 0u);
}

// Client entities can be created only for a player who exists, and each player has a separate set
// of slots, so one player's full table does not stop another.
TEST_F(EntityPoolsTest, ClientEntitiesNeedAnExistingPlayerAndHaveTheirOwnLimits) {
  AddPlayer(5);
  AddPlayer(6);
  struct ClientCase {
    uint8_t player;
    bool created;
  };
  // Players 5 and 6 exist, 7 and 127 are slots without a player, and the numbers from 128 up lie
  // outside the player table. 255 is refused too: creation does not treat it as all players.
  const ClientCase cases[] = {{5, true}, {6, true}, {7, false}, {127, false}, {128, false}, {130, false}, {255, false}};
  for (const ClientCase& c : cases) {
    EXPECT_EQ(Pool_NewClientCheckpoint(c.player) != nullptr, c.created) << "player " << (int)c.player;
    EXPECT_EQ(Pool_NewClientSphere(c.player) != nullptr, c.created) << "player " << (int)c.player;
    EXPECT_EQ(Pool_NewClientBlip(c.player) != nullptr, c.created) << "player " << (int)c.player;
    // Slot 40 lies apart from the first free slot, so players 5 and 6 each own two blips after
    // this loop, in slots 0 and 40.
    EXPECT_EQ(Pool_NewClientBlipAt(c.player, 40) != nullptr, c.created) << "player " << (int)c.player;
  }
  // A player number out of range gets the same answer as a full table, so a caller finds no slot
  // to use.
  EXPECT_EQ(Pool_FindFreeClientCheckpointSlot(200), MAX_CLIENT_CHECKPOINTS);
  EXPECT_EQ(Pool_GetClientSphere(200, 0), nullptr);
  EXPECT_EQ(Pool_NewClientCheckpointAt(5, 250), nullptr);
  // Blip slots run from 0 to 63, so 64 is the first one refused.
  EXPECT_EQ(Pool_NewClientBlipAt(5, 64), nullptr);
  EXPECT_FALSE(Pool_DeleteClientBlipById(200, 0));

  // Player 5 fills his 64 blips; player 6 still gets his.
  while (Pool_NewClientBlip(5)) {}
  EXPECT_EQ(Pool_GetClientBlipCount(5), MAX_CLIENT_BLIPS);
  EXPECT_NE(Pool_NewClientBlip(6), nullptr);
  // Player 5 owns 64 blips. Player 6 owns 3: slots 0 and 40 from the loop and the one just
  // created.
  EXPECT_EQ(Pool_GetClientBlipTotal(), MAX_CLIENT_BLIPS + 3);
  EXPECT_EQ(Pool_GetClientBlip(5, 63)->GetOwnerPlayer(), Pool_GetPlayer(5));

  // Three of player 4's checkpoints, the second deleted: the next takes id 1.
  AddPlayer(4);
  for (int i = 0; i < 3; i++) Pool_NewClientCheckpoint(4);
  EXPECT_TRUE(Pool_DeleteClientCheckpointById(4, 1));
  // Ids 0 and 2 are still taken, so the freed id 1 is the lowest one available.
  EXPECT_EQ(Pool_NewClientCheckpoint(4)->GetID(), 1);
  EXPECT_EQ(Pool_GetClientCheckpointCount(4), 3u);
}

// First calls the three clean-up functions directly, with player 4 still in the pool, then lets
// player 9 leave through Pool_DeletePlayer. Both ways must remove that player's client entities
// and no one else's.
TEST_F(EntityPoolsTest, ThePlayersClientEntitiesGoWhenHeLeaves) {
  AddPlayer(4);
  AddPlayer(9);
  for (int i = 0; i < 3; i++) Pool_NewClientCheckpoint(4);
  for (int i = 0; i < 2; i++) Pool_NewClientSphere(4);
  for (int i = 0; i < 5; i++) Pool_NewClientBlip(4);
  Pool_NewClientCheckpoint(9);
  Pool_NewClientSphere(9);
  Pool_NewClientBlip(9);
  CSpherePool* held = Pool_GetClientSphere(4, 1);
  // Holding this sphere lets the test use it after the clean-up has taken it out of its slot.
  held->Grab();

  Pool_DeleteClientCheckpointsOf(4);
  Pool_DeleteClientSpheresOf(4);
  Pool_DeleteClientBlipsOf(4);
  // What is left in each total is the single entity of player 9.
  EXPECT_EQ(Pool_GetClientCheckpointTotal(), 1u);
  EXPECT_EQ(Pool_GetClientSphereTotal(), 1u);
  EXPECT_EQ(Pool_GetClientBlipTotal(), 1u);
  EXPECT_EQ(Pool_GetClientCheckpointCount(4) + Pool_GetClientSphereCount(4) + Pool_GetClientBlipCount(4), 0u);
  EXPECT_EQ(Pool_GetClientSphere(4, 1), nullptr);
  EXPECT_NE(Pool_GetClientBlip(9, 0), nullptr);
  EXPECT_FALSE(Pool_DeleteClientSphere(held));  // no longer in any slot
  held->Drop();
  // All of player 4's slots are free again, so numbering restarts at 0.
  EXPECT_EQ(Pool_NewClientCheckpoint(4)->GetID(), 0);

  // The whole departure reaches the same clean-up.
  for (int i = 0; i < 3; i++) Pool_NewClientBlip(9);
  EXPECT_TRUE(Pool_DeletePlayer(Pool_GetPlayer(9)));
  EXPECT_EQ(Pool_GetClientBlipCount(9), 0u);
  EXPECT_EQ(Pool_GetClientSphereCount(9), 0u);
  // Player 9 had four blips by then, one from the start and three just added; player 4's five went
  // earlier.
  EXPECT_EQ(Pool_GetClientBlipTotal(), 0u);
  EXPECT_EQ(Pool_GetClientCheckpointTotal(), 1u);  // player 4's new one
}

// Calls the forget functions directly while player 2 is still in the pool, and uses player 5 as
// the control whose marks must stay.
TEST_F(EntityPoolsTest, TheLeavingPlayerIsForgottenByStreamedEntities) {
  AddPlayer(2);
  AddPlayer(5);
  CPickupPool* pickup = Pool_NewPickup();
  CCheckpointPool* checkpoint = Pool_NewCheckpoint();
  CSpherePool* sphere = Pool_NewSphere();
  for (uint8_t p : {2, 5}) {
    pickup->SetStreamedIn(p, true);
    pickup->SetKnownTo(p, true);
    checkpoint->m_ucStreamedIn[p] = 1;
    checkpoint->SetKnownTo(p, 1);
    sphere->m_ucStreamedIn[p] = 1;
    sphere->SetKnownTo(p, 1);
  }
  // Needs the streamed-in marks set above: an update request is not recorded for a player the
  // pickup is not streamed in to.
  pickup->SetNeedsUpdate(ALL_PLAYERS, true);
  Pool_ForgetPlayerInPickups(2);
  Pool_ForgetPlayerInCheckpoints(2);
  Pool_ForgetPlayerInSpheres(2);
  EXPECT_FALSE(pickup->IsStreamedIn(2) || pickup->IsKnownTo(2) || pickup->NeedsUpdate(2));
  EXPECT_TRUE(pickup->IsStreamedIn(5) && pickup->IsKnownTo(5) && pickup->NeedsUpdate(5));
  EXPECT_EQ(checkpoint->m_ucStreamedIn[2] + checkpoint->m_ucKnownTo[2], 0);
  EXPECT_EQ(sphere->m_ucStreamedIn[2] + sphere->m_ucKnownTo[2], 0);
  // One streamed mark and one known mark of player 5, taken from different entities, add up to 2.
  EXPECT_EQ(checkpoint->m_ucStreamedIn[5] + sphere->m_ucKnownTo[5], 2);
}

// Deleting an entity must lower the counter of each player it was streamed in to, once, and leave
// other players alone. The second half checks when this happens: as the entity leaves its slot,
// not when its last reference is dropped.
TEST_F(EntityPoolsTest, DestroyingAStreamedEntityLowersThePlayersCounts) {
  struct Kind {
    const char* name;
    std::function<void(uint8_t)> streamIn;  // marks the entity streamed in to the player
    std::function<bool()> remove;
    // A pointer to member lets the loop read and write the counter that belongs to the kind under
    // test.
    uint32_t CPlayerPool::*counter;
  };
  // The lambdas capture these variables by reference, so they act on the entities created in the
  // current pass even though the table is built while all three are null.
  CPickupPool* pickup = nullptr;
  CCheckpointPool* checkpoint = nullptr;
  CSpherePool* sphere = nullptr;
  const Kind kinds[] = {
      {"pickup", [&](uint8_t p) { pickup->SetStreamedIn(p, true); }, [&] { return Pool_DeletePickup(pickup); },
       &CPlayerPool::m_uiStreamedPickups},
      {"checkpoint", [&](uint8_t p) { checkpoint->m_ucStreamedIn[p] = 1; },
       [&] { return Pool_DeleteCheckpoint(checkpoint); }, &CPlayerPool::m_uiStreamedCheckpoints},
      {"sphere", [&](uint8_t p) { sphere->m_ucStreamedIn[p] = 1; }, [&] { return Pool_DeleteSphere(sphere); },
       &CPlayerPool::m_uiStreamedSpheres},
  };
  CPlayerPool* players[] = {AddPlayer(2), AddPlayer(5), AddPlayer(7)};
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    pickup = Pool_NewPickup();
    checkpoint = Pool_NewCheckpoint();
    sphere = Pool_NewSphere();
    // Setting a mark does not raise the counter, so the counters are given a value by hand. From
    // 4, players 2 and 5 must drop to 3, while player 7, who never had the entity, stays at 4.
    for (CPlayerPool* p : players) p->*kind.counter = 4;
    kind.streamIn(2);
    kind.streamIn(5);
    EXPECT_TRUE(kind.remove());
    EXPECT_EQ(players[0]->*kind.counter, 3u);
    EXPECT_EQ(players[1]->*kind.counter, 3u);
    EXPECT_EQ(players[2]->*kind.counter, 4u);
    ClearWorldForTest();
    // The clean-up deleted the players as well, so the pointers are renewed; slots 2, 5 and 7 go
    // to indexes 0, 1 and 2.
    for (uint8_t slot : {2, 5, 7}) players[slot == 2 ? 0 : slot == 5 ? 1 : 2] = AddPlayer(slot);
  }

  // A count already at 0 stays 0. A second holder keeps the sphere alive, but
  // its streamed entries go with its slot: when the holder finally drops it,
  // a newcomer in a player's slot keeps his own count.
  sphere = Pool_NewSphere();
  sphere->m_ucStreamedIn[2] = 1;
  sphere->m_ucStreamedIn[5] = 1;
  // The mark is set but the counter is already 0. It must stop there, because an unsigned
  // decrement would wrap to 4294967295.
  players[0]->m_uiStreamedSpheres = 0;
  players[1]->m_uiStreamedSpheres = 1;
  sphere->Grab();
  EXPECT_TRUE(Pool_DeleteSphere(sphere));
  // Only the test's own reference is left, yet both counters have already been settled by the
  // delete.
  EXPECT_EQ(sphere->GetRefCount(), 1u);
  EXPECT_EQ(players[0]->m_uiStreamedSpheres, 0u);
  EXPECT_EQ(players[1]->m_uiStreamedSpheres, 0u);
  EXPECT_TRUE(Pool_DeletePlayer(players[1]));
  CPlayerPool* newcomer = AddPlayer(5);
  // The newcomer sits in slot 5, which the sphere was once streamed in to. If the sphere still
  // carried that mark, the final Drop would lower this 1 to 0.
  newcomer->m_uiStreamedSpheres = 1;
  sphere->Drop();
  EXPECT_EQ(newcomer->m_uiStreamedSpheres, 1u);

  // The same for a client checkpoint its departing owner leaves behind.
  CCheckpointPool* held = Pool_NewClientCheckpoint(5);
  held->m_ucStreamedIn[5] = 1;
  newcomer->m_uiStreamedCheckpoints = 1;
  held->Grab();
  // The owner's departure takes the checkpoint out of its slot while the test still holds it, so
  // the explicit delete below finds nothing to remove.
  EXPECT_TRUE(Pool_DeletePlayer(newcomer));
  CPlayerPool* third = AddPlayer(5);
  third->m_uiStreamedCheckpoints = 2;
  EXPECT_FALSE(Pool_DeleteClientCheckpoint(held));
  held->Drop();
  // The new player in slot 5 keeps his 2, although the dropped checkpoint had been streamed in to
  // that slot.
  EXPECT_EQ(third->m_uiStreamedCheckpoints, 2u);
}

// Shows which slots a setter reaches when given one player, ALL_PLAYERS or a number out of range.
// Slots 1 and 3 hold players; 0 and 2 are empty and serve as controls.
TEST_F(EntityPoolsTest, PerPlayerSettersReachOnlyTheirPlayers) {
  AddPlayer(1);
  AddPlayer(3);
  CPickupPool* pickup = Pool_NewPickup();
  pickup->SetStreamedIn(200, true);
  pickup->SetStreamedIn(128, true);
  // Scanning all 128 slots proves that a number out of range was ignored and did not wrap onto a
  // valid slot, as 128 would wrap to 0.
  for (uint8_t p = 0; p < 128; p++) EXPECT_FALSE(pickup->IsStreamedIn(p));
  pickup->SetStreamedIn(ALL_PLAYERS, true);
  EXPECT_TRUE(pickup->IsStreamedIn(1) && pickup->IsStreamedIn(3));
  EXPECT_FALSE(pickup->IsStreamedIn(0) || pickup->IsStreamedIn(2));
  pickup->SetStreamedIn(0, true);  // a slot without a player keeps its own bit
  // Player 3 is taken out before the update request, so the request must pass him by, both for
  // ALL_PLAYERS and when he is named alone.
  pickup->SetStreamedIn(3, false);
  pickup->SetNeedsUpdate(ALL_PLAYERS, true);
  EXPECT_TRUE(pickup->NeedsUpdate(0) && pickup->NeedsUpdate(1));
  EXPECT_FALSE(pickup->NeedsUpdate(3));  // not streamed in
  pickup->SetNeedsUpdate(3, true);
  EXPECT_FALSE(pickup->NeedsUpdate(3));
  pickup->SetNeedsUpdate(ALL_PLAYERS, false);
  EXPECT_FALSE(pickup->NeedsUpdate(0) || pickup->NeedsUpdate(1));
  // Clearing for ALL_PLAYERS reaches slot 0 as well, although setting for ALL_PLAYERS skipped the
  // slots without a player.
  pickup->SetStreamedIn(ALL_PLAYERS, false);
  EXPECT_FALSE(pickup->IsStreamedIn(0) || pickup->IsStreamedIn(1));

  // 255 with a value writes the entries of player slots only.
  CCheckpointPool* checkpoint = Pool_NewCheckpoint();
  // The marker 7 sits in a slot without a player; neither setting nor clearing for ALL_PLAYERS may
  // touch it.
  checkpoint->m_ucKnownTo[2] = 7;
  checkpoint->SetKnownTo(ALL_PLAYERS, 1);
  EXPECT_EQ(checkpoint->m_ucKnownTo[1], 1);
  EXPECT_EQ(checkpoint->m_ucKnownTo[3], 1);
  EXPECT_EQ(checkpoint->m_ucKnownTo[2], 7);
  checkpoint->SetKnownTo(ALL_PLAYERS, 0);
  EXPECT_EQ(checkpoint->m_ucKnownTo[2], 7);
  EXPECT_EQ(checkpoint->m_ucKnownTo[3], 0);
  checkpoint->SetKnownTo(150, 1);
  // Entries 1 and 3 were just set back to 0, so a 1 anywhere could only come from the call for
  // player 150.
  for (uint8_t value : checkpoint->m_ucKnownTo) EXPECT_NE(value, 1);
}

}  // namespace
