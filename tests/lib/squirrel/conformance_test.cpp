/* conformance_test.cpp - runs the script cases of tests/data/lib/squirrel/cases
 * (format in that directory's README.md): one test per case, one test suite per
 * group directory, pending cases skipped with their reason; and the `sq`
 * program as script writers run it (its stdout, stderr and exit status). */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <regex.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "register_libs.h"
#include "sqstdaux.h"
#include "squirrel.h"

namespace {

// Built before main starts, so main can list the cases and load pending ids while registering
// tests.
const std::string kCasesDir = std::string(SERVER_TEST_DATA) + "/lib/squirrel/cases";

// Returns false just when the file cannot be opened, and then leaves *out alone. RunCase relies on
// this for .stderr and .opts, where false means the optional file is absent.
bool ReadFile(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // For an empty file this inserts nothing and sets the failbit of s, but s.str() still gives ""
  // and the function returns true. An empty .expect is therefore a valid file that expects no
  // records.
  s << in.rdbuf();
  *out = s.str();
  return true;
}

bool Exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Returns bare names, not paths. With wantDirs false it gives everything that is not a directory.
// Dot names are left out, "." and ".." included, and a directory that cannot be opened gives an
// empty list.
std::vector<std::string> ListDir(const std::string &dir, bool wantDirs) {
  std::vector<std::string> names;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d)) {
      std::string n = e->d_name;
      if (n.empty() || n[0] == '.') continue;
      struct stat st;
      // The name is relative to dir, so the path has to be joined before stat. stat follows
      // symbolic links, so a link to a directory counts as a directory.
      if (stat((dir + "/" + n).c_str(), &st) != 0) continue;
      if (S_ISDIR(st.st_mode) == wantDirs) names.push_back(n);
    }
    closedir(d);
  }
  // readdir promises no order; sorting makes the order of registration the same on each machine.
  std::sort(names.begin(), names.end());
  return names;
}

// A newline ends a line rather than separating two: "a\n" and "a" both give one line, "a\n\nb"
// gives "a", "" and "b", and empty text gives none. In a .expect file an empty line is thus an
// expected empty record.
std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

