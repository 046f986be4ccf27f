// The weapon records and their loader. A weapon.dat line is: name, fire type
// word, range, fire rate, reload, clip ammo, damage, speed, radius, lifespan,
// spread, fire offset x y z, two words and four floats that are not used,
// model id and flags.
#include "world/weapon_data.h"

#include <new>
#include <string.h>

#include "core/log.h"
#include "world/data_file.h"
#include "world/name_tables.h"

namespace {

// The store owns its records. An entry is null until Data_NewWeaponInfo fills it, and null again
// after Data_FreeWeapons.
CWeaponInfo* g_pWeaponInfos[MAX_WEAPON_INFOS];

// The member order is the column order of kDefaultWeapons, whose rows are initialised by position,
// so moving a member shifts the values. It differs from weapon.dat: flags follow damage here, and
// range comes after them. The Colt45 row reads id 2, fire type 1, rate 250, reload 350, clip 12,
// damage 25, flags 192, range 30.
struct DefaultWeapon {
  const char* szName;
  uint8_t ucWeaponId;
  int32_t iFireType, iFireRate, iReload, iClipAmmo, iDamage, iFlags;
  float fRange, fSpeed, fRadius, fLifespan, fSpread;
  float fOffsetX, fOffsetY, fOffsetZ;
  int32_t iModelId;
};

// Record numbers 0 to 12.
const DefaultWeapon kDefaultWeapons[MAX_WEAPON_INFOS] = {
    {"Unarmed", 0, 0, 750, 300, 1000, 8, 0, 2.8f, -1.0f, 0.5f, -1.0f, -1.0f, 0.1f, 0.65f, 0.2f, -1},
    {"BaseballBat", 1, 0, 750, 300, 1000, 21, 0, 1.5f, -1.0f, 0.8f, -1.0f, -1.0f, 0.1f, 0.8f, 0.3f, 172},
    {"Colt45", 2, 1, 250, 350, 12, 25, 192, 30.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.3f, 0.0f, 0.09f, 173},
    {"Uzi", 3, 1, 250, 500, 25, 20, 192, 30.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.3f, -0.05f, 0.11f, 178},
    {"Shotgun", 4, 1, 250, 750, 1000, 100, 64, 15.0f, -1.0f, -1.0f, -1.0f, -1.0f, 1.02f, -0.1f, 0.13f, 176},
    {"Grenade", 11, 2, 100, 1, 1, 75, 1060, 30.0f, 0.25f, -1.0f, 800.0f, 1.0f, 0.0f, 0.0f, 0.0f, 170},
    {"Molotov", 10, 2, 100, 1, 1, 75, 1060, 25.0f, 0.25f, -1.0f, 2000.0f, 5.0f, 0.0f, 0.0f, 0.0f, 174},
    {"RocketLauncher", 8, 2, 100, 1200, 1, 75, 804, 15.0f, 2.0f, -1.0f, 1000.0f, 1.0f, 0.42f, 0.0f, 0.05f, 175},
    {"FlameThrower", 9, 3, 100, 100, 500, 25, 30, 5.1f, 0.65f, 0.08f, 1000.0f, 3.0f, 0.82f, 0.0f, 0.13f, 181},
    {"AK47", 5, 1, 1, 1000, 30, 19, 64, 75.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.63f, -0.04f, 0.1f, 171},
    {"M16", 6, 1, 1, 1000, 60, 52, 64, 75.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.83f, -0.06f, 0.14f, 180},
    {"SniperRifle", 7, 1, 500, 1401, 1, 125, 256, 100.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f, 0.66f, 0.05f, 177},
    {"Detonator", 12, 2, 100, 1, 1, 0, 36, 25.0f, 2.0f, -1.0f, 2000.0f, 5.0f, 0.0f, 0.0f, 0.13f, 182},
};

struct FireTypeName {
  const char* szWord;
  int iFireType;
};

const FireTypeName kFireTypes[] = {
    {"MELEE", WEAPONFIRE_MELEE},
    {"INSTANT_HIT", WEAPONFIRE_INSTANT_HIT},
    {"PROJECTILE", WEAPONFIRE_PROJECTILE},
    {"AREA_EFFECT", WEAPONFIRE_AREA_EFFECT},
};

// The end marker, with or without its line end.
bool IsEndLine(const char* szLine) {
  // The length is taken up to the first CR or LF, so "ENDWEAPONDATA\r\n" gives 13 and matches,
  // while a longer word with the same start does not.
  size_t n = strcspn(szLine, "\r\n");
  return n == 13 && strncmp(szLine, "ENDWEAPONDATA", 13) == 0;
}

}  // namespace

// Counts the filled slots: it grows only when an empty slot is filled, so loading again over
// existing records leaves it unchanged.
uint8_t g_ucWeaponInfoCount = 0;

