// Two threads entering one script: the console thread raising onServerStart
// and the main loop raising events and calling functions directly (as
// timers do). The script lock must keep them from ever being inside the VM
// at once; a native flags any overlap.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "script/api.h"
#include "script_test_support.h"

namespace {

using script_test::ScriptFixture;

std::atomic<int> g_iInside{0};
std::atomic<int> g_iOverlaps{0};
std::atomic<int> g_iEntries{0};

// Marks the VM as entered for a while (20 us), so that the other thread,
// running on another core or preempting this one, would get in were the
// lock broken. A spin, not sched_yield: on a loaded machine each yield can
// hand the core to other programs for a whole time slice, and the 2,100
// entries then took minutes.
SQInteger Inside(HSQUIRRELVM v) {
  if (g_iInside.fetch_add(1) != 0) ++g_iOverlaps;
  ++g_iEntries;
  auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
  while (std::chrono::steady_clock::now() < until) {}
  --g_iInside;
  sq_pushinteger(v, 1);
  return 1;
}

class ThreadsTest : public ScriptFixture {};

TEST_F(ThreadsTest, ServerStartAndMainLoopNeverShareTheVM) {
  Script_SetRegistrationHookForTesting([](HSQUIRRELVM v) { Script_RegisterFunction(v, Inside, "Inside", 0, nullptr); });
  ASSERT_TRUE(LoadSource("shared",
                         "count <- 0;\n"
                         "function onServerStart() { for (local i = 0; i < 5; ++i) count += Inside(); }\n"
                         "function onTick(i) { local t = {}; t[count] <- Inside(); count += 1; }\n"
                         "function Direct() { count += Inside(); return count; }\n"));
  Script_SetRegistrationHookForTesting(nullptr);
  CScript* script = ScriptOf("shared");
  const int rounds = 300;
  std::thread console([] {
    for (int i = 0; i < rounds; ++i) {
      Script_BeginEvent("onServerStart");
      Script_CallEvent();
    }
  });
  std::thread mainLoop([script] {
    for (int i = 0; i < rounds; ++i) {
      Script_BeginEvent("onTick");
      Script_PushInteger(i);
      Script_CallEvent();
      script->BeginCall("Direct");
      script->CallWithResult();
    }
  });
  console.join();
  mainLoop.join();
  EXPECT_EQ(g_iOverlaps.load(), 0);
  EXPECT_EQ(g_iEntries.load(), rounds * 5 + rounds * 2);
  EXPECT_EQ(CallIn(script, "Direct").m_iInteger, rounds * 5 + rounds * 2 + 1);
}

}  // namespace
