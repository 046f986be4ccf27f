// capi_test.cpp - the Squirrel C API as hosts and modules use it: stack
// effects and errors, sq_call's stack rules, classes and instances with
// type tags and release hooks, native closures with parameter checks and
// free variables, error handlers, the collector, suspension, and hostile
// scripts that must end in script errors.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "squirrel.h"

namespace {

// Drives the Squirrel C API directly: a test pushes values or runs script text through the
// fixture, then checks stack depth, results and exact error texts. g_out and g_err point into the
// running fixture, because the plain callbacks the VM calls have no other link to the test object.
// SetUp sets them before the VM opens, and TearDown clears them after it has closed. Callbacks
// append to g_out in call order, so a test can compare its whole output at once. The last test
// hands the same API to a plain C module as a table of pointers.
std::vector<std::string> *g_out = nullptr;
std::string *g_err = nullptr;

void Print(HSQUIRRELVM, const SQChar *fmt, ...) {
  char buf[4096];
  va_list vl;
  va_start(vl, fmt);
  // vsnprintf cuts longer messages to 4095 characters and terminates them.
  vsnprintf(buf, sizeof(buf), fmt, vl);
  va_end(vl);
  if (g_out) g_out->push_back(buf);
}

// Joins its messages into one string, whereas Print keeps a separate entry for each call.
void ErrPrint(HSQUIRRELVM, const SQChar *fmt, ...) {
  char buf[4096];
  va_list vl;
  va_start(vl, fmt);
  vsnprintf(buf, sizeof(buf), fmt, vl);
  va_end(vl);
  if (g_err) *g_err += buf;
}

// print(x) for scripts, so these tests do not depend on the base library.
SQInteger NativePrint(HSQUIRRELVM v) {
  const SQChar *s = "";
  // sq_tostring pushes the text above the argument. If it fails, s stays "" and an empty entry is
  // recorded, so the number of entries still matches the number of calls.
  if (SQ_SUCCEEDED(sq_tostring(v, 2))) sq_getstring(v, -1, &s);
  if (g_out) g_out->push_back(s);
  return 0;
}

// Gives a test its own VM with tprint registered, so globals and the last error do not carry over
// from one test to the next.
class SqApi : public testing::Test {
 protected:
  void SetUp() override {
    g_out = &out;
    g_err = &err;
    v = sq_open(1024);
    sq_setprintfunc(v, Print, ErrPrint);
    Register("tprint", NativePrint);
  }
  void TearDown() override {
    // A test that closes the VM itself sets v to null, which prevents a second close here. The
    // output pointers are cleared afterwards because callbacks may still run during sq_close.
    if (v) sq_close(v);
    g_out = nullptr;
    g_err = nullptr;
  }
  void Register(const char *name, SQFUNCTION f, SQInteger nparams = 0, const char *mask = nullptr) {
    sq_pushroottable(v);
    sq_pushstring(v, name, -1);
    sq_newclosure(v, f, 0);
    // With the default arguments no check is installed. A mask alone is enough to install one, as
    // the "anyfn" case does with a count of 0.
    if (nparams || mask) sq_setparamscheck(v, nparams, mask);
    sq_setnativeclosurename(v, -1, name);
    // The root table lies at -3 below the name and the closure, and both are popped into the new
    // slot.
    sq_newslot(v, -3, SQFalse);
    sq_pop(v, 1);
  }
  // Compiles and runs src with the root table as this; returns the error
  // text ("" on success).
  std::string Run(const std::string &src, SQBool raise = SQFalse) {
    // The depth is remembered because the compiled closure stays on the stack after sq_call;
    // restoring it covers success and failure alike.
    SQInteger top = sq_gettop(v);
    std::string e;
    if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "test", SQFalse))) {
      // The prefix lets tests tell a script that did not compile from one that failed while
      // running.
      e = "compile: " + LastError();
    } else {
      sq_pushroottable(v);
      // The single argument is the root table as this, and the script's return value is not
      // requested.
      if (SQ_FAILED(sq_call(v, 1, SQFalse, raise))) e = LastError();
    }
    sq_settop(v, top);
    return e;
  }
  // Reads the last error without clearing it, so a later call can return the same text. A test
  // that wants to see that no error was set has to reset it first.
  std::string LastError() {
    sq_getlasterror(v);
    const SQChar *s = "(not a string)";
    if (sq_gettype(v, -1) == OT_STRING) sq_getstring(v, -1, &s);
    // The text is copied before the pop, since the VM may free its string once the stack lets go
    // of it.
    std::string r = s;
    sq_pop(v, 1);
    return r;
  }
  HSQUIRRELVM v = nullptr;
  std::vector<std::string> out;
  std::string err;
};

// ---------- stack effects and errors ----------

