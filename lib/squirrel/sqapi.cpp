/* sqapi.cpp - the public C API over the VM: stack access, value creation
 * and inspection, tables/arrays/classes, calls, errors, handles, memory.
 * Each function keeps the stack effect and error texts of the 3.0.4 API. */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include "sqarray.h"
#include "sqbaselib.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqcompiler.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

// Index 1 is the first slot of the current frame and negative indices count down from the top.
// With _stackbase 10, index 3 gives absolute slot 12, and -1 gives the top. The result refers to
// the slot, not to a value, so a function that pops, pushes or runs script code before it has
// finished with the value copies it into an SQObjectPtr first.
static SQObjectPtr &stack_get(HSQUIRRELVM v, SQInteger idx) {
  return idx >= 0 ? v->GetAt(idx + v->_stackbase - 1) : v->GetUp(idx);
}

// SQ_ERROR is returned as a plain integer so that callers such as sq_getsize, whose result is a
// number, can pass it straight on.
static SQInteger sq_aux_invalidtype(HSQUIRRELVM v, SQObjectType type) {
  v->Raise_Error("unexpected type %s", sqo_typename(type));
  return SQ_ERROR;
}

// The value is turned into text first, and oval holds that string while Raise_Error formats it.
// The precision in the format keeps at most 50 characters of it, so a long string cannot flood the
// message.
static SQRESULT wrongtype(HSQUIRRELVM v, const SQObjectPtr &o, const char *expected) {
  SQObjectPtr oval(v->PrintObjVal(o));
  v->Raise_Error("wrong argument type, expected '%s' got '%.50s'", expected, _stringval(oval));
  return SQ_ERROR;
}

// The macro contains a return, so it fits only functions that return SQRESULT and have nothing to
// undo at that point. Afterwards o points at the stack slot itself and holds no reference of its
// own.
#define _GETSAFE_OBJ(v, idx, type, o)                           \
  {                                                             \
    if (!sq_aux_gettypedarg(v, idx, type, &o)) return SQ_ERROR; \
  }

// The out pointer is set before the type test, so it names the slot even when the result is false.
// The error has been raised by then and the caller only has to return SQ_ERROR.
static bool sq_aux_gettypedarg(HSQUIRRELVM v, SQInteger idx, SQObjectType type, SQObjectPtr **o) {
  *o = &stack_get(v, idx);
  if (sq_type(**o) != type) {
    wrongtype(v, **o, sqo_typename(type));
    return false;
  }
  return true;
}

/* Runs f; an allocation failure anywhere inside (std::bad_alloc, or the
 * std::length_error of a container asked for more than it can hold) unwinds
 * the VM to the state it had on entry and becomes the script error
 * "not enough memory". */
template <typename F>
static SQRESULT sq_guarded(HSQUIRRELVM v, F f) {
  // These values describe the VM on entry: call depth, trap count, stack top and base, and
  // metamethod nesting. They are taken before f runs because the handler below can only cut back
  // to what was recorded here.
  size_t depth = v->_callsstack.size();
  size_t ntraps = v->_etraps.size();
  SQInteger top = v->_top, base = v->_stackbase, nmeta = v->_nmetamethodscall;
  try {
    // Two try blocks are needed because an exception thrown from a handler is not seen by the
    // other handlers of the same try. The inner one turns length_error into bad_alloc, and the
    // outer one then catches both kinds.
    try {
      return f();
    } catch (const std::length_error &) { throw std::bad_alloc(); }
  } catch (const std::bad_alloc &) {
    // Frames entered since the snapshot are left from the innermost outwards. CloseOuters comes
    // first in each round, while _stackbase still belongs to the frame being left, so that
    // captured variables are detached before their slots go.
    while (v->_callsstack.size() > depth) {
      v->CloseOuters(v->_stackbase);
      v->LeaveFrame();
    }
    while (v->_etraps.size() > ntraps) v->_etraps.pop_back();
    // Slots above the old top are set to null so that they give up their references now. Merely
    // lowering _top would keep those objects alive until something overwrote the slots.
    for (SQInteger i = top; i < v->_top; i++) v->_stack[i].Null();
    v->_top = top;
    v->_stackbase = base;
    v->_nmetamethodscall = nmeta;
    // A run that was unwound cannot be woken again, so the VM must not go on reporting itself as
    // suspended.
    v->_suspended = false;
    v->Raise_Error("not enough memory");
    return SQ_ERROR;
  }
}

/* ---------- VM ---------- */

extern "C" HSQUIRRELVM sq_open(SQInteger initialstacksize) {
  // The shared state has to be initialised before a VM is built on it. It holds what all VMs of
  // the group have in common, such as the registry, the constant table, the default delegates and
  // the print functions.
  SQSharedState *ss = new SQSharedState;
  ss->Init();
  SQVM *v = new SQVM(ss);
  ss->_root_vm = v;
  // The reference is counted by hand before Init runs, so a temporary SQObjectPtr to the VM that
  // comes and goes cannot bring the count to zero.
  v->_uiRef++;
  v->Init(nullptr, initialstacksize);
  // The root table is on the stack just for sq_base_register and is popped again before the host
  // gets the VM.
  sq_pushroottable(v);
  sq_base_register(v);
  sq_pop(v, 1);
  return v;
}

// The new thread shares the friend's shared state but has its own stack. Its reference lies on
// friendvm's stack; the returned pointer adds none, so a host that wants to keep the thread must
// leave it there or take a handle with sq_addref.
extern "C" HSQUIRRELVM sq_newthread(HSQUIRRELVM friendvm, SQInteger initialstacksize) {
  SQSharedState *ss = _ss(friendvm);
  SQVM *v = new SQVM(ss);
  // This reference holds the new VM while Init runs and until the Push below has stored one on the
  // friend's stack.
  SQObjectPtr keep(v);
  v->Init(friendvm, initialstacksize);
  friendvm->Push(keep);
  return v;
}

extern "C" SQInteger sq_getvmstate(HSQUIRRELVM v) {
  // The flag is tested first because a suspended VM still has its call frames and would otherwise
  // be reported as running.
  if (v->_suspended) return SQ_VMSTATE_SUSPENDED;
  if (!v->_callsstack.empty()) return SQ_VMSTATE_RUNNING;
  return SQ_VMSTATE_IDLE;
}

// The handler is taken from the top of the stack and popped; null removes the current one. A value
// of another type is left on the stack and changes nothing. The assignment precedes the Pop
// because o is a plain SQObject that holds no reference.
extern "C" void sq_seterrorhandler(HSQUIRRELVM v) {
  SQObject o = stack_get(v, -1);
  if (sq_type(o) == OT_CLOSURE || sq_type(o) == OT_NATIVECLOSURE || sq_type(o) == OT_NULL) {
    v->_errorhandler = o;
    v->Pop();
  }
}

// One hook is active at a time: setting the native one clears the script one, and sq_setdebughook
// does the reverse. _debughook is the combined flag and must be updated with them; a null hook
// turns it off.
extern "C" void sq_setnativedebughook(HSQUIRRELVM v, SQDEBUGHOOK hook) {
  v->_debughook_native = hook;
  v->_debughook_closure.Null();
  v->_debughook = hook != nullptr;
}

extern "C" void sq_setdebughook(HSQUIRRELVM v) {
  SQObject o = stack_get(v, -1);
  if (sq_type(o) == OT_CLOSURE || sq_type(o) == OT_NATIVECLOSURE || sq_type(o) == OT_NULL) {
    v->_debughook_closure = o;
    v->_debughook_native = nullptr;
    // Null is accepted as a way to switch hooking off, so the flag follows the type of the value
    // and not the mere fact of the call.
    v->_debughook = sq_type(o) != OT_NULL;
    v->Pop();
  }
}

// Just the shared state of v is used, so any VM of the group will do as the argument. Threads made
// by sq_newthread live on the same shared state, so their handles must not be used afterwards
// either.
extern "C" void sq_close(HSQUIRRELVM v) {
  SQSharedState *ss = _ss(v);
  delete ss;
}

extern "C" SQInteger sq_getversion() { return SQUIRREL_VERSION_NUMBER; }

extern "C" void sq_setforeignptr(HSQUIRRELVM v, SQUserPointer p) { v->_foreignptr = p; }
extern "C" SQUserPointer sq_getforeignptr(HSQUIRRELVM v) { return v->_foreignptr; }

// Both functions are stored in the shared state, so a change made through one VM applies to its
// threads as well. The foreign pointer above is different: it belongs to a single VM.
extern "C" void sq_setprintfunc(HSQUIRRELVM v, SQPRINTFUNCTION printfunc, SQPRINTFUNCTION errfunc) {
  _ss(v)->_printfunc = printfunc;
  _ss(v)->_errorfunc = errfunc;
}
extern "C" SQPRINTFUNCTION sq_getprintfunc(HSQUIRRELVM v) { return _ss(v)->_printfunc; }
extern "C" SQPRINTFUNCTION sq_geterrorfunc(HSQUIRRELVM v) { return _ss(v)->_errorfunc; }

