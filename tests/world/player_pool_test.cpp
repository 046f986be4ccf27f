// The reference count, the slot table shape and the player pool: slots,
// lookups by GUID and name, names at the length limit, removal and what a
// departing player leaves behind.
#include <gtest/gtest.h>

#include <string>

#include "pool_test_support.h"
#include "world/ref_counter.h"
#include "world/slot_table.h"
#include "world/spawn_class.h"

namespace {

// Reports its own destruction through an outside counter, which can still be read once the object
// is gone. The int is not owned and must outlive the object.
struct Counted : IRefCounter {
  explicit Counted(int* destroyed) : m_pDestroyed(destroyed) {}
  ~Counted() override { ++*m_pDestroyed; }
  int* m_pDestroyed;
};

TEST(RefCounterTest, ExtraHolderOutlivesThePoolReference) {
  int destroyed = 0;
  Counted* entity = new Counted(&destroyed);
  entity->Grab();
  // A new object starts with one reference and Grab makes it two, so the first Drop only lowers
  // the count. The second returns true and destroys the object, after which the pointer must not
  // be used.
  EXPECT_FALSE(entity->Drop());
  EXPECT_EQ(destroyed, 0);
  EXPECT_TRUE(entity->Drop());
  EXPECT_EQ(destroyed, 1);
}

TEST(SlotTableTest, HintCreateAndDeleteByReference) {
  int destroyed = 0;
  CSlotTable<Counted, 8> table;
  Counted* a[8];
  for (int i = 0; i < 4; ++i) {
    a[i] = new Counted(&destroyed);
    // A successful Insert hands the creation reference to the table. That is why RemoveAt below
    // destroys the entity without any Drop from the test.
    ASSERT_TRUE(table.Insert(table.FindFree(), a[i]));
  }
  EXPECT_EQ(table.Count(), 4u);
  EXPECT_EQ(table.Hint(), 4u);
  // Slots 0, 1, 3 live: the hint drops to 2 and the next create takes it.
  ASSERT_TRUE(table.RemoveAt(2));
  EXPECT_EQ(table.Hint(), 2u);
  EXPECT_EQ(destroyed, 1);
  a[2] = new Counted(&destroyed);
  ASSERT_TRUE(table.Insert(table.FindFree(), a[2]));
  EXPECT_EQ(a[2], table.Get(2));
  // Slot 3 is still live, so filling slot 2 moves the hint past it to 4, not to 3.
  EXPECT_EQ(table.Hint(), 4u);

  // A create never overwrites a live slot, whatever id it is given.
  Counted* intruder = new Counted(&destroyed);
  // Slot 1 is taken and 8 is one past the end of a table of 8. A refused Insert does not take the
  // reference, so the test still owns the intruder and must drop it itself.
  EXPECT_FALSE(table.Insert(1, intruder));
  EXPECT_FALSE(table.Insert(8, intruder));
  EXPECT_EQ(table.Get(1), a[1]);
  // A delete by reference refuses a slot that holds another entity.
  EXPECT_FALSE(table.Remove(1, intruder));
  EXPECT_EQ(table.Get(1), a[1]);
  EXPECT_EQ(table.Count(), 4u);
  intruder->Drop();

  // Walks stop after the live count; a visit may remove what it visits.
  int visited = 0;
  table.ForEach([&](Counted* c) {
    ++visited;
    // This removal drops the last reference, so c is dead afterwards. Slots 2 and 3 must still be
    // visited: a limit reread after the removal would end the walk at 3 visits instead of 4.
    if (c == a[1]) table.Remove(1, c);
  });
  EXPECT_EQ(visited, 4);
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.Hint(), 1u);

  table.Clear();
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.Hint(), 0u);
  // The six are the first entity of slot 2, the intruder, a[1] removed during the walk, and the
  // three that Clear released.
  EXPECT_EQ(destroyed, 6);
}

class PlayerPoolTest : public PoolTest {};