TEST_F(SqApi, StackPushPopAndIndexes) {
  EXPECT_EQ(0, sq_gettop(v));
  sq_pushinteger(v, 1);
  sq_pushfloat(v, 2.5f);
  sq_pushstring(v, "abc", -1);
  sq_pushbool(v, SQTrue);
  sq_pushnull(v);
  EXPECT_EQ(5, sq_gettop(v));
  EXPECT_EQ(OT_INTEGER, sq_gettype(v, 1));
  EXPECT_EQ(OT_NULL, sq_gettype(v, -1));
  // With five values on the stack, -3 is the same slot as index 3.
  EXPECT_EQ(OT_STRING, sq_gettype(v, -3));
  sq_remove(v, 2);  // the float goes, the rest shift down
  EXPECT_EQ(OT_STRING, sq_gettype(v, 2));
  sq_push(v, 1);
  EXPECT_EQ(OT_INTEGER, sq_gettype(v, -1));
  sq_settop(v, 2);
  EXPECT_EQ(2, sq_gettop(v));
  // Raising the top from 2 to 4 fills the new slots with null.
  sq_settop(v, 4);
  EXPECT_EQ(OT_NULL, sq_gettype(v, 4));
  sq_pop(v, 4);
  EXPECT_EQ(0, sq_gettop(v));
}

TEST_F(SqApi, GettersAcceptOnlyTheirTypes) {
  sq_pushinteger(v, 5);
  sq_pushbool(v, SQTrue);
  sq_pushfloat(v, 2.75f);
  const SQChar *s = "unchanged";
  EXPECT_TRUE(SQ_FAILED(sq_getstring(v, 1, &s)));
  // A failed getter leaves the output variable alone, so callers can preset a default.
  EXPECT_STREQ("unchanged", s);
  EXPECT_EQ("wrong argument type, expected 'string' got '5'", LastError());
  sq_reseterror(v);
  SQInteger i = 77;
  EXPECT_TRUE(SQ_FAILED(sq_getinteger(v, 2, &i)));  // a bool is not numeric
  EXPECT_EQ(77, i);
  sq_getlasterror(v);
  // The error was reset above, so null here shows that the failed sq_getinteger did not report
  // one.
  EXPECT_EQ(OT_NULL, sq_gettype(v, -1));  // and sets no error
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getinteger(v, 3, &i)));
  EXPECT_EQ(2, i);  // truncated
  SQFloat f = 0;
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getfloat(v, 1, &f)));
  EXPECT_EQ(5.0f, f);
  SQBool b = 9;
  EXPECT_TRUE(SQ_FAILED(sq_getbool(v, 1, &b)));
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getbool(v, 2, &b)));
  EXPECT_EQ(SQTrue, b);
  // Unlike sq_getbool, this converts by truth value, so the integer 5 counts as true.
  sq_tobool(v, 1, &b);
  EXPECT_EQ(SQTrue, b);
}

TEST_F(SqApi, TextForms) {
  struct {
    // Lambdas without captures convert to this plain function pointer; their own v parameter hides
    // the fixture's member.
    void (*push)(HSQUIRRELVM);
    const char *text;
  } cases[] = {
      {[](HSQUIRRELVM v) { sq_pushinteger(v, -42); }, "-42"},
      {[](HSQUIRRELVM v) { sq_pushfloat(v, 3.0f); }, "3"},
      {[](HSQUIRRELVM v) { sq_pushfloat(v, 3.14159265f); }, "3.14159"},
      {[](HSQUIRRELVM v) { sq_pushfloat(v, 1e20f); }, "1e+20"},
      {[](HSQUIRRELVM v) { sq_pushbool(v, SQFalse); }, "false"},
      {[](HSQUIRRELVM v) { sq_pushnull(v); }, "(null : 0x(nil))"},
      {[](HSQUIRRELVM v) { sq_pushuserpointer(v, nullptr); }, "(userdata : 0x(nil))"},
  };
  for (auto &c : cases) {
    c.push(v);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_tostring(v, -1)));
    const SQChar *s;
    sq_getstring(v, -1, &s);
    EXPECT_STREQ(c.text, s);
    // Two values go: the string made by sq_tostring and the original below it.
    sq_pop(v, 2);
  }
  sq_newtable(v);
  sq_tostring(v, -1);
  const SQChar *s;
  sq_getstring(v, -1, &s);
  // rfind with position 0 is a prefix test, used because the address after 0x differs between
  // runs.
  EXPECT_EQ(0, std::string(s).rfind("(table : 0x", 0)) << s;
}