/* ---------- compiler ---------- */

extern "C" SQRESULT sq_compile(HSQUIRRELVM v, SQLEXREADFUNC read, SQUserPointer p, const SQChar *sourcename,
                               SQBool raiseerror) {
  // Compiling allocates throughout, so it runs under sq_guarded. On success a closure over the
  // compiled prototype is pushed; on failure nothing is. raiseerror is handed to the compiler, and
  // the debug information setting is read anew at each call.
  return sq_guarded(v, [&]() -> SQRESULT {
    SQObjectPtr o;
    if (sqc_compile(v, read, p, sourcename, o, raiseerror ? true : false, _ss(v)->_debuginfo)) {
      v->Push(SQObjectPtr(SQClosure::Create(_ss(v), _funcproto(o))));
      return SQ_OK;
    }
    return SQ_ERROR;
  });
}

// A read cursor over a memory buffer. ptr is the index of the next byte, and the buffer is
// borrowed, so it must stay valid until sq_compilebuffer returns.
struct BufState {
  const SQChar *buf;
  SQInteger ptr;
  SQInteger size;
};

// The lexer's read callback: one byte per call, and 0 at the end. With size 2, the calls at ptr 0
// and 1 give the two bytes and the call at ptr 2 gives 0. A NUL byte inside the buffer therefore
// looks the same as the end.
static SQInteger buf_lexfeed(SQUserPointer file) {
  BufState *buf = (BufState *)file;
  if (buf->size < (buf->ptr + 1)) return 0;
  // Going through unsigned char keeps bytes above 127 positive: 0xE9 is passed on as 233, not as
  // -23 where char is signed.
  return (SQInteger)(unsigned char)buf->buf[buf->ptr++];
}

extern "C" SQRESULT sq_compilebuffer(HSQUIRRELVM v, const SQChar *s, SQInteger size, const SQChar *sourcename,
                                     SQBool raiseerror) {
  BufState buf;
  buf.buf = s;
  buf.size = size;
  buf.ptr = 0;
  return sq_compile(v, buf_lexfeed, &buf, sourcename, raiseerror);
}

// The setting lives in the shared state and is read by sq_compile, so it affects what is compiled
// afterwards, on any thread of the group, and leaves existing functions as they are.
extern "C" void sq_enabledebuginfo(HSQUIRRELVM v, SQBool enable) { _ss(v)->_debuginfo = enable ? true : false; }
extern "C" void sq_notifyallexceptions(HSQUIRRELVM v, SQBool enable) {
  _ss(v)->_notifyallexceptions = enable ? true : false;
}
extern "C" void sq_setcompilererrorhandler(HSQUIRRELVM v, SQCOMPILERERROR f) { _ss(v)->_compilererrorhandler = f; }

/* ---------- stack ---------- */

extern "C" void sq_push(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx);
  v->Push(o);
}
// Popping stops at the base of the current frame, so a count that is too large empties this frame
// and cannot reach into the caller's values.
extern "C" void sq_pop(HSQUIRRELVM v, SQInteger nelemstopop) {
  for (SQInteger i = 0; i < nelemstopop && v->_top > v->_stackbase; i++) v->Pop();
}
extern "C" void sq_poptop(HSQUIRRELVM v) {
  if (v->_top > v->_stackbase) v->Pop();
}
extern "C" void sq_remove(HSQUIRRELVM v, SQInteger idx) { v->Remove(idx); }
extern "C" SQInteger sq_gettop(HSQUIRRELVM v) { return v->_top - v->_stackbase; }
// Going from 5 values to 3 pops two; going from 2 to 4 pushes two nulls, since top++ compares 2
// and then 3 with 4. A negative newtop just empties the frame, because sq_pop stops at its base.
extern "C" void sq_settop(HSQUIRRELVM v, SQInteger newtop) {
  SQInteger top = sq_gettop(v);
  if (top > newtop)
    sq_pop(v, top - newtop);
  else
    while (top++ < newtop) sq_pushnull(v);
}
// nsize counts slots beyond the current top, while GrowStack is given the absolute size needed.
// The top does not move, so this makes room without adding values.
extern "C" SQRESULT sq_reservestack(HSQUIRRELVM v, SQInteger nsize) {
  if (v->_top + nsize > v->_stacksize) v->GrowStack(v->_top + nsize);
  return SQ_OK;
}

// The top value is compared with the one under it, so a positive result means that the top is the
// greater. A comparison that fails also yields 0. Both values stay on the stack.
extern "C" SQInteger sq_cmp(HSQUIRRELVM v) {
  SQInteger res;
  SQObjectPtr a = stack_get(v, -1), b = stack_get(v, -2);
  if (!v->ObjCmp(a, b, res)) return 0;
  return res;
}

// Despite the name, the value stays on src's stack too: both stacks then refer to the same object.
extern "C" void sq_move(HSQUIRRELVM dest, HSQUIRRELVM src, SQInteger idx) {
  SQObjectPtr o = stack_get(src, idx);
  dest->Push(o);
}

/* ---------- object creation ---------- */

extern "C" SQUserPointer sq_newuserdata(HSQUIRRELVM v, SQUnsignedInteger size) {
  SQUserData *ud = SQUserData::Create(_ss(v), (SQInteger)size);
  v->Push(SQObjectPtr(ud));
  // The payload belongs to the userdata object. The pointer is good for as long as something
  // refers to that object, which at first is just the stack slot pushed here.
  return ud->_payload;
}

extern "C" void sq_newtable(HSQUIRRELVM v) { v->Push(SQObjectPtr(SQTable::Create(_ss(v), 0))); }
extern "C" void sq_newtableex(HSQUIRRELVM v, SQInteger initialcapacity) {
  v->Push(SQObjectPtr(SQTable::Create(_ss(v), initialcapacity)));
}
extern "C" void sq_newarray(HSQUIRRELVM v, SQInteger size) {
  // The function has no result through which to report an error, so it brings the size into range:
  // -5 gives an empty array, and a size above the limit gives one of exactly SQ_MAX_ARRAY_SIZE.
  // sq_arrayresize raises an error in both cases.
  if (size < 0) size = 0;
  if (size > SQ_MAX_ARRAY_SIZE) size = SQ_MAX_ARRAY_SIZE;
  v->Push(SQObjectPtr(SQArray::Create(_ss(v), size)));
}

// With hasbase, the base class is taken from the top of the stack and replaced by the new class.
// If that value is not a class it stays where it is and nothing is created.
extern "C" SQRESULT sq_newclass(HSQUIRRELVM v, SQBool hasbase) {
  SQClass *baseclass = nullptr;
  if (hasbase) {
    SQObjectPtr &base = stack_get(v, -1);
    if (sq_type(base) != OT_CLASS) return sq_throwerror(v, "invalid base type");
    baseclass = _class(base);
  }
  // The stack may hold the only reference to the base class. This one keeps it alive while the new
  // class is built from it and the slot is popped.
  SQObjectPtr keepbase(baseclass ? SQObjectPtr(baseclass) : SQObjectPtr());
  SQClass *newclass = SQClass::Create(_ss(v), baseclass);
  SQObjectPtr nc(newclass);
  if (baseclass) v->Pop();
  v->Push(nc);
  return SQ_OK;
}

// The instance is expected on top with the class directly beneath it. Both are left on the stack.
extern "C" SQBool sq_instanceof(HSQUIRRELVM v) {
  SQObjectPtr &inst = stack_get(v, -1);
  SQObjectPtr &cl = stack_get(v, -2);
  if (sq_type(inst) != OT_INSTANCE || sq_type(cl) != OT_CLASS) return (SQBool)sq_throwerror(v, "invalid param type");
  return _instance(inst)->InstanceOf(_class(cl)) ? SQTrue : SQFalse;
}

// idx is resolved while the value is still on top, so an array lying directly beneath the value
// has index -2. The value is popped only after it has been appended; on an error it remains.
extern "C" SQRESULT sq_arrayappend(HSQUIRRELVM v, SQInteger idx) {
  sq_aux_paramscheck(v, 2);
  SQObjectPtr *arr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  if (_array(*arr)->Size() >= SQ_MAX_ARRAY_SIZE) return sq_throwerror(v, "not enough memory");
  _array(*arr)->Append(v->Top());
  v->Pop();
  return SQ_OK;
}

extern "C" SQRESULT sq_arraypop(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr *arr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  if (_array(*arr)->Size() > 0) {
    // arr points into the stack, which the Push below changes. This copy gives a stable way to the
    // array and keeps it alive for the Pop that follows.
    SQObjectPtr a = *arr;
    if (pushval != 0) v->Push(_array(a)->_values.back());
    _array(a)->Pop();
    return SQ_OK;
  }
  return sq_throwerror(v, "empty array");
}

