// A network clock that tests set by hand, so that no world timer waits in
// real time; installed for the life of the object.
#ifndef TESTS_WORLD_FAKE_CLOCK_H
#define TESTS_WORLD_FAKE_CLOCK_H

#include <stdint.h>

#include "lib/raknet/GetTime.h"

class FakeNetworkClock {
 public:
  FakeNetworkClock() { RakNet::SetClockForTesting(NowUS, Sleep); }
  ~FakeNetworkClock() { RakNet::SetClockForTesting(nullptr, nullptr); }
  void SetMs(uint64_t ms) { Us() = ms * 1000u; }
  void AdvanceMs(uint64_t ms) { Us() += ms * 1000u; }
  uint64_t Ms() const { return Us() / 1000u; }

 private:
  static uint64_t& Us() {
    static uint64_t now = 0;
    return now;
  }
  static RakNetTimeUS NowUS() { return Us(); }
  static void Sleep(unsigned int ms) { Us() += (uint64_t)ms * 1000u; }
};

#endif
