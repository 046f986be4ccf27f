// The constant tables of the game's world and the lookups over them.
#include "world/name_tables.h"

#include <ctype.h>
#include <stddef.h>

#include "world/world_utilities.h"

namespace {

// Translates between the game's numeric ids and names, and answers small questions about models,
// weapons, doors and map positions. The tables are constant and the functions keep no state, so
// calls can come in any order. Lookups by id use the id as an index after a range check and fall
// back to one shared text. Lookups by name or position scan a table from the top and take the
// first match, which makes the order of the rows part of the result.
const char* const kUnknown = "Unknown";

// Index = weapon or death-reason id.
const char* const kWeaponNames[] = {
    "Fist",      "Baseball Bat", "Colt 45",         "Uzi",     "Shotgun",          "AK 47",
    "M16",       "Sniper Rifle", "Rocket Launcher", "Fire",    "Molotov Cocktail", "Grenade",
    "Bomb",      "Unknown",      "Unknown",         "Unknown", "Vehicle",          "Unknown",
    "Explosion", "Unknown",      "Drowned",         "Fall",
};

// The names are found by position, so a row added or lost would shift the ones after it; the build
// stops instead.
static_assert(sizeof(kWeaponNames) / sizeof(kWeaponNames[0]) == 22, "weapon ids 0 to 21");

const uint16_t kFirstModel = 90;
// Both ends are inclusive, which makes 61 models.
const uint16_t kLastModel = 150;

// Index = model - 90.
const char* const kVehicleNames[] = {
    "Landstalker",    "Idaho",      "Stinger",        "Linerunner",  "Perenial",       "Sentinel",
    "Patriot",        "Fire Truck", "Trashmaster",    "Stretch",     "Manana",         "Infernus",
    "Blista",         "Pony",       "Mule",           "Cheetah",     "Ambulance",      "FBI Car",
    "Moonbeam",       "Esperanto",  "Taxi",           "Kuruma",      "Bobcat",         "Mr Whoopee",
    "BF Injection",   "Corpse",     "Police Car",     "Enforcer",    "Securicar",      "Banshee",
    "Predator",       "Bus",        "Rhino",          "Barracks OL", "Train",          "Chopper",
    "Dodo",           "Coach",      "Cabbie",         "Stallion",    "Rumpo",          "RC Bandit",
    "Belly Up",       "Mr Wongs",   "Mafia Sentinel", "Yardie Lobo", "Yakuza Stinger", "Diablo Stallion",
    "Cartel Cruiser", "Hoods",      "Air Train",      "Dead Dodo",   "Speeder",        "Reefer",
    "Panlantic",      "Flatbed",    "Yankee",         "Escape",      "Borgnine",       "Toyz",
    "Ghost",
};
static_assert(sizeof(kVehicleNames) / sizeof(kVehicleNames[0]) == kLastModel - kFirstModel + 1,
              "one name per model 90 to 150");

// Index = body part id; id 1 has no name of its own.
const char* const kBodyPartNames[] = {
    "Body", "Unknown", "Left Arm", "Right Arm", "Left Leg", "Right Leg", "Head",
};

// A rectangle on the ground plane. Its edges do not belong to it, as Util_GetDistrictName compares
// with strict signs.
struct District {
  float fMinX, fMinY, fMaxX, fMaxY;
  const char* szName;
};

// Tested in this order; the first that holds the point names it.
const District kDistricts[] = {
    {617.442f, -958.347f, 1065.44f, -908.347f, "Callahan Bridge"},
    {751.68f, -1178.22f, 1065.68f, -958.725f, "Callahan Point"},
    {1065.88f, -1251.55f, 1501.88f, -1069.93f, "Atlantic Quays"},
    {1363.68f, -1069.65f, 1815.68f, -613.646f, "Portland Harbor"},
    {1065.88f, -1069.85f, 1363.38f, -742.054f, "Trenton"},
    {745.421f, -908.289f, 1065.42f, -463.69f, "Chinatown"},
    {745.378f, -463.616f, 1065.38f, -282.616f, "Red Light District"},
    {745.421f, -282.4f, 1065.42f, -78.7699f, "Hepburn Heights"},
    {1065.9f, -512.324f, 1388.9f, -78.324f, "Saint Mark's"},
    {745.979f, -78.1778f, 1388.98f, 322.676f, "Harwood"},
    {1389.37f, -613.467f, 1797.6f, 199.628f, "Portland Beach"},
    {1066.1f, -741.806f, 1363.6f, -512.806f, "Portland View"},
    {617.151f, -1329.72f, 1902.66f, 434.115f, "Portland"},
    {444.768f, -958.298f, 614.878f, -908.298f, "Callahan Bridge"},
    {239.878f, -411.617f, 614.322f, -61.6167f, "Fort Staunton"},
    {-225.764f, -412.604f, 116.236f, 160.496f, "Aspatria"},
    {199.766f, -1672.42f, 577.766f, -1059.93f, "Torrington"},
    {-224.438f, -1672.05f, 199.562f, -1004.45f, "Bedford Point"},
    {200.107f, -1059.19f, 615.107f, -412.193f, "Newport"},
    {-121.567f, -1003.07f, 199.271f, -413.068f, "Belleville Park"},
    {117.268f, -411.622f, 239.268f, -61.6218f, "Liberty Campus"},
    {117.236f, -61.1105f, 615.236f, 268.889f, "Rockford"},
    {-1632.97f, -1344.71f, -468.629f, -268.443f, "Francis International Airport"},
    {-811.835f, -268.074f, -371.041f, 92.7263f, "Wichita Gardens"},
    {-867.229f, 93.3882f, -266.914f, 650.058f, "Cedar Grove"},
    {-1407.57f, -267.966f, -812.306f, 92.7559f, "Pike Creek"},
    {-1394.5f, 93.4441f, -867.52f, 704.544f, "Cochrane Dam"},
    {-1644.64f, -1351.38f, -266.895f, 1206.35f, "Shoreshide Vale"},
    {-265.479f, -1719.97f, 615.52f, 367.265f, "Staunton Island"},
};

// Used by both alias tables, which are matched in opposite directions: a vehicle alias must begin
// the given name, while a weapon alias must contain it. Several aliases may give the same id.
struct Alias {
  const char* szAlias;
  int iId;
};

// Lower-case vehicle aliases; none is a prefix of another.
const Alias kVehicleAliases[] = {
    {"landstal", 90},      {"idaho", 91},     {"stinger", 92},   {"linerun", 93},     {"peren", 94},
    {"sentinel", 95},      {"patriot", 96},   {"fire", 97},      {"trash", 98},       {"stretch", 99},
    {"manana", 100},       {"infernus", 101}, {"blista", 102},   {"pony", 103},       {"mule", 104},
    {"cheetah", 105},      {"ambulan", 106},  {"fbi", 107},      {"moonbeam", 108},   {"esperant", 109},
    {"taxi", 110},         {"kuruma", 111},   {"bobcat", 112},   {"mr whoopee", 113}, {"mrwhoop", 113},
    {"bf injection", 114}, {"bfinject", 114}, {"corpse", 115},   {"police", 116},     {"enforcer", 117},
    {"securica", 118},     {"banshee", 119},  {"predator", 120}, {"bus", 121},        {"rhino", 122},
    {"barracks", 123},     {"dodo", 126},     {"coach", 127},    {"cabbie", 128},     {"stallion", 129},
    {"rumpo", 130},        {"rcbandit", 131}, {"belly up", 132}, {"bellyup", 132},    {"mr wongs", 133},
    {"mrwongs", 133},      {"mafia", 134},    {"yardie", 135},   {"yakuza", 136},     {"diablo", 137},
    {"cartel", 138},       {"columb", 138},   {"hoods", 139},    {"speeder", 142},    {"reefer", 143},
    {"panlant", 144},      {"flatbed", 145},  {"yankee", 146},   {"borgnine", 148},   {"toyz", 149},
    {"ghost", 150},
};

// Tested in this order; the first that contains the name wins.
const Alias kWeaponAliases[] = {
    {"Fist", 0},          {"Unarmed", 0},      {"BaseballBat", 1},    {"Baseball Bat", 1},    {"Colt45", 2},
    {"Uzi", 3},           {"Shotgun", 4},      {"AK47", 5},           {"AK 47", 5},           {"M16", 6},
    {"SniperRifle", 7},   {"Sniper Rifle", 7}, {"RocketLauncher", 8}, {"Rocket Launcher", 8}, {"FlameThrower", 9},
    {"Flame Thrower", 9}, {"Molotov", 10},     {"Grenade", 11},       {"Detonator", 12},      {"Bomb", 12},
};

// The length comes from the array type at compile time, so passing a plain pointer does not build.
template <typename T, size_t N>
constexpr size_t CountOf(const T (&)[N]) {
  return N;
}

// True when the lower-case alias is a prefix of the name in any letter case.
bool IsAliasPrefixOf(const char* szAlias, const char* szName) {
  for (; *szAlias; ++szAlias, ++szName) {
    // The end of the name is tested first, so a name shorter than the alias fails without being
    // read past its terminator. Only the name is lowered: an alias with a capital letter would
    // never match. The cast keeps characters above 127 in the range tolower accepts.
    if (*szName == '\0' || tolower((unsigned char)*szName) != *szAlias) return false;
  }
  return true;
}

}  // namespace

