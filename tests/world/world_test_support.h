// Test helpers for the game data loaders: run in a fixture folder (the
// loaders read QN//data// relative to the working directory) and capture
// the server log.
#ifndef TESTS_WORLD_WORLD_TEST_SUPPORT_H
#define TESTS_WORLD_WORLD_TEST_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/log.h"

// Changes the working directory for the life of the object.
class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& dir) {
    if (!getcwd(m_szOld, sizeof(m_szOld))) m_szOld[0] = '\0';
    m_bOk = chdir(dir.c_str()) == 0;
  }
  ~ScopedChdir() {
    if (m_szOld[0] && chdir(m_szOld) != 0) abort();
  }
  bool Ok() const { return m_bOk; }

 private:
  char m_szOld[4096];
  bool m_bOk;
};

// A fresh temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir() {
    char szTemplate[] = "/tmp/world_test_XXXXXX";
    m_path = mkdtemp(szTemplate) ? szTemplate : "";
  }
  ~TempDir() {
    if (!m_path.empty()) {
      std::string cmd = "rm -rf '" + m_path + "'";
      if (system(cmd.c_str()) != 0) {}
    }
  }
  const std::string& Path() const { return m_path; }
  // Writes a file below the folder, making QN/data on the way when asked.
  void Write(const std::string& name, const std::string& content) const {
    std::string full = m_path + "/" + name;
    std::string cmd = "mkdir -p \"$(dirname '" + full + "')\"";
    if (system(cmd.c_str()) != 0) return;
    std::ofstream(full, std::ios::binary) << content;
  }

 private:
  std::string m_path;
};

// Sends the server log to a temporary file while it lives.
class ServerLogCapture {
 public:
  ServerLogCapture() : m_path(m_dir.Path() + "/ServerLog.log") {
    memcpy(m_szOldPath, g_szServerLogPath, sizeof(m_szOldPath));
    m_iOldLevel = g_iLogMinLevel;
    snprintf(g_szServerLogPath, sizeof(g_szServerLogPath), "%s", m_path.c_str());
    g_iLogMinLevel = 1;
  }
  ~ServerLogCapture() {
    memcpy(g_szServerLogPath, m_szOldPath, sizeof(m_szOldPath));
    g_iLogMinLevel = m_iOldLevel;
  }
  // The messages of the log lines (after the time stamp), one per line.
  std::string Messages() const {
    std::ifstream in(m_path);
    std::string line, out;
    while (std::getline(in, line)) {
      size_t pos = line.find("> ");
      out += (pos == std::string::npos ? line : line.substr(pos + 2)) + "\n";
    }
    return out;
  }

 private:
  TempDir m_dir;
  std::string m_path;
  char m_szOldPath[sizeof(g_szServerLogPath)];
  int m_iOldLevel;
};

inline std::string WorldFixture(const char* name) { return std::string(SERVER_TEST_DATA) + "/world/" + name; }

#endif
