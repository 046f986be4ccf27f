// Weapon data: the built-in table, record numbers in file line order, the
// end marker and the record limit.
#include "world/weapon_data.h"

#include <gtest/gtest.h>

#include "world_test_support.h"

namespace {

// Loads weapon records from a prepared folder, a temporary file or the built-in table and checks
// them by record number. A record number is a slot in the table and is distinct from the weapon id
// stored in the record, so several tests check both. The records and their count are global;
// freeing them after each test is what lets the next one count from zero.
class WeaponData : public ::testing::Test {
 protected:
  void TearDown() override { Data_FreeWeapons(); }
};

TEST_F(WeaponData, BuiltInTableWithoutTheFile) {
  ScopedChdir dir(WorldFixture(""));
  ServerLogCapture log;
  // The result counts records read from the file, so it is 0 here even though the built-in table
  // fills 13 slots.
  EXPECT_EQ(0, Data_LoadWeaponFile());
  EXPECT_EQ(13, g_ucWeaponInfoCount);
  CWeaponInfo* grenade = Data_GetWeaponInfo(5);
  ASSERT_NE(nullptr, grenade);
  EXPECT_STREQ("Grenade", grenade->m_szName);
  EXPECT_EQ(5, grenade->m_ucNumber);
  // Slot 5 holds weapon id 11, so the two numbers cannot be used for each other.
  EXPECT_EQ(11, grenade->m_ucWeaponId);
  EXPECT_EQ(WEAPONFIRE_PROJECTILE, grenade->m_iFireType);
  EXPECT_EQ(1060, grenade->m_iFlags);
  EXPECT_EQ(800.0f, grenade->m_fLifespan);
  EXPECT_EQ(170, grenade->m_iModelId);
  CWeaponInfo* flame = Data_GetWeaponInfo(8);
  ASSERT_NE(nullptr, flame);
  EXPECT_EQ(WEAPONFIRE_AREA_EFFECT, flame->m_iFireType);
  EXPECT_EQ(0.08f, flame->m_fRadius);
  EXPECT_EQ(Vector3(0.82f, 0.0f, 0.13f), flame->m_vecFireOffset);
  CWeaponInfo* detonator = Data_GetWeaponInfo(12);
  ASSERT_NE(nullptr, detonator);
  EXPECT_EQ(12, detonator->m_ucWeaponId);
  EXPECT_EQ(182, detonator->m_iModelId);
  EXPECT_EQ(-1, Data_GetWeaponInfo(0)->m_iModelId);
  // Valid records end at 12; the first number past them gives null.
  EXPECT_EQ(nullptr, Data_GetWeaponInfo(13));
  EXPECT_EQ("", log.Messages());
}

TEST_F(WeaponData, FileRecordsFollowTheLineOrder) {
  ScopedChdir dir(WorldFixture("weapons"));
  ASSERT_TRUE(dir.Ok());
  ServerLogCapture log;
  EXPECT_EQ(7, Data_LoadWeaponFile());
  EXPECT_EQ(7, g_ucWeaponInfoCount);
  // Record 5 is the grenade line, not the AK47.
  CWeaponInfo* grenade = Data_GetWeaponInfo(5);
  ASSERT_NE(nullptr, grenade);
  EXPECT_STREQ("Grenade", grenade->m_szName);
  EXPECT_EQ(11, grenade->m_ucWeaponId);
  EXPECT_EQ(WEAPONFIRE_PROJECTILE, grenade->m_iFireType);
  EXPECT_EQ(30.0f, grenade->m_fRange);
  EXPECT_EQ(100, grenade->m_iFireRate);
  EXPECT_EQ(75, grenade->m_iDamage);
  EXPECT_EQ(0.25f, grenade->m_fSpeed);
  EXPECT_EQ(800.0f, grenade->m_fLifespan);
  EXPECT_EQ(170, grenade->m_iModelId);
  EXPECT_EQ(1060, grenade->m_iFlags);
  CWeaponInfo* colt = Data_GetWeaponInfo(2);
  ASSERT_NE(nullptr, colt);
  EXPECT_EQ(Vector3(0.3f, 0.0f, 0.09f), colt->m_vecFireOffset);
  EXPECT_EQ(192, colt->m_iFlags);
  // An unknown name and fire type word: kept, weapon id 255, fire type 0,
  // and the columns after the first bad one keep their initial values.
  CWeaponInfo* laser = Data_GetWeaponInfo(6);
  ASSERT_NE(nullptr, laser);
  EXPECT_EQ(255, laser->m_ucWeaponId);
  EXPECT_EQ(0, laser->m_iFireType);
  EXPECT_EQ(10.0f, laser->m_fRange);
  EXPECT_EQ(5, laser->m_iFireRate);
  EXPECT_EQ(0, laser->m_iReload);
  EXPECT_EQ(0, laser->m_iClipAmmo);
  EXPECT_EQ(-1, laser->m_iModelId);
  // Records beyond the file's lines stay empty: no built-in fallback.
  for (uint8_t i = 7; i < MAX_WEAPON_INFOS; ++i) EXPECT_EQ(nullptr, Data_GetWeaponInfo(i)) << int(i);
  // One error for the line with two unknown words: the fire type word is reported, the unknown
  // name is not.
  EXPECT_EQ("Loading Weapon Info...\nError: Unknown Weapon Type.\nFinished Loading Weapon Info...\n", log.Messages());
}

TEST_F(WeaponData, EndMarkerAndRecordLimit) {
  // The marker must be recognised with no line break, with LF and with CRLF. If an ending spoiled
  // the match, the marker line could be taken for a second record and the load would not return 1.
  const char* endings[] = {"ENDWEAPONDATA", "ENDWEAPONDATA\n", "ENDWEAPONDATA\r\n"};
  for (const char* ending : endings) {
    TempDir tmp;
    tmp.Write("QN/data/weapon.dat", std::string("Uzi INSTANT_HIT 30.0\n") + ending);
    ScopedChdir dir(tmp.Path());
    EXPECT_EQ(1, Data_LoadWeaponFile()) << ending;
    EXPECT_EQ(nullptr, Data_GetWeaponInfo(1));
    // TearDown runs once, after the whole loop, so each round has to free its own record before
    // the next load.
    Data_FreeWeapons();
  }
  TempDir tmp;
  std::string lines;
  for (int i = 0; i < 15; ++i) lines += "M16 INSTANT_HIT " + std::to_string(i) + ".0\n";
  tmp.Write("QN/data/weapon.dat", lines);
  ScopedChdir dir(tmp.Path());
  EXPECT_EQ(13, Data_LoadWeaponFile());
  EXPECT_EQ(13, g_ucWeaponInfoCount);
  EXPECT_EQ(12.0f, Data_GetWeaponInfo(12)->m_fRange);
  EXPECT_EQ(6, Data_GetWeaponInfo(12)->m_ucWeaponId);
}

TEST_F(WeaponData, FireTypeWordsAreExact) {
  ServerLogCapture log;
  EXPECT_EQ(0, Data_GetWeaponFireType("MELEE"));
  EXPECT_EQ(1, Data_GetWeaponFireType("INSTANT_HIT"));
  EXPECT_EQ(2, Data_GetWeaponFireType("PROJECTILE"));
  EXPECT_EQ(3, Data_GetWeaponFireType("AREA_EFFECT"));
  EXPECT_EQ("", log.Messages());
  // The match is case-sensitive. An unknown word gives 0, the same value as MELEE, so the log is
  // what tells the two apart.
  EXPECT_EQ(0, Data_GetWeaponFireType("projectile"));
  EXPECT_EQ(0, Data_GetWeaponFireType(""));
  EXPECT_EQ("Error: Unknown Weapon Type.\nError: Unknown Weapon Type.\n", log.Messages());
}

TEST_F(WeaponData, SlotsAreBoundedAndReplacedOnce) {
  EXPECT_EQ(nullptr, Data_NewWeaponInfo(13));
  CWeaponInfo* info = Data_NewWeaponInfo(4);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(4, info->m_ucNumber);
  // A fresh record starts with model -1, meaning none is set, while its weapon id starts at 0.
  EXPECT_EQ(-1, info->m_iModelId);
  EXPECT_EQ(0, info->m_ucWeaponId);
  ASSERT_NE(nullptr, Data_NewWeaponInfo(4));
  // The count follows filled slots, not calls, so creating slot 4 twice still counts once.
  EXPECT_EQ(1, g_ucWeaponInfoCount);
}

}  // namespace
