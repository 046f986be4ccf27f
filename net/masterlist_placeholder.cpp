// Placeholder until the announcer exists: nothing is announced.
#include "net/masterlist.h"

void MasterList_Start() {}
void MasterList_Stop() {}
