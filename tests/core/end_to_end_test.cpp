// Starts the built server program in a temporary server folder, types
// console lines on its standard input, reads its output and log files, and
// stops it with quit or with the signals a service manager sends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "core_test_support.h"
#include "server_process.h"
#include "net/updater.h"

namespace {

using core_test::ServerProcess;

// Builds the shutdown line as it arrives on the console: a colour code stands before each of the
// 31 characters, so a search for the plain sentence would not match the output.
std::string SlowShutdownText() {
  std::string slow;
  for (char c : std::string("*** Server shutting down... ***")) slow += std::string("\033[37;22m") + c;
  return slow;
}

// mkdtemp writes the chosen name over the X characters, so the pattern must be a writable array;
// the returned string copies it before the array goes out of scope.
std::string MakeFolder() {
  char pattern[] = "/tmp/core_e2e_XXXXXX";
  return mkdtemp(pattern);
}

void RemoveFolder(const std::string& folder) {
  std::string command = "rm -rf '" + folder + "'";
  if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << folder;
}

}  // namespace

// The file and the switches disagree on purpose (port 2400 against 5100, 32 players against 8), so
// each summary line shows which source won. The quit in server.conf must not stop the server, or
// none of the typed lines would get an answer.
TEST(EndToEnd, StartsTakesConsoleLinesAndQuits) {
  std::string folder = MakeFolder();
  core_test::WriteFile(folder + "/server.conf",
                       "# test server\nserver_name End To End\nmax_players 32\npassword s3cr3t\nupdate off\n"
                       "listen_port 2400\nquit\n");
  // execv needs the null at the end of the list, and the first word stands for the program name,
  // not for a switch.
  const char* arguments[] = {"server", "-maxplayers", "8", "-port", "5100", nullptr};
  {
    // The inner scope ends the child before the folder is removed: the destructor kills and reaps
    // a server that is still running, also when an ASSERT leaves the test early.
    ServerProcess server(folder, arguments);
    // Started() only tells that fork worked. A program that cannot be executed ends with status
    // 127 in the child, and shows up here as a failed WaitFor.
    ASSERT_TRUE(server.Started());
    // GAME:III comes near the end of the summary, so once it has been read the lines checked below
    // are already in Text().
    ASSERT_TRUE(server.WaitFor("GAME:III")) << server.Text();
    const std::string& summary = server.Text();
    EXPECT_NE(summary.find("Server Name: \033[0;1mEnd To End\n"), std::string::npos);
    EXPECT_NE(summary.find("Server Port: \033[0;1m5100\n"), std::string::npos) << "-port wins";
    EXPECT_NE(summary.find("Max Players: \033[0;1m8\n"), std::string::npos) << "-maxplayers lowers";
    EXPECT_NE(summary.find("Passworded: \033[0;1mTrue\n"), std::string::npos);
    EXPECT_EQ(summary.find("Config file not found"), std::string::npos);

    // Lines typed together are all executed, in order.
    server.Type("password\nunknown_command with two\ncheckupdates\n");
    // WaitFor searches everything printed so far, so the text has to be one the summary lacks;
    // "Updater: " alone would also match its "Auto Updater" line. As checkupdates is typed last,
    // its reply shows that the two lines before it did not stop the console.
    ASSERT_TRUE(server.WaitFor(Updater_IsAvailable() ? "Updater: \033[0;1mChecking for updates...\n"
                                                     : "Updater: \033[0;1mUpdates are not checked"))
        << server.Text();
    server.Type("quit\n");
    // WaitForExit drains the output pipe after reaping the process, so the searches that follow
    // see the complete text.
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
    EXPECT_NE(server.Text().find(SlowShutdownText()), std::string::npos) << server.Text();
    EXPECT_EQ(server.Text().find("s3cr3t"), std::string::npos) << "the password is never printed";
  }
  std::string log = core_test::ReadFile(folder + "/Logs/ServerLog.log");
  EXPECT_NE(log.find("-------------------- Quarrin ---------------------\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Logging Ended on "), std::string::npos) << log;
  // Guards the subtraction below: with fewer than three characters, size() - 3 would wrap around
  // and substr would throw.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log.substr(log.size() - 3), "\n\n\n") << "the footer ends the log";
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
  RemoveFolder(folder);
}

TEST(EndToEnd, MissingConfigurationAndEndedInputKeepTheServerRunning) {
  std::string folder = MakeFolder();
  const char* arguments[] = {"server", "other.conf", nullptr};
  {
    ServerProcess server(folder, arguments);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor("GAME:III")) << server.Text();
    EXPECT_NE(server.Text().find("WARNING: \033[0;1mConfig file not found (other.conf), Starting with default "
                                 "options...\n"),
              std::string::npos)
        << server.Text();
    EXPECT_NE(server.Text().find("Server Name: \033[0;1mUnknown Server\n"), std::string::npos);
    // A partial last line still runs when the input ends; the server then
    // runs on without a console.
    server.Type("quit");
    // The child closed its own copy of the write end before execv, so this close is what gives the
    // server an end of file behind the four characters of "quit".
    server.CloseInput();
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
  }
  // The log line has a time stamp where the console line has its WARNING tag, hence the search
  // from the "> " that closes the stamp.
  std::string log = core_test::ReadFile(folder + "/Logs/ServerLog.log");
  EXPECT_NE(log.find("> Config file not found (other.conf), Starting with default options...\n"), std::string::npos)
      << log;
  RemoveFolder(folder);
}

