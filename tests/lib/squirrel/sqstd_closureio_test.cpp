// Closure serialisation: a compiled script written with sq_writeclosure and
// read back with sq_readclosure gives the same results; the stream framing;
// and the errors of both directions on refused closures and damaged streams.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "sqstd_test_vm.h"

namespace {

// An in-memory stream for both directions. Write appends without moving pos, so a buffer that was
// just written can be read from its start at once.
struct Buffer {
  std::string bytes;
  size_t pos = 0;
  SQInteger fail_after = -1;  // reads or writes allowed before failing

  // fail_after counts calls, not bytes: 0 refuses the next write, 3 lets three through and refuses
  // the fourth, and the default -1 never reaches 0, so it sets no limit.
  static SQInteger Write(SQUserPointer up, SQUserPointer p, SQInteger size) {
    Buffer *b = (Buffer *)up;
    if (b->fail_after == 0) return -1;
    if (b->fail_after > 0) b->fail_after--;
    b->bytes.append((const char *)p, (size_t)size);
    return size;
  }
  // A read is all or nothing: if fewer bytes are left than asked for, it returns -1 and leaves pos
  // where it was.
  static SQInteger Read(SQUserPointer up, SQUserPointer p, SQInteger size) {
    Buffer *b = (Buffer *)up;
    if (b->pos + (size_t)size > b->bytes.size()) return -1;
    memcpy(p, b->bytes.data() + b->pos, (size_t)size);
    b->pos += (size_t)size;
    return size;
  }
};

// Covers recursion, a class with a default constructor argument, default parameters, foreach, try,
// a generator and a captured local, so that each has to survive serialisation. The results are
// joined into one string because CallTop fetches only a string.
const char *kProgram = R"~(
local out = [];
function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
class Counter {
  count = 0; step = 1;
  constructor(s = 2) { step = s; }
  function bump() { count += step; return this; }
}
local c = Counter(3); c.bump().bump();
local add = function(a, b = 10) { return a + b; };
local names = { first = "x", second = 1.5 };
out.append(fib(15)); out.append(c.count); out.append(add(1)); out.append(add(1, 2));
out.append(names.second * 2); out.append(format("%05.1f", 2.25));
local k = 0; foreach (i, v in [5, 6, 7]) k += i * v; out.append(k);
try { throw "boom"; } catch (e) out.append(e);
function gen() { for (local i = 0; i < 3; i++) yield i; }
local g = gen(); local s = 0; foreach (v in g) s += v; out.append(s);
local captured = 4; local f = @() captured * 2; out.append(f());
out.append(typeof vargv + vargv.len());
return out.reduce(@(a, b) a + "," + b);
)~";

// Calls the closure on top of the stack with the root table as "this". sq_call drops the argument
// but leaves the closure below the result, so after the pop the closure is on top again and
// callers can write it or must pop it. The string is copied before the pop because the VM owns the
// characters.
std::string CallTop(HSQUIRRELVM v) {
  sq_pushroottable(v);
  if (SQ_FAILED(sq_call(v, 1, SQTrue, SQFalse))) return "call failed";
  const SQChar *s = "not a string";
  sq_getstring(v, -1, &s);
  std::string r = s;
  sq_pop(v, 1);
  return r;
}

