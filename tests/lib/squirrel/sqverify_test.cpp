// The loaded-closure verifier: every closure compiled from the conformance
// cases survives write, read and verify; damaged instructions, tables and
// files are refused with the stream error instead of being run.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqobject.h"
#include "sqstd_test_vm.h"
#include "sqverify.h"

namespace {

// Compiles scripts, writes the closures to an in-memory Buffer and loads them again, intact or
// after a change to the live function prototype or to the bytes. Compile leaves the closure on the
// VM stack, FindOp picks the instruction to change, and RoundTrip turns the outcome into text:
// empty when accepted, kStreamError when the reader refuses. Changes go straight into the
// prototype owned by the closure on the stack, so that closure has to stay there until the test is
// done with it. The last two tests change code that still loads and check the script error raised
// when it runs.
const char *kStreamError = "invalid or corrupted closure stream";

// The user pointer of both stream callbacks. Writing appends at the end and leaves pos alone, so a
// freshly written Buffer can be read from its start.
struct Buffer {
  std::string bytes;
  size_t pos = 0;
  static SQInteger Write(SQUserPointer up, SQUserPointer p, SQInteger size) {
    ((Buffer *)up)->bytes.append((const char *)p, (size_t)size);
    return size;
  }
  static SQInteger Read(SQUserPointer up, SQUserPointer p, SQInteger size) {
    Buffer *b = (Buffer *)up;
    // A read is served whole or not at all: with 10 bytes stored and pos at 8, asking for 4 gives
    // -1 and pos stays at 8. That is how a cut stream reaches the reader as an error.
    if (b->pos + (size_t)size > b->bytes.size()) return -1;
    memcpy(p, b->bytes.data() + b->pos, (size_t)size);
    b->pos += (size_t)size;
    return size;
  }
};

// The stack is as high afterwards as before, so this can be called in the middle of a round trip.
// A last error that is not a string gives an empty text, because s keeps its initial value.
std::string LastError(HSQUIRRELVM v) {
  sq_getlasterror(v);
  const SQChar *s = "";
  sq_getstring(v, -1, &s);
  // The characters belong to the VM's string, so they are copied before the pop can release it.
  std::string e = s ? s : "";
  sq_pop(v, 1);
  return e;
}

// Compiles src and leaves the closure on the stack; null when it does not compile.
SQFunctionProto *Compile(HSQUIRRELVM v, const std::string &src) {
  if (SQ_FAILED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "case", SQFalse))) return nullptr;
  HSQOBJECT o;
  sq_getstackobj(v, -1, &o);
  // The prototype is borrowed: o takes no reference, so the pointer lives as long as the closure
  // left on the stack.
  return _closure(o)->_function;
}

// Writes the closure on top of the stack and reads it back; "" on success.
std::string RoundTrip(HSQUIRRELVM v, Buffer *out = nullptr) {
  Buffer b;
  // The prefix keeps a failed write apart from a refused read, so a test that expects kStreamError
  // cannot pass because writing failed.
  if (SQ_FAILED(sq_writeclosure(v, Buffer::Write, &b))) return "write: " + LastError(v);
  // Copied before the read, so the caller gets the bytes with pos still 0, even when reading
  // fails.
  if (out) *out = b;
  if (SQ_FAILED(sq_readclosure(v, Buffer::Read, &b))) return LastError(v);
  // Drops the reloaded copy and puts the original closure back on top, where a second round trip
  // or a call finds it.
  sq_pop(v, 1);
  return "";
}

TEST(SqVerify, EveryCompiledCaseRoundTrips) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  int compiled = 0;
  for (const auto &dir : std::filesystem::directory_iterator(std::string(SERVER_TEST_DATA) + "/lib/squirrel/cases")) {
    if (!dir.is_directory()) continue;
    for (const auto &file : std::filesystem::directory_iterator(dir.path())) {
      if (file.path().extension() != ".nut") continue;
      std::ifstream in(file.path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      SQInteger top = sq_gettop(vm.v);
      if (Compile(vm.v, ss.str())) {
        compiled++;
        EXPECT_EQ(RoundTrip(vm.v), "") << file.path();
      }
      // One VM serves all the cases, so the stack is put back whether the file compiled or not.
      sq_settop(vm.v, top);
    }
  }
  // Files that do not compile are skipped silently, so without this floor an empty directory or a
  // broken compiler would let the test pass.
  EXPECT_GT(compiled, 100);
}