// New elements are null when the array grows; shrinking drops elements from the end. Both limits
// are tested before Resize, so an error leaves the array unchanged.
extern "C" SQRESULT sq_arrayresize(HSQUIRRELVM v, SQInteger idx, SQInteger newsize) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr *arr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  if (newsize >= 0) {
    if (newsize > SQ_MAX_ARRAY_SIZE) return sq_throwerror(v, "not enough memory");
    _array(*arr)->Resize(newsize, SQObjectPtr());
    return SQ_OK;
  }
  return sq_throwerror(v, "negative size");
}

extern "C" SQRESULT sq_arrayreverse(HSQUIRRELVM v, SQInteger idx) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr *o;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, o);
  auto &vals = _array(*o)->_values;
  // j is one past the right-hand element, which avoids computing size - 1 on an empty array. With
  // four elements the pairs 0 and 3, then 1 and 2 are swapped, and at i = 2, j = 2 the loop ends.
  // The middle element of an odd count is not touched.
  for (size_t i = 0, j = vals.size(); i + 1 < j; i++, j--) std::swap(vals[i], vals[j - 1]);
  return SQ_OK;
}

extern "C" SQRESULT sq_arrayremove(HSQUIRRELVM v, SQInteger idx, SQInteger itemidx) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr *arr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  return _array(*arr)->Remove(itemidx) ? SQ_OK : sq_throwerror(v, "index out of range");
}

extern "C" SQRESULT sq_arrayinsert(HSQUIRRELVM v, SQInteger idx, SQInteger destpos) {
  sq_aux_paramscheck(v, 1);
  SQObjectPtr *arr;
  _GETSAFE_OBJ(v, idx, OT_ARRAY, arr);
  // The value is popped whether or not the position was accepted. The message set by sq_throwerror
  // is unaffected, because it is kept in _lasterror and not on the stack.
  SQRESULT ret = _array(*arr)->Insert(destpos, v->Top()) ? SQ_OK : sq_throwerror(v, "index out of range");
  v->Pop();
  return ret;
}

// Free variables are taken from the top downwards. If a is pushed and then b, with nfreevars 2,
// _outervalues[0] is b and _outervalues[1] is a. The caller must have pushed at least nfreevars
// values.
extern "C" void sq_newclosure(HSQUIRRELVM v, SQFUNCTION func, SQUnsignedInteger nfreevars) {
  SQNativeClosure *nc = SQNativeClosure::Create(_ss(v), func, (SQInteger)nfreevars);
  SQObjectPtr ncp(nc);
  for (SQUnsignedInteger i = 0; i < nfreevars; i++) {
    nc->_outervalues[i] = v->Top();
    v->Pop();
  }
  v->Push(ncp);
}

// Either out pointer may be null. A script closure gives its real parameter count, while a native
// closure gives the number stored by sq_setparamscheck, which is a checking rule and not a count
// read from the function.
extern "C" SQRESULT sq_getclosureinfo(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger *nparams,
                                      SQUnsignedInteger *nfreevars) {
  SQObject o = stack_get(v, idx);
  if (sq_type(o) == OT_CLOSURE) {
    SQClosure *c = _closure(o);
    SQFunctionProto *proto = c->_function;
    if (nparams) *nparams = (SQUnsignedInteger)proto->nparams();
    if (nfreevars) *nfreevars = (SQUnsignedInteger)proto->_outervalues.size();
    return SQ_OK;
  } else if (sq_type(o) == OT_NATIVECLOSURE) {
    SQNativeClosure *c = _nativeclosure(o);
    if (nparams) *nparams = (SQUnsignedInteger)c->_nparamscheck;
    if (nfreevars) *nfreevars = c->_noutervalues;
    return SQ_OK;
  }
  return sq_throwerror(v, "the object is not a closure");
}

extern "C" SQRESULT sq_getclosurename(HSQUIRRELVM v, SQInteger idx) {
  SQObject o = stack_get(v, idx);
  if (sq_type(o) == OT_CLOSURE) {
    v->Push(_closure(o)->_function->_name);
    return SQ_OK;
  }
  if (sq_type(o) == OT_NATIVECLOSURE) {
    // A native closure's name need not be a string, so a caller has to check the type of the
    // pushed value before reading it as text, as sq_stackinfos does.
    v->Push(_nativeclosure(o)->_name);
    return SQ_OK;
  }
  return sq_throwerror(v, "the target is not a closure");
}

extern "C" SQRESULT sq_setnativeclosurename(HSQUIRRELVM v, SQInteger idx, const SQChar *name) {
  SQObject o = stack_get(v, idx);
  if (sq_type(o) == OT_NATIVECLOSURE) {
    _nativeclosure(o)->_name = sqs_str(_ss(v), name ? name : "");
    return SQ_OK;
  }
  return sq_throwerror(v, "the object is not a nativeclosure");
}

// The native closure is expected on top of the stack and stays there, so that it can be named or
// stored next. A null typemask removes the type checks and leaves just the count.
extern "C" SQRESULT sq_setparamscheck(HSQUIRRELVM v, SQInteger nparamscheck, const SQChar *typemask) {
  SQObject o = stack_get(v, -1);
  if (sq_type(o) != OT_NATIVECLOSURE) return sq_throwerror(v, "native closure expected");
  SQNativeClosure *nc = _nativeclosure(o);
  nc->_nparamscheck = nparamscheck;
  if (typemask) {
    std::vector<SQInteger> res;
    bool ok;
    sqv_typemask_from_string(typemask, res, ok);
    if (!ok) return sq_throwerror(v, "invalid typemask");
    nc->_typecheck = res;
  } else {
    nc->_typecheck.clear();
  }
  // With this special value the count comes from the mask, which has one entry per parameter: a
  // mask such as "tsn" gives 3. It must follow the parsing, since _typecheck holds its new
  // contents only then.
  if (nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
  return SQ_OK;
}

// The environment is on top of the stack and is replaced by a new closure bound to it. The
// original closure is cloned, not changed, so other users of it keep their own this.
extern "C" SQRESULT sq_bindenv(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx);
  if (sq_type(o) != OT_CLOSURE && sq_type(o) != OT_NATIVECLOSURE)
    return sq_throwerror(v, "the target is not a closure");
  SQObjectPtr env = stack_get(v, -1);
  if (sq_type(env) != OT_TABLE && sq_type(env) != OT_CLASS && sq_type(env) != OT_INSTANCE)
    return sq_throwerror(v, "invalid environment");
  // The closure stores a weak reference, so binding does not keep the environment alive. A strong
  // one would form a cycle whenever the closure is stored in the object it is bound to.
  SQObjectPtr w(_refcounted(env)->GetWeakRef(sq_type(env)));
  SQObjectPtr ret;
  if (sq_type(o) == OT_CLOSURE) {
    SQClosure *c = _closure(o)->Clone();
    c->_env = w;
    ret = SQObjectPtr(c);
  } else {
    SQNativeClosure *c = _nativeclosure(o)->Clone();
    c->_env = w;
    ret = SQObjectPtr(c);
  }
  v->Pop();
  v->Push(ret);
  return SQ_OK;
}

extern "C" SQRESULT sq_clear(HSQUIRRELVM v, SQInteger idx) {
  SQObject o = stack_get(v, idx);
  switch (sq_type(o)) {
    case OT_TABLE: _table(o)->Clear(); break;
    case OT_ARRAY: _array(o)->_values.clear(); break;
    default: return sq_throwerror(v, "clear only works on table and array");
  }
  return SQ_OK;
}

extern "C" void sq_pushroottable(HSQUIRRELVM v) { v->Push(v->_roottable); }
extern "C" void sq_pushregistrytable(HSQUIRRELVM v) { v->Push(_ss(v)->_registry); }
extern "C" void sq_pushconsttable(HSQUIRRELVM v) { v->Push(_ss(v)->_consts); }

// The root table belongs to this VM alone, and null is accepted. The constant table set by
// sq_setconsttable below is in the shared state, so that change reaches all threads, and there
// just a table will do.
extern "C" SQRESULT sq_setroottable(HSQUIRRELVM v) {
  SQObject o = stack_get(v, -1);
  if (sq_type(o) == OT_TABLE || sq_type(o) == OT_NULL) {
    v->_roottable = o;
    v->Pop();
    return SQ_OK;
  }
  return sq_throwerror(v, "ivalid type");
}

extern "C" SQRESULT sq_setconsttable(HSQUIRRELVM v) {
  SQObject o = stack_get(v, -1);
  if (sq_type(o) == OT_TABLE) {
    _ss(v)->_consts = o;
    v->Pop();
    return SQ_OK;
  }
  return sq_throwerror(v, "ivalid type, expected table");
}

