// The car colour palette and the per-model colour pair sets, with their
// loader. carcols.dat has a palette section (one "r,g,b" line per colour
// number, in order) and a set section (a vehicle name, a comma, then
// "colour1,colour2" pairs separated by spaces), each closed by an "end" line.
#include "world/car_colours.h"

#include <new>
#include <stdlib.h>
#include <string.h>

#include "core/log.h"
#include "world/data_file.h"
#include "world/name_tables.h"
#include "world/world_utilities.h"

namespace {

// Fills two tables of heap-allocated records, palette colours by number and colour pair sets by
// vehicle model, from carcols.dat or from the built-in arrays when the file cannot be opened.
// ReadSection feeds the lines of one section to a parser, which creates a record through the same
// Data_New functions the defaults use, and then fills it in. Those functions own the slot and
// counter bookkeeping, and the Data_Free functions empty the tables and zero the counters.
const uint16_t kFirstSetModel = 90;
// Tokens of a set line that are looked at (the name's token included).
const int kMaxSetLineTokens = 24;

// Both tables start out all null and own what they point to; a null slot means no entry. Pointers
// handed out by the getters die when the slot is replaced or freed.
CCarPaletteColour* g_pCarPalette[MAX_CAR_PALETTE_COLOURS];
CCarColourSet* g_pCarColourSets[MAX_CAR_COLOUR_SETS];

struct RGB {
  uint8_t r, g, b;
};

// Colour numbers 0 to 94.
const RGB kDefaultPalette[] = {
    {5, 5, 5},       {245, 245, 245}, {42, 119, 161},  {179, 54, 58},   {38, 55, 57},  // 0-4
    {134, 68, 110},  {243, 237, 71},  {76, 117, 183},  {102, 114, 146}, {94, 112, 114},  // 5-9
    {53, 34, 36},    {90, 33, 36},    {102, 43, 43},   {99, 50, 46},    {132, 40, 39},  // 10-14
    {138, 58, 66},   {104, 39, 49},   {139, 60, 68},   {158, 47, 43},   {163, 58, 47},  // 15-19
    {210, 86, 51},   {146, 86, 53},   {244, 114, 58},  {211, 87, 51},   {226, 90, 89},  // 20-24
    {119, 42, 37},   {225, 119, 67},  {196, 70, 54},   {225, 120, 68},  {195, 89, 56},  // 25-29
    {70, 72, 64},    {116, 119, 97},  {117, 119, 99},  {145, 138, 61},  {148, 140, 102},  // 30-34
    {153, 141, 121}, {216, 165, 52},  {201, 189, 125}, {201, 197, 145}, {212, 200, 78},  // 35-39
    {26, 51, 46},    {36, 47, 43},    {29, 55, 63},    {60, 74, 59},    {45, 80, 55},  // 40-44
    {58, 108, 96},   {58, 98, 60},    {124, 162, 130}, {76, 82, 78},    {86, 119, 91},  // 45-49
    {28, 70, 80},    {72, 94, 132},   {28, 39, 69},    {31, 52, 104},   {43, 72, 120},  // 50-54
    {71, 92, 131},   {68, 124, 146},  {61, 103, 171},  {75, 125, 130},  {128, 176, 183},  // 55-59
    {61, 35, 51},    {28, 41, 72},    {52, 57, 65},    {64, 69, 76},    {74, 45, 43},  // 60-64
    {86, 62, 51},    {65, 70, 76},    {103, 39, 49},   {131, 90, 117},  {134, 133, 135},  // 65-69
    {23, 23, 23},    {46, 46, 46},    {69, 69, 69},    {92, 92, 92},    {115, 115, 115},  // 70-74
    {138, 138, 138}, {161, 161, 161}, {184, 184, 184}, {207, 207, 207}, {230, 230, 230},  // 75-79
    {170, 175, 170}, {106, 115, 107}, {170, 175, 170}, {187, 190, 181}, {187, 190, 181},  // 80-84
    {106, 111, 112}, {96, 99, 95},    {106, 115, 107}, {170, 175, 170}, {187, 190, 181},  // 85-89
    {33, 41, 43},    {52, 56, 66},    {65, 70, 72},    {78, 89, 96},    {65, 69, 76},  // 90-94
};

// The count is needed because unused pairs are zero, and {0, 0} is also a real pair, as in the row
// for model 137. The longest rows, 109 and 131, fill all 9 places.
struct DefaultSet {
  uint8_t ucModel;
  uint8_t ucCount;
  uint8_t ucPairs[9][2];
};

// Models without a row, such as 122 to 126, get no default set, so looking one up gives null
// unless something else created it.
const DefaultSet kDefaultSets[] = {
    {90, 8, {{11, 73}, {18, 74}, {23, 75}, {41, 76}, {64, 73}, {52, 74}, {56, 75}, {32, 76}}},
    {91, 8, {{15, 79}, {49, 38}, {69, 79}, {45, 79}, {51, 1}, {66, 70}, {56, 70}, {12, 1}}},
    {92, 8, {{53, 73}, {42, 74}, {56, 75}, {10, 76}, {63, 77}, {28, 76}, {14, 75}, {67, 74}}},
    {93, 8, {{13, 76}, {28, 77}, {63, 78}, {42, 76}, {54, 77}, {39, 78}, {11, 76}, {60, 77}}},
    {94, 8, {{18, 1}, {37, 1}, {55, 1}, {58, 1}, {23, 1}, {47, 1}, {66, 1}, {31, 1}}},
    {95, 8, {{51, 73}, {61, 74}, {41, 75}, {11, 76}, {64, 77}, {40, 76}, {39, 75}, {10, 74}}},
    {96, 8, {{70, 74}, {34, 75}, {59, 76}, {36, 77}, {49, 78}, {48, 76}, {43, 77}, {45, 78}}},
    {97, 1, {{3, 1}}},
    {98, 1, {{1, 75}}},
    {99, 4, {{72, 72}, {1, 1}, {75, 75}, {78, 78}}},
    {100, 8, {{58, 1}, {69, 1}, {22, 1}, {18, 1}, {32, 1}, {45, 1}, {13, 1}, {34, 1}}},
    {101, 8, {{10, 73}, {12, 74}, {42, 75}, {50, 73}, {57, 74}, {61, 75}, {54, 73}, {13, 74}}},
    {102, 8, {{24, 72}, {34, 73}, {44, 74}, {54, 75}, {64, 72}, {57, 73}, {48, 74}, {26, 75}}},
    {103, 8, {{1, 74}, {23, 76}, {39, 77}, {45, 78}, {61, 75}, {59, 76}, {33, 75}, {14, 73}}},
    {104, 8, {{22, 77}, {32, 76}, {42, 75}, {52, 74}, {62, 73}, {72, 76}, {78, 75}, {1, 74}}},
    {105, 7, {{53, 77}, {15, 77}, {12, 77}, {41, 77}, {72, 77}, {61, 77}, {51, 77}}},
    {106, 1, {{1, 3}}},
    {107, 1, {{71, 73}}},
    {108, 8, {{12, 75}, {23, 76}, {32, 77}, {43, 78}, {52, 75}, {63, 76}, {53, 77}, {66, 78}}},
    {109, 9, {{28, 28}, {18, 18}, {38, 38}, {59, 59}, {69, 69}, {49, 49}, {75, 75}, {41, 41}, {22, 22}}},
    {110, 3, {{6, 75}, {6, 73}, {6, 76}}},
    {111, 8, {{51, 1}, {57, 1}, {45, 1}, {34, 1}, {65, 1}, {14, 1}, {12, 1}, {26, 1}}},
    {112, 8, {{55, 1}, {65, 1}, {45, 1}, {35, 1}, {24, 1}, {58, 1}, {67, 1}, {14, 1}}},
    {113, 5, {{1, 16}, {1, 56}, {1, 66}, {1, 53}, {1, 67}}},
    {114, 8, {{54, 88}, {67, 79}, {13, 89}, {63, 39}, {32, 1}, {51, 78}, {12, 39}, {40, 38}}},
    {115, 1, {{83, 75}}},
    {116, 1, {{0, 1}}},
    {117, 1, {{0, 1}}},
    {118, 1, {{4, 75}}},
    {119, 8, {{54, 1}, {14, 1}, {52, 1}, {61, 1}, {43, 1}, {51, 1}, {12, 1}, {11, 1}}},
    {120, 1, {{2, 1}}},
    {121, 8, {{19, 82}, {31, 82}, {45, 82}, {58, 82}, {64, 82}, {73, 82}, {34, 82}, {24, 82}}},
    {127, 8, {{56, 75}, {75, 79}, {13, 76}, {44, 27}, {67, 77}, {55, 52}, {21, 26}, {74, 15}}},
    {128, 1, {{6, 76}}},
    {129, 8, {{61, 39}, {51, 39}, {42, 1}, {14, 1}, {17, 0}, {25, 0}, {66, 29}, {47, 29}}},
    {130, 8, {{30, 73}, {16, 72}, {1, 75}, {18, 74}, {42, 73}, {60, 72}, {57, 75}, {48, 74}}},
    {131, 9, {{17, 0}, {28, 0}, {38, 0}, {46, 0}, {41, 0}, {57, 0}, {67, 0}, {64, 0}, {54, 0}}},
    {132, 8, {{19, 73}, {31, 74}, {45, 75}, {58, 76}, {64, 77}, {73, 76}, {34, 75}, {24, 74}}},
    {133, 8, {{17, 73}, {22, 74}, {37, 75}, {46, 76}, {57, 77}, {68, 76}, {32, 75}, {47, 74}}},
    {134, 1, {{72, 75}}},
    {135, 1, {{11, 75}}},
    {136, 1, {{76, 14}}},
    {137, 1, {{0, 0}}},
    {138, 1, {{54, 76}}},
    {139, 1, {{9, 73}}},
    {142, 2, {{1, 15}, {1, 53}}},
    {143, 4, {{12, 35}, {50, 32}, {40, 26}, {66, 36}}},
    {144, 1, {{72, 75}}},
    {146, 8, {{25, 72}, {36, 73}, {48, 74}, {59, 72}, {67, 73}, {34, 74}, {24, 72}, {18, 73}}},
    {148, 1, {{12, 73}}},
    {149, 1, {{8, 75}}},
    {150, 1, {{0, 2}}},
};

// Copies the field that starts at p and ends at one of the stop characters
// (or the end of the text), cut to its first 3 characters. Returns the end.
const char* CopyField(const char* p, const char* szStops, char* szField) {
  size_t n = 0;
  // The test for the terminator must come first, because strchr also finds the terminating zero of
  // the stop string.
  for (; *p && !strchr(szStops, *p); ++p) {
    // Longer fields are cut, but the scan still runs on to the stop character, so the next field
    // starts in the right place: "1234,7" gives "123" and returns the comma. The caller's buffer
    // needs 4 bytes.
    if (n < 3) szField[n++] = *p;
  }
  szField[n] = '\0';
  return p;
}

// "r,g,b": blue ends at a comma or a tab, so a line feed right after a short
// blue value stays in the field and the line is not numeric.
void ParsePaletteLine(const char* szLine) {
  if (Util_CountTokens(szLine, ',') < 3) return;
  char szRed[4], szGreen[4], szBlue[4];
  const char* p = CopyField(szLine, ",", szRed);
  // Steps over the comma, but stays put at the end of the text, so that a missing field is read as
  // empty and not from beyond the terminator.
  p = CopyField(*p ? p + 1 : p, ",", szGreen);
  CopyField(*p ? p + 1 : p, ",\t", szBlue);
  if (!Util_IsNumeric(szRed) || !Util_IsNumeric(szGreen) || !Util_IsNumeric(szBlue)) return;
  // The slot is taken only after the three fields have passed the test. A rejected line therefore
  // uses up no colour number, and the next good line gets it.
  CCarPaletteColour* pColour = Data_AddCarPaletteColour();
  if (!pColour) return;
  // With 3 characters at most, atoi cannot overflow. The cast keeps the low eight bits, so 300 is
  // stored as 44.
  pColour->m_ucRed = (uint8_t)atoi(szRed);
  pColour->m_ucGreen = (uint8_t)atoi(szGreen);
  pColour->m_ucBlue = (uint8_t)atoi(szBlue);
}

// "name, c1,c2 c1,c2 ...": the pairs are the n - 1 space-separated tokens
// after the first comma, n being the line's own token count.
void ParseSetLine(const char* szLine) {
  int iTokens = Util_CountTokens(szLine, ' ');
  if (iTokens < 2) return;
  // At most 23 pairs are read from one line, well under the 50 a set can hold.
  if (iTokens > kMaxSetLineTokens) iTokens = kMaxSetLineTokens;

  char szName[32];
  const char* pComma = strchr(szLine, ',');
  size_t nameLength = pComma ? (size_t)(pComma - szLine) : strlen(szLine);
  if (nameLength > sizeof(szName) - 1) nameLength = sizeof(szName) - 1;
  memcpy(szName, szLine, nameLength);
  szName[nameLength] = '\0';
  uint16_t usModel = Util_GetVehicleModelFromName(szName);
  if (usModel == 0) return;
  // The model's set is replaced before the pairs are read, so a second line for the same model
  // discards the pairs of the first instead of adding to them.
  CCarColourSet* pSet = Data_NewCarColourSet((uint8_t)usModel);
  if (!pSet || !pComma) return;

  const char* p = pComma + 1;
  for (int i = 0; i < iTokens - 1; ++i) {
    while (*p == ' ') ++p;
    // The token count can promise more pairs than there are: the space in a two-word name, or
    // trailing spaces, may raise it. The loop then ends here at the end of the text.
    if (*p == '\0') break;
    const char* pEnd = strchr(p, ' ');
    if (!pEnd) pEnd = p + strlen(p);
    // As large as the line buffer in ReadSection, so a token cut from such a line always fits with
    // its terminator.
    char szToken[DATA_LINE_SIZE];
    memcpy(szToken, p, (size_t)(pEnd - p));
    szToken[pEnd - p] = '\0';
    p = pEnd;

    char szColour1[4], szColour2[4];
    const char* q = CopyField(szToken, ",", szColour1);
    // Line-ending characters also stop this field, so the last pair on a line stays numeric,
    // unlike a short blue value in the palette section.
    CopyField(*q ? q + 1 : q, ",\r\n", szColour2);
    // A malformed pair is dropped on its own; the pairs after it are still read.
    if (Util_IsNumeric(szColour1) && Util_IsNumeric(szColour2))
      pSet->AddPair((uint8_t)atoi(szColour1), (uint8_t)atoi(szColour2));
  }
}

bool IsSkippedLine(const char* szLine, const char* szSectionWord) {
  // Only the length of the section word is compared, so a heading line is skipped whatever follows
  // the word on it.
  return Data_IsBlankLine(szLine) || szLine[0] == '#' || strncmp(szLine, szSectionWord, strlen(szSectionWord)) == 0;
}

// Reads lines up to the end of the file or an "end" line.
void ReadSection(FILE* pFile, const char* szSectionWord, void (*parse)(const char*)) {
  char szLine[DATA_LINE_SIZE];
  while (Data_ReadLine(pFile, szLine)) {
    // Returning here leaves the file positioned after the "end" line, which is where the next
    // ReadSection call picks up.
    if (strncmp(szLine, "end", 3) == 0) return;
    if (IsSkippedLine(szLine, szSectionWord)) continue;
    parse(szLine);
  }
}

}  // namespace

