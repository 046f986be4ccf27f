/* sqbaselib.cpp - the base library: the built-in global functions and the default delegate of
 * every type. Written through the public C API; what the API cannot reach (closure infos, generator
 * state, the VM's own compare, array elements) is read from the VM's internal headers, read-only. */
#include "sqbaselib.h"
#include "sqarray.h"
#include "sqclosure.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqvm.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

/* ---- small helpers -------------------------------------------------------------------------- */

/* The raw type names scripts see from type() and in messages. */
static const SQChar *base_typename(SQObjectType t) {
  switch (t) {
    case OT_NULL: return "null";
    case OT_INTEGER: return "integer";
    case OT_FLOAT: return "float";
    case OT_BOOL: return "bool";
    case OT_STRING: return "string";
    case OT_TABLE: return "table";
    case OT_ARRAY: return "array";
    case OT_USERDATA: return "userdata";
    case OT_CLOSURE: return "function";
    case OT_NATIVECLOSURE: return "function";
    case OT_GENERATOR: return "generator";
    case OT_USERPOINTER: return "userdata";
    case OT_THREAD: return "thread";
    case OT_FUNCPROTO: return "function";
    case OT_CLASS: return "class";
    case OT_INSTANCE: return "instance";
    case OT_WEAKREF: return "weakref";
    case OT_OUTER: return "outer";
  }
  return "unknown";
}

/* Float to integer as the i386 build converts: truncation, and INT_MIN for NaN and out of range. */
static SQInteger base_ftoi(SQFloat f) {
  // The range test is negated so that NaN, which fails both comparisons, also lands here. The
  // upper bound is exclusive because 2147483648.0f is one past INT_MAX. So 3.9 gives 3, -3.9 gives
  // -3 and 3e9 gives INT_MIN.
  if (!(f >= -2147483648.0f && f < 2147483648.0f)) return INT_MIN;
  return (SQInteger)f;
}

/* Double to float without relying on out-of-range conversions. */
static SQFloat base_dtof(double d) {
  // NaN is passed on first, because the range comparisons below would all be false for it.
  if (d != d) return (SQFloat)d;
  // A double just above the largest finite float still rounds down to it, and only from the second
  // bound on does it become infinity: 3.4028235e38 gives 3.40282347e38f, 1e39 gives HUGE_VALF. The
  // negative side mirrors this.
  if (d > 3.4028234663852886e38) {
    if (d >= 3.4028235677973366e38) return HUGE_VALF;
    return 3.40282347e38f;
  }
  if (d < -3.4028234663852886e38) {
    if (d <= -3.4028235677973366e38) return -HUGE_VALF;
    return -3.40282347e38f;
  }
  return (SQFloat)d;
}

/* The integer value of a numeric (or bool) stack value; floats truncate. */
static SQInteger base_getint(HSQUIRRELVM v, SQInteger idx) {
  switch (sq_gettype(v, idx)) {
    case OT_INTEGER: {
      SQInteger i = 0;
      sq_getinteger(v, idx, &i);
      return i;
    }
    case OT_FLOAT: {
      SQFloat f = 0;
      sq_getfloat(v, idx, &f);
      return base_ftoi(f);
    }
    case OT_BOOL: {
      SQBool b = SQFalse;
      sq_getbool(v, idx, &b);
      return b ? 1 : 0;
    }
    // Any other type counts as 0 without an error, so callers that must refuse such values check
    // the type first, as sort_compare does.
    default: return 0;
  }
}

/* Moves the last error of thread t onto v and raises it there. */
static SQRESULT base_raisefrom(HSQUIRRELVM v, HSQUIRRELVM t) {
  // The error object is pushed on t, copied to v and popped from t again, so t's stack ends at the
  // height it had. sq_throwobject then takes the copy from v, and its result can be returned
  // directly by the native.
  sq_getlasterror(t);
  sq_move(v, t, -1);
  sq_pop(t, 1);
  return sq_throwobject(v);
}

/* Pushes element i of the array at stack index arr (read as the VM reads array elements);
 * false, pushing nothing, when i is out of range. */
static bool base_arrayget(HSQUIRRELVM v, SQInteger arr, SQInteger i) {
  HSQOBJECT o;
  sq_getstackobj(v, arr, &o);
  SQObjectPtr value;
  // Nothing here checks the type, so the value at arr must already be known to be an array. Loops
  // use the false result as their stop condition when a callback has shortened the array.
  if (!o._unVal.pArray->Get(i, value)) return false;
  sq_pushobject(v, value);
  return true;
}

/* Pops the top value into element i of the array at stack index arr; false when out of range. */
static bool base_arrayset(HSQUIRRELVM v, SQInteger arr, SQInteger i) {
  HSQOBJECT o, value;
  sq_getstackobj(v, arr, &o);
  // Both objects are fetched before the pop, so a relative arr counts the value still on top: -2
  // names an array lying directly under it.
  sq_getstackobj(v, -1, &value);
  bool ok = o._unVal.pArray->Set(i, SQObjectPtr(value));
  // The value is popped even when the index was refused, so callers see the same stack height
  // either way.
  sq_pop(v, 1);
  return ok;
}

// Expects the target table on top of the stack. Key and value go above it, which puts the table at
// -3, and sq_newslot pops both, so the table is on top again for the next call.
static void base_newslot_string(HSQUIRRELVM v, const SQChar *key, const SQChar *value) {
  sq_pushstring(v, key, -1);
  sq_pushstring(v, value, -1);
  sq_newslot(v, -3, SQFalse);
}

// Same stack contract as base_newslot_string: the table is on top before and after.
static void base_newslot_integer(HSQUIRRELVM v, const SQChar *key, SQInteger value) {
  sq_pushstring(v, key, -1);
  sq_pushinteger(v, value);
  sq_newslot(v, -3, SQFalse);
}

static void base_newslot_bool(HSQUIRRELVM v, const SQChar *key, bool value) {
  sq_pushstring(v, key, -1);
  sq_pushbool(v, value ? SQTrue : SQFalse);
  sq_newslot(v, -3, SQFalse);
}

/* Pushes the table getstackinfos returns for call level `level` of thread t (null when there is
 * no such level): func, src, line and the visible variables. */
static SQInteger base_pushstackinfos(HSQUIRRELVM v, HSQUIRRELVM t, SQInteger level) {
  SQStackInfos si;
  // A negative level is refused before the call, since the level is cast to unsigned for
  // sq_getlocal further down.
  if (level < 0 || SQ_FAILED(sq_stackinfos(t, level, &si))) {
    sq_pushnull(v);
    return 1;
  }
  sq_newtable(v);
  base_newslot_string(v, "func", si.funcname ? si.funcname : "unknown");
  base_newslot_string(v, "src", si.source ? si.source : "unknown");
  base_newslot_integer(v, "line", si.line);
  // The key "locals" and its table stay on the stack above the result table while the loop fills
  // them; the last sq_newslot of the function then stores the pair.
  sq_pushstring(v, "locals", -1);
  sq_newtable(v);
  for (SQUnsignedInteger seq = 0;; seq++) {
    // sq_getlocal leaves the variable's value on t's stack and returns its name, or null after the
    // last variable, which ends the loop.
    const SQChar *name = sq_getlocal(t, (SQUnsignedInteger)level, seq);
    if (!name) break;
    // When another thread is inspected, the value is carried over to v and removed from t, so that
    // t's stack is left as found.
    if (t != v) {
      sq_move(v, t, -1);
      sq_pop(t, 1);
    }
    // The value arrives first, but sq_newslot wants the key below it. From (locals, value),
    // pushing the name and a copy of the value gives (locals, value, name, value); removing -3
    // drops the first value and leaves key and value in order.
    sq_pushstring(v, name, -1);
    sq_push(v, -2);
    sq_remove(v, -3);
    sq_newslot(v, -3, SQFalse);
  }
  sq_newslot(v, -3, SQFalse);
  return 1;
}

/* ---- VM facts the public API does not expose ------------------------------------------------ */
/* Read-only uses of the VM's internal headers: the root VM of a state, the VM's own compare and
 * equality, the elements of an array, closure and generator fields. */

