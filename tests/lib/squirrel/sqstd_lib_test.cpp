// The standard libraries as scripts see them: format specifiers and their
// errors, strip and split, the regexp class, blob reads and writes across
// sizes and endianness, the file class on a temporary file, loading source
// files in each encoding, math and system.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>

#include "sqstd_test_vm.h"

namespace {

// expected is the result as text; a script error is written as "error: " followed by its message.
struct EvalCase {
  const char *expr, *expected;
};

// EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the expression is
// printed to tell which one failed. All cases of a list share one VM.
void ExpectEvals(SqstdTestVm &vm, const std::vector<EvalCase> &cases) {
  for (const EvalCase &c : cases) EXPECT_EQ(vm.Eval(c.expr), c.expected) << c.expr;
}

// Integers are 32 bits wide here, so -1 prints as 4294967295 with %u and as 37777777777 with %o.
// Floats given to integer specifiers lose their fraction: -7.9 gives -7, and 105.9 with %c gives
// character 105, "i". Integers are accepted for %f, and surplus arguments are ignored.
TEST(SqstdString, FormatSpecifiers) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(
      vm,
      {
          {R"~(format("[%d][%5d][%-5d][%05d][%.3d]", 42, 42, 42, 42, 5))~", "[42][   42][42   ][00042][005]"},
          {R"~(format("%x %X %o %c %u %i", 255, 255, 8, 65, -1, -3))~", "ff FF 10 A 4294967295 -3"},
          {R"~(format("[%+d][% d][%#x][%#o]", 5, 5, 255, 8))~", "[+5][ 5][0xff][010]"},
          {R"~(format("%o %X %u", -1, -1, 4294967295))~", "37777777777 FFFFFFFF 4294967295"},
          {R"~(format("%d|%d|%d", -7.9, 99.9, 2147483648.0))~", "-7|99|-2147483648"},
          {R"~(format("%c%c", 72, 105.9))~", "Hi"},
          {R"~(format("%.2f %e %g %.10f", 3.14159, 12345.678, 0.0001, 0.1))~", "3.14 1.234568e+04 0.0001 0.1000000015"},
          {R"~(format("[%5.1f][%-6.2e][%G][%E][%f]", 3.14159, 1234.5, 0.000001, 1.5, 2))~",
           "[  3.1][1.23e+03][1E-06][1.500000E+00][2.000000]"},
          {R"~(format("[%s][%5s][%-3s][%.2s]", "ab", "ab", "ab", "abc"))~", "[ab][   ab][ab ][ab]"},
          {R"~(format("%d%% of %d", 99.9, 7))~", "99% of 7"},
          {R"~(format("%s|%s", "a", "b", "extra"))~", "a|b"},
          {R"~(format("no directives"))~", "no directives"},
          {R"~(format("%99d", 1).len())~", "99"},
      });
}

// The argument count is checked before the specifier: "abc%" alone lacks an argument, while the
// same text with one has an invalid format. A bool does not count as an integer. Widths and
// precisions stop at two digits, so %99d above passes and %123d fails, and the run of 20 flags is
// refused as too long.
TEST(SqstdString, FormatErrors) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(vm, {
                      {R"~(format("%s", 1))~", "error: string expected for the specified format"},
                      {R"~(format("%d", "x"))~", "error: integer expected for the specified format"},
                      {R"~(format("%d", true))~", "error: integer expected for the specified format"},
                      {R"~(format("%f", "x"))~", "error: float expected for the specified format"},
                      {R"~(format("%g", null))~", "error: float expected for the specified format"},
                      {R"~(format("%d"))~", "error: not enough paramters for the given format string"},
                      {R"~(format("abc%"))~", "error: not enough paramters for the given format string"},
                      {R"~(format("abc%", 1))~", "error: invalid format"},
                      {R"~(format("%z", 1))~", "error: invalid format"},
                      {R"~(format("%ld", 1))~", "error: invalid format"},
                      {R"~(format("%*d", 1, 2))~", "error: invalid format"},
                      {R"~(format("%p", 1))~", "error: invalid format"},
                      {R"~(format("%123d", 1))~", "error: width format too long"},
                      {R"~(format("%.123f", 1.0))~", "error: precision format too long"},
                      {R"~(format("%-+ #0-+ #0-+ #0-+ #0d", 1))~", "error: format too long"},
                      {R"~(format(5))~", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
                  });
}

// Every character of the separator string splits on its own, and empty pieces are dropped:
// "a,,b;c" gives three parts and ",," none. An empty source gives an empty array, but an empty
// separator string is an error. Stripping touches only the ends, so the blank inside "a b" stays.
TEST(SqstdString, StripAndSplit) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(vm, {
                      {R"~("[" + strip("  a b \t\n") + "][" + lstrip("  x ") + "][" + rstrip("  y  ") + "]")~",
                       "[a b][x ][  y]"},
                      {R"~("[" + strip("\v\f x \r") + "][" + strip("") + "][" + strip("   ") + "]")~", "[x][][]"},
                      {R"~(split("a,,b;c", ",;").reduce(@(a, b) a + "/" + b))~", "a/b/c"},
                      {R"~(split(",,", ",").len())~", "0"},
                      {R"~(split("", ",").len())~", "0"},
                      {R"~(split("  a  b ", " ").len())~", "2"},
                      {R"~(split("abc", ",")[0])~", "abc"},
                      {R"~(split("a", ""))~", "error: empty separators string"},
                      {R"~(strip(1))~", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
                  });
}

// Group 0 is the whole match, so three pairs of parentheses count as 4. Offsets are relative to
// the full string even when the search starts later: capturing "k key=42" from 1 gives 2-8 for the
// match, then 2-5 and 6-8. A start at or beyond the end, or below zero, finds nothing instead of
// raising an error. match must cover the entire string, so "12a" fails.
TEST(SqstdString, RegexpClass) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(
      vm,
      {
          {R"~(typeof regexp("a"))~", "regexp"},
          {R"~(regexp("(a)(b(c))").subexpcount())~", "4"},
          {R"~(regexp("[b-a]"))~", "error: invalid range"},
          {R"~(regexp(""))~", "error: letter expected"},
          {R"~(regexp(@"\d+").search("ab123c").end)~", "5"},
          {R"~(regexp("o").search("foo", 2).begin)~", "2"},
          {R"~(regexp("o").search("foo", 3) == null)~", "true"},
          {R"~(regexp("o").search("foo", 10) == null)~", "true"},
          {R"~(regexp("o").search("foo", -1) == null)~", "true"},
          {R"~(regexp("x").search("abc") == null)~", "true"},
          {R"~(regexp(@"(\w+)=(\d+)").capture("k key=42", 1).map(@(m) m.begin + "-" + m.end).reduce(@(a, b) a + " " + b))~",
           "2-8 2-5 6-8"},
          {R"~(regexp("b").capture("abc").len())~", "1"},
          {R"~(regexp("a").capture("xyz") == null)~", "true"},
          {R"~(regexp(@"\d+").match("123") + " " + regexp(@"\d+").match("12a"))~", "true false"},
          {R"~(regexp("a").match(5))~", "error: parameter 1 has an invalid type 'integer' ; expected: 'string'"},
      });
}

// Values are cut to the width of the code: 300 as 'b' keeps 300 - 256 = 44, and 7.9 as 'i' keeps
// 7. The codes also differ in sign when read: bytes 254,255 are -2 as 's', while 'w' reads 255,255
// as 65535. 0x1234 is stored as 0x34 = 52, then 0x12 = 18.
TEST(SqstdBlob, WritenEncodingsAreLittleEndian) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  // each value written with one code, then read back byte by byte and with
  // the same code
  const struct {
    const char *value, *code, *bytes, *readback;
  } cases[] = {
      {"-2", "c", "254", "-2"},
      {"300", "b", "44", "44"},
      {"0x1234", "s", "52,18", "4660"},
      {"-2", "s", "254,255", "-2"},
      {"65535", "w", "255,255", "65535"},
      {"0x01020304", "i", "4,3,2,1", "16909060"},
      {"-1", "l", "255,255,255,255", "-1"},
      {"1.0", "f", "0,0,128,63", "1"},
      {"2.5", "d", "0,0,0,0,0,0,4,64", "2.5"},
      {"7.9", "i", "7,0,0,0", "7"},
      {"3", "f", "0,0,64,64", "3"},
  };
  for (const auto &c : cases) {
    // Writes the value, rewinds and lists the bytes until eos, then rewinds again to read it back
    // with its own code. The printed line is bytes, value and length, separated by bars.
    std::string script =
        std::string("local b = blob(); b.writen(") + c.value + ", '" + c.code + "');" +
        "local s = \"\", sep = \"\"; b.seek(0); while (!b.eos()) { s += sep + b.readn('b'); sep = \",\"; }" +
        "b.seek(0); print(s + \"|\" + b.readn('" + c.code + "') + \"|\" + b.len());";
    // The VM is shared by all cases, so output of the previous one has to be dropped.
    vm.prints.clear();
    ASSERT_TRUE(vm.Run(script)) << script;
    // The expected length is the number of listed bytes, one more than the commas: "254,255" has
    // one comma and 2 bytes.
    size_t n = std::count(c.bytes, c.bytes + strlen(c.bytes), ',') + 1;
    EXPECT_EQ(vm.Joined(), std::string(c.bytes) + "|" + c.readback + "|" + std::to_string(n))
        << c.value << " as " << c.code;
  }
}

// The length grows with writes, not with resize: blob(2) resized to 10 still has length 2, while
// shrinking cuts the length and pulls the position back with it. Bytes wrap at 256, so b[4999] is
// 4999 - 19 * 256 = 135. A seek outside the blob returns -1, but an unknown origin letter raises
// an error. An assignment yields the assigned 300, not the stored byte.
TEST(SqstdBlob, SizesGrowthAndErrors) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(
      vm,
      {
          // growth across sizes: the length follows the writes, content survives
          {R"~((function() { local b = blob(); for (local i = 0; i < 5000; i++) b.writen(i, 'b');
		      return b.len() + "," + b[4999] + "," + b[256] + "," + b.tell(); })())~",
           "5000,135,0,5000"},
          {R"~((function() { local b = blob(3); b.seek(1); b.writen(0x01020304, 'i'); return b.len() + "," + b[0] + b[1] + b[4]; })())~",
           "5,041"},
          {R"~(blob(0).len() + "," + blob(0).eos() + "," + (blob(3).eos() == null))~", "0,1,true"},
          {R"~(blob(2).resize(10) == null)~", "true"},
          {R"~((function() { local b = blob(2); b.resize(10); return b.len(); })())~", "2"},
          {R"~((function() { local b = blob(8); b.seek(6); b.resize(4); return b.len() + "," + b.tell(); })())~",
           "4,4"},
          {R"~((function() { local b = blob(4); return b.seek(2) + "," + b.seek(1, 'c') + "," + b.tell() + "," + b.seek(-4, 'e') + "," + b.seek(1, 'e') + "," + b.seek(-1); })())~",
           "0,0,3,0,-1,-1"},
          {R"~(blob(4).seek(0, 'x'))~", "error: invalid origin"},
          {R"~(blob(3).readn('i'))~", "error: io error"},
          {R"~(blob(1).readn('q'))~", "error: invalid format"},
          {R"~(blob(1).writen(1, 'q'))~", "error: invalid format"},
          {R"~(blob(0).readblob(1))~", "error: no data left to read"},
          {R"~(blob(4)[4])~", "error: index out of range"},
          {R"~(blob(4)[-1])~", "error: index out of range"},
          {R"~((function() { local b = blob(1); b[1] = 0; })())~", "error: index out of range"},
          {R"~((function() { local b = blob(1); return b[0] = 300; })())~", "300"},
          {R"~(blob(-1))~", "error: cannot create blob with negative size"},
          {R"~(blob(2).resize(-1))~", "error: resize failed"},
          {R"~(blob(1).writeblob({}))~", "error: parameter 1 has an invalid type 'table' ; expected: 'instance'"},
          {R"~(blob(1).writeblob(regexp("a")))~", "error: invalid parameter"},
          {R"~(blob(1).tostring())~", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
      });
}

