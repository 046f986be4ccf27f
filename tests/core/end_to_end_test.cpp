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
#include "net/updater.h"

namespace {

class ServerProcess {
 public:
  ServerProcess(const std::string& folder, const char* const* arguments) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) return;
    m_pid = fork();
    if (m_pid == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      dup2(output[1], STDERR_FILENO);
      close(input[1]);
      close(output[0]);
      if (chdir(folder.c_str()) != 0) _exit(126);
      execv(SERVER_BINARY_DIR "/server", const_cast<char* const*>(arguments));
      _exit(127);
    }
    m_inputReadEnd = input[0];  // kept, to see what the server left unread
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
  }
  ~ServerProcess() {
    if (m_pid > 0 && !m_bExited) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
    if (m_input >= 0) close(m_input);
    if (m_output >= 0) close(m_output);
    if (m_inputReadEnd >= 0) close(m_inputReadEnd);
  }

  bool Started() const { return m_pid > 0; }

  void Signal(int signalNumber) { kill(m_pid, signalNumber); }

  // What is still unread on the server's standard input (once it has ended).
  std::string UnreadInput() {
    std::string unread;
    pollfd p = {m_inputReadEnd, POLLIN, 0};
    char buffer[256];
    while (poll(&p, 1, 0) > 0) {
      ssize_t n = read(m_inputReadEnd, buffer, sizeof buffer);
      if (n <= 0) break;
      unread.append(buffer, (size_t)n);
    }
    return unread;
  }

  void CloseInput() {
    close(m_input);
    m_input = -1;
  }

  void Type(const std::string& line) { ASSERT_EQ(write(m_input, line.data(), line.size()), (ssize_t)line.size()); }

  // Reads output until text appears (true) or the time-out passes.
  bool WaitFor(const std::string& text, int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_text.find(text) == std::string::npos) {
      int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                     .count();
      if (left <= 0 || !ReadSome(left)) return false;
    }
    return true;
  }

  // Waits for the process to end; its exit status, or -1 on a time-out.
  int WaitForExit(int timeoutMs = 10000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      int status;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_bExited = true;
        while (ReadSome(0)) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ReadSome(20);
    }
    return -1;
  }

  const std::string& Text() const { return m_text; }

 private:
  bool ReadSome(int timeoutMs) {
    pollfd p = {m_output, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(m_output, buffer, sizeof buffer);
    if (n <= 0) return false;
    m_text.append(buffer, (size_t)n);
    return true;
  }

  pid_t m_pid = -1;
  int m_input = -1, m_output = -1, m_inputReadEnd = -1;
  bool m_bExited = false;
  std::string m_text;
};

std::string SlowShutdownText() {
  std::string slow;
  for (char c : std::string("*** Server shutting down... ***")) slow += std::string("\033[37;22m") + c;
  return slow;
}

std::string MakeFolder() {
  char pattern[] = "/tmp/core_e2e_XXXXXX";
  return mkdtemp(pattern);
}

void RemoveFolder(const std::string& folder) {
  std::string command = "rm -rf '" + folder + "'";
  if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << folder;
}

}  // namespace

TEST(EndToEnd, StartsTakesConsoleLinesAndQuits) {
  std::string folder = MakeFolder();
  core_test::WriteFile(folder + "/server.conf",
                       "# test server\nserver_name End To End\nmax_players 32\npassword s3cr3t\nupdate off\n"
                       "listen_port 2400\nquit\n");
  const char* arguments[] = {"server", "-maxplayers", "8", "-port", "5100", nullptr};
  {
    ServerProcess server(folder, arguments);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor("GAME:III")) << server.Text();
    const std::string& summary = server.Text();
    EXPECT_NE(summary.find("Server Name: \033[0;1mEnd To End\n"), std::string::npos);
    EXPECT_NE(summary.find("Server Port: \033[0;1m5100\n"), std::string::npos) << "-port wins";
    EXPECT_NE(summary.find("Max Players: \033[0;1m8\n"), std::string::npos) << "-maxplayers lowers";
    EXPECT_NE(summary.find("Passworded: \033[0;1mTrue\n"), std::string::npos);
    EXPECT_EQ(summary.find("Config file not found"), std::string::npos);

    // Lines typed together are all executed, in order.
    server.Type("password\nunknown_command with two\ncheckupdates\n");
    ASSERT_TRUE(server.WaitFor(Updater_IsAvailable() ? "Updater: \033[0;1mChecking for updates...\n"
                                                     : "Updater: \033[0;1mUpdates are not checked"))
        << server.Text();
    server.Type("quit\n");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
    EXPECT_NE(server.Text().find(SlowShutdownText()), std::string::npos) << server.Text();
    EXPECT_EQ(server.Text().find("s3cr3t"), std::string::npos) << "the password is never printed";
  }
  std::string log = core_test::ReadFile(folder + "/Logs/ServerLog.log");
  EXPECT_NE(log.find("-------------------- Quarrin ---------------------\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Logging Ended on "), std::string::npos) << log;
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
    server.CloseInput();
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
  }
  std::string log = core_test::ReadFile(folder + "/Logs/ServerLog.log");
  EXPECT_NE(log.find("> Config file not found (other.conf), Starting with default options...\n"), std::string::npos)
      << log;
  RemoveFolder(folder);
}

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
      EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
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
    ASSERT_EQ(comment.size(), 300u);
    server.Type(comment + "\ncheckupdates\n");
    const std::string reply = "\033[34;1mUpdater: ";
    ASSERT_TRUE(server.WaitFor(reply)) << server.Text();
    server.Type("quit\n");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
    const std::string& text = server.Text();
    EXPECT_NE(text.find("WARNING: \033[0;1mA console line is longer than 255 characters; the rest of it is ignored.\n"),
              std::string::npos)
        << text;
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
    EXPECT_EQ(server.UnreadInput(), "quit\n") << "the server read its standard input";
  }
  RemoveFolder(folder);
}
