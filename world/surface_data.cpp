// The surface traction table and its loader. Data line r of surface.dat
// (comments and blank lines aside) sets the r + 1 cells of row r up to the
// diagonal; the cells above the diagonal keep their defaults.
#include "world/surface_data.h"

#include "core/log.h"
#include "world/data_file.h"

namespace {

const int kRows = 5;

// Holds its defaults from program start; symmetric.
float g_fSurfaceTraction[SURFACE_COUNT] = {
    6.0f, 3.6f, 4.5f, 3.2f, 2.4f,  // RUBBER
    3.6f, 2.0f, 3.0f, 3.5f, 2.0f,  // HARD
    4.5f, 3.0f, 6.0f, 2.0f, 1.0f,  // ROAD
    3.2f, 3.5f, 2.0f, 1.0f, 1.0f,  // LOOSE
    2.4f, 2.0f, 1.0f, 1.0f, 0.5f,  // WET
};

// Row name, then up to r + 1 values into the row's cells up to the diagonal.
void ParseDataLine(const char* szLine, int iRow) {
  CDataLineReader columns(szLine);
  char szRowName[32];
  columns.Word(szRowName, sizeof(szRowName));
  for (int column = 0; column <= iRow; ++column) columns.Float(g_fSurfaceTraction[kRows * iRow + column]);
}

}  // namespace

uint8_t g_ucSurfaceDataLoaded = 0;

float Data_GetSurfaceTraction(uint8_t ucSurface) {
  return ucSurface < SURFACE_COUNT ? g_fSurfaceTraction[ucSurface] : 0.0f;
}

void Data_SetSurfaceTraction(uint8_t ucSurface, float fValue) {
  if (ucSurface < SURFACE_COUNT) g_fSurfaceTraction[ucSurface] = fValue;
}

int Data_LoadSurfaceData() {
  FILE* pFile = Data_OpenFile("surface.dat");
  if (!pFile) {
    g_ucSurfaceDataLoaded = 1;
    return 1;
  }
  Log_WriteServerLog("Loading Surface Data...", 4);
  char szLine[DATA_LINE_SIZE];
  int iDataLine = 0;
  while (Data_ReadLine(pFile, szLine)) {
    if (Data_IsBlankLine(szLine) || szLine[0] == ';') continue;
    if (iDataLine < kRows) ParseDataLine(szLine, iDataLine);
    ++iDataLine;
  }
  Log_WriteServerLog("Finished Loading Surface Data...", 4);
  fclose(pFile);
  g_ucSurfaceDataLoaded = 1;
  return 1;
}