// The swaps work on whole groups and leave a remainder alone: swap2 turns 12345 into 21435, and
// swap4 turns 123456 into 432156. readblob returns what is left when asked for more, here 3 of 100
// bytes. The casts reinterpret bits: 1.0 is 0x3F800000, which is 1065353216.
TEST(SqstdBlob, SwapCloneIterateAndCopy) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(
      vm,
      {
          {R"~((function() { local b = blob(5); for (local i = 0; i < 5; i++) b[i] = i + 1; b.swap2();
		      return b[0] + "" + b[1] + b[2] + b[3] + b[4]; })())~",
           "21435"},
          {R"~((function() { local b = blob(6); for (local i = 0; i < 6; i++) b[i] = i + 1; b.swap4();
		      return b[0] + "" + b[1] + b[2] + b[3] + b[4] + b[5]; })())~",
           "432156"},
          {R"~((function() { local a = blob(2); a[0] = 7; local c = clone a; c[0] = 9; return a[0] + "," + c[0] + "," + typeof c; })())~",
           "7,9,blob"},
          {R"~((function() { local b = blob(3); b[0] = 1; b[1] = 2; b[2] = 3; local s = ""; foreach (i, v in b) s += i + ":" + v + " "; return s; })())~",
           "0:1 1:2 2:3 "},
          {R"~((function() { local n = 0; foreach (v in blob(0)) n++; return n; })())~", "0"},
          {R"~((function() { local a = blob(3); a[2] = 5; local d = blob(); d.writen(9, 'b'); local w = d.writeblob(a);
		      d.seek(1); local r = d.readblob(100); return w + "," + d.len() + "," + r.len() + "," + r[2]; })())~",
           "3,4,3,5"},
          {R"~(castf2i(1.0) + "," + casti2f(1065353216) + "," + swap4(0x01020304) + "," + swap4(1))~",
           "1065353216,1,67305985,16777216"},
          {R"~(swap2(0x0102) + "," + swap2(0x1234) + "," + swap2(0x8000))~", "66049,1192978,-8388480"},
          {R"~(castf2i(swapfloat(casti2f(0x0000803f))))~", "1065353216"},
          {R"~(typeof blob(1) + "," + type(blob(1)) + "," + (blob(1) instanceof stream))~", "blob,instance,true"},
      });
}

