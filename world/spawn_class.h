// Spawn classes (skin, team, colour, spawn place, up to twelve weapons) and
// spawn screens (the camera set-up a player picks a class on): plain records
// in tables of 150, freed outright when removed.
#ifndef WORLD_SPAWN_CLASS_H
#define WORLD_SPAWN_CLASS_H

#include <stdint.h>

#include "core/vector.h"
#include "world/slot_table.h"

constexpr uint32_t MAX_SPAWNCLASSES = 150;
constexpr uint32_t MAX_SPAWNSCREENS = 150;
constexpr uint8_t MAX_SPAWNCLASS_WEAPONS = 12;

class CSpawnClass {
 public:
  explicit CSpawnClass(uint8_t id) : m_ucId(id) {}
  CSpawnClass(const CSpawnClass&) = delete;
  CSpawnClass& operator=(const CSpawnClass&) = delete;

  uint8_t GetID() const { return m_ucId; }
  // The slot the weapon went into; MAX_SPAWNCLASS_WEAPONS for a weapon that
  // is not valid or when every slot is used.
  uint8_t AddWeapon(uint8_t weapon, uint32_t ammo);
  // The table frees a record through Drop; there is no reference count.
  void Drop() const { delete this; }

  uint8_t m_ucSkin = 0;
  uint8_t m_ucTeam = 255;  // 255 = no team
  uint8_t m_ucColour = 0;
  uint8_t m_ucSpawnScreen = 0;
  Vector3 m_vecPosition;
  float m_fAngle = 0.0f;
  uint8_t m_ucWeapons[MAX_SPAWNCLASS_WEAPONS] = {};  // 0 = empty slot
  uint32_t m_uiAmmo[MAX_SPAWNCLASS_WEAPONS] = {};

 private:
  uint8_t m_ucId;
};

class CSpawnScreen {
 public:
  explicit CSpawnScreen(uint8_t id) : m_ucId(id) {}
  CSpawnScreen(const CSpawnScreen&) = delete;
  CSpawnScreen& operator=(const CSpawnScreen&) = delete;

  uint8_t GetID() const { return m_ucId; }
  void Drop() const { delete this; }

  float m_fAngle = 349.99f;
  Vector3 m_vecPosition{1499.57f, -209.46f, 55.0f};
  Vector3 m_vecCameraPosition{1499.57f, -206.88f, 55.0f};
  Vector3 m_vecCameraLookAt{1499.57f, -209.46f, 55.0f};

 private:
  uint8_t m_ucId;
};

typedef CSlotTable<CSpawnClass, MAX_SPAWNCLASSES> CSpawnClassTable;
typedef CSlotTable<CSpawnScreen, MAX_SPAWNSCREENS> CSpawnScreenTable;
extern CSpawnClassTable g_SpawnClasses;
extern CSpawnScreenTable g_SpawnScreens;

// Pool_NewSpawnClass and Pool_NewSpawnScreen are declared in world/pools.h.
CSpawnClass* Pool_NewSpawnClassAt(uint8_t id);
uint32_t Pool_FindFreeSpawnClassSlot();
CSpawnClass* Pool_GetSpawnClass(uint32_t id);
bool Pool_DeleteSpawnClass(CSpawnClass* spawnClass);
bool Pool_DeleteSpawnClassById(uint32_t id);
void Pool_DeleteAllSpawnClasses();

CSpawnScreen* Pool_NewSpawnScreenAt(uint8_t id);
uint32_t Pool_FindFreeSpawnScreenSlot();
CSpawnScreen* Pool_GetSpawnScreen(uint32_t id);
bool Pool_DeleteSpawnScreen(CSpawnScreen* spawnScreen);
bool Pool_DeleteSpawnScreenById(uint32_t id);
void Pool_DeleteAllSpawnScreens();

#endif
