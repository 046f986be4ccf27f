/* sqvm.h - a virtual machine (also the thread type): its value stack,
 * call frames, exception traps and the operations the dispatch loop and
 * the API share (get/set protocol, arithmetic, comparison, calls). */
#ifndef SQVM_H_
#define SQVM_H_

#include <string>
#include <vector>
#include "sqobject.h"
#include "sqclosure.h"
#include "sqstate.h"

#define MAX_NATIVE_CALLS 100
#define MIN_STACK_OVERHEAD 15
#define SQ_SUSPEND_FLAG -666
#define SQ_MAX_CALL_DEPTH 200000
#define DONT_FALL_BACK (-1)
#define SQ_MAX_DELEGATE_DEPTH 1000
#define SQ_MAX_STRING_SIZE 0x0FFFFFFF

/* Success is 0 here, the reverse of the operations below that return bool, so a result has to be
   compared with these names and not tested as true or false. */
#define FALLBACK_OK 0
#define FALLBACK_NO_MATCH 1
#define FALLBACK_ERROR 2

/* The call frames of a VM. Popped frames stay allocated and are reused, so
 * a call costs no construction of a frame record. */
struct SQCallStack {
  /* Holds every record built so far, while _n counts the live ones. With five records and _n at 2,
     _v[2] to _v[4] are idle and the next call takes _v[2]. */
  std::vector<SQCallInfo> _v;
  size_t _n = 0;
  size_t size() const { return _n; }
  bool empty() const { return _n == 0; }
  SQCallInfo &back() { return _v[_n - 1]; }
  SQCallInfo &operator[](size_t i) { return _v[i]; }
  SQCallInfo *begin() { return _v.data(); }
  SQCallInfo *end() { return _v.data() + _n; }
  void reserve(size_t n) { _v.reserve(n); }
  /* Only the four fields set here are reset; the rest of a reused record still holds what the last
     call left, so the code that enters a frame must fill them in. When no idle record is left the
     vector grows and may move, which invalidates earlier references and pointers to frames. */
  SQ_INLINE SQCallInfo &emplace_back() {
    if (_n == _v.size()) _v.emplace_back();
    SQCallInfo &c = _v[_n++];
    c._generator = nullptr;
    c._etraps = 0;
    c._target = -1;
    c._root = false;
    return c;
  }
  /* Nulling the closure stops an idle record from keeping the function alive. The stack must not
     be empty. */
  SQ_INLINE void pop_back() { _v[--_n]._closure.Null(); }
  void clear() {
    while (_n) pop_back();
  }
};

/* Values, frames and exception traps sit on three stacks that unwind together: a frame remembers
   the caller's base and top and how many traps it has opened. Positions are kept as indexes, since
   growth can move the value stack. */
struct SQVM : public SQCollectable {
  enum ExecutionType { ET_CALL, ET_RESUME_GENERATOR, ET_RESUME_VM };

