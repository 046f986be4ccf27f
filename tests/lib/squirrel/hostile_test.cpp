// Hostile scripts against the Squirrel VM: deep recursion through every kind of re-entry, huge
// allocations, self-referencing data, containers changed while they are walked, coroutine misuse
// and pathological source text. Each must end in a script error or a correct result, never a crash.
// Also checks at compile time that the module API's 116 functions keep their 3.0.4 signatures.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "squirrel.h"
#include "sqvm.h"
#include "sqstdblob.h"
#include "sqstdmath.h"
#include "sqstdstring.h"

// The module API table hands these functions to plug-ins by slot; a changed parameter or result
// type would break every compiled module silently, so the signatures are pinned here.
#define SQ_SIGNATURE(fn, ret, params) \
  static_assert(std::is_same<decltype(fn), ret params>::value, #fn " has not its 3.0.4 signature")
// is_same compares the whole function type: the result and the parameter types in order. Parameter
// names do not count, but from C++17 on an added noexcept would. The number at the end of each
// line is the slot in the API table, counted from 0; it is a comment and takes no part in the
// check.
SQ_SIGNATURE(sq_open, HSQUIRRELVM, (SQInteger initialstacksize));  // 0
SQ_SIGNATURE(sq_newthread, HSQUIRRELVM, (HSQUIRRELVM friendvm, SQInteger initialstacksize));  // 1
// No handler parameter: the handler is a script value taken from the stack, as in slot 115. The
// print and compiler error handlers in slots 6 and 15 are C functions and are passed directly.
SQ_SIGNATURE(sq_seterrorhandler, void, (HSQUIRRELVM v));  // 2
SQ_SIGNATURE(sq_close, void, (HSQUIRRELVM v));  // 3
SQ_SIGNATURE(sq_setforeignptr, void, (HSQUIRRELVM v, SQUserPointer p));  // 4
SQ_SIGNATURE(sq_getforeignptr, SQUserPointer, (HSQUIRRELVM v));  // 5
// Takes the normal output function first and the error function second. Both have the same type,
// so the assertion cannot tell them apart; callers depend on the order.
SQ_SIGNATURE(sq_setprintfunc, void, (HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc));  // 6
SQ_SIGNATURE(sq_getprintfunc, SQPRINTFUNCTION, (HSQUIRRELVM v));  // 7
SQ_SIGNATURE(sq_suspendvm, SQRESULT, (HSQUIRRELVM v));  // 8
// Four SQBool parameters in a row. Swapping two of them would leave the type unchanged, so their
// order has to be kept by hand.
SQ_SIGNATURE(sq_wakeupvm, SQRESULT,
             (HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror));  // 9
SQ_SIGNATURE(sq_getvmstate, SQInteger, (HSQUIRRELVM v));  // 10
// The callback typedef stands on both sides of the comparison, so the assertion holds whatever
// SQLEXREADFUNC expands to. A change inside such a typedef has to be checked separately.
SQ_SIGNATURE(sq_compile, SQRESULT,
             (HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror));  // 11
// The length is explicit, so source text may contain zero bytes, as the GarbageBytes case does.
SQ_SIGNATURE(sq_compilebuffer, SQRESULT,
             (HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror));  // 12
SQ_SIGNATURE(sq_enabledebuginfo, void, (HSQUIRRELVM v, SQBool enable));  // 13
SQ_SIGNATURE(sq_notifyallexceptions, void, (HSQUIRRELVM v, SQBool enable));  // 14
SQ_SIGNATURE(sq_setcompilererrorhandler, void, (HSQUIRRELVM v, SQCOMPILERERROR f));  // 15
// Stack positions are signed throughout the table: positive ones count from the base of the frame,
// negative ones from the top, with -1 as the topmost value. An unsigned type here would change
// what -1 means to a compiled plug-in.
SQ_SIGNATURE(sq_push, void, (HSQUIRRELVM v, SQInteger idx));  // 16
SQ_SIGNATURE(sq_pop, void, (HSQUIRRELVM v, SQInteger nelemstopop));  // 17
SQ_SIGNATURE(sq_poptop, void, (HSQUIRRELVM v));  // 18
SQ_SIGNATURE(sq_remove, void, (HSQUIRRELVM v, SQInteger idx));  // 19
SQ_SIGNATURE(sq_gettop, SQInteger, (HSQUIRRELVM v));  // 20
SQ_SIGNATURE(sq_settop, void, (HSQUIRRELVM v, SQInteger newtop));  // 21
// Returns SQRESULT because growing the stack can fail, whereas the push functions return nothing.
SQ_SIGNATURE(sq_reservestack, SQRESULT, (HSQUIRRELVM v, SQInteger nsize));  // 22
SQ_SIGNATURE(sq_cmp, SQInteger, (HSQUIRRELVM v));  // 23
// The destination comes before the source, and both are HSQUIRRELVM, so a swap would pass the
// assertion.
SQ_SIGNATURE(sq_move, void, (HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx));  // 24
// Returns the address of the new memory block, while the userdata object itself goes on the stack.
SQ_SIGNATURE(sq_newuserdata, SQUserPointer, (HSQUIRRELVM v, SQUnsignedInteger size));  // 25
SQ_SIGNATURE(sq_newtable, void, (HSQUIRRELVM v));  // 26
SQ_SIGNATURE(sq_newarray, void, (HSQUIRRELVM v, SQInteger size));  // 27
// nfreevars tells how many values on the stack are bound to the new closure; the count is
// unsigned, unlike a stack position.
SQ_SIGNATURE(sq_newclosure, void, (HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars));  // 28
SQ_SIGNATURE(sq_setparamscheck, SQRESULT, (HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask));  // 29
SQ_SIGNATURE(sq_bindenv, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 30
// len is signed so that -1 can ask for the length up to the terminating zero.
SQ_SIGNATURE(sq_pushstring, void, (HSQUIRRELVM v, const SQChar *s, SQInteger len));  // 31
SQ_SIGNATURE(sq_pushfloat, void, (HSQUIRRELVM v, SQFloat f));  // 32
SQ_SIGNATURE(sq_pushinteger, void, (HSQUIRRELVM v, SQInteger n));  // 33
// SQBool is an integer typedef, not the C++ bool, so writing bool here would be a different
// function type.
SQ_SIGNATURE(sq_pushbool, void, (HSQUIRRELVM v, SQBool b));  // 34
SQ_SIGNATURE(sq_pushuserpointer, void, (HSQUIRRELVM v, SQUserPointer p));  // 35
SQ_SIGNATURE(sq_pushnull, void, (HSQUIRRELVM v));  // 36
SQ_SIGNATURE(sq_gettype, SQObjectType, (HSQUIRRELVM v, SQInteger idx));  // 37
SQ_SIGNATURE(sq_getsize, SQInteger, (HSQUIRRELVM v, SQInteger idx));  // 38
SQ_SIGNATURE(sq_getbase, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 39
SQ_SIGNATURE(sq_instanceof, SQBool, (HSQUIRRELVM v));  // 40
SQ_SIGNATURE(sq_tostring, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 41
// Returns void because each value has a truth value. Slot 46 returns SQRESULT instead, since it
// accepts only a real bool.
SQ_SIGNATURE(sq_tobool, void, (HSQUIRRELVM v, SQInteger idx, SQBool *b));  // 42
// Hands out a pointer to characters the VM owns, hence const. They have to be copied before the
// string can be released, as Run does with the error text.
SQ_SIGNATURE(sq_getstring, SQRESULT, (HSQUIRRELVM v, SQInteger idx, const SQChar **c));  // 43
SQ_SIGNATURE(sq_getinteger, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQInteger *i));  // 44
SQ_SIGNATURE(sq_getfloat, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQFloat *f));  // 45
SQ_SIGNATURE(sq_getbool, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQBool *b));  // 46
SQ_SIGNATURE(sq_getthread, SQRESULT, (HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread));  // 47
SQ_SIGNATURE(sq_getuserpointer, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQUserPointer *p));  // 48
// typetag is an output here, a pointer to where the tag is stored. In slot 57 it is an input
// passed by value, the tag the instance is expected to have.
SQ_SIGNATURE(sq_getuserdata, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag));  // 49
SQ_SIGNATURE(sq_settypetag, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag));  // 50
SQ_SIGNATURE(sq_gettypetag, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag));  // 51
SQ_SIGNATURE(sq_setreleasehook, void, (HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook));  // 52
SQ_SIGNATURE(sq_getscratchpad, SQChar *, (HSQUIRRELVM v, SQInteger minsize));  // 53
// Both counts are returned through pointers to unsigned integers, so a changed width would make
// the function write beyond a plug-in's variable.
SQ_SIGNATURE(sq_getclosureinfo, SQRESULT,
             (HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars));  // 54
