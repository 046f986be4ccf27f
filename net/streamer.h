// The entity streamer, run by the streamer thread every 50 ms, and the lock
// that guards the world against it.
#ifndef NET_STREAMER_H
#define NET_STREAMER_H

#include "core/mutex.h"

// Held by the streamer for each player it works on, and by every pool
// mutation (create, delete, a destructor that changes per-player tables).
extern CMutex g_StreamerLock;

void Net_StreamTick();

#endif
