/* sqstate.h - the state shared by a VM and its threads: string table,
 * chain of collectable objects, handle references, registry, constant
 * table, default delegates, metamethod names and output functions. */
#ifndef SQSTATE_H_
#define SQSTATE_H_

#include <unordered_map>
#include "sqobject.h"
#include "sqstring.h"

struct SQRefTableEntry {
  SQObjectPtr obj;
  SQUnsignedInteger refs;
};

struct SQSharedState {
  SQSharedState();
  ~SQSharedState();
  void Init();

  SQStringTable *_stringtable;
  SQCollectable *_gc_chain = nullptr;
  std::unordered_map<SQRefCounted *, SQRefTableEntry> _refs;
  SQObjectPtr _registry;
  SQObjectPtr _consts;
  SQObjectPtr _metamethodsmap; /* name -> index */
  SQObjectPtr _metamethodnames[MT_LAST];
  SQObjectPtr _constructorstr;
  SQObjectPtr _thisstr, _vargvstr, _emptystr;
  SQObjectPtr _table_default_delegate, _array_default_delegate, _string_default_delegate, _number_default_delegate,
      _closure_default_delegate, _generator_default_delegate, _thread_default_delegate, _class_default_delegate,
      _instance_default_delegate, _weakref_default_delegate;
  /* the array delegate's append/push/len/pop, which calls run without a frame */
  SQObjectPtr _array_append, _array_push, _array_len, _array_pop;
  SQVM *_root_vm = nullptr;
  SQPRINTFUNCTION _printfunc = nullptr;
  SQPRINTFUNCTION _errorfunc = nullptr;
  SQCOMPILERERROR _compilererrorhandler = nullptr;
  bool _debuginfo = false;
  bool _notifyallexceptions = false;
  bool _closing = false;
  /* steps (calls and backward jumps) the VMs may still take, or -1 for no
   * limit; set by harnesses that run untrusted code. At 0 every further step
   * raises an error that no try catches. */
  SQInteger _stepsleft = -1;
  char *_scratchpad = nullptr;
  SQInteger _scratchpadsize = 0;

  char *GetScratchPad(SQInteger size);
  SQInteger GetMetaMethodIdxByName(const SQObjectPtr &name);
  SQInteger CollectGarbage(SQVM *vm, SQObjectPtr *resurrected);
  void MarkRoots(SQGCMarker &m);
  void AddRef(const SQObject &o);
  bool ReleaseRef(const SQObject &o);
  SQUnsignedInteger GetRefCount(const SQObject &o);
};

SQObjectPtr sqs_str(SQSharedState *ss, const char *s, SQInteger len = -1);
#define _SS(vm) ((vm)->_sharedstate)

#endif