/* What getinfos reports about the closure at idx. */
struct SQBaseClosureInfos {
  bool native;
  // Points into the closure's own string, so it is valid only while the closure is alive. Null for
  // a native function or when the source name is not a string.
  const SQChar *source;
  SQInteger nparameters; /* names, this first, vargv last for a varargs function */
  bool varargs;
  SQInteger ndefparams;
  SQInteger paramscheck;
  SQInteger ntypecheck;
  // Borrowed from the native closure like source; read it only for ntypecheck entries, as it may
  // be null when there are none.
  const SQInteger *typecheck;
};

/* Largest array the library creates in one step; larger requests end in a script error. */
static const SQInteger SQBASE_MAX_ARRAY_SIZE = SQ_MAX_ARRAY_SIZE;

// Gives a counted copy, so the value stays alive even if its stack slot is overwritten or popped.
static SQObjectPtr sqbase_stackobj(HSQUIRRELVM v, SQInteger idx) {
  HSQOBJECT o;
  sq_getstackobj(v, idx, &o);
  return SQObjectPtr(o);
}

/* The array at idx (the caller has checked the type). */
static SQArray *sqbase_array(HSQUIRRELVM v, SQInteger idx) {
  HSQOBJECT o;
  sq_getstackobj(v, idx, &o);
  // The pointer is borrowed: the caller must make sure that something, such as the stack slot,
  // keeps the array referenced while it is used.
  return o._unVal.pArray;
}

/* Whether v is the root VM of its state (not a thread). */
static bool sqbase_isrootvm(HSQUIRRELVM v) { return v->_sharedstate->_root_vm == v; }

/* `==` of two stack values as the VM decides it. */
static bool sqbase_equal(HSQUIRRELVM v, SQInteger a, SQInteger b) {
  // The counted copies hold both operands for the whole comparison.
  SQObjectPtr x = sqbase_stackobj(v, a), y = sqbase_stackobj(v, b);
  return v->IsEqual(x, y);
}

static SQRESULT sqbase_closureinfos(HSQUIRRELVM v, SQInteger idx, SQBaseClosureInfos *ci) {
  HSQOBJECT o;
  sq_getstackobj(v, idx, &o);
  // Each branch below fills only the fields of its own kind, and the rest must read as false, 0 or
  // null. The struct therefore has to stay plain data that can be zeroed bytewise.
  memset(ci, 0, sizeof *ci);
  if (o._type == OT_CLOSURE) {
    SQFunctionProto *f = o._unVal.pClosure->_function;
    ci->source = f->_sourcename._type == OT_STRING ? f->_sourcename._unVal.pString->_val : nullptr;
    ci->nparameters = (SQInteger)f->_parameters.size();
    ci->varargs = f->_varparams;
    // The number of defaults comes from the function prototype, while sqbase_pushclosuredefparam
    // reads the values from the closure.
    ci->ndefparams = (SQInteger)f->_defaultparams.size();
    return SQ_OK;
  }
  if (o._type == OT_NATIVECLOSURE) {
    SQNativeClosure *nc = o._unVal.pNativeClosure;
    ci->native = true;
    ci->paramscheck = nc->_nparamscheck;
    ci->ntypecheck = (SQInteger)nc->_typecheck.size();
    ci->typecheck = nc->_typecheck.data();
    return SQ_OK;
  }
  return sq_throwerror(v, "the object is not a closure");
}

/* Name of parameter n of the script closure at idx ("this" first). */
static const SQChar *sqbase_closureparamname(HSQUIRRELVM v, SQInteger idx, SQInteger n) {
  HSQOBJECT o;
  sq_getstackobj(v, idx, &o);
  // n is not checked here; it must lie below the nparameters that sqbase_closureinfos reported for
  // the same closure.
  const SQObjectPtr &name = o._unVal.pClosure->_function->_parameters[(size_t)n];
  return name._type == OT_STRING ? name._unVal.pString->_val : "";
}

/* Pushes the stored value of default parameter n of the script closure at idx. */
static void sqbase_pushclosuredefparam(HSQUIRRELVM v, SQInteger idx, SQInteger n) {
  HSQOBJECT o;
  sq_getstackobj(v, idx, &o);
  // n must lie below ndefparams, and the object must be a script closure, since a native one has
  // no such values.
  sq_pushobject(v, o._unVal.pClosure->_defaultparams[n]);
}

/* State of the generator at idx: 0 suspended, 1 running, 2 dead; -1 when it is not one. */
static SQInteger sqbase_generatorstate(HSQUIRRELVM v, SQInteger idx) {
  HSQOBJECT o;
  sq_getstackobj(v, idx, &o);
  if (o._type != OT_GENERATOR) return -1;
  // These numbers index the names array in generator_getstatus, so both must change together.
  switch (o._unVal.pGenerator->_state) {
    case SQGenerator::eSuspended: return 0;
    case SQGenerator::eRunning: return 1;
    case SQGenerator::eDead: return 2;
  }
  return -1;
}

/* ---- global functions ----------------------------------------------------------------------- */

static SQInteger base_seterrorhandler(HSQUIRRELVM v) {
  // The registration demands exactly two stack values, so the argument is on top, where the API
  // call takes it from. Returning 0 means the script call yields null.
  sq_seterrorhandler(v);
  return 0;
}

static SQInteger base_setdebughook(HSQUIRRELVM v) {
  // Relies on the exact parameter count in the same way as base_seterrorhandler.
  sq_setdebughook(v);
  return 0;
}

static SQInteger base_enabledebuginfo(HSQUIRRELVM v) {
  SQBool b = SQFalse;
  // Any value is accepted and judged by its truth, not only a bool.
  sq_tobool(v, 2, &b);
  sq_enabledebuginfo(v, b);
  return 0;
}

// The calling VM is both the one inspected and the one that receives the table.
static SQInteger base_getstackinfos(HSQUIRRELVM v) { return base_pushstackinfos(v, v, base_getint(v, 2)); }

static SQInteger base_getroottable(HSQUIRRELVM v) {
  sq_pushroottable(v);
  return 1;
}

static SQInteger base_setroottable(HSQUIRRELVM v) {
  // The old root table is pushed before the new one. sq_setroottable pops the new table, which
  // leaves the old one on top as the result of the script call.
  sq_pushroottable(v);
  sq_push(v, 2);
  if (SQ_FAILED(sq_setroottable(v))) return SQ_ERROR;
  return 1;
}

static SQInteger base_getconsttable(HSQUIRRELVM v) {
  sq_pushconsttable(v);
  return 1;
}

static SQInteger base_setconsttable(HSQUIRRELVM v) {
  // Same order as in base_setroottable, so that the previous const table is what the script gets
  // back.
  sq_pushconsttable(v);
  sq_push(v, 2);
  if (SQ_FAILED(sq_setconsttable(v))) return SQ_ERROR;
  return 1;
}

static SQInteger base_assert(HSQUIRRELVM v) {
  SQBool b = SQFalse;
  // The condition follows script truth rules, so null or 0 fails just like false.
  sq_tobool(v, 2, &b);
  if (!b) return sq_throwerror(v, "assertion failed");
  return 0;
}

/* print and error: the text form of the argument (a failing _tostring raises) to the host. */
static SQInteger base_output(HSQUIRRELVM v, SQPRINTFUNCTION out) {
  if (SQ_FAILED(sq_tostring(v, 2))) return SQ_ERROR;
  const SQChar *s = "";
  sq_getstring(v, -1, &s);
  // The text is passed as an argument and not as the format, so a '%' in it is printed as it
  // stands. Without a host function the output is dropped, but the conversion and its possible
  // error have already happened.
  if (out) out(v, "%s", s);
  return 0;
}

static SQInteger base_print(HSQUIRRELVM v) { return base_output(v, sq_getprintfunc(v)); }
static SQInteger base_error(HSQUIRRELVM v) { return base_output(v, sq_geterrorfunc(v)); }

