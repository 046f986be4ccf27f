#include <gtest/gtest.h>

#include "core/text_safety.h"

TEST(TextSafety, ControlCharactersBecomeQuestionMarks) {
  char text[] = "a\x1b[31mb\r\nc\x7f" "d";
  EXPECT_STREQ(Text_ReplaceControlChars(text), "a?[31mb??c?d");
  char bytes[] = {'x', '\0', 'y'};
  Text_ReplaceControlChars(bytes, sizeof bytes);
  EXPECT_EQ(bytes[1], '?');
}
