// Console colours and levels, and the exact log line formats with a fixed
// local time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core_test_support.h"

using core_test::ConsoleCapture;
using core_test::ReadFile;
using core_test::ScratchFolder;

// Both calls carry percent signs in their text: Log_Print gets them through an argument,
// Log_PrintText directly, and neither may interpret them.
TEST(ConsoleOutput, TagInLevelColourThenMessageInLevelZeroColour) {
  ConsoleCapture console;
  Log_Print("CHAT", 5, "%s", "Nick: 100% sure");
  // Take() also empties the capture, so each comparison covers just the output since the previous
  // one.
  EXPECT_EQ(console.Take(), "\033[33;1mCHAT: \033[0;1mNick: 100% sure\n");
  Log_PrintText("SCRIPT", 6, "50%s %d");
  EXPECT_EQ(console.Take(), "\033[36;1mSCRIPT: \033[0;1m50%s %d\n") << "preformatted text is never a format";
}

// Levels 9 and 10 and the negative level below fall back to the colour of level 0. Levels 4 and 7
// share one colour, so a colour does not identify its level.
TEST(ConsoleOutput, EveryLevelHasItsColour) {
  const char* expected[] = {"\033[0;1m",  "\033[37;22m", "\033[31;1m",  "\033[32;1m", "\033[34;1m", "\033[33;1m",
                            "\033[36;1m", "\033[34;1m",  "\033[32;22m", "\033[0;1m",  "\033[0;1m"};
  ConsoleCapture console;
  for (int level = 0; level <= 10; ++level) {
    Log_PrintColouredText("x", level);
    EXPECT_EQ(console.Take(), std::string(expected[level]) + "x") << "level " << level;
  }
  Log_PrintColoured("%d%%", -3, 7);
  EXPECT_EQ(console.Take(), "\033[0;1m7%");
}

// The limit applies to the message and not to the whole line: colour codes, tag and newline still
// come out complete. The two functions differ by one, 254 characters against 253.
TEST(ConsoleOutput, MessagesAreCutAtTheirBuffers) {
  ConsoleCapture console;
  std::string longText(400, 'a');
  Log_Print("T", 0, "%s", longText.c_str());
  EXPECT_EQ(console.Take(), "\033[0;1mT: \033[0;1m" + std::string(254, 'a') + "\n");
  Log_PrintText("T", 0, longText.c_str());
  EXPECT_EQ(console.Take(), "\033[0;1mT: \033[0;1m" + std::string(253, 'a') + "\n");
}

TEST(ConsoleOutput, SlowPrintColoursEachCharacterAndSleepsAfterEach) {
  ScratchFolder folder;
  ConsoleCapture console;
  uint64_t before = core_test::FakeElapsedMs();
  Log_PrintSlow("ab%s", 1, 25, "c");
  // The fake clock is shared by the tests of this program and is not set back, so the difference
  // counts: three characters after formatting, "abc", at 25 ms each give 75.
  EXPECT_EQ(core_test::FakeElapsedMs() - before, 75u);
  EXPECT_EQ(console.Take(), "\033[37;22ma\033[37;22mb\033[37;22mc\033[0;1m\n");
}

// Follows the minimum level through a run: level 6 is dropped while the minimum is 7, then after
// Log_Start level 0 is still dropped but level 1 is written. The script log takes lines even after
// Log_Stop.
TEST(LogFiles, LinesBannerAndFooterHaveTheirExactFormat) {
  ScratchFolder folder;
  snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "server.log");
  snprintf(g_szScriptLogPath, sizeof g_szScriptLogPath, "script.log");
  g_iLogMinLevel = 7;
  Log_WriteServerLog("before start %d", 6, 1);  // below the initial minimum of 7
  Log_Start();
  Log_WriteServerLog("dropped", 0);
  Log_WriteServerLog("[CHAT] %s", 1, "100%");
  Log_WriteServerLogTagged("TAG", "%s", 5, "tagged");
  Log_Stop();
  Log_WriteScriptLog("script %s", 5, "line");
  Log_WriteScriptLogTagged("ERR", "oops", 5);

  const std::string stamp = "<05/03/2026 - 09:04:07> ";
  const std::string dashes(60, '-');
  // The whole file is compared, so a dropped line that got through would fail here too. The empty
  // lines after the banner and the footer carry no time stamp.
  EXPECT_EQ(ReadFile("server.log"), stamp + dashes + "\n" + stamp +
                                        "-------------------- Quarrin ---------------------\n" + stamp +
                                        "--------- Logging Started on 05/03/2026 at 09:04:07 ----------\n" + stamp +
                                        dashes + "\n\n" + stamp + "[CHAT] 100%\n" + stamp + "[TAG] tagged\n" + stamp +
                                        "---------- Logging Ended on 05/03/2026 at 09:04:07 -----------\n\n\n");
  EXPECT_EQ(ReadFile("script.log"), stamp + "script line\n" + stamp + "[ERR] oops\n");
}

