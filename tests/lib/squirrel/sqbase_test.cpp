// Base library paths that the script-level cases cannot see: which host function print and
// error reach and with what text, and that compilestring neither reports nor prints its errors.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "squirrel.h"

namespace {

struct Output {
  std::string print, error;
  int compileErrors = 0;
};

// The host callbacks get only the VM, so they find the running test's Output through this pointer.
// They don't check it for null: it must be set whenever script code can run.
Output *g_out = nullptr;

// One call adds at most 511 characters; vsnprintf cuts off the rest.
void Append(std::string &to, const SQChar *fmt, va_list ap) {
  char buf[512];
  vsnprintf(buf, sizeof buf, fmt, ap);
  to += buf;
}

void PrintFunc(HSQUIRRELVM, const SQChar *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Append(g_out->print, fmt, ap);
  va_end(ap);
}

void ErrorFunc(HSQUIRRELVM, const SQChar *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  Append(g_out->error, fmt, ap);
  va_end(ap);
}

void CompileError(HSQUIRRELVM, const SQChar *, const SQChar *, SQInteger, SQInteger) { g_out->compileErrors++; }

class BaseLibTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_out = &out;
    v = sq_open(1024);
    ASSERT_NE(v, nullptr);
    sq_setprintfunc(v, PrintFunc, ErrorFunc);
    sq_setcompilererrorhandler(v, CompileError);
  }
  void TearDown() override {
    // The VM is closed before g_out is cleared, since code run during shutdown may still print. v
    // is null here if sq_open failed, because TearDown runs even after a fatal failure in SetUp.
    if (v) sq_close(v);
    g_out = nullptr;
  }

  // Compiles and runs src with the root table as this; false on a compile or runtime error.
  bool Run(const std::string &src) {
    // A successful sq_call pops its arguments but leaves the closure, so the old top is restored
    // on either outcome.
    SQInteger top = sq_gettop(v);
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(v, src.c_str(), (SQInteger)src.size(), "test", SQTrue));
    if (ok) {
      sq_pushroottable(v);
      // With raiseerror false, a runtime error skips the VM's error handler and is left for
      // LastError to fetch.
      ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    }
    sq_settop(v, top);
    return ok;
  }

  std::string LastError() {
    sq_getlasterror(v);
    const SQChar *s = "";
    // The text is copied into r before the pop, as s points into the VM's own string.
    std::string r = SQ_SUCCEEDED(sq_getstring(v, -1, &s)) ? s : "(not a string)";
    sq_pop(v, 1);
    return r;
  }

  HSQUIRRELVM v = nullptr;
  Output out;
};

TEST_F(BaseLibTest, PrintAndErrorReachTheirOwnHostFunctionWithoutNewline) {
  // The "%d" must come out unchanged, which shows that script text is passed as an argument and
  // not as the format.
  ASSERT_TRUE(Run("print(\"p\"); error(\"e\"); print(1.5); error(null); print(\"%d\");"));
  EXPECT_EQ(out.print, "p1.5%d");
  EXPECT_EQ(out.error, "e(null : 0x(nil))");
}

TEST_F(BaseLibTest, PrintWithoutHostFunctionsIsSilent) {
  sq_setprintfunc(v, nullptr, nullptr);
  EXPECT_TRUE(Run("print(\"p\"); error(\"e\");"));
}

TEST_F(BaseLibTest, FailingToStringPropagatesFromPrint) {
  EXPECT_FALSE(Run("class B { function _tostring() { throw \"no text\"; } } print(B());"));
  EXPECT_EQ(LastError(), "no text");
  EXPECT_EQ(out.print, "");
}

TEST_F(BaseLibTest, CompilestringThrowsTheBareMessageAndReportsNothing) {
  // Run compiles with error reporting on, so a count of zero covers both the outer script and the
  // inner buffer.
  ASSERT_TRUE(Run("try { compilestring(\"local x = ;\", \"buf\"); } catch (e) print(e);"));
  EXPECT_EQ(out.print, "expression expected");
  EXPECT_EQ(out.compileErrors, 0);
  EXPECT_EQ(out.error, "");
}

TEST_F(BaseLibTest, CalleeFromTheHostHasNoClosure) {
  sq_pushroottable(v);
  sq_pushstring(v, "callee", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  // The root table is pushed again as the this argument, the one parameter sq_call counts.
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
  EXPECT_EQ(LastError(), "no closure in the calls stack");
}

TEST_F(BaseLibTest, GlobalsAreRegisteredWithTheirNames) {
  ASSERT_TRUE(
      Run("foreach (n in [\"print\", \"array\", \"getstackinfos\", \"resurrectunreachable\"])"
          "  print(getroottable()[n].getinfos().name + \";\");"));
  EXPECT_EQ(out.print, "print;array;getstackinfos;resurrectunreachable;");
}

}  // namespace