static SQInteger base_compilestring(HSQUIRRELVM v) {
  const SQChar *src = "", *name = "unnamedbuffer";
  sq_getstring(v, 2, &src);
  // The size is taken from the string object and not from a terminator. The name is used only when
  // a third value is on the stack.
  SQInteger size = sq_getsize(v, 2);
  if (sq_gettop(v) > 2) sq_getstring(v, 3, &name);
  // SQFalse keeps the compiler from reporting the error itself; the failure still raises in the
  // calling script. On success the compiled function is on top and becomes the result.
  if (SQ_FAILED(sq_compilebuffer(v, src, size, name, SQFalse))) return SQ_ERROR;
  return 1;
}

/* newthread(f): the thread keeps f at the bottom of its stack for its calls. A native function
 * cannot run as a thread body (3.0.4 crashes on it), so it is refused. */
static SQInteger base_newthread(HSQUIRRELVM v) {
  // The mask ".c" lets native closures through as well, so the exact type has to be tested here.
  if (sq_gettype(v, 2) != OT_CLOSURE) return sq_throwerror(v, "wrong parameter");
  // sq_newthread also pushes the thread on v, and that is the value returned at the end.
  HSQUIRRELVM t = sq_newthread(v, 256);
  if (!t) return sq_throwerror(v, "cannot create thread");
  // The function becomes the first value on the thread's empty stack, at index 1, where
  // thread_call expects it.
  sq_move(t, v, 2);
  return 1;
}

/* suspend([v]): v becomes the result of the thread's call or wakeup; without v the top of
 * the frame is the call's this (the root table, or the bound environment). Outside a thread
 * there is nothing to suspend: the host's own call would stop half way. */
static SQInteger base_suspend(HSQUIRRELVM v) {
  if (sqbase_isrootvm(v)) return sq_throwerror(v, "cannot suspend the main vm outside a thread");
  // The code from sq_suspendvm is what tells the VM to suspend, so it has to be returned directly
  // as this native's result.
  return sq_suspendvm(v);
}

static SQInteger base_array(HSQUIRRELVM v) {
  // Floats truncate, so 3.9 asks for 3 elements; NaN or an out-of-range float becomes INT_MIN and
  // is refused as negative.
  SQInteger n = base_getint(v, 2);
  if (n < 0) return sq_throwerror(v, "negative size");
  if (n > SQBASE_MAX_ARRAY_SIZE) return sq_throwerror(v, "not enough memory");
  // A new array already holds nulls, so a null fill value needs no loop.
  bool fill = sq_gettop(v) > 2 && sq_gettype(v, 3) != OT_NULL;
  sq_newarray(v, n);
  for (SQInteger i = 0; fill && i < n; i++) {
    sq_push(v, 3);
    // The fill value was just pushed, so the new array is at -2; base_arrayset pops the value
    // again and the array is back on top for the next round.
    base_arrayset(v, -2, i);
  }
  return 1;
}

static SQInteger base_type(HSQUIRRELVM v) {
  // Only the type tag is read, so a _typeof metamethod has no influence on the result.
  sq_pushstring(v, base_typename(sq_gettype(v, 2)), -1);
  return 1;
}

static SQInteger base_callee(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getcallee(v))) return SQ_ERROR;
  return 1;
}

static SQInteger base_dummy(HSQUIRRELVM) { return 0; }

static SQInteger base_collectgarbage(HSQUIRRELVM v) {
  // The collection runs before its count is pushed.
  sq_pushinteger(v, sq_collectgarbage(v));
  return 1;
}

static SQInteger base_resurrectunreachable(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_resurrectunreachable(v))) return SQ_ERROR;
  return 1;
}

// Each row is name, function, parameter count and type mask. A positive count is exact, a negative
// one a minimum, and 0 means no check; the count includes this. The mask has one entry per stack
// value starting with this, '.' accepting anything and '|' joining alternatives. So -2 with ".ss"
// asks for at least one argument, and that one and an optional second must be strings.
static const SQRegFunction base_funcs[] = {{"seterrorhandler", base_seterrorhandler, 2, nullptr},
                                           {"setdebughook", base_setdebughook, 2, nullptr},
                                           {"enabledebuginfo", base_enabledebuginfo, 2, nullptr},
                                           {"getstackinfos", base_getstackinfos, 2, ".n"},
                                           {"getroottable", base_getroottable, 1, nullptr},
                                           {"setroottable", base_setroottable, 2, nullptr},
                                           {"getconsttable", base_getconsttable, 1, nullptr},
                                           {"setconsttable", base_setconsttable, 2, nullptr},
                                           {"assert", base_assert, 2, nullptr},
                                           {"print", base_print, 2, nullptr},
                                           {"error", base_error, 2, nullptr},
                                           {"compilestring", base_compilestring, -2, ".ss"},
                                           {"newthread", base_newthread, 2, ".c"},
                                           {"suspend", base_suspend, -1, nullptr},
                                           {"array", base_array, -2, ".n"},
                                           {"type", base_type, 2, nullptr},
                                           {"callee", base_callee, 0, nullptr},
                                           {"dummy", base_dummy, 0, nullptr},
                                           {"collectgarbage", base_collectgarbage, 0, nullptr},
                                           {"resurrectunreachable", base_resurrectunreachable, 0, nullptr},
                                           {nullptr, nullptr, 0, nullptr}};

void sq_base_register(HSQUIRRELVM v) {
  sq_pushroottable(v);
  // The row with the null name ends the loop, so it must stay last.
  for (const SQRegFunction *r = base_funcs; r->name; r++) {
    sq_pushstring(v, r->name, -1);
    sq_newclosure(v, r->f, 0);
    // The check and the name have to be set while the closure is still on top of the stack,
    // because sq_newslot pops it together with its key.
    sq_setparamscheck(v, r->nparamscheck, r->typemask);
    sq_setnativeclosurename(v, -1, r->name);
    sq_newslot(v, -3, SQFalse);
  }
  // The root table is on top again after the loop, which is what the base_newslot helpers need.
  base_newslot_integer(v, "_versionnumber_", SQUIRREL_VERSION_NUMBER);
  base_newslot_string(v, "_version_", SQUIRREL_VERSION);
  base_newslot_integer(v, "_charsize_", (SQInteger)sizeof(SQChar));
  base_newslot_integer(v, "_intsize_", (SQInteger)sizeof(SQInteger));
  base_newslot_integer(v, "_floatsize_", (SQInteger)sizeof(SQFloat));
  // Removes the root table, so the host's stack has the height it had before the call.
  sq_pop(v, 1);
}

/* ---- shared delegate functions -------------------------------------------------------------- */

static SQInteger obj_weakref(HSQUIRRELVM v) {
  // In the delegate functions index 1 is the value the method was called on, and the script
  // arguments start at 2.
  sq_weakref(v, 1);
  return 1;
}

static SQInteger obj_tostring(HSQUIRRELVM v) {
  // The string is pushed above the value and becomes the result; an error from a _tostring
  // metamethod passes on to the script.
  if (SQ_FAILED(sq_tostring(v, 1))) return SQ_ERROR;
  return 1;
}

static SQInteger obj_len(HSQUIRRELVM v) {
  sq_pushinteger(v, sq_getsize(v, 1));
  return 1;
}

static SQInteger obj_clear(HSQUIRRELVM v) {
  // Registered with the mask ".", so the type is left to sq_clear, and its failure becomes the
  // script error.
  if (SQ_FAILED(sq_clear(v, 1))) return SQ_ERROR;
  return 0;
}

static SQInteger container_rawget(HSQUIRRELVM v) {
  // The exact count of 2 puts the key on top; sq_rawget replaces it with the value found. A
  // missing key is an error here, unlike in container_rawin. Tables, classes and instances share
  // this function.
  if (SQ_FAILED(sq_rawget(v, 1))) return SQ_ERROR;
  return 1;
}

static SQInteger container_rawset(HSQUIRRELVM v) {
  // Key and value are the two top stack values because exactly three are required.
  if (SQ_FAILED(sq_rawset(v, 1))) return SQ_ERROR;
  return 0;
}

static SQInteger container_rawin(HSQUIRRELVM v) {
  // A failed lookup means only "not there": no SQ_ERROR is returned, so nothing is raised, and the
  // script gets false.
  if (SQ_SUCCEEDED(sq_rawget(v, 1))) {
    sq_pop(v, 1);
    sq_pushbool(v, SQTrue);
  } else {
    sq_pushbool(v, SQFalse);
  }
  return 1;
}

