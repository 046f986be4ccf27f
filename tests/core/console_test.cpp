// The command interpreter over server.conf lines and typed lines: parsing,
// settings, read versus run time, numeric gating, argument counts and the
// command line's precedence.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/server.h"
#include "core/settings.h"
#include "core_test_support.h"
#include "net/updater.h"
#include "world/bridge.h"

using core_test::ConsoleCapture;
using core_test::ScratchFolder;

namespace {

// Gives each test default settings and a freshly registered command table. The settings, the table
// and the command-line overrides are globals, so whatever one test changes would otherwise be seen
// by the next.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Config_ResetSettings();
    Console_FreeCommands();
    Console_RegisterCommands();
    // These values stand for a command line that asks for nothing: 128 is the full player limit,
    // port 0 means no port was given, and an empty address or append name changes nothing. Tests
    // of precedence assign them after SetUp.
    g_ucCmdMaxPlayers = 128;
    g_usCmdPort = 0;
    g_szCmdBindAddress[0] = '\0';
    g_szCmdAppendName[0] = '\0';
    g_bRunning = 1;
  }
  void TearDown() override { Console_FreeCommands(); }

  // Copies the text into a writable buffer, because Console_ExecuteLine terminates the command
  // word inside the line it is given. Text beyond 511 characters is cut. A runtime of 0 runs the
  // line as one from server.conf, 1 as a typed one.
  static void Run(const std::string& text, uint8_t runtime = 0) {
    char line[512];
    snprintf(line, sizeof line, "%s", text.c_str());
    Console_ExecuteLine(line, runtime);
  }
  // Bound to the global itself, so a check through s sees what the last line or reset wrote.
  CServerSettings& s = g_ServerSettings;
};

}  // namespace

TEST_F(ConsoleTest, RegistersTheFortyFiveCommandsInOrder) {
  EXPECT_EQ(g_iConsoleCommandCount, 45);
  EXPECT_STREQ(g_pConsoleCommands[0]->name, "quit");
  EXPECT_STREQ(g_pConsoleCommands[0]->help, "Closes the server.");
  EXPECT_STREQ(g_pConsoleCommands[44]->name, "unban_qnid");
  EXPECT_EQ(g_pConsoleCommands[44]->flag, 1);
  // The slot after the last command must stay null.
  EXPECT_EQ(g_pConsoleCommands[45], nullptr);
  EXPECT_NE(Console_FindCommand("server_rule"), nullptr);
  EXPECT_EQ(Console_FindCommand("Quit"), nullptr) << "command words are case-sensitive";
}

TEST_F(ConsoleTest, TheTableRefusesASixtyFifthCommand) {
  // The 45 built-in commands already fill the first slots, so the loop adds just enough to reach
  // the limit and the next registration has to return false.
  for (int i = 45; i < MAX_CONSOLE_COMMANDS; ++i)
    EXPECT_TRUE(Console_RegisterCommand(("extra" + std::to_string(i)).c_str(), nullptr, "", 1));
  EXPECT_FALSE(Console_RegisterCommand("one_too_many", nullptr, "", 1));
  // Freeing must reset the count and make lookups fail. TearDown then frees the already empty
  // table once more, which has to be harmless.
  Console_FreeCommands();
  EXPECT_EQ(g_iConsoleCommandCount, 0);
  EXPECT_EQ(Console_FindCommand("quit"), nullptr);
}

TEST_F(ConsoleTest, BlankAndCommentLinesAreIgnored) {
  Run("   # server_name Not me");
  Run("\t\r\n");
  Run("");
  Run("#server_name Not me");
  EXPECT_STREQ(s.m_szServerName, "Unknown Server");
  // Blanks and tabs before the word are skipped and the line end is dropped, so the same command
  // without the # does take effect.
  Run("  \tserver_name Indented\r\n");
  EXPECT_STREQ(s.m_szServerName, "Indented");
}

