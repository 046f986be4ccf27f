// The command line, the start-up sequence and its summary, the main loop
// turn, the worker threads and the shutdown, in process with a fake clock.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/server.h"
#include "core/settings.h"
#include "core_test_support.h"
#include "RakThread.h"
#include "net/updater.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/pools.h"
#include "world/resource_files.h"
#include "world/spawn_class.h"
#include "world/train.h"

using core_test::ConsoleCapture;
using core_test::ReadFile;
using core_test::ScratchFolder;
using core_test::WriteFile;

namespace {

// The folder and the console capture are members, so they exist before SetUp and outlast TearDown.
// The shutdown in TearDown therefore still runs in the scratch folder, with the fake clock and its
// output captured.
class StartupTest : public ::testing::Test {
 protected:
  // The server keeps its settings and command line in globals, which would otherwise carry over
  // from the test before.
  void SetUp() override {
    Config_ResetSettings();
    g_szConfigPath[0] = '\0';
    g_szCmdAppendName[0] = '\0';
    g_bNoInput = 0;
  }
  // Runs even when an ASSERT ended the test early. A test may also shut down by itself, because a
  // repeated call does nothing until the next start-up.
  void TearDown() override { Server_Shutdown(); }

  // Takes the words by value so that the program name can be put in front, as in a real argument
  // list where the first switch has index 1.
  static void Parse(std::vector<const char*> words) {
    words.insert(words.begin(), "server");
    Server_ParseCommandLine((int)words.size(), const_cast<char**>(words.data()));
  }

  // Members are destroyed in reverse order: the console stream is given back first, then the
  // clock, the local time and the working folder.
  ScratchFolder folder;
  ConsoleCapture console;
};

std::string Line(const char* colour, const std::string& tag, const std::string& value) {
  return std::string(colour) + tag + ": \033[0;1m" + value + "\n";
}

// Settings lines use the colour of level 3 and counts that of level 4; the message part has the
// level 0 colour in both.
std::string Settings(const std::string& tag, const std::string& value) { return Line("\033[32;1m", tag, value); }
std::string Count(const std::string& tag, const std::string& value) { return Line("\033[34;1m", tag, value); }

const std::string kHeader =
    "\033[37;22m--------------------------------\n"
    "\033[37;22m-----\033[33;1mQuarrin 0.1\033[37;22m------\n"
    "\033[37;22m--------------------------------\n\n";

}  // namespace

TEST_F(StartupTest, CommandLineSwitches) {
  Parse({"-maxplayers", "300", "-port", "70001", "-bindip", "192.168.100.200.1", "-appendname", "[EU]", "a.conf",
         "b.conf", "-noinput"});
  EXPECT_EQ(g_ucCmdMaxPlayers, 128) << "clamped to the pool, never cut to 8 bits (which gave 44)";
  // Unlike the player limit, the port is not clamped but keeps its low 16 bits: 70001 - 65536 =
  // 4465.
  EXPECT_EQ(g_usCmdPort, 70001 & 0xFFFF);
  EXPECT_STREQ(g_szCmdBindAddress, "192.168.100.200") << "at most 15 characters";
  EXPECT_STREQ(g_szCmdAppendName, "[EU]");
  EXPECT_STREQ(g_szConfigPath, "b.conf") << "the last bare word is the configuration path";
  EXPECT_EQ(g_bNoInput, 1);

  Parse({"-maxplayers", "256"});
  EXPECT_EQ(g_ucCmdMaxPlayers, 128) << "256 once gave 0";
  Parse({"-maxplayers", "many", "-port"});
  EXPECT_EQ(g_ucCmdMaxPlayers, 0) << "not a number reads as 0";
  // The first Parse left 4465 here, so the 0 also shows that each parse starts from cleared switch
  // values.
  EXPECT_EQ(g_usCmdPort, 0) << "a switch without its value is ignored";
  // SetUp does not reset this global, so the value that lowers no limit is put back by hand.
  g_ucCmdMaxPlayers = 128;
}

// The switch is parsed before the logs are open, so the warning has to be kept until
// Server_StartUp can send it to both the console and the log.
TEST_F(StartupTest, AnOutOfRangePlayerLimitSwitchIsReportedOnceTheLogsRun) {
  WriteFile("server.conf", "max_players 100\n");
  Parse({"-maxplayers", "300"});
  Server_StartUp();
  EXPECT_EQ(g_ServerSettings.m_ucMaxPlayers, 100) << "128 from the switch does not lower 100";
  const char* text = "-maxplayers 300 is out of range (0 to 128); the player limit is 128.";
  // Position 0 means that the warning comes before everything else the start-up prints, the header
  // included.
  EXPECT_EQ(console.Take().find(std::string("\033[31;1mWARNING: \033[0;1m") + text + "\n"), 0u);
  EXPECT_NE(ReadFile("Logs/ServerLog.log").find(std::string("> ") + text + "\n"), std::string::npos);
}

