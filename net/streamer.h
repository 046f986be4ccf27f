// The entity streamer, run by the streamer thread every 50 ms.
#ifndef NET_STREAMER_H
#define NET_STREAMER_H

void Net_StreamTick();

#endif
