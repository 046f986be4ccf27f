/* sqstubs.cpp - placeholder bodies for API functions not written yet. */
#include "squirrel.h"
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Gives the C API linkable bodies that ignore their arguments and either do nothing or return a
// constant: zero, a null pointer or OT_NULL. No stack is moved, no callback is run and no out
// parameter is written. Zero is SQ_OK in Squirrel, so an SQRESULT from here passes a SQ_SUCCEEDED
// test. C linkage matches functions by name alone, so a function defined in another source file
// must lose its body here, or the link fails on a duplicate symbol.
extern "C" HSQUIRRELVM sq_open(SQInteger initialstacksize) { return 0;}
extern "C" HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) { return 0;}
extern "C" void sq_seterrorhandler(HSQUIRRELVM v) {}
extern "C" void sq_close(HSQUIRRELVM v) {}
extern "C" void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) {}
// Null whatever sq_setforeignptr was given, as neither function keeps state.
extern "C" SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return 0;}
extern "C" void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {}
// The null pointer cannot be called, so a caller has to test it before printing through it.
extern "C" SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return 0;}
extern "C" SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return 0;}
// A native suspends its VM by returning this function's result; 0 reads as an ordinary return
// without a value.
extern "C" SQRESULT sq_suspendvm(HSQUIRRELVM v) { return 0;}
extern "C" SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool resumedret, SQBool retval, SQBool raiseerror, SQBool throwerror) { return 0;}
// Zero is the idle state in Squirrel's numbering, so a VM is reported as neither running nor
// suspended.
extern "C" SQInteger sq_getvmstate(HSQUIRRELVM v) { return 0;}
extern "C" SQInteger sq_getversion(void) { return 0;}
// Reports success without calling read or pushing a closure, so a following sq_call has no
// compiled function to run.
extern "C" SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename, SQBool raiseerror) { return 0;}
extern "C" SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename, SQBool raiseerror) { return 0;}
extern "C" void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) {}
extern "C" void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) {}
extern "C" void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) {}
extern "C" void sq_push(HSQUIRRELVM v, SQInteger idx) {}
extern "C" void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop) {}
extern "C" void sq_poptop(HSQUIRRELVM v) {}
extern "C" void sq_remove(HSQUIRRELVM v, SQInteger idx) {}
// With a top of 0, SystemDate fails its `> 1` test and uses the current time.
extern "C" SQInteger sq_gettop(HSQUIRRELVM v) { return 0;}
extern "C" void sq_settop(HSQUIRRELVM v, SQInteger newtop) {}
extern "C" SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) { return 0;}
// Zero means equal, whatever the two topmost values are.
extern "C" SQInteger sq_cmp(HSQUIRRELVM v) { return 0;}
extern "C" void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) {}
// Null stands in place of a block of size bytes, so the result must be tested before anything is
// written through it.
extern "C" SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) { return 0;}
extern "C" void sq_newtable(HSQUIRRELVM v) {}
extern "C" void sq_newtableex(HSQUIRRELVM v, SQInteger initialcapacity) {}
extern "C" void sq_newarray(HSQUIRRELVM v, SQInteger size) {}
extern "C" void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {}
// sqstd_addfuncs calls this for each row; the count and mask are dropped here, so no argument
// check results from them.
extern "C" SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask) { return 0;}
extern "C" SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len) {}
extern "C" void sq_pushfloat(HSQUIRRELVM v, SQFloat f) {}
extern "C" void sq_pushinteger(HSQUIRRELVM v, SQInteger n) {}
extern "C" void sq_pushbool(HSQUIRRELVM v, SQBool b) {}
extern "C" void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) {}
extern "C" void sq_pushnull(HSQUIRRELVM v) {}
// OT_NULL is named instead of 0 because the return type is an enum, to which C++ does not convert
// an integer implicitly.
extern "C" SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return OT_NULL;}
extern "C" SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQBool sq_instanceof(HSQUIRRELVM v) { return 0;}
extern "C" SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) { return 0;}
// The void return gives no sign that *b was left alone, so the caller reads back whatever it
// stored there before.
extern "C" void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {}
// Returns success with *c unwritten; SystemGetenv and its neighbours start their pointers at
// nullptr and would still hold that afterwards.
extern "C" SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c) { return 0;}
// *i keeps the caller's initial value: in SystemDate that would be 0 for the time and 'l' for the
// kind.
extern "C" SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i) { return 0;}
extern "C" SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f) { return 0;}
extern "C" SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b) { return 0;}
extern "C" SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread) { return 0;}
extern "C" SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p) { return 0;}
extern "C" SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag) { return 0;}
extern "C" SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) { return 0;}
extern "C" SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag) { return 0;}
extern "C" void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {}
extern "C" SQChar * sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) { return 0;}
extern "C" SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi) { return 0;}
extern "C" SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams, SQUnsignedInteger *nfreevars) { return 0;}
extern "C" SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name) { return 0;}
extern "C" SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) { return 0;}
// The type tag is not compared and *p is not set, so success here says nothing about the class of
// the instance.
extern "C" SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag) { return 0;}
extern "C" SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) { return 0;}
extern "C" SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) { return 0;}
extern "C" SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" void sq_weakref(HSQUIRRELVM v, SQInteger idx) {}
extern "C" SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) { return 0;}
extern "C" SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE *handle) { return 0;}
extern "C" SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) { return 0;}
extern "C" SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) { return 0;}
// Nothing is pushed, so a relative index used afterwards counts from the old top, not from the
// root table.
extern "C" void sq_pushroottable(HSQUIRRELVM v) {}
extern "C" void sq_pushregistrytable(HSQUIRRELVM v) {}
extern "C" void sq_pushconsttable(HSQUIRRELVM v) {}
extern "C" SQRESULT sq_setroottable(HSQUIRRELVM v) { return 0;}
extern "C" SQRESULT sq_setconsttable(HSQUIRRELVM v) { return 0;}
// Squirrel's sq_newslot pops the key and value, which is what keeps the target at -3 for each row
// of sqstd_addfuncs. Here neither the pushes nor this call move the stack, so the loop still
// balances.
extern "C" SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return 0;}
extern "C" SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) { return 0;}
extern "C" SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) { return 0;}
// Success normally means the key was found and its value pushed; here it is returned for any key
// and the stack stays as it was.
extern "C" SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) { return 0;}
extern "C" SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return 0;}
extern "C" SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) { return 0;}
extern "C" SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) { return 0;}
extern "C" SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) { return 0;}
extern "C" SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) { return 0;}
extern "C" SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) { return 0;}
extern "C" SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) { return 0;}
// Iteration loops normally stop when this call fails. A loop that tests only SQ_SUCCEEDED does not
// end on a constant 0.
extern "C" SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) { return 0;}
extern "C" SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) { return 0;}
// The closure is not run, and no result is pushed even when retval is true, so a caller must not
// read one from the top.
extern "C" SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) { return 0;}
extern "C" SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) { return 0;}
extern "C" const SQChar * sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) { return 0;}
extern "C" SQRESULT sq_getcallee(HSQUIRRELVM v) { return 0;}
extern "C" const SQChar * sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) { return 0;}
// Natives return this value directly, as SystemRemove does. Squirrel signals an error with a
// negative number, so 0 reads as a normal return without a value and err is lost.
extern "C" SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err) { return 0;}
extern "C" SQRESULT sq_throwobject(HSQUIRRELVM v) { return 0;}
extern "C" void sq_reseterror(HSQUIRRELVM v) {}
extern "C" void sq_getlasterror(HSQUIRRELVM v) {}
// *po is untouched, so an uninitialised HSQOBJECT stays uninitialised despite the success code.
extern "C" SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po) { return 0;}
extern "C" void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) {}
extern "C" void sq_addref(HSQUIRRELVM v, HSQOBJECT *po) {}
extern "C" SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po) { return 0;}
extern "C" SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT *po) { return 0;}
// Does not set the object to null; a caller that relies on this for initialisation keeps the old
// contents.
extern "C" void sq_resetobject(HSQOBJECT *po) {}
extern "C" const SQChar * sq_objtostring(const HSQOBJECT *o) { return 0;}
extern "C" SQBool sq_objtobool(const HSQOBJECT *o) { return 0;}
extern "C" SQInteger sq_objtointeger(const HSQOBJECT *o) { return 0;}
extern "C" SQFloat sq_objtofloat(const HSQOBJECT *o) { return 0;}
extern "C" SQUserPointer sq_objtouserpointer(const HSQOBJECT *o) { return 0;}
extern "C" SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag) { return 0;}
extern "C" SQInteger sq_collectgarbage(HSQUIRRELVM v) { return 0;}
extern "C" SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) { return 0;}
extern "C" SQRESULT sq_writeclosure(HSQUIRRELVM vm, SQWRITEFUNC writef, SQUserPointer up) { return 0;}
extern "C" SQRESULT sq_readclosure(HSQUIRRELVM vm, SQREADFUNC readf, SQUserPointer up) { return 0;}
extern "C" void * sq_malloc(SQUnsignedInteger size) { return 0;}
// Returns null without copying or freeing p, so the old block still belongs to the caller, who
// loses it by overwriting the only pointer with the result.
extern "C" void * sq_realloc(void *p, SQUnsignedInteger oldsize, SQUnsignedInteger newsize) { return 0;}
// Frees nothing, which matches sq_malloc and sq_realloc: they hand out no memory.
extern "C" void sq_free(void *p, SQUnsignedInteger size) {}
// Stack walks raise level until this call fails; with 0 every level appears to exist, and si is
// not filled.
extern "C" SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si) { return 0;}
extern "C" void sq_setdebughook(HSQUIRRELVM v) {}
extern "C" void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) {}
