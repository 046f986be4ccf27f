/*
 * Checks that an injected microsecond source drives both time reads, GetTimeNS giving it unscaled,
 * and that nulls bring back a non-decreasing clock.
 */
#include <gtest/gtest.h>

#include "GetTime.h"

namespace {
RakNetTimeUS g_fake_us = 0;
RakNetTimeUS FakeNow() { return g_fake_us; }
}  // namespace

TEST(GetTime, FakeSourceReplacesTheRealOne) {
  RakNet::SetClockForTesting(FakeNow, nullptr);
  g_fake_us = 2500000;
  EXPECT_EQ(RakNet::GetTime(), 2500u);
  EXPECT_EQ(RakNet::GetTimeNS(), 2500000u);
  RakNet::SetClockForTesting(nullptr, nullptr);
  RakNetTime a = RakNet::GetTime();
  EXPECT_GE(RakNet::GetTime(), a);
}
