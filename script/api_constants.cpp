// The script API's integer constants, by group in registration order (260
// in all): part reasons, join refusals, ban types, vehicle add-ons, light
// states, doors, wheels, handling fields, marker types, body parts, weapon
// fields, limits, blip types, invalid ids, weapons, vehicle models,
// surfaces, keys, blip icons and garages.
#include "script/api.h"

namespace {

// Supplies the name and number rows that scripts read as global constants. Each group is an array
// ended by a row with a null name, and g_ScriptConstants lists the groups up to a null pointer.
// Bind_RegisterConstants hands that list to the root table's delegate, and Bind_FindConstant walks
// it in order when a script reads a global that the root table lacks. The first strcmp match wins,
// so a name must be unique across the groups, while values may repeat.
const SQScriptConstant kPartReason[] = {
    {"PARTREASON_DISCONNECTED", 0}, {"PARTREASON_TIMEOUT", 1}, {"PARTREASON_KICKED", 2},
    {"PARTREASON_BANNED", 3},       {"PARTREASON_CRASHED", 4}, {nullptr, 0},
};

const SQScriptConstant kJoinFail[] = {
    {"JOINFAIL_DUPNICK", 0}, {"JOINFAIL_VER", 1}, {"JOINFAIL_GAME", 2}, {"JOINFAIL_BUILD", 3}, {nullptr, 0},
};

// Numbering starts at 1, so the 0 that Bind_GetInteger gives for a non-number matches no ban type.
const SQScriptConstant kBanType[] = {
    {"BANTYPE_NAME", 1},
    {"BANTYPE_IP", 2},
    {"BANTYPE_QNID", 3},
    {nullptr, 0},
};

// The values go 0, 1, 2, 4 with no 3, so they cannot serve as consecutive indexes.
const SQScriptConstant kVehAddon[] = {
    {"VEHADDON_NONE", 0}, {"VEHADDON_HOSE", 1}, {"VEHADDON_CANNON", 2}, {"VEHADDON_BOATCANNON", 4}, {nullptr, 0},
};

const SQScriptConstant kLightState[] = {
    {"LIGHTSTATE_AUTO", 0},
    {"LIGHTSTATE_OFF", 1},
    {"LIGHTSTATE_ON", 2},
    {nullptr, 0},
};

// The values have a gap: 11 and 12 are the passenger side, 15 and 16 the driver side, and 13 and
// 14 have no name.
const SQScriptConstant kDoor[] = {
    {"DOOR_PASSENGER", 11}, {"DOOR_PASSENGERREAR", 12}, {"DOOR_DRIVER", 15}, {"DOOR_DRIVERREAR", 16}, {nullptr, 0},
};

// The left wheels come first, front before rear, then the right ones: rear right is 3, not front
// right.
const SQScriptConstant kWheel[] = {
    {"WHEEL_FRONTLEFT", 0}, {"WHEEL_REARLEFT", 1}, {"WHEEL_FRONTRIGHT", 2}, {"WHEEL_REARRIGHT", 3}, {nullptr, 0},
};

const SQScriptConstant kWheelStatus[] = {
    {"WHEELSTATUS_OK", 0},
    {"WHEELSTATUS_FLAT", 1},
    {"WHEELSTATUS_FUCKED", 2},
    {nullptr, 0},
};

// The field numbers run from 0 to 26 without a gap. HANDLING_MASS is 0, the same number
// Bind_GetInteger gives for a non-number, so a zero alone does not show that a valid field was
// passed.
const SQScriptConstant kHandling[] = {
    {"HANDLING_MASS", 0},
    {"HANDLING_DIMENSIONS", 1},
    {"HANDLING_CENTREOFMASS", 2},
    {"HANDLING_PERCENTSUBMERGED", 3},
    {"HANDLING_TRACTIONMULTIPLIER", 4},
    {"HANDLING_DRIVETYPE", 5},
    {"HANDLING_ENGINETYPE", 6},
    {"HANDLING_NUMBEROFGEARS", 7},
    {"HANDLING_ENGINEACCELERATION", 8},
    {"HANDLING_MAXVELOCITY", 9},
    {"HANDLING_BRAKEDECELERATION", 10},
    {"HANDLING_BRAKEBIAS", 11},
    {"HANDLING_ABS", 12},
    {"HANDLING_STEERINGLOCK", 13},
    {"HANDLING_TRACTIONLOSS", 14},
    {"HANDLING_TRACTIONBIAS", 15},
    {"HANDLING_SUSPENSIONFORCELEVEL", 16},
    {"HANDLING_SUSPENSIONDAMPINGLEVEL", 17},
    {"HANDLING_SUSPENSIONUPPERLIMIT", 18},
    {"HANDLING_SUSPENSIONLOWERLIMIT", 19},
    {"HANDLING_SUSPENSIONBIAS", 20},
    {"HANDLING_COLLISIONDAMAGEMULTIPLIER", 21},
    {"HANDLING_FLAGS", 22},
    {"HANDLING_SEATOFFSETDISTANCE", 23},
    {"HANDLING_MONETARYVALUE", 24},
    {"HANDLING_FRONTLIGHTS", 25},
    {"HANDLING_REARLIGHTS", 26},
    {nullptr, 0},
};

const SQScriptConstant kMarkerType[] = {
    {"MARKER_TYPE_BOTH", 0},
    {"MARKER_TYPE_PLAYER", 1},
    {"MARKER_TYPE_VEHICLE", 2},
    {nullptr, 0},
};

// The rows are not in value order: the head is 6 and 1 has no name. Look a part up by its value,
// not by its row position.
const SQScriptConstant kBodyPart[] = {
    {"BODYPART_BODY", 0},
    {"BODYPART_HEAD", 6},
    {"BODYPART_LEFTARM", 2},
    {"BODYPART_RIGHTARM", 3},
    {"BODYPART_LEFTLEG", 4},
    {"BODYPART_RIGHTLEG", 5},
    {nullptr, 0},
};

// Unlike the handling fields these start at 1 and run to 13, so 0 names no weapon field.
const SQScriptConstant kWeaponInfo[] = {
    {"WEAPONINFO_FIRETYPE", 1}, {"WEAPONINFO_FIRERATE", 2},
    {"WEAPONINFO_RELOAD", 3},   {"WEAPONINFO_CLIPAMMO", 4},
    {"WEAPONINFO_DAMAGE", 5},   {"WEAPONINFO_FLAGS", 6},
    {"WEAPONINFO_RANGE", 7},    {"WEAPONINFO_SPEED", 8},
    {"WEAPONINFO_RADIUS", 9},   {"WEAPONINFO_LIFESPAN", 10},
    {"WEAPONINFO_SPREAD", 11},  {"WEAPONINFO_FIREOFFSET", 12},
    {"WEAPONINFO_MODELID", 13}, {nullptr, 0},
};

// These rows only publish numbers to scripts and enforce nothing themselves, so a changed limit
// has to be changed here as well. The two CLIENT rows (100) are lower than the matching
// MAX_CHECKPOINTS and MAX_SPHERES (250).
const SQScriptConstant kMax[] = {
    {"MAX_PLAYERS", 128},
    {"MAX_VEHICLES", 2500},
    {"MAX_OBJECTS", 5000},
    {"MAX_PICKUPS", 5000},
    {"MAX_CHECKPOINTS", 250},
    {"MAX_SPHERES", 250},
    {"MAX_CLIENTCHECKPOINTS", 100},
    {"MAX_CLIENTSPHERES", 100},
    {"MAX_SPAWNCLASSES", 150},
    {"MAX_SPAWNCLASS_WEAPONS", 12},
    {"MAX_SOUNDS", 1000},
    {"MAX_SPRITES", 1000},
    {nullptr, 0},
};

const SQScriptConstant kBlipType[] = {
    {"BLIPTYPE_NONE", 0}, {"BLIPTYPE_ARROWONLY", 1}, {"BLIPTYPE_BLIPONLY", 2}, {"BLIPTYPE_BLIPWITHARROW", 3},
    {nullptr, 0},
};

// The number is the same 255 that the invalid ids use, so only the context tells the two meanings
// apart.
const SQScriptConstant kVirtualWorld[] = {
    {"SHARED_VIRTUAL_WORLD", 255},
    {nullptr, 0},
};

// The three names share the value 255, which lies above MAX_PLAYERS (128). Lookup goes by name, so
// the repeated value does no harm.
const SQScriptConstant kInvalid[] = {
    {"INVALID_PLAYER_ID", 255},
    {"INVALID_TEAM_ID", 255},
    {"INVALID_TRAIN_ID", 255},
    {nullptr, 0},
};

// The values are contiguous from 0 to 12 and then sparse: 16, 18, 20 and 21. Code that loops over
// weapons by number must expect the unnamed values between them.
const SQScriptConstant kWeapon[] = {
    {"WEP_FIST", 0},         {"WEP_BAT", 1},      {"WEP_COLT45", 2},
    {"WEP_UZI", 3},          {"WEP_SHOTGUN", 4},  {"WEP_AK47", 5},
    {"WEP_M16", 6},          {"WEP_SNIPER", 7},   {"WEP_ROCKETLAUNCHER", 8},
    {"WEP_FLAMETHROWER", 9}, {"WEP_MOLOTOV", 10}, {"WEP_GRENADE", 11},
    {"WEP_BOMB", 12},        {"WEP_VEHICLE", 16}, {"WEP_EXPLOSION", 18},
    {"WEP_DROWNED", 20},     {"WEP_FALL", 21},    {nullptr, 0},
};

// The model numbers run from 90 to 150 without a gap, 61 in all. A row's index is therefore the
// model minus 90: VEH_TAXI, 110, stands at index 20.
const SQScriptConstant kVehicle[] = {
    {"VEH_LANDSTALKER", 90},  {"VEH_IDAHO", 91},      {"VEH_STINGER", 92},
    {"VEH_LINERUNNER", 93},   {"VEH_PERENIAL", 94},   {"VEH_SENTINEL", 95},
    {"VEH_PATRIOT", 96},      {"VEH_FIRETRUCK", 97},  {"VEH_TRASHMASTER", 98},
    {"VEH_STRETCH", 99},      {"VEH_MANANA", 100},    {"VEH_INFERNUS", 101},
    {"VEH_BLISTA", 102},      {"VEH_PONY", 103},      {"VEH_MULE", 104},
    {"VEH_CHEETAH", 105},     {"VEH_AMBULANCE", 106}, {"VEH_FBICAR", 107},
    {"VEH_MOONBEAM", 108},    {"VEH_ESPERANTO", 109}, {"VEH_TAXI", 110},
    {"VEH_KURUMA", 111},      {"VEH_BOBCAT", 112},    {"VEH_MRWHOOPEE", 113},
    {"VEH_BFINJECTION", 114}, {"VEH_CORPSE", 115},    {"VEH_POLICE", 116},
    {"VEH_ENFORCER", 117},    {"VEH_SECURICAR", 118}, {"VEH_BANSHEE", 119},
    {"VEH_PREDATOR", 120},    {"VEH_BUS", 121},       {"VEH_RHINO", 122},
    {"VEH_BARRACKS", 123},    {"VEH_TRAIN", 124},     {"VEH_CHOPPER", 125},
    {"VEH_DODO", 126},        {"VEH_COACH", 127},     {"VEH_CABBIE", 128},
    {"VEH_STALLION", 129},    {"VEH_RUMPO", 130},     {"VEH_RCBANDIT", 131},
    {"VEH_BELLYUP", 132},     {"VEH_MRWONGS", 133},   {"VEH_MAFIASENTINEL", 134},
    {"VEH_YARDIELOBO", 135},  {"VEH_YAKUZA", 136},    {"VEH_DIABLOS", 137},
    {"VEH_COLUMBIAN", 138},   {"VEH_HOODS", 139},     {"VEH_AIRTRAIN", 140},
    {"VEH_DEADDODO", 141},    {"VEH_SPEEDER", 142},   {"VEH_REEFER", 143},
    {"VEH_PANLANTIC", 144},   {"VEH_FLATBED", 145},   {"VEH_YANKEE", 146},
    {"VEH_ESCAPE", 147},      {"VEH_BORGNINE", 148},  {"VEH_TOYZ", 149},
    {"VEH_GHOST", 150},       {nullptr, 0},
};

// Each value is five times the first surface's number plus the second's, counting rubber 0, hard
// 1, road 2, loose 3 and wet 4. SURFACE_WET_ROAD is 4 * 5 + 2 = 22. Each pair is listed once with
// the higher number first, which is why values such as 1 to 4 and 7 to 9 have no name.
const SQScriptConstant kSurface[] = {
    {"SURFACE_RUBBER_RUBBER", 0}, {"SURFACE_HARD_RUBBER", 5},
    {"SURFACE_HARD_HARD", 6},     {"SURFACE_ROAD_RUBBER", 10},
    {"SURFACE_ROAD_HARD", 11},    {"SURFACE_ROAD_ROAD", 12},
    {"SURFACE_LOOSE_RUBBER", 15}, {"SURFACE_LOOSE_HARD", 16},
    {"SURFACE_LOOSE_ROAD", 17},   {"SURFACE_LOOSE_LOOSE", 18},
    {"SURFACE_WET_RUBBER", 20},   {"SURFACE_WET_HARD", 21},
    {"SURFACE_WET_ROAD", 22},     {"SURFACE_WET_LOOSE", 23},
    {"SURFACE_WET_WET", 24},      {nullptr, 0},
};

// Each value is a single bit, so several keys fit in one integer: 4 + 8 = 12 is fire and sprint on
// foot. The on-foot and in-car names share the bits 4, 8, 16, 32, 64, 128 and 1024, so the same 12
// reads as fire and forward in a car. A test needs to know which of the two states the player is
// in.
const SQScriptConstant kKey[] = {
    {"KEY_ONFOOT_LOOKBEHIND", 1}, {"KEY_ONFOOT_FIRE", 4},
    {"KEY_ONFOOT_SPRINT", 8},     {"KEY_ONFOOT_ENTERVEHICLE", 16},
    {"KEY_ONFOOT_JUMP", 32},      {"KEY_ONFOOT_RIGHT", 64},
    {"KEY_ONFOOT_LEFT", 128},     {"KEY_ONFOOT_BACKWARD", 256},
    {"KEY_ONFOOT_FORWARD", 512},  {"KEY_ONFOOT_AIM", 1024},
    {"KEY_INCAR_HORN", 2},        {"KEY_INCAR_FIRE", 4},
    {"KEY_INCAR_FORWARD", 8},     {"KEY_INCAR_EXITVEHICLE", 16},
    {"KEY_INCAR_BACKWARD", 32},   {"KEY_INCAR_RIGHT", 64},
    {"KEY_INCAR_LEFT", 128},      {"KEY_INCAR_HANDBRAKE", 1024},
    {"KEY_INCAR_RADIO", 2048},    {"KEY_INCAR_LOOKRIGHT", 4096},
    {"KEY_INCAR_LOOKLEFT", 8192}, {nullptr, 0},
};

// The icons run from 0 to 20 without a gap, and 0 is BLIP_NONE.
const SQScriptConstant kBlip[] = {
    {"BLIP_NONE", 0},   {"BLIP_ASUKA", 1},  {"BLIP_8BALL", 2},       {"BLIP_CAT", 3},       {"BLIP_CENTRE", 4},
    {"BLIP_COPCAR", 5}, {"BLIP_DONALD", 6}, {"BLIP_EIGHT", 7},       {"BLIP_BLUEPHONE", 8}, {"BLIP_REDPHONE", 9},
    {"BLIP_JOEY", 10},  {"BLIP_KENJI", 11}, {"BLIP_GREENPHONE", 12}, {"BLIP_LUIGI", 13},    {"BLIP_NORTH", 14},
    {"BLIP_RAY", 15},   {"BLIP_SAL", 16},   {"BLIP_HOME", 17},       {"BLIP_PNS", 18},      {"BLIP_TONY", 19},
    {"BLIP_AMMU", 20},  {nullptr, 0},
};

// Garages are numbered from 1 to 26, so a row's index is one less than its value and 0 names no
// garage.
const SQScriptConstant kGarage[] = {
    {"PORTLAND_HIDEOUT_GARAGE", 1},    {"PORTLAND_IE_GARAGE", 2},         {"PORTLAND_BOMBSHOP_GARAGE", 3},
    {"PORTLAND_PAYNSPRAY_GARAGE", 4},  {"SALVATORES_GARAGE", 5},          {"SECURICAR_GARAGE", 6},
    {"LUIGIS_LOCKUP_GARAGE", 7},       {"STAUNTON_HIDEOUT_GARAGE", 8},    {"STAUNTON_BOMSHOP_GARAGE", 9},
    {"STAUNTON_PAYNSPRAY_GARAGE", 10}, {"RAY_LOCKUP_GARAGE", 11},         {"WITSEC_HOUSE_GARAGE", 12},
    {"KENJI_LOCKUP_GARAGE", 13},       {"COLUMBIAN_GARAGE_1", 14},        {"COLUMBIAN_GARAGE_2", 15},
    {"COLUMBIAN_GARAGE_3", 16},        {"COLUMBIAN_GARAGE_4", 17},        {"COLUMBIAN_GARAGE_5", 18},
    {"YARDIE_LOCKUP_GARAGE", 19},      {"SHORESIDE_HIDEOUT_GARAGE", 20},  {"SSV_PAYNSPRAY_GARAGE", 21},
    {"SSV_BOMBSHOP_GARAGE", 22},       {"SHORESIDE_IE_GARAGE", 23},       {"HOODS_DEFUSAL_GARAGE", 24},
    {"PLATINUM_DROPOFF_GARAGE", 25},   {"DONALD_LOVES_STASH_GARAGE", 26}, {nullptr, 0},
};

}  // namespace

// A new group takes effect only once it is listed here, ahead of the closing nullptr that stops
// Bind_FindConstant. The address of this array is kept as the free variable of the _get and _set
// natives, so it must outlive every VM it is registered in.
const SQScriptConstant* const g_ScriptConstants[] = {
    kPartReason, kJoinFail,   kBanType,  kVehAddon,   kLightState, kDoor,     kWheel,        kWheelStatus,
    kHandling,   kMarkerType, kBodyPart, kWeaponInfo, kMax,        kBlipType, kVirtualWorld, kInvalid,
    kWeapon,     kVehicle,    kSurface,  kKey,        kBlip,       kGarage,   nullptr,
};