// Both counters hold the number of filled slots, not the highest number in use. They rise only
// when an empty slot is filled.
uint32_t g_uiCarPaletteCount = 0;
uint8_t g_ucCarColourSetCount = 0;

// Pairs beyond the fiftieth are silently ignored.
void CCarColourSet::AddPair(uint8_t ucColour1, uint8_t ucColour2) {
  if (m_ucCount >= MAX_CAR_COLOUR_PAIRS) return;
  m_ucColour1[m_ucCount] = ucColour1;
  m_ucColour2[m_ucCount] = ucColour2;
  ++m_ucCount;
}

// The check avoids a division by zero. An empty set keeps index 0, where the arrays still hold
// zeros, so both colours read as 0.
void CCarColourSet::PickRandom() { m_ucCurrent = m_ucCount ? (uint8_t)(rand() % m_ucCount) : 0; }

CCarPaletteColour* Data_GetCarPaletteColour(uint32_t uiNumber) {
  return uiNumber < MAX_CAR_PALETTE_COLOURS ? g_pCarPalette[uiNumber] : nullptr;
}

CCarPaletteColour* Data_NewCarPaletteColour(uint32_t uiNumber) {
  if (uiNumber >= MAX_CAR_PALETTE_COLOURS) return nullptr;
  // The new record is allocated before the old one is deleted, so when memory runs out the
  // existing entry and the counter stay as they were.
  CCarPaletteColour* pColour = new (std::nothrow) CCarPaletteColour;
  if (!pColour) return nullptr;
  pColour->m_uiIndex = uiNumber;
  if (g_pCarPalette[uiNumber]) {
    delete g_pCarPalette[uiNumber];  // replaced: the slot was counted already
  } else {
    ++g_uiCarPaletteCount;
  }
  g_pCarPalette[uiNumber] = pColour;
  return pColour;
}