TEST(SqstdClosureIo, RoundTripGivesTheSameResults) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm.v, kProgram, (SQInteger)strlen(kProgram), "prog.nut", SQTrue)));
  Buffer buf;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(vm.v, Buffer::Write, &buf)));
  std::string expected = CallTop(vm.v);
  sq_pop(vm.v, 1);
  // For instance, count is 3 + 3 = 6, add(1) is 1 + 10 = 11, k is 0*5 + 1*6 + 2*7 = 20, and
  // "array0" shows that the main function got no extra arguments.
  EXPECT_EQ(expected, "610,6,11,3,3,002.2,20,boom,3,8,array0");

  // the framing: stream tag, head tag and the build's type sizes, first PART
  const unsigned char head[] = {0xFA, 0xFA, 'R', 'I', 'Q', 'S', 1, 0, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 'T', 'R', 'A', 'P'};
  // Makes sure that the memcmp below stays inside the buffer.
  ASSERT_GT(buf.bytes.size(), sizeof(head));
  EXPECT_EQ(memcmp(buf.bytes.data(), head, sizeof(head)), 0);
  // Tags are stored low byte first, so TAIL appears reversed.
  EXPECT_EQ(buf.bytes.substr(buf.bytes.size() - 4), "LIAT");

  // A second VM shares no state with the first, so whatever the closure needs has to come from the
  // stream.
  SqstdTestVm other;
  SQSTD_REQUIRE_VM(other);
  ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(other.v, Buffer::Read, &buf))) << "read failed";
  // The reader must consume the stream exactly, up to its last tag.
  EXPECT_EQ(buf.pos, buf.bytes.size());
  EXPECT_EQ(CallTop(other.v), expected);

  // written again, the read closure gives the same bytes
  Buffer again;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(other.v, Buffer::Write, &again)));
  EXPECT_EQ(again.bytes, buf.bytes);
}

// Covers the script-side functions: a saved closure is run once by dofile and once through
// loadfile, then three refusals are caught and printed.
TEST(SqstdClosureIo, ThroughFilesWithTheIoLibrary) {
  char tmpl[] = "/tmp/sqstd_cnut_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string p = std::string(tmpl) + "/c.cnut";
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ASSERT_TRUE(vm.Run("writeclosuretofile(\"" + p +
                     "\", compilestring(\"return 40 + 2;\"));"
                     "print(dofile(\"" +
                     p + "\")); print(loadfile(\"" + p +
                     "\")());"
                     "local x = 1; try { writeclosuretofile(\"" +
                     p +
                     "\", function() { return x; }); } catch (e) print(e);"
                     "try { writeclosuretofile(\"" +
                     p +
                     "\", print); } catch (e) print(e);"
                     "try { writeclosuretofile(\"/no/such/dir/c.cnut\", @() 1); } catch (e) print(e);"))
      << vm.errors;
  // The third message names 'function' on both sides because a native closure such as print has
  // the same type name as a script closure.
  EXPECT_EQ(vm.Joined(),
            "42|42|a closure with free valiables bound it cannot be serialized|"
            "wrong argument type, expected 'function' got 'function'|cannot open the file");
  // rmdir removes only an empty directory, so the file has to go first.
  remove(p.c_str());
  rmdir(tmpl);
}

// Pushes the VM's last error, copies its text and pops it, leaving the stack as it was.
std::string LastError(HSQUIRRELVM v) {
  sq_getlasterror(v);
  const SQChar *s = "(not a string)";
  sq_getstring(v, -1, &s);
  std::string r = s;
  sq_pop(v, 1);
  return r;
}