// The statements are chosen for the opcodes they produce: foreach, try, the short-circuit and,
// nested functions, a captured local. Removing one can leave a row of kDamages without its opcode,
// and FindOp then returns null for it.
const char *kProgram = R"~(
local t = {a = 1, b = [1, 2.5, "x"]};
function f(x, y = 3) { foreach (k, v in t) x += k.len(); return x * y; }
class A extends (class {}) { z = 1; function m() { return base; } }
local n = 0; for (local i = 0; i < 10; i++) { if (i > 4) n += i % 3; }
local q = t.a && n; if (q) n++;
try { n++; t.a = n; } catch (e) { n--; }
function g() { yield 1; }
local up = 5; local h = @() up;
return f(1) + n + h();
)~";

// Searches a function's own instructions before its nested functions, depth first, and returns the
// function that owns the hit, because stack size and literal count are limits of that function.
// When nothing is found it returns null and leaves *at as it was. The pointer aims into the
// instruction vector, so resizing that vector would invalidate it.
SQFunctionProto *FindOp(SQFunctionProto *f, int op, SQInstruction **at) {
  for (SQInstruction &i : f->_instructions)
    if (i.op == op) {
      *at = &i;
      return f;
    }
  for (SQObjectPtr &fn : f->_functions)
    if (SQFunctionProto *p = FindOp(_funcproto(fn), op, at)) return p;
  return nullptr;
}

// One damaged operand per row: which opcode, and how its instruction is bent.
struct Damage {
  const char *what;
  // The opcode to search for. A row may turn it into another one: the DIVK and JCMPK rows start
  // from a LOADINT and rewrite it.
  int op;
  // Gets the owning function too, for rows that need its limits or, like the last one, change all
  // of its instructions.
  void (*bend)(SQInstruction &i, SQFunctionProto *f);
};

// The lambda captures nothing, so it converts to the plain function pointer in Damage. Semicolons
// may appear in code, but a comma outside parentheses would split the macro argument.
#define BEND(code)                           \
  [](SQInstruction &i, SQFunctionProto *f) { \
    (void)i;                                 \
    (void)f;                                 \
    code;                                    \
  }
// Many rows use the first value out of range: with a stack of 8 the registers are 0 to 7, so a = 8
// is refused. The rows with 0x7FFFFFFF aim at the arithmetic of the check itself: adding a
// position to it in 32 bits would wrap to a negative number and slip under an upper bound.
const Damage kDamages[] = {
    {"unknown opcode", OP_LOADINT, BEND(i.op = OP_LAST)},
    {"opcode 0xff", OP_LOADINT, BEND(i.op = 0xFF)},
    {"target past the stack", OP_LOADINT, BEND(i.a = (uint8_t)f->_stacksize)},
    {"source past the stack", OP_MOVE, BEND(i.b = 0xFE)},
    {"literal past the table", OP_LOAD, BEND(i.arg = (int32_t)f->_literals.size())},
    {"negative literal", OP_LOAD, BEND(i.arg = -1)},
    {"prepcall literal", OP_PREPCALLK, BEND(i.arg = 0x7FFFFFFF)},
    {"nested function past the table", OP_CLOSURE, BEND(i.arg = (int32_t)f->_functions.size())},
    {"outer past the table", OP_GETOUTER, BEND(i.arg = (int32_t)f->_outervalues.size())},
    {"jump before the start", OP_JMP, BEND(i.arg = -0x10000)},
    {"jump past the end", OP_JZ, BEND(i.arg = (int32_t)f->_instructions.size())},
    {"foreach exit past the end", OP_FOREACH, BEND(i.arg = 0x7FFFFFF0)},
    {"jump offset whose target overflows", OP_JMP, BEND(i.arg = 0x7FFFFFFF)},
    {"foreach registers past the stack", OP_FOREACH, BEND(i.a = (uint8_t)(f->_stacksize - 2))},
    {"call arguments past the stack", OP_CALL, BEND(i.c = (uint8_t)f->_stacksize)},
    {"trap handler past the end", OP_PUSHTRAP, BEND(i.arg = 1000)},
    {"more traps popped than pushed", OP_POPTRAP, BEND(i.arg = 2)},
    {"set value register", OP_SET, BEND(i.arg = 0xFE)},
    {"and target past the stack", OP_AND, BEND(i.a = 0xFE)},
    {"nulls past the stack", OP_LOADNULLS, BEND(i.arg = (int32_t)f->_stacksize)},
    {"nulls count whose end overflows", OP_LOADNULLS, BEND(i.arg = 0x7FFFFFFF)},
    {"division by a zero constant", OP_LOADINT, BEND(i.op = OP_DIVK; i.b = 0; i.arg = 0)},
    {"compare constant without its word", OP_LOADINT, BEND(i.op = OP_JCMPK; i.a = CMP_G; i.arg = 0)},
    {"no return: runs off the end", OP_RETURN,
     BEND(for (SQInstruction &x
               : f->_instructions) if (x.op == OP_RETURN) x.op = OP_LINE)},
};
#undef BEND