TEST_F(ConsoleTest, ArgumentTextStartsAfterOneBlankAndEndsAtTheLineEnd) {
  // One blank separates the word from its argument; the second belongs to the value and is kept.
  Run("server_name  two blanks\r\n");
  EXPECT_STREQ(s.m_szServerName, " two blanks");
  // The owner starts as "Nobody", so an empty result shows that the command ran with empty text
  // and was not skipped.
  Run("owner");
  EXPECT_STREQ(s.m_szOwner, "") << "no argument text";
  // The word is read as the whole of "gamemode_name\tTabbed", which matches no command, so the
  // default stays.
  Run("gamemode_name\tTabbed");
  EXPECT_STREQ(s.m_szGamemodeName, "Default Mode") << "a tab does not end the command word";
}

TEST_F(ConsoleTest, OverlongCommandWordIgnoresTheLine) {
  // An accepted word is terminated in place; an ignored line is left as it is.
  char line[64];
  snprintf(line, sizeof line, "%s x", std::string(33, 'q').c_str());
  // Called directly and not through Run, whose private copy would hide whether the terminator was
  // written.
  Console_ExecuteLine(line, 1);
  EXPECT_EQ(line[33], ' ') << "a 33-character word ignores the line";
  snprintf(line, sizeof line, "%s x", std::string(32, 'q').c_str());
  Console_ExecuteLine(line, 1);
  EXPECT_EQ(line[32], '\0') << "32 characters are accepted (and match no command)";
  EXPECT_EQ(g_bRunning.load(), 1);
}

TEST_F(ConsoleTest, QuitWorksOnlyAtRunTime) {
  Run("quit");
  EXPECT_EQ(g_bRunning.load(), 1);
  Run("quit\n", 1);
  EXPECT_EQ(g_bRunning.load(), 0);
}

TEST_F(ConsoleTest, NumericCommandsIgnoreTextThatIsNotANumber) {
  // Pairs a line with the field it should reach, through a pointer to member. A trailing blank, a
  // trailing letter, a lone minus or a missing argument leaves the default. 70000 does count as a
  // number, but the 16-bit field keeps its low bits: 70000 - 65536 = 4464.
  struct Case {
    const char* line;
    uint16_t CServerSettings::*field;
    uint16_t expected;
  } cases[] = {
      {"sync_radius 300", &CServerSettings::m_usSyncRadius, 300},
      {"sync_radius 300 ", &CServerSettings::m_usSyncRadius, 250},
      {"sync_radius 30x", &CServerSettings::m_usSyncRadius, 250},
      {"sync_radius 70000", &CServerSettings::m_usSyncRadius, 70000 & 0xFFFF},
      {"stream_radius 400\r\n", &CServerSettings::m_usStreamRadius, 400},
      {"stream_radius", &CServerSettings::m_usStreamRadius, 250},
      {"sync_min_interval 100", &CServerSettings::m_usSyncMinInterval, 100},
      {"sync_full_interval -", &CServerSettings::m_usSyncFullInterval, 30},
      {"sync_full_interval 60", &CServerSettings::m_usSyncFullInterval, 60},
      {"listen_port 8192", &CServerSettings::m_usPort, 8192},
      {"listen_port port", &CServerSettings::m_usPort, 2301},
  };
  for (const Case& c : cases) {
    // Without a reset for each case, a refused line would be compared with the value left by the
    // case before it, not with the default.
    Config_ResetSettings();
    Run(c.line);
    EXPECT_EQ(s.*c.field, c.expected) << c.line;
  }
}

