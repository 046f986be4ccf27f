// Script packages and Script.xml: load order, client scripts, sounds and
// sprites, LoadScript's results, name refusals and the 250-slot table.
#include <gtest/gtest.h>

#include <string>

#include "script/api.h"
#include "script_test_support.h"
#include "world/resource_files.h"

namespace {

using script_test::ScriptFixture;
using script_test::WriteFile;

std::string Printed(const std::string& text) { return "\033[36;1mSCRIPT: \033[0;1m" + text + "\n"; }

class PackagesTest : public ScriptFixture {
 protected:
  // LoadScript(name) called from a script, as its result's text.
  std::string LoadScriptFromScript(const std::string& argument) {
    // The calling script is loaded at the first use and kept for the rest of the test. It is a
    // package itself, so it takes a slot and counts in the package total.
    if (!ScriptOf("caller")) {
      EXPECT_TRUE(LoadSource("caller",
                             "function Try(name) { return \"\" + LoadScript(name); }\n"
                             "function TryEmpty() { return \"\" + LoadScript(\"\"); }\n"));
    }
    CScript* caller = ScriptOf("caller");
    // The server pushes an empty text as null: the script passes "" itself.
    caller->BeginCall(argument.empty() ? "TryEmpty" : "Try");
    if (!argument.empty()) caller->PushString(argument.c_str());
    CScriptValue value = caller->CallWithResult();
    // A call that throws gives no text, so it shows up as a marker instead of as "true" or
    // "false".
    return value.m_uiKind == SCRIPTARG_STRING ? value.m_szString : "<error>";
  }
};

TEST_F(PackagesTest, ScriptsLoadInFileOrderEachLoadedBeforeTheNextCompiles) {
  // The output shows that each script's onScriptLoad has finished before the next file is
  // compiled, and that skipped entries do not stop the ones after them.
  ASSERT_TRUE(Load("order"));
  // client.nut is a client script, missing.nut does not exist and
  // ../order/a.nut is not one path component: all three are passed over.
  EXPECT_EQ(m_Console.Take(), Printed("compile a") + Printed("load a") + Printed("compile b") + Printed("load b") +
                                  Printed("compile c") + Printed("load c"));
  CScriptPackage* package = Script_FindPackage("order");
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->GetScripts().size(), 3u);
  EXPECT_EQ(package->GetClientScriptCount(), 1u);
  EXPECT_NE(Pool_FindClientScript("client.nut"), nullptr);

  // Events reach the scripts in load order as well, so the order in Script.xml also decides which
  // script can veto first.
  Script_BeginEvent("onProbe");
  Script_CallEvent();
  EXPECT_EQ(m_Console.Take(), Printed("probe a") + Printed("probe b") + Printed("probe c"));

  // Removing the package also takes its client script out of the pool, not just its server
  // scripts.
  Script_RemovePackage(package);
  EXPECT_EQ(Pool_FindClientScript("client.nut"), nullptr);
}

TEST_F(PackagesTest, ClientAttributeReadsAsABoolean) {
  struct Case {
    const char* value;
    bool client;
  } cases[] = {{"Yes", true}, {"YES", true},    {"1", true},  {"true", true}, {"on", true},
               {"no", false}, {"false", false}, {"0", false}, {"", false},    {"maybe", false}};
  // Letter case does not matter, and an empty or unknown value such as "maybe" counts as no. The
  // file goes to exactly one side, so the two counts are 1 and 0 or 0 and 1. The package is
  // removed in each round, so the next lookup by name finds the new one.
  for (const Case& c : cases) {
    WriteFile("Scripts/client/one.nut", "print(\"server script\");\n");
    WriteFile("Scripts/client/Script.xml", std::string("<script file=\"one.nut\" client=\"") + c.value + "\"/>");
    ASSERT_TRUE(Load("client")) << c.value;
    CScriptPackage* package = Script_FindPackage("client");
    EXPECT_EQ(package->GetClientScriptCount(), c.client ? 1u : 0u) << c.value;
    EXPECT_EQ(package->GetScripts().size(), c.client ? 0u : 1u) << c.value;
    Script_RemovePackage(package);
  }
  m_Console.Take();
}