TEST(SqVerify, DamagedInstructionsAreRefused) {
  for (const Damage &d : kDamages) {
    // A new VM and a new compile for each row, so no damage carries over to the next one.
    SqstdTestVm vm;
    SQSTD_REQUIRE_VM(vm);
    SQFunctionProto *root = Compile(vm.v, kProgram);
    ASSERT_NE(root, nullptr);
    // The intact program has to pass first; only then does the refusal below come from the damage.
    ASSERT_EQ(RoundTrip(vm.v), "") << d.what;
    SQInstruction *at = nullptr;
    SQFunctionProto *f = FindOp(root, d.op, &at);
    ASSERT_NE(f, nullptr) << d.what;
    d.bend(*at, f);
    EXPECT_EQ(RoundTrip(vm.v), kStreamError) << d.what;
  }
}

// Tables the VM indexes with when it builds a frame or a nested closure.
TEST(SqVerify, DamagedTablesAreRefused) {
  // The parameters are the main function and f. f takes the hidden this besides a and b, so a
  // stack of 1 cannot hold its three parameters.
  struct Row {
    const char *what;
    void (*bend)(SQFunctionProto *root, SQFunctionProto *nested);
  } rows[] = {
      {"stack larger than registers", [](SQFunctionProto *r, SQFunctionProto *) { r->_stacksize = 100000; }},
      {"more parameters than stack", [](SQFunctionProto *, SQFunctionProto *n) { n->_stacksize = 1; }},
      {"default from past the parent stack",
       [](SQFunctionProto *r, SQFunctionProto *n) { n->_defaultparams.back() = r->_stacksize; }},
      {"more defaults than parameters",
       [](SQFunctionProto *, SQFunctionProto *n) { n->_defaultparams.resize(n->_parameters.size() + 1, 0); }},
      {"outer from past the parent stack",
       [](SQFunctionProto *r, SQFunctionProto *) {
         // A local outer names a register of the enclosing function, so a source equal to that
         // function's stack size is the first one past it. It is attached to the last nested
         // function, the lambda, which captures nothing itself.
         SQOuterVar ov;
         ov._src = r->_stacksize;
         ov._type = otLOCAL;
         ov._name = r->_name;
         _funcproto(r->_functions.back())->_outervalues.push_back(ov);
       }},
      {"outer of the parent's outers",
       [](SQFunctionProto *r, SQFunctionProto *) {
         // This kind indexes the parent's own outer list. Nothing encloses the main function, so
         // its list is empty and even index 0 is out of range.
         SQOuterVar ov;
         ov._src = 0;
         ov._type = otOUTER;
         ov._name = r->_name;
         _funcproto(r->_functions.back())->_outervalues.push_back(ov);
       }},
      {"no instructions", [](SQFunctionProto *, SQFunctionProto *n) { n->_instructions.clear(); }},
  };
  for (const Row &row : rows) {
    SqstdTestVm vm;
    SQSTD_REQUIRE_VM(vm);
    SQFunctionProto *root = Compile(vm.v, "function f(a, b = 2) { return a + b; } return @() 1;");
    ASSERT_NE(root, nullptr);
    SQInstruction *at = nullptr;
    // The addition occurs in f alone, so the search skips the main function and the lambda.
    SQFunctionProto *nested = FindOp(root, OP_ADD, &at);
    ASSERT_NE(nested, nullptr);
    // The row that changes the last default calls back(), which needs at least one element.
    ASSERT_FALSE(nested->_defaultparams.empty());
    ASSERT_EQ(RoundTrip(vm.v), "") << row.what;
    row.bend(root, nested);
    EXPECT_EQ(RoundTrip(vm.v), kStreamError) << row.what;
  }
}

