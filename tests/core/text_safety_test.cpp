// Outside text made safe: control characters replaced, names that become
// paths limited to one component.
#include <gtest/gtest.h>

#include "core/text_safety.h"

// Feeds literal strings to the two text checks and compares each result with a written answer. The
// two tests share nothing.
TEST(TextSafety, ControlCharactersBecomeQuestionMarks) {
  // The literal is split because a d directly after \x7f would be read as another hex digit.
  char text[] =
      "a\x1b[31mb\r\nc\x7f"
      "d";
  EXPECT_STREQ(Text_ReplaceControlChars(text), "a?[31mb??c?d");
  // The explicit size lets the call reach past the byte 0.
  char bytes[] = {'x', '\0', 'y'};
  Text_ReplaceControlChars(bytes, sizeof bytes);
  EXPECT_EQ(bytes[1], '?');
}

TEST(TextSafety, NamesThatBecomePathsAreOneComponent) {
  struct Case {
    const char* name;
    bool accepted;
  } cases[] = {
      {"freeroam", true}, {"my script", true}, {"a..b", true},  {".hidden", true}, {"", false},
      {".", false},       {"..", false},       {"../x", false}, {"a/b", false},    {"/etc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Text_IsSinglePathComponent(c.name), c.accepted) << c.name;
  EXPECT_FALSE(Text_IsSinglePathComponent(nullptr));
}