TEST_F(SqApi, CompareOrderAndErrors) {
  sq_pushinteger(v, 1);
  sq_pushinteger(v, 2);
  EXPECT_GT(sq_cmp(v), 0);  // the top (2) against the one below (1)
  sq_pop(v, 2);
  sq_pushstring(v, "a", -1);
  sq_pushstring(v, "abc", -1);
  EXPECT_EQ(1, sq_cmp(v));
  sq_pop(v, 2);
  sq_pushinteger(v, 1);
  sq_pushstring(v, "x", -1);
  // Values that cannot be ordered also return 0, just like equal ones, so the last error is what
  // tells them apart.
  EXPECT_EQ(0, sq_cmp(v));
  EXPECT_EQ("comparison between 'x' and '1'", LastError());
  sq_pop(v, 2);
  sq_pushnull(v);
  sq_pushinteger(v, 1);
  // Null can be compared with an integer and sorts below it.
  EXPECT_GT(sq_cmp(v), 0);
}

TEST_F(SqApi, TableSlotsAndTheirErrors) {
  sq_newtable(v);
  sq_pushstring(v, "k", -1);
  sq_pushinteger(v, 10);
  // The table is at -3 under the key and the value. Success pops both, which leaves the table
  // alone on the stack.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
  EXPECT_EQ(1, sq_gettop(v));
  EXPECT_EQ(1, sq_getsize(v, -1));

  sq_pushstring(v, "k", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  SQInteger i = 0;
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(10, i);
  sq_pop(v, 1);

  sq_pushstring(v, "missing", -1);
  EXPECT_TRUE(SQ_FAILED(sq_get(v, -2)));
  EXPECT_EQ(1, sq_gettop(v));  // the key is popped on failure
  EXPECT_EQ("the index 'missing' does not exist", LastError());

  sq_pushstring(v, "missing", -1);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_set(v, -3)));  // set never creates
  // A failed set leaves the key and the value in place, 1 + 2 = 3 entries, while a failed get pops
  // its key. The caller has to clean up after set.
  EXPECT_EQ(3, sq_gettop(v));
  sq_pop(v, 2);

  sq_pushnull(v);
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_newslot(v, -3, SQFalse)));
  EXPECT_EQ("null is not a valid key", LastError());
  sq_pop(v, 2);

  sq_pushstring(v, "nope", -1);
  // The key is popped on failure too; otherwise the next deletion at -2 would find "nope" instead
  // of the table.
  EXPECT_TRUE(SQ_FAILED(sq_deleteslot(v, -2, SQFalse)));
  EXPECT_EQ("the index 'nope' does not exist", LastError());
  sq_pushstring(v, "k", -1);
  // SQTrue asks for the deleted value to be pushed in place of the key, and it is read back as 10.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_deleteslot(v, -2, SQTrue)));
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(10, i);
  sq_pop(v, 1);
  EXPECT_EQ(0, sq_getsize(v, -1));

  sq_pushinteger(v, 3);
  sq_pushinteger(v, 3);
  // The first 3 is the target at -2 and the second one is the key.
  EXPECT_TRUE(SQ_FAILED(sq_rawget(v, -2)));
  EXPECT_EQ("rawget works only on array/table/instance and class", LastError());
}

// The host's lookup by a held key: the value when present; when absent (or
// no table), nothing pushed and the last error left as it was.
TEST_F(SqApi, RawGetByHandleRaisesNothing) {
  sq_pushstring(v, "key", -1);
  HSQOBJECT key;
  sq_getstackobj(v, -1, &key);
  // sq_getstackobj does not take a reference, so the handle needs its own before the pop. The
  // sq_release at the end balances it while the VM is still open.
  sq_addref(v, &key);
  sq_pop(v, 1);
  // Plants a known error that the failed lookups below must not overwrite.
  sq_throwerror(v, "earlier error");

  sq_newtable(v);
  EXPECT_FALSE(sq_rawgetbyhandle(v, -1, &key));
  EXPECT_EQ(1, sq_gettop(v));
  sq_pushobject(v, key);
  sq_pushinteger(v, 42);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));
  ASSERT_TRUE(sq_rawgetbyhandle(v, -1, &key));
  SQInteger i = 0;
  sq_getinteger(v, -1, &i);
  EXPECT_EQ(42, i);
  EXPECT_EQ(2, sq_gettop(v));
  // A delegate is not asked.
  sq_newtable(v);
  // The stack holds the first table, 42 and the new table, so -3 is the first table, which becomes
  // the delegate. An ordinary sq_get would find "key" through it.
  sq_push(v, -3);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setdelegate(v, -2)));
  EXPECT_FALSE(sq_rawgetbyhandle(v, -1, &key));
  sq_pushinteger(v, 3);
  EXPECT_FALSE(sq_rawgetbyhandle(v, -1, &key));
  // The four entries are the first table, 42, the second table and the integer 3, so neither
  // failed lookup pushed anything.
  EXPECT_EQ(4, sq_gettop(v));
  EXPECT_EQ("earlier error", LastError());
  sq_settop(v, 0);
  sq_release(v, &key);
}

