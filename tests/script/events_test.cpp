// Script events: every argument kind reaching handlers, the veto rule, a
// missing handler, a failing handler, 33 pushes, nested events, the lock, an
// entity removed by one handler still valid for the next script, and
// handlers defined, replaced or removed between (and during) raises.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/mutex.h"
#include "core/vector.h"
#include "script/binding.h"
#include "script/classes.h"
#include "script_test_support.h"
#include "world/player.h"

namespace {

using script_test::ScriptFixture;

// Lets a handler raise an event without arguments while its own event is still being dispatched,
// and hands the veto result back to the script. Index 1 of the stack is the call's "this", so the
// event name is at index 2; returning 1 tells Squirrel that the top value is the result.
SQInteger RaiseEvent(HSQUIRRELVM v) {
  Script_BeginEvent(Bind_GetString(v, 2));
  sq_pushbool(v, Script_CallEvent() ? SQTrue : SQFalse);
  return 1;
}

// Deletes the player in the middle of a dispatch, while later scripts still have to receive the
// same player as an argument.
SQInteger RemovePlayerArg(HSQUIRRELVM v) {
  CPlayerPool* player = (CPlayerPool*)Bind_GetInstance(v, 2, &g_PlayerClass);
  if (player) Pool_DeletePlayer(player);
  return 0;
}

// Reads the record through the wrapped pointer: a freed player fails here
// in the sanitizer build.
SQInteger PlayerName(HSQUIRRELVM v) {
  CPlayerPool* player = (CPlayerPool*)Bind_GetInstance(v, 2, &g_PlayerClass);
  sq_pushstring(v, player ? player->GetName() : "<none>", -1);
  return 1;
}

class EventsTest : public ScriptFixture {
 protected:
  // The natives are registered after the scripts have loaded, which is early enough because the
  // handlers look them up when they run. Each script has a VM of its own, so each needs its own
  // registration. The final Take drops the load output, so that a test compares only what it
  // caused itself.
  void SetUp() override {
    ScriptFixture::SetUp();
    ASSERT_TRUE(Load("events"));
    for (auto* node = Script_GetList().Head(); node; node = node->next) {
      HSQUIRRELVM v = node->value->GetVM();
      Script_RegisterFunction(v, RaiseEvent, "RaiseEvent", 1, "s");
      Script_RegisterFunction(v, RemovePlayerArg, "RemovePlayerArg", 1, "x");
      Script_RegisterFunction(v, PlayerName, "PlayerName", 1, "x");
    }
    m_Console.Take();
  }
};

// Nine values go in and both scripts report nine. The empty text arrives as null, just like the
// explicit null at the end. The same position arrives in two forms: a bare userdata through
// PushPointer and a Vector instance through PushVector, whose 3.256 is printed as 3.26.
TEST_F(EventsTest, EveryArgumentKindArrivesInOrder) {
  CPlayerPool* player = Pool_NewPlayerAt(3);
  ASSERT_NE(player, nullptr);
  Vector3 position(1.5f, -2.0f, 3.256f);
  Script_BeginEvent("onArgs");
  Script_PushString("text");
  Script_PushString("");
  Script_PushInteger(-7);
  Script_PushFloat(2.5f);
  Script_PushBool(true);
  Script_PushPointer(&position);
  Script_PushPlayer(player);
  Script_PushVector(&position);
  Script_PushNull();
  EXPECT_TRUE(Script_CallEvent());
  EXPECT_EQ(m_Console.Take(),
            "\033[36;1mSCRIPT: \033[0;1mfirst 9: string=text null integer=-7 float=2.50 bool=true userdata Player "
            "Vector=1.50 -2.00 3.26 null \n"
            "\033[36;1mSCRIPT: \033[0;1msecond 9\n");
  Pool_DeletePlayer(player);
}

TEST_F(EventsTest, VetoRule) {
  // Only the integer 0 vetoes; the scripts after a veto are not called.
  struct Case {
    const char* kind;
    bool result;
    bool secondCalled;
  } cases[] = {{"false", true, true}, {"null", true, true}, {"float", true, true},
               {"none", true, true},  {"one", true, true},  {"zero", false, false}};
  // Take empties the capture in each round, so "second result" can only come from the current
  // case. Only for "zero" must it be absent; false, null and a float let the dispatch go on to the
  // second script.
  for (const Case& c : cases) {
    Script_BeginEvent("onResult");
    Script_PushString(c.kind);
    EXPECT_EQ(Script_CallEvent(), c.result) << c.kind;
    std::string output = m_Console.Take();
    EXPECT_EQ(output.find("second result") != std::string::npos, c.secondCalled) << c.kind << ": " << output;
  }
}

TEST_F(EventsTest, MissingHandlersAndFailingHandlersAreNoVeto) {
  // A script without the handler is passed over and the dispatch goes on, so the second script
  // still runs.
  Script_BeginEvent("onOnlySecond");
  EXPECT_TRUE(Script_CallEvent());
  EXPECT_NE(m_Console.Take().find("second only"), std::string::npos);

  Script_BeginEvent("onNobodyHasThis");
  EXPECT_TRUE(Script_CallEvent());
  EXPECT_EQ(m_Console.Take(), "");

  // A thrown error is reported on the console and in the script log, counts as no veto and does
  // not keep the second script from being called.
  Script_BeginEvent("onFail");
  EXPECT_TRUE(Script_CallEvent());
  std::string output = m_Console.Take();
  EXPECT_NE(output.find("AN ERROR HAS OCCURED [handler failed]"), std::string::npos) << output;
  EXPECT_NE(output.find("*FUNCTION [onFail()] Scripts/events/first.nut line [28]"), std::string::npos) << output;
  EXPECT_NE(output.find("second fail"), std::string::npos) << output;
  EXPECT_NE(ScriptLog().find("AN ERROR HAS OCCURED [handler failed]"), std::string::npos);
}

TEST_F(EventsTest, ThirtyThirdPushIsDropped) {
  Script_BeginEvent("onArgs");
  // The values 0 to 32 make 33 pushes and the event holds 32, so the handlers get 0 to 31 and the
  // value 32 must not show up.
  for (int i = 0; i < 33; ++i) Script_PushInteger(i);
  Script_CallEvent();
  std::string output = m_Console.Take();
  EXPECT_NE(output.find("first 32: "), std::string::npos) << output;
  EXPECT_EQ(output.find("integer=32 "), std::string::npos) << output;
}

// A push with no event begun is ignored, and a call with none begun answers true, the same as an
// event that nobody vetoed.
TEST_F(EventsTest, PushesWithoutAnOpenEventAndACallWithoutOneDoNothing) {
  Script_PushInteger(1);
  EXPECT_TRUE(Script_CallEvent());
  EXPECT_EQ(m_Console.Take(), "");
}

TEST_F(EventsTest, NestedEventEndsTheOuterDispatch) {
  // B reaches every script; A reaches none after the one that raised B.
  Script_BeginEvent("onOuter");
  // The first script prints, raises the inner event, which reaches both scripts, and then the
  // outer event stops without a "second outer" line. The result is still true, so true does not
  // prove that every script saw the event.
  EXPECT_TRUE(Script_CallEvent());
  EXPECT_EQ(m_Console.Take(),
            "\033[36;1mSCRIPT: \033[0;1mfirst outer\n"
            "\033[36;1mSCRIPT: \033[0;1mfirst inner\n"
            "\033[36;1mSCRIPT: \033[0;1msecond inner\n");
  // The outer handler's own 0 still vetoes.
  Script_BeginEvent("onOuterVeto");
  EXPECT_FALSE(Script_CallEvent());
}

// Covers four ways for a dispatch to end: a veto, a nested event, no handler at all and a failing
// handler.
TEST_F(EventsTest, LockIsFreeAfterEveryKindOfEnd) {
  const char* events[] = {"onVeto", "onOuter", "onNobodyHasThis", "onFail"};
  for (const char* name : events) {
    Script_BeginEvent(name);
    Script_CallEvent();
    bool taken = false;
    // Another thread takes the lock, since success on this thread would not show that this thread
    // had let go of it. If the lock were still held, the join would block and the test would hang
    // instead of reporting a failure. The join also makes the plain bool readable here.
    std::thread other([&] {
      CMutex& lock = Script_GetLock();
      lock.Lock();
      taken = true;
      lock.Unlock();
    });
    other.join();
    EXPECT_TRUE(taken) << name;
  }
  m_Console.Take();
}

TEST_F(EventsTest, EntityRemovedByAHandlerStaysValidForTheNextScript) {
  CPlayerPool* player = Pool_NewPlayerAt(5);
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->SetName("Alice"));
  Script_BeginEvent("onRemove");
  Script_PushPlayer(player);
  // The first script removes the player and the second still reads "Alice", so the record has to
  // outlive the dispatch. The pool slot is already empty afterwards, which is why the test deletes
  // nothing itself.
  Script_CallEvent();
  EXPECT_EQ(m_Console.Take(),
            "\033[36;1mSCRIPT: \033[0;1mfirst remove\n"
            "\033[36;1mSCRIPT: \033[0;1msecond remove Alice\n");
  EXPECT_EQ(Pool_GetPlayer(5), nullptr);
}

