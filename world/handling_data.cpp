// The handling stores and the handling.cfg loader. A file line names a
// vehicle and gives its handling values in the game's column order; a line
// for a model that has a default record overwrites that record whole.
#include "world/handling_data.h"

#include <new>

#include "core/log.h"
#include "world/data_file.h"
#include "world/name_tables.h"

namespace {

// Keeps two stores of handling records: defaults found by model and custom records found by slot
// id. Loading puts the built-in rows into the default store first and then lets the file lines
// overwrite or add to them. A new custom record starts as a copy of its model's default, so the
// defaults should be loaded before custom records are made. The stores own their records, and
// Data_FreeHandling empties both and resets the counts and the free-slot hint.
const uint16_t kFirstModel = 90;
// Model 149 uses the record in model 103's slot.
const uint16_t kSharedModel = 149;
const uint16_t kSharedWithModel = 103;

// A null entry means the model has no default. The entry for 149 stays null, because that model is
// redirected to another slot.
CHandlingData* g_pDefaultHandling[MAX_DEFAULT_HANDLING];
CHandlingData* g_pCustomHandling[MAX_CUSTOM_HANDLING];
// The lowest id that may be free; MAX_CUSTOM_HANDLING when the store is full.
uint16_t g_usCustomHandlingFree = 0;

// One built-in row, in the column order of handling.cfg.
struct DefaultRow {
  uint16_t usModel;
  float fMass, fDimX, fDimY, fDimZ, fComX, fComY, fComZ;
  int32_t iPercentSubmerged;
  float fTractionMultiplier, fTractionLoss, fTractionBias;
  uint8_t ucGears;
  float fMaxVelocity, fEngineAcceleration;
  char cDriveType, cEngineType;
  float fBrakeDeceleration, fBrakeBias;
  int32_t iABS;
  float fSteeringLock, fSuspensionForce, fSuspensionDamping, fSeatOffset, fCollisionDamage;
  int32_t iMonetaryValue;
  float fSuspensionUpper, fSuspensionLower, fSuspensionBias;
  uint32_t uiFlags;
  uint8_t ucFrontLights, ucRearLights;
};

// The built-in rows known to this server; the other models' defaults come
// from handling.cfg.
const DefaultRow kDefaultRows[] = {
    {90,  1700.0f, 2.0f, 5.0f, 2.0f,  0.0f, 0.0f, 0.25f, 85,    0.85f, 0.85f, 0.51f, 5,    160.0f, 20.0f, '4',
     'D', 6.2f,    0.6f, 0,    35.0f, 2.0f, 0.1f, 0.27f, 0.35f, 25000, 0.25f, -0.1f, 0.5f, 0xC00B, 0,     1},
    {122, 18000.0f, 3.5f, 8.0f, 3.8f,  0.0f, 0.0f,  0.0f,  90,    0.75f,  0.8f,  0.5f,  4,    80.0f,  8.0f, '4',
     'D', 8.17f,    0.5f, 0,    20.0f, 1.8f, 0.05f, 1.12f, 0.01f, 110000, 0.35f, -0.1f, 0.5f, 0x4003, 0,    1},
    {131, 100.0f, 0.8f, 1.5f, 1.0f,  0.0f, 0.0f, -0.1f, 70,   1.1f, 0.75f, 0.5f,   1,    75.0f, 35.0f, '4',
     'E', 5.5f,   0.5f, 0,    25.0f, 1.6f, 0.1f, 0.2f,  1.0f, 500,  0.28f, -0.08f, 0.5f, 0x0,   0,     1},
};

// Models 103 and 149 both give slot 13, and 150 gives 60. The model must have passed
// Util_IsValidVehicleModel: one below 90 would wrap round to a huge unsigned index.
unsigned DefaultSlotOf(uint16_t usModel) {
  return (usModel == kSharedModel ? kSharedWithModel : usModel) - kFirstModel;
}

// Copies field by field because the row follows the file's column order and the record does not.
// The id and the handling index are left for Data_AddModelHandling to fill in. The caller owns the
// result, which is null when memory runs out.
CHandlingData* NewDefaultRecord(const DefaultRow& r) {
  CHandlingData* p = new (std::nothrow) CHandlingData;
  if (!p) return nullptr;
  p->m_usModel = r.usModel;
  p->m_fMass = r.fMass;
  p->m_vecDimensions = Vector3(r.fDimX, r.fDimY, r.fDimZ);
  p->m_vecCentreOfMass = Vector3(r.fComX, r.fComY, r.fComZ);
  p->m_iPercentSubmerged = r.iPercentSubmerged;
  p->m_fTractionMultiplier = r.fTractionMultiplier;
  p->m_fTractionLoss = r.fTractionLoss;
  p->m_fTractionBias = r.fTractionBias;
  p->m_ucNumberOfGears = r.ucGears;
  p->m_fMaxVelocity = r.fMaxVelocity;
  p->m_fEngineAcceleration = r.fEngineAcceleration;
  p->m_cDriveType = (int8_t)r.cDriveType;
  p->m_cEngineType = (int8_t)r.cEngineType;
  p->m_fBrakeDeceleration = r.fBrakeDeceleration;
  p->m_fBrakeBias = r.fBrakeBias;
  p->m_iABS = r.iABS;
  p->m_fSteeringLock = r.fSteeringLock;
  p->m_fSuspensionForceLevel = r.fSuspensionForce;
  p->m_fSuspensionDampingLevel = r.fSuspensionDamping;
  p->m_fSeatOffsetDistance = r.fSeatOffset;
  p->m_fCollisionDamageMultiplier = r.fCollisionDamage;
  p->m_iMonetaryValue = r.iMonetaryValue;
  p->m_fSuspensionUpperLimit = r.fSuspensionUpper;
  p->m_fSuspensionLowerLimit = r.fSuspensionLower;
  p->m_fSuspensionBias = r.fSuspensionBias;
  p->m_uiFlags = r.uiFlags;
  p->m_ucFrontLights = r.ucFrontLights;
  p->m_ucRearLights = r.ucRearLights;
  return p;
}

// Looks at the first character alone. A marker behind leading blanks gets past this test, but
// ParseLine then finds no vehicle with such a name and the line is dropped there.
bool IsSkippedLine(const char* szLine) {
  if (Data_IsBlankLine(szLine)) return true;
  switch (szLine[0]) {
    case ';':
    case '$':
    case '%':
    case '!': return true;
    default: return false;
  }
}

}  // namespace

