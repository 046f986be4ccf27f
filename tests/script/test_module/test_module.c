/* A plug-in module for the tests, in plain C against squirrel.h only: it
 * calls the server through the API table by slot number (so the slot order
 * is checked, not assumed from a shared header) and logs its entry points to
 * module.log in the working folder. Built in variants: MODULE_LOAD_RESULT is
 * what SQLoad returns, MODULE_NO_UNLOAD leaves SQUnload out, MODULE_NO_PULSE
 * leaves SQPulse out. */
#include <stdio.h>

#include "squirrel.h"

#ifndef MODULE_LOAD_RESULT
#define MODULE_LOAD_RESULT 0
#endif

#define EXPORT __attribute__((visibility("default")))

static void **api;
static void **classes;
static int pulses;

#define SLOT(type, n) ((type)api[n])
#define PUSHROOTTABLE SLOT(void (*)(HSQUIRRELVM), 66)
#define PUSHSTRING SLOT(void (*)(HSQUIRRELVM, const SQChar *, SQInteger), 31)
#define NEWCLOSURE SLOT(void (*)(HSQUIRRELVM, SQFUNCTION, SQUnsignedInteger), 28)
#define SETPARAMSCHECK SLOT(SQRESULT (*)(HSQUIRRELVM, SQInteger, const SQChar *), 29)
#define SETNATIVECLOSURENAME SLOT(SQRESULT (*)(HSQUIRRELVM, SQInteger, const SQChar *), 55)
#define NEWSLOT SLOT(SQRESULT (*)(HSQUIRRELVM, SQInteger, SQBool), 71)
#define POP SLOT(void (*)(HSQUIRRELVM, SQInteger), 17)
#define GETSTRING SLOT(SQRESULT (*)(HSQUIRRELVM, SQInteger, const SQChar **), 43)
#define PUSHINTEGER SLOT(void (*)(HSQUIRRELVM, SQInteger), 33)
#define PUSHFLOAT SLOT(void (*)(HSQUIRRELVM, SQFloat), 32)
#define GETINSTANCEUP SLOT(SQRESULT (*)(HSQUIRRELVM, SQInteger, SQUserPointer *, SQUserPointer), 57)
#define THROWERROR SLOT(SQRESULT (*)(HSQUIRRELVM, const SQChar *), 95)
#define GETTOP SLOT(SQInteger (*)(HSQUIRRELVM), 20)

static void note(const char *what) {
  FILE *log = fopen("module.log", "a");
  if (!log) return;
  fprintf(log, "%s\n", what);
  fclose(log);
}

/* ModuleEcho(text): "echo " + text, with the stack size it saw. */
static SQInteger module_echo(HSQUIRRELVM v) {
  const SQChar *text = "";
  char out[256];
  GETSTRING(v, 2, &text);
  snprintf(out, sizeof out, "echo %s (%d)", text, (int)GETTOP(v));
  PUSHSTRING(v, out, -1);
  return 1;
}

/* ModuleVectorX(v): the x of a Vector, unwrapped with the tenth class. */
static SQInteger module_vector_x(HSQUIRRELVM v) {
  SQUserPointer vector = 0;
  if (GETINSTANCEUP(v, 2, &vector, classes[9]) < 0 || !vector) return THROWERROR(v, "not a Vector");
  PUSHFLOAT(v, *(float *)vector);
  return 1;
}

/* ModuleClassIndex(instance): which of the ten class declarations tags it,
 * or -1. */
static SQInteger module_class_index(HSQUIRRELVM v) {
  int i;
  for (i = 0; i < 10; ++i) {
    SQUserPointer pointer = 0;
    if (GETINSTANCEUP(v, 2, &pointer, classes[i]) >= 0) break;
  }
  PUSHINTEGER(v, i < 10 ? i : -1);
  return 1;
}

static SQInteger module_pulses(HSQUIRRELVM v) {
  PUSHINTEGER(v, pulses);
  return 1;
}

static void add(HSQUIRRELVM v, const char *name, SQFUNCTION f, SQInteger params, const char *mask) {
  PUSHROOTTABLE(v);
  PUSHSTRING(v, name, -1);
  NEWCLOSURE(v, f, 0);
  if (params) SETPARAMSCHECK(v, params, mask);
  SETNATIVECLOSURENAME(v, -1, name);
  NEWSLOT(v, -3, SQFalse);
  POP(v, 1);
}

EXPORT int SQLoad(HSQUIRRELVM vm, void **table) {
  api = table;
  note("load");
  add(vm, "ModuleEcho", module_echo, 2, "ts");
  add(vm, "ModuleVectorX", module_vector_x, 2, "tx");
  add(vm, "ModulePulses", module_pulses, 1, "t");
  add(vm, "ModuleClassIndex", module_class_index, 2, "tx");
  return MODULE_LOAD_RESULT;
}

EXPORT int SQCallback(int what, void *data) {
  classes = (void **)data;
  note(what == 0 && classes ? "callback" : "callback?");
  return 0;
}

#ifndef MODULE_NO_PULSE
EXPORT int SQPulse(void) {
  ++pulses;
  return 0;
}
#endif

#ifndef MODULE_NO_UNLOAD
EXPORT int SQUnload(void) {
  note("unload");
  return 0;
}
#endif