  SQVM(SQSharedState *ss);
  ~SQVM() override;
  bool Init(SQVM *friendvm, SQInteger stacksize);
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_THREAD; }

  /* stack */
  SQObjectPtr *_stack = nullptr;
  SQInteger _stacksize = 0;
  SQInteger _top = 0;
  SQInteger _stackbase = 0;
  bool GrowStack(SQInteger needed);
  /* n is the total number of slots wanted, not the number to add: with _top at 10 and five more
     needed, pass 15. */
  bool EnsureStack(SQInteger n) { return (n <= _stacksize) || GrowStack(n); }
  /* Any push can move the stack, so a pointer or reference into it must be fetched again
     afterwards. */
  void Push(const SQObject &o) {
    if (_top >= _stacksize) {
      SQObjectPtr keep(o); /* o may live in the stack that is about to move */
      GrowStack(_top + 1);
      _stack[_top++] = std::move(keep);
      return;
    }
    _stack[_top++] = o;
  }
  /* The slot is nulled so that it no longer holds a reference to the value. There is no check for
     an empty stack. */
  void Pop() { _stack[--_top].Null(); }
  void Pop(SQInteger n) {
    for (SQInteger i = 0; i < n; i++) _stack[--_top].Null();
  }
  void Remove(SQInteger n);
  SQObjectPtr &Top() { return _stack[_top - 1]; }
  /* Unlike Pop, this leaves the value in its slot above the new top, so the reference must be used
     or copied before the next push overwrites it. */
  SQObjectPtr &PopGet() { return _stack[--_top]; }
  /* n counts from the top and is normally negative: with _top at 8, GetUp(-1) is _stack[7]. GetAt
     takes an absolute index instead. */
  SQObjectPtr &GetUp(SQInteger n) { return _stack[_top + n]; }
  SQObjectPtr &GetAt(SQInteger n) { return _stack[n]; }

  /* frames */
  SQCallStack _callsstack;
  /* Null when no frame is live; otherwise it points into _callsstack and must be taken again from
     back() whenever that vector may have moved. */
  SQCallInfo *ci = nullptr;
  /* One list serves all frames; the newest ci->_etraps entries belong to the current one. */
  std::vector<SQExceptionTrap> _etraps;
  SQOuter *_openouters = nullptr;
  bool EnterFrame(SQInteger newbase, SQInteger newtop, bool tailcall);
  void LeaveFrame();
  void CloseOuters(SQInteger fromidx);
  void RelocateOuters();

  /* execution */
  bool Execute(SQObjectPtr &func, SQInteger nargs, SQInteger stackbase, SQObjectPtr &outres, SQBool raiseerror,
               ExecutionType et = ET_CALL);
  bool StartCall(SQClosure *closure, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall);
  bool CallNative(SQNativeClosure *nclosure, SQInteger nargs, SQInteger newbase, SQObjectPtr &retval, bool &suspend);
  bool Call(SQObjectPtr &closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr &outres, SQBool raiseerror);
  bool CallMetaMethod(SQObjectPtr &closure, SQInteger nparams, SQObjectPtr &outres);
  bool CreateClassInstance(SQClass *theclass, SQObjectPtr &inst, SQObjectPtr &constructor);
  void CallErrorHandler(SQObjectPtr &e);
  void CallDebugHook(SQInteger type, SQInteger forcedline = 0);
  bool CallTypedMeta(const SQObjectPtr &o, int mm, SQInteger nargs, const SQObjectPtr *args, SQObjectPtr &res,
                     bool &found);

  /* the get/set protocol */
  bool Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, SQInteger selfidx);
  SQInteger FallBackGet(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
  bool InvokeDefaultDelegate(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest);
  bool Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, SQInteger selfidx);
  SQInteger FallBackSet(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val);
  bool NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic);
  bool NewSlotA(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs,
                bool bstatic, bool raw);
  bool DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res);
  bool Clone(const SQObjectPtr &self, SQObjectPtr &target);
  bool FOREACH_OP(SQInteger objreg, SQInteger k, int &jump);

  /* operators */
  bool ArithOp(int op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2);
  bool BitwOp(int op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2);
  bool NegOp(SQObjectPtr &trg, const SQObjectPtr &o1);
  bool ObjCmp(const SQObjectPtr &o1, const SQObjectPtr &o2, SQInteger &res);
  bool CMP_OP(int op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &res);
  bool IsEqual(const SQObjectPtr &o1, const SQObjectPtr &o2);
  bool ToString(const SQObjectPtr &o, SQObjectPtr &res);
  bool TypeOf(const SQObjectPtr &obj1, SQObjectPtr &dest);
  SQString *PrintObjVal(const SQObjectPtr &o);

  /* one step of the shared budget; false (error raised) once it is spent */
  bool TakeStep() {
    if (_sharedstate->_stepsleft == 0) {
      Raise_Error("execution budget exhausted");
      return false;
    }
    _sharedstate->_stepsleft--;
    return true;
  }

  /* errors */
  void Raise_Error(const char *s, ...);
  void Raise_Error(const SQObjectPtr &desc);
  void Raise_IdxError(const SQObjectPtr &o);
  void Raise_CompareError(const SQObject &o1, const SQObject &o2);
  void Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type);

  /* per-VM data */
  SQObjectPtr _roottable;
  SQObjectPtr _lasterror;
  SQObjectPtr _errorhandler;
  SQObjectPtr _debughook_closure;
  SQDEBUGHOOK _debughook_native = nullptr;
  bool _debughook = false;
  SQUserPointer _foreignptr = nullptr;
  SQInteger _nnativecalls = 0;
  SQInteger _nmetamethodscall = 0;
  bool _suspended = false;
  bool _suspended_root = false;
  SQInteger _suspended_target = -1;
  SQInteger _suspended_traps = 0;
  bool _insideerrorhandler = false;
  bool _wakeup_throw = false;
  SQInteger _delegatedepth = 0;
  SQObjectPtr temp_reg;
  std::string _concat; /* scratch text of string concatenation */
};

/* Pops a frame. As in 3.0.4 only the slots above the caller's top are
 * cleared: the callee's low registers overlap the caller's frame and keep
 * their values until the caller overwrites them. */
SQ_INLINE void SQVM::LeaveFrame() {
  SQInteger oldtop = _top;
  for (SQInteger i = 0; i < ci->_etraps; i++) _etraps.pop_back();
  _stackbase = ci->_prevstkbase;
  _top = ci->_prevtop;
  _callsstack.pop_back();
  ci = _callsstack.empty() ? nullptr : &_callsstack.back();
  /* The end is worked out from _stack on each pass, so the bound stays right if a release moves
     the stack. */
  for (SQObjectPtr *o = _stack + _top; o < _stack + oldtop; o++) {
    SQObjectType t = o->_type;
    if (t == OT_NULL) continue; /* most of a returning frame's upper slots */
    SQObjectValue u = o->_unVal;
    /* The slot is emptied before the release, so code run by that release finds null here and not
       a dying object. */
    o->_type = OT_NULL;
    o->_unVal.pUserPointer = nullptr;
    if (ISREFCOUNTED(t)) {
      /* a release may run host code that moves the stack */
      SQInteger at = o - _stack;
      __Release(t, u);
      o = _stack + at;
    }
  }
}

/* Lowers a counter when the scope ends, whichever return is taken. The caller does the matching
   increment itself, and the counter must outlive this object. */
struct AutoDec {
  explicit AutoDec(SQInteger *n) : _n(n) {}
  ~AutoDec() { (*_n)--; }
  SQInteger *_n;
};

#define _ss(v) ((v)->_sharedstate)
/* Returns SQ_ERROR from the enclosing function, so it only fits functions whose return type can
   carry that value. v is evaluated twice on failure and should be a plain variable. */
#define sq_aux_paramscheck(v, count)                    \
  {                                                     \
    if (sq_gettop(v) < count) {                         \
      v->Raise_Error("not enough params in the stack"); \
      return SQ_ERROR;                                  \
    }                                                   \
  }

SQInteger sqv_typemask_from_string(const char *mask, std::vector<SQInteger> &res, bool &ok);

#endif