// Covers both halves of the signal handling: one signal must lead through the whole shutdown, with
// exit status 0 and a log footer, while a second must end the process before the footer is
// written.
TEST(EndToEnd, AStopSignalRunsTheNormalShutdownAndASecondEndsAtOnce) {
  struct Case {
    const char* name;
    int signalNumber;
    bool noInput;
  };
  // A service manager stops a server with SIGTERM, a terminal with SIGINT.
  const Case cases[] = {{"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, false}, {"SIGTERM, -noinput", SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string folder = MakeFolder();
    core_test::WriteFile(folder + "/server.conf", "update off\n");
    const char* withInput[] = {"server", nullptr};
    const char* withoutInput[] = {"server", "-noinput", nullptr};
    {
      ServerProcess server(folder, c.noInput ? withoutInput : withInput);
      ASSERT_TRUE(server.Started());
      ASSERT_TRUE(server.WaitFor("GAME:III")) << server.Text();
      server.Signal(c.signalNumber);
      // WaitForExit reports a process killed by a signal as 128 plus its number, 143 for SIGTERM,
      // so 0 means that the server handled the signal and returned normally.
      EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
      // The closing colour code and newline follow the last slow character, so finding them shows
      // that the slow print ran to its end.
      EXPECT_NE(server.Text().find(SlowShutdownText() + "\033[0;1m\n"), std::string::npos) << server.Text();
    }
    std::string log = core_test::ReadFile(folder + "/Logs/ServerLog.log");
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(log.find("Logging Ended on "), std::string::npos) << log;
    EXPECT_EQ(log.substr(log.size() - 3), "\n\n\n") << "the footer ends the log";
    RemoveFolder(folder);
  }

  // A second signal during the slow shutdown ends the process there.
  std::string folder = MakeFolder();
  core_test::WriteFile(folder + "/server.conf", "update off\n");
  const char* arguments[] = {"server", "-noinput", nullptr};
  {
    ServerProcess server(folder, arguments);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor("GAME:III")) << server.Text();
    server.Signal(SIGTERM);
    // The summary's header uses the same colour code, but before dashes. The code followed by an
    // asterisk therefore marks the first slow character, and the second signal lands while the
    // rest is still being printed.
    ASSERT_TRUE(server.WaitFor("\033[37;22m*")) << server.Text();
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitForExit(), 128 + SIGTERM) << server.Text();
    EXPECT_EQ(server.Text().find(SlowShutdownText()), std::string::npos) << "the slow text was cut short";
  }
  EXPECT_EQ(core_test::ReadFile(folder + "/Logs/ServerLog.log").find("Logging Ended on "), std::string::npos);
  RemoveFolder(folder);
}

TEST(EndToEnd, AnOverLongConsoleLineRunsCutAndItsRestIsDiscarded) {
  std::string folder = MakeFolder();
  core_test::WriteFile(folder + "/server.conf", "update off\n");
  const char* arguments[] = {"server", nullptr};
  {
    ServerProcess server(folder, arguments);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor("GAME:III")) << server.Text();
    // A 300-character comment whose tail is a command, then the same command
    // on a line of its own: it must run exactly once.
    std::string comment = "#" + std::string(254, ' ') + "checkupdates" + std::string(33, ' ');
    // The # and 254 spaces make exactly 255 characters, so the cut falls right before checkupdates
    // (12 characters, then 33 spaces). If the rest were taken as a new line, it would run as a
    // command.
    ASSERT_EQ(comment.size(), 300u);
    server.Type(comment + "\ncheckupdates\n");
    const std::string reply = "\033[34;1mUpdater: ";
    // The colour code in front keeps the reply apart from the summary's "Auto Updater" line, which
    // has another colour before "Auto".
    ASSERT_TRUE(server.WaitFor(reply)) << server.Text();
    server.Type("quit\n");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
    const std::string& text = server.Text();
    EXPECT_NE(text.find("WARNING: \033[0;1mA console line is longer than 255 characters; the rest of it is ignored.\n"),
              std::string::npos)
        << text;
    // The first and the last match are the same position only if the reply occurs once; the wait
    // above has already shown that it occurs at all.
    EXPECT_EQ(text.find(reply), text.rfind(reply)) << "the comment's tail ran as a command";
  }
  EXPECT_NE(core_test::ReadFile(folder + "/Logs/ServerLog.log").find("> A console line is longer than 255 characters"),
            std::string::npos);
  RemoveFolder(folder);
}

TEST(EndToEnd, NoInputLeavesStandardInputUnread) {
  std::string folder = MakeFolder();
  core_test::WriteFile(folder + "/server.conf", "update off\n");
  const char* arguments[] = {"server", "-noinput", nullptr};
  {
    ServerProcess server(folder, arguments);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor("GAME:III")) << server.Text();
    server.Type("quit\n");
    server.Signal(SIGTERM);
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
    // The test keeps the read end of the input pipe open, so the typed bytes outlive the server
    // and can be read back here. All five, newline included, must still be there.
    EXPECT_EQ(server.UnreadInput(), "quit\n") << "the server read its standard input";
  }
  RemoveFolder(folder);
}