TEST_F(ConsoleTest, MaxPlayersIsClampedToThePoolWithAWarningAndYieldsToTheCommandLine) {
  ScratchFolder folder;
  snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "server.log");
  g_iLogMinLevel = 1;
  ConsoleCapture console;
  struct Case {
    const char* line;
    int expected;
    bool warned;
  };
  // Never cut to 8 bits first: 300 once gave 44 and 256 gave 0.
  const Case cases[] = {
      {"max_players 300", 128, true}, {"max_players 256", 128, true},
      {"max_players 200", 128, true}, {"max_players 99999999999999999999999", 128, true},
      {"max_players -3", 0, true},    {"max_players 128", 128, false},
      {"max_players 0", 0, false},    {"max_players 32", 32, false},
  };
  for (const Case& c : cases) {
    // No case expects 7, so a line that was ignored cannot pass by leaving the old value.
    s.m_ucMaxPlayers = 7;
    Run(c.line);
    EXPECT_EQ(s.m_ucMaxPlayers, c.expected) << c.line;
    // Taken once per case, so that the cases expecting silence do not see the warnings of earlier
    // ones.
    std::string output = console.Take();
    // The warning quotes the line as it was typed. The check below uses rfind at position 0 as a
    // prefix test, because the text goes on after "is out of range".
    std::string warning = std::string("\033[31;1mWARNING: \033[0;1m") + c.line + " is out of range";
    if (c.warned)
      EXPECT_EQ(output.rfind(warning, 0), 0u) << c.line << ": " << output;
    else
      EXPECT_EQ(output, "") << c.line;
  }
  // The same warning must reach the log file, complete with the range and the limit that was
  // applied.
  EXPECT_NE(
      core_test::ReadFile("server.log").find("> max_players 300 is out of range (0 to 128); the player limit is 128."),
      std::string::npos);
  // The argument ends in the letter O, not a zero, so the 32 set by the last case of the loop must
  // survive.
  Run("max_players 1O");
  EXPECT_EQ(s.m_ucMaxPlayers, 32) << "not a number: unchanged";
  // With 16 from the command line, a server.conf line asking for 32 ends at 16, while a typed line
  // asking for 8 gets 8.
  g_ucCmdMaxPlayers = 16;
  Run("max_players 32");
  EXPECT_EQ(s.m_ucMaxPlayers, 16);
  Run("max_players 8", 1);
  EXPECT_EQ(s.m_ucMaxPlayers, 8);
  // SetUp does not assign the log path, so it is emptied here to keep later tests from logging to
  // this file.
  g_szServerLogPath[0] = '\0';
}

TEST_F(ConsoleTest, CommandLinePortAndAddressWin) {
  // A nonzero command-line port replaces whatever listen_port asks for. Setting it back to 0
  // further down lets the same line take effect.
  g_usCmdPort = 5192;
  g_szCmdBindAddress[0] = '\0';
  Run("listen_port 2302");
  EXPECT_EQ(s.m_usPort, 5192);
  // The command-line address is still empty here, so the configured one is stored.
  Run("listen_ip 10.0.0.1");
  EXPECT_STREQ(s.m_szBindAddress, "10.0.0.1");
  strcpy(g_szCmdBindAddress, "127.0.0.1");
  Run("listen_ip 10.0.0.2");
  EXPECT_STREQ(s.m_szBindAddress, "10.0.0.1") << "with -bindip the command changes nothing";
  g_usCmdPort = 0;
  Run("listen_port 2302");
  EXPECT_EQ(s.m_usPort, 2302);
  Run("listen_ip 123.123.123.123.99");
  EXPECT_STREQ(s.m_szBindAddress, "10.0.0.1");
}

TEST_F(ConsoleTest, ServerNameIsBoundedAndTakesTheAppendName) {
  // The name field holds 128 bytes, which leaves 127 characters and the terminator.
  Run("server_name " + std::string(200, 'n'));
  EXPECT_EQ(strlen(s.m_szServerName), 127u);
  strcpy(g_szCmdAppendName, "[EU]");
  Run("server_name My Server");
  EXPECT_STREQ(s.m_szServerName, "My Server [EU]");
  // A long name gives way to the append text, which is kept whole: 121 characters plus the blank
  // and the four of [EU] make 126.
  Run("server_name " + std::string(200, 'n'));
  EXPECT_EQ(std::string(s.m_szServerName), std::string(121, 'n') + " [EU]");
}