/* ---- numbers (integer, float, bool) --------------------------------------------------------- */

static SQInteger number_tointeger(HSQUIRRELVM v) {
  // Goes through base_getint, so 3.9 gives 3 and true gives 1.
  sq_pushinteger(v, base_getint(v, 1));
  return 1;
}

static SQInteger number_tofloat(HSQUIRRELVM v) {
  SQFloat f = 0;
  // A float is read directly, since the integer route below would drop its fraction. Integers
  // beyond 24 bits may be rounded: 16777217 becomes 16777216.0.
  if (sq_gettype(v, 1) == OT_FLOAT) {
    sq_getfloat(v, 1, &f);
  } else {
    f = (SQFloat)base_getint(v, 1);
  }
  sq_pushfloat(v, f);
  return 1;
}

static SQInteger number_tochar(HSQUIRRELVM v) {
  SQChar c = (SQChar)base_getint(v, 1);
  // The explicit length of 1 is needed because c is a single character with no terminator; it also
  // lets character 0 form a string of length 1.
  sq_pushstring(v, &c, 1);
  return 1;
}

// Serves integers, floats and bools alike, hence the mask "n|b" on the value itself.
const SQRegFunction sq_number_default_delegate_funcz[] = {
    {"tointeger", number_tointeger, 1, "n|b"}, {"tofloat", number_tofloat, 1, "n|b"},
    {"tostring", obj_tostring, 1, "."},        {"tochar", number_tochar, 1, "n|b"},
    {"weakref", obj_weakref, 1, nullptr},      {nullptr, nullptr, 0, nullptr}};

/* ---- strings -------------------------------------------------------------------------------- */

/* String to number: strtod when the text holds '.', 'e' or 'E', else a base-10 strtol that
 * saturates at the 32-bit limits. False when no character could be read. */
static bool string_tonumber(const SQChar *s, bool *isfloat, SQInteger *i, SQFloat *f) {
  char *end = nullptr;
  // The text alone picks the route: "1e3" is read as the float 1000, "12" as an integer. Reading
  // stops at the first character that does not fit, so "12abc" gives 12 and "0x10" gives 0.
  if (strpbrk(s, ".eE")) {
    double d = strtod(s, &end);
    if (end == s) return false;
    *isfloat = true;
    *f = base_dtof(d);
    return true;
  }
  // Read in 64 bits, so that values beyond 32 bits can be seen and clamped: "3000000000" gives
  // 2147483647.
  long long l = strtoll(s, &end, 10);
  if (end == s) return false;
  if (l > INT_MAX) l = INT_MAX;
  if (l < INT_MIN) l = INT_MIN;
  *isfloat = false;
  *i = (SQInteger)l;
  return true;
}

static SQInteger string_tointeger(HSQUIRRELVM v) {
  const SQChar *s = "";
  sq_getstring(v, 1, &s);
  bool isfloat = false;
  SQInteger i = 0;
  SQFloat f = 0;
  if (!string_tonumber(s, &isfloat, &i, &f)) return sq_throwerror(v, "cannot convert the string");
  // Text read as a float is truncated by base_ftoi, so "2.9" gives 2. Out of range the two routes
  // differ: "3e9" gives INT_MIN, while "3000000000" is clamped to INT_MAX.
  sq_pushinteger(v, isfloat ? base_ftoi(f) : i);
  return 1;
}

static SQInteger string_tofloat(HSQUIRRELVM v) {
  const SQChar *s = "";
  sq_getstring(v, 1, &s);
  bool isfloat = false;
  SQInteger i = 0;
  SQFloat f = 0;
  if (!string_tonumber(s, &isfloat, &i, &f)) return sq_throwerror(v, "cannot convert the string");
  // Text without '.', 'e' or 'E' has been read as an integer and is widened here.
  sq_pushfloat(v, isfloat ? f : (SQFloat)i);
  return 1;
}

/* The start/end arguments of slice (at 2 and 3), adjusted and checked against len. */
static SQRESULT base_sliceargs(HSQUIRRELVM v, SQInteger len, SQInteger *start, SQInteger *end) {
  SQInteger top = sq_gettop(v);
  *start = top >= 2 ? base_getint(v, 2) : 0;
  *end = top >= 3 ? base_getint(v, 3) : len;
  // Negative positions count from the end. With len 5, (1, -1) becomes 1 to 4 and (-3) becomes 2
  // to 5.
  if (*start < 0) *start += len;
  if (*end < 0) *end += len;
  // Once both tests have passed, 0 <= start <= end <= len holds, and equal positions mean an empty
  // slice. With len 5, (4, 2) fails the first test, while (-7) becomes -2 to 5 and fails the
  // second.
  if (*end < *start) return sq_throwerror(v, "wrong indexes");
  if (*end > len || *start < 0) return sq_throwerror(v, "slice out of range");
  return SQ_OK;
}

static SQInteger string_slice(HSQUIRRELVM v) {
  const SQChar *s = "";
  sq_getstring(v, 1, &s);
  SQInteger start, end;
  if (SQ_FAILED(base_sliceargs(v, sq_getsize(v, 1), &start, &end))) return SQ_ERROR;
  // The checked range keeps both the pointer and the length inside the string, so no further test
  // is needed.
  sq_pushstring(v, s + start, end - start);
  return 1;
}

static SQInteger string_find(HSQUIRRELVM v) {
  const SQChar *s = "", *sub = "";
  sq_getstring(v, 1, &s);
  sq_getstring(v, 2, &sub);
  SQInteger len = sq_getsize(v, 1);
  SQInteger start = sq_gettop(v) > 2 ? base_getint(v, 3) : 0;
  // A start outside the string is not an error; the search is skipped and the result is null.
  if (start >= 0 && start < len) {
    const SQChar *at = strstr(s + start, sub);
    if (at) {
      // The position counts from the beginning of the string and not from start: "hello" searched
      // for "l" from 3 gives 3.
      sq_pushinteger(v, (SQInteger)(at - s));
      return 1;
    }
  }
  sq_pushnull(v);
  return 1;
}

/* tolower/toupper: ASCII mapping of every byte, NULs included. */
static SQInteger string_mapcase(HSQUIRRELVM v, bool upper) {
  const SQChar *s = "";
  sq_getstring(v, 1, &s);
  SQInteger len = sq_getsize(v, 1);
  // The source string must not be changed in place, so the result is built in the VM's scratch
  // buffer. That buffer is reused by later requests, so sq_pushstring has to make a string of it
  // before anything else asks for it.
  SQChar *out = sq_getscratchpad(v, len + 1);
  for (SQInteger i = 0; i < len; i++) {
    SQChar c = s[i];
    // Only the 26 ASCII letters are moved; digits, punctuation and bytes above 127 are copied
    // unchanged.
    if (upper && c >= 'a' && c <= 'z') c = (SQChar)(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = (SQChar)(c - 'A' + 'a');
    out[i] = c;
  }
  sq_pushstring(v, out, len);
  return 1;
}

static SQInteger string_tolower(HSQUIRRELVM v) { return string_mapcase(v, false); }
static SQInteger string_toupper(HSQUIRRELVM v) { return string_mapcase(v, true); }

const SQRegFunction sq_string_default_delegate_funcz[] = {{"len", obj_len, 1, "s"},
                                                          {"tointeger", string_tointeger, 1, "s"},
                                                          {"tofloat", string_tofloat, 1, "s"},
                                                          {"tostring", obj_tostring, 1, "."},
                                                          {"slice", string_slice, -1, "s n  n"},
                                                          {"find", string_find, -2, "s s n"},
                                                          {"tolower", string_tolower, 1, "s"},
                                                          {"toupper", string_toupper, 1, "s"},
                                                          {"weakref", obj_weakref, 1, nullptr},
                                                          {nullptr, nullptr, 0, nullptr}};

/* ---- tables --------------------------------------------------------------------------------- */

static SQInteger table_rawdelete(HSQUIRRELVM v) {
  // SQTrue asks for the removed value to be left on the stack, and that is the result of the
  // script call.
  if (SQ_FAILED(sq_rawdeleteslot(v, 1, SQTrue))) return SQ_ERROR;
  return 1;
}

static SQInteger table_setdelegate(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_setdelegate(v, 1))) return SQ_ERROR;
  // sq_setdelegate has popped the delegate, so the table is pushed again as the result, which lets
  // scripts chain calls. The mask ".t|o" also admits null as the argument.
  sq_push(v, 1);
  return 1;
}

