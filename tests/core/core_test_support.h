// Shared fixtures of the core tests: captured console output, a fixed local
// time, a fake clock whose sleeps advance it, and a scratch working folder.
#ifndef TESTS_CORE_CORE_TEST_SUPPORT_H
#define TESTS_CORE_CORE_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "GetTime.h"

#include "core/log.h"

namespace core_test {

// Console text goes into a temporary file until Take() reads it back.
class ConsoleCapture {
 public:
  ConsoleCapture() : m_file(tmpfile()) { Log_SetConsoleStreamForTesting(m_file); }
  ~ConsoleCapture() {
    Log_SetConsoleStreamForTesting(nullptr);
    fclose(m_file);
  }
  std::string Take() {
    fflush(m_file);
    long size = ftell(m_file);
    std::string text((size_t)size, '\0');
    rewind(m_file);
    size_t got = fread(&text[0], 1, (size_t)size, m_file);
    text.resize(got);
    rewind(m_file);
    if (ftruncate(fileno(m_file), 0) != 0) text += "<truncate failed>";
    return text;
  }

 private:
  FILE* m_file;
};

// 5 March 2026, 09:04:07.
inline void FixedLocalTime(struct tm* out) {
  *out = tm{};
  out->tm_mday = 5;
  out->tm_mon = 2;
  out->tm_year = 126;
  out->tm_hour = 9;
  out->tm_min = 4;
  out->tm_sec = 7;
}

// A clock that only moves when something sleeps.
inline std::atomic<uint64_t>& FakeNowUS() {
  static std::atomic<uint64_t> now{0};
  return now;
}
inline RakNetTimeUS FakeClock() { return FakeNowUS().load(); }
inline void FakeSleep(unsigned int ms) {
  FakeNowUS() += (uint64_t)ms * 1000u;
  usleep(0);
}
inline uint64_t FakeElapsedMs() { return FakeNowUS().load() / 1000u; }

// Runs the test in a fresh temporary folder, with the fake clock and the
// fixed local time.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/core_test_XXXXXX";
    m_path = mkdtemp(pattern);
    char previous[1024];
    m_previous = getcwd(previous, sizeof previous) ? previous : "/";
    EXPECT_EQ(chdir(m_path.c_str()), 0);
    RakNet::SetClockForTesting(FakeClock, FakeSleep);
    Log_SetLocalTimeForTesting(FixedLocalTime);
  }
  ~ScratchFolder() {
    RakNet::SetClockForTesting(nullptr, nullptr);
    Log_SetLocalTimeForTesting(nullptr);
    if (chdir(m_previous.c_str()) != 0) return;
    std::string command = "rm -rf '" + m_path + "'";
    if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << m_path;
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
  std::string m_previous;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace core_test

#endif