TEST_F(ConsoleTest, TextSettingsAndNone) {
  Run("owner Alice");
  Run("website example.org");
  Run("server_log server.log");
  Run("script_log script.log");
  // Cut to 31 characters, as the check below shows, while the shorter texts are stored unchanged.
  Run("map_name " + std::string(40, 'm'));
  Run("gamemode_name Team Deathmatch");
  EXPECT_STREQ(s.m_szOwner, "Alice");
  EXPECT_STREQ(s.m_szWebsite, "example.org");
  EXPECT_STREQ(s.m_szServerLogName, "server.log");
  EXPECT_STREQ(s.m_szScriptLogName, "script.log");
  EXPECT_EQ(std::string(s.m_szMapName), std::string(31, 'm'));
  EXPECT_STREQ(s.m_szGamemodeName, "Team Deathmatch");
  // The fields were filled above, so the empty strings checked next can come only from none
  // clearing them.
  for (const char* line : {"owner none", "website none", "server_log none", "script_log none"}) Run(line);
  EXPECT_STREQ(s.m_szOwner, "");
  EXPECT_STREQ(s.m_szWebsite, "");
  EXPECT_STREQ(s.m_szServerLogName, "");
  EXPECT_STREQ(s.m_szScriptLogName, "");
  Run("map_name none");
  EXPECT_STREQ(s.m_szMapName, "none") << "only four commands know none";
}

TEST_F(ConsoleTest, PasswordSetsAndClearsThePasswordedFlag) {
  // The password is cut to 49 characters, and any stored text raises the flag.
  Run("password " + std::string(60, 'p'));
  EXPECT_EQ(strlen(s.m_szPassword), 49u);
  EXPECT_EQ(s.m_bPassworded, 1);
  Run("password none");
  EXPECT_STREQ(s.m_szPassword, "");
  EXPECT_EQ(s.m_bPassworded, 0);
  // A password is set again first, so that the line without an argument has a flag to clear.
  Run("password secret");
  Run("password");
  EXPECT_EQ(s.m_bPassworded, 0);
}

TEST_F(ConsoleTest, BooleanSettings) {
  // Off is tried before YES, so the default value alone cannot satisfy both checks. Trains and
  // announce are switched both ways for the same reason.
  Run("output_console off");
  EXPECT_EQ(s.m_bOutputConsole, 0);
  Run("output_console YES");
  EXPECT_EQ(s.m_bOutputConsole, 1);
  Run("weatherlock on");
  EXPECT_EQ(s.m_bWeatherLock, 1);
  Run("friendlyfire true");
  EXPECT_EQ(s.m_bFriendlyFire, 1);
  Run("trains 0");
  EXPECT_EQ(s.m_bTrains, 0);
  Run("trains y", 1);
  EXPECT_EQ(s.m_bTrains, 1);
  Run("update no");
  EXPECT_EQ(s.m_bAutoUpdate, 0);
  Run("announce on");
  EXPECT_EQ(s.m_bAnnounce, 1);
  Run("announce off");
  EXPECT_EQ(s.m_bAnnounce, 0);
}

TEST_F(ConsoleTest, GameSpeedIsCappedAndSetsTheMinuteLength) {
  // The speed is capped at 2 before the minute length is worked out as 1000 divided by the speed:
  // 1000 / 2 = 500 ms here, and 1000 / 0.5 = 2000 ms for the next line.
  Run("gamespeed 5");
  EXPECT_FLOAT_EQ(s.m_fGameSpeed, 2.0f);
  EXPECT_FLOAT_EQ(s.m_fMsPerGameMinute, 500.0f);
  Run("gamespeed 0.5");
  EXPECT_FLOAT_EQ(s.m_fGameSpeed, 0.5f);
  EXPECT_FLOAT_EQ(s.m_fMsPerGameMinute, 2000.0f);
  // Unlike the whole-number commands, which refuse trailing letters, this one reads the leading
  // fraction and ignores the x.
  Run("gravity 0.01x");
  EXPECT_FLOAT_EQ(s.m_fGravity, 0.01f) << "gravity reads any text as a fraction";
}