// The script from the fault report: two bytes of a written closure changed.
TEST(SqVerify, DamagedBytesFromAScriptAreRefused) {
  // The two offsets used below belong to exactly this source text; editing the script moves what
  // they hit. Left intact it would print 9: the keys a and b each add a length of 1 to x = 1, and
  // 3 * 3 = 9.
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  const std::string src =
      "local t = {a = 1, b = [1, 2.5, \"x\"]}; function f(x, y = 3) { foreach (k, v in t) x += k.len(); "
      "return x * y; } class A extends (class {}) { z = 1; function m() { return base; } } print(f(1) + \"\\n\");";
  ASSERT_NE(Compile(vm.v, src), nullptr);
  Buffer b;
  ASSERT_EQ(RoundTrip(vm.v, &b), "");
  // Both offsets must exist before they are written, and the higher one is 502.
  ASSERT_GT(b.bytes.size(), 502u);
  b.bytes[448] = (char)0xff;
  b.bytes[502] = 0x7f;
  b.pos = 0;
  ASSERT_TRUE(SQ_FAILED(sq_readclosure(vm.v, Buffer::Read, &b)));
  EXPECT_EQ(LastError(vm.v), kStreamError);
}

// Damaged files kept from the report load with an error and never run.
TEST(SqVerify, DamagedFilesAreRefused) {
  const std::string dir = std::string(SERVER_TEST_DATA) + "/lib/squirrel/verify/";
  for (const char *name : {"m001.cnut", "m076.cnut"}) {
    SqstdTestVm vm;
    SQSTD_REQUIRE_VM(vm);
    EXPECT_TRUE(SQ_FAILED(sqstd_loadfile(vm.v, (dir + name).c_str(), SQTrue))) << name;
    EXPECT_TRUE(vm.prints.empty()) << name;
  }
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  // The control case: an intact file from the same directory loads and runs, so the refusals above
  // are not due to the path or to loading in general.
  ASSERT_TRUE(SQ_SUCCEEDED(sqstd_loadfile(vm.v, (dir + "good.cnut").c_str(), SQTrue))) << LastError(vm.v);
  sq_pushroottable(vm.v);
  EXPECT_TRUE(SQ_SUCCEEDED(sq_call(vm.v, 1, SQFalse, SQTrue)));
  EXPECT_EQ(vm.prints, std::vector<std::string>{"9\n"});
}

// Code whose operands are in range but whose register holds the wrong kind of
// value: the VM refuses the instruction instead of trusting it.
TEST(SqVerify, WrongKindInARegisterIsAnErrorNotACrash) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  SQFunctionProto *root = Compile(vm.v, "local n = 5; local a = [n]; return a.len();");
  ASSERT_NE(root, nullptr);
  SQInstruction *at = nullptr;
  ASSERT_NE(FindOp(root, OP_APPENDARRAY, &at), nullptr);
  at->a = at->b;  // append to the register that holds the integer
  // Accepted, because both registers are within the stack; what kind of value a register holds is
  // known only at run time.
  ASSERT_EQ(RoundTrip(vm.v), "");
  sq_pushroottable(vm.v);
  // Calls the changed original, which RoundTrip left on top of the stack.
  EXPECT_TRUE(SQ_FAILED(sq_call(vm.v, 1, SQFalse, SQFalse)));
  EXPECT_EQ(LastError(vm.v), "invalid instruction");
}

// A loaded stream may give a field read or a method lookup a literal that is
// not a string: the lookup takes the general path and fails as a script error.
TEST(SqVerify, NonStringKeyLiteralIsLookedUpSafely) {
  const struct {
    const char *what;
    int op;
    const char *src;
  } rows[] = {
      {"field of a table", OP_GETK, "local t = {x = 1}; return t.x;"},
      {"method of a table", OP_PREPCALLK, "local t = {f = @() 1}; return t.f();"},
      {"global function", OP_PREPCALLK, "function g() { return 1; } return g();"},
      {"method of a class", OP_GETK, "class C { function m() { return 1; } } return C.m;"},
  };
  for (const auto &row : rows) {
    SqstdTestVm vm;
    SQSTD_REQUIRE_VM(vm);
    SQFunctionProto *root = Compile(vm.v, row.src);
    ASSERT_NE(root, nullptr) << row.what;
    SQInstruction *at = nullptr;
    SQFunctionProto *f = FindOp(root, row.op, &at);
    ASSERT_NE(f, nullptr) << row.what;
    // Appending instead of overwriting leaves the literals of other instructions intact. With 3
    // literals the new one gets index 3, which is in range, so the round trip accepts it and the
    // failure comes from the lookup.
    f->_literals.push_back(SQObjectPtr((SQInteger)12345));
    at->arg = (int32_t)f->_literals.size() - 1;
    ASSERT_EQ(RoundTrip(vm.v), "") << row.what;
    sq_pushroottable(vm.v);
    EXPECT_TRUE(SQ_FAILED(sq_call(vm.v, 1, SQFalse, SQFalse))) << row.what;
    EXPECT_EQ(LastError(vm.v), "the index '12345' does not exist") << row.what;
  }
}

}  // namespace