// A null pointer pushes the null value and not a string. A length of -1 means that s ends at its
// NUL; an explicit length allows text that is not terminated.
extern "C" void sq_pushstring(HSQUIRRELVM v, const SQChar *s, SQInteger len) {
  if (s)
    v->Push(sqs_str(_ss(v), s, len));
  else
    v->Push(SQObjectPtr());
}
extern "C" void sq_pushinteger(HSQUIRRELVM v, SQInteger n) { v->Push(SQObjectPtr(n)); }
extern "C" void sq_pushbool(HSQUIRRELVM v, SQBool b) { v->Push(SQObjectPtr(b ? true : false)); }
extern "C" void sq_pushfloat(HSQUIRRELVM v, SQFloat n) { v->Push(SQObjectPtr(n)); }
extern "C" void sq_pushuserpointer(HSQUIRRELVM v, SQUserPointer p) { v->Push(SQObjectPtr(p)); }
extern "C" void sq_pushnull(HSQUIRRELVM v) { v->Push(SQObjectPtr()); }

extern "C" SQObjectType sq_gettype(HSQUIRRELVM v, SQInteger idx) { return sq_type(stack_get(v, idx)); }

// The type name can come from a _typeof metamethod, so this may run script code and fail. The
// object stays where it is and the result is pushed on top. sq_tostring below works in the same
// way with _tostring.
extern "C" SQRESULT sq_typeof(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx), res;
  if (!v->TypeOf(o, res)) return SQ_ERROR;
  v->Push(res);
  return SQ_OK;
}

extern "C" SQRESULT sq_tostring(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx), res;
  if (!v->ToString(o, res)) return SQ_ERROR;
  v->Push(res);
  return SQ_OK;
}

// This is the truth test of the language and accepts any type: null, false and zero count as
// false. sq_getbool, by contrast, takes real booleans only.
extern "C" void sq_tobool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
  *b = sqo_isfalse(stack_get(v, idx)) ? SQFalse : SQTrue;
}

// Floats are accepted and lose their fraction, so 2.7 gives 2. On another type *i is left
// untouched and no error text is set, so a caller can preset a default and ignore the result.
extern "C" SQRESULT sq_getinteger(HSQUIRRELVM v, SQInteger idx, SQInteger *i) {
  SQObjectPtr &o = stack_get(v, idx);
  if (sq_isnumeric(o)) {
    *i = tointeger_num(o);
    return SQ_OK;
  }
  return SQ_ERROR;
}

extern "C" SQRESULT sq_getfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f) {
  SQObjectPtr &o = stack_get(v, idx);
  if (sq_isnumeric(o)) {
    *f = tofloat_num(o);
    return SQ_OK;
  }
  return SQ_ERROR;
}

extern "C" SQRESULT sq_getbool(HSQUIRRELVM v, SQInteger idx, SQBool *b) {
  SQObjectPtr &o = stack_get(v, idx);
  if (sq_type(o) == OT_BOOL) {
    *b = _integer(o) ? SQTrue : SQFalse;
    return SQ_OK;
  }
  return SQ_ERROR;
}

// The pointer leads into the string object itself and is valid only while something still refers
// to that string. Popping the slot may end that. Unlike the number getters, a wrong type sets an
// error message here.
extern "C" SQRESULT sq_getstring(HSQUIRRELVM v, SQInteger idx, const SQChar **c) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_STRING, o);
  *c = _stringval(*o);
  return SQ_OK;
}

extern "C" SQRESULT sq_getthread(HSQUIRRELVM v, SQInteger idx, HSQUIRRELVM *thread) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_THREAD, o);
  *thread = _thread(*o);
  return SQ_OK;
}

extern "C" SQRESULT sq_clone(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx), res;
  switch (sq_type(o)) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_INSTANCE: break;
    default: v->Raise_Error("cloning a %s", sqo_typename(o)); return SQ_ERROR;
  }
  if (!v->Clone(o, res)) return SQ_ERROR;
  v->Push(res);
  return SQ_OK;
}

// The meaning depends on the type: bytes for a string or userdata, used slots for a table,
// elements for an array. For a class or instance it is the user data size set with
// sq_setclassudsize, not the number of members.
extern "C" SQInteger sq_getsize(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr &o = stack_get(v, idx);
  SQObjectType type = sq_type(o);
  switch (type) {
    case OT_STRING: return _string(o)->_len;
    case OT_TABLE: return _table(o)->CountUsed();
    case OT_ARRAY: return _array(o)->Size();
    case OT_USERDATA: return _userdata(o)->_size;
    case OT_INSTANCE: return _instance(o)->_class->_udsize;
    case OT_CLASS: return _class(o)->_udsize;
    default: return sq_aux_invalidtype(v, type);
  }
}

extern "C" SQHash sq_gethash(HSQUIRRELVM v, SQInteger idx) { return sqt_hashobj(stack_get(v, idx)); }

extern "C" SQRESULT sq_getuserdata(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer *typetag) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_USERDATA, o);
  *p = _userdata(*o)->_payload;
  if (typetag) *typetag = _userdata(*o)->_typetag;
  return SQ_OK;
}

extern "C" SQRESULT sq_settypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer typetag) {
  SQObjectPtr &o = stack_get(v, idx);
  switch (sq_type(o)) {
    case OT_USERDATA: _userdata(o)->_typetag = typetag; break;
    case OT_CLASS: _class(o)->_typetag = typetag; break;
    default: return sq_throwerror(v, "invalid object type");
  }
  return SQ_OK;
}

// For an instance this is the tag of its own class; tags of base classes are not considered, which
// sq_getinstanceup does. No error text is set on failure, since there is no VM argument;
// sq_gettypetag adds one.
extern "C" SQRESULT sq_getobjtypetag(const HSQOBJECT *o, SQUserPointer *typetag) {
  switch (sq_type(*o)) {
    case OT_INSTANCE: *typetag = _instance(*o)->_class->_typetag; break;
    case OT_USERDATA: *typetag = _userdata(*o)->_typetag; break;
    case OT_CLASS: *typetag = _class(*o)->_typetag; break;
    default: return SQ_ERROR;
  }
  return SQ_OK;
}

extern "C" SQRESULT sq_gettypetag(HSQUIRRELVM v, SQInteger idx, SQUserPointer *typetag) {
  SQObjectPtr &o = stack_get(v, idx);
  if (SQ_FAILED(sq_getobjtypetag(&o, typetag))) return sq_throwerror(v, "invalid object type");
  return SQ_OK;
}

extern "C" SQRESULT sq_getuserpointer(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_USERPOINTER, o);
  *p = _userpointer(*o);
  return SQ_OK;
}