TEST_F(StartupTest, SummaryWithoutServerConfWarnsPausesAndShowsDefaults) {
  Parse({});
  uint64_t before = core_test::FakeElapsedMs();
  Server_StartUp();
  // The summary counts the defaults only where the pools could make them
  // (the automatic update check likewise, only with an updater).
  const char* defaultClassMade = Pool_NewSpawnClass() ? "1" : "0";
  // Asking the pools for one more of each tells whether they could make the defaults. It happens
  // after the summary was printed, so the counts in it are not affected, and the shutdown in
  // TearDown frees the extra ones.
  const char* defaultScreenMade = Pool_NewSpawnScreen() ? "1" : "0";
  EXPECT_GE(core_test::FakeElapsedMs() - before, 1000u) << "one-second pause for the missing file";
  EXPECT_STREQ(g_szConfigPath, "./server.conf");
  std::string expected =
      Line("\033[31;1m", "WARNING", "Config file not found (./server.conf), Starting with default options...") +
      kHeader + Settings("Server Name", "Unknown Server") + Settings("Server Port", "2301") +
      Settings("Max Players", "2") + Settings("Passworded", "False") + Settings("Owner", "Nobody") + "\033[0;1m-\n" +
      Settings("Sync Radius", "250m") + Settings("Stream Radius", "250m") + Settings("Minimal Sync Interval", "250ms") +
      Settings("Full Sync Interval", "30ms") + Settings("Auto Updater", Updater_IsAvailable() ? "True" : "False") +
      "\033[0;1m-\n" + Count("Custom Colours", "0") + Count("Scripts", "0") +
      Line("\033[33;1m", "WARNING", "No Spawnscreens have been detected. Adding a default spawnscreen") +
      Line("\033[33;1m", "WARNING", "No classes have been detected. Adding a default spawn") +
      Count("Classes", defaultClassMade) + Count("Spawnscreens", defaultScreenMade) + Count("Vehicles", "0") +
      Count("Objects", "0") + Count("Pickups", "0");
  std::string output = console.Take();
  ASSERT_GE(output.size(), expected.size());
  // The output is checked in three parts: an exact beginning, a middle that is only searched for
  // two names, and an exact end.
  EXPECT_EQ(output.substr(0, expected.size()), expected);
  std::string tail = output.substr(expected.size());
  // The game data counts come from the loaders; the end of the summary is fixed.
  std::string ending = "\033[0;1m-\n" + Settings("Server Logging", "False") + Settings("Script Logging", "False") +
                       Settings("Console Output", "True") + Settings("Game", "GAME:III") + "\033[0;1m-\n\n";
  EXPECT_NE(tail.find("\033[34;1mWeaponInfo: "), std::string::npos) << tail;
  EXPECT_NE(tail.find("\033[34;1mHandlingData: "), std::string::npos) << tail;
  ASSERT_GE(tail.size(), ending.size());
  EXPECT_EQ(tail.substr(tail.size() - ending.size()), ending);

  std::string log = ReadFile("Logs/ServerLog.log");
  EXPECT_NE(
      log.find("<05/03/2026 - 09:04:07> Config file not found (./server.conf), Starting with default options...\n"),
      std::string::npos)
      << log;
}

