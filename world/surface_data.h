// The traction between surface kinds: 25 cells, surface id = 5 x row +
// column in the order RUBBER, HARD, ROAD, LOOSE, WET. Built-in defaults are
// overridden on and below the diagonal from surface.dat.
#ifndef WORLD_SURFACE_DATA_H
#define WORLD_SURFACE_DATA_H

#include <stdint.h>

#define SURFACE_COUNT 25

// Set once the loader has run, with or without the file; the join sequence
// sends the table only while it is set.
extern uint8_t g_ucSurfaceDataLoaded;

// 0.0 for a surface above 24.
float Data_GetSurfaceTraction(uint8_t ucSurface);
// A surface above 24 is ignored. Sends nothing.
void Data_SetSurfaceTraction(uint8_t ucSurface, float fValue);
// Reads surface.dat over the current values and sets the flag; gives 1.
int Data_LoadSurfaceData();

#endif