uint16_t g_usDefaultHandlingCount = 0;
uint16_t g_usCustomHandlingCount = 0;

// Assigns the whole struct and puts the three identity fields back, so a handling value added
// later is copied without a change here. Without the restore a custom record would take on the
// default's id, model and flag.
void CHandlingData::CopyFrom(const CHandlingData& s) {
  uint16_t usId = m_usId, usModel = m_usModel;
  uint8_t ucDefault = m_ucDefault;
  *this = s;
  m_usId = usId;
  m_usModel = usModel;
  m_ucDefault = ucDefault;
}

// The result depends on the name alone. If a later column does not convert, that field and the
// ones after it keep the values they had, which are zeros in a new record. The order of the calls
// is the column order of the file and must not be changed to match the struct.
bool CHandlingData::ParseLine(const char* szLine) {
  CDataLineReader columns(szLine);
  // Starts empty so that a line without a word looks up an empty name, which gives model 0. Word
  // stops at a blank, so only the one-word aliases, such as "bfinject", can match here.
  char szName[16] = "";
  columns.Word(szName, sizeof(szName)).Float(m_fMass);
  columns.Float(m_vecDimensions.x).Float(m_vecDimensions.y).Float(m_vecDimensions.z);
  columns.Float(m_vecCentreOfMass.x).Float(m_vecCentreOfMass.y).Float(m_vecCentreOfMass.z);
  columns.Int(m_iPercentSubmerged);
  columns.Float(m_fTractionMultiplier).Float(m_fTractionLoss).Float(m_fTractionBias);
  columns.Int(m_ucNumberOfGears).Float(m_fMaxVelocity).Float(m_fEngineAcceleration);
  columns.Char(m_cDriveType).Char(m_cEngineType);
  columns.Float(m_fBrakeDeceleration).Float(m_fBrakeBias).Int(m_iABS);
  columns.Float(m_fSteeringLock).Float(m_fSuspensionForceLevel).Float(m_fSuspensionDampingLevel);
  columns.Float(m_fSeatOffsetDistance).Float(m_fCollisionDamageMultiplier).Int(m_iMonetaryValue);
  columns.Float(m_fSuspensionUpperLimit).Float(m_fSuspensionLowerLimit).Float(m_fSuspensionBias);
  // The lights are stored as character codes: a "1" in the file is 49.
  columns.Hex(m_uiFlags).Char(m_ucFrontLights).Char(m_ucRearLights);
  // A line beginning with "PONY" gives model 103 and handling index 13.
  m_usModel = Util_GetVehicleModelFromName(szName);
  m_ucHandlingIndex = Util_GetHandlingIndex(m_usModel);
  return m_usModel != 0;
}

CHandlingData* Data_GetHandling(uint16_t usId) {
  return usId < MAX_CUSTOM_HANDLING ? g_pCustomHandling[usId] : nullptr;
}

CHandlingData* Data_GetModelHandling(uint16_t usModel) {
  if (!Util_IsValidVehicleModel(usModel)) return nullptr;
  return g_pDefaultHandling[DefaultSlotOf(usModel)];
}