// Gives each test a fresh temporary directory, since googletest builds a new fixture object for
// every test.
class SqstdIo : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    char tmpl[] = "/tmp/sqstd_io_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  // Removes the directory with all its content, because scripts create files there too and not
  // only WriteFile. It also runs when the test body has failed.
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
  }
  std::string Path(const char *name) { return dir + "/" + name; }
  // Writes the bytes as they are, embedded NULs included. A failed ASSERT in here returns only
  // from this helper; the calling test is marked failed but goes on.
  void WriteFile(const char *name, const std::string &bytes) {
    FILE *f = fopen(Path(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
};

// The file holds a 4-byte integer, a 4-byte float and a 2-byte blob, hence position 10 before
// closing. The integer's low byte comes first: 0x44 reads as 68, and 0x43 at offset 1 as 67.
// Closing twice is accepted, but using a closed file raises an error.
TEST_F(SqstdIo, FileClassOnATemporaryFile) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  std::string p = Path("data.bin");
  // The path is placed in front as a script local, so that the raw literal after it needs no
  // splicing.
  std::string script = "local p = \"" + p + "\";" + R"~(
		local f = file(p, "wb");
		print(typeof f + " " + f.len() + " " + f.eos());
		f.writen(0x41424344, 'i'); f.writen(2.5, 'f'); local b = blob(2); b[0] = 1; b[1] = 2; print(f.writeblob(b));
		print(f.tell() + " " + f.flush()); f.close();
		try { f.tell(); } catch (e) print(e);
		local g = file(p, "rb");
		print(g.len() + " " + g.readn('b') + " " + g.tell());
		g.seek(4); print(g.readn('f')); print((g.eos() == null) + " " + g.seek(-2, 'e') + " " + g.readblob(10).len() + " " + g.eos());
		try { g.readn('i'); } catch (e) print(e);
		try { g.readblob(4); } catch (e) print(e);
		g.seek(1); print(g.readn('c')); g.seek(0, 'c'); print(g.tell());
		try { clone g; } catch (e) print(e);
		g.close(); g.close();
		local h = file(p, "ab"); h.writen(1, 'b'); h.close(); print(file(p, "rb").len());
		local w = file(p, "wb"); w.writen(5, 'b'); w.writen(6, 'b'); w = null;   // released: closed and flushed
		print(file(p, "rb").len());
	)~";
  ASSERT_TRUE(vm.Run(script)) << vm.errors;
  // The last two numbers are file lengths: 10 + 1 after appending, and 2 after a writer was
  // released without close, which shows that releasing flushes and closes it.
  EXPECT_EQ(vm.Joined(),
            "file 0 1|2|10 1|the stream is invalid|10 68 1|2.5|true 0 2 1|io error|no data left to read|67|2|"
            "this object cannot be cloned|11|2");
}

