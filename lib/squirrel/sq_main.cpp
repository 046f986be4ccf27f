/* sq_main.cpp - the `sq` command-line interpreter: runs one script file with
 * the libraries that exist; print goes to stdout, errors to stderr. The
 * script's arguments reach it through vargv. */
#include <cstdarg>
#include <cstdio>
#include <string>
#include "squirrel.h"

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

static void sq_main_compileerror(HSQUIRRELVM, const SQChar *desc, const SQChar *source, SQInteger line,
                                 SQInteger column) {
  fprintf(stderr, "%s line = (%d) column = (%d) : error %s\n", source, (int)line, (int)column, desc);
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
  std::string src;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f)) > 0) src.append(buf, n);
  fclose(f);
  if (src.size() >= 3 && (unsigned char)src[0] == 0xEF && (unsigned char)src[1] == 0xBB &&
      (unsigned char)src[2] == 0xBF)
    src.erase(0, 3);

  HSQUIRRELVM v = sq_open(1024);
  sq_setprintfunc(v, sq_main_print, sq_main_error);
  sq_setcompilererrorhandler(v, sq_main_compileerror);
  int rc = 0;
  if (SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), argv[1], SQTrue))) {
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
    rc = 1;
  }
  sq_close(v);
  return rc;
}