extern "C" SQRESULT sq_setinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer p) {
  SQObjectPtr &o = stack_get(v, idx);
  if (sq_type(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
  _instance(o)->_userpointer = p;
  return SQ_OK;
}

extern "C" SQRESULT sq_setclassudsize(HSQUIRRELVM v, SQInteger idx, SQInteger udsize) {
  SQObjectPtr &o = stack_get(v, idx);
  if (sq_type(o) != OT_CLASS) return sq_throwerror(v, "the object is not a class");
  // A locked class is refused because its instances are laid out from _udsize, and a later change
  // would no longer agree with those that exist.
  if (_class(o)->_locked) return sq_throwerror(v, "the class is locked");
  _class(o)->_udsize = udsize;
  return SQ_OK;
}

// With a typetag, the instance's class and then its bases are searched. If the class has tag B and
// its base has tag A, asking for A succeeds in the second round. A null typetag skips the test. *p
// is written before the search, so it must be used only when the result is SQ_OK.
extern "C" SQRESULT sq_getinstanceup(HSQUIRRELVM v, SQInteger idx, SQUserPointer *p, SQUserPointer typetag) {
  SQObjectPtr &o = stack_get(v, idx);
  if (sq_type(o) != OT_INSTANCE) return sq_throwerror(v, "the object is not a class instance");
  (*p) = _instance(o)->_userpointer;
  if (typetag != nullptr) {
    SQClass *cl = _instance(o)->_class;
    do {
      if (cl->_typetag == typetag) return SQ_OK;
      cl = cl->_base;
    } while (cl != nullptr);
    return sq_throwerror(v, "invalid type tag");
  }
  return SQ_OK;
}

// A class hook and an instance hook are separate fields, so idx decides which object's release is
// reported. Other types are ignored without an error, as is a call on an empty frame.
extern "C" void sq_setreleasehook(HSQUIRRELVM v, SQInteger idx, SQRELEASEHOOK hook) {
  if (sq_gettop(v) >= 1) {
    SQObjectPtr &ud = stack_get(v, idx);
    switch (sq_type(ud)) {
      case OT_USERDATA: _userdata(ud)->_hook = hook; break;
      case OT_INSTANCE: _instance(ud)->_hook = hook; break;
      case OT_CLASS: _class(ud)->_hook = hook; break;
      default: break;
    }
  }
}

// The instance is made without calling the class's constructor; a caller that wants it run has to
// call it itself.
extern "C" SQRESULT sq_createinstance(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_CLASS, o);
  v->Push(SQObjectPtr(_class(*o)->CreateInstance()));
  return SQ_OK;
}

// Integers, floats and other values that are not reference counted have no object to point at, so
// they are pushed as they are. The result is therefore not bound to be of type OT_WEAKREF.
extern "C" void sq_weakref(HSQUIRRELVM v, SQInteger idx) {
  SQObject o = stack_get(v, idx);
  if (ISREFCOUNTED(sq_type(o))) {
    v->Push(SQObjectPtr(_refcounted(o)->GetWeakRef(sq_type(o))));
    return;
  }
  v->Push(o);
}

// If the target has been released in the meantime, null is pushed and the call still succeeds.
extern "C" SQRESULT sq_getweakrefval(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr &o = stack_get(v, idx);
  if (sq_type(o) != OT_WEAKREF) return sq_throwerror(v, "the object must be a weakref");
  v->Push(SQObjectPtr(_weakref(o)->_obj));
  return SQ_OK;
}

extern "C" SQRESULT sq_getdefaultdelegate(HSQUIRRELVM v, SQObjectType t) {
  SQSharedState *ss = _ss(v);
  switch (t) {
    case OT_TABLE: v->Push(ss->_table_default_delegate); break;
    case OT_ARRAY: v->Push(ss->_array_default_delegate); break;
    case OT_STRING: v->Push(ss->_string_default_delegate); break;
    case OT_INTEGER:
    case OT_FLOAT: v->Push(ss->_number_default_delegate); break;
    case OT_GENERATOR: v->Push(ss->_generator_default_delegate); break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: v->Push(ss->_closure_default_delegate); break;
    case OT_THREAD: v->Push(ss->_thread_default_delegate); break;
    case OT_CLASS: v->Push(ss->_class_default_delegate); break;
    case OT_INSTANCE: v->Push(ss->_instance_default_delegate); break;
    case OT_WEAKREF: v->Push(ss->_weakref_default_delegate); break;
    default: return sq_throwerror(v, "the type doesn't have a default delegate");
  }
  return SQ_OK;
}

extern "C" SQRESULT sq_getbase(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_CLASS, o);
  if (_class(*o)->_base)
    v->Push(SQObjectPtr(_class(*o)->_base));
  else
    v->Push(SQObjectPtr());
  return SQ_OK;
}

extern "C" SQRESULT sq_getclass(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_INSTANCE, o);
  v->Push(SQObjectPtr(_instance(*o)->_class));
  return SQ_OK;
}

// The key is at -2 and the new attributes are on top. A null key addresses the attributes of the
// class itself, another key those of that member. On success both values are replaced by the old
// attributes; an unknown key leaves them in place.
extern "C" SQRESULT sq_setattributes(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_CLASS, o);
  SQObjectPtr cls = *o;
  SQObjectPtr key = stack_get(v, -2), val = stack_get(v, -1), attrs;
  if (sq_type(key) == OT_NULL) {
    attrs = _class(cls)->_attributes;
    _class(cls)->_attributes = val;
    v->Pop(2);
    v->Push(attrs);
    return SQ_OK;
  } else if (_class(cls)->GetAttributes(key, attrs)) {
    _class(cls)->SetAttributes(key, val);
    v->Pop(2);
    v->Push(attrs);
    return SQ_OK;
  }
  return sq_throwerror(v, "wrong index");
}

extern "C" SQRESULT sq_getattributes(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_CLASS, o);
  SQObjectPtr cls = *o;
  SQObjectPtr key = stack_get(v, -1), attrs;
  if (sq_type(key) == OT_NULL) {
    attrs = _class(cls)->_attributes;
    v->Pop();
    v->Push(attrs);
    return SQ_OK;
  } else if (_class(cls)->GetAttributes(key, attrs)) {
    v->Pop();
    v->Push(attrs);
    return SQ_OK;
  }
  return sq_throwerror(v, "wrong index");
}

extern "C" SQRESULT sq_getmemberhandle(HSQUIRRELVM v, SQInteger idx, HSQMEMBERHANDLE *handle) {
  SQObjectPtr *o = nullptr;
  _GETSAFE_OBJ(v, idx, OT_CLASS, o);
  SQObjectPtr key = stack_get(v, -1), val;
  SQTable *m = _class(*o)->_members;
  if (m->Get(key, val)) {
    // _members maps a name to an encoded position. Whatever is not a field, methods as well as
    // static values, is kept in _methods, so _static really selects the array that _index applies
    // to.
    handle->_static = _isfield(val) ? SQFalse : SQTrue;
    handle->_index = _member_idx(val);
    v->Pop();
    return SQ_OK;
  }
  return sq_throwerror(v, "wrong index");
}

// This turns a handle into a pointer at the stored value. Static entries are found in the class's
// _methods for both types; a field is in the instance's own _values, or in the class's
// _defaultvalues when self is a class. Indices are range checked, and a bad one leaves the switch
// for the "wrong index" error.
static SQRESULT _getmemberbyhandle(HSQUIRRELVM v, SQObjectPtr &self, const HSQMEMBERHANDLE *handle, SQObjectPtr *&val) {
  switch (sq_type(self)) {
    case OT_INSTANCE: {
      SQInstance *i = _instance(self);
      if (handle->_static) {
        if (handle->_index < 0 || (size_t)handle->_index >= i->_class->_methods.size()) break;
        val = &i->_class->_methods[(size_t)handle->_index].val;
      } else {
        if (handle->_index < 0 || handle->_index >= i->_nvalues) break;
        val = &i->_values[handle->_index];
      }
      return SQ_OK;
    }
    case OT_CLASS: {
      SQClass *c = _class(self);
      if (handle->_static) {
        if (handle->_index < 0 || (size_t)handle->_index >= c->_methods.size()) break;
        val = &c->_methods[(size_t)handle->_index].val;
      } else {
        if (handle->_index < 0 || (size_t)handle->_index >= c->_defaultvalues.size()) break;
        val = &c->_defaultvalues[(size_t)handle->_index].val;
      }
      return SQ_OK;
    }
    default: return sq_throwerror(v, "wrong type(expected class or instance)");
  }
  return sq_throwerror(v, "wrong index");
}

extern "C" SQRESULT sq_getbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr *val = nullptr;
  if (SQ_FAILED(_getmemberbyhandle(v, self, handle, val))) return SQ_ERROR;
  // The stored value may be a weak reference; sqo_realval gives what it refers to, so the caller
  // sees the target as a script would.
  v->Push(sqo_realval(*val));
  return SQ_OK;
}

// The value is written straight into its place, without a name lookup or a metamethod. On a class,
// a field handle changes the default value, which instances created later start with.
extern "C" SQRESULT sq_setbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQMEMBERHANDLE *handle) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr newval = stack_get(v, -1);
  SQObjectPtr *val = nullptr;
  if (SQ_FAILED(_getmemberbyhandle(v, self, handle, val))) return SQ_ERROR;
  *val = newval;
  v->Pop();
  return SQ_OK;
}

/* ---------- slots ---------- */