// The file class takes exactly two arguments, and their count is checked apart from their types.
// The standard streams are instances of the same class, and flush reports success as 1.
TEST_F(SqstdIo, FileErrorsAndStandardStreams) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(vm, {
                      {R"~(file("no/such/dir/x.bin", "rb"))~", "error: cannot open file"},
                      {R"~(file("x"))~", "error: wrong number of parameters"},
                      {R"~(file("x", "r", 1))~", "error: wrong number of parameters"},
                      {R"~(file(1, 2))~", "error: wrong parameter"},
                      {R"~(typeof stdout + typeof stdin + typeof stderr)~", "filefilefile"},
                      {R"~(stdout.flush())~", "1"},
                      {R"~(loadfile("no/such/file.nut"))~", "error: cannot open the file"},
                      {R"~(dofile("no/such/file.nut"))~", "error: cannot open the file"},
                      {R"~(typeof stream)~", "class"},
                  });
}

TEST_F(SqstdIo, LoadfileEncodings) {
  // Sizes are passed where the text holds NULs: in UTF-16, 2 bytes of mark and 9 characters of 2
  // bytes make 20. The literals are split before the digits 5 and 6 because "\05" would be read as
  // one octal escape. Source ends at a NUL, so "garbage(" is never compiled. A mark that begins
  // like UTF-8 but goes wrong and one that is cut short give different errors.
  const struct {
    const char *name;
    std::string bytes;
    const char *expected;
  } cases[] = {
      {"plain.nut", "return 1 + 2;", "3"},
      {"utf8.nut", "\xEF\xBB\xBFreturn \"u8\";", "u8"},
      {"utf16be.nut",
       std::string("\xFE\xFF\0r\0e\0t\0u\0r\0n\0 \0"
                   "5\0;",
                   20),
       "5"},
      {"utf16le.nut",
       std::string("\xFF\xFEr\0e\0t\0u\0r\0n\0 \0"
                   "6\0;\0",
                   20),
       "6"},
      {"nul.nut", std::string("return 7;\0garbage(", 18), "7"},
      {"empty.nut", "", "null"},
      {"one.nut", "1", "null"},
      {"badbom.nut", "\xEF\xBB\x41return 1;", "error: Unrecognozed ecoding"},
      {"shortbom.nut", "\xEF\xBB", "error: io error"},
      {"syntax.nut", "return (;", "error"},
  };
  for (const auto &c : cases) {
    WriteFile(c.name, c.bytes);
    SqstdTestVm vm;
    SQSTD_REQUIRE_VM(vm);
    // The wrapper turns a null result into the text "null", so files that return nothing can be
    // compared like the others.
    std::string got = vm.Eval("(function(r) { return r == null ? \"null\" : r; })(dofile(\"" + Path(c.name) + "\"))");
    // The compiler's message is left open and only the error prefix is checked.
    if (std::string(c.expected) == "error")
      EXPECT_EQ(got.substr(0, 6), "error:") << c.name;
    else
      EXPECT_EQ(got, c.expected) << c.name;
  }
}