SQ_SIGNATURE(sq_setnativeclosurename, SQRESULT, (HSQUIRRELVM v, SQInteger idx, const SQChar *name));  // 55
SQ_SIGNATURE(sq_setinstanceup, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQUserPointer p));  // 56
SQ_SIGNATURE(sq_getinstanceup, SQRESULT,
             (HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag));  // 57
SQ_SIGNATURE(sq_setclassudsize, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQInteger udsize));  // 58
// Only a flag: when hasbase is set, the base class itself is taken from the stack.
SQ_SIGNATURE(sq_newclass, SQRESULT, (HSQUIRRELVM v, SQBool hasbase));  // 59
SQ_SIGNATURE(sq_createinstance, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 60
SQ_SIGNATURE(sq_setattributes, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 61
SQ_SIGNATURE(sq_getattributes, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 62
SQ_SIGNATURE(sq_getclass, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 63
SQ_SIGNATURE(sq_weakref, void, (HSQUIRRELVM v, SQInteger idx));  // 64
// Takes a type instead of a stack position, as no value is needed to find the delegate shared by a
// type.
SQ_SIGNATURE(sq_getdefaultdelegate, SQRESULT, (HSQUIRRELVM v, SQObjectType t));  // 65
SQ_SIGNATURE(sq_pushroottable, void, (HSQUIRRELVM v));  // 66
SQ_SIGNATURE(sq_pushregistrytable, void, (HSQUIRRELVM v));  // 67
SQ_SIGNATURE(sq_pushconsttable, void, (HSQUIRRELVM v));  // 68
SQ_SIGNATURE(sq_setroottable, SQRESULT, (HSQUIRRELVM v));  // 69
SQ_SIGNATURE(sq_setconsttable, SQRESULT, (HSQUIRRELVM v));  // 70
SQ_SIGNATURE(sq_newslot, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQBool bstatic));  // 71
// pushval decides whether the removed value is left on the stack, so it changes how many values
// the caller has to pop.
SQ_SIGNATURE(sq_deleteslot, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQBool pushval));  // 72
SQ_SIGNATURE(sq_set, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 73
SQ_SIGNATURE(sq_get, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 74
// The raw variants in slots 75 to 77 bypass delegates and metamethods; apart from that they have
// the same signatures as slots 74, 73 and 72.
SQ_SIGNATURE(sq_rawget, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 75
SQ_SIGNATURE(sq_rawset, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 76
SQ_SIGNATURE(sq_rawdeleteslot, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQBool pushval));  // 77
SQ_SIGNATURE(sq_arrayappend, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 78
SQ_SIGNATURE(sq_arraypop, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQBool pushval));  // 79
SQ_SIGNATURE(sq_arrayresize, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQInteger newsize));  // 80
SQ_SIGNATURE(sq_arrayreverse, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 81
// idx is the place of the array on the stack and itemidx the element inside it. Both are
// SQInteger, so only their order tells them apart.
SQ_SIGNATURE(sq_arrayremove, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQInteger itemidx));  // 82
SQ_SIGNATURE(sq_arrayinsert, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQInteger destpos));  // 83
SQ_SIGNATURE(sq_setdelegate, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 84
SQ_SIGNATURE(sq_getdelegate, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 85
SQ_SIGNATURE(sq_clone, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 86
SQ_SIGNATURE(sq_setfreevariable, SQRESULT, (HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval));  // 87
// Failure is the normal way for an iteration to end, so the result has to stay testable.
SQ_SIGNATURE(sq_next, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 88
SQ_SIGNATURE(sq_getweakrefval, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 89
SQ_SIGNATURE(sq_clear, SQRESULT, (HSQUIRRELVM v, SQInteger idx));  // 90
// params counts the arguments including `this`, so a call without further arguments passes 1, as
// the calls in this file do. The two flags that follow share a type and rely on their order.
SQ_SIGNATURE(sq_call, SQRESULT, (HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror));  // 91
SQ_SIGNATURE(sq_resume, SQRESULT, (HSQUIRRELVM v, SQBool retval, SQBool raiseerror));  // 92
// Returns the name of the local variable and pushes its value; a null pointer means that there is
// none at this level and index.
SQ_SIGNATURE(sq_getlocal, const SQChar *, (HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx));  // 93
SQ_SIGNATURE(sq_getfreevariable, const SQChar *, (HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval));  // 94
// Returns SQRESULT so that a native function can end with `return sq_throwerror(...)`.
SQ_SIGNATURE(sq_throwerror, SQRESULT, (HSQUIRRELVM v, const SQChar *err));  // 95
SQ_SIGNATURE(sq_reseterror, void, (HSQUIRRELVM v));  // 96
SQ_SIGNATURE(sq_getlasterror, void, (HSQUIRRELVM v));  // 97
SQ_SIGNATURE(sq_getstackobj, SQRESULT, (HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po));  // 98
// The object is passed by value, so its size and layout are part of the binary interface too. The
// neighbouring functions take a pointer.
SQ_SIGNATURE(sq_pushobject, void, (HSQUIRRELVM v, HSQOBJECT obj));  // 99
SQ_SIGNATURE(sq_addref, void, (HSQUIRRELVM v, HSQOBJECT *po));  // 100
SQ_SIGNATURE(sq_release, SQBool, (HSQUIRRELVM v, HSQOBJECT *po));  // 101
SQ_SIGNATURE(sq_resetobject, void, (HSQOBJECT * po));  // 102
// Slots 103 to 107 take no VM: they read a value straight from the handle, without the stack.
SQ_SIGNATURE(sq_objtostring, const SQChar *, (const HSQOBJECT *o));  // 103
SQ_SIGNATURE(sq_objtobool, SQBool, (const HSQOBJECT *o));  // 104
SQ_SIGNATURE(sq_objtointeger, SQInteger, (const HSQOBJECT *o));  // 105
SQ_SIGNATURE(sq_objtofloat, SQFloat, (const HSQOBJECT *o));  // 106
SQ_SIGNATURE(sq_getobjtypetag, SQRESULT, (const HSQOBJECT *o, SQUserPointer *typetag));  // 107
SQ_SIGNATURE(sq_collectgarbage, SQInteger, (HSQUIRRELVM v));  // 108
// The matching read function in slot 110 has the same shape with its own callback type; `up` is
// handed on to the callback unchanged.
SQ_SIGNATURE(sq_writeclosure, SQRESULT, (HSQUIRRELVM vm, SQWRITEFUNC writef, SQUserPointer up));  // 109
SQ_SIGNATURE(sq_readclosure, SQRESULT, (HSQUIRRELVM vm, SQREADFUNC readf, SQUserPointer up));  // 110
SQ_SIGNATURE(sq_malloc, void *, (SQUnsignedInteger size));  // 111
// The caller states the old size as well as the new one, and slot 113 wants the size again, so a
// plug-in has to remember how much it allocated.
SQ_SIGNATURE(sq_realloc, void *, (void *p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize));  // 112
SQ_SIGNATURE(sq_free, void, (void *p, SQUnsignedInteger size));  // 113
// Only the pointer type is pinned here; the members of SQStackInfos are not part of this
// comparison.
SQ_SIGNATURE(sq_stackinfos, SQRESULT, (HSQUIRRELVM v, SQInteger level, SQStackInfos *si));  // 114
// The last slot: counting from 0, number 115 makes 116 functions.
SQ_SIGNATURE(sq_setdebughook, void, (HSQUIRRELVM v));  // 115
#undef SQ_SIGNATURE

namespace {

// Where PrintFunc appends. It points at the `printed` member of the running HostileTest and is
// null between tests; PrintFunc does not test it, so it must be set before a VM with that print
// function runs a script.
std::string *g_print = nullptr;

void PrintFunc(HSQUIRRELVM, const SQChar *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  // Writes at most 1023 characters and a terminating zero, so the text of one print call is cut
  // there. The expected outputs must keep each single call shorter than that.
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  *g_print += buf;
}

// Does nothing with the report. The message still reaches the test, because Run fetches it with
// sq_getlasterror after the failed compilation.
void CompileError(HSQUIRRELVM, const SQChar *, const SQChar *, SQInteger, SQInteger) {}

// n must not be negative, since it is multiplied into an unsigned size; 0 gives an empty string.
std::string Repeat(const std::string &s, int n) {
  std::string r;
  // Reserving the full length first avoids repeated copying: the nesting cases ask for up to
  // 100000 copies.
  r.reserve(s.size() * n);
  for (int i = 0; i < n; i++) r += s;
  return r;
}

// One hostile script: what it prints when it runs to its end, or the error it ends with.
struct Case {
  // Becomes the last part of the GoogleTest name, so it must be unique and consist of letters and
  // digits.
  const char *name;
  std::string src;
  std::string output;  // expected print output (checked when error is empty)
  std::string error;  // expected final error (compile or runtime); empty = must succeed
};

// GoogleTest uses this to print the parameter of a test. It shows the name alone, as some sources
// are a million characters long.
std::ostream &operator<<(std::ostream &os, const Case &c) { return os << c.name; }

// Each case catches its own errors inside the script where possible, so one row can check several
// related attacks; `C` prints "caught <e>" lines.
const char *kPrelude = "function C(f) { try { f(); } catch (e) print(\"caught \" + e + \"\\n\"); }\n";

// Builds the table of scripts in the order name, source, output, error. A row with an empty error
// gets the prelude and has its output compared; otherwise only the error counts. A repeat count in
// an expected output is the number of C calls that fail the same way: RecursionThroughMetamethods
// makes nine, RecursionThroughLibraryCallbacks five. Adding a C call to a script therefore means
// adding a line to its output.
std::vector<Case> Cases() {
  // Some results need working out. In BlobWrittenIntoItself the first write covers the 4 bytes in
  // place and moves the position to the end; the other 11 double the length, 4 * 2^11 = 8192. Then
  // bytes 7, 0, 0 written at offset 1 give length 4 and "700". In HooksAndHandlersThatMisbehave
  // each 3 is 0 + 1 + 2 from the same loop, unharmed by its hook. In ThreadMisuse the suspended
  // call resumes with 5 and returns 5 * 2 = 10. LongFlatExpression adds 200000 ones to the first,
  // and GarbageBytes passes its length so that the zero byte does not end the string.
  return {
      // Recursion: the script stack is bounded; every re-entry through native code counts
      // towards the native nesting limit instead of the C stack.
      {"ScriptRecursion", "C(function() { function f(n) { return 1 + f(n + 1); } f(0); });", "caught stack overflow\n",
       ""},
      {"ScriptRecursionUncaught", "function f(n) { return 1 + f(n + 1); } f(0);", "", "stack overflow"},
      {"RecursionThroughMetamethods",
       "class A { function _tostring() { return this.tostring(); } function _add(o) { return this + o; }"
       "  function _cmp(o) { return this <=> o; } function _get(k) { return A()[k]; } }\n"
       "C(@() A().tostring()); C(@() A() + 1); C(@() A() < A()); C(@() A().x);\n"
       "local t = {}; t.setdelegate({_get = function(k) { return this[k]; }, _set = function(k, v) { this[k] = v; "
       "}});\n"
       "C(@() t.x); C(function() { t.x = 1; });\n"
       "local u = {}; u.setdelegate({_call = function(o, x) { return u(x); }}); C(@() u(1));\n"
       "local w = {}; w.setdelegate({_tostring = function() { return \"\" + this; }}); C(@() print(w));\n"
       "class N { function _nexti(i) { foreach (k in this) {} return null; } } C(function() { foreach (k in N()) {} "
       "});",
       Repeat("caught Native stack overflow\n", 9), ""},
      {"RecursionThroughLibraryCallbacks",
       "local a = [3, 2, 1, 5, 4];\n"
       "function c(x, y) { a.sort(c); return x <=> y; } C(@() a.sort(c));\n"
       "function m(x) { return [x].map(m); } C(@() m(1));\n"
       "function r(x, y) { return [x, y].reduce(function(p, q) { return r(p, q); }); } C(@() [1, 2].sort(r));\n"
       "function k(n) { return k.call(this, n + 1); } C(@() k(0));\n"
       "function p() { return p.pcall(this); } C(p);",
       Repeat("caught Native stack overflow\n", 5), ""},
      {"RecursionThroughThreadsAndGenerators",
       "function f(n) { return newthread(f).call(n + 1); } C(@() f(0));\n"
       "local t = newthread(function() { [1].map(function(v) { suspend(v); }); }); C(@() t.call());\n"
       "function h(n) { if (n == 0) return 7; local x = function() { yield h(n - 1); }(); return resume x; }\n"
       "print(h(200) + \"\\n\");",
       "caught Native stack overflow\ncaught cannot suspend through native calls/metamethods\n"
       "7\n",
       ""},
      {"RecursionThroughConstructors", "class A { constructor() { A(); } } C(@() A());", "caught stack overflow\n", ""},
      {"ErrorHandlerThatThrows", "function f() { seterrorhandler(f); throw \"x\"; } C(f);", "caught x\n", ""},
      {"HooksAndHandlersThatMisbehave",
       "enabledebuginfo(true); local f = compilestring(\"local s = 0; for (local i = 0; i < 3; i++) s += i; return "
       "s;\");\n"
       "setdebughook(function(e, s, l, n) { throw \"hook\"; }); print(f() + \" \");\n"
       "setdebughook(function(e, s, l, n) { setdebughook(null); }); print(f() + \" \");\n"
       "setdebughook(function(e, s, l, n) { f(); }); print(f() + \" \");\n"
       "setdebughook(function(e, s, l, n) { collectgarbage(); getstackinfos(1); }); print(f() + \" \");\n"
       "setdebughook(function(e, s, l, n) { ::suspend(1); }); print(f() + \" \");\n"
       "local t = newthread(function() { setdebughook(function(e, s, l, n) { ::suspend(1); }); return f(); });\n"
       "print(t.call() + \"\\n\"); setdebughook(null);\n"
       "seterrorhandler(function(e) { throw \"again\"; }); C(@() [].pop());\n"
       "seterrorhandler(function(e) { [].pop(); }); C(@() [].pop());\n"
       "seterrorhandler(function(e) { collectgarbage(); return getstackinfos(20); }); C(@() [].pop());\n"
       "seterrorhandler(function(e) { ::suspend(); }); C(@() [].pop()); seterrorhandler(null);",
       "3 3 3 3 3 3\n" + Repeat("caught empty array\n", 4), ""},
      {"ResurrectedObjectsStayUsable",
       // built in a frame whose registers lie above the caller's, so that no dead temporary
       // keeps the cycle reachable once it returns
       "function setup() { local p0 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0, p5 = 0, p6 = 0, p7 = 0, p8 = 0, p9 = 0;\n"
       "local a = []; a.append(a); local g = (function() { local me = a; yield 1; yield 2; })(); resume g;\n"
       "local th = newthread(function(x) { local keep = x; ::suspend(1); return 5; }); th.call(a);\n"
       "local cl = function() { return a; }; a.append(cl); a.append(g); a.append(th); }\n"
       "setup();\n"
       "local r = resurrectunreachable(); print(r.len() + \"\\n\");\n"
       "foreach (x in r) try { switch (typeof x) { case \"generator\": resume x; break; case \"thread\": x.wakeup(1); "
       "break;\n"
       "  case \"function\": x(); break; case \"array\": x.append(x); x.sort(); x.clear(); break; } } catch (e) {}\n"
       "r = null; collectgarbage(); collectgarbage(); print(\"done\\n\");",
       "7\ndone\n", ""},
      {"CollectorDuringCallbacksAndMetamethodRecursion",
       "class A { function _tostring() { collectgarbage(); return \"A\"; } }\n"
       "local arr = []; for (local i = 0; i < 50; i++) { local t = {}; t.me <- t; arr.append(A()); }\n"
       "arr.sort(function(x, y) { collectgarbage(); return x.tostring() <=> y.tostring(); });\n"
       "local g = (function() { for (local i = 0; i < 3; i++) { collectgarbage(); yield i; } })(); foreach (v in g) "
       "print(v);\n"
       "local t = {}; for (local i = 0; i < 100; i++) { local c = {}; c.me <- c; t[i] <- c.weakref(); }\n"
       "foreach (k, v in t) collectgarbage(); print(\" \" + t.len() + \"\\n\");\n"
       "class B { function _cloned(o) { throw \"nope\"; } } C(@() clone B());\n"
       "class D { function _cloned(o) { clone this; } } C(@() clone D());\n"
       "class G { function _newmember(k, v, a, s) { this.newmember(k, v, a, s); } } C(@() G.newmember(\"x\", 1));\n"
       "class H { x = 1 } C(function() { foreach (k, v in H) delete H[k]; }); C(function() { foreach (k, v in H()) {} "
       "});",
       "012 100\ncaught nope\ncaught Native stack overflow\ncaught Native stack overflow\n"
       "caught attempt to delete a slot from a class\ncaught _nexti failed\n",
       ""},
      // Huge allocations are refused with an error instead of aborting the host.
      {"HugeAllocations",
       "C(@() array(1 << 30)); C(@() [].resize(0x7fffffff)); C(@() array(-1)); C(@() [].resize(-2147483647 - 1));\n"
       "C(@() format(\"%2147483647d\", 1)); C(@() format(\"%.2147483647f\", 1.0)); C(@() format(\"%s %s\", \"a\"));\n"
       "C(@() blob(-5));",
       "caught not enough memory\ncaught not enough memory\ncaught negative size\ncaught negative size\n"
       "caught width format too long\ncaught precision format too long\n"
       "caught not enough paramters for the given format string\ncaught cannot create blob with negative size\n",
       ""},
      // A blob written into itself: growing moves the buffer the bytes come from.
      {"BlobWrittenIntoItself",
       "local b = blob(4); for (local i = 0; i < 12; i++) b.writeblob(b); print(b.len() + \"\\n\");\n"
       "local c = blob(3); c.writen(7, 'b'); c.seek(1); c.writeblob(c); print(c.len() + \" \" + c[1] + c[2] + c[3]);",
       "8192\n4 700", ""},
      {"IndexesAtTheIntegerLimits",
       "local a = [1]; local m = -2147483647 - 1;\n"
       "C(@() a.insert(-1, 0)); C(@() a.insert(100, 0)); C(@() a.remove(-1)); C(@() a[-1]); C(@() \"abc\"[3]);\n"
       "C(@() \"abc\".slice(m)); C(@() [1].slice(0x7fffffff)); C(@() \"abc\".slice(2, 1));\n"
       "print(\"abc\".find(\"b\", m) + \"|\" + (m / -1) + \"|\" + (m % -1) + \"|\" + getstackinfos(0x7fffffff) + "
       "\"\\n\");",
       "caught index out of range\ncaught index out of range\ncaught idx out of range\n"
       "caught the index '-1' does not exist\ncaught the index '3' does not exist\n"
       "caught slice out of range\ncaught wrong indexes\ncaught wrong indexes\n"
       "(null : 0x(nil))|-2147483648|0|(null : 0x(nil))\n",
       ""},
      {"TableGrowth", "local t = {}; for (local i = 0; i < 200000; i++) t[i] <- i; print(t.len() + \"\\n\");",
       "200000\n", ""},
      // Self-referencing and very deep data: printing, releasing and collecting it.
      {"SelfReferences",
       "local t = {}; t.me <- t; local a = []; a.append(a); t.a <- a; a.append(t.weakref());\n"
       "print((t.tostring().len() > 0) + \" \" + collectgarbage() + \"\\n\");\n"
       "t = null; a = null; print(collectgarbage() + \"\\n\");",
       "true 0\n2\n", ""},
      {"DeepChainsAreReleasedAndCollected",
       "local a = []; for (local i = 0; i < 30000; i++) a = [a]; print(collectgarbage() + \" \"); a = null;\n"
       "local t = {}; t.s <- t; for (local i = 0; i < 30000; i++) t = {x = t}; t = null;\n"
       "class A { n = null; constructor(x) { n = x; } } local o = null; for (local i = 0; i < 30000; i++) o = A(o); o "
       "= null;\n"
       "local f = null; for (local i = 0; i < 30000; i++) { local g = f; f = function() { return g; }; } f = null;\n"
       "local c = class {}; for (local i = 0; i < 10000; i++) c = class extends c {}; c = null;\n"
       "local g = null; for (local i = 0; i < 10000; i++) { local h = g; g = (function() { yield h; })(); resume g; } "
       "g = null;\n"
       "local th = null; for (local i = 0; i < 2000; i++) { local h = th; th = newthread(function() { suspend(h); }); "
       "th.call(); } th = null;\n"
       "print(collectgarbage() + \"\\n\");",
       "0 1\n", ""},
      {"DeepDelegateChain",
       "local d = {}; for (local i = 0; i < 2000; i++) { local n = {}; n.setdelegate(d); d = n; }\n"
       "C(@() d.x); d = null; local p = {}, q = {}; p.setdelegate(q); C(@() q.setdelegate(p));",
       "caught too many nested delegates\ncaught delagate cycle\n", ""},
      // Containers changed while they are walked.
      {"TableChangedDuringForeach",
       "local t = {}; for (local i = 0; i < 100; i++) t[i] <- i;\n"
       "foreach (k, v in t) { delete t[k]; t[k + 1000] <- v; }\n"
       "local u = {a = 1, b = 2}; foreach (k, v in u) { u.clear(); for (local i = 0; i < 100; i++) u[i] <- i; }\n"
       "foreach (k, v in u) { for (local j = 0; j < 5000; j++) u[\"n\" + j] <- j; break; }\n"
       "foreach (k, v in u) u.rawdelete(k);\n"
       "print(t.len() + \"\\n\");",
       "100\n", ""},
      {"ArrayChangedDuringForeachAndCallbacks",
       "local a = [1, 2, 3, 4, 5]; foreach (i, v in a) a.resize(0);\n"
       "foreach (i, v in [1]) { a.append(i); }\n"
       "local b = [5, 4, 3, 2, 1]; C(@() b.sort(function(x, y) { b.clear(); return x <=> y; }));\n"
       "b = [5, 4, 3, 2, 1]; b.sort(function(x, y) { b.resize(100); return x <=> y; });\n"
       "b = [1, 2, 3]; b.apply(function(x) { b.clear(); return x; });\n"
       "local c = [1, 2, 3]; local m = c.map(function(x) { c.resize(10000); return x; });\n"
       "local d = [1, 2, 3]; local r = d.reduce(function(x, y) { d.pop(); return x + y; });\n"
       "local e = [1, 2, 3]; local f = e.filter(function(i, x) { e.clear(); return true; });\n"
       "local g = [1, 2, 3]; g.extend(g);\n"
       "print(a.len() + \" \" + b.len() + \" \" + m.len() + \" \" + r + \" \" + f.len() + \" \" + g.len() + \"\\n\");",
       "caught array resized during sort operation\n1 0 3 3 1 6\n", ""},
      {"ClassChangedDuringForeach",
       "class A { x = 1; y = 2 } foreach (k, v in A) A.newmember(\"z\" + k, v);\n"
       "A(); C(@() A.newmember(\"w\", 1)); C(function() { foreach (k, v in A) A.rawset(k, 0); });\n"
       "print(A.zx + \"\\n\");",
       "caught trying to modify a class that has already been instantiated\n1\n", ""},
      {"GeneratorOverContainerThatChanges",
       "local a = []; for (local i = 0; i < 100; i++) a.append(i);\n"
       "local g = function() { foreach (v in a) { a.clear(); yield v; } }(); foreach (v in g) print(v + \" \");\n"
       "local t = {a = 1}; local g2 = function() { foreach (k, v in t) yield k; }();\n"
       "resume g2; t.clear(); for (local i = 0; i < 1000; i++) t[i] <- i; foreach (v in g2) {}\n"
       "print(\"done\\n\");",
       "0 done\n", ""},
      // Coroutine misuse.
      {"GeneratorMisuse",
       "function g() { yield 1; } local x = g(); resume x; resume x; C(@() resume x);\n"
       "local y; y = (function() { yield resume y; })(); C(@() resume y);\n"
       "C(function() { local z = (function() { [1].map(function(v) { yield v; }); })(); resume z; });\n"
       "C(@() resume 1);",
       "caught resuming dead generator\ncaught resuming active generator\n"
       "caught trying to resume a 'null',only genenerator can be resumed\n"
       "caught trying to resume a 'integer',only genenerator can be resumed\n",
       ""},
      {"ThreadMisuse",
       "local t; t = newthread(function() { t.wakeup(1); }); C(@() t.call());\n"
       "local u; u = newthread(function() { u.call(); }); C(@() u.call());\n"
       "local v = newthread(function(x) { return suspend(x) * 2; }); v.call(3); C(@() v.call(1));\n"
       "print(v.wakeup(5) + \" \" + v.getstatus() + \"\\n\"); C(@() v.wakeup(1));\n"
       "local w = newthread(function() { local o = {}; o.setdelegate({_get = function(k) { ::suspend(1); }}); return "
       "o.x; });\n"
       "C(@() w.call()); C(@() newthread(print)); C(@() suspend(1));\n"
       "local e = newthread(function() { throw \"boom\"; }); C(@() e.call()); print(e.getstatus() + \"\\n\");\n"
       "C(@() v.call.call(1)); local s = newthread(function() { suspend(); }); s.call(); s = null; collectgarbage();",
       "caught cannot wakeup a running thread\ncaught cannot call a running thread\n"
       "caught cannot call a suspended thread\n10 idle\ncaught cannot wakeup a idle thread\n"
       "caught cannot suspend through native calls/metamethods\ncaught wrong parameter\n"
       "caught cannot suspend the main vm outside a thread\ncaught boom\nidle\ncaught wrong parameter\n",
       ""},
      // Pathological source text: nesting limits give compile errors, long flat input compiles.
      {"DeepParentheses", "local x = " + Repeat("(", 100000) + "1" + Repeat(")", 100000) + ";", "",
       "too many nested expressions or statements"},
      {"DeepBrackets", "local x = " + Repeat("[", 100000) + Repeat("]", 100000) + ";", "",
       "too many nested expressions or statements"},
      {"DeepBlocks", Repeat("{", 100000) + Repeat("}", 100000), "", "too many nested expressions or statements"},
      {"DeepUnary", "local x = " + Repeat("-", 100000) + "1;", "", "too many nested expressions or statements"},
      {"DeepFunctions", Repeat("function f() {", 30000) + Repeat("}", 30000), "",
       "too many nested expressions or statements"},
      {"DeepIfs", Repeat("if (1) ", 100000) + ";", "", "too many nested expressions or statements"},
      {"DeepTry", Repeat("try ", 50000) + ";" + Repeat(" catch(e) ;", 50000), "",
       "too many nested expressions or statements"},
      {"DeepTernary", "local x = 1" + Repeat("?1:1", 100000) + ";", "", "internal compiler error: too many locals"},
      {"TooManyLocals",
       [] {
         // Built by a lambda called on the spot, since each declaration needs a different name.
         std::string s;
         // Declares v0 to v299 in one scope. Each holds a place of its own for the rest of the
         // script, so the count passes the compiler's limit without any nesting.
         for (int i = 0; i < 300; i++) s += "local v" + std::to_string(i) + " = 0;\n";
         return s;
       }(),
       "", "internal compiler error: too many locals"},
      {"LongFlatExpression", "local x = 1" + Repeat("+1", 200000) + "; print(x + \"\\n\");", "200001\n", ""},
      {"LongStringLiteral", "local x = \"" + std::string(1000000, 'a') + "\"; print(x.len() + \"\\n\");", "1000000\n",
       ""},
      {"LongArrayLiteral", "local x = [" + Repeat("1,", 100000) + "1]; print(x.len() + \"\\n\");", "100001\n", ""},
      {"HugeNumberLiterals",
       "local a = " + std::string(100000, '9') + "; local b = 1." + std::string(100000, '9') +
           "e99999999999; print(a + \" \" + b + \"\\n\");",
       "-1 inf\n", ""},
      {"HugeHexLiteral", "local x = 0x" + std::string(1000, 'F') + ";", "", "too many digits for an Hex number"},
      {"GarbageBytes", std::string("local x = \"\0abc\"; \xff\xfe\x80", 20), "", "unfinished string"},
      {"UnterminatedComment", "/* " + std::string(1000, 'x'), "", "missing \"*/\" in comment"},
      {"PathologicalCompilestring",
       "C(@() compilestring(\"" + Repeat("(", 10000) +
           "\")); C(@() compilestring(\")\"));\n"
           "print(compilestring(\"return 1\\x00garbage\")() + \"\\n\");",
       "caught too many nested expressions or statements\ncaught expression expected, found ')'\n1\n", ""},
  };
}

// Gives each script a VM of its own, so damage done by one cannot show up in another. GoogleTest
// calls SetUp, then the test body, which uses Run, then TearDown.
class HostileTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Set before the print function is installed, so output has a target from the start.
    g_print = &printed;
    v = sq_open(1024);
    ASSERT_NE(v, nullptr);
    // Normal and error output go to the same function, so anything written as an error would also
    // show up in the compared text.
    sq_setprintfunc(v, PrintFunc, PrintFunc);
    sq_setcompilererrorhandler(v, CompileError);
    // The register functions add their entries to the table on top of the stack, so the root table
    // has to be there for all three calls and is popped afterwards. Only the blob, math and string
    // libraries are added to the built-in functions; scripts that need others would fail here.
    sq_pushroottable(v);
    sqstd_register_bloblib(v);
    sqstd_register_mathlib(v);
    sqstd_register_stringlib(v);
    sq_pop(v, 1);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp has failed, and then v is null. g_print is
    // cleared after the close, so anything printed while objects are released still has a target.
    if (v) sq_close(v);
    g_print = nullptr;
  }

  // Runs src; returns the final error text, or "" when it ran to its end.
  std::string Run(const std::string &src) {
    // Remembered so that the closure, the root table and the error value can be dropped together
    // at the end, whichever path was taken.
    SQInteger top = sq_gettop(v);
    std::string err;
    // With SQTrue a syntax error is reported to CompileError; the text is also kept as the last
    // error. The explicit size lets the source contain zero bytes.
    bool ok = SQ_SUCCEEDED(sq_compilebuffer(v, src.data(), (SQInteger)src.size(), "hostile", SQTrue));
    if (ok) {
      sq_pushroottable(v);
      // The flags ask for no result and no call of the error handler for the final error, which is
      // only stored for the code below.
      ok = SQ_SUCCEEDED(sq_call(v, 1, SQFalse, SQFalse));
    }
    if (!ok) {
      sq_getlasterror(v);
      // Stays in place when the error value is not a string, because sq_getstring then fails
      // without setting s. The caller gets a text it can compare in either case.
      const SQChar *s = "(not a string)";
      sq_getstring(v, -1, &s);
      // Copied before sq_settop removes the error value that keeps the characters alive.
      err = s;
    }
    // Restores the stack height, so Run can be called again on the same VM, as the test does.
    sq_settop(v, top);
    return err;
  }

  HSQUIRRELVM v = nullptr;
  // Collects the output of all runs until it is cleared.
  std::string printed;
};

TEST_P(HostileTest, EndsInAnErrorOrTheRightResult) {
  const Case &c = GetParam();
  // Cases that expect a compile error run bare, so the prelude cannot shift their positions.
  std::string err = Run(c.error.empty() ? kPrelude + c.src : c.src);
  EXPECT_EQ(err, c.error);
  // When an error is expected, whatever the script printed before it is not compared.
  if (c.error.empty()) { EXPECT_EQ(printed, c.output); }
  // The VM stays usable after whatever the script did.
  printed.clear();
  // A second script on the same VM, without the prelude. It would fail if the first had left a
  // broken stack, a stuck nesting count or an overwritten print function. `printed` has to be
  // empty beforehand, as the next line compares the whole text.
  EXPECT_EQ(Run("print(\"alive\")"), "");
  EXPECT_EQ(printed, "alive");
}

// Makes one test for each row, with the row's name instead of a running number, so a single script
// can be picked with a GoogleTest filter.
INSTANTIATE_TEST_SUITE_P(Scripts, HostileTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// Under a step budget (what the execution fuzzer runs with) every way of running forever ends
// in the budget's error, which no try catches; a script within the budget runs as usual.
TEST(StepBudget, EndsEveryEndlessScript) {
  // Each row loops through a different path of the VM: plain jumps, calls, a catch inside a loop,
  // a thread, a generator, a native sort callback and a metamethod. f calls itself in tail
  // position, so its stack need not grow, while g does grow it; its budget has to run out before
  // the stack does, or the error would be "stack overflow".
  const char *const endless[] = {
      "while (true) {}",
      "do {} while (1);",
      "for (;;) {}",
      "function f() { return f(); } f();",
      "function g(n) { return g(n + 1) + 1; } g(0);",
      "while (1) try { while (1) {} } catch (e) {}",
      "local t = newthread(function() { while (1) {} }); t.call();",
      "local g = (function() { while (1) yield 1; })(); foreach (v in g) {}",
      "[3, 1, 2].sort(function(a, b) { while (1) {} });",
      "local c = { function _get(k) { while (1) {} } }; local t = {}; t.setdelegate(c); t.x;",
  };
  for (const char *src : endless) {
    // A new VM for each script, because the one before has used up its budget.
    HSQUIRRELVM v = sq_open(1024);
    ASSERT_NE(v, nullptr);
    // The counter lives in the state shared by a VM and its threads, so a script cannot gain steps
    // by starting a new thread. It has to be set before the call.
    v->_sharedstate->_stepsleft = 10000;
    ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "budget", SQFalse))) << src;
    sq_pushroottable(v);
    // The call must fail even for the row whose script wraps its inner loop in try and catch
    // inside an outer endless loop; a catchable error would simply start the next round.
    EXPECT_TRUE(SQ_FAILED(sq_call(v, 1, SQFalse, SQFalse))) << src;
    sq_getlasterror(v);
    const SQChar *err = "";
    sq_getstring(v, -1, &err);
    // Copies the message while the VM still owns it. If the error were not a string, err would
    // still be "" and the comparison below would fail.
    std::string e = err;
    EXPECT_EQ(e, "execution budget exhausted") << src;
    sq_close(v);
  }
  // The second half checks the opposite: with the same budget a short script finishes and returns
  // its result.
  HSQUIRRELVM v = sq_open(1024);
  ASSERT_NE(v, nullptr);
  v->_sharedstate->_stepsleft = 10000;
  const char *src = "local s = 0; for (local i = 0; i < 100; i++) s += i; return s;";
  ASSERT_TRUE(SQ_SUCCEEDED(sq_compilebuffer(v, src, (SQInteger)strlen(src), "budget", SQFalse)));
  sq_pushroottable(v);
  // Asks for the return value this time, which leaves it on top of the stack for sq_getinteger.
  ASSERT_TRUE(SQ_SUCCEEDED(sq_call(v, 1, SQTrue, SQFalse)));
  SQInteger n = 0;
  sq_getinteger(v, -1, &n);
  // The sum of 0 to 99 is 99 * 100 / 2 = 4950.
  EXPECT_EQ(n, 4950);
  // At most 199 of the 10000 steps may be gone after 100 passes, so a pass has to cost fewer than
  // two steps on average. Charging for each instruction in the loop would break this.
  EXPECT_GT(v->_sharedstate->_stepsleft, 9800);
  sq_close(v);
}

}  // namespace