// Numbers follow the order of the calls only when the palette starts empty; otherwise the gaps are
// filled first and new colours go after the existing ones.
CCarPaletteColour* Data_AddCarPaletteColour() {
  for (uint32_t i = 0; i < MAX_CAR_PALETTE_COLOURS; ++i) {
    if (!g_pCarPalette[i]) return Data_NewCarPaletteColour(i);
  }
  return nullptr;
}

CCarColourSet* Data_GetCarColourSet(uint8_t ucModel) {
  // The subtraction is unsigned, so a model below 90 wraps to a huge value and one comparison
  // rejects both ends: 89 becomes 4294967295, while 199 gives 109, the last slot.
  unsigned slot = (unsigned)ucModel - kFirstSetModel;
  return slot < MAX_CAR_COLOUR_SETS ? g_pCarColourSets[slot] : nullptr;
}

CCarColourSet* Data_NewCarColourSet(uint8_t ucModel) {
  unsigned slot = (unsigned)ucModel - kFirstSetModel;
  if (slot >= MAX_CAR_COLOUR_SETS) return nullptr;
  CCarColourSet* pSet = new (std::nothrow) CCarColourSet;
  if (!pSet) return nullptr;
  pSet->m_ucModelIndex = (uint8_t)slot;
  if (g_pCarColourSets[slot]) {
    delete g_pCarColourSets[slot];  // replaced: the slot was counted already
  } else {
    ++g_ucCarColourSetCount;
  }
  g_pCarColourSets[slot] = pSet;
  return pSet;
}

