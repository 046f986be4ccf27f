// The real server program with the example game mode of the ready server
// folder: the package loads from QN/content.xml, onServerStart and
// onConsoleInput reach it, it loads the hashing module, and the console's
// reload, unload and load commands act on it (an unsafe name is refused).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "../core/core_test_support.h"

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
    close(input[0]);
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
  }

  bool Started() const { return m_pid > 0; }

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
  int m_input = -1, m_output = -1;
  bool m_bExited = false;
  std::string m_text;
};

std::string CopyServerFolder() {
  char pattern[] = "/tmp/script_e2e_XXXXXX";
  std::string folder = mkdtemp(pattern);
  std::string command = "cp -r '" SERVER_BINARY_DIR "/server-folder/.' '" + folder + "'";
  if (system(command.c_str()) != 0) ADD_FAILURE() << "could not copy the server folder";
  return folder;
}

std::string Printed(const std::string& text) { return "\033[36;1mSCRIPT: \033[0;1m" + text + "\n"; }

}  // namespace

TEST(ScriptEndToEnd, ExampleGameModeRunsInTheRealServer) {
  std::string folder = CopyServerFolder();
  std::string port = std::to_string(20000 + getpid() % 20000);
  const char* arguments[] = {"server", "-port", port.c_str(), nullptr};
  {
    ServerProcess server(folder, arguments);
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitFor(Printed("Example mode: spawn point -1190.00 -380.00 10.00, 128 players at most")))
        << server.Text();
    EXPECT_NE(server.Text().find(Printed("Example mode loaded (hashing module ready)")), std::string::npos);

    server.Type("hash abc\ndistance -1190 -380 13\n");
    ASSERT_TRUE(server.WaitFor(Printed("Distance from the spawn point: 3.00"))) << server.Text();
    EXPECT_NE(server.Text().find(Printed("md5 900150983cd24fb0d6963f7d28e17f72 sha1 "
                                         "a9993e364706816aba3e25717850c26c9cd0d89d")),
              std::string::npos);

    server.Type("reload_scripts\nunload_script example\nunload_script ../Scripts/example\n"
                "load_script ../Scripts/example\nload_script example\n");
    ASSERT_TRUE(server.WaitFor("example has been loaded successfully")) << server.Text();
    const std::string& text = server.Text();
    size_t reloaded = text.find(Printed("Example mode unloaded after 0 chat lines"));
    ASSERT_NE(reloaded, std::string::npos);
    EXPECT_NE(text.find(Printed("Example mode loaded (hashing module ready)"), reloaded), std::string::npos);
    EXPECT_NE(text.find("example has been unloaded successfully"), std::string::npos);
    EXPECT_EQ(text.find("../Scripts/example has been"), std::string::npos) << "an unsafe name does nothing";

    server.Type("quit\n");
    EXPECT_EQ(server.WaitForExit(), 0) << server.Text();
  }
  std::string log = core_test::ReadFile(folder + "/Logs/ScriptLog.log");
  EXPECT_NE(log.find("> md5 900150983cd24fb0d6963f7d28e17f72 sha1 a9993e364706816aba3e25717850c26c9cd0d89d\n"),
            std::string::npos)
      << log;
  std::string command = "rm -rf '" + folder + "'";
  EXPECT_EQ(system(command.c_str()), 0);
}