TEST_F(ConsoleTest, TimesInSecondsAreStoredInMilliseconds) {
  Run("weatherupdatetime 60");
  EXPECT_EQ(s.m_uiWeatherUpdateTime, 60000u);
  Run("weatherupdatetime 60s");
  EXPECT_EQ(s.m_uiWeatherUpdateTime, 60000u);
  Run("pickup_respawn_time 5");
  Run("vehicle_respawn_time 10");
  Run("vehicle_idle_respawn_time 20");
  EXPECT_EQ(s.m_uiPickupRespawnTime, 5000u);
  EXPECT_EQ(s.m_uiVehicleRespawnTime, 10000u);
  EXPECT_EQ(s.m_uiVehicleIdleRespawnTime, 20000u);
  // Two argument words make the command do nothing, so the 10 seconds set above remain.
  Run("vehicle_respawn_time 1 2");
  EXPECT_EQ(s.m_uiVehicleRespawnTime, 10000u) << "exactly one argument word";
  // The field keeps the low 32 bits of seconds x 1000; a number too long for
  // any integer type is no undefined behaviour.
  Run("weatherupdatetime 4294968");
  // 4294968 x 1000 = 4294968000, and taking away 2^32 = 4294967296 leaves 704.
  EXPECT_EQ(s.m_uiWeatherUpdateTime, 704u);
  Run("pickup_respawn_time 4294968");
  EXPECT_EQ(s.m_uiPickupRespawnTime, 704u);
  // Neither of these two lines has an expected value; they are here so that the conversion itself
  // is run, once for each sign.
  Run("weatherupdatetime 99999999999999999999");
  Run("vehicle_idle_respawn_time -99999999999999999999");
}

TEST_F(ConsoleTest, ServerRuleNeedsANameAndAValue) {
  // A name without a value must not take a slot, so the first rule still has an empty name.
  Run("server_rule Mode");
  EXPECT_STREQ(g_ServerRules[0].szName, "");
  Run("server_rule Mode Team Deathmatch");
  EXPECT_STREQ(g_ServerRules[0].szName, "Mode");
  EXPECT_STREQ(g_ServerRules[0].szValue, "Team Deathmatch");
  // The same name overwrites its value in slot 0 instead of taking slot 1, and the CR and LF do
  // not become part of the value.
  Run("server_rule Mode FFA\r\n");
  EXPECT_STREQ(g_ServerRules[0].szValue, "FFA");
  EXPECT_STREQ(g_ServerRules[1].szName, "");
}

TEST_F(ConsoleTest, IslandsAreLimitedToThreeAndResetTheBridge) {
  // Starts from a state other than 0, so that the reset made by the command is visible.
  g_BridgeState.ucState = 2;
  Run("islands 1");
  EXPECT_EQ(s.m_ucIslands, 1);
  EXPECT_EQ(g_BridgeState.bLock, 1);
  EXPECT_EQ(g_BridgeState.ucState, 0);
  // 9 is cut to 3, and three islands release the lock that "islands 1" had set.
  Run("islands 9");
  EXPECT_EQ(s.m_ucIslands, 3);
  EXPECT_EQ(g_BridgeState.bLock, 0);
  // Text that is not a number leaves the count alone.
  Run("islands two");
  EXPECT_EQ(s.m_ucIslands, 3);
}

TEST_F(ConsoleTest, RunTimeOnlyCommandsDoNothingFromServerConf) {
  ConsoleCapture console;
  // Run passes runtime 0 by default, so each of these lines is treated as coming from server.conf
  // and must not print anything.
  for (const char* line : {"say hello", "load_script main", "unload_script main", "reload_scripts", "reload_content",
                           "checkupdates", "ban_ip 1.2.3.4", "ban_qnid abc"})
    Run(line);
  EXPECT_EQ(console.Take(), "");
  // A check is claimed only where there is an updater to make it.
  Run("checkupdates", 1);
  // The expected text depends on whether this build has an updater, so the test asks the same
  // function and holds in both cases.
  EXPECT_EQ(console.Take(), Updater_IsAvailable()
                                ? "\033[34;1mUpdater: \033[0;1mChecking for updates...\n"
                                : "\033[34;1mUpdater: \033[0;1mUpdates are not checked: this server has no updater.\n");
}

TEST_F(ConsoleTest, ScriptNamesMustBeOnePathComponent) {
  ScratchFolder folder;
  // The folder has to exist, or a path through Scripts/.. would fail to open for that reason and
  // the test would prove nothing.
  ASSERT_EQ(mkdir("Scripts", 0755), 0);
  core_test::WriteFile("Script.xml", "<script/>");  // would be ./Scripts/../Script.xml
  ConsoleCapture console;
  // The first four names hold a parent step or a slash and must be refused. The last two are valid
  // names of packages that do not exist.
  for (const char* line : {"load_script ..", "load_script ../x", "load_script /etc", "unload_script ../x",
                           "load_script missing", "unload_script missing"})
    Run(line, 1);
  EXPECT_EQ(console.Take(), "") << "refused and missing packages print nothing";
}