// The array position is the colour number, so the entries must stay in order. Running this again
// replaces entries without raising the count.
void Data_LoadDefaultCarPalette() {
  for (uint32_t i = 0; i < sizeof(kDefaultPalette) / sizeof(kDefaultPalette[0]); ++i) {
    CCarPaletteColour* pColour = Data_NewCarPaletteColour(i);
    if (!pColour) continue;
    pColour->m_ucRed = kDefaultPalette[i].r;
    pColour->m_ucGreen = kDefaultPalette[i].g;
    pColour->m_ucBlue = kDefaultPalette[i].b;
  }
}

void Data_LoadDefaultCarColourSets() {
  for (const DefaultSet& d : kDefaultSets) {
    CCarColourSet* pSet = Data_NewCarColourSet(d.ucModel);
    if (!pSet) continue;
    for (uint8_t i = 0; i < d.ucCount; ++i) pSet->AddPair(d.ucPairs[i][0], d.ucPairs[i][1]);
  }
}

// The built-in tables are used only when the file does not open; a file with missing or unusable
// lines is not topped up from them. Existing entries are not cleared first, so call the Data_Free
// functions before loading again.
void Data_LoadCarColours() {
  FILE* pFile = Data_OpenFile("carcols.dat");
  if (!pFile) {
    Data_LoadDefaultCarPalette();
    Data_LoadDefaultCarColourSets();
    return;
  }
  Log_WriteServerLog("Loading Car Colours...", 4);
  // The palette section must come first in the file. Without its "end" line this pass would read
  // to the end of the file and leave nothing for the sets.
  ReadSection(pFile, "col", ParsePaletteLine);
  ReadSection(pFile, "car", ParseSetLine);
  Log_WriteServerLog("Finished Loading Car Colours...", 4);
  fclose(pFile);
}

void Data_FreeCarColourSets() {
  // The loop variable is a reference to the pointer, so setting it to null clears the slot itself.
  // That makes a second call harmless and lets later additions be counted again.
  for (CCarColourSet*& pSet : g_pCarColourSets) {
    delete pSet;
    pSet = nullptr;
  }
  g_ucCarColourSetCount = 0;
}

// Afterwards Data_AddCarPaletteColour starts again at number 0.
void Data_FreeCarPalette() {
  for (CCarPaletteColour*& pColour : g_pCarPalette) {
    delete pColour;
    pColour = nullptr;
  }
  g_uiCarPaletteCount = 0;
}
