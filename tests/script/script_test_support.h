// Shared fixture of the script host tests: a scratch server folder holding a
// copy of the script fixtures (tests/data/script), captured console output,
// the script log in the scratch folder, and helpers that load a package or a
// lone script and call a script function for its result.
#ifndef TESTS_SCRIPT_SCRIPT_TEST_SUPPORT_H
#define TESTS_SCRIPT_SCRIPT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../core/core_test_support.h"
#include "core/log.h"
#include "core/util_string.h"
#include "script/events.h"
#include "script/packages.h"
#include "script/script.h"

namespace script_test {

using core_test::ReadFile;

inline void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  core_test::WriteFile(path, text);
}

class ScriptFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy(SERVER_TEST_DATA "/script", m_Folder.Path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    Util_StrCopy(g_szScriptLogPath, (m_Folder.Path() + "/ScriptLog.log").c_str(), sizeof g_szScriptLogPath);
    Util_StrCopy(g_szServerLogPath, (m_Folder.Path() + "/ServerLog.log").c_str(), sizeof g_szServerLogPath);
    g_iLogMinLevel = 1;
  }
  void TearDown() override {
    Script_RemoveAllPackages();
    Script_CollectUnloaded();
    EXPECT_EQ(Script_GetList().Count(), 0u) << "a script outlived its package";
  }

  // Loads Scripts/<name> as the console does; false when it did not load.
  bool Load(const char* name) {
    CScriptPackage* package = Script_CreatePackage(name);
    if (!package) return false;
    if (Script_LoadPackage(package)) return true;
    Script_RemovePackage(package);
    return false;
  }

  // A package "<name>" of one server script with the given text.
  bool LoadSource(const std::string& name, const std::string& source) {
    WriteFile("Scripts/" + name + "/main.nut", source);
    WriteFile("Scripts/" + name + "/Script.xml", "<script file=\"main.nut\"/>\n");
    return Load(name.c_str());
  }

  CScript* ScriptOf(const std::string& name) { return Script_FindByName(("Scripts/" + name + "/main.nut").c_str()); }

  // Calls a function of the script without arguments and gives its result.
  CScriptValue CallIn(CScript* script, const char* function) {
    script->BeginCall(function);
    return script->CallWithResult();
  }
  std::string StringFrom(CScript* script, const char* function) {
    CScriptValue value = CallIn(script, function);
    return value.m_uiKind == SCRIPTARG_STRING ? std::string(value.m_szString)
                                              : "<kind " + std::to_string(value.m_uiKind) + ">";
  }

  std::string ScriptLog() { return ReadFile(g_szScriptLogPath); }

  core_test::ScratchFolder m_Folder;
  core_test::ConsoleCapture m_Console;
};

}  // namespace script_test

#endif
