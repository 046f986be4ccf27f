// The updater thread.
#ifndef NET_UPDATER_H
#define NET_UPDATER_H

// False while this build has no updater: nothing is checked, so the summary
// and `checkupdates` claim no check.
bool Updater_IsAvailable();
void Updater_Start();
// Clears the updater's running flag.
void Updater_Stop();
// Sets the force and report flags: the next poll checks and reports.
void Updater_RequestCheck();
// Sets the force flag only: the next poll checks at once (a newer client
// was seen).
void Updater_ForceCheck();

#endif