// The closure compiled first stays on the stack for the whole test; the write failures near the
// end use it again once everything above it is popped.
TEST(SqstdClosureIo, DamagedStreamsAreRejected) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  const char *src = "local s = \"text\"; return s.len() + 0.5;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm.v, src, (SQInteger)strlen(src), "d.nut", SQTrue)));
  Buffer good;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(vm.v, Buffer::Write, &good)));

  const std::string truncated_read = "io error, read function failure, the origin stream could be corrupted/trucated";
  struct Case {
    const char *what;
    std::string bytes;
    std::string error;
  };
  std::string wrong_int = good.bytes;
  // Offset 10 follows the 2-byte stream tag, the 4-byte head tag and the 4-byte character size;
  // the low byte changes the size from 4 to 8.
  wrong_int[10] = 8;  // the integer size
  std::string wrong_part = good.bytes;
  // Offset 18 is 2 + 4 + three sizes of 4 bytes, the first byte of the first PART tag.
  wrong_part[18] = 'X';
  // The message tells where reading stopped: with under two bytes the stream tag cannot be read,
  // two other bytes are no stream, and later cuts fail inside the body.
  std::vector<Case> cases = {
      {"empty", "", "io error"},
      {"one byte", "\xFA", "io error"},
      {"not bytecode", "return 1;", "invalid stream"},
      {"head only", good.bytes.substr(0, 6), truncated_read},
      {"cut in the middle", good.bytes.substr(0, good.bytes.size() / 2), truncated_read},
      {"no tail", good.bytes.substr(0, good.bytes.size() - 4), truncated_read},
      {"integer size", wrong_int, "invalid or corrupted closure stream"},
      {"part tag", wrong_part, "invalid or corrupted closure stream"},
  };
  for (Case &c : cases) {
    Buffer in;
    in.bytes = c.bytes;
    SQInteger top = sq_gettop(vm.v);
    EXPECT_TRUE(SQ_FAILED(sq_readclosure(vm.v, Buffer::Read, &in))) << c.what;
    // A failed read must leave nothing behind on the stack.
    EXPECT_EQ(sq_gettop(vm.v), top) << c.what;
    EXPECT_EQ(LastError(vm.v), c.error) << c.what;
  }

  // well-formed streams whose fields the VM could not use: a local's name
  // that is no string, a local outside the function's stack
  const char *named = "local zq = 2; return zq;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(vm.v, named, (SQInteger)strlen(named), "n.nut", SQTrue)));
  Buffer local;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_writeclosure(vm.v, Buffer::Write, &local)));
  sq_pop(vm.v, 1);
  // A string is stored as a 4-byte type, a 4-byte length and its characters. This finds the length
  // 2 followed by "zq"; the explicit size 6 keeps the NUL bytes in the pattern.
  size_t at = local.bytes.find(std::string("\x02\0\0\0zq", 6));
  ASSERT_NE(at, std::string::npos);
  std::string integer_name = local.bytes;
  const unsigned char integer_object[] = {0x02, 0x00, 0x00, 0x05, 7, 0, 0, 0};  // OT_INTEGER 7
  // Starting at the type, 4 + 4 + 2 = 10 bytes of string make way for an 8-byte integer object.
  integer_name.replace(at - 4, 10, (const char *)integer_object, sizeof(integer_object));
  std::string far_local = local.bytes;
  // at + 6 is the first byte after the name, where the local's position begins low byte first, so
  // 0x10 in the second byte counts 16 * 256.
  far_local[at + 6 + 1] = 0x10;  // position 4096
  for (const std::string *bytes : {&integer_name, &far_local}) {
    Buffer in;
    in.bytes = *bytes;
    EXPECT_TRUE(SQ_FAILED(sq_readclosure(vm.v, Buffer::Read, &in)));
    EXPECT_EQ(LastError(vm.v), "invalid or corrupted closure stream");
  }
  // The unedited bytes still load, so the two rejections above come from the edits alone.
  Buffer intact;
  intact.bytes = local.bytes;
  ASSERT_TRUE(SQ_SUCCEEDED(sq_readclosure(vm.v, Buffer::Read, &intact)));
  sq_pop(vm.v, 1);

  // a write function that fails: on the stream tag, then later
  Buffer failing;
  failing.fail_after = 0;
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(vm.v, Buffer::Write, &failing)));
  EXPECT_EQ(LastError(vm.v), "io error");
  failing.fail_after = 3;
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(vm.v, Buffer::Write, &failing)));
  EXPECT_EQ(LastError(vm.v), "io error (write function failure)");

  // The integer now covers the closure. fail_after has run down to 0, so any write would give "io
  // error"; the type message shows that the check comes before the first write.
  sq_pushinteger(vm.v, 5);
  EXPECT_TRUE(SQ_FAILED(sq_writeclosure(vm.v, Buffer::Write, &failing)));
  EXPECT_EQ(LastError(vm.v), "wrong argument type, expected 'function' got '5'");
}

}  // namespace
