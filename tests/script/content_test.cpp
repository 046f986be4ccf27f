// The content file's script list: read into memory, its packages loaded in
// document order, loaded again from the document by the script reload, and
// gone with Content_Unload.
#include <gtest/gtest.h>

#include <string>

#include "core/server.h"
#include "script/api.h"
#include "script_test_support.h"
#include "world/content.h"

namespace {

using script_test::ReadFile;
using script_test::ScriptFixture;
using script_test::WriteFile;

std::string Printed(const std::string& text) { return "\033[36;1mSCRIPT: \033[0;1m" + text + "\n"; }

class ContentTest : public ScriptFixture {
 protected:
  void TearDown() override {
    Content_Unload();
    ScriptFixture::TearDown();
  }
};

TEST_F(ContentTest, ScriptElementsLoadTheirPackagesInOrder) {
  Content_Load();
  ASSERT_NE(Content_GetDocument(), nullptr);
  // absent has no folder and ../Scripts/order is not one path component.
  EXPECT_EQ(Content_LoadScripts(), 2);
  EXPECT_NE(Script_FindPackage("order"), nullptr);
  EXPECT_NE(Script_FindPackage("api"), nullptr);
  EXPECT_EQ(Script_GetPackageCount(), 2u);
  EXPECT_EQ(Script_GetPackage(0), Script_FindPackage("order"));
}

TEST_F(ContentTest, ReloadTakesTheListFromTheDocumentInMemory) {
  Content_Load();
  Content_LoadScripts();
  m_Console.Take();
  // The file changes on disk; the reload still uses the document it read.
  WriteFile("QN/content.xml", "<script folder=\"api\"/>");
  Server_ReloadScripts();
  std::string output = m_Console.Take();
  EXPECT_EQ(output.substr(0, Printed("unload a").size()), Printed("unload a")) << output;
  EXPECT_NE(output.find(Printed("load c")), std::string::npos) << output;
  EXPECT_NE(Script_FindPackage("order"), nullptr);
  EXPECT_EQ(Script_GetPackageCount(), 2u);
}

TEST_F(ContentTest, UnloadRemovesEveryPackage) {
  Content_Load();
  Content_LoadScripts();
  Content_Unload();
  EXPECT_EQ(Content_GetDocument(), nullptr);
  EXPECT_EQ(Script_GetPackageCount(), 0u);
  EXPECT_EQ(Content_LoadScripts(), 0);
}

TEST_F(ContentTest, MissingAndBrokenFiles) {
  std::filesystem::remove("QN/content.xml");
  Content_Load();
  EXPECT_EQ(Content_GetDocument(), nullptr);
  EXPECT_EQ(Content_LoadScripts(), 0);
  EXPECT_NE(ReadFile(g_szServerLogPath).find("Could not find content file (QN//content.xml)"), std::string::npos);
  EXPECT_EQ(m_Console.Take(), "") << "nothing on the console";

  WriteFile("QN/content.xml", "<script folder=\"order\"");
  std::string logBefore = ReadFile(g_szServerLogPath);
  Content_Load();
  EXPECT_EQ(Content_GetDocument(), nullptr);
  EXPECT_EQ(ReadFile(g_szServerLogPath), logBefore) << "an unparsable file gives no message";
}

}  // namespace

namespace {

SQInteger Reload(HSQUIRRELVM) {
  Server_ReloadScripts();
  return 0;
}

TEST_F(ContentTest, ReloadFromInsideAHandlerIsSafe) {
  WriteFile("QN/content.xml", "<script folder=\"reloader\"/>");
  WriteFile("Scripts/reloader/Script.xml", "<script file=\"main.nut\"/>");
  WriteFile("Scripts/reloader/main.nut",
            "print(\"compiled\");\n"
            "function onScriptUnload() { print(\"unloaded\"); }\n"
            "function onTick() { Reload(); print(\"after reload\"); }\n");
  Script_SetRegistrationHookForTesting([](HSQUIRRELVM v) { Script_RegisterFunction(v, Reload, "Reload", 0, nullptr); });
  Content_Load();
  EXPECT_EQ(Content_LoadScripts(), 1);
  m_Console.Take();
  Script_BeginEvent("onTick");
  EXPECT_TRUE(Script_CallEvent());
  Script_SetRegistrationHookForTesting(nullptr);
  // The running script finishes its handler and goes after the dispatch; the
  // new one does not receive the event that was under way.
  EXPECT_EQ(m_Console.Take(), Printed("compiled") + Printed("after reload") + Printed("unloaded"));
  EXPECT_EQ(Script_GetList().Count(), 1u);
  EXPECT_EQ(Script_GetPackageCount(), 1u);
}

}  // namespace
