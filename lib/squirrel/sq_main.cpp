/* sq_main.cpp - the `sq` command-line interpreter: runs one script file (source
 * or compiled) with all standard libraries; print goes to stdout, errors to
 * stderr through the standard error handlers. The script's arguments reach it
 * through vargv. */
#include <cstdarg>
#include <cstdio>
#include "squirrel.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

static void sq_main_print(HSQUIRRELVM, const SQChar *fmt, ...) {
  va_list vl;
  va_start(vl, fmt);
  vfprintf(stdout, fmt, vl);
  va_end(vl);
}

static void sq_main_error(HSQUIRRELVM, const SQChar *fmt, ...) {
  va_list vl;
  va_start(vl, fmt);
  vfprintf(stderr, fmt, vl);
  va_end(vl);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: sq <file.nut> [args...]\n");
    return 1;
  }
  FILE *f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "sq: cannot open %s\n", argv[1]);
    return 1;
  }
  fclose(f);
  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, sq_main_print, sq_main_error);
  sqstd_seterrorhandlers(v);
  sq_pushroottable(v);
  sqstd_register_bloblib(v);
  sqstd_register_iolib(v);
  sqstd_register_systemlib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  int rc = 0;
  if (SQ_SUCCEEDED(sqstd_loadfile(v, argv[1], SQTrue))) {
    sq_pushroottable(v);
    for (int i = 2; i < argc; i++) sq_pushstring(v, argv[i], -1);
    if (SQ_FAILED(sq_call(v, argc - 1, SQFalse, SQTrue))) {
      sq_getlasterror(v);
      const SQChar *err = "unknown";
      if (sq_gettype(v, -1) == OT_STRING) sq_getstring(v, -1, &err);
      fprintf(stderr, "error: %s\n", err);
      rc = 1;
    }
  } else {
    rc = 1;  /* compile errors are already reported by the handler */
  }
  sq_close(v);
  return rc;
}