// Ids such as 13 lie inside the table and are "Unknown" there; from 22 on the fallback gives the
// same text.
const char* Util_GetWeaponName(uint8_t ucId) { return ucId < CountOf(kWeaponNames) ? kWeaponNames[ucId] : kUnknown; }

// Having a name does not make a model valid: 124 gives "Train" here, yet Util_IsValidVehicleModel
// refuses it.
const char* Util_GetVehicleName(uint16_t usModel) {
  if (usModel < kFirstModel || usModel > kLastModel) return kUnknown;
  return kVehicleNames[usModel - kFirstModel];
}

const char* Util_GetBodyPartName(uint8_t ucId) {
  return ucId < CountOf(kBodyPartNames) ? kBodyPartNames[ucId] : kUnknown;
}

// Numbers the models without gaps by leaving some out. Model 114 gives 24 and, with 115 left out,
// 116 gives 25; 126 gives 35, 142 gives 51 and 148 gives 56. A model left out gives 0, the same as
// model 90, so the result cannot show whether a model has an index of its own.
uint8_t Util_GetHandlingIndex(uint16_t usModel) {
  if (usModel >= 90 && usModel <= 114) return (uint8_t)(usModel - 90);
  if ((usModel >= 116 && usModel <= 123) || (usModel >= 126 && usModel <= 139) || (usModel >= 142 && usModel <= 146))
    return (uint8_t)(usModel - 91);
  if (usModel == 148) return 56;
  return 0;
}