// On true the store owns the record and the caller must not free it; on false it still belongs to
// the caller.
bool Data_AddModelHandling(CHandlingData* pRecord) {
  if (!pRecord || !Util_IsValidVehicleModel(pRecord->m_usModel)) return false;
  unsigned slot = DefaultSlotOf(pRecord->m_usModel);
  // Taken from the model and not from the slot: a record for model 149 gets id 59 although it sits
  // in slot 13.
  pRecord->m_usId = (uint16_t)(pRecord->m_usModel - kFirstModel);
  pRecord->m_ucHandlingIndex = Util_GetHandlingIndex(pRecord->m_usModel);
  // Adding the stored record again must stop here, or the code below would free it and then keep a
  // pointer to freed memory.
  if (g_pDefaultHandling[slot] == pRecord) return true;
  if (g_pDefaultHandling[slot]) {
    delete g_pDefaultHandling[slot];  // replaced: the slot was counted already
  } else {
    ++g_usDefaultHandlingCount;
  }
  g_pDefaultHandling[slot] = pRecord;
  return true;
}

// The search starts at the hint because no id below it is free. With ids 0 to 2 in use the new
// record gets id 3 and the hint moves to 4, or further if 4 is taken.
CHandlingData* Data_NewHandling(uint16_t usModel) {
  uint16_t usId = g_usCustomHandlingFree;
  while (usId < MAX_CUSTOM_HANDLING && g_pCustomHandling[usId]) ++usId;
  if (usId >= MAX_CUSTOM_HANDLING) {
    g_usCustomHandlingFree = MAX_CUSTOM_HANDLING;
    return nullptr;
  }
  CHandlingData* pRecord = new (std::nothrow) CHandlingData(usId);
  // The hint is left as it was, since the slot is still free for a later try.
  if (!pRecord) return nullptr;
  g_pCustomHandling[usId] = pRecord;
  ++g_usCustomHandlingCount;
  uint16_t usNext = (uint16_t)(usId + 1);
  while (usNext < MAX_CUSTOM_HANDLING && g_pCustomHandling[usNext]) ++usNext;
  g_usCustomHandlingFree = usNext;
  // CopyFrom keeps the new id and the custom flag, and the model stays 0.
  if (const CHandlingData* pDefault = Data_GetModelHandling(usModel)) pRecord->CopyFrom(*pDefault);
  return pRecord;
}

// A second call replaces the records of the built-in models and frees the old ones, so pointers to
// those must not be kept across it.
void Data_LoadDefaultHandling() {
  for (const DefaultRow& row : kDefaultRows) {
    CHandlingData* pRecord = NewDefaultRecord(row);
    if (pRecord && !Data_AddModelHandling(pRecord)) delete pRecord;
  }
}

int Data_LoadHandlingFile() {
  Data_LoadDefaultHandling();
  FILE* pFile = Data_OpenFile("handling.cfg");
  // Without the file the result is 0, but the built-in defaults are already in place.
  if (!pFile) return 0;
  Log_WriteServerLog("Loading Handling Data...", 4);
  char szLine[DATA_LINE_SIZE];
  int iCount = 0;
  while (Data_ReadLine(pFile, szLine)) {
    if (IsSkippedLine(szLine)) continue;
    CHandlingData* pParsed = new (std::nothrow) CHandlingData;
    if (!pParsed) continue;
    if (!pParsed->ParseLine(szLine)) {
      delete pParsed;
      continue;
    }
    // Counts accepted lines and not models: two lines for one vehicle add 2.
    ++iCount;
    if (CHandlingData* pDefault = Data_GetModelHandling(pParsed->m_usModel)) {
      // Overwrites in place, so pointers to the default stay valid and the default count does not
      // change.
      pDefault->CopyFrom(*pParsed);
      // CopyFrom leaves the model alone, but a shared record can change hands: after a "toyz" line
      // the record in slot 13 carries model 149 instead of 103.
      pDefault->m_usModel = pParsed->m_usModel;
      delete pParsed;
    } else if (!Data_AddModelHandling(pParsed)) {
      delete pParsed;
    }
  }
  Log_WriteServerLog("Finished Loading Handling Data...", 4);
  fclose(pFile);
  return iCount;
}

// Every record pointer handed out before is dead after this. Clearing the entries makes lookups
// return null and lets the stores be filled again from id 0.
void Data_FreeHandling() {
  for (CHandlingData*& p : g_pDefaultHandling) {
    delete p;
    p = nullptr;
  }
  for (CHandlingData*& p : g_pCustomHandling) {
    delete p;
    p = nullptr;
  }
  g_usDefaultHandlingCount = 0;
  g_usCustomHandlingCount = 0;
  g_usCustomHandlingFree = 0;
}
