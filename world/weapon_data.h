// The data of the thirteen weapons, one record per line of weapon.dat in file
// order, or the built-in table when the file is missing.
#ifndef WORLD_WEAPON_DATA_H
#define WORLD_WEAPON_DATA_H

// Loads weapon.dat (or the built-in table); gives the number of file records.
int Data_LoadWeaponFile();
void Data_FreeWeapons();

#endif