extern "C" SQRESULT sq_newslot(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  sq_aux_paramscheck(v, 3);
  // idx is resolved while key and value are still on the stack, so a table lying directly beneath
  // them has index -3. The copy stays valid when they are popped.
  SQObjectPtr self = stack_get(v, idx);
  if (sq_type(self) == OT_TABLE || sq_type(self) == OT_CLASS) {
    SQObjectPtr key = v->GetUp(-2);
    if (sq_type(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
    SQObjectPtr val = v->GetUp(-1);
    v->NewSlot(self, key, val, bstatic ? true : false);
    v->Pop(2);
  }
  return SQ_OK;
}

extern "C" SQRESULT sq_deleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  sq_aux_paramscheck(v, 2);
  SQObjectPtr *self;
  _GETSAFE_OBJ(v, idx, OT_TABLE, self);
  SQObjectPtr s = *self;
  SQObjectPtr key = v->GetUp(-1);
  if (sq_type(key) == OT_NULL) return sq_throwerror(v, "null is not a valid key");
  SQObjectPtr res;
  // Deletion can run a _delslot metamethod, which is why it goes through the VM and can fail. The
  // copies s and key above keep both objects alive meanwhile.
  if (!v->DeleteSlot(s, key, res)) {
    v->Pop();
    return SQ_ERROR;
  }
  if (pushval)
    v->GetUp(-1) = res;
  else
    v->Pop();
  return SQ_OK;
}

extern "C" SQRESULT sq_set(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr key = v->GetUp(-2), val = v->GetUp(-1);
  // Storing under a null key in a table is ignored and counts as success: both values are popped
  // and nothing is stored. sq_rawset raises an error for the same key.
  if (sq_type(self) == OT_TABLE && sq_type(key) == OT_NULL) {
    v->Pop(2);
    return SQ_OK;
  }
  if (sq_type(self) == OT_USERDATA) {
    v->Raise_Error("trying to set '%s'", sqo_typename(self));
    return SQ_ERROR;
  }
  // Set may call metamethods. Key and value are popped only on success, so after a failure the
  // caller still has both on the stack.
  if (v->Set(self, key, val, DONT_FALL_BACK)) {
    v->Pop(2);
    return SQ_OK;
  }
  return SQ_ERROR;
}

// No metamethods are run. Tables and classes get a new slot when the key is unknown, whereas
// instances and arrays can only overwrite an existing one and otherwise end at the index error
// below.
extern "C" SQRESULT sq_rawset(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr key = v->GetUp(-2), val = v->GetUp(-1);
  if (sq_type(key) == OT_NULL) {
    v->Pop(2);
    return sq_throwerror(v, "null key");
  }
  switch (sq_type(self)) {
    case OT_TABLE:
      _table(self)->NewSlot(key, val);
      v->Pop(2);
      return SQ_OK;
    case OT_CLASS:
      _class(self)->NewSlot(_ss(v), key, val, false);
      v->Pop(2);
      return SQ_OK;
    case OT_INSTANCE:
      if (_instance(self)->Set(key, val)) {
        v->Pop(2);
        return SQ_OK;
      }
      break;
    case OT_ARRAY:
      if (sq_isnumeric(key) && _array(self)->Set(tointeger_num(key), val)) {
        v->Pop(2);
        return SQ_OK;
      }
      break;
    default: v->Pop(2); return sq_throwerror(v, "rawset works only on array/table/class and instance");
  }
  v->Raise_IdxError(key);
  return SQ_ERROR;
}

// The stack holds the key at -3, the value at -2 and the attributes at -1. This form lets the
// class's _newmember metamethod take part; sq_rawnewmember differs only in the last argument of
// NewSlotA, which bypasses it.
extern "C" SQRESULT sq_newmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  SQObjectPtr self = stack_get(v, idx);
  if (sq_type(self) != OT_CLASS) return sq_throwerror(v, "new member only works with classes");
  SQObjectPtr key = v->GetUp(-3);
  if (sq_type(key) == OT_NULL) return sq_throwerror(v, "null key");
  if (!v->NewSlotA(self, key, v->GetUp(-2), v->GetUp(-1), bstatic ? true : false, false)) return SQ_ERROR;
  return SQ_OK;
}

extern "C" SQRESULT sq_rawnewmember(HSQUIRRELVM v, SQInteger idx, SQBool bstatic) {
  SQObjectPtr self = stack_get(v, idx);
  if (sq_type(self) != OT_CLASS) return sq_throwerror(v, "new member only works with classes");
  SQObjectPtr key = v->GetUp(-3);
  if (sq_type(key) == OT_NULL) return sq_throwerror(v, "null key");
  if (!v->NewSlotA(self, key, v->GetUp(-2), v->GetUp(-1), bstatic ? true : false, true)) return SQ_ERROR;
  return SQ_OK;
}

extern "C" SQRESULT sq_setdelegate(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr mt = v->GetUp(-1);
  SQObjectType type = sq_type(self);
  switch (type) {
    case OT_TABLE:
    case OT_USERDATA:
      if (sq_type(mt) == OT_TABLE) {
        // A delegate chain that led back to its start would make a failed lookup go round for
        // ever, so SetDelegate refuses it. The rejected delegate stays on the stack.
        if (!_delegable(self)->SetDelegate(_table(mt))) return sq_throwerror(v, "delagate cycle");
        v->Pop();
      } else if (sq_type(mt) == OT_NULL) {
        _delegable(self)->SetDelegate(nullptr);
        v->Pop();
      } else {
        return sq_aux_invalidtype(v, type);
      }
      break;
    default: return sq_aux_invalidtype(v, type);
  }
  return SQ_OK;
}

extern "C" SQRESULT sq_rawdeleteslot(HSQUIRRELVM v, SQInteger idx, SQBool pushval) {
  sq_aux_paramscheck(v, 2);
  SQObjectPtr *self;
  _GETSAFE_OBJ(v, idx, OT_TABLE, self);
  SQObjectPtr s = *self;
  SQObjectPtr key = v->GetUp(-1), t;
  // A key that is not there is no error: t then stays null, and with pushval that null replaces
  // the key.
  if (_table(s)->Get(key, t)) _table(s)->Remove(key);
  if (pushval != 0)
    v->GetUp(-1) = t;
  else
    v->Pop();
  return SQ_OK;
}

extern "C" SQRESULT sq_getdelegate(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr &self = stack_get(v, idx);
  switch (sq_type(self)) {
    case OT_TABLE:
    case OT_USERDATA:
      if (!_delegable(self)->_delegate) {
        v->Push(SQObjectPtr());
        break;
      }
      v->Push(SQObjectPtr(_delegable(self)->_delegate));
      break;
    default: return sq_throwerror(v, "wrong type");
  }
  return SQ_OK;
}

// The key on top is replaced by the value found, so the stack height stays the same on success; on
// failure the key is popped. Get may run metamethods and search delegates, which sq_rawget does
// not.
extern "C" SQRESULT sq_get(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr key = v->GetUp(-1), res;
  // DONT_FALL_BACK is passed so that a missing key is not looked up in the root table, as happens
  // for a bare name in script code.
  if (v->Get(self, key, res, false, DONT_FALL_BACK)) {
    v->GetUp(-1) = res;
    return SQ_OK;
  }
  v->Pop();
  return SQ_ERROR;
}

extern "C" SQRESULT sq_rawget(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr self = stack_get(v, idx);
  SQObjectPtr key = v->GetUp(-1), res;
  switch (sq_type(self)) {
    case OT_TABLE:
      if (_table(self)->Get(key, res)) {
        v->GetUp(-1) = res;
        return SQ_OK;
      }
      break;
    case OT_CLASS:
      if (_class(self)->Get(key, res)) {
        v->GetUp(-1) = res;
        return SQ_OK;
      }
      break;
    case OT_INSTANCE:
      if (_instance(self)->Get(key, res)) {
        v->GetUp(-1) = res;
        return SQ_OK;
      }
      break;
    case OT_ARRAY:
      if (sq_isnumeric(key)) {
        // A float index is cut to an integer, so 2.7 reads element 2. An index out of range falls
        // through to the common "doesn't exist" error.
        if (_array(self)->Get(tointeger_num(key), res)) {
          v->GetUp(-1) = res;
          return SQ_OK;
        }
      } else {
        v->Pop();
        return sq_throwerror(v, "invalid index type for an array");
      }
      break;
    default: v->Pop(); return sq_throwerror(v, "rawget works only on array/table/instance and class");
  }
  v->Pop();
  return sq_throwerror(v, "the index doesn't exist");
}

// The key comes from a handle the host already holds, so no string has to be created or pushed for
// the lookup. A miss sets no error and leaves the stack unchanged; a hit pushes the value.
extern "C" SQBool sq_rawgetbyhandle(HSQUIRRELVM v, SQInteger idx, const HSQOBJECT *key) {
  const SQObjectPtr &self = stack_get(v, idx);
  if (sq_type(self) != OT_TABLE || !key) return SQFalse;
  SQObjectPtr res;
  if (!_table(self)->Get(*key, res)) return SQFalse;
  v->Push(res);
  return SQTrue;
}

// The caller gets a plain handle that holds no reference. To use it after the stack slot is gone,
// sq_addref has to be called while the object is still alive.
extern "C" SQRESULT sq_getstackobj(HSQUIRRELVM v, SQInteger idx, HSQOBJECT *po) {
  *po = stack_get(v, idx);
  return SQ_OK;
}