TEST_F(SqApi, ArraysAndIteration) {
  sq_newarray(v, 0);
  for (int n = 0; n < 4; n++) {
    sq_pushinteger(v, n * 10);
    ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayappend(v, -2)));
  }
  EXPECT_EQ(4, sq_getsize(v, -1));
  // Four elements make 0 to 3 the valid indexes, so 4 is the first one out of range.
  EXPECT_TRUE(SQ_FAILED(sq_arrayremove(v, -1, 4)));
  EXPECT_EQ("index out of range", LastError());
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayremove(v, -1, 0)));
  sq_pushinteger(v, 5);
  // Index 3 equals the size after the removal, so the insert appends: 10, 20, 30 becomes 10, 20,
  // 30, 5.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arrayinsert(v, -2, 3)));
  EXPECT_EQ(1, sq_gettop(v));
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_arrayinsert(v, -2, 9)));
  EXPECT_EQ(1, sq_gettop(v));  // the value is popped even when the insert fails
  std::vector<SQInteger> seen;
  // A null starts the iteration. sq_next updates this iterator and pushes a key and a value, so
  // popping two leaves the iterator for the next round.
  sq_pushnull(v);
  while (SQ_SUCCEEDED(sq_next(v, -2))) {
    SQInteger val;
    sq_getinteger(v, -1, &val);
    seen.push_back(val);
    sq_pop(v, 2);
  }
  // The failing sq_next pushes nothing, so the iterator is all that is left above the array.
  sq_pop(v, 1);
  EXPECT_EQ((std::vector<SQInteger>{10, 20, 30, 5}), seen);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_arraypop(v, -1, SQTrue)));
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_arrayresize(v, -1, -1)));
  EXPECT_EQ("negative size", LastError());
  ASSERT_TRUE(SQ_SUCCEEDED(sq_clear(v, -1)));
  EXPECT_TRUE(SQ_FAILED(sq_arraypop(v, -1, SQFalse)));
  EXPECT_EQ("empty array", LastError());
}

// ---------- calls ----------

TEST_F(SqApi, CallLeavesTheCalleeAndPushesTheResult) {
  ASSERT_EQ("", Run("function add(a, b) { return a + b; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "add", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  sq_pushroottable(v);
  sq_pushinteger(v, 2);
  sq_pushinteger(v, 40);
  // The count of 3 is this plus 2 and 40; leaving out this would shift the arguments.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse)));
  EXPECT_EQ(3, sq_gettop(v));  // root, add, result
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(42, r);
  EXPECT_EQ(OT_CLOSURE, sq_gettype(v, -2));
  sq_pop(v, 1);
  // wrong argument count: params popped, callee kept, error set
  sq_pushroottable(v);
  // The closure is still there from the first call, so it need not be fetched again. It wants
  // three values counting this and gets one.
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse)));
  EXPECT_EQ(2, sq_gettop(v));
  EXPECT_EQ("wrong number of parameters", LastError());
}

TEST_F(SqApi, CallingSomethingNotCallableSetsNoError) {
  // Clears the error first, so the null below proves that the failed call set none, even with
  // raiseerror on.
  sq_reseterror(v);
  sq_pushinteger(v, 5);
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue)));
  sq_getlasterror(v);
  EXPECT_EQ(OT_NULL, sq_gettype(v, -1));
}

TEST_F(SqApi, CallingAClassMakesAnInstance) {
  ASSERT_EQ("", Run("class P { x = 0; constructor(a) { x = a; } }"));
  sq_pushroottable(v);
  sq_pushstring(v, "P", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  sq_pushinteger(v, 9);
  // The count of 2 covers the this slot and the constructor argument 9. The pushed result is the
  // new instance, not the constructor's return value.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)));
  ASSERT_EQ(OT_INSTANCE, sq_gettype(v, -1));
  sq_pushstring(v, "x", -1);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_get(v, -2)));
  SQInteger x = 0;
  sq_getinteger(v, -1, &x);
  EXPECT_EQ(9, x);
}

// ---------- native closures ----------

SQInteger NativeConcat(HSQUIRRELVM v) {
  // free variables follow the arguments
  std::string r;
  // Index 1 is this and is skipped. The bound is read again on every pass, so the body must pop
  // the string it pushes or the loop would run on into its own results.
  for (SQInteger i = 2; i <= sq_gettop(v); i++) {
    sq_tostring(v, i);
    const SQChar *s;
    sq_getstring(v, -1, &s);
    r += s;
    r += "|";
    sq_pop(v, 1);
  }
  sq_pushstring(v, r.c_str(), -1);
  return 1;
}

