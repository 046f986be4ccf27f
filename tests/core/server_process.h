// Runs the built server program as a child process in a folder of its own:
// types console lines on its standard input, collects what it prints, sends
// it signals and waits for its exit status.
#ifndef TESTS_CORE_SERVER_PROCESS_H
#define TESTS_CORE_SERVER_PROCESS_H

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace core_test {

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
        while (ReadSome(0)) {}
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

}  // namespace core_test

#endif
