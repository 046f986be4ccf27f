// The spawn class and spawn screen tables: plain records created at the
// lowest free slot or a given one, never over a live slot.
#include "world/spawn_class.h"

#include "world/name_tables.h"
#include "world/pool_create.h"
#include "world/pools.h"

// Both tables hand out records that start with default values and are then filled in through their
// public fields; weapons go in through AddWeapon. The tables own the records and delete them on
// removal, so a pointer from a create or get call must not outlive its slot entry.
CSpawnClassTable g_SpawnClasses;
CSpawnScreenTable g_SpawnScreens;

// Takes the first empty slot: with slots 0 and 1 used, the next weapon returns 2, and a thirteenth
// returns 12. A weapon added twice occupies two slots, as duplicates are not merged.
uint8_t CSpawnClass::AddWeapon(uint8_t weapon, uint32_t ammo) {
  if (!Util_IsValidWeapon(weapon)) return MAX_SPAWNCLASS_WEAPONS;
  for (uint8_t slot = 0; slot < MAX_SPAWNCLASS_WEAPONS; slot++) {
    if (m_ucWeapons[slot] != 0) continue;
    m_ucWeapons[slot] = weapon;
    m_uiAmmo[slot] = ammo;
    return slot;
  }
  return MAX_SPAWNCLASS_WEAPONS;
}

CSpawnClass* Pool_NewSpawnClass() { return Pool_CreateInFreeSlot(g_SpawnClasses); }
// Ids 150 to 255 fit the parameter but not the table, and give null.
CSpawnClass* Pool_NewSpawnClassAt(uint8_t id) { return Pool_CreateInSlot(g_SpawnClasses, id); }
uint32_t Pool_FindFreeSpawnClassSlot() { return g_SpawnClasses.FindFree(); }
CSpawnClass* Pool_GetSpawnClass(uint32_t id) { return g_SpawnClasses.Get(id); }
bool Pool_DeleteSpawnClass(CSpawnClass* spawnClass) {
  return spawnClass && g_SpawnClasses.Remove(spawnClass->GetID(), spawnClass);
}
bool Pool_DeleteSpawnClassById(uint32_t id) { return g_SpawnClasses.RemoveAt(id); }
void Pool_DeleteAllSpawnClasses() { g_SpawnClasses.Clear(); }

// The default camera stands 2.58 units from the default position along the second axis and looks
// at that position.
CSpawnScreen* Pool_NewSpawnScreen() { return Pool_CreateInFreeSlot(g_SpawnScreens); }
CSpawnScreen* Pool_NewSpawnScreenAt(uint8_t id) { return Pool_CreateInSlot(g_SpawnScreens, id); }
uint32_t Pool_FindFreeSpawnScreenSlot() { return g_SpawnScreens.FindFree(); }
CSpawnScreen* Pool_GetSpawnScreen(uint32_t id) { return g_SpawnScreens.Get(id); }
bool Pool_DeleteSpawnScreen(CSpawnScreen* spawnScreen) {
  return spawnScreen && g_SpawnScreens.Remove(spawnScreen->GetID(), spawnScreen);
}
bool Pool_DeleteSpawnScreenById(uint32_t id) { return g_SpawnScreens.RemoveAt(id); }
void Pool_DeleteAllSpawnScreens() { g_SpawnScreens.Clear(); }
