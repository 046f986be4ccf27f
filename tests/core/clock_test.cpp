/*
 * Checks that the clock functions read a substituted microsecond source, and that control
 * characters are overwritten in place with question marks.
 */
#include <gtest/gtest.h>

#include "GetTime.h"

namespace {
RakNetTimeUS g_fake_us = 0;
RakNetTimeUS FakeNow() { return g_fake_us; }
}  // namespace

TEST(Clock, FakeSourceReplacesTheRealOne) {
  RakNet::SetClockForTesting(FakeNow, nullptr);
  g_fake_us = 2500000;
  // The source's 2500000 is divided by 1000 here, while GetTimeNS returns it undivided.
  EXPECT_EQ(RakNet::GetTime(), 2500u);
  EXPECT_EQ(RakNet::GetTimeNS(), 2500000u);
  RakNet::SetClockForTesting(nullptr, nullptr);
  RakNetTime a = RakNet::GetTime();
  EXPECT_GE(RakNet::GetTime(), a);
}

#include "core/text_safety.h"

TEST(TextSafety, ControlCharactersBecomeQuestionMarks) {
  // The literal is split because a hex escape would also take the following d as a digit.
  char text[] = "a\x1b[31mb\r\nc\x7f" "d";
  EXPECT_STREQ(Text_ReplaceControlChars(text), "a?[31mb??c?d");
  char bytes[] = {'x', '\0', 'y'};
  Text_ReplaceControlChars(bytes, sizeof bytes);
  EXPECT_EQ(bytes[1], '?');
}