TEST_F(PlayerPoolTest, SlotsAndGUIDIndexes) {
  EXPECT_EQ(Pool_NewPlayerAt(128), nullptr);
  EXPECT_EQ(Pool_GetPlayerCount(), 0u);
  CPlayerPool* p5 = Pool_NewPlayerAt(5);
  ASSERT_NE(p5, nullptr);
  EXPECT_EQ(Pool_NewPlayerAt(5), nullptr) << "a live slot is never overwritten";
  EXPECT_EQ(Pool_GetPlayerCount(), 1u);
  EXPECT_STREQ(p5->GetName(), "Player");
  EXPECT_EQ(p5->m_ucDoor, DOOR_NONE);
  EXPECT_EQ(p5->m_ucIsland, 255);

  struct Case {
    uint16_t index;
    CPlayerPool* expected;
  } cases[] = {{5, p5},
               {6, nullptr},
               {127, nullptr},
               {128, nullptr},
               {256 + 5, nullptr},
               {0xFF05, nullptr},
               {UNASSIGNED_PLAYER_INDEX, nullptr}};
  for (const Case& c : cases) {
    // The GUID value is 42 in each case, so only systemIndex can tell the cases apart. Both 256 +
    // 5 and 0xFF05 have 5 as their low byte and would wrongly find p5 if the index were cut to 8
    // bits before the range check.
    RakNetGUID guid(42);
    guid.systemIndex = c.index;
    EXPECT_EQ(Pool_GetPlayerFromGUID(guid), c.expected) << "system index " << c.index;
    // Deleting is tried only where the lookup should miss, so p5 has to survive the whole loop,
    // which the check after it confirms.
    if (!c.expected) { EXPECT_FALSE(Pool_DeletePlayerByGUID(guid)) << "system index " << c.index; }
  }
  EXPECT_EQ(Pool_GetPlayer(5), p5);
  EXPECT_EQ(Pool_GetPlayer(300), nullptr);
  EXPECT_FALSE(Pool_DeletePlayerById(200));
  EXPECT_TRUE(Pool_DeletePlayerById(5));
  EXPECT_EQ(Pool_GetPlayerCount(), 0u);
  // The connected list is separate from the slots and has to shrink with them.
  EXPECT_EQ(Pool_GetConnectedPlayers().Count(), 0u);
}

TEST_F(PlayerPoolTest, NamesAtTheLimitAndLookups) {
  // The player in the higher slot is created first, so that creation order and slot order disagree
  // and the lookups below can show which one is followed.
  CPlayerPool* first = Pool_NewPlayerAt(9);
  CPlayerPool* second = Pool_NewPlayerAt(2);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->SetName("Player"));
  ASSERT_TRUE(second->SetName("Peter"));

  // The longest accepted name has 62 characters. A refused name, too long or null, must leave the
  // current one whole and not cut or cleared.
  std::string name62(62, 'a'), name63(63, 'b');
  EXPECT_TRUE(second->SetName(name62.c_str()));
  EXPECT_EQ(second->GetName(), name62);
  EXPECT_FALSE(second->SetName(name63.c_str()));
  EXPECT_EQ(second->GetName(), name62) << "a 63-character name leaves the old one";
  EXPECT_FALSE(second->SetName(nullptr));
  ASSERT_TRUE(second->SetName("Peter"));

  // Lookups follow the connected list (creation order), not slot order.
  struct Case {
    const char* text;
    bool partial;
    CPlayerPool* expected;
  } cases[] = {
      {"Player", false, first}, {"Peter", false, second}, {"player", false, nullptr}, {"Pete", false, nullptr},
      {"er", true, first},      {"PETE", true, second},   {"", true, first},          {"zz", true, nullptr},
  };
  // "er" occurs in both Player and Peter, and the empty text in any name, so both return the
  // player created first. Partial search ignores case, as "PETE" shows, whereas the exact one does
  // not find "player".
  for (const Case& c : cases) {
    CPlayerPool* found = c.partial ? Pool_FindPlayerByPartialName(c.text) : Pool_FindPlayerByName(c.text);
    EXPECT_EQ(found, c.expected) << (c.partial ? "partial " : "exact ") << '"' << c.text << '"';
  }
  EXPECT_TRUE(Pool_DeletePlayerByPartialName("ete"));
  EXPECT_EQ(Pool_GetPlayer(2), nullptr);
  EXPECT_EQ(Pool_FindPlayerByName("Peter"), nullptr);
  EXPECT_EQ(Pool_GetConnectedPlayers().Count(), 1u);
}

