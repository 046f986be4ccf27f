// Plug-in modules: a plain C module loaded through LoadModule, calling the
// server through the API table and registering functions the script calls;
// SQLoad's result, missing exports, SQUnload, the pulse, refused names; and
// the hashing module's digests.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "script/modules.h"
#include "world/player.h"
#include "script_test_support.h"

namespace {

using script_test::ReadFile;
using script_test::ScriptFixture;
using script_test::WriteFile;

class ModulesTest : public ScriptFixture {
 protected:
  // Modules are looked up in a Modules folder relative to the working directory, so the test
  // libraries are copied there. The hashing module comes from the ready server folder, which makes
  // its test run on the library that folder holds.
  void SetUp() override {
    ScriptFixture::SetUp();
    std::filesystem::create_directories("Modules");
    for (const auto& entry : std::filesystem::directory_iterator(SCRIPT_TEST_MODULES))
      std::filesystem::copy(entry.path(), "Modules/" + entry.path().filename().string());
    std::filesystem::copy(SERVER_BINARY_DIR "/server-folder/Modules/hashing.so", "Modules/hashing.so");
  }

  // Loads a package whose script runs `body` in onScriptLoad and keeps the
  // text it returns in `loaded`.
  CScript* LoadWith(const std::string& name, const std::string& body) {
    // Get in the script compiles the text it is given and turns the value or the thrown error into
    // text: "1 + 2" becomes "return (1 + 2);" and gives "3". ClassIndex and Get name module
    // functions only when they are called, so the file also loads where no module is present.
    EXPECT_TRUE(LoadSource(name, "loaded <- \"\";\nfunction onScriptLoad() { loaded = " + body +
                                     "; }\n"
                                     "function ClassIndex(p) { return ModuleClassIndex(p); }\n"
                                     "function Get(expression) { try { return \"\" + compilestring(\"return (\" + "
                                     "expression + \");\")(); } catch (e) { return \"error: \" + e; } }\n"));
    return ScriptOf(name);
  }

