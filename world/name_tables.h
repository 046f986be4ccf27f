// Constant knowledge of the game's world: names of weapons, vehicle models,
// body parts and districts, the valid models and weapons, seats and doors,
// the handling index of a model and name-to-id matching.
#ifndef WORLD_NAME_TABLES_H
#define WORLD_NAME_TABLES_H

#include <stdint.h>

#include "core/vector.h"

// "Unknown" for ids outside the tables.
const char* Util_GetWeaponName(uint8_t ucId);
const char* Util_GetVehicleName(uint16_t usModel);
const char* Util_GetBodyPartName(uint8_t ucId);

// The position of the model's record in the game's handling list; 0 for
// models without one.
uint8_t Util_GetHandlingIndex(uint16_t usModel);

bool Util_IsValidVehicleModel(uint16_t usModel);
bool Util_IsValidWeapon(uint8_t ucId);
bool Util_IsTurretVehicleModel(uint16_t usModel);

uint8_t Util_GetSeatFromDoor(uint8_t ucDoor);
uint8_t Util_GetDoorFromSeat(uint8_t ucSeat);

// 1, 2 or 3 by the x coordinate alone.
uint8_t Util_GetIslandFromPosition(const Vector3& vecPosition);

// The first district whose rectangle holds the point strictly inside;
// "Liberty City" when none does.
const char* Util_GetDistrictName(float fX, float fY);

// The model whose alias is a prefix of the name (any letter case); 0 for none.
uint16_t Util_GetVehicleModelFromName(const char* szName);
// The first weapon alias that contains the name (any letter case); -1 for none.
int Util_GetWeaponIdFromName(const char* szName);

#endif
