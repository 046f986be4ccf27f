// The standard error handlers: compile errors as one line, runtime errors as
// a banner, the call stack and the locals of the innermost frames, all
// written through the VM's error-print function.
#include "sqstdaux.h"

namespace {

const SQInteger LOCALS_LEVELS = 10;  // levels 0..9; 0 is the handler itself

// Prints the value on top of the stack under the given name and leaves it there for the caller to
// pop. A type with no case here prints nothing.
void PrintLocal(HSQUIRRELVM v, SQPRINTFUNCTION pf, const SQChar *name) {
  switch (sq_gettype(v, -1)) {
    case OT_NULL: pf(v, "[%s] NULL\n", name); break;
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(v, -1, &i);
      pf(v, "[%s] %d\n", name, (int)i);
      break;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(v, -1, &f);
      pf(v, "[%s] %.14g\n", name, (double)f);
      break;
    }
    case OT_USERPOINTER: pf(v, "[%s] USERPOINTER\n", name); break;
    case OT_STRING: {
      const SQChar *s = "";
      sq_getstring(v, -1, &s);
      pf(v, "[%s] \"%s\"\n", name, s);
      break;
    }
    case OT_TABLE: pf(v, "[%s] TABLE\n", name); break;
    case OT_ARRAY: pf(v, "[%s] ARRAY\n", name); break;
    case OT_CLOSURE: pf(v, "[%s] CLOSURE\n", name); break;
    case OT_NATIVECLOSURE: pf(v, "[%s] NATIVECLOSURE\n", name); break;
    case OT_GENERATOR: pf(v, "[%s] GENERATOR\n", name); break;
    case OT_USERDATA: pf(v, "[%s] USERDATA\n", name); break;
    case OT_THREAD: pf(v, "[%s] THREAD\n", name); break;
    case OT_CLASS: pf(v, "[%s] CLASS\n", name); break;
    case OT_INSTANCE: pf(v, "[%s] INSTANCE\n", name); break;
    case OT_WEAKREF: pf(v, "[%s] WEAKREF\n", name); break;
    case OT_BOOL: {
      // The bool's own value (the original printed a stale word here).
      SQBool b = SQFalse;
      sq_getbool(v, -1, &b);
      pf(v, "[%s] %s\n", name, b ? "true" : "false");
      break;
    }
    default: break;
  }
}

// The VM's runtime error handler, called with `this` at index 1 and the thrown value at index 2. A
// value that is not a string is reported as unknown, and with no print function set the handler
// does nothing.
SQInteger AuxPrintError(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  if (pf && sq_gettop(v) >= 1) {
    const SQChar *error = nullptr;
    if (sq_gettop(v) >= 2 && sq_gettype(v, 2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(v, 2, &error)))
      pf(v, "\nAN ERROR HAS OCCURED [%s]\n", error);
    else
      pf(v, "\nAN ERROR HAS OCCURED [unknown]\n");
    sqstd_printcallstack(v);
  }
  return 0;
}

// A null source or description is printed as empty text, because passing null to %s is undefined.
void AuxCompilerError(HSQUIRRELVM v, const SQChar *desc, const SQChar *source, SQInteger line, SQInteger column) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  if (pf)
    pf(v, "%s line = (%d) column = (%d) : error %s\n", source ? source : "", (int)line, (int)column, desc ? desc : "");
}

}  // namespace

extern "C" {

void sqstd_printcallstack(HSQUIRRELVM v) {
  SQPRINTFUNCTION pf = sq_geterrorfunc(v);
  if (!pf) return;
  pf(v, "\nCALLSTACK\n");
  SQStackInfos si;
  // Starts at 1 to leave out the frame of the native function that is running, and ends at the
  // first level with no stack information.
  for (SQInteger level = 1; SQ_SUCCEEDED(sq_stackinfos(v, level, &si)); level++) {
    pf(v, "*FUNCTION [%s()] %s line [%d]\n", si.funcname ? si.funcname : "unknown", si.source ? si.source : "unknown",
       (int)si.line);
  }
  pf(v, "\nLOCALS\n");
  for (SQInteger level = 0; level < LOCALS_LEVELS; level++) {
    const SQChar *name;
    // sq_getlocal pushes the value of a local and returns its name, so each one found is popped
    // before the next lookup. A null name ends this level only; the outer loop goes on, so a frame
    // without locals does not cut the listing short.
    for (SQUnsignedInteger seq = 0; (name = sq_getlocal(v, (SQUnsignedInteger)level, seq)) != nullptr; seq++) {
      PrintLocal(v, pf, name);
      sq_pop(v, 1);
    }
  }
}

void sqstd_seterrorhandlers(HSQUIRRELVM v) {
  sq_setcompilererrorhandler(v, AuxCompilerError);
  // sq_seterrorhandler takes the closure from the top of the stack, so it has to be pushed first.
  sq_newclosure(v, AuxPrintError, 0);
  sq_seterrorhandler(v);
}

}  // extern "C"