TEST(LogFiles, AnUnopenableFileDropsTheLineSilently) {
  ScratchFolder folder;
  snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "missing/dir/server.log");
  // With the minimum at 1 a level 5 line passes the level check, so it is the failed open that
  // drops it.
  g_iLogMinLevel = 1;
  ConsoleCapture console;
  Log_WriteServerLog("%s", 5, "nowhere");
  EXPECT_EQ(console.Take(), "");
}

TEST(LogFiles, LongMessagesAreCutAt1023Characters) {
  ScratchFolder folder;
  snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "server.log");
  g_iLogMinLevel = 1;
  std::string longText(2000, 'b');
  Log_WriteServerLog("%s", 5, longText.c_str());
  // The 1023 characters count the message alone; the stamp and the newline are added outside that
  // limit.
  EXPECT_EQ(ReadFile("server.log"), "<05/03/2026 - 09:04:07> " + std::string(1023, 'b') + "\n");
}

TEST(ConsoleOutput, LinesOfSeveralThreadsNeverMix) {
  ScratchFolder folder;
  snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "server.log");
  g_iLogMinLevel = 1;
  ConsoleCapture console;
  const int kThreads = 6, kLines = 400;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, since the loop changes t while earlier threads are
    // still running.
    threads.emplace_back([t]() {
      std::string tag = "T" + std::to_string(t);
      std::string body(40 + t * 7, (char)('a' + t));
      for (int i = 0; i < kLines; ++i) {
        // Alternates the two print functions, so that lines of one must not mix with lines of the
        // other either.
        if (i % 2)
          Log_Print(tag.c_str(), t % 9, "%d %s", i, body.c_str());
        else
          Log_PrintText(tag.c_str(), t % 9, (std::to_string(i) + " " + body).c_str());
        Log_WriteServerLog("%s %d %s", 5, tag.c_str(), i, body.c_str());
      }
    });
  }
  // The threads must have ended before the capture is read, because Take() rewinds and truncates
  // the file they write to.
  for (std::thread& thread : threads) thread.join();

  // Every line is one whole line of one thread, and each thread's lines are
  // all there, in order.
  auto check = [&](const std::string& text, const std::string& prefixOf0, bool console) {
    // Holds, for each thread, the number its next line must carry. A line matches only with that
    // number, so a lost, repeated or swapped line fails as surely as a mixed one.
    std::vector<int> next(kThreads, 0);
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      ++count;
      bool matched = false;
      for (int t = 0; t < kThreads && !matched; ++t) {
        std::string tag = "T" + std::to_string(t);
        std::string body(40 + t * 7, (char)('a' + t));
        std::string rest = std::to_string(next[t]) + " " + body;
        // Here console is the lambda's flag, not the capture outside. It selects the coloured tag
        // format or the stamped log format; both end in the same number and body.
        std::string expected = console
                                   ? std::string(Log_GetLevelColour(t % 9)) + tag + ": " + Log_GetLevelColour(0) + rest
                                   : prefixOf0 + tag + " " + rest;
        if (line == expected) {
          ++next[t];
          matched = true;
        }
      }
      EXPECT_TRUE(matched) << "mixed or out-of-order line: " << line;
      // Stops at the first bad line, since the counter of its thread stays behind and that
      // thread's later lines would fail as well.
      if (!matched) return;
    }
    // Six threads with 400 lines each give 2400 lines in either output.
    EXPECT_EQ(count, kThreads * kLines);
  };
  check(console.Take(), "", true);
  check(ReadFile("server.log"), "<05/03/2026 - 09:04:07> ", false);
}
