/* sqclosure.h - functions as values: script closures with their captured
 * variables (outers) and default parameter values, native closures with
 * their free variables and parameter checks, and generators. */
#ifndef SQCLOSURE_H_
#define SQCLOSURE_H_

#include <vector>
#include "sqfuncproto.h"

struct SQClass;

/* A captured variable: points at a live register while its scope is open,
 * then holds the value itself. Open outers form a list per VM. */
struct SQOuter : public SQCollectable {
  SQObjectPtr *_valptr;
  SQInteger _idx; /* absolute stack index while open */
  SQObjectPtr _value;
  SQOuter *_nextopen = nullptr;
  SQVM *_owner = nullptr; /* the VM whose stack holds it while open */
  SQGenerator *_gen = nullptr; /* the suspended generator whose saved frame holds it */
  static SQOuter *Create(SQSharedState *ss, SQObjectPtr *outer);
  ~SQOuter() override;
  void Release() override;
  void Finalize() override { _value.Null(); }
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_OUTER; }
};

struct SQClosure : public SQCollectable {
  SQObjectPtr _env; /* weak reference to the bound environment, or null */
  SQObjectPtr _base; /* class whose method this is, for `base` */
  SQFunctionProto *_function;
  SQObjectPtr *_outervalues;
  SQObjectPtr *_defaultparams;
  static SQClosure *Create(SQSharedState *ss, SQFunctionProto *func);
  ~SQClosure() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_CLOSURE; }
  SQClosure *Clone();
};

struct SQNativeClosure : public SQCollectable {
  SQObjectPtr _env;
  SQFUNCTION _function;
  SQObjectPtr *_outervalues;
  SQUnsignedInteger _noutervalues;
  SQInteger _nparamscheck = 0;
  std::vector<SQInteger> _typecheck;
  SQObjectPtr _name;
  static SQNativeClosure *Create(SQSharedState *ss, SQFUNCTION func, SQInteger nouters);
  ~SQNativeClosure() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_NATIVECLOSURE; }
  SQNativeClosure *Clone();
};

struct SQExceptionTrap {
  SQInteger _stackbase; /* frame base of the function with the try */
  SQInteger _stacksize; /* top to restore */
  const SQInstruction *_ip; /* catch code */
  SQInteger _extarget; /* register receiving the error */
};

struct SQCallInfo {
  const SQInstruction *_ip = nullptr;
  SQObjectPtr *_literals = nullptr;
  SQObjectPtr _closure;
  SQGenerator *_generator = nullptr;
  SQInteger _etraps = 0;
  SQInteger _prevstkbase = 0;
  SQInteger _prevtop = 0;
  SQInteger _target = -1;
  SQInteger _ncalls = 1;
  bool _root = false; /* first frame of an interpreter run: returning from it ends the run */
};

struct SQGenerator : public SQCollectable {
  enum Status { eRunning, eSuspended, eDead };
  SQObjectPtr _closure;
  std::vector<SQObjectPtr> _stack;
  SQCallInfo _ci;
  std::vector<SQExceptionTrap> _etraps;
  Status _state = eSuspended;
  static SQGenerator *Create(SQSharedState *ss, SQClosure *closure);
  ~SQGenerator() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_GENERATOR; }
  /* outers of this generator's locals, moved with its frame while it is suspended */
  SQOuter *_outers = nullptr;
  void CloseOuters();
  void Kill() {
    _state = eDead;
    CloseOuters();
    _stack.clear();
    _closure.Null();
    _ci._closure.Null();
  }
  bool Yield(SQVM *v, SQInteger target);
  bool Resume(SQVM *v, SQObjectPtr &dest);
};

#endif