TEST_F(SqApi, ParameterChecksBeforeTheNativeRuns) {
  // The count of 2 is this plus one argument. The messages number from the first real argument, so
  // stack index 2 is reported as parameter 1.
  Register("md5", NativeConcat, 2, "ts");
  EXPECT_EQ("parameter 1 has an invalid type 'integer' ; expected: 'string'", Run("md5(5);"));
  EXPECT_EQ("wrong number of parameters", Run("md5();"));
  EXPECT_EQ("", Run("tprint(md5(\"a\"));"));
  // A negative count is a minimum: at least two values including this. The mask describes just
  // those two, so the extra string in the later call passes unchecked.
  Register("nums", NativeConcat, -2, "tn|b");
  EXPECT_EQ("parameter 1 has an invalid type 'string' ; expected: 'integer|float|bool'", Run("nums(\"x\");"));
  EXPECT_EQ("", Run("tprint(nums(1, \"beyond the mask\"));"));
  // A count of 0 turns off the count check but keeps the types. The word function appears twice
  // because c accepts both script and native closures.
  Register("anyfn", NativeConcat, 0, "tc");
  EXPECT_EQ("parameter 1 has an invalid type 'integer' ; expected: 'function|function'", Run("anyfn(1);"));
  EXPECT_EQ((std::vector<std::string>{"a|", "1|beyond the mask|"}), out);

  sq_newclosure(v, NativeConcat, 0);
  EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 2, "tz")));
  EXPECT_EQ("invalid typemask", LastError());
  // A | must be followed by another type letter, so a mask ending in one is refused.
  EXPECT_TRUE(SQ_FAILED(sq_setparamscheck(v, 2, "ti|")));
}

TEST_F(SqApi, FreeVariablesComeInReversePushOrder) {
  sq_pushroottable(v);
  sq_pushstring(v, "fv", -1);
  sq_pushstring(v, "pushed-first", -1);
  sq_pushstring(v, "pushed-last", -1);
  // Takes the two strings off the stack and binds them, which leaves the closure directly above
  // its name.
  sq_newclosure(v, NativeConcat, 2);
  SQUnsignedInteger np = 9, nf = 9;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_getclosureinfo(v, -1, &np, &nf)));
  EXPECT_EQ(2u, nf);
  // Pushes the variable's value and returns its name. Natives have no variable names, so a fixed
  // text is returned.
  EXPECT_STREQ("@NATIVE", sq_getfreevariable(v, -1, 0));
  const SQChar *s;
  sq_getstring(v, -1, &s);
  EXPECT_STREQ("pushed-last", s);
  sq_pop(v, 1);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  EXPECT_EQ("", Run("tprint(fv(1));"));
  // The native sees the argument 1 first, then the free variables with the last pushed one
  // leading.
  EXPECT_EQ((std::vector<std::string>{"1|pushed-last|pushed-first|"}), out);
}

SQInteger NativeStackInfo(HSQUIRRELVM v) {
  SQStackInfos si;
  std::string r;
  // Level 0 is this native itself. Higher levels go outward to the callers until no frame is left
  // and the call fails.
  for (SQInteger level = 0; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++) {
    // A missing name arrives as a null pointer, which std::string must not be given.
    r += si.funcname ? si.funcname : "(null)";
    r += "@";
    r += si.source ? si.source : "(null)";
    r += ":" + std::to_string(si.line) + " ";
  }
  sq_pushstring(v, r.c_str(), -1);
  return 1;
}

TEST_F(SqApi, StackInfosNameNativesAndScriptFrames) {
  Register("where", NativeStackInfo);
  ASSERT_EQ("", Run("function f() {\n  return where();\n}\ntprint(f());"));
  EXPECT_EQ((std::vector<std::string>{"where@NATIVE:-1 f@test:2 main@test:4 "}), out);
}

// ---------- classes, instances, type tags, release hooks ----------

int g_released = 0;
// Kept at file level because the hook receives the pointer and size but no test object. Tests that
// count releases reset the counter at their start.
SQUserPointer g_released_ptr = nullptr;
SQInteger CountRelease(SQUserPointer p, SQInteger) {
  g_released++;
  g_released_ptr = p;
  return 0;
}

TEST_F(SqApi, TypeTagsAreFoundThroughTheBaseClasses) {
  // Only the addresses serve as tags, so the variables need no values but must be distinct
  // objects.
  static int tagA, tagB;
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, &tagA);
  sq_newclass(v, SQTrue);  // derived from the class on top, which is popped
  EXPECT_EQ(1, sq_gettop(v));
  sq_createinstance(v, -1);
  static int payload;
  sq_setinstanceup(v, -1, &payload);
  SQUserPointer p = nullptr;
  // The derived class has no tag of its own; the check succeeds by finding tagA on its base.
  EXPECT_TRUE(SQ_SUCCEEDED(sq_getinstanceup(v, -1, &p, &tagA)));
  EXPECT_EQ(&payload, p);
  p = nullptr;
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, &tagB)));
  EXPECT_EQ(&payload, p);  // stored before the tag check failed
  EXPECT_EQ("invalid type tag", LastError());
  SQUserPointer tag = nullptr;
  sq_gettypetag(v, -1, &tag);
  EXPECT_EQ(nullptr, tag);  // the instance's own class has no tag
  sq_pushinteger(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_getinstanceup(v, -1, &p, nullptr)));
  EXPECT_EQ("the object is not a class instance", LastError());
}

