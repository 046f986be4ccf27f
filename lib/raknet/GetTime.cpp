// Monotonic clock starting at 0 on the first call, with a replaceable source
// for tests.
#include "GetTime.h"

#include <atomic>
#include <time.h>

namespace RakNet {
namespace {

// Gives the time since the first call, in microseconds or milliseconds, from the monotonic clock
// or from a source set for tests. The public getters all go through GetTimeNS, which counts
// microseconds, so a replaced source moves them together.
RakNetTimeUS MonotonicUS() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (RakNetTimeUS)ts.tv_sec * 1000000u + (RakNetTimeUS)ts.tv_nsec / 1000u;
}

std::atomic<TimeSourceUS> g_source{nullptr};
std::atomic<SleepFunction> g_sleep{nullptr};

RakNetTimeUS RealSinceFirstCall() {
  // The static is set once, even with several threads, and before the second reading, so the
  // difference starts near 0.
  static const RakNetTimeUS start = MonotonicUS();
  return MonotonicUS() - start;
}

}  // namespace

RakNetTimeUS GetTimeNS() {
  TimeSourceUS source = g_source.load(std::memory_order_acquire);
  return source ? source() : RealSinceFirstCall();
}
RakNetTimeUS GetTimeUS() { return GetTimeNS(); }
RakNetTime GetTime() { return GetTimeNS() / 1000u; }
RakNetTime GetTimeMS() { return GetTime(); }

// Passing null for now brings the real clock back.
void SetClockForTesting(TimeSourceUS now, SleepFunction sleep) {
  g_source.store(now, std::memory_order_release);
  g_sleep.store(sleep, std::memory_order_release);
}

SleepFunction GetSleepFunction() { return g_sleep.load(std::memory_order_acquire); }

}  // namespace RakNet
