// The shared script data store: numbered key and value entries that scripts
// set and clients receive with the join-time lists.
#ifndef SCRIPT_SCRIPT_DATA_H
#define SCRIPT_SCRIPT_DATA_H

#include <stdint.h>

// The number of entries in the store.
uint32_t Script_GetDataCount();

#endif