TEST_F(PlayerPoolTest, HeldRecordLeavesNoTraceForTheNextPlayerOfItsSlot) {
  CPlayerPool* old = Pool_NewPlayerAt(3);
  CPlayerPool* other = Pool_NewPlayerAt(4);
  CVehiclePool* vehicle = Pool_NewVehicle();
  ASSERT_TRUE(old && other && vehicle);
  // Other players and vehicles keep these marks by slot number, not by record, so a mark left at 3
  // would pass to whoever gets slot 3 next.
  other->m_ucIgnored[3] = 1;
  vehicle->SetStreamedIn(3, true);
  vehicle->SetKnownTo(3, true);

  // Without this extra reference the delete would destroy the record, and the second delete below
  // would be handed a dead pointer.
  old->Grab();  // a script call still holds it
  ASSERT_TRUE(Pool_DeletePlayer(old));
  EXPECT_FALSE(Pool_DeletePlayer(old)) << "no longer the player of its slot";
  // The marks must already be gone here, while the old record is still alive: the clean-up belongs
  // to leaving the slot, not to the end of the record.
  EXPECT_EQ(other->m_ucIgnored[3], 0);
  EXPECT_FALSE(vehicle->IsStreamedIn(3));
  EXPECT_FALSE(vehicle->IsKnownTo(3));

  CPlayerPool* newcomer = Pool_NewPlayerAt(3);
  ASSERT_NE(newcomer, nullptr);
  // From here on the marks at 3 belong to the newcomer. The Drop below finally destroys the old
  // record, which must not clear slot 3 a second time.
  other->m_ucIgnored[3] = 1;
  vehicle->SetStreamedIn(3, true);
  EXPECT_TRUE(old->Drop());
  EXPECT_EQ(other->m_ucIgnored[3], 1) << "the old record's end touched the newcomer";
  EXPECT_TRUE(vehicle->IsStreamedIn(3));
}

TEST_F(PlayerPoolTest, SpawnClassAppliesOnlyWhenItExists) {
  CPlayerPool* player = Pool_NewPlayerAt(0);
  CSpawnClass* spawnClass = Pool_NewSpawnClassAt(3);
  ASSERT_TRUE(player && spawnClass);
  spawnClass->m_vecPosition = Vector3(-1000.0f, 10.0f, 5.0f);
  spawnClass->m_fAngle = 45.0f;
  spawnClass->m_ucColour = 200;
  spawnClass->m_ucTeam = 4;
  spawnClass->m_ucSkin = 17;
  // Health and armour start away from 100 and 0, so the checks below fail if the spawn does not
  // reset them.
  player->m_ucHealth = 20;
  player->m_ucArmour = 50;
  player->m_ucSpawnClass = 3;
  player->ApplySpawnClass();
  EXPECT_EQ(player->m_vecPosition, Vector3(-1000.0f, 10.0f, 5.0f));
  EXPECT_EQ(player->m_fAngle, 45.0f);
  EXPECT_EQ(player->m_usColour, 200);
  EXPECT_EQ(player->m_ucTeam, 4);
  EXPECT_EQ(player->m_ucSkin, 17);
  // The island is worked out anew from the class position: x is -1000, below -120, which gives 3
  // in place of the 255 of a new player.
  EXPECT_EQ(player->m_ucIsland, Util_GetIslandFromPosition(player->m_vecPosition));
  EXPECT_TRUE(player->m_ucFlags & PLAYERFLAG_SPAWNED);
  EXPECT_EQ(player->m_ucHealth, 100);
  EXPECT_EQ(player->m_ucArmour, 0);

  // A class that does not exist changes only the always-set fields.
  player->m_ucSpawnClass = 200;
  player->m_ucSkin = 1;
  player->m_ucHealth = 5;
  // Slot 200 has no class, so the skin stays 1, but health still goes from 5 to 100 because that
  // reset does not depend on finding the class.
  player->ApplySpawnClass();
  EXPECT_EQ(player->m_ucSkin, 1);
  EXPECT_EQ(player->m_ucHealth, 100);
  Pool_DeleteAllSpawnClasses();
}

}  // namespace