static SQInteger table_getdelegate(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getdelegate(v, 1))) return SQ_ERROR;
  return 1;
}

const SQRegFunction sq_table_default_delegate_funcz[] = {{"len", obj_len, 1, "t"},
                                                         {"rawget", container_rawget, 2, "t"},
                                                         {"rawset", container_rawset, 3, "t"},
                                                         {"rawdelete", table_rawdelete, 2, "t"},
                                                         {"rawin", container_rawin, 2, "t"},
                                                         {"weakref", obj_weakref, 1, nullptr},
                                                         {"tostring", obj_tostring, 1, "."},
                                                         {"clear", obj_clear, 1, "."},
                                                         {"setdelegate", table_setdelegate, 2, ".t|o"},
                                                         {"getdelegate", table_getdelegate, 1, "."},
                                                         {nullptr, nullptr, 0, nullptr}};

/* ---- arrays --------------------------------------------------------------------------------- */

static SQInteger array_append(HSQUIRRELVM v) {
  // The element is on top because exactly two stack values are required; append and push are both
  // registered with this function.
  if (SQ_FAILED(sq_arrayappend(v, 1))) return SQ_ERROR;
  return 0;
}

static SQInteger array_extend(HSQUIRRELVM v) {
  // The length is taken before anything is appended, so an array can extend itself: [1, 2]
  // extended by itself becomes [1, 2, 1, 2] and the loop ends.
  SQInteger n = sq_getsize(v, 2);
  for (SQInteger i = 0; i < n && base_arrayget(v, 2, i); i++) sq_arrayappend(v, 1);
  return 0;
}

static SQInteger array_pop(HSQUIRRELVM v) {
  // SQTrue leaves the popped element on the stack as the result.
  if (SQ_FAILED(sq_arraypop(v, 1, SQTrue))) return SQ_ERROR;
  return 1;
}

static SQInteger array_top(HSQUIRRELVM v) {
  SQInteger n = sq_getsize(v, 1);
  // The size test keeps n - 1 from becoming -1 on an empty array.
  if (n <= 0 || !base_arrayget(v, 1, n - 1)) return sq_throwerror(v, "top() on a empty array");
  return 1;
}

static SQInteger array_insert(HSQUIRRELVM v) {
  // The value to insert is the third and topmost stack value, where sq_arrayinsert takes it from.
  if (SQ_FAILED(sq_arrayinsert(v, 1, base_getint(v, 2)))) return SQ_ERROR;
  return 0;
}

static SQInteger array_remove(HSQUIRRELVM v) {
  SQInteger idx = base_getint(v, 2);
  // The element is pushed before it is removed, since afterwards it can no longer be read; it
  // stays on top and is the result.
  if (idx < 0 || idx >= sq_getsize(v, 1) || !base_arrayget(v, 1, idx)) return sq_throwerror(v, "idx out of range");
  if (SQ_FAILED(sq_arrayremove(v, 1, idx))) return SQ_ERROR;
  return 1;
}

static SQInteger array_resize(HSQUIRRELVM v) {
  SQObjectType t = sq_gettype(v, 2);
  if (t != OT_INTEGER && t != OT_FLOAT) return sq_throwerror(v, "size must be a number");
  SQInteger n = base_getint(v, 2);
  // The limits are tested before the array is touched, so a refused size leaves it unchanged.
  if (n < 0) return sq_throwerror(v, "negative size");
  if (n > SQBASE_MAX_ARRAY_SIZE) return sq_throwerror(v, "not enough memory");
  SQInteger old = sq_getsize(v, 1);
  if (SQ_FAILED(sq_arrayresize(v, 1, n))) return SQ_ERROR;
  if (sq_gettop(v) > 2 && sq_gettype(v, 3) != OT_NULL) {
    // Only the slots that were added get the fill value: [1, 2] resized to 4 with 7 becomes [1, 2,
    // 7, 7]. When the array shrinks, old is at least n and the loop does not run.
    for (SQInteger i = old; i < n; i++) {
      sq_push(v, 3);
      base_arrayset(v, 1, i);
    }
  }
  return 0;
}

static SQInteger array_reverse(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_arrayreverse(v, 1))) return SQ_ERROR;
  return 0;
}

/* Heap sort exactly as the reference does it: the order of equal elements and the sequence of
 * comparator calls are visible to scripts. Children of r are 2r and 2r+1 (node 0 is its own
 * first child). */
struct SortState {
  HSQUIRRELVM v;
  SQArray *arr; /* kept alive by the native's this */
  SQInteger func; /* stack index of the comparator, 0 for the built-in compare */
};

// Shared by sort_compare and sort_swap, which both test their indexes before each access.
static SQRESULT sort_resized(HSQUIRRELVM v) { return sq_throwerror(v, "array resized during sort operation"); }

static SQRESULT sort_compare(SortState &s, SQInteger x, SQInteger y, SQInteger *res) {
  HSQUIRRELVM v = s.v;
  std::vector<SQObjectPtr> &values = s.arr->_values;
  // A comparator or a _cmp metamethod can shorten the array between two steps, so the length fixed
  // in array_sort cannot be relied on.
  if (x >= (SQInteger)values.size() || y >= (SQInteger)values.size()) return sort_resized(v);
  if (!s.func) {
    SQObjectPtr a = values[(size_t)x], b = values[(size_t)y]; /* a _cmp may change the array */
    SQInteger r = 0;
    if (!v->ObjCmp(a, b, r)) return SQ_ERROR;
    *res = r;
    return SQ_OK;
  }
  // The height is recorded so that each exit below can drop the function copy and whatever the
  // call left behind.
  SQInteger top = sq_gettop(v);
  sq_push(v, s.func);
  sq_pushroottable(v);
  // Pushing the elements gives the stack its own references, so they survive even if the
  // comparator replaces them in the array. The comparator gets the root table as this.
  sq_pushobject(v, values[(size_t)x]);
  sq_pushobject(v, values[(size_t)y]);
  if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) {
    sq_settop(v, top);
    // The error object is inspected only to choose the message: a string is passed on as it is,
    // while anything else is replaced by a fixed text.
    sq_getlasterror(v);
    bool isstring = sq_gettype(v, -1) == OT_STRING;
    sq_pop(v, 1);
    if (!isstring) return sq_throwerror(v, "compare func failed");
    return SQ_ERROR;
  }
  SQObjectType t = sq_gettype(v, -1);
  // The test comes first because base_getint would accept a bool or turn null into 0. Floats are
  // truncated afterwards, so a result of 0.5 counts as equal.
  if (t != OT_INTEGER && t != OT_FLOAT) {
    sq_settop(v, top);
    return sq_throwerror(v, "numeric value expected as return value of the compare function");
  }
  *res = base_getint(v, -1);
  sq_settop(v, top);
  return SQ_OK;
}

static SQRESULT sort_swap(SortState &s, SQInteger x, SQInteger y) {
  std::vector<SQObjectPtr> &values = s.arr->_values;
  // Tested again because script code may have run since the indexes were last checked.
  if (x >= (SQInteger)values.size() || y >= (SQInteger)values.size()) return sort_resized(s.v);
  std::swap(values[(size_t)x], values[(size_t)y]);
  return SQ_OK;
}

