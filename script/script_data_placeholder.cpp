// Placeholder until the script data store exists: it holds no entries.
#include "script/script_data.h"

uint32_t Script_GetDataCount() { return 0; }
bool Script_GetDataEntry(uint32_t, const char**, const char**) { return false; }