TEST_F(StartupTest, SummaryWithServerConfAndTheCommandLine) {
  WriteFile("my.conf",
            "server_name Liberty Brawl\nlisten_port 2400\nlisten_ip 10.1.1.1\nmax_players 32\n"
            "password hunter2\nowner none\nwebsite example.org\nsync_radius 300\nupdate off\n"
            "server_log server.log\noutput_console off\nquit\n");
  Parse({"-maxplayers", "20", "-port", "5000", "-bindip", "127.0.0.1", "my.conf"});
  Server_StartUp();
  std::string output = console.Take();
  EXPECT_EQ(output.find("Config file not found"), std::string::npos);
  // The set of lines depends on the settings: Bound IP and Website appear here but not among the
  // defaults, and "owner none" removes the Owner line altogether.
  std::string expected = kHeader + Settings("Server Name", "Liberty Brawl") + Settings("Server Port", "5000") +
                         Settings("Bound IP", "127.0.0.1") + Settings("Max Players", "20") +
                         Settings("Passworded", "True") + Settings("Website", "example.org") + "\033[0;1m-\n" +
                         Settings("Sync Radius", "300m");
  EXPECT_EQ(output.substr(0, expected.size()), expected);
  EXPECT_NE(output.find(Settings("Auto Updater", "False")), std::string::npos);
  EXPECT_NE(output.find(Settings("Server Logging", "True") + Settings("Server Logfile", "server.log")),
            std::string::npos);
  // The summary still reaches the console although output_console is off; otherwise there would be
  // nothing to compare here.
  EXPECT_NE(output.find(Settings("Console Output", "False")), std::string::npos);
  EXPECT_EQ(output.find("hunter2"), std::string::npos) << "the password is never printed";
  EXPECT_EQ(ReadFile("Logs/ServerLog.log").find("hunter2"), std::string::npos) << "nor logged";
  // The same word typed at the console does stop the server, so the command has to know whether it
  // comes from the file or from a running console.
  EXPECT_EQ(g_bRunning.load(), 1) << "quit in server.conf does nothing";
  EXPECT_EQ(g_ServerSettings.m_bPassworded, 1);
}

TEST_F(StartupTest, CommandLinePlayerLimitOnlyLowers) {
  WriteFile("server.conf", "owner Bob\n");
  Parse({"-maxplayers", "64"});
  Server_StartUp();
  // The lower of the two values counts: 2 against 64 leaves 2.
  EXPECT_EQ(g_ServerSettings.m_ucMaxPlayers, 2) << "without max_players the built-in 2 stays";
  // Ends the first run inside the test, because the second half starts the server again with
  // another file.
  Server_Shutdown();

  Config_ResetSettings();
  WriteFile("server.conf", "max_players 50\n");
  Parse({"-maxplayers", "0"});
  Server_StartUp();
  // A switch value of 0 is a real limit and not "unset", so it lowers 50 to 0.
  EXPECT_EQ(g_ServerSettings.m_ucMaxPlayers, 0);
}

// No worker threads are started, so the test itself decides when a turn happens and can look at
// the state between two turns.
TEST_F(StartupTest, MainLoopTurnRunsTheConsoleLineThenServesTheReload) {
  // An empty file is enough to avoid the missing-file warning and its one-second pause.
  WriteFile("server.conf", "");
  Parse({});
  Server_StartUp();
  Server_SetConsoleLine("owner Carol\n");
  Server_SetConsoleLine("owner Dave\n");  // a pending line is replaced
  g_bReloadScripts = 1;
  Server_MainLoopTurn();
  EXPECT_STREQ(g_ServerSettings.m_szOwner, "Dave");
  // The turn empties the slot as it runs the line, so the same line cannot run again in the next
  // turn.
  EXPECT_FALSE(Server_HasConsoleLine());
  EXPECT_EQ(g_bReloadScripts.load(), 0);
  Server_SetConsoleLine("quit\n");
  Server_MainLoopTurn();
  EXPECT_EQ(g_bRunning.load(), 0) << "typed lines run with the runtime flag";
}

TEST_F(StartupTest, ThreadsStopOnQuitAndShutdownWaitsForThemBeforeFreeing) {
  WriteFile("server.conf", "");
  Parse({});
  Server_StartUp();
  ASSERT_TRUE(Server_StartThreads());
  EXPECT_TRUE(Server_WorkerThreadsActive());
  // Throws away the start-up output, so that the later search sees only what follows it.
  console.Take();
  Server_SetConsoleLine("quit\n");
  while (g_bRunning) core_test::FakeSleep(1);
  // Taken once the quit has been seen, so that the time measured is that of the shutdown.
  uint64_t before = core_test::FakeElapsedMs();
  Server_Shutdown();
  EXPECT_FALSE(Server_WorkerThreadsActive()) << "shutdown waits for both worker threads";
  // The slow text takes 31 * 25 = 775 ms and the pauses 100 ms, 875 in all. It is only a lower
  // bound, as sleeps of the worker threads may advance the same clock.
  EXPECT_GE(core_test::FakeElapsedMs() - before, 31u * 25u + 100u) << "slow print and the two pauses";
  std::string output = console.Take();
  std::string slow;
  for (char c : std::string("*** Server shutting down... ***")) slow += std::string("\033[37;22m") + c;
  EXPECT_NE(output.find(slow + "\033[0;1m\n"), std::string::npos) << output;
  std::string log = ReadFile("Logs/ServerLog.log");
  std::string footer = "---------- Logging Ended on 05/03/2026 at 09:04:07 -----------\n\n\n";
  ASSERT_GE(log.size(), footer.size());
  EXPECT_EQ(log.substr(log.size() - footer.size()), footer);
  EXPECT_EQ(g_iConsoleCommandCount, 0) << "the command table is freed last";
  // A second call must print nothing, which TearDown relies on as well.
  Server_Shutdown();  // runs once per start-up
  EXPECT_EQ(console.Take(), "");
}