TEST_F(SqApi, ReleaseHookRunsWhenTheLastReferenceGoes) {
  g_released = 0;
  static int payload;
  sq_newclass(v, SQFalse);
  sq_createinstance(v, -1);
  sq_setinstanceup(v, -1, &payload);
  sq_setreleasehook(v, -1, CountRelease);
  HSQOBJECT h;
  sq_getstackobj(v, -1, &h);
  sq_addref(v, &h);
  // Removes the stack's reference to the instance; the class remains below it.
  sq_pop(v, 1);
  EXPECT_EQ(0, g_released);  // the handle keeps it
  EXPECT_TRUE(sq_release(v, &h));
  EXPECT_EQ(1, g_released);
  EXPECT_EQ(&payload, g_released_ptr);

  // a cycle through the instance is only freed by the collector
  ASSERT_EQ("", Run("class C { me = null; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "C", -1);
  sq_get(v, -2);
  sq_createinstance(v, -1);
  sq_setreleasehook(v, -1, CountRelease);
  sq_pushstring(v, "me", -1);
  // The instance is at -2 under the key, so its field me ends up pointing to the instance itself.
  sq_push(v, -2);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_set(v, -3)));
  sq_settop(v, 0);
  // Clearing the stack does not run the hook, because the instance still holds a reference to
  // itself.
  EXPECT_EQ(1, g_released);
  EXPECT_GE(sq_collectgarbage(v), 1);
  EXPECT_EQ(2, g_released);
}

TEST_F(SqApi, CloseRunsTheRemainingHooks) {
  g_released = 0;
  SQUserPointer ud = sq_newuserdata(v, 16);
  ASSERT_NE(nullptr, ud);
  sq_setreleasehook(v, -1, CountRelease);
  sq_close(v);
  // Stops TearDown from closing the same VM again.
  v = nullptr;
  EXPECT_EQ(1, g_released);
  // For user data, the hook receives the address of the block that sq_newuserdata returned.
  EXPECT_EQ(ud, g_released_ptr);
}

TEST_F(SqApi, ClassUserDataSizeAndLocking) {
  sq_newclass(v, SQFalse);
  // Must come before the first instance, because creating one locks the class, as the later
  // attempt with 8 shows.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_setclassudsize(v, -1, 24)));
  sq_createinstance(v, -1);
  SQUserPointer p = nullptr;
  sq_getinstanceup(v, -1, &p, nullptr);
  // The pointer was never set by hand; it refers to the 24 bytes that came with the instance.
  EXPECT_NE(nullptr, p);
  EXPECT_EQ(24, sq_getsize(v, -1));
  sq_pop(v, 1);
  EXPECT_TRUE(SQ_FAILED(sq_setclassudsize(v, -1, 8)));
  EXPECT_EQ("the class is locked", LastError());
  sq_pushstring(v, "field", -1);
  sq_pushinteger(v, 1);
  // The return value alone does not reveal the refusal, so callers have to look at the last error.
  EXPECT_TRUE(SQ_SUCCEEDED(sq_newslot(v, -3, SQFalse)));  // refused, yet SQ_OK
  EXPECT_EQ("trying to modify a class that has already been instantiated", LastError());
}

// ---------- error handlers ----------

SQInteger CountingHandler(HSQUIRRELVM v) {
  const SQChar *s = "?";
  // The error value is at index 2, after this. A value that is not a string is recorded as "?".
  if (sq_gettype(v, 2) == OT_STRING) sq_getstring(v, 2, &s);
  if (g_out) g_out->push_back(std::string("handler:") + s);
  return 0;
}

TEST_F(SqApi, ErrorHandlerFollowsRaiseErrorAndNotifyAll) {
  sq_newclosure(v, CountingHandler, 0);
  // Takes the handler closure off the stack, so nothing has to be popped.
  sq_seterrorhandler(v);
  EXPECT_EQ(0, sq_gettop(v));
  EXPECT_EQ("boom", Run("throw \"boom\";", SQTrue));
  EXPECT_EQ("boom", Run("throw \"boom\";", SQFalse));
  EXPECT_EQ("", Run("try { throw \"caught\"; } catch (e) {}", SQTrue));
  // Three scripts threw but one entry appears: the second ran without raiseerror, and the third
  // caught its error.
  EXPECT_EQ((std::vector<std::string>{"handler:boom"}), out);
  out.clear();
  sq_notifyallexceptions(v, SQTrue);
  // With notify-all on, the handler sees even a caught exception, although raiseerror is false.
  EXPECT_EQ("", Run("try { throw \"caught\"; } catch (e) {}", SQFalse));
  EXPECT_EQ((std::vector<std::string>{"handler:caught"}), out);
  out.clear();
  sq_notifyallexceptions(v, SQFalse);
  // a rejected argument count at top level reports even without raiseerror
  ASSERT_EQ("", Run("function two(a, b) {}"));
  sq_pushroottable(v);
  sq_pushstring(v, "two", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse)));
  EXPECT_EQ((std::vector<std::string>{"handler:wrong number of parameters"}), out);
}