// The handling store relies on this check before it turns a model into a slot. Models 115, 149 and
// 150 pass although their handling index is the fallback 0.
bool Util_IsValidVehicleModel(uint16_t usModel) {
  if (usModel < kFirstModel || usModel > kLastModel) return false;
  switch (usModel) {
    case 124:
    case 125:
    case 140:
    case 141:
    case 147: return false;
    default: return true;
  }
}

// Ids 0 to 12. The name table goes on to 21 because it also names causes of death.
bool Util_IsValidWeapon(uint8_t ucId) { return ucId < 13; }

bool Util_IsTurretVehicleModel(uint16_t usModel) { return usModel == 97 || usModel == 122; }

// Seat 0 is also the answer for a door that is not listed, so it does not prove that the door is a
// driver's door.
uint8_t Util_GetSeatFromDoor(uint8_t ucDoor) {
  switch (ucDoor) {
    case 11: return 1;
    case 12: return 2;
    case 16: return 3;
    default: return 0;  // 13, 14 and 15 are the driver's doors
  }
}

// Not a full inverse of Util_GetSeatFromDoor: door 13 gives seat 0, which gives door 15 back. For
// a seat above 3 the result is 0, which is none of the door numbers used here.
uint8_t Util_GetDoorFromSeat(uint8_t ucSeat) {
  switch (ucSeat) {
    case 0: return 15;
    case 1: return 11;
    case 2: return 12;
    case 3: return 16;
    default: return 0;
  }
}

// Looks at x alone. A point exactly on a border belongs to the lower number: x = 650 gives 1 and x
// = -120 gives 2.
uint8_t Util_GetIslandFromPosition(const Vector3& vecPosition) {
  if (vecPosition.x >= 650.0f) return 1;
  if (vecPosition.x >= -120.0f) return 2;
  return 3;
}

// The large areas come after the small ones inside them and catch what those leave over. The point
// (900, -600) lies in both Chinatown and Portland and gives "Chinatown", while (650, 0) lies in
// none of the smaller areas and gives "Portland". A new small area must therefore go above the
// large one around it.
const char* Util_GetDistrictName(float fX, float fY) {
  for (const District& d : kDistricts) {
    if (d.fMinX < fX && fX < d.fMaxX && d.fMinY < fY && fY < d.fMaxY) return d.szName;
  }
  return "Liberty City";
}

// The name may be longer than the alias: "Landstalker" matches "landstal" and gives 90. The result
// 0 can stand for no match because the models start at 90.
uint16_t Util_GetVehicleModelFromName(const char* szName) {
  if (!szName) return 0;
  int iFirst = tolower((unsigned char)szName[0]);
  // Turns away an empty name and one that starts with a digit or a sign. The aliases begin with
  // letters from a to y; one beginning with anything else would need this range widened.
  if (iFirst < 'a' || iFirst > 'y') return 0;
  for (const Alias& a : kVehicleAliases) {
    // Comparing the first letter spares the full comparison for most rows. Since no alias begins
    // another, at most one spelling fits and the row order does not matter here.
    if (a.szAlias[0] == iFirst && IsAliasPrefixOf(a.szAlias, szName)) return (uint16_t)a.iId;
  }
  return 0;
}

// A part of a weapon name is enough: "gun" is found in "Shotgun" and gives 4. A very short name
// may hit an early row, as "e" does with "Unarmed". No match is -1 because 0 is a real weapon id.
int Util_GetWeaponIdFromName(const char* szName) {
  if (!szName) return -1;
  for (const Alias& a : kWeaponAliases) {
    if (Util_ContainsNoCase(a.szAlias, szName)) return a.iId;
  }
  return -1;
}