// Source is read as it is compiled and ends at the first NUL, so a file
// that never ends (and never holds a script) is not read into memory whole.
TEST_F(SqstdIo, LoadfileStopsAtTheFirstNulOfAnEndlessFile) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  // The very first byte is a NUL, so the source is empty: it compiles to a function, and running
  // that returns null.
  EXPECT_EQ(vm.Eval("typeof loadfile(\"/dev/zero\")"), "function");
  EXPECT_EQ(vm.Eval("dofile(\"/dev/zero\") == null"), "true");
}

// The mark is looked at without seeking back, so a pipe loads too, as
// source and as a serialised closure.
TEST_F(SqstdIo, LoadfileReadsFromAPipe) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  std::string saved = Path("saved.cnut");
  // The script writes the closure to an ordinary file first, which supplies the bytes for the
  // second round of the loop.
  ASSERT_TRUE(vm.Run("writeclosuretofile(\"" + saved + "\", compilestring(\"return 6 * 7;\"));")) << vm.errors;
  FILE *in = fopen(saved.c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::string bytecode;
  // c is an int so that a 0xFF byte in the bytecode is not taken for EOF.
  for (int c; (c = getc(in)) != EOF;) bytecode += (char)c;
  fclose(in);
  for (const std::string &content : {std::string("\xEF\xBB\xBFreturn 5 + 4;"), bytecode}) {
    std::string fifo = Path("pipe.nut");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for writing blocks until the other end is opened for reading, so the writer
    // needs its own thread while the VM reads in this one.
    std::thread writer([&] {
      FILE *out = fopen(fifo.c_str(), "wb");
      if (out) {
        fwrite(content.data(), 1, content.size(), out);
        fclose(out);
      }
    });
    std::string got = vm.Eval("dofile(\"" + fifo + "\")");
    // The thread uses content and fifo by reference, so it must end before this round does.
    writer.join();
    // The next round creates a FIFO of the same name, and mkfifo fails if the path exists.
    remove(fifo.c_str());
    EXPECT_EQ(got, content == bytecode ? "42" : "9");
  }
}

