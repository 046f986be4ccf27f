// Scripts and their VMs: the set-up order (libraries after the file), the
// trimmed system library, typed call results, lookups by name, print and
// error output, compile and runtime errors, and unloading (also from inside
// a running handler, which is deferred).
#include <gtest/gtest.h>

#include <string>

#include "script/api.h"
#include "script/classes.h"
#include "script_test_support.h"
#include "world/pickup.h"
#include "world/player.h"

namespace {

using script_test::ScriptFixture;
using script_test::WriteFile;

class HostTest : public ScriptFixture {};

// Builds the exact console form of one printed line, so tests can join several of them and compare
// a whole output.
std::string Printed(const std::string& text) { return "\033[36;1mSCRIPT: \033[0;1m" + text + "\n"; }

TEST_F(HostTest, LibrariesArriveAfterTheFileHasRun) {
  // The top-level call of format fails because the library is not there while the file runs. Late
  // was defined above that line and is called after the load, when format, rand and clock exist:
  // rand() >= 0 holds, so the result is 7, a dash and the type "function". The load itself still
  // counts as a success.
  ASSERT_TRUE(LoadSource("libs",
                         "function Late() { return format(\"%d-%s\", rand() >= 0 ? 7 : 0, typeof clock); }\n"
                         "local early = format(\"%d\", 1);\n"));
  std::string output = m_Console.Take();
  EXPECT_NE(output.find("AN ERROR HAS OCCURED [getVarInfo: Could not retrieve UserData]"), std::string::npos) << output;
  EXPECT_EQ(StringFrom(ScriptOf("libs"), "Late"), "7-function");
}

TEST_F(HostTest, SystemLibraryOffersOnlyClockTimeAndDate) {
  // Each name is looked up in the root table and printed as true or false. The 'u' asks date for
  // UTC, so second 0 falls in 1970 in every time zone; local time west of Greenwich would give
  // 1969.
  ASSERT_TRUE(
      LoadSource("system",
                 "function Names() {\n"
                 "  local out = \"\";\n"
                 "  foreach (n in [\"clock\", \"time\", \"date\", \"getenv\", \"system\", \"remove\", \"rename\"])\n"
                 "    out += n + \"=\" + (n in getroottable()) + \" \";\n"
                 "  return out + date(0, 'u').year;\n"
                 "}\n"));
  EXPECT_EQ(StringFrom(ScriptOf("system"), "Names"),
            "clock=true time=true date=true getenv=false system=false remove=false rename=false 1970");
}

TEST_F(HostTest, CallBoolIsFalseOnlyForTheIntegerZero) {
  ASSERT_TRUE(LoadSource("results",
                         "function Zero() { return 0; }\n"
                         "function False() { return false; }\n"
                         "function Null() { return null; }\n"
                         "function FloatZero() { return 0.0; }\n"
                         "function Nothing() {}\n"
                         "function Fails() { throw \"no\"; }\n"));
  CScript* script = ScriptOf("results");
  struct Case {
    const char* function;
    bool result;
  } cases[] = {{"Zero", false},   {"False", true}, {"Null", true},   {"FloatZero", true},
               {"Nothing", true}, {"Fails", true}, {"Missing", true}};
  // A thrown error and a function that does not exist both give true, as does a function without a
  // return value. A caller therefore cannot tell from true that the function ran.
  for (const Case& c : cases) {
    script->BeginCall(c.function);
    EXPECT_EQ(script->CallBool(), c.result) << c.function;
  }
}

TEST_F(HostTest, CallWithResultIsTyped) {
  CPlayerPool* player = Pool_NewPlayerAt(9);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(
      LoadSource("typed",
                 "function Long() { local s = \"\"; for (local i = 0; i < 300; ++i) s += (i % 10); return s; }\n"
                 "function Int() { return -5; }\n"
                 "function Float() { return 2.5; }\n"
                 "function Bool() { return true; }\n"
                 "function Echo(x) { return x; }\n"
                 "function Table() { return {}; }\n"));
  CScript* script = ScriptOf("typed");
  // The function returns 300 characters and the result keeps the first 255, so longer texts are
  // cut and do not fail.
  CScriptValue value = CallIn(script, "Long");
  EXPECT_EQ(value.m_uiKind, SCRIPTARG_STRING);
  EXPECT_EQ(strlen(value.m_szString), 255u);
  EXPECT_EQ(CallIn(script, "Int").m_iInteger, -5);
  EXPECT_EQ(CallIn(script, "Float").m_fFloat, 2.5f);
  EXPECT_EQ(CallIn(script, "Bool").m_bBool, 1);
  // A table has no typed form and comes back as null, the same kind as a missing function, so the
  // two cannot be told apart by the result.
  EXPECT_EQ(CallIn(script, "Table").m_uiKind, SCRIPTARG_NULL);
  EXPECT_EQ(CallIn(script, "Missing").m_uiKind, SCRIPTARG_NULL);

  script->BeginCall("Echo");
  script->PushPlayer(player);
  value = script->CallWithResult();
  // A player instance is turned back into the pointer of the C++ record that was pushed.
  EXPECT_EQ(value.m_uiKind, SCRIPTARG_PLAYER);
  EXPECT_EQ(value.m_pPointer, player);

  // A player the script kept after it left the pool is no longer handed out.
  ASSERT_TRUE(
      LoadSource("keeper", "kept <- null;\nfunction Keep(p) { kept = p; }\nfunction Kept() { return kept; }\n"));
  CScript* keeper = ScriptOf("keeper");
  keeper->BeginCall("Keep");
  keeper->PushPlayer(player);
  keeper->Call();
  EXPECT_EQ(CallIn(keeper, "Kept").m_uiKind, SCRIPTARG_PLAYER);
  // The script still holds its instance after this call, but the result becomes null, so the
  // caller does not receive a pointer to a player that has left the pool.
  Pool_DeletePlayer(player);
  EXPECT_EQ(CallIn(keeper, "Kept").m_uiKind, SCRIPTARG_NULL);

  CPickupPool* pickup = Pool_NewPickup();
  ASSERT_NE(pickup, nullptr);
  // The pickup is still alive, yet its instance comes back as null: a player's pointer survives
  // the round trip through a script, a pickup's does not.
  script->BeginCall("Echo");
  script->PushPickup(pickup);
  EXPECT_EQ(script->CallWithResult().m_uiKind, SCRIPTARG_NULL);
  Pool_DeletePickup(pickup);
}

TEST_F(HostTest, FindByNameIsExact) {
  // The script's name is its path from the server folder, with the file name and extension. A
  // different letter case or a missing ".nut" finds nothing.
  ASSERT_TRUE(LoadSource("named", ""));
  EXPECT_NE(Script_FindByName("Scripts/named/main.nut"), nullptr);
  EXPECT_EQ(Script_FindByName("Scripts/Named/main.nut"), nullptr);
  EXPECT_EQ(Script_FindByName("Scripts/named/main"), nullptr);
  CScript* script = ScriptOf("named");
  EXPECT_EQ(Script_FindByVM(script->GetVM()), script);
}

// A native that begins a call of a missing function in its own script while
// the outer call runs.
SQInteger CallMissing(HSQUIRRELVM v) {
  // The script is found through the VM it runs in, so this inner call uses the same VM stack as
  // the outer call that is still running.
  CScript* script = Script_FindByVM(v);
  script->BeginCall("NoSuchFunction");
  script->PushInteger(1);
  script->Call();
  return 0;
}

TEST_F(HostTest, MissingFunctionInsideARunningCall) {
  ASSERT_TRUE(LoadSource("nested", "function Outer() { CallMissing(); return \"still here\"; }\n"));
  CScript* script = ScriptOf("nested");
  // Registering after the load is early enough, because Outer looks the name up when it is called.
  // Outer can return its text only if the inner call of the missing function leaves the outer call
  // intact, and the script must not count as busy afterwards.
  Script_RegisterFunction(script->GetVM(), CallMissing, "CallMissing", 0, nullptr);
  EXPECT_EQ(StringFrom(script, "Outer"), "still here");
  EXPECT_FALSE(script->IsBusy());
}

TEST_F(HostTest, PrintGoesToConsoleAndScriptLogVerbatim) {
  // The percent signs must come through unchanged, which fails if the text is ever used as a
  // format string instead of as an argument to one.
  ASSERT_TRUE(LoadSource("printer", "print(\"100% sure %s %d\");\n"));
  EXPECT_EQ(m_Console.Take(), Printed("100% sure %s %d"));
  EXPECT_EQ(ScriptLog(), "<05/03/2026 - 09:04:07> 100% sure %s %d\n");
}

TEST_F(HostTest, ErrorOutputReplacesControlCharactersOnTheTerminalOnly) {
  // The doubled backslashes leave the escapes for Squirrel to resolve, so the error text holds
  // real control bytes. Written raw, the escape byte followed by "[2J" would clear a terminal.
  // Bell and escape become "?" on the console while the tab stays; the log keeps all the bytes as
  // they were.
  ASSERT_TRUE(LoadSource("controls", "function Fail() { throw \"bell\\a esc\\x1b[2J tab\\t end\"; }\n"));
  m_Console.Take();
  CallIn(ScriptOf("controls"), "Fail");
  std::string output = m_Console.Take();
  EXPECT_NE(output.find("AN ERROR HAS OCCURED [bell? esc?[2J tab\t end]"), std::string::npos) << output;
  EXPECT_NE(ScriptLog().find("AN ERROR HAS OCCURED [bell\a esc\x1b[2J tab\t end]"), std::string::npos);
}

TEST_F(HostTest, CompileAndRuntimeErrorsLeaveTheScriptLoaded) {
  // A file that fails to compile defines nothing, so gets no onScriptLoad; a
  // top-level failure keeps what was defined before it.
  ASSERT_TRUE(LoadSource("broken", "function onScriptLoad() { print(\"loaded\"); }\nlocal x = ;\n"));
  std::string output = m_Console.Take();
  EXPECT_NE(output.find("Scripts/broken/main.nut line = (2) column = ("), std::string::npos) << output;
  EXPECT_EQ(output.find("loaded"), std::string::npos);
  EXPECT_NE(ScriptOf("broken"), nullptr);

  // This file compiles and fails only while running. onScriptLoad was stored before the throw, so
  // it is still called and prints "loaded" after the error report.
  ASSERT_TRUE(LoadSource("halfway",
                         "function onScriptLoad() { print(\"loaded\"); }\nthrow \"top level\";\n"
                         "function Later() {}\n"));
  output = m_Console.Take();
  EXPECT_NE(output.find("AN ERROR HAS OCCURED [top level]"), std::string::npos) << output;
  EXPECT_NE(output.find(Printed("loaded")), std::string::npos) << output;
  EXPECT_EQ(CallIn(ScriptOf("halfway"), "Later").m_uiKind, SCRIPTARG_NULL);
}

// Stands in for the script function that unloads a package by name.
SQInteger UnloadPackage(HSQUIRRELVM v) {
  sq_pushbool(v, Script_RemovePackage(Script_FindPackage(Bind_GetString(v, 2))) ? SQTrue : SQFalse);
  return 1;
}

TEST_F(HostTest, UnloadFromInsideAHandlerWaitsForTheDispatchToEnd) {
  ASSERT_TRUE(LoadSource("self",
                         "function onScriptUnload() { print(\"unload self\"); }\n"
                         "function onTick() { UnloadPackage(\"self\"); UnloadPackage(\"other\");\n"
                         "  print(\"self still running \" + typeof format); }\n"));
  ASSERT_TRUE(LoadSource("other",
                         "function onScriptUnload() { print(\"unload other\"); }\n"
                         "function onTick() { print(\"other ticked\"); }\n"));
  for (const char* name : {"self", "other"})
    Script_RegisterFunction(ScriptOf(name)->GetVM(), UnloadPackage, "UnloadPackage", 1, "s");
  m_Console.Take();
  // The handler in "self" asks for both packages to go and then goes on running, with its VM and
  // libraries intact. The package "other" gets no onTick any more, although it is still loaded at
  // that moment. Once the dispatch has ended, both onScriptUnload handlers run in the order of the
  // requests.
  Script_BeginEvent("onTick");
  EXPECT_TRUE(Script_CallEvent());
  EXPECT_EQ(m_Console.Take(),
            Printed("self still running function") + Printed("unload self") + Printed("unload other"));
  EXPECT_EQ(Script_GetList().Count(), 0u);
  EXPECT_EQ(Script_GetPackageCount(), 0u);
}

TEST_F(HostTest, UnloadDuringOnScriptLoadEndsTheLoadFirst) {
  // The package stops loading at once and goes when its load has ended.
  WriteFile("Scripts/quitter/Script.xml", "<script file=\"a.nut\"/><script file=\"b.nut\"/>");
  WriteFile("Scripts/quitter/a.nut",
            "function onScriptLoad() { print(\"removed \" + UnloadPackage(\"quitter\")); }\n"
            "function onScriptUnload() { print(\"a unloaded\"); }\n");
  WriteFile("Scripts/quitter/b.nut", "print(\"b compiled\");\n");
  // onScriptLoad runs inside Load, so registering the native after the load would be too late; the
  // hook adds it while the script is being set up.
  Script_SetRegistrationHookForTesting(
      [](HSQUIRRELVM v) { Script_RegisterFunction(v, UnloadPackage, "UnloadPackage", 1, "s"); });
  EXPECT_TRUE(Load("quitter"));
  // The hook is global state and would otherwise act on scripts loaded by later tests.
  Script_SetRegistrationHookForTesting(nullptr);
  // The second file is not compiled after the removal, so its line is missing. The first script
  // still gets its onScriptUnload, and Load reported true although the package no longer exists.
  EXPECT_EQ(m_Console.Take(), Printed("removed true") + Printed("a unloaded"));
  EXPECT_EQ(Script_FindPackage("quitter"), nullptr);
  EXPECT_EQ(Script_GetList().Count(), 0u);
}

TEST_F(HostTest, RemovingAPackageUnloadsItsScriptsInLoadOrder) {
  ASSERT_TRUE(Load("order"));
  m_Console.Take();
  // The scripts unload in the same order as they were loaded, not in reverse, so "a" goes before
  // the scripts that came after it.
  Script_RemovePackage(Script_FindPackage("order"));
  EXPECT_EQ(m_Console.Take(), Printed("unload a") + Printed("unload b") + Printed("unload c"));
}

}  // namespace
