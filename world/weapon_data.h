// The data of the thirteen weapons, one record per line of weapon.dat in file
// order, or the built-in table when the file is missing. Records are found by
// their record number, not by weapon id.
#ifndef WORLD_WEAPON_DATA_H
#define WORLD_WEAPON_DATA_H

#include <stdint.h>

#include "core/vector.h"

#define MAX_WEAPON_INFOS 13

#define WEAPONFIRE_MELEE 0
#define WEAPONFIRE_INSTANT_HIT 1
#define WEAPONFIRE_PROJECTILE 2
#define WEAPONFIRE_AREA_EFFECT 3

struct CWeaponInfo {
  uint8_t m_ucNumber = 0;  // position in the store, 0..12
  uint8_t m_ucWeaponId = 0;  // named by m_szName; 255 when it names none
  char m_szName[32] = {};
  int32_t m_iFireType = 0;
  int32_t m_iFireRate = 0;
  int32_t m_iReload = 0;
  int32_t m_iClipAmmo = 0;
  int32_t m_iDamage = 0;
  int32_t m_iFlags = 0;
  float m_fRange = 0.0f;
  float m_fSpeed = 0.0f;
  float m_fRadius = 0.0f;
  float m_fLifespan = 0.0f;
  float m_fSpread = 0.0f;
  Vector3 m_vecFireOffset;
  int32_t m_iModelId = -1;

  // Fills the record from one weapon.dat line; columns from the first one
  // that does not convert keep their values.
  void ParseLine(const char* szLine);
};

extern uint8_t g_ucWeaponInfoCount;

// Null above 12 or for an empty slot.
CWeaponInfo* Data_GetWeaponInfo(uint8_t ucNumber);
// A new record in the slot (a record already there is replaced and freed);
// null above 12 or when memory runs out.
CWeaponInfo* Data_NewWeaponInfo(uint8_t ucNumber);
// The fire type of a weapon.dat word; an unknown word is logged and gives 0.
int Data_GetWeaponFireType(const char* szWord);
void Data_LoadDefaultWeapons();
// Loads weapon.dat (or the built-in table); gives the number of file records.
int Data_LoadWeaponFile();
void Data_FreeWeapons();

#endif
