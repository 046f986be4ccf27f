// The streamer lock: one recursive mutex shared by the streamer thread and
// every change to the entity pools.
#include "net/streamer.h"

CMutex g_StreamerLock;
