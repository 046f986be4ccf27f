// Vehicle handling: one default record per model (built-in rows overridden
// from handling.cfg) and the custom records scripts make for single vehicles.
#ifndef WORLD_HANDLING_DATA_H
#define WORLD_HANDLING_DATA_H

// Builds the built-in defaults, then reads handling.cfg over them; gives the
// number of file lines used.
int Data_LoadHandlingFile();
// Frees every default and custom record.
void Data_FreeHandling();

#endif