  // Evaluates an expression inside the script. A result that is not text becomes a marker, so a
  // comparison fails with a readable message.
  std::string Get(CScript* script, const char* expression) {
    script->BeginCall("Get");
    script->PushString(expression);
    CScriptValue value = script->CallWithResult();
    return value.m_uiKind == SCRIPTARG_STRING ? value.m_szString : "<no text>";
  }
};

TEST_F(ModulesTest, ACModuleRegistersFunctionsThroughTheTable) {
  // Adding the result to an empty text turns LoadModule's bool into "true" or "false", the form in
  // which the tests compare it.
  CScript* script = LoadWith("user", "\"\" + LoadModule(\"testmodule\")");
  EXPECT_EQ(Get(script, "loaded"), "true");
  EXPECT_EQ(Get(script, "ModuleEcho(\"hi\")"), "echo hi (2)");
  EXPECT_EQ(Get(script, "ModuleVectorX(Vector(2.5, 0, 0))"), "2.5");
  // A Colour is an instance as well, so it passes for an object and the module's own class check
  // has to reject it. The integer in the next case is rejected by the parameter type check.
  EXPECT_EQ(Get(script, "ModuleVectorX(Colour())"), "error: not a Vector");
  EXPECT_EQ(Get(script, "ModuleEcho(5)"), "error: parameter 1 has an invalid type 'integer' ; expected: 'string'");
  EXPECT_EQ(ReadFile("module.log"), "load\ncallback\n");
  // The class table's order: Player first, Vector tenth.
  CPlayerPool* player = Pool_NewPlayerAt(4);
  ASSERT_NE(player, nullptr);
  // A pooled player cannot be written as an expression, so it is pushed as an argument through
  // ClassIndex. Indexes start at 0, which makes the tenth class 9, and a class outside the table
  // gives -1.
  script->BeginCall("ClassIndex");
  script->PushPlayer(player);
  EXPECT_EQ(script->CallWithResult().m_iInteger, 0);
  Pool_DeletePlayer(player);
  EXPECT_EQ(Get(script, "ModuleClassIndex(Vector())"), "9");
  EXPECT_EQ(Get(script, "ModuleClassIndex(Colour())"), "-1");
  // The functions exist in the loading script only.
  CScript* other = LoadWith("other", "0");
  // Reading an unregistered name throws, even under typeof, so the error text shows that the
  // second script's root table has no ModuleEcho.
  EXPECT_EQ(Get(other, "typeof ModuleEcho"), "error: getVarInfo: Could not retrieve UserData");

  Script_PulseModules();
  Script_PulseModules();
  EXPECT_EQ(Get(script, "ModulePulses()"), "2");
  // Removing the package also ends the module its script loaded, which adds "unload" to the
  // module's log.
  Script_RemovePackage(Script_FindPackage("user"));
  EXPECT_EQ(ReadFile("module.log"), "load\ncallback\nunload\n");
}

TEST_F(ModulesTest, TwoScriptsLoadTwoRecords) {
  // Each LoadModule call makes its own record and runs the load routine again, but both records
  // refer to one open library with one counter. A single turn therefore counts 2.
  CScript* first = LoadWith("first", "\"\" + LoadModule(\"testmodule\")");
  LoadWith("second", "\"\" + LoadModule(\"testmodule\")");
  EXPECT_EQ(ReadFile("module.log"), "load\ncallback\nload\ncallback\n");
  Script_PulseModules();
  EXPECT_EQ(Get(first, "ModulePulses()"), "2") << "one pulse per record per turn";
}

TEST_F(ModulesTest, FailedLoadStaysLoadedAndPulsed) {
  // The false result only reports the module's own answer. The functions it registered can still
  // be called, and the pulse still reaches it.
  CScript* script = LoadWith("failing", "\"\" + LoadModule(\"failmodule\")");
  EXPECT_EQ(Get(script, "loaded"), "false");
  EXPECT_EQ(ReadFile("module.log"), "load\ncallback\n");
  Script_PulseModules();
  EXPECT_EQ(Get(script, "ModulePulses()"), "1");
}

TEST_F(ModulesTest, ModuleWithoutUnloadStaysOpen) {
  LoadWith("keeper", "\"\" + LoadModule(\"keptmodule\")");
  Script_RemovePackage(Script_FindPackage("keeper"));
  // RTLD_NOLOAD gives a handle only if the library is already open and does not load it otherwise.
  // A handle obtained this way adds a reference, which the dlclose below gives back.
  void* handle = dlopen("Modules/keptmodule.so", RTLD_LAZY | RTLD_NOLOAD);
  EXPECT_NE(handle, nullptr) << "the library stays open without SQUnload";
  if (handle) dlclose(handle);
}

TEST_F(ModulesTest, RefusedNamesAndLibraries) {
  // This file exists and its name is acceptable, so the refusal has to come from opening it. The
  // file outside Modules exists too, so "../outside" is refused for its name and not because
  // nothing is there.
  WriteFile("Modules/notalibrary.so", "text");
  WriteFile("outside.so", "text");
  // One character over the limit: 244 are accepted, 245 are not.
  std::string longName(245, 'a');
  struct Case {
    std::string name;
  } cases[] = {{"nopulsemodule"}, {"absent"},        {"notalibrary"}, {"../outside"}, {"sub/testmodule"},
               {"test module"},   {"testmodule.so"}, {longName},      {".."}};
  // The body "0" loads no module, so the empty module list at the end shows that none of the
  // refused attempts left a record behind.
  CScript* script = LoadWith("refuser", "0");
  for (const Case& c : cases) {
    script->BeginCall("LoadModule");
    script->PushString(c.name.c_str());
    CScriptValue value = script->CallWithResult();
    EXPECT_EQ(value.m_uiKind, SCRIPTARG_BOOL) << c.name;
    EXPECT_EQ(value.m_bBool, 0) << c.name;
  }
  // An empty text pushed from C++ arrives in the script as null, so the empty name is written
  // inside the expression instead.
  EXPECT_EQ(Get(script, "LoadModule(\"\")"), "false");
  EXPECT_TRUE(Module_IsValidName(std::string(244, 'a').c_str()));
  EXPECT_FALSE(Module_IsValidName(longName.c_str()));
  EXPECT_EQ(script->GetModules()->Head(), nullptr);
}

TEST_F(ModulesTest, HashingDigests) {
  CScript* script = LoadWith("hasher", "\"\" + LoadModule(\"hashing\")");
  ASSERT_EQ(Get(script, "loaded"), "true");
  // The lengths matter as well as the digests. Both hashes work on 64-byte blocks and add a marker
  // byte and an 8-byte length: the 56-character text needs 56 + 1 + 8 = 65 bytes and so spills
  // into a second block, and the 80 digits fill more than one block by themselves. After "\x",
  // four zeros keep the letters of "def" from being read as further hex digits.
  struct Case {
    const char* expression;
    const char* digest;
  } cases[] = {
      {"MD5(\"\")", "d41d8cd98f00b204e9800998ecf8427e"},
      {"MD5(\"abc\")", "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5(\"The quick brown fox jumps over the lazy dog\")", "9e107d9d372bb6826bd81d3542a419d6"},
      {"MD5(\"12345678901234567890123456789012345678901234567890123456789012345678901234567890\")",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"SHA1(\"\")", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"SHA1(\"abc\")", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA1(\"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq\")",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"SHA1(\"The quick brown fox jumps over the lazy dog\")", "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12"},
      // Hashed only up to a zero byte.
      {"MD5(\"abc\\x0000def\")", "900150983cd24fb0d6963f7d28e17f72"},
      {"SHA1(\"abc\\x0000def\")", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"MD5(5)", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
      {"SHA1()", "error: wrong number of parameters"},
  };
  for (const Case& c : cases) EXPECT_EQ(Get(script, c.expression), c.digest) << c.expression;
  // A second script gets the functions in its own root table.
  CScript* second = LoadWith("hasher2", "\"\" + LoadModule(\"hashing\")");
  EXPECT_EQ(Get(second, "SHA1(\"abc\")"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// Modules reach the server's functions by position in this table, so inserting or moving an entry
// would make an already built module call the wrong function. The sampled slots are spread over
// the table to catch a shift, and the loop catches a gap.
TEST(ModuleTables, ApiSlotsAndClassesAreInTheirOrder) {
  void** table = (void**)Module_GetApiTable();
  EXPECT_EQ(table[0], (void*)sq_open);
  EXPECT_EQ(table[31], (void*)sq_pushstring);
  EXPECT_EQ(table[66], (void*)sq_pushroottable);
  EXPECT_EQ(table[91], (void*)sq_call);
  EXPECT_EQ(table[111], (void*)sq_malloc);
  EXPECT_EQ(table[115], (void*)sq_setdebughook);
  for (int i = 0; i < SQMODULE_API_SLOTS; ++i) EXPECT_NE(table[i], nullptr) << i;
}

}  // namespace
