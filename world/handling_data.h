// Vehicle handling: one default record per model (built-in rows overridden
// from handling.cfg) and up to 2500 custom records, each a copy of a model's
// defaults made when a script changes the handling of one vehicle.
#ifndef WORLD_HANDLING_DATA_H
#define WORLD_HANDLING_DATA_H

#include <stdint.h>

#include "core/vector.h"

#define MAX_DEFAULT_HANDLING 212  // indexed by model - 90
#define MAX_CUSTOM_HANDLING 2500

struct CHandlingData {
  uint16_t m_usId = 0;  // custom: its slot id; default: model - 90
  uint16_t m_usModel = 0;  // stays 0 in a custom record
  uint8_t m_ucHandlingIndex = 0;
  // The handling values, in the order of their script field numbers 0 to 26.
  float m_fMass = 0.0f;
  Vector3 m_vecDimensions;
  Vector3 m_vecCentreOfMass;
  int32_t m_iPercentSubmerged = 0;
  float m_fTractionMultiplier = 0.0f;
  int8_t m_cDriveType = 0;
  int8_t m_cEngineType = 0;
  uint8_t m_ucNumberOfGears = 0;
  float m_fEngineAcceleration = 0.0f;
  float m_fMaxVelocity = 0.0f;
  float m_fBrakeDeceleration = 0.0f;
  float m_fBrakeBias = 0.0f;
  int32_t m_iABS = 0;
  float m_fSteeringLock = 0.0f;
  float m_fTractionLoss = 0.0f;
  float m_fTractionBias = 0.0f;
  float m_fSuspensionForceLevel = 0.0f;
  float m_fSuspensionDampingLevel = 0.0f;
  float m_fSuspensionUpperLimit = 0.0f;
  float m_fSuspensionLowerLimit = 0.0f;
  float m_fSuspensionBias = 0.0f;
  float m_fCollisionDamageMultiplier = 0.0f;
  uint32_t m_uiFlags = 0;
  float m_fSeatOffsetDistance = 0.0f;
  int32_t m_iMonetaryValue = 0;
  uint8_t m_ucFrontLights = 0;
  uint8_t m_ucRearLights = 0;
  uint8_t m_ucDefault = 1;  // 1 in model defaults, 0 in custom records

  // A default record (or one being parsed): all zero, default flag 1.
  CHandlingData() {}
  // A custom record with that id: all zero, default flag 0.
  explicit CHandlingData(uint16_t usId) : m_usId(usId), m_ucDefault(0) {}

  // Copies the handling index and every handling value; the id, the model
  // and the default flag stay.
  void CopyFrom(const CHandlingData& source);
  // Fills the record from one handling.cfg line; true when its name names a
  // vehicle model.
  bool ParseLine(const char* szLine);
};

extern uint16_t g_usDefaultHandlingCount;
extern uint16_t g_usCustomHandlingCount;

// The custom record with that id; null above 2499 or for an empty slot.
CHandlingData* Data_GetHandling(uint16_t usId);
// The model's default record; null when the model is not valid or has none.
// Models 103 and 149 share one record.
CHandlingData* Data_GetModelHandling(uint16_t usModel);
// Makes a parsed record the default of its model; false (nothing stored)
// when the model is not valid for handling. A record it replaces is freed.
bool Data_AddModelHandling(CHandlingData* pRecord);
// A new custom record holding the model's defaults (all zero without them);
// null when all 2500 ids are used or memory runs out.
CHandlingData* Data_NewHandling(uint16_t usModel);
void Data_LoadDefaultHandling();
// Builds the built-in defaults, then reads handling.cfg over them; gives the
// number of file lines used.
int Data_LoadHandlingFile();
// Frees every default and custom record.
void Data_FreeHandling();

#endif