// The reads must follow the column order of the line exactly, because the reader only moves
// forward; dropping or swapping one would put later columns into the wrong fields.
void CWeaponInfo::ParseLine(const char* szLine) {
  CDataLineReader columns(szLine);
  char szFireType[32] = "";
  columns.Word(m_szName, sizeof(m_szName)).Word(szFireType, sizeof(szFireType));
  int iId = Util_GetWeaponIdFromName(m_szName);
  // A negative id means the name is unknown; 255 marks that in the unsigned field, and the rest of
  // the line is still read.
  m_ucWeaponId = iId < 0 ? 255 : (uint8_t)iId;
  m_iFireType = Data_GetWeaponFireType(szFireType);

  char szUnused[32];
  float fUnused;
  columns.Float(m_fRange).Int(m_iFireRate).Int(m_iReload).Int(m_iClipAmmo).Int(m_iDamage);
  columns.Float(m_fSpeed).Float(m_fRadius).Float(m_fLifespan).Float(m_fSpread);
  columns.Float(m_vecFireOffset.x).Float(m_vecFireOffset.y).Float(m_vecFireOffset.z);
  // The unused columns still have to be read, to bring the reader to the model id and flags behind
  // them.
  columns.Word(szUnused, sizeof(szUnused)).Word(szUnused, sizeof(szUnused));
  columns.Float(fUnused).Float(fUnused).Float(fUnused).Float(fUnused);
  columns.Int(m_iModelId).Int(m_iFlags);
}

CWeaponInfo* Data_GetWeaponInfo(uint8_t ucNumber) {
  return ucNumber < MAX_WEAPON_INFOS ? g_pWeaponInfos[ucNumber] : nullptr;
}

CWeaponInfo* Data_NewWeaponInfo(uint8_t ucNumber) {
  if (ucNumber >= MAX_WEAPON_INFOS) return nullptr;
  // Allocated before the old record is touched, so that running out of memory leaves the slot and
  // the count as they were.
  CWeaponInfo* pInfo = new (std::nothrow) CWeaponInfo;
  if (!pInfo) return nullptr;
  pInfo->m_ucNumber = ucNumber;
  if (g_pWeaponInfos[ucNumber]) {
    // Pointers to the old record taken earlier from Data_GetWeaponInfo dangle from here on, so
    // callers should look records up again after a reload.
    delete g_pWeaponInfos[ucNumber];
  } else {
    ++g_ucWeaponInfoCount;
  }
  g_pWeaponInfos[ucNumber] = pInfo;
  return pInfo;
}

// The match is exact, including letter case. Since 0 is also WEAPONFIRE_MELEE, a caller cannot
// tell an unknown word from "MELEE" by the result; only the log shows it.
int Data_GetWeaponFireType(const char* szWord) {
  for (const FireTypeName& f : kFireTypes) {
    if (szWord && strcmp(f.szWord, szWord) == 0) return f.iFireType;
  }
  Log_WriteServerLog("Error: Unknown Weapon Type.", 3);
  return 0;
}

void Data_LoadDefaultWeapons() {
  for (uint8_t i = 0; i < MAX_WEAPON_INFOS; ++i) {
    CWeaponInfo* pInfo = Data_NewWeaponInfo(i);
    if (!pInfo) continue;
    const DefaultWeapon& d = kDefaultWeapons[i];
    // Copies at most 31 characters; the last byte stays zero from the record's initialiser, which
    // keeps the name terminated.
    strncpy(pInfo->m_szName, d.szName, sizeof(pInfo->m_szName) - 1);
    pInfo->m_ucWeaponId = d.ucWeaponId;
    pInfo->m_iFireType = d.iFireType;
    pInfo->m_iFireRate = d.iFireRate;
    pInfo->m_iReload = d.iReload;
    pInfo->m_iClipAmmo = d.iClipAmmo;
    pInfo->m_iDamage = d.iDamage;
    pInfo->m_iFlags = d.iFlags;
    pInfo->m_fRange = d.fRange;
    pInfo->m_fSpeed = d.fSpeed;
    pInfo->m_fRadius = d.fRadius;
    pInfo->m_fLifespan = d.fLifespan;
    pInfo->m_fSpread = d.fSpread;
    pInfo->m_vecFireOffset = Vector3(d.fOffsetX, d.fOffsetY, d.fOffsetZ);
    pInfo->m_iModelId = d.iModelId;
  }
}

int Data_LoadWeaponFile() {
  FILE* pFile = Data_OpenFile("weapon.dat");
  if (!pFile) {
    Data_LoadDefaultWeapons();
    // With the built-in table loaded the result is 0, not 13; g_ucWeaponInfoCount tells how many
    // records there are.
    return 0;
  }
  Log_WriteServerLog("Loading Weapon Info...", 4);
  char szLine[DATA_LINE_SIZE];
  int n = 0;
  while (Data_ReadLine(pFile, szLine)) {
    // Skipped lines use up no record number. The end marker is skipped too rather than ending the
    // loop, so weapon lines after it are still loaded.
    if (Data_IsBlankLine(szLine) || szLine[0] == '#' || IsEndLine(szLine)) continue;
    if (n >= MAX_WEAPON_INFOS) continue;  // a fourteenth weapon line is dropped
    CWeaponInfo* pInfo = Data_NewWeaponInfo((uint8_t)n);
    if (!pInfo) continue;
    pInfo->ParseLine(szLine);
    ++n;
  }
  Log_WriteServerLog("Finished Loading Weapon Info...", 4);
  fclose(pFile);
  return n;
}

void Data_FreeWeapons() {
  // Iterates by reference so that the null is written back to the store; later lookups then give
  // null and a second call does no harm.
  for (CWeaponInfo*& pInfo : g_pWeaponInfos) {
    delete pInfo;
    pInfo = nullptr;
  }
  g_ucWeaponInfoCount = 0;
}
