// The traction between surface kinds (5 x 5 cells, surface id = 5 x row +
// column), built-in defaults overridden from surface.dat.
#ifndef WORLD_SURFACE_DATA_H
#define WORLD_SURFACE_DATA_H

// Reads surface.dat over the defaults and sets the surface-data flag; gives 1.
int Data_LoadSurfaceData();

#endif