static SQRESULT sort_sift(SortState &s, SQInteger root, SQInteger bottom) {
  // Moves the element at root down until no child is greater. bottom is the last index that still
  // belongs to the heap, and everything above it is left alone.
  while (root * 2 <= bottom) {
    SQInteger child, r = 0;
    // Only one child lies inside the heap, so there is no sibling to compare it with.
    if (root * 2 == bottom) {
      child = root * 2;
    } else {
      if (SQ_FAILED(sort_compare(s, root * 2, root * 2 + 1, &r))) return SQ_ERROR;
      // On a tie between the children the right one is taken; this choice is part of the order
      // scripts can see.
      child = r > 0 ? root * 2 : root * 2 + 1;
    }
    if (SQ_FAILED(sort_compare(s, root, child, &r))) return SQ_ERROR;
    if (r >= 0) break;
    // Possible only at node 0, which is its own first child: the comparator has just called an
    // element smaller than itself. Without this test the element would be swapped with itself and
    // the loop would never end.
    if (root == child) return sq_throwerror(s.v, "inconsistent compare function");
    if (SQ_FAILED(sort_swap(s, root, child))) return SQ_ERROR;
    root = child;
  }
  return SQ_OK;
}

static SQInteger array_sort(HSQUIRRELVM v) {
  // The array pointer is borrowed from stack index 1, which holds it for the whole sort.
  SortState s = {v, sqbase_array(v, 1), sq_gettop(v) > 1 ? 2 : 0};
  SQInteger n = sq_getsize(v, 1);
  // With fewer than two elements the comparator is not called at all.
  if (n <= 1) return 0;
  // Builds the heap bottom up, so that the greatest element ends at 0. [3, 1, 2] becomes [3, 2,
  // 1]: node 1 swaps with its child 2, and node 0 stays.
  for (SQInteger i = n / 2; i >= 0; i--)
    if (SQ_FAILED(sort_sift(s, i, n - 1))) return SQ_ERROR;
  // Moves the greatest element behind the shrinking heap and repairs the rest. [3, 2, 1] becomes
  // [1, 2, 3], the sift gives [2, 1, 3], and the next swap gives [1, 2, 3]. An error part way
  // leaves the array in the order reached so far.
  for (SQInteger i = n - 1; i >= 1; i--) {
    if (SQ_FAILED(sort_swap(s, 0, i)) || SQ_FAILED(sort_sift(s, 0, i - 1))) return SQ_ERROR;
  }
  return 0;
}

static SQInteger array_slice(HSQUIRRELVM v) {
  SQInteger start, end;
  if (SQ_FAILED(base_sliceargs(v, sq_getsize(v, 1), &start, &end))) return SQ_ERROR;
  sq_newarray(v, 0);
  // The element read is on top and the new array directly under it, hence -2; the append pops the
  // element.
  for (SQInteger i = start; i < end && base_arrayget(v, 1, i); i++) sq_arrayappend(v, -2);
  return 1;
}

/* The callbacks of map, apply, reduce and filter: called as f(...) with this = the array; their
 * errors propagate without a report of their own. The length is read once and every element read
 * is checked, so a callback that shrinks the array ends the walk early. */
static SQInteger array_map(HSQUIRRELVM v) {
  SQInteger n = sq_getsize(v, 1);
  // The result array lands at index 3, because the native is entered with exactly the array and
  // the function.
  sq_newarray(v, 0);
  for (SQInteger i = 0; i < n; i++) {
    sq_push(v, 2);
    sq_push(v, 1);
    // Leaves a function copy and a this on the stack, which the sq_settop after the loop clears so
    // that the result is on top.
    if (!base_arrayget(v, 1, i)) break;
    if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) return SQ_ERROR;
    // The call has consumed its arguments, leaving the function copy and the result. The append
    // pops the result and the next line pops the copy.
    sq_arrayappend(v, 3);
    sq_pop(v, 1);
  }
  sq_settop(v, 3);
  return 1;
}

static SQInteger array_apply(HSQUIRRELVM v) {
  SQInteger n = sq_getsize(v, 1);
  for (SQInteger i = 0; i < n; i++) {
    sq_push(v, 2);
    sq_push(v, 1);
    if (!base_arrayget(v, 1, i)) break;
    if (SQ_FAILED(sq_call(v, 2, SQTrue, SQFalse))) return SQ_ERROR;
    // Whether stored or not, the result is popped here, so only the function copy is left to
    // remove. A callback that shortened the array below i ends the loop.
    bool stored = base_arrayset(v, 1, i);
    sq_pop(v, 1);
    if (!stored) break;
  }
  return 0;
}

static SQInteger array_reduce(HSQUIRRELVM v) {
  SQInteger n = sq_getsize(v, 1);
  // An empty array gives null. A single element is returned as it is, without a call of the
  // function.
  if (n <= 0 || !base_arrayget(v, 1, 0)) {
    sq_pushnull(v);
    return 1;
  }
  /* stack: array, f, accumulator */
  for (SQInteger i = 1; i < n; i++) {
    sq_push(v, 2);
    sq_push(v, 1);
    sq_push(v, 3);
    if (!base_arrayget(v, 1, i)) break;
    if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) return SQ_ERROR;
    // After the call the stack is array, f, old accumulator, f copy, result. Removing index 3
    // twice drops the middle two and brings the result down to 3 as the new accumulator. Summing
    // [1, 2, 3] it holds 1, then 3, then 6.
    sq_remove(v, 3); /* the old accumulator */
    sq_remove(v, 3); /* the callback copy */
  }
  sq_settop(v, 3);
  return 1;
}

static SQInteger array_filter(HSQUIRRELVM v) {
  SQInteger n = sq_getsize(v, 1);
  sq_newarray(v, 0);
  // When base_arrayget fails it pushes nothing, so the result array is on top when the loop ends.
  for (SQInteger i = 0; i < n && base_arrayget(v, 1, i); i++) {
    /* stack: array, f, result, a[i] */
    sq_push(v, 2);
    sq_push(v, 1);
    // The callback receives the index before the value, unlike in map and apply, which pass the
    // value alone.
    sq_pushinteger(v, i);
    sq_push(v, 4);
    if (SQ_FAILED(sq_call(v, 3, SQTrue, SQFalse))) return SQ_ERROR;
    SQBool keep = SQFalse;
    sq_tobool(v, -1, &keep);
    // Drops the result and the function copy, leaving the element read before the call on top.
    // That value is the one kept, even if the callback has changed the slot since.
    sq_pop(v, 2);
    if (keep) {
      sq_arrayappend(v, 3);
    } else {
      sq_pop(v, 1);
    }
  }
  return 1;
}

static SQInteger array_find(HSQUIRRELVM v) {
  SQInteger n = sq_getsize(v, 1);
  for (SQInteger i = 0; i < n && base_arrayget(v, 1, i); i++) {
    // The element just read is at -1 and the value looked for at 2. The first match wins, and its
    // index is returned.
    bool same = sqbase_equal(v, -1, 2);
    sq_pop(v, 1);
    if (same) {
      sq_pushinteger(v, i);
      return 1;
    }
  }
  sq_pushnull(v);
  return 1;
}

const SQRegFunction sq_array_default_delegate_funcz[] = {{"len", obj_len, 1, "a"},
                                                         {"append", array_append, 2, "a"},
                                                         {"extend", array_extend, 2, "aa"},
                                                         {"push", array_append, 2, "a"},
                                                         {"pop", array_pop, 1, "a"},
                                                         {"top", array_top, 1, "a"},
                                                         {"insert", array_insert, 3, "an"},
                                                         {"remove", array_remove, 2, "an"},
                                                         {"resize", array_resize, -2, "an"},
                                                         {"reverse", array_reverse, 1, "a"},
                                                         {"sort", array_sort, -1, "ac"},
                                                         {"slice", array_slice, -1, "ann"},
                                                         {"weakref", obj_weakref, 1, nullptr},
                                                         {"tostring", obj_tostring, 1, "."},
                                                         {"clear", obj_clear, 1, "."},
                                                         {"map", array_map, 2, "ac"},
                                                         {"apply", array_apply, 2, "ac"},
                                                         {"reduce", array_reduce, 2, "ac"},
                                                         {"filter", array_filter, 2, "ac"},
                                                         {"find", array_find, 2, "a."},
                                                         {nullptr, nullptr, 0, nullptr}};

/* ---- closures (script and native) ----------------------------------------------------------- */