TEST_F(ConsoleTest, OverLongServerConfLinesRunCutAndTheirRestIsDiscardedWithAWarning) {
  ScratchFolder folder;
  snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "server.log");
  g_iLogMinLevel = 1;
  ConsoleCapture console;
  // A 300-character comment whose tail is a command, an over-long map_name
  // line, a line of exactly 254 characters (nothing to discard, with and
  // without a CR), a line holding a byte 0, then ordinary lines.
  std::string comment = "#" + std::string(253, ' ') + "max_players 1" + std::string(33, ' ');
  // The cut falls after 254 characters: the # and 253 blanks fill the first part exactly, so the
  // discarded rest begins with "max_players 1" and would run if it were taken as a new line.
  ASSERT_EQ(comment.size(), 300u);
  // "map_name " is 9 characters and 245 more make 254, so the cut falls right before "owner
  // Mallory".
  std::string longName = "map_name " + std::string(245, 'c') + "owner Mallory";
  // 14 characters of command and blank plus 240 make exactly 254, the longest line that is not
  // cut.
  std::string exact = "gamemode_name " + std::string(240, 'g');
  ASSERT_EQ(exact.size(), 254u);
  // The zero byte is added as a char, since it would end a string literal. Text after it must not
  // reach the website or set the owner.
  std::string withZero = std::string("website a") + '\0' + " owner Eve";
  core_test::WriteFile("server.conf", "max_players 9\n" + comment + "\n" + longName + "\n" + exact + "\n" + exact +
                                          "\r\n" + withZero + "\n\n   \nserver_name Staunton");
  Config_Open("server.conf");
  Config_ReadLines(0);
  Config_Close();
  EXPECT_EQ(s.m_ucMaxPlayers, 9) << "the comment's tail did not run";
  EXPECT_EQ(std::string(s.m_szMapName), std::string(31, 'c'));
  EXPECT_STREQ(s.m_szOwner, "Nobody") << "the long line's tail did not run";
  EXPECT_EQ(std::string(s.m_szGamemodeName), std::string(31, 'g'));
  EXPECT_STREQ(s.m_szWebsite, "a");
  EXPECT_STREQ(s.m_szServerName, "Staunton") << "a last line without a newline runs";
  std::string output = console.Take();
  const char* warning = " of server.conf is longer than 254 characters; the rest of it is ignored.\n";
  // Comparing the whole output also proves that the two 254-character lines and the line with the
  // zero byte give no warning.
  EXPECT_EQ(output, std::string("\033[31;1mWARNING: \033[0;1mLine 2") + warning + "\033[31;1mWARNING: \033[0;1mLine 3" +
                        warning);
  EXPECT_NE(core_test::ReadFile("server.log").find("> Line 3 of server.conf is longer than 254 characters"),
            std::string::npos);
  Config_Open("no-such.conf");
  Config_ReadLines(0);  // no handle: nothing happens
  Config_Close();
  g_szServerLogPath[0] = '\0';
}

TEST_F(ConsoleTest, RulesTableHolds128NamesAndStillUpdatesThem) {
  // Fills every slot with a distinct name, so the next new name finds no room and must be dropped
  // without displacing a rule.
  for (int i = 0; i < MAX_SERVER_RULES; ++i) Config_SetRule(("rule" + std::to_string(i)).c_str(), "v");
  Config_SetRule("one_too_many", "x");
  for (const CServerRule& rule : g_ServerRules) EXPECT_STRNE(rule.szName, "one_too_many");
  // Updating looks for an existing name, so it has to work even while the table is full.
  Config_SetRule("rule5", "updated");
  EXPECT_STREQ(g_ServerRules[5].szName, "rule5") << "an updated rule keeps its place";
  EXPECT_STREQ(g_ServerRules[5].szValue, "updated");
  Config_ResetSettings();
  // After the reset the first slot is free again. The name is cut to 31 characters and the value
  // to 255.
  Config_SetRule(std::string(40, 'n').c_str(), std::string(300, 'v').c_str());
  EXPECT_EQ(strlen(g_ServerRules[0].szName), 31u);
  EXPECT_EQ(strlen(g_ServerRules[0].szValue), 255u);
}