// The first handler sets x to 99 in its own instance. The second still sees 1.00 and the C++
// vector keeps 1.0, so scripts cannot pass changes to each other or to the server through a vector
// argument.
TEST_F(EventsTest, EachScriptGetsAVectorOfItsOwn) {
  Vector3 position(1.0f, 2.0f, 3.0f);
  Script_BeginEvent("onVectorArg");
  Script_PushVector(&position);
  Script_CallEvent();
  EXPECT_EQ(m_Console.Take(),
            "\033[36;1mSCRIPT: \033[0;1mfirst vector 99.00 2.00 3.00\n"
            "\033[36;1mSCRIPT: \033[0;1msecond vector 1.00 2.00 3.00\n");
  EXPECT_EQ(position.x, 1.0f);
}

TEST_F(EventsTest, HandlerDefinedReplacedOrRemovedAtAnyMomentIsFoundAtTheNextRaise) {
  // Raises one event and returns what it printed. With the default version of -1 nothing is
  // pushed; onSetLate takes a version, where 0 removes the onLate handler, and a flag that makes
  // it raise onLate itself.
  auto raise = [this](const char* name, int version = -1, bool nested = false) {
    Script_BeginEvent(name);
    if (version >= 0) {
      Script_PushInteger(version);
      Script_PushBool(nested);
    }
    EXPECT_TRUE(Script_CallEvent()) << name;
    return m_Console.Take();
  };
  const std::string first = "\033[36;1mSCRIPT: \033[0;1mfirst ";
  // Raising onLate before it exists matters: a lookup that remembered this miss would fail to find
  // the handler defined by the next raise.
  EXPECT_EQ(raise("onLate"), "");
  EXPECT_EQ(raise("onSetLate", 1), "");
  EXPECT_EQ(raise("onLate"), first + "late 1\n");
  // Replaced inside another event and raised from within it.
  EXPECT_EQ(raise("onSetLate", 2, true), first + "late 2\n");
  EXPECT_EQ(raise("onLate"), first + "late 2\n");
  // After the removal the raise must find nothing, and a new definition must be found again, so
  // neither a hit nor a miss may outlast a change in the root table.
  EXPECT_EQ(raise("onSetLate", 0), "");
  EXPECT_EQ(raise("onLate"), "");
  EXPECT_EQ(raise("onSetLate", 3), "");
  EXPECT_EQ(raise("onLate"), first + "late 3\n");
  // A handler that replaces itself while it runs.
  EXPECT_EQ(raise("onReplaceSelf"), first + "original\n");
  // The running handler finishes with its old body even though it has replaced itself; the new one
  // is used from the next raise on.
  EXPECT_EQ(raise("onReplaceSelf"), first + "replaced\n");
}

