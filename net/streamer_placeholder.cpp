// Placeholder until the streamer exists: nothing is streamed.
#include "net/streamer.h"

void Net_StreamTick() {}