TEST_F(ConsoleTest, IslandsFromScriptsAboveThreeUnlockButKeepTheBridgeState) {
  g_BridgeState.ucState = 1;
  g_BridgeState.bLock = 1;
  // Called directly, the function is not limited to 3 as the islands command is. 4 clears the lock
  // but leaves the state at 1, whereas 2 below resets the state to 0.
  World_SetIslands(4);
  EXPECT_EQ(g_BridgeState.bLock, 0);
  EXPECT_EQ(g_BridgeState.ucState, 1);
  World_SetIslands(2);
  EXPECT_EQ(g_BridgeState.ucState, 0);
}

TEST_F(ConsoleTest, DefaultServerConfHoldsOnlyKnownCommandsAndKeepsTheBridgeRunning) {
  // The server folder's configuration: a mistyped word would silently go to
  // the scripts instead of setting anything.
  std::string text = core_test::ReadFile(SERVER_TEST_DATA "/../../core/server.conf.default");
  ASSERT_FALSE(text.empty());
  // Starts unlocked, so that a line in the default configuration that locks the bridge would show
  // in the last check.
  g_BridgeState.bLock = 0;
  size_t start = 0;
  int commands = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text. The next start then lies past the
    // size and stops the loop.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    // A line without a blank is taken whole, because find then returns npos, which substr reads as
    // the rest of the string.
    std::string word = line.substr(0, line.find(' '));
    EXPECT_NE(Console_FindCommand(word.c_str()), nullptr) << line;
    Run(line + "\n");
    ++commands;
  }
  // Guards against a file of nothing but comments, for which the loop would check nothing.
  EXPECT_GT(commands, 0);
  EXPECT_STREQ(s.m_szServerName, "Unknown Server");
  EXPECT_EQ(g_BridgeState.bLock, 0) << "the built-in bridge cycle stays on";
}

TEST_F(ConsoleTest, TheReadmeListsEveryCommandWithItsHelpTextInOrder) {
  // The operator's table of commands in README.md: "| `name <args>` | help |",
  // with " (run time)" after the help of commands that do nothing in
  // server.conf.
  std::ifstream readme(std::string(SERVER_TEST_DATA) + "/../../README.md");
  ASSERT_TRUE(readme.good());
  std::vector<std::pair<std::string, std::string>> rows;
  std::string line;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (line == "| command | what it does |") inTable = true;
    // The header and its separator row do not begin with "| `" and are passed over. Once rows have
    // been read, an empty line ends the table, so similar rows further down the file are not
    // counted.
    if (!inTable || line.rfind("| `", 0) != 0) {
      if (inTable && !rows.empty() && line.empty()) break;
      continue;
    }
    // Offset 3 is just past the opening "| `". The name ends at the blank before its arguments or
    // at the closing back quote: in "| `quit` | Closes the server. (run time) |" it is found at 7,
    // giving the 4 characters of quit.
    size_t nameEnd = line.find_first_of(" `", 3);
    size_t helpStart = line.find("` | ") + 4;
    // Taking off 2 more drops the closing " |". The run-time mark is then cut from the end,
    // because the registered help text does not contain it.
    std::string help = line.substr(helpStart, line.size() - helpStart - 2);
    const std::string runTime = " (run time)";
    if (help.size() > runTime.size() && help.compare(help.size() - runTime.size(), runTime.size(), runTime) == 0)
      help.resize(help.size() - runTime.size());
    rows.emplace_back(line.substr(3, nameEnd - 3), help);
  }
  // Must be an ASSERT: the loop below indexes rows by the command count and would read past the
  // end if the table were shorter.
  ASSERT_EQ((int)rows.size(), g_iConsoleCommandCount);
  for (int i = 0; i < g_iConsoleCommandCount; ++i) {
    EXPECT_EQ(rows[i].first, g_pConsoleCommands[i]->name) << "row " << i;
    EXPECT_EQ(rows[i].second, g_pConsoleCommands[i]->help) << "row " << i;
  }
}