// The inverse of Unescape, for showing records in failure messages.
std::string Escape(const std::string &s) {
  std::string out;
  // ParseExpect takes a leading '~' as the mark of a pattern, so a literal one is shown as \x7e. A
  // '~' further on needs no escape.
  if (!s.empty() && s[0] == '~') out = "\\x7e";
  // The bool turns into the start offset: 1 when the leading '~' has already been written,
  // otherwise 0. Reading as unsigned char keeps bytes from 0x80 up positive, so the range test
  // below catches them and %02x prints two digits.
  for (unsigned char c : s.substr(!out.empty())) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one line of a .expect file. On failure it sets *error, and *out holds only what was
// decoded before the bad escape.
bool Unescape(const std::string &line, std::string *out, std::string *error) {
  out->clear();
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      *out += line[i];
      continue;
    }
    // A backslash at the end of the line yields '\0' here, which falls to the default branch and
    // is reported as an unknown escape.
    char e = i + 1 < line.size() ? line[i + 1] : '\0';
    ++i;
    switch (e) {
      case '\\': *out += '\\'; break;
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'x': {
        // Missing digits count as -1, just like wrong ones, so "\x4" at the end of a line is an
        // error rather than a read past the end.
        int hi = i + 1 < line.size() ? HexDigit(line[i + 1]) : -1;
        int lo = i + 2 < line.size() ? HexDigit(line[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
          *error = "bad \\x escape in: " + line;
          return false;
        }
        *out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default: *error = "unknown escape in: " + line; return false;
    }
  }
  return true;
}

struct ExpectedRecord {
  bool pattern = false;
  std::string text;  // the record, or the regular expression
};

// Turns each line into one record, in order. Patterns are compiled here only to test them:
// PatternMatches answers false for a pattern that does not compile, which would look like an
// ordinary mismatch.
bool ParseExpect(const std::string &text, std::vector<ExpectedRecord> *out, std::string *error) {
  for (const std::string &line : SplitLines(text)) {
    ExpectedRecord r;
    if (!line.empty() && line[0] == '~') {
      r.pattern = true;
      r.text = line.substr(1);
      regex_t check;
      // The parentheses make the anchors cover all alternatives: "a|b" becomes "^(a|b)$", while
      // "^a|b$" would also accept "ax".
      if (regcomp(&check, ("^(" + r.text + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) {
        *error = "bad pattern: " + line;
        return false;
      }
      regfree(&check);
    } else if (!Unescape(line, &r.text, error)) {
      return false;
    }
    out->push_back(r);
  }
  return true;
}

// A pattern record matches when the POSIX extended regular expression matches
// the whole record.
bool PatternMatches(const std::string &pattern, const std::string &record) {
  regex_t re;
  if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
  // regexec stops at the first zero byte, so a pattern sees a record only up to there; a literal
  // record is compared in full.
  bool match = regexec(&re, record.c_str(), 0, nullptr, 0) == 0;
  regfree(&re);
  return match;
}

// How RunCase departs from the plain run. `server` registers the late server libraries after the
// script instead of the usual ones before it, `notify` is passed to sq_notifyallexceptions, and
// `then` names root functions to call afterwards, in file order.
struct Options {
  bool server = false;
  bool notify = false;
  std::vector<std::string> then;
};

bool ParseOptions(const std::string &text, Options *out, std::string *error) {
  for (const std::string &line : SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    if (line == "server")
      out->server = true;
    else if (line == "notify")
      out->notify = true;
    else if (line.compare(0, 5, "then ") == 0 && line.size() > 5)
      out->then.push_back(line.substr(5));
    else {
      *error = "unknown option: " + line;
      return false;
    }
  }
  return true;
}

// id -> reason
std::map<std::string, std::string> LoadPending() {
  std::map<std::string, std::string> pending;
  std::string text;
  // Without pending.txt no case is skipped.
  if (!ReadFile(kCasesDir + "/pending.txt", &text)) return pending;
  for (const std::string &line : SplitLines(text)) {
    if (line.empty() || line[0] == '#') continue;
    size_t sp = line.find(' ');
    // Without a space sp is npos and substr takes the whole line as the id. "abc needs work" gives
    // id "abc" with reason "needs work"; if an id is repeated, the last reason stands.
    std::string id = line.substr(0, sp);
    pending[id] = sp == std::string::npos ? "pending" : line.substr(sp + 1);
  }
  return pending;
}

// Where the print functions of the running case write. The cases run one at a
// time on one thread; threads created by a script share the VM's functions.
struct Output {
  // One element for each call of the print function, not for each line of text, so print("a\n")
  // gives the single record "a\n".
  std::vector<std::string> records;
  std::string errors;
};
// Points at a local of RunCase while a case runs and is null otherwise. The print functions are
// plain C callbacks without a context argument, so they find their target through it.
Output *g_output = nullptr;

std::string FormatV(const SQChar *fmt, va_list args) {
  // The measuring pass uses up its va_list, so it gets a copy and the original stays fresh for the
  // second pass.
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // vsnprintf also writes a terminating zero, hence one extra byte, which the resize below cuts
  // off again.
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(&s[0], s.size(), fmt, args);
  s.resize(static_cast<size_t>(n));
  return s;
}

void PrintFn(HSQUIRRELVM, const SQChar *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = FormatV(fmt, args);
  va_end(args);
  if (g_output) g_output->records.push_back(s);
}

void ErrorFn(HSQUIRRELVM, const SQChar *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = FormatV(fmt, args);
  va_end(args);
  if (g_output) g_output->errors += s;
}

// The last error of the VM as text, for failure messages.
std::string LastError(HSQUIRRELVM v) {
  // Both the error value and its text form are pushed. The text is copied into msg before the
  // stack is cut back, because the VM owns the characters.
  SQInteger top = sq_gettop(v);
  sq_getlasterror(v);
  std::string msg = "(no error value)";
  const SQChar *s = nullptr;
  if (SQ_SUCCEEDED(sq_tostring(v, -1)) && SQ_SUCCEEDED(sq_getstring(v, -1, &s)) && s) msg = s;
  sq_settop(v, top);
  return msg;
}

struct Case {
  std::string group, id, dir;
};

// Each case runs in a directory of its own, so that files a script writes
// neither meet another case's files nor stay behind.
class ScratchDir {
 public:
  ScratchDir() {
    const char *tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/sqcase.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    char cwd[4096];
    // The old directory has to be read before chdir. mkdtemp replaces the X's in place, which is
    // why the template sits in a writable buffer. path_ is set only if all three steps succeed,
    // and ok() reports just that.
    if (getcwd(cwd, sizeof cwd) && mkdtemp(buf.data()) && chdir(buf.data()) == 0) {
      old_ = cwd;
      path_ = buf.data();
    }
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    // Deletes nothing unless the process is back in its old directory.
    if (chdir(old_.c_str()) != 0) return;
    if (DIR *d = opendir(path_.c_str())) {
      while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        // rmdir removes only an empty directory, so the entries have to go first.
        if (n != "." && n != "..") unlink((path_ + "/" + n).c_str());
      }
      closedir(d);
    }
    rmdir(path_.c_str());
  }
  bool ok() const { return !path_.empty(); }

 private:
  std::string old_, path_;
};

std::string ShowRecords(const std::vector<std::string> &records) {
  std::string s;
  for (const std::string &r : records) s += "  " + Escape(r) + "\n";
  return s.empty() ? "  (none)\n" : s;
}

// Patterns appear with their '~' and literals in escaped form, so the listing uses the syntax of a
// .expect file.
std::string ShowExpected(const std::vector<ExpectedRecord> &records) {
  std::string s;
  for (const ExpectedRecord &r : records) s += "  " + (r.pattern ? "~" + r.text : Escape(r.text)) + "\n";
  return s.empty() ? "  (none)\n" : s;
}

// Runs one case from its files to the comparison. The ASSERT and GTEST_SKIP macros return from
// this function, which works because it returns void and TestBody does nothing after it.
void RunCase(const Case &c, const std::map<std::string, std::string> &pending) {
  auto p = pending.find(c.id);
  if (p != pending.end()) GTEST_SKIP() << "pending: " << p->second;

  const std::string base = c.dir + "/" + c.id;
  std::string source, expectText, stderrText, optsText, error;
  ASSERT_TRUE(ReadFile(base + ".nut", &source)) << base << ".nut";
  ASSERT_TRUE(ReadFile(base + ".expect", &expectText)) << "missing " << base << ".expect";
  // A .stderr file changes what is checked: the error text must match it exactly, and a failing
  // script is no longer a test failure by itself.
  const bool compareErrors = ReadFile(base + ".stderr", &stderrText);
  std::vector<ExpectedRecord> expected;
  ASSERT_TRUE(ParseExpect(expectText, &expected, &error)) << base << ".expect: " << error;
  Options opts;
  if (ReadFile(base + ".opts", &optsText)) {
    ASSERT_TRUE(ParseOptions(optsText, &opts, &error)) << base << ".opts: " << error;
  }

  // Declared before the VM is opened and destroyed after sq_close, so whatever the VM still holds
  // is released before the directory is emptied.
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok()) << "cannot make a scratch directory";
  HSQUIRRELVM v = sq_open(1024);
  ASSERT_NE(v, nullptr) << "sq_open failed: the VM cannot be opened";
  Output out;
  g_output = &out;
  sq_setprintfunc(v, PrintFn, ErrorFn);
  sqstd_seterrorhandlers(v);
  sq_notifyallexceptions(v, opts.notify ? SQTrue : SQFalse);
  if (!opts.server) sqtest::RegisterLibs(v);

  std::string failure;
  bool compiled = false;
  SQInteger top = sq_gettop(v);
  if (SQ_FAILED(sq_compilebuffer(v, source.data(), static_cast<SQInteger>(source.size()), "case.nut", SQTrue))) {
    failure = "compile error: " + LastError(v);
  } else {
    compiled = true;
    sq_pushroottable(v);
    // The root table pushed above is the single argument, the script's `this`.
    if (SQ_FAILED(sq_call(v, 1, SQFalse, SQTrue))) failure = "uncaught error: " + LastError(v);
  }
  sq_settop(v, top);
  if (opts.server) sqtest::RegisterServerLateLibs(v);
  for (const std::string &name : opts.then) {
    // Only a compile error stops the follow-up calls; after an uncaught runtime error they still
    // run, since the script may have defined its functions before it threw.
    if (!compiled) break;
    sq_pushroottable(v);
    sq_pushstring(v, name.c_str(), -1);
    if (SQ_FAILED(sq_get(v, -2))) {
      failure = "no root function " + name;
    } else {
      sq_pushroottable(v);
      const SQChar *s = nullptr;
      // Calls the function with the root table as `this` and keeps its result, whose text form
      // becomes one more record after the printed ones.
      if (SQ_FAILED(sq_call(v, 1, SQTrue, SQTrue))) {
        if (failure.empty()) failure = "uncaught error in " + name + ": " + LastError(v);
      } else if (SQ_SUCCEEDED(sq_tostring(v, -1)) && SQ_SUCCEEDED(sq_getstring(v, -1, &s)) && s)
        out.records.push_back(s);
    }
    sq_settop(v, top);
  }
  // Closing the VM can still run code that prints, so g_output is cleared only afterwards.
  sq_close(v);
  g_output = nullptr;

  if (!compareErrors) { EXPECT_EQ(failure, "") << "error output:\n" << out.errors; }

  bool same = out.records.size() == expected.size();
  // `same` is already false if the sizes differ, so the loop never indexes past the shorter list.
  for (size_t i = 0; same && i < expected.size(); ++i) {
    const ExpectedRecord &e = expected[i];
    same = e.pattern ? PatternMatches(e.text, out.records[i]) : out.records[i] == e.text;
  }
  EXPECT_TRUE(same) << "expected records:\n"
                    << ShowExpected(expected) << "actual records:\n"
                    << ShowRecords(out.records);
  if (compareErrors) { EXPECT_EQ(stderrText, out.errors) << "error output differs"; }
}

// The test object registered for each case file. It keeps its own copy of the case but only a
// pointer to the pending map, which must outlive the test run.
class CaseTest : public testing::Test {
 public:
  CaseTest(Case c, const std::map<std::string, std::string> *pending) : case_(std::move(c)), pending_(pending) {}
  void TestBody() override { RunCase(case_, *pending_); }

 private:
  Case case_;
  const std::map<std::string, std::string> *pending_;
};

std::vector<Case> FindCases() {
  std::vector<Case> cases;
  for (const std::string &group : ListDir(kCasesDir, true)) {
    std::string dir = kCasesDir + "/" + group;
    for (const std::string &file : ListDir(dir, false)) {
      if (file.size() > 4 && file.compare(file.size() - 4, 4, ".nut") == 0)
        cases.push_back(Case{group, file.substr(0, file.size() - 4), dir});
    }
  }
  return cases;
}

// Every pending id names a case, every id is unique, and no case file is left
// without its script.
TEST(CaseFiles, Consistent) {
  std::vector<Case> cases = FindCases();
  std::map<std::string, std::string> seen;
  for (const Case &c : cases) {
    // pending.txt names a case by id without its group, so an id used in two groups would be
    // ambiguous.
    EXPECT_TRUE(seen.emplace(c.id, c.group).second) << "id " << c.id << " in two groups";
    EXPECT_TRUE(Exists(c.dir + "/" + c.id + ".expect")) << c.id << " has no .expect";
  }
  for (const auto &p : LoadPending()) EXPECT_TRUE(seen.count(p.first)) << "pending id " << p.first << " has no case";
  for (const std::string &group : ListDir(kCasesDir, true)) {
    std::string dir = kCasesDir + "/" + group;
    for (const std::string &file : ListDir(dir, false)) {
      size_t dot = file.rfind('.');
      std::string stem = file.substr(0, dot), ext = dot == std::string::npos ? "" : file.substr(dot);
      if (ext == ".expect" || ext == ".stderr" || ext == ".opts") {
        EXPECT_TRUE(Exists(dir + "/" + stem + ".nut")) << file << " has no .nut";
      }
    }
  }
}

// ---------- the `sq` program ----------

struct SqRun {
  // status stays -1 if the program could not be started or did not exit normally, for instance
  // when a signal ended it; no expected status has that value.
  std::string out, err;
  int status = -1;
};

// Runs `sq file args...` in the current directory, stdout and stderr into files.
SqRun RunSq(const std::string &file, const std::vector<std::string> &args) {
  SqRun r;
  std::vector<std::string> argv_s = {SQ_PROGRAM, file};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char *> argv;
  // The pointers lead into the strings of argv_s, which must not change until the spawn is done.
  // &a[0] is valid for an empty argument too and points at its terminating zero.
  for (std::string &a : argv_s) argv.push_back(&a[0]);
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The names are relative, so the caller must be in a scratch directory for the output files to
  // land there.
  posix_spawn_file_actions_addopen(&fa, 1, "sq.out", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "sq.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  int rc = posix_spawn(&pid, SQ_PROGRAM, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int st = 0;
  if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  ReadFile("sq.out", &r.out);
  ReadFile("sq.err", &r.err);
  return r;
}

bool WriteFile(const std::string &path, const std::string &text) {
  std::ofstream o(path, std::ios::binary);
  o << text;
  return static_cast<bool>(o);
}

struct SqCase {
  const char *name;
  const char *script;  // written to case.nut; nullptr: the file does not exist
  std::vector<std::string> args;
  const char *out, *err;
  int status;
};

const char kBoomReport[] =
    "\nAN ERROR HAS OCCURED [boom]\n\nCALLSTACK\n*FUNCTION [f()] case.nut line [1]\n"
    "*FUNCTION [main()] case.nut line [2]\n\nLOCALS\n[q] 3\n[this] TABLE\n[vargv] ARRAY\n[this] TABLE\n";

// The status is the low byte of an integer result: 300 - 256 = 44, and -1 gives 255. Other result
// types give 0, and so does an uncaught error; a script that cannot be loaded gives 254.
const SqCase kSqCases[] = {
    {"compile error",
     "local x = ;\n",
     {},
     "Error [expression expected]\n",
     "case.nut line = (1) column = (11) : error expression expected\n",
     254},
    {"missing file", nullptr, {}, "Error [cannot open the file]\n", "", 254},
    {"uncaught error",
     "function f() { local q = 3; throw \"boom\"; }\nprint(\"before\\n\"); f(); print(\"after\\n\");",
     {},
     "before\n",
     kBoomReport,
     0},
    {"caught error", "try { throw \"x\"; } catch (e) print(e + \"\\n\"); return 3;", {}, "x\n", "", 3},
    {"integer result", "print(\"hi\\n\"); return 7;", {}, "hi\n", "", 7},
    {"low 8 bits", "return 300;", {}, "", "", 44},
    {"negative", "return -1;", {}, "", "", 255},
    {"float result", "return 2.5;", {}, "", "", 0},
    {"string result", "return \"9\";", {}, "", "", 0},
    {"no result", "local a = 1;", {}, "", "", 0},
    {"arguments",
     "foreach (i, a in vargv) print(i + \"=\" + a + \":\" + typeof a + \"\\n\"); return vargv.len();",
     {"one", "2", ""},
     "0=one:string\n1=2:string\n2=:string\n",
     "",
     3},
    {"this is the root table",
     "print((this == getroottable()) + \" \" + (\"regexp\" in this) + \"\\n\");",
     {},
     "true true\n",
     "",
     0},
};

TEST(SqProgram, StdoutStderrAndStatus) {
  for (const SqCase &c : kSqCases) {
    SCOPED_TRACE(c.name);
    ScratchDir scratch;
    ASSERT_TRUE(scratch.ok());
    if (c.script) { ASSERT_TRUE(WriteFile("case.nut", c.script)); }
    SqRun r = RunSq("case.nut", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

// A compiled closure stream loads like source and gets its arguments the same way.
TEST(SqProgram, RunsCompiledStream) {
  ScratchDir scratch;
  ASSERT_TRUE(scratch.ok());
  // The text passes through two string literals. The C++ one leaves \"\\n\" in make.nut, and the
  // Squirrel one there turns it into "\n" in the compiled program.
  ASSERT_TRUE(WriteFile("make.nut",
                        "writeclosuretofile(\"out.cnut\", compilestring(\"print(vargv[0] + \\\"\\\\n\\\"); "
                        "return vargv.len() + 40;\", \"prog.nut\"));"));
  SqRun made = RunSq("make.nut", {});
  ASSERT_EQ(made.status, 0) << made.err;
  SqRun r = RunSq("out.cnut", {"arg", "b"});
  // Two arguments, so 2 + 40.
  EXPECT_EQ(r.status, 42);
  EXPECT_EQ(r.out, "arg\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace

int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  // Static, so the lambda can use it without a capture and its address stays valid while
  // RUN_ALL_TESTS runs the cases.
  static const std::map<std::string, std::string> pending = LoadPending();
  for (const Case &c : FindCases()) {
    // Has to happen before RUN_ALL_TESTS. The case is captured by value because c is gone by the
    // time the factory is called; GoogleTest deletes the object the factory returns.
    testing::RegisterTest(c.group.c_str(), c.id.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                          [c]() -> testing::Test * { return new CaseTest(c, &pending); });
  }
  return RUN_ALL_TESTS();
}