SQInteger ThrowNull(HSQUIRRELVM v) {
  // Resetting the error makes it null, and SQ_ERROR then throws that null into the script.
  sq_reseterror(v);
  return SQ_ERROR;
}

TEST_F(SqApi, ErrorValuesFromNatives) {
  Register("thrownull", ThrowNull);
  EXPECT_EQ("", Run("try { thrownull(); } catch (e) { tprint(e == null); }"));
  EXPECT_EQ((std::vector<std::string>{"true"}), out);
  EXPECT_EQ("", Run("try { undefined_fn(); } catch (e) { tprint(e); }"));
  EXPECT_EQ("the index 'undefined_fn' does not exist", out.back());
}

// ---------- suspension ----------

SQInteger Suspender(HSQUIRRELVM v) { return sq_suspendvm(v); }

TEST_F(SqApi, SuspendAndWakeUp) {
  Register("pause", Suspender);
  ASSERT_EQ("", Run("function f() { local a = pause(); tprint(\"woke with \" + a); return a * 2; }"));
  sq_pushroottable(v);
  sq_pushstring(v, "f", -1);
  sq_get(v, -2);
  sq_pushroottable(v);
  // The call counts as successful although f has stopped halfway inside pause(); only the VM state
  // tells this from a finished call.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse)));
  EXPECT_EQ(SQ_VMSTATE_SUSPENDED, sq_getvmstate(v));
  sq_pushinteger(v, 21);
  // The first SQTrue makes the pushed 21 the result of pause(), and the second pushes the return
  // value of f, 21 * 2 = 42.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_wakeupvm(v, SQTrue, SQTrue, SQFalse, SQFalse)));
  SQInteger r = 0;
  sq_getinteger(v, -1, &r);
  EXPECT_EQ(42, r);
  EXPECT_EQ(SQ_VMSTATE_IDLE, sq_getvmstate(v));
  EXPECT_EQ((std::vector<std::string>{"woke with 21"}), out);
  EXPECT_TRUE(SQ_FAILED(sq_wakeupvm(v, SQFalse, SQFalse, SQFalse, SQFalse)));
  EXPECT_EQ("cannot resume a vm that is not running any code", LastError());
}

// ---------- collector and weak references ----------

TEST_F(SqApi, CollectorCountsUnreachableCycles) {
  // Nothing is unreachable at the start, so the counts below come from the scripts alone.
  EXPECT_EQ(0, sq_collectgarbage(v));
  ASSERT_EQ("", Run("local t = {}; t.me <- t;"));
  EXPECT_EQ(1, sq_collectgarbage(v));
  ASSERT_EQ("", Run("local a = {}, b = {}; a.b <- b; b.a <- a;"));
  // Two tables in one cycle are reported as 1, so the result is not the number of objects freed.
  EXPECT_EQ(1, sq_collectgarbage(v));
  ASSERT_EQ("", Run("local a = []; a.append(a);"));
  EXPECT_EQ(1, sq_collectgarbage(v));
  EXPECT_EQ(0, sq_collectgarbage(v));
  // The cycle keeps the table alive after its block ends, so the weak reference is still set at
  // first. It turns null once the collector has run.
  ASSERT_EQ("", Run("w <- null; { local t = {}; t.me <- t; ::w = t.weakref(); } tprint(w != null);"));
  sq_collectgarbage(v);
  ASSERT_EQ("", Run("tprint(w == null);"));
  EXPECT_EQ((std::vector<std::string>{"true", "true"}), out);
}

// A closure and the suspended generator that made it share the variable.
TEST_F(SqApi, GeneratorLocalsStaySharedWithClosures) {
  EXPECT_EQ("",
            Run("function gen() { local i = 0; local f = function() { return i; }; while (i < 3) { i++; yield f; } }\n"
                "local g = gen(); local h = resume g; tprint(h()); resume g; tprint(h());\n"
                "g = null; tprint(h()); foreach (f in gen()) tprint(f());"));
  // h reads the generator's own i: 1, then 2 after the second resume, and still 2 when the
  // generator is gone. The fresh generator then yields closures that read 1, 2 and 3.
  EXPECT_EQ((std::vector<std::string>{"1", "2", "2", "1", "2", "3"}), out);
}

// ---------- hostile scripts end in script errors ----------