TEST_F(PackagesTest, SoundsComeFromSoundsAndSpritesFromThePackage) {
  WriteFile("Sounds/shared.wav", "RIFF");
  WriteFile("Scripts/media1/only_here.wav", "RIFF");
  WriteFile("Scripts/media1/Sprites/logo.png", "PNG");
  WriteFile("Scripts/media2/Sprites/logo.png", "PNG");
  // Only the first of the three sounds counts. The second exists in the package folder but not in
  // Sounds, and the third is a path instead of a plain file name, although it leads to a real
  // file.
  WriteFile("Scripts/media1/Script.xml",
            "<sound file=\"shared.wav\"/><sound file=\"only_here.wav\"/><sound file=\"../Sounds/shared.wav\"/>"
            "<sprite file=\"logo.png\"/>");
  WriteFile("Scripts/media2/Script.xml", "<sound file=\"shared.wav\"/><sprite file=\"logo.png\"/>");
  ASSERT_TRUE(Load("media1"));
  ASSERT_TRUE(Load("media2"));
  CScriptPackage* first = Script_FindPackage("media1");
  CScriptPackage* second = Script_FindPackage("media2");
  EXPECT_EQ(first->GetSoundCount(), 1u);
  EXPECT_EQ(first->GetSpriteCount(), 1u);
  // The second package lists names the first one already added.
  EXPECT_EQ(second->GetSoundCount(), 0u);
  EXPECT_EQ(second->GetSpriteCount(), 0u);
  CSprite* sprite = Pool_FindSprite("logo.png");
  ASSERT_NE(sprite, nullptr);
  // Both packages have a logo.png of their own; the sprite keeps the name of the package that
  // added it first.
  EXPECT_STREQ(sprite->m_szPackage, "media1");
  // The shared names go with the package that added them, even though the second package lists
  // them too and is still loaded.
  Script_RemovePackage(first);
  EXPECT_EQ(Pool_FindSprite("logo.png"), nullptr);
  EXPECT_EQ(Pool_FindSound("shared.wav"), nullptr);
}

TEST_F(PackagesTest, LoadScriptResults) {
  // The unfinished element makes the file unreadable. LoadScript still answers true for it, but
  // the package does not stay, so true does not prove that a package is loaded. In the other file
  // an unrelated element is enough for a package with no scripts.
  WriteFile("Scripts/malformed/Script.xml", "<script file=\"a.nut\"");
  WriteFile("Scripts/good/Script.xml", "<note/>");
  struct Case {
    const char* name;
    const char* result;
    bool staysLoaded;
  } cases[] = {
      {"good", "true", true}, {"malformed", "true", false},        {"absent", "false", false},
      {"", "false", false},   {"../Scripts/good", "false", false}, {"good/..", "false", false},
      {"..", "false", false},
  };
  // The names with a path would lead to existing folders, so they are refused for their form,
  // while "absent" is an acceptable name without a folder.
  for (const Case& c : cases) {
    EXPECT_EQ(LoadScriptFromScript(c.name), c.result) << c.name;
    EXPECT_EQ(Script_FindPackage(c.name) != nullptr, c.staysLoaded) << c.name;
  }
  EXPECT_EQ(LoadScriptFromScript("good"), "true");
  // The three are the calling script and "good" twice. The malformed package no longer takes a
  // slot.
  EXPECT_EQ(Script_GetPackageCount(), 3u) << "a folder loaded twice is loaded twice";
}

TEST_F(PackagesTest, LoadScriptChecksItsParameter) {
  // The integer is rejected by the parameter type check, and the error is reported on the console
  // like any other script error.
  ASSERT_TRUE(LoadSource("checked", "function Bad() { return LoadScript(5); }\n"));
  m_Console.Take();
  CallIn(ScriptOf("checked"), "Bad");
  EXPECT_NE(m_Console.Take().find("parameter 1 has an invalid type 'integer' ; expected: 'string'"), std::string::npos);
}

TEST_F(PackagesTest, TheTableHoldsTwoHundredFiftyPackages) {
  WriteFile("Scripts/empty/Script.xml", "<note/>");
  // This first call also loads the calling script, which must have its slot before the table fills
  // up. Two slots are then taken, and the loop creates 248 more to reach 250.
  EXPECT_EQ(LoadScriptFromScript("empty"), "true");
  while (Script_GetPackageCount() < MAX_SCRIPT_PACKAGES) ASSERT_NE(Script_CreatePackage("empty"), nullptr);
  // With the table full, creation returns null, and a script sees the same refusal as false.
  EXPECT_EQ(Script_CreatePackage("empty"), nullptr);
  EXPECT_EQ(LoadScriptFromScript("empty"), "false");
}

TEST_F(PackagesTest, UnsafePackageNamesAreRefused) {
  // A name has to be one real path component: "." and ".." name a folder relative to Scripts, and
  // a slash would lead into another folder or to an absolute path.
  for (const char* name : {"", ".", "..", "a/b", "/etc"}) EXPECT_EQ(Script_CreatePackage(name), nullptr) << name;
}

}  // namespace
