// A VM fixture for the standard-library tests: every print call is kept as
// one record, error output as one text, and snippets run as a file's main
// function with the root table as this.
#ifndef SQSTD_TEST_VM_H
#define SQSTD_TEST_VM_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "squirrel.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

// A VM that could not be opened fails the test (it used to be skipped while
// the library was a placeholder, which would now hide a broken build).
#define SQSTD_REQUIRE_VM(vm) ASSERT_NE((vm).v, nullptr) << "sq_open failed"

struct SqstdTestVm {
  HSQUIRRELVM v = nullptr;
  std::vector<std::string> prints;
  std::string errors;

  static SqstdTestVm *Of(HSQUIRRELVM vm) { return (SqstdTestVm *)sq_getforeignptr(vm); }

  static std::string Format(const char *fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string s(n > 0 ? (size_t)n : 0, '\0');
    if (n > 0) vsnprintf(&s[0], (size_t)n + 1, fmt, ap);
    return s;
  }
  static void Print(HSQUIRRELVM vm, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Of(vm)->prints.push_back(Format(fmt, ap));
    va_end(ap);
  }
  static void ErrorPrint(HSQUIRRELVM vm, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    Of(vm)->errors += Format(fmt, ap);
    va_end(ap);
  }

  // full: all libraries as `sq` has them; otherwise the server's set (the
  // restricted system library).
  explicit SqstdTestVm(bool handlers = false, bool full = true) {
    v = sq_open(1024);
    if (!v) return;
    sq_setforeignptr(v, this);
    sq_setprintfunc(v, Print, ErrorPrint);
    if (handlers) sqstd_seterrorhandlers(v);
    sq_pushroottable(v);
    sqstd_register_iolib(v);
    sqstd_register_mathlib(v);
    sqstd_register_bloblib(v);
    sqstd_register_stringlib(v);
    if (full)
      sqstd_register_systemlib(v);
    else
      sqstd_register_systemlib_restricted(v);
    sq_pop(v, 1);
  }
  ~SqstdTestVm() {
    if (v) sq_close(v);
  }

  // Compiles and runs src; returns false on a compile or runtime error.
  bool Run(const std::string &src, const char *name = "case.nut") {
    SQInteger top = sq_gettop(v);
    if (SQ_FAILED(sq_compilebuffer(v, src.c_str(), (SQInteger)src.size(), name, SQTrue))) return false;
    sq_pushroottable(v);
    bool ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQTrue));
    sq_settop(v, top);
    return ok;
  }

  // The text that print(expr) shows, or "error: <message>".
  std::string Eval(const std::string &expr) {
    prints.clear();
    Run("try { print(" + expr + "); } catch (e) { print(\"error: \" + e); }");
    return prints.empty() ? "(no output)" : prints.back();
  }

  std::string Joined() const {
    std::string s;
    for (size_t i = 0; i < prints.size(); i++) s += (i ? "|" : "") + prints[i];
    return s;
  }
};

#endif
