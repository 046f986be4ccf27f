// Sleeps the calling thread for ms milliseconds; 0 returns at once. Tests
// replace it through RakNet::SetClockForTesting.
#ifndef RAKNET_RAKSLEEP_H
#define RAKNET_RAKSLEEP_H

void RakSleep(unsigned int ms);

#endif
