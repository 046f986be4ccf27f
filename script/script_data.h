// The shared script data store: numbered key and value entries that scripts
// set and clients receive with the join-time lists.
#ifndef SCRIPT_SCRIPT_DATA_H
#define SCRIPT_SCRIPT_DATA_H

#include <stdint.h>

// The number of entries in the store.
uint32_t Script_GetDataCount();
// The entry with that id (0..65534); false when there is none.
bool Script_GetDataEntry(uint32_t id, const char** key, const char** value);

#endif
