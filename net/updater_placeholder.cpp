// Placeholder until the updater exists: no update is ever checked.
#include "net/updater.h"

bool Updater_IsAvailable() { return false; }
void Updater_Start() {}
void Updater_Stop() {}
void Updater_RequestCheck() {}
void Updater_ForceCheck() {}
