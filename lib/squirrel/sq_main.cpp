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

/* The last error as text, for the load failure line. */
static const SQChar *sq_main_lasterror(HSQUIRRELVM v) {
  const SQChar *err = "unknown";
  sq_getlasterror(v);
  if (sq_gettype(v, -1) == OT_STRING) sq_getstring(v, -1, &err);
  return err;
}

/* Exit status as script writers know it: a file that cannot be loaded prints
 * `Error [message]` on stdout and gives 254; an uncaught runtime error has
 * been reported by the handler and gives 0; an integer returned by the main
 * function is the status. */
int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: sq <file.nut> [args...]\n");
    return 1;
  }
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
    if (SQ_SUCCEEDED(sq_call(v, argc - 1, SQTrue, SQTrue))) {
      SQInteger status = 0;
      if (sq_gettype(v, -1) == OT_INTEGER) sq_getinteger(v, -1, &status);
      rc = (int)(status & 0xFF);
    }
  } else {
    fprintf(stdout, "Error [%s]\n", sq_main_lasterror(v));
    rc = 254;
  }
  fflush(stdout);
  sq_close(v);
  return rc;
}
