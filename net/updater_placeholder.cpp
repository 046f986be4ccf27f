// Placeholder until the updater exists: no update is ever checked.
#include "net/updater.h"

void Updater_Start() {}
void Updater_Stop() {}
void Updater_RequestCheck() {}
void Updater_ForceCheck() {}
