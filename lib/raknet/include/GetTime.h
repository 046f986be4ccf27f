// The library's clock: milliseconds (and microseconds) since the first call,
// from a monotonic source. Every timer of the server reads this one clock;
// tests may replace it, and RakSleep, with a fake so that nothing waits in
// real time.
#ifndef RAKNET_GETTIME_H
#define RAKNET_GETTIME_H

#include <stdint.h>

typedef uint64_t RakNetTime;
typedef uint64_t RakNetTimeUS;

namespace RakNet {

RakNetTime GetTime();
RakNetTime GetTimeMS();
// Microseconds (the reference names it NS).
RakNetTimeUS GetTimeNS();
RakNetTimeUS GetTimeUS();

// Test seam: replaces the clock (microseconds) and the sleep. Passing null
// restores the real ones.
typedef RakNetTimeUS (*TimeSourceUS)();
typedef void (*SleepFunction)(unsigned int ms);
void SetClockForTesting(TimeSourceUS now, SleepFunction sleep);
SleepFunction GetSleepFunction();

}  // namespace RakNet

#endif