extern "C" const SQChar *sq_getlocal(HSQUIRRELVM v, SQUnsignedInteger level, SQUnsignedInteger idx) {
  SQUnsignedInteger cstksize = (SQUnsignedInteger)v->_callsstack.size();
  // Level 0 is the innermost frame: with 4 frames, level 1 is entry 2. For a level that is too
  // large the unsigned result wraps, but it is not used before the test on the next line.
  SQUnsignedInteger lvl = (cstksize - level) - 1;
  if (level >= cstksize) return nullptr;
  /* walk the frames to find the base of the requested level */
  SQInteger stackbase = v->_stackbase;
  // Each frame stores the stack base of its caller. With 4 frames and level 2 the loop reads
  // entries 3 and 2 and ends with the base of entry 1, which is the frame that lvl names.
  for (SQUnsignedInteger i = 0; i < level; i++) stackbase = v->_callsstack[cstksize - i - 1]._prevstkbase;
  SQCallInfo &ci = v->_callsstack[lvl];
  if (sq_type(ci._closure) != OT_CLOSURE) return nullptr;
  SQClosure *c = _closure(ci._closure);
  SQFunctionProto *func = c->_function;
  // Captured variables are numbered before the locals. In a function with 2 of them, idx 0 and 1
  // are those and idx 3 is local number 1 after the subtraction below.
  if (func->_outervalues.size() > idx) {
    v->Push(*_outer(c->_outervalues[idx])->_valptr);
    return _stringval(func->_outervalues[idx]._name);
  }
  idx -= (SQUnsignedInteger)func->_outervalues.size();
  // _ip already points past the instruction being executed, so 1 is taken off to get the position
  // at which the locals are looked up.
  return func->GetLocal(v, (SQUnsignedInteger)stackbase, idx,
                        (SQUnsignedInteger)(ci._ip - func->_instructions.data()) - 1);
}

// Locals share stack slots over time, so a variable counts only if nop lies within its range of
// instructions. nseq counts down over those visible: with nseq 1 the first is passed over and the
// second is pushed. If there are too few, nothing is pushed and the result is null.
const char *SQFunctionProto::GetLocal(SQVM *vm, SQUnsignedInteger stackbase, SQUnsignedInteger nseq,
                                      SQUnsignedInteger nop) {
  SQUnsignedInteger nvars = (SQUnsignedInteger)_localvarinfos.size();
  const char *res = nullptr;
  if (nvars >= nseq) {
    for (SQUnsignedInteger i = 0; i < nvars; i++) {
      if (_localvarinfos[i]._start_op <= nop && _localvarinfos[i]._end_op >= nop) {
        if (nseq == 0) {
          vm->Push(vm->_stack[stackbase + _localvarinfos[i]._pos]);
          res = _stringval(_localvarinfos[i]._name);
          break;
        }
        nseq--;
      }
    }
  }
  return res;
}

extern "C" void sq_pushobject(HSQUIRRELVM v, HSQOBJECT obj) { v->Push(SQObjectPtr(obj)); }

// This gives a handle a defined null value before its first use. It releases nothing, so a handle
// that was counted with sq_addref needs sq_release first.
extern "C" void sq_resetobject(HSQOBJECT *po) {
  po->_unVal.pUserPointer = nullptr;
  po->_type = OT_NULL;
}

// The error is only recorded here. A native function makes it take effect by returning this
// SQ_ERROR to the VM. A null err records the null value as the error.
extern "C" SQRESULT sq_throwerror(HSQUIRRELVM v, const SQChar *err) {
  v->_lasterror = err ? sqs_str(_ss(v), err) : SQObjectPtr();
  return SQ_ERROR;
}

extern "C" SQRESULT sq_throwobject(HSQUIRRELVM v) {
  v->_lasterror = v->Top();
  v->Pop();
  return SQ_ERROR;
}

extern "C" void sq_reseterror(HSQUIRRELVM v) { v->_lasterror.Null(); }
extern "C" void sq_getlasterror(HSQUIRRELVM v) { v->Push(v->_lasterror); }

extern "C" SQRESULT sq_call(HSQUIRRELVM v, SQInteger params, SQBool retval, SQBool raiseerror) {
  return sq_guarded(v, [&]() -> SQRESULT {
    SQObjectPtr res;
    // The closure lies under its arguments, and params includes this. For one argument, params is
    // 2 and the closure is at -3. It is not popped by the call, so the caller has to remove it.
    SQObjectPtr closure = v->GetUp(-(params + 1));
    if (v->Call(closure, params, v->_top - params, res, raiseerror)) {
      // If the call was suspended, its frame still lives on this stack and needs the arguments
      // when it is woken, so they must not be popped now.
      if (!v->_suspended) v->Pop(params);
      if (retval) v->Push(res);
      return SQ_OK;
    }
    // A failed call also consumes its arguments. After running out of memory it is different:
    // sq_guarded restores the top it saw on entry, so the arguments are still there.
    v->Pop(params);
    return SQ_ERROR;
  });
}

extern "C" SQRESULT sq_getcallee(HSQUIRRELVM v) {
  if (v->_callsstack.size() > 1) {
    // The last entry is the native function that asks, so the one before it is the function that
    // called it. With fewer than two frames there is no such caller.
    v->Push(v->_callsstack[v->_callsstack.size() - 2]._closure);
    return SQ_OK;
  }
  return sq_throwerror(v, "no closure in the calls stack");
}

extern "C" SQRESULT sq_suspendvm(HSQUIRRELVM v) {
  if (v->_suspended) return sq_throwerror(v, "cannot suspend an already suspended vm");
  // Suspending means leaving the interpreter loop and returning to the host. Native calls or
  // metamethods in between have C frames that could not be resumed later, so another nesting depth
  // is refused.
  if (v->_nnativecalls != 2) return sq_throwerror(v, "cannot suspend through native calls/metamethods");
  // Nothing is suspended yet: the native function must return this flag as its own result for the
  // VM to act on it.
  return SQ_SUSPEND_FLAG;
}

extern "C" SQRESULT sq_wakeupvm(HSQUIRRELVM v, SQBool wakeupret, SQBool retval, SQBool raiseerror, SQBool throwerror) {
  SQObjectPtr ret;
  if (!v->_suspended) return sq_throwerror(v, "cannot resume a vm that is not running any code");
  if (wakeupret) {
    // The value on top becomes the result of the call that suspended the script. ret is used both
    // ways: it carries that value into Execute and holds the outcome when Execute returns.
    ret = v->Top();
    v->Pop();
  }
  if (throwerror) v->_wakeup_throw = true;
  return sq_guarded(v, [&]() -> SQRESULT {
    SQObjectPtr dummy;
    if (!v->Execute(dummy, -1, -1, ret, raiseerror, SQVM::ET_RESUME_VM)) return SQ_ERROR;
    if (retval) v->Push(ret);
    return SQ_OK;
  });
}

// The generator stays on the stack and its result is pushed above it. On an ordinary failure a
// null is pushed even when retval is false, so the caller has one more value to pop.
extern "C" SQRESULT sq_resume(HSQUIRRELVM v, SQBool retval, SQBool raiseerror) {
  SQObjectPtr &o = stack_get(v, -1);
  if (sq_type(o) == OT_GENERATOR) {
    SQObjectPtr g = o, res;
    return sq_guarded(v, [&]() -> SQRESULT {
      if (!v->Execute(g, 0, v->_top, res, raiseerror, SQVM::ET_RESUME_GENERATOR)) {
        v->Push(SQObjectPtr());
        return SQ_ERROR;
      }
      if (retval) v->Push(res);
      return SQ_OK;
    });
  }
  return sq_throwerror(v, "only generators can be resumed");
}

extern "C" SQRESULT sq_setfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  SQObjectPtr self = stack_get(v, idx);
  switch (sq_type(self)) {
    case OT_CLOSURE: {
      SQFunctionProto *fp = _closure(self)->_function;
      if (fp->_outervalues.size() > nval) {
        *_outer(_closure(self)->_outervalues[nval])->_valptr = stack_get(v, -1);
      } else {
        return sq_throwerror(v, "invalid free var index");
      }
      break;
    }
    case OT_NATIVECLOSURE:
      if (_nativeclosure(self)->_noutervalues > nval) {
        _nativeclosure(self)->_outervalues[nval] = stack_get(v, -1);
      } else {
        return sq_throwerror(v, "invalid free var index");
      }
      break;
    default: return sq_aux_invalidtype(v, sq_type(self));
  }
  v->Pop();
  return SQ_OK;
}

extern "C" const SQChar *sq_getfreevariable(HSQUIRRELVM v, SQInteger idx, SQUnsignedInteger nval) {
  SQObjectPtr &self = stack_get(v, idx);
  const SQChar *name = nullptr;
  switch (sq_type(self)) {
    case OT_CLOSURE: {
      SQClosure *clo = _closure(self);
      SQFunctionProto *fp = clo->_function;
      if (fp->_outervalues.size() > nval) {
        // While the captured variable is still live, _valptr can point into the stack. The value
        // is copied before Push changes that stack.
        SQObjectPtr val = *_outer(clo->_outervalues[nval])->_valptr;
        v->Push(val);
        name = _stringval(fp->_outervalues[nval]._name);
      }
      break;
    }
    case OT_NATIVECLOSURE: {
      SQNativeClosure *clo = _nativeclosure(self);
      if (clo->_noutervalues > nval) {
        SQObjectPtr val = clo->_outervalues[nval];
        v->Push(val);
        name = "@NATIVE";
      }
      break;
    }
    default: break;
  }
  return name;
}

