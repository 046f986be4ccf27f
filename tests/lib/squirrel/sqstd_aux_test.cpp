// The standard error handlers: the runtime report of an error two calls deep
// with its call stack and locals, non-string errors, the compile-error line,
// and the silence when no error-print function is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "sqstd_test_vm.h"

namespace {

// Locals are listed innermost frame first and, within a frame, latest declared first, so
// parameters and then "this" come last. outer's "after" is missing from the expected text because
// its declaration has not run when inner throws. 0.1 is held in a 32-bit float, which is why
// fourteen decimals show 0.10000000149012.
TEST(SqstdAux, RuntimeErrorTwoCallsDeepWithLocals) {
  SqstdTestVm vm(true);
  SQSTD_REQUIRE_VM(vm);
  const char *src =
      "function inner(p) {\n"
      "local f = 0.1;\n"
      "local s = \"str\";\n"
      "throw \"thrown here\";\n"
      "}\n"
      "function outer() {\n"
      "local i = 7;\n"
      "inner(i);\n"
      "local after = 1;\n"
      "}\n"
      "outer();\n";
  EXPECT_FALSE(vm.Run(src, "ex.nut"));
  EXPECT_EQ(vm.errors,
            "\n"
            "AN ERROR HAS OCCURED [thrown here]\n"
            "\n"
            "CALLSTACK\n"
            "*FUNCTION [inner()] ex.nut line [4]\n"
            "*FUNCTION [outer()] ex.nut line [8]\n"
            "*FUNCTION [main()] ex.nut line [11]\n"
            "\n"
            "LOCALS\n"
            "[s] \"str\"\n"
            "[f] 0.10000000149012\n"
            "[p] 7\n"
            "[this] TABLE\n"
            "[i] 7\n"
            "[this] TABLE\n"
            "[vargv] ARRAY\n"
            "[this] TABLE\n");
}

// A thrown value that is no string is reported as "unknown"; the 5 itself does not appear. The
// five arguments and two locals each bring another kind of value into the LOCALS section.
TEST(SqstdAux, ValueKindsAndNonStringErrors) {
  SqstdTestVm vm(true);
  SQSTD_REQUIRE_VM(vm);
  const char *src =
      "function f(a, b, c, d, e) {\n"
      "local n = null; local t = false;\n"
      "throw 5;\n"
      "}\n"
      "f([], {}, print, @() 1, true);\n";
  EXPECT_FALSE(vm.Run(src, "kinds.nut"));
  EXPECT_EQ(vm.errors,
            "\n"
            "AN ERROR HAS OCCURED [unknown]\n"
            "\n"
            "CALLSTACK\n"
            "*FUNCTION [f()] kinds.nut line [3]\n"
            "*FUNCTION [main()] kinds.nut line [5]\n"
            "\n"
            "LOCALS\n"
            "[t] false\n"
            "[n] NULL\n"
            "[e] true\n"
            "[d] CLOSURE\n"
            "[c] NATIVECLOSURE\n"
            "[b] TABLE\n"
            "[a] ARRAY\n"
            "[this] TABLE\n"
            "[vargv] ARRAY\n"
            "[this] TABLE\n");
}

TEST(SqstdAux, ErrorInANativeShowsItsCaller) {
  SqstdTestVm vm(true);
  SQSTD_REQUIRE_VM(vm);
  EXPECT_FALSE(vm.Run("local b = blob(1);\nb.readn('q');\n", "n.nut"));
  EXPECT_EQ(vm.errors,
            "\n"
            "AN ERROR HAS OCCURED [invalid format]\n"
            "\n"
            "CALLSTACK\n"
            "*FUNCTION [main()] n.nut line [2]\n"
            "\n"
            "LOCALS\n"
            "[b] INSTANCE\n"
            "[vargv] ARRAY\n"
            "[this] TABLE\n");
}

// r(11) recurses down to n == 0, which makes 12 frames of r plus main. The call stack must show
// all 13, while the locals cover just the nine innermost, n = 0 to n = 8.
TEST(SqstdAux, LocalsStopAfterNineFramesWhileTheCallStackListsAll) {
  SqstdTestVm vm(true);
  SQSTD_REQUIRE_VM(vm);
  EXPECT_FALSE(vm.Run("function r(n) { local d = n; if (n == 0) throw \"deep\"; r(n - 1); }\nr(11);\n", "deep.nut"));
  const std::string &e = vm.errors;
  size_t frames = 0;
  // Stepping one past each match keeps find from returning the same position forever.
  for (size_t at = 0; (at = e.find("*FUNCTION [r()] deep.nut line [1]\n", at)) != std::string::npos; at++) frames++;
  EXPECT_EQ(frames, 12u) << e;
  EXPECT_NE(e.find("*FUNCTION [main()] deep.nut line [2]\n"), std::string::npos) << e;
  // Cutting at the heading keeps the checks below from matching text in the call stack part.
  std::string locals = e.substr(e.find("\nLOCALS\n"));
  EXPECT_NE(locals.find("[d] 0\n[n] 0\n[this] TABLE\n[d] 1\n"), std::string::npos) << e;
  EXPECT_NE(locals.find("[d] 8\n[n] 8\n[this] TABLE\n"), std::string::npos) << e;
  EXPECT_EQ(locals.find("[d] 9"), std::string::npos) << e;
  // main's vargv would come after all frames of r, so its absence shows that the listing really
  // stopped.
  EXPECT_EQ(locals.find("[vargv]"), std::string::npos) << e;
}

// The column and the message wording are left open; only the file, the line and the shape of a
// single line ended by a newline are fixed.
TEST(SqstdAux, CompileErrorLine) {
  SqstdTestVm vm(true);
  SQSTD_REQUIRE_VM(vm);
  EXPECT_FALSE(vm.Run("local a = 1;\nlocal = 2;\n", "bad.nut"));
  const std::string prefix = "bad.nut line = (2) column = (";
  EXPECT_EQ(vm.errors.substr(0, prefix.size()), prefix) << vm.errors;
  EXPECT_NE(vm.errors.find(") : error "), std::string::npos) << vm.errors;
  EXPECT_EQ(vm.errors.back(), '\n');
  EXPECT_EQ(std::count(vm.errors.begin(), vm.errors.end(), '\n'), 1);
}

// The first script fails at run time and the second while compiling, so both handlers are run with
// a null error function.
TEST(SqstdAux, NothingPrintedWithoutAnErrorFunction) {
  SqstdTestVm vm(true);
  SQSTD_REQUIRE_VM(vm);
  sq_setprintfunc(vm.v, SqstdTestVm::Print, nullptr);
  EXPECT_FALSE(vm.Run("throw \"x\";"));
  EXPECT_FALSE(vm.Run("local = ;"));
  EXPECT_EQ(vm.errors, "");
}

}  // namespace