// Each kind is first shown to exist, so that an empty pool afterwards means freed and not never
// made.
TEST_F(StartupTest, ShutdownFreesEveryEntityKind) {
  WriteFile("server.conf", "");
  Parse({});
  Server_StartUp();
  // Start-up made the default spawn class and screen; add one of each other kind.
  ASSERT_NE(Pool_GetSpawnClass(0), nullptr);
  ASSERT_NE(Pool_GetSpawnScreen(0), nullptr);
  ASSERT_NE(Pool_NewSprite(), nullptr);
  ASSERT_NE(Pool_NewCustomColour(), nullptr);
  ASSERT_NE(Pool_NewPickup(), nullptr);
  ASSERT_NE(Pool_NewObject(), nullptr);
  // A train that start-up already made serves just as well, so one is added only when there is
  // none.
  if (Pool_GetTrainCount() == 0) {  // trains may be off
    ASSERT_NE(Pool_NewTrain(), nullptr);
  }
  Server_Shutdown();
  EXPECT_EQ(Pool_GetSpawnClass(0), nullptr);
  EXPECT_EQ(Pool_GetSpawnScreen(0), nullptr);
  EXPECT_EQ(Pool_CountAvailableSprites(), 0u);
  EXPECT_EQ(Pool_GetCustomColour(0), nullptr);
  EXPECT_EQ(Pool_GetPickup(0), nullptr);
  EXPECT_EQ(Pool_GetObject(0), nullptr);
  EXPECT_EQ(Pool_GetTrainCount(), 0u);
}

namespace {

// Starts threads for real until the given call, which fails.
int g_iStartsBeforeFailure = 0;
int g_iStartCalls = 0;
// Stands in for the real thread start and counts from 1: with one start allowed, the first call
// creates a thread and the second returns -1, which the server takes as a failure.
int FailingStarter(void* (*body)(void*), void* argument) {
  if (++g_iStartCalls > g_iStartsBeforeFailure) return -1;
  return RakNet::RakThread::Create(body, argument);
}

}  // namespace

TEST_F(StartupTest, AWorkerThreadThatCannotStartStopsWhatStartedAndFailsTheRun) {
  struct Case {
    int startsBeforeFailure;
    const char* failed;
    int expectedCalls;
  };
  // The streamer is not tried once the main loop has failed.
  const Case cases[] = {{0, "main loop", 1}, {1, "streamer", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failed);
    WriteFile("server.conf", "");
    Parse({});
    Server_StartUp();
    console.Take();
    g_iStartsBeforeFailure = c.startsBeforeFailure;
    g_iStartCalls = 0;
    // Installed after the start-up, so the counters cover just the threads that Server_Run tries
    // to start.
    Server_SetThreadStarterForTesting(FailingStarter);
    EXPECT_EQ(Server_Run(), 1) << "a failed start is an error exit, not a hang";
    // Taken out again before the checks, so that nothing started later can meet the failing
    // starter.
    Server_SetThreadStarterForTesting(nullptr);
    EXPECT_EQ(g_iStartCalls, c.expectedCalls);
    EXPECT_EQ(g_bRunning.load(), 0) << "what did start is told to stop";
    std::string text = std::string("The ") + c.failed + " thread could not be started; the server stops.";
    // The comparison is exact: Server_Run prints the warning and nothing of the shutdown, which is
    // left to the separate call below.
    EXPECT_EQ(console.Take(), "\033[31;1mWARNING: \033[0;1m" + text + "\n");
    EXPECT_NE(ReadFile("Logs/ServerLog.log").find("> " + text + "\n"), std::string::npos);
    Server_Shutdown();
    EXPECT_FALSE(Server_WorkerThreadsActive()) << "the shutdown waited for the thread that started";
    EXPECT_NE(ReadFile("Logs/ServerLog.log").find("Logging Ended on"), std::string::npos);
    // SetUp runs once per test and not once per case, so the settings are reset here for the next
    // round.
    Config_ResetSettings();
  }
}