// The iterator is on top: null to start, afterwards whatever the last call left there. Each
// successful call updates it and pushes key and value above it, so both must be popped before the
// next call. Reaching the end gives SQ_ERROR without setting an error.
extern "C" SQRESULT sq_next(HSQUIRRELVM v, SQInteger idx) {
  SQObjectPtr o = stack_get(v, idx);
  SQObjectPtr &refpos = stack_get(v, -1);
  SQObjectPtr realkey, val;
  // -2 marks an iterator that is neither null nor an integer. It has to differ from -1, which Next
  // uses for the end. The error waits until the type of the container is known, because instances
  // and userdata take iterators of any type.
  SQInteger pos = sq_type(refpos) == OT_NULL ? 0 : (sq_type(refpos) == OT_INTEGER ? _integer(refpos) : -2);
  switch (sq_type(o)) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_CLASS:
    case OT_STRING: {
      if (pos == -2) return sq_throwerror(v, "invalid iterator");
      SQInteger next;
      if (sq_type(o) == OT_TABLE)
        next = _table(o)->Next(pos, realkey, val);
      else if (sq_type(o) == OT_ARRAY)
        next = _array(o)->Next(pos, realkey, val);
      else if (sq_type(o) == OT_CLASS)
        next = _class(o)->Next(pos, realkey, val);
      else {
        if (pos < 0 || pos >= _string(o)->_len)
          next = -1;
        else {
          realkey = SQObjectPtr(pos);
          // Characters are given as signed numbers, so byte 0xE9 comes out as -23.
          val = SQObjectPtr((SQInteger)(signed char)_stringval(o)[pos]);
          next = pos + 1;
        }
      }
      if (next == -1) return SQ_ERROR;
      stack_get(v, -1) = SQObjectPtr(next);
      v->Push(realkey);
      v->Push(val);
      return SQ_OK;
    }
    case OT_INSTANCE:
    case OT_USERDATA: {
      bool found = false;
      SQObjectPtr itr, prev = stack_get(v, -1);
      if (sq_type(o) == OT_USERDATA && !_userdata(o)->_delegate) return SQ_ERROR;
      // _nexti receives the previous key and returns the next one, or null at the end. prev is a
      // copy because the metamethod runs on this same stack.
      if (!v->CallTypedMeta(o, MT_NEXTI, 1, &prev, itr, found)) return SQ_ERROR;
      if (!found) return sq_throwerror(v, "_nexti failed");
      if (sq_type(itr) == OT_NULL) return SQ_ERROR;
      if (!v->Get(o, itr, val, false, DONT_FALL_BACK)) return sq_throwerror(v, "_nexti returned an invalid idx");
      // The returned key serves as the iterator for the next call. The slot is looked up again
      // here and not kept as a reference over the metamethod, during which the stack may have
      // grown.
      stack_get(v, -1) = itr;
      v->Push(itr);
      v->Push(val);
      return SQ_OK;
    }
    case OT_GENERATOR: return sq_throwerror(v, "cannot iterate a generator");
    default: v->Raise_Error("cannot iterate %s", sqo_typename(o)); return SQ_ERROR;
  }
}

/* ---------- handles ---------- */

extern "C" void sq_addref(HSQUIRRELVM v, HSQOBJECT *po) { _ss(v)->AddRef(*po); }
extern "C" SQBool sq_release(HSQUIRRELVM v, HSQOBJECT *po) { return _ss(v)->ReleaseRef(*po) ? SQTrue : SQFalse; }
extern "C" SQUnsignedInteger sq_getrefcount(HSQUIRRELVM v, HSQOBJECT *po) { return _ss(v)->GetRefCount(*po); }

// The conversions from here on work on a handle without a VM and raise no errors: a wrong type
// gives null, 0 or false. Numbers convert between integer and float, but only a real boolean can
// give true. The returned text still belongs to the string object.
extern "C" const SQChar *sq_objtostring(const HSQOBJECT *o) {
  if (sq_type(*o) == OT_STRING) return _stringval(*o);
  return nullptr;
}
extern "C" SQInteger sq_objtointeger(const HSQOBJECT *o) {
  if (sq_isnumeric(*o)) return tointeger_num(*o);
  return 0;
}
extern "C" SQFloat sq_objtofloat(const HSQOBJECT *o) {
  if (sq_isnumeric(*o)) return tofloat_num(*o);
  return 0;
}
extern "C" SQBool sq_objtobool(const HSQOBJECT *o) {
  if (sq_type(*o) == OT_BOOL) return _integer(*o) ? SQTrue : SQFalse;
  return SQFalse;
}
extern "C" SQUserPointer sq_objtouserpointer(const HSQOBJECT *o) {
  if (sq_type(*o) == OT_USERPOINTER) return _userpointer(*o);
  return nullptr;
}

extern "C" SQInteger sq_collectgarbage(HSQUIRRELVM v) { return _ss(v)->CollectGarbage(v, nullptr); }

// The collector is given a place to put what it finds, so unreachable objects are handed to the
// script instead of being released. If there are none, null is pushed.
extern "C" SQRESULT sq_resurrectunreachable(HSQUIRRELVM v) {
  SQObjectPtr res;
  _ss(v)->CollectGarbage(v, &res);
  v->Push(res);
  return SQ_OK;
}

// There is one buffer for the whole shared state. A later request may move or overwrite it, so its
// contents should be used or copied before another API call is made.
extern "C" SQChar *sq_getscratchpad(HSQUIRRELVM v, SQInteger minsize) { return _ss(v)->GetScratchPad(minsize); }

/* ---------- memory ---------- */

extern "C" void *sq_malloc(SQUnsignedInteger size) { return malloc(size); }
// The size arguments are part of the allocator's signature and are not needed by the C heap. If
// the block cannot be resized, the result is null and the old block remains valid and still has to
// be freed.
extern "C" void *sq_realloc(void *p, SQUnsignedInteger, SQUnsignedInteger newsize) { return realloc(p, newsize); }
extern "C" void sq_free(void *p, SQUnsignedInteger) { free(p); }

/* ---------- debug information ---------- */

extern "C" SQRESULT sq_stackinfos(HSQUIRRELVM v, SQInteger level, SQStackInfos *si) {
  SQInteger cssize = (SQInteger)v->_callsstack.size();
  // Clearing comes before the range test, so on failure the structure is zeroed too, and a name or
  // source that is not a string is reported as a null pointer.
  memset(si, 0, sizeof(*si));
  if (level < 0 || cssize <= level) return SQ_ERROR;
  // Level 0 is the innermost call: with 3 frames it is entry 2, and level 2 is entry 0, the
  // outermost.
  SQCallInfo &ci = v->_callsstack[(size_t)(cssize - level - 1)];
  switch (sq_type(ci._closure)) {
    case OT_CLOSURE: {
      SQFunctionProto *func = _closure(ci._closure)->_function;
      if (sq_type(func->_name) == OT_STRING) si->funcname = _stringval(func->_name);
      if (sq_type(func->_sourcename) == OT_STRING) si->source = _stringval(func->_sourcename);
      si->line = func->GetLine(ci._ip);
      break;
    }
    case OT_NATIVECLOSURE:
      si->source = "NATIVE";
      si->funcname = "unknown";
      if (sq_type(_nativeclosure(ci._closure)->_name) == OT_STRING)
        si->funcname = _stringval(_nativeclosure(ci._closure)->_name);
      // Native code has no script line, so -1 marks it. The texts set for both kinds of function
      // are borrowed pointers, and in the script case they live in the function's own strings.
      si->line = -1;
      break;
    default: break;
  }
  return SQ_OK;
}

extern "C" SQRESULT sq_getfunctioninfo(HSQUIRRELVM v, SQInteger level, SQFunctionInfo *fi) {
  SQInteger cssize = (SQInteger)v->_callsstack.size();
  if (level >= 0 && cssize > level) {
    SQCallInfo &ci = v->_callsstack[(size_t)(cssize - level - 1)];
    if (sq_type(ci._closure) == OT_CLOSURE) {
      SQFunctionProto *proto = _closure(ci._closure)->_function;
      // The prototype's address serves as the id: closures made from the same function share it,
      // so it can be compared, but it should not be kept beyond the function's life. Native
      // functions have no prototype and end in the error below.
      fi->funcid = proto;
      fi->name = sq_type(proto->_name) == OT_STRING ? _stringval(proto->_name) : "unknown";
      fi->source = sq_type(proto->_name) == OT_STRING && sq_type(proto->_sourcename) == OT_STRING
                       ? _stringval(proto->_sourcename)
                       : "unknown";
      return SQ_OK;
    }
  }
  return sq_throwerror(v, "the object is not a closure");
}
