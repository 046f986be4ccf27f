// The car colour palette (colour number -> red, green, blue) and the colour
// pair sets per vehicle model from which vehicles without colours draw theirs,
// read from carcols.dat or, without it, from the built-in tables.
#ifndef WORLD_CAR_COLOURS_H
#define WORLD_CAR_COLOURS_H

// Loads carcols.dat, or the built-in palette and sets when it is missing.
void Data_LoadCarColours();
void Data_FreeCarColourSets();
void Data_FreeCarPalette();

#endif
