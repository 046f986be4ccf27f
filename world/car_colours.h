// The car colour palette (colour number -> red, green, blue) and the colour
// pair sets per vehicle model from which vehicles without colours draw theirs,
// read from carcols.dat or, without it, from the built-in tables.
#ifndef WORLD_CAR_COLOURS_H
#define WORLD_CAR_COLOURS_H

#include <stdint.h>

#define MAX_CAR_PALETTE_COLOURS 1000
#define MAX_CAR_COLOUR_SETS 110  // models 90 to 199
#define MAX_CAR_COLOUR_PAIRS 50

struct CCarPaletteColour {
  uint32_t m_uiIndex = 0;  // its colour number, 0..999
  uint8_t m_ucRed = 255, m_ucGreen = 255, m_ucBlue = 255;
};

struct CCarColourSet {
  uint8_t m_ucModelIndex = 0;  // model - 90
  uint8_t m_ucCount = 0;
  uint8_t m_ucCurrent = 0;  // the pair last picked
  uint8_t m_ucColour1[MAX_CAR_COLOUR_PAIRS] = {};
  uint8_t m_ucColour2[MAX_CAR_COLOUR_PAIRS] = {};

  // Appends a pair while the set holds fewer than 50.
  void AddPair(uint8_t ucColour1, uint8_t ucColour2);
  // Picks a pair with the C library's generator (pair 0 when empty).
  void PickRandom();
  uint8_t GetColour1() const { return m_ucColour1[m_ucCurrent]; }
  uint8_t GetColour2() const { return m_ucColour2[m_ucCurrent]; }
};

extern uint32_t g_uiCarPaletteCount;
extern uint8_t g_ucCarColourSetCount;

// Null above 999 or for an empty slot.
CCarPaletteColour* Data_GetCarPaletteColour(uint32_t uiNumber);
// A new white entry with that number (an entry already there is replaced and
// freed); null above 999 or when memory runs out.
CCarPaletteColour* Data_NewCarPaletteColour(uint32_t uiNumber);
// The same at the lowest free number; null when all 1000 are used.
CCarPaletteColour* Data_AddCarPaletteColour();

// Null unless model - 90 is 0..109, or for an empty slot.
CCarColourSet* Data_GetCarColourSet(uint8_t ucModel);
// A new empty set for the model, replacing (and freeing) any set it had.
CCarColourSet* Data_NewCarColourSet(uint8_t ucModel);

void Data_LoadDefaultCarPalette();
void Data_LoadDefaultCarColourSets();
// Loads carcols.dat, or the built-in palette and sets when it is missing.
void Data_LoadCarColours();
void Data_FreeCarColourSets();
void Data_FreeCarPalette();

#endif