/* call/pcall: the closure at 1 is called with this and the arguments already in place. */
static SQInteger closure_docall(HSQUIRRELVM v, SQBool raiseerror) {
  // The closure itself is not an argument, hence the minus one: f.call(env, a, b) has a height of
  // 4 and passes 3 values, env being this. raiseerror decides only whether the error handler is
  // told; a failure reaches the calling script in both cases.
  if (SQ_FAILED(sq_call(v, sq_gettop(v) - 1, SQTrue, raiseerror))) return SQ_ERROR;
  return 1;
}

static SQInteger closure_call(HSQUIRRELVM v) { return closure_docall(v, SQTrue); }
static SQInteger closure_pcall(HSQUIRRELVM v) { return closure_docall(v, SQFalse); }

/* acall/pacall: arr[0] is this, the rest the arguments. */
static SQInteger closure_doacall(HSQUIRRELVM v, SQBool raiseerror) {
  SQInteger n = sq_getsize(v, 2);
  // The array must hold at least the this value.
  if (n <= 0) return sq_throwerror(v, "wrong number of parameters");
  // Room for the function copy and n elements has to be made first, since the array may be longer
  // than the space a native is normally given.
  if (SQ_FAILED(sq_reservestack(v, n + 1))) return SQ_ERROR;
  sq_push(v, 1);
  for (SQInteger i = 0; i < n; i++) {
    if (!base_arrayget(v, 2, i)) return sq_throwerror(v, "wrong number of parameters");
  }
  if (SQ_FAILED(sq_call(v, n, SQTrue, raiseerror))) return SQ_ERROR;
  return 1;
}

static SQInteger closure_acall(HSQUIRRELVM v) { return closure_doacall(v, SQTrue); }
static SQInteger closure_pacall(HSQUIRRELVM v) { return closure_doacall(v, SQFalse); }

static SQInteger closure_bindenv(HSQUIRRELVM v) {
  // The environment is on top of the stack, and the bound closure that sq_bindenv pushes is the
  // result.
  if (SQ_FAILED(sq_bindenv(v, 1))) return SQ_ERROR;
  return 1;
}

/* getinfos: a table describing the function; see the language reference for the fields. */
static SQInteger closure_getinfos(HSQUIRRELVM v) {
  SQBaseClosureInfos ci;
  // The pointers in ci stay valid throughout, because the closure remains at index 1.
  if (SQ_FAILED(sqbase_closureinfos(v, 1, &ci))) return SQ_ERROR;
  sq_newtable(v);
  base_newslot_bool(v, "native", ci.native);
  sq_pushstring(v, "name", -1);
  // Null takes the place of a missing name, since sq_newslot needs a value above the key in any
  // case.
  if (SQ_FAILED(sq_getclosurename(v, 1))) sq_pushnull(v);
  sq_newslot(v, -3, SQFalse);
  if (!ci.native) {
    sq_pushstring(v, "src", -1);
    if (ci.source) {
      sq_pushstring(v, ci.source, -1);
    } else {
      sq_pushnull(v);
    }
    sq_newslot(v, -3, SQFalse);
    sq_pushstring(v, "parameters", -1);
    // The array is built above its key, with the result table below both; each append refers to it
    // as -2 and leaves it on top.
    sq_newarray(v, 0);
    for (SQInteger i = 0; i < ci.nparameters; i++) {
      sq_pushstring(v, sqbase_closureparamname(v, 1, i), -1);
      sq_arrayappend(v, -2);
    }
    // The marker is added to the names already listed, so function(a, ...) gives "this", "a",
    // "vargv", "...".
    if (ci.varargs) {
      sq_pushstring(v, "...", -1);
      sq_arrayappend(v, -2);
    }
    sq_newslot(v, -3, SQFalse);
    // Reported as the integer 1 or 0, while "native" is a bool.
    base_newslot_integer(v, "varargs", ci.varargs ? 1 : 0);
    sq_pushstring(v, "defparams", -1);
    sq_newarray(v, 0);
    for (SQInteger i = 0; i < ci.ndefparams; i++) {
      sqbase_pushclosuredefparam(v, 1, i);
      sq_arrayappend(v, -2);
    }
    sq_newslot(v, -3, SQFalse);
  } else {
    base_newslot_integer(v, "paramscheck", ci.paramscheck);
    sq_pushstring(v, "typecheck", -1);
    // A native without a type mask is reported with null and not with an empty array.
    if (ci.ntypecheck > 0) {
      sq_newarray(v, 0);
      for (SQInteger i = 0; i < ci.ntypecheck; i++) {
        sq_pushinteger(v, ci.typecheck[i]);
        sq_arrayappend(v, -2);
      }
    } else {
      sq_pushnull(v);
    }
    sq_newslot(v, -3, SQFalse);
  }
  return 1;
}

// The mask "c" admits script and native closures alike, so both kinds reach closure_getinfos.
// bindenv takes an instance, a class or a table.
const SQRegFunction sq_closure_default_delegate_funcz[] = {{"call", closure_call, -2, "c"},
                                                           {"pcall", closure_pcall, -2, "c"},
                                                           {"acall", closure_acall, 2, "ca"},
                                                           {"pacall", closure_pacall, 2, "ca"},
                                                           {"weakref", obj_weakref, 1, nullptr},
                                                           {"tostring", obj_tostring, 1, "."},
                                                           {"bindenv", closure_bindenv, 2, "c x|y|t"},
                                                           {"getinfos", closure_getinfos, 1, "c"},
                                                           {nullptr, nullptr, 0, nullptr}};

/* ---- generators ----------------------------------------------------------------------------- */

static SQInteger generator_getstatus(HSQUIRRELVM v) {
  static const SQChar *const names[] = {"suspended", "running", "dead"};
  SQInteger state = sqbase_generatorstate(v, 1);
  // Guards the array index below, and also catches the -1 given for something that is not a
  // generator.
  if (state < 0 || state > 2) return sq_throwerror(v, "wrong parameter");
  sq_pushstring(v, names[state], -1);
  return 1;
}

const SQRegFunction sq_generator_default_delegate_funcz[] = {{"getstatus", generator_getstatus, 1, "g"},
                                                             {"weakref", obj_weakref, 1, nullptr},
                                                             {"tostring", obj_tostring, 1, "."},
                                                             {nullptr, nullptr, 0, nullptr}};

/* ---- threads -------------------------------------------------------------------------------- */

/* Each VM limits its own nesting of interpreter runs and natives, but a thread run from a native
 * of another VM nests on the same C stack. The depth used by the VMs further out is carried here,
 * so that a chain of threads calling threads ends in "Native stack overflow" as one VM would. */
static thread_local SQInteger base_outerdepth = 0;

// Adds the native depth of the calling VM to the total for the lifetime of the object; the
// destructor puts the old total back on each return path. From a total of 0, a VM at depth 10
// makes it 10, and a thread at depth 5 calling another makes it 15. Keep it a local variable, so
// that entries end in reverse order.
struct ThreadEntry {
  explicit ThreadEntry(HSQUIRRELVM v) : saved(base_outerdepth) {
    base_outerdepth = saved + v->_nnativecalls;
    // The total is raised even when the limit is reached, and the destructor lowers it again. The
    // caller has to test ok before it runs the thread.
    ok = base_outerdepth < MAX_NATIVE_CALLS;
  }
  ~ThreadEntry() { base_outerdepth = saved; }
  SQInteger saved;
  bool ok;
};

/* A thread keeps its function at stack index 1 while idle; call pushes the root table (this) and
 * the arguments above it. When the run ends the thread's stack is cut back to the function. */