// The file adds x to its "this" and returns y plus the number of extra arguments, which reveals
// both. From the top level, "this" is the root table: 10 + 0, and x appears there. From t.f it is
// t: 1 + 0, and t.x appears. loadfile runs nothing until g is called with its own table and two
// arguments: 3 + 2 = 5.
TEST_F(SqstdIo, DofileRunsWithTheCallersThisAndLoadfileCompilesOnly) {
  WriteFile("lib.nut", "x <- 5; return this.y + vargv.len();");
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  std::string p = "\"" + Path("lib.nut") + "\"";
  ASSERT_TRUE(vm.Run("y <- 10; print(dofile(" + p +
                     ")); print(x);"
                     "local t = { y = 1, f = function(p) { return dofile(p); } }; print(t.f(" +
                     p +
                     ")); print(t.x);"
                     "local g = loadfile(" +
                     p + "); print(typeof g); print(g.call({ y = 3 }, 1, 2));"))
      << vm.errors;
  EXPECT_EQ(vm.Joined(), "10|5|1|5|function|5");
}

// abs works on integers, so -2.7 becomes 2, and -2147483648 stays as it is because its positive
// value does not fit 32 bits. floor returns a float even for an integer. The rand values, RAND_MAX
// and the equal sequences for seeds 0 and 1 are those of glibc, so these cases depend on the C
// library.
TEST(SqstdMath, FunctionsAndConstants) {
  SqstdTestVm vm;
  SQSTD_REQUIRE_VM(vm);
  ExpectEvals(
      vm,
      {
          {R"~(abs(-5) + "," + abs(-2.7) + "," + typeof abs(-2.7) + "," + abs(-2147483648))~",
           "5,2,integer,-2147483648"},
          {R"~(floor(2.7) + "," + typeof floor(2.7) + "," + ceil(2.1) + "," + typeof floor(1))~", "2,float,3,float"},
          {R"~(sqrt(16) + " " + pow(2, 10) + " " + fabs(-1.5) + " " + atan2(1, 1) + " " + PI)~",
           "4 1024 1.5 0.785398 3.14159"},
          {R"~(exp(0) + " " + log(1) + " " + log10(1000) + " " + sin(0) + " " + cos(0) + " " + tan(0) + " " + asin(0) + " " + acos(1) + " " + atan(0))~",
           "1 0 3 0 1 0 0 0 0"},
          {R"~(sqrt("x"))~", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
          {R"~(srand("x"))~", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
          {R"~(pow(2))~", "error: wrong number of parameters"},
          {R"~(RAND_MAX)~", "2147483647"},
          {R"~((function() { srand(1); return rand() + "," + rand(); })())~", "1804289383,846930886"},
          {R"~((function() { srand(0); local a = rand(); srand(1); return a == rand(); })())~", "true"},
          {R"~(typeof PI)~", "float"},
      });
}

// Months and days of the year count from 0: 951782400 is 29 February 2000, so the month is 1 and
// the day of the year is 31 + 28 = 59. 'u' asks for UTC, which keeps the fixed dates independent
// of the machine's time zone; the local-time calls check only that the table has 8 fields.
TEST(SqstdSystem, FullAndRestrictedRegistrations) {
  SqstdTestVm full;
  SQSTD_REQUIRE_VM(full);
  ExpectEvals(
      full,
      {
          {R"~(typeof clock() + " " + typeof time() + " " + (time() > 1600000000))~", "float integer true"},
          {R"~((function() { local d = date(0, 'u'); return d.year + "-" + d.month + "-" + d.day + " " + d.hour + ":" + d.min + ":" + d.sec + " " + d.wday + " " + d.yday; })())~",
           "1970-0-1 0:0:0 4 0"},
          {R"~((function() { local d = date(951782400, 'u'); return d.year + "-" + d.month + "-" + d.day + " " + d.wday + " " + d.yday; })())~",
           "2000-1-29 2 59"},
          {R"~(date().len() + " " + date(0).len())~", "8 8"},
          {R"~(time(5))~", "error: wrong number of parameters"},
          {R"~(date("x"))~", "error: parameter 1 has an invalid type 'string' ; expected: 'integer|float'"},
          {R"~(typeof getenv + typeof system + typeof remove + typeof rename)~", "functionfunctionfunctionfunction"},
          {R"~(getenv("SQSTD_SURELY_UNSET_VARIABLE") == null)~", "true"},
          {R"~(remove("/nonexistent/sqstd/file"))~", "error: remove() failed"},
          {R"~(rename("/nonexistent/a", "/nonexistent/b"))~", "error: rename() failed"},
      });
  // This VM is set up without the functions that reach the environment, run commands or change
  // files, while clock, time and date stay available.
  SqstdTestVm server(false, false);
  SQSTD_REQUIRE_VM(server);
  // The names are looked up as strings with "in" because naming a missing global directly would
  // raise an error. The filter callback receives index and value, so n is the name, and 0 means
  // that none of the four is registered.
  ExpectEvals(server,
              {
                  {R"~(typeof clock + typeof time + typeof date)~", "functionfunctionfunction"},
                  {R"~(["getenv", "system", "remove", "rename"].filter(@(i, n) n in getroottable()).len())~", "0"},
                  {R"~(date(0, 'u').year)~", "1970"},
              });
}

}  // namespace