TEST_F(SqApi, HostileScriptsEndInErrors) {
  // The addition after the call keeps each frame alive, so the recursion must hit the limit.
  EXPECT_EQ("stack overflow", Run("function f(n) { return 1 + f(n + 1); } f(0);"));
  // Here the call is in tail position and reuses its frame, so a million levels succeed.
  EXPECT_EQ("", Run("function g(n) { if (n == 0) return 0; return g(n - 1); } tprint(g(1000000));"));
  // The _get handler looks up the same missing key and so calls itself through native code. The
  // comparison takes the first 21 characters, the length of the expected text.
  EXPECT_EQ("Native stack overflow",
            Run("local t = {}; t.setdelegate({_get = function(k) { return this[k]; }}); t.x;").substr(0, 21));
  EXPECT_EQ("compile: too many nested expressions or statements",
            Run(std::string(5000, '(') + "1" + std::string(5000, ')')));
  // Changing a table while iterating leaves the number of rounds open, so the test asks only that
  // the loop ends and ran at least once.
  EXPECT_EQ("", Run("local t = {}; for (local i = 0; i < 100; i++) t[i] <- i; local n = 0;"
                    "foreach (k, v in t) { t[k + 1000] <- v; delete t[k]; n++; } tprint(n > 0);"));
  // The array grows during its own iteration; the length check stops it at 10.
  EXPECT_EQ("", Run("local a = [1, 2, 3]; foreach (i, x in a) { if (a.len() < 10) a.append(x); } tprint(a.len());"));
  EXPECT_EQ("", Run("local a = []; a.append(a); local t = {}; t.t <- t; tprint(typeof a[0][0][0]);"));
  EXPECT_EQ("not enough memory", Run("local s = \"x\"; while (true) s = s + s;"));
  const char *garbage[] = {"{{{{",
                           "function (",
                           "class extends {",
                           "local = ;",
                           "\"abc",
                           "/* x",
                           "@\"",
                           "a[",
                           "switch (1) { default: case 1: }",
                           "\x01\x02",
                           "0x123456789",
                           "if (",
                           "foreach (a in",
                           "enum E { a = b }",
                           "const x = y;",
                           "local function",
                           "return return",
                           "base = 1"};
  // The prefix must be at position 0, so a snippet that compiles and fails later does not pass.
  for (const char *g : garbage) EXPECT_EQ(0u, Run(g).rfind("compile: ", 0)) << g;
  // a long linked list is freed without deep recursion
  EXPECT_EQ("", Run("local l = null; for (local i = 0; i < 200000; i++) l = {next = l}; l = null;"));
  // In order: the tail recursion, the table loop, the grown array and the type inside the
  // self-containing array.
  std::vector<std::string> expect{"0", "true", "10", "array"};
  EXPECT_EQ(expect, out);
}

// ---------- the ABI test ----------

}  // namespace

#include <dlfcn.h>

extern "C" {
// Takes the table as an untyped pointer, so the module's struct and the host's array agree by slot
// position, not by a shared type.
typedef int (*SQLoadFn)(HSQUIRRELVM, void *);
}

namespace {

// The module API table: 116 function pointers in slot order.
void *const kApiTable[] = {
#include "abi_table.inc"
};
// Slots 0 to 115 make 116. This catches a missing or extra entry, but not two entries in swapped
// order.
static_assert(sizeof(kApiTable) / sizeof(kApiTable[0]) == 116, "the module table has 116 slots");

TEST_F(SqApi, PlainCModuleThroughTheFunctionTable) {
  void *lib = dlopen(SQ_ABI_MODULE_PATH, RTLD_LAZY);
  ASSERT_NE(nullptr, lib) << dlerror();
  SQLoadFn load = (SQLoadFn)dlsym(lib, "SQLoad");
  ASSERT_NE(nullptr, load);
  EXPECT_NE(nullptr, dlsym(lib, "SQPulse"));
  // The cast drops the const of the table because the entry point takes a plain void pointer; the
  // module reads the pointers and does not change them.
  EXPECT_EQ(0, load(v, (void *)kApiTable));
  // The three registrations must leave the stack balanced.
  EXPECT_EQ(0, sq_gettop(v));
  EXPECT_EQ("", Run("tprint(abi_add(2, 40)); tprint(abi_add(1, 0.5)); tprint(abi_upper(\"mixed Case\"));"));
  EXPECT_EQ("parameter 1 has an invalid type 'integer' ; expected: 'string'", Run("abi_upper(5);"));
  EXPECT_EQ("wrong number of parameters", Run("abi_upper();"));
  EXPECT_EQ("abi module says no", Run("abi_fail();"));
  // 2 and 40 stay integers, while 0.5 switches the second sum to floats.
  EXPECT_EQ((std::vector<std::string>{"42", "1.5", "MIXED CASE"}), out);
  // The VM holds closures that point into the module's code, so it is closed before dlclose unmaps
  // the library.
  sq_close(v);
  v = nullptr;
  dlclose(lib);
}

}  // namespace