static SQInteger thread_call(HSQUIRRELVM v) {
  HSQUIRRELVM t;
  if (SQ_FAILED(sq_getthread(v, 1, &t))) return sq_throwerror(v, "wrong parameter");
  // Only an idle thread gets past this switch, so its stack can be cut and refilled below without
  // losing a run in progress.
  switch (sq_getvmstate(t)) {
    case SQ_VMSTATE_SUSPENDED: return sq_throwerror(v, "cannot call a suspended thread");
    case SQ_VMSTATE_RUNNING: return sq_throwerror(v, "cannot call a running thread");
  }
  ThreadEntry entry(v);
  if (!entry.ok) return sq_throwerror(v, "Native stack overflow");
  // Counts the thread object too, and its place is taken by the root table as this: t.call(a, b)
  // has a height of 3 and passes root table, a and b.
  SQInteger nparams = sq_gettop(v);
  if (SQ_FAILED(sq_reservestack(t, nparams + 1))) return base_raisefrom(v, t);
  // Drops anything above the function, so that the arguments follow directly after it.
  sq_settop(t, 1);
  sq_pushroottable(t);
  for (SQInteger i = 2; i <= nparams; i++) sq_move(t, v, i);
  if (SQ_SUCCEEDED(sq_call(t, nparams, SQTrue, SQTrue))) {
    sq_move(v, t, -1);
    sq_pop(t, 1);
    // A thread that suspended has come back here as well, and its stack must stay as it is for the
    // later wakeup; only a finished one is cut back.
    if (sq_getvmstate(t) == SQ_VMSTATE_IDLE) sq_settop(t, 1);
    return 1;
  }
  // The error is kept by the VM and not on its stack, so the stack can be cut before
  // base_raisefrom fetches it.
  sq_settop(t, 1);
  return base_raisefrom(v, t);
}

static SQInteger thread_wakeup(HSQUIRRELVM v) {
  HSQUIRRELVM t;
  if (SQ_FAILED(sq_getthread(v, 1, &t))) return sq_throwerror(v, "wrong parameter");
  switch (sq_getvmstate(t)) {
    case SQ_VMSTATE_IDLE: return sq_throwerror(v, "cannot wakeup a idle thread");
    case SQ_VMSTATE_RUNNING: return sq_throwerror(v, "cannot wakeup a running thread");
  }
  ThreadEntry entry(v);
  if (!entry.ok) return sq_throwerror(v, "Native stack overflow");
  SQBool hasvalue = sq_gettop(v) > 1 ? SQTrue : SQFalse;
  // The optional value goes on the thread's stack and becomes the result of its suspend call;
  // hasvalue tells sq_wakeupvm whether to take it.
  if (hasvalue) sq_move(t, v, 2);
  if (SQ_SUCCEEDED(sq_wakeupvm(t, hasvalue, SQTrue, SQTrue, SQFalse))) {
    sq_move(v, t, -1);
    sq_pop(t, 1);
    // As in thread_call, the stack is cut only when the run has ended and not when the thread
    // suspended again.
    if (sq_getvmstate(t) == SQ_VMSTATE_IDLE) sq_settop(t, 1);
    return 1;
  }
  // If the thread is still suspended after a failed wakeup, its frame is still needed and the
  // stack is left alone.
  if (sq_getvmstate(t) != SQ_VMSTATE_SUSPENDED) sq_settop(t, 1);
  return base_raisefrom(v, t);
}

static SQInteger thread_getstatus(HSQUIRRELVM v) {
  HSQUIRRELVM t;
  if (SQ_FAILED(sq_getthread(v, 1, &t))) return sq_throwerror(v, "wrong parameter");
  switch (sq_getvmstate(t)) {
    case SQ_VMSTATE_IDLE: sq_pushstring(v, "idle", -1); break;
    case SQ_VMSTATE_RUNNING: sq_pushstring(v, "running", -1); break;
    case SQ_VMSTATE_SUSPENDED: sq_pushstring(v, "suspended", -1); break;
    default: return sq_throwerror(v, "internal VM error");
  }
  return 1;
}

static SQInteger thread_getstackinfos(HSQUIRRELVM v) {
  HSQUIRRELVM t;
  if (SQ_FAILED(sq_getthread(v, 1, &t))) return sq_throwerror(v, "wrong parameter");
  // The frames are read from t while the table is built on v, which is the case where
  // base_pushstackinfos moves each value across.
  return base_pushstackinfos(v, t, base_getint(v, 2));
}

// Most rows carry no type mask: the natives test the value themselves through sq_getthread and
// raise "wrong parameter".
const SQRegFunction sq_thread_default_delegate_funcz[] = {{"call", thread_call, -1, nullptr},
                                                          {"wakeup", thread_wakeup, -1, nullptr},
                                                          {"getstatus", thread_getstatus, 1, nullptr},
                                                          {"weakref", obj_weakref, 1, nullptr},
                                                          {"getstackinfos", thread_getstackinfos, 2, ".n"},
                                                          {"tostring", obj_tostring, 1, "."},
                                                          {nullptr, nullptr, 0, nullptr}};

/* ---- classes -------------------------------------------------------------------------------- */

static SQInteger class_getattributes(HSQUIRRELVM v) {
  // The member key is on top of the stack, as exactly two values are required.
  if (SQ_FAILED(sq_getattributes(v, 1))) return SQ_ERROR;
  return 1;
}

static SQInteger class_setattributes(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_setattributes(v, 1))) return SQ_ERROR;
  return 1;
}

static SQInteger class_instance(HSQUIRRELVM v) {
  // Creates the instance without running the class's constructor.
  if (SQ_FAILED(sq_createinstance(v, 1))) return SQ_ERROR;
  return 1;
}

static SQInteger class_getbase(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getbase(v, 1))) return SQ_ERROR;
  return 1;
}

/* newmember/rawnewmember(key, value [, attributes [, isstatic]]). */
static SQInteger class_addmember(HSQUIRRELVM v, bool raw) {
  SQInteger top = sq_gettop(v);
  SQBool isstatic = SQFalse;
  // The flag has to be read before the next line cuts it off the stack.
  if (top >= 5) sq_tobool(v, 5, &isstatic);
  // Brings the stack to exactly class, key, value and attributes, the order the API expects at the
  // top. Three values are padded with null, and a fifth or later one is dropped.
  sq_settop(v, 4); /* key, value, attributes (null when absent) */
  SQRESULT r = raw ? sq_rawnewmember(v, 1, isstatic) : sq_newmember(v, 1, isstatic);
  if (SQ_FAILED(r)) return SQ_ERROR;
  return 0;
}

static SQInteger class_newmember(HSQUIRRELVM v) { return class_addmember(v, false); }
static SQInteger class_rawnewmember(HSQUIRRELVM v) { return class_addmember(v, true); }

const SQRegFunction sq_class_default_delegate_funcz[] = {{"getattributes", class_getattributes, 2, "y."},
                                                         {"setattributes", class_setattributes, 3, "y.."},
                                                         {"rawget", container_rawget, 2, "y"},
                                                         {"rawset", container_rawset, 3, "y"},
                                                         {"rawin", container_rawin, 2, "y"},
                                                         {"weakref", obj_weakref, 1, nullptr},
                                                         {"tostring", obj_tostring, 1, "."},
                                                         {"rawnewmember", class_rawnewmember, -3, "y"},
                                                         {"newmember", class_newmember, -3, "y"},
                                                         {"instance", class_instance, 1, "y"},
                                                         {"getbase", class_getbase, 1, "y"},
                                                         {nullptr, nullptr, 0, nullptr}};

/* ---- instances ------------------------------------------------------------------------------ */

static SQInteger instance_getclass(HSQUIRRELVM v) {
  if (SQ_FAILED(sq_getclass(v, 1))) return SQ_ERROR;
  return 1;
}

const SQRegFunction sq_instance_default_delegate_funcz[] = {
    {"getclass", instance_getclass, 1, "x"}, {"rawget", container_rawget, 2, "x"}, {"rawset", container_rawset, 3, "x"},
    {"rawin", container_rawin, 2, "x"},      {"weakref", obj_weakref, 1, nullptr}, {"tostring", obj_tostring, 1, "."},
    {nullptr, nullptr, 0, nullptr}};

/* ---- weak references ------------------------------------------------------------------------ */

static SQInteger weakref_ref(HSQUIRRELVM v) {
  // Pushes the object referred to, which becomes the script's result.
  if (SQ_FAILED(sq_getweakrefval(v, 1))) return SQ_ERROR;
  return 1;
}

const SQRegFunction sq_weakref_default_delegate_funcz[] = {{"ref", weakref_ref, 1, "r"},
                                                           {"weakref", obj_weakref, 1, "r"},
                                                           {"tostring", obj_tostring, 1, "."},
                                                           {nullptr, nullptr, 0, nullptr}};