// Each of the 600 names is raised in two rounds, so the handlers must count 2 * 600 = 1200 calls.
// The missing names in between must match nothing: a mix-up between names would change the total.
TEST_F(EventsTest, ManyDistinctHandlerNamesAreAllFound) {
  const int count = 600;
  Script_BeginEvent("onDefineMany");
  Script_PushInteger(count);
  Script_CallEvent();
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < count; ++i) {
      std::string name = "onMany" + std::to_string(i);
      Script_BeginEvent(name.c_str());
      EXPECT_TRUE(Script_CallEvent());
      std::string missing = "onNone" + std::to_string(i);
      Script_BeginEvent(missing.c_str());
      EXPECT_TRUE(Script_CallEvent());
    }
  }
  Script_BeginEvent("onReportMany");
  Script_CallEvent();
  EXPECT_EQ(m_Console.Take(), "\033[36;1mSCRIPT: \033[0;1mfirst many " + std::to_string(2 * count) + "\n");
}

// Uses no fixture, so the script list is empty. Beginning and calling the event must still work as
// a pair and leave the lock free, which the other thread confirms.
TEST(EventsWithoutScripts, NoScriptLoadedIsNoVetoAndFreesTheLock) {
  Script_BeginEvent("onPlayerJoin");
  Script_PushInteger(1);
  EXPECT_TRUE(Script_CallEvent());
  bool taken = false;
  std::thread other([&] {
    Script_GetLock().Lock();
    taken = true;
    Script_GetLock().Unlock();
  });
  other.join();
  EXPECT_TRUE(taken);
}

}  // namespace
