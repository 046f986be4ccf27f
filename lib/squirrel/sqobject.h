/* sqobject.h - the object model shared by every module of the VM: the
 * reference-counted value handle SQObjectPtr, the bases of heap objects, and
 * the chain of collectable objects that the cycle collector walks. */
#ifndef SQOBJECT_H_
#define SQOBJECT_H_

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include "squirrel.h"

struct SQSharedState;
struct SQObjectPtr;

#define sq_type_raw(o) ((o)._type)
#define _integer(o) ((o)._unVal.nInteger)
#define _float(o) ((o)._unVal.fFloat)
#define _string(o) ((o)._unVal.pString)
#define _table(o) ((o)._unVal.pTable)
#define _array(o) ((o)._unVal.pArray)
#define _closure(o) ((o)._unVal.pClosure)
#define _nativeclosure(o) ((o)._unVal.pNativeClosure)
#define _generator(o) ((o)._unVal.pGenerator)
#define _userdata(o) ((o)._unVal.pUserData)
#define _userpointer(o) ((o)._unVal.pUserPointer)
#define _thread(o) ((o)._unVal.pThread)
#define _funcproto(o) ((o)._unVal.pFunctionProto)
#define _class(o) ((o)._unVal.pClass)
#define _instance(o) ((o)._unVal.pInstance)
#define _weakref(o) ((o)._unVal.pWeakRef)
#define _outer(o) ((o)._unVal.pOuter)
#define _refcounted(o) ((o)._unVal.pRefCounted)
#define _delegable(o) ((o)._unVal.pDelegable)
#define _rawval(o) ((o)._unVal.raw)
#define _stringval(o) (_string(o)->_val)
#define tofloat_num(o) ((sq_type(o) == OT_INTEGER) ? (SQFloat)_integer(o) : _float(o))
#define tointeger_num(o) ((sq_type(o) == OT_INTEGER) ? _integer(o) : sqo_ftoi(_float(o)))

/* x86 converts an out-of-range float (or NaN) to the "integer indefinite". */
inline SQInteger sqo_ftoi(double f) {
  if (!(f > -2147483649.0 && f < 2147483648.0)) return (SQInteger)0x80000000u;
  return (SQInteger)f;
}

/* The identity of a value for equality and hashing: pointer or scalar bits. */
inline uintptr_t sqo_rawbits(const SQObject &o) {
  switch (o._type) {
    case OT_INTEGER: return (uint32_t)o._unVal.nInteger;
    case OT_FLOAT: {
      uint32_t b;
      std::memcpy(&b, &o._unVal.fFloat, 4);
      return b;
    }
    case OT_BOOL: return (uint32_t)o._unVal.nInteger;
    case OT_NULL: return 0;
    default: return (uintptr_t)o._unVal.pUserPointer;
  }
}

struct SQWeakRef;

/* Base of everything reference counted (strings included). */
struct SQRefCounted {
  SQUnsignedInteger _uiRef = 0;
  SQWeakRef *_weakref = nullptr;
  virtual ~SQRefCounted();
  virtual void Release() = 0;
  SQWeakRef *GetWeakRef(SQObjectType type);
};

#define __AddRef(type, unval) \
  if (ISREFCOUNTED(type)) { unval.pRefCounted->_uiRef++; }
#define __Release(type, unval) \
  if (ISREFCOUNTED(type) && (--unval.pRefCounted->_uiRef == 0)) { unval.pRefCounted->Release(); }

#define SQ_INLINE __attribute__((always_inline)) inline

/* A value that holds a reference on what it designates. */
struct SQObjectPtr : public SQObject {
  SQ_INLINE SQObjectPtr() {
    _type = OT_NULL;
    _unVal.pUserPointer = nullptr;
  }
  SQ_INLINE SQObjectPtr(const SQObjectPtr &o) {
    _type = o._type;
    _unVal = o._unVal;
    __AddRef(_type, _unVal);
  }
  SQ_INLINE SQObjectPtr(const SQObject &o) {
    _type = o._type;
    _unVal = o._unVal;
    __AddRef(_type, _unVal);
  }
  SQ_INLINE SQObjectPtr(SQObjectPtr &&o) noexcept {
    _type = o._type;
    _unVal = o._unVal;
    o._type = OT_NULL;
    o._unVal.pUserPointer = nullptr;
  }
#define SQ_PTR_CTOR(ctype, ot, member) \
  SQObjectPtr(ctype *x) {              \
    _unVal.pUserPointer = nullptr;     \
    _type = ot;                        \
    _unVal.member = x;                 \
    __AddRef(_type, _unVal);           \
  }
  SQ_PTR_CTOR(SQTable, OT_TABLE, pTable)
  SQ_PTR_CTOR(SQArray, OT_ARRAY, pArray)
  SQ_PTR_CTOR(SQString, OT_STRING, pString)
  SQ_PTR_CTOR(SQClosure, OT_CLOSURE, pClosure)
  SQ_PTR_CTOR(SQNativeClosure, OT_NATIVECLOSURE, pNativeClosure)
  SQ_PTR_CTOR(SQGenerator, OT_GENERATOR, pGenerator)
  SQ_PTR_CTOR(SQUserData, OT_USERDATA, pUserData)
  SQ_PTR_CTOR(SQVM, OT_THREAD, pThread)
  SQ_PTR_CTOR(SQFunctionProto, OT_FUNCPROTO, pFunctionProto)
  SQ_PTR_CTOR(SQClass, OT_CLASS, pClass)
  SQ_PTR_CTOR(SQInstance, OT_INSTANCE, pInstance)
  SQ_PTR_CTOR(SQWeakRef, OT_WEAKREF, pWeakRef)
  SQ_PTR_CTOR(SQOuter, OT_OUTER, pOuter)
#undef SQ_PTR_CTOR
  explicit SQObjectPtr(SQInteger n) {
    _unVal.pUserPointer = nullptr;
    _type = OT_INTEGER;
    _unVal.nInteger = n;
  }
  explicit SQObjectPtr(SQFloat f) {
    _unVal.pUserPointer = nullptr;
    _type = OT_FLOAT;
    _unVal.fFloat = f;
  }
  explicit SQObjectPtr(bool b) {
    _unVal.pUserPointer = nullptr;
    _type = OT_BOOL;
    _unVal.nInteger = b ? 1 : 0;
  }
  explicit SQObjectPtr(SQUserPointer p) {
    _type = OT_USERPOINTER;
    _unVal.pUserPointer = p;
  }
  SQ_INLINE ~SQObjectPtr() { __Release(_type, _unVal); }

  SQ_INLINE SQObjectPtr &operator=(const SQObjectPtr &o) {
    SQObjectType t = _type;
    SQObjectValue u = _unVal;
    _type = o._type;
    _unVal = o._unVal;
    __AddRef(_type, _unVal);
    __Release(t, u);
    return *this;
  }
  SQ_INLINE SQObjectPtr &operator=(SQObjectPtr &&o) noexcept {
    if (this != &o) {
      SQObjectType t = _type;
      SQObjectValue u = _unVal;
      _type = o._type;
      _unVal = o._unVal;
      o._type = OT_NULL;
      o._unVal.pUserPointer = nullptr;
      __Release(t, u);
    }
    return *this;
  }
  SQ_INLINE SQObjectPtr &operator=(const SQObject &o) {
    SQObjectType t = _type;
    SQObjectValue u = _unVal;
    _type = o._type;
    _unVal = o._unVal;
    __AddRef(_type, _unVal);
    __Release(t, u);
    return *this;
  }
  SQ_INLINE SQObjectPtr &operator=(SQInteger n) {
    __Release(_type, _unVal);
    _unVal.pUserPointer = nullptr;
    _type = OT_INTEGER;
    _unVal.nInteger = n;
    return *this;
  }
  SQ_INLINE SQObjectPtr &operator=(SQFloat f) {
    __Release(_type, _unVal);
    _unVal.pUserPointer = nullptr;
    _type = OT_FLOAT;
    _unVal.fFloat = f;
    return *this;
  }
  SQ_INLINE void Null() {
    SQObjectType t = _type;
    SQObjectValue u = _unVal;
    _type = OT_NULL;
    _unVal.pUserPointer = nullptr;
    __Release(t, u);
  }
};

inline void sqo_setbool(SQObjectPtr &o, bool b) { o = SQObjectPtr(b); }

/* Objects that can be part of a cycle: on the shared state's chain (newest
 * first) and visited by the collector. */
struct SQCollectable : public SQRefCounted {
  SQCollectable *_next = nullptr;
  SQCollectable *_prev = nullptr;
  SQSharedState *_sharedstate = nullptr;
  bool _marked = false;
  ~SQCollectable() override;
  /* Drops every reference the object holds (used to break cycles). */
  virtual void Finalize() = 0;
  /* Calls mark on every value it references. */
  virtual void EnumRefs(struct SQGCMarker &m) = 0;
  virtual SQObjectType GetType() = 0;
  static void AddToChain(SQCollectable **chain, SQCollectable *c);
  static void RemoveFromChain(SQCollectable **chain, SQCollectable *c);
};

/* Worklist of the mark phase, so that deep structures do not recurse in C. */
struct SQGCMarker {
  SQCollectable **stack = nullptr;
  size_t n = 0, cap = 0;
  void Mark(const SQObject &o);
  void MarkCollectable(SQCollectable *c);
  ~SQGCMarker() { free(stack); }
};

struct SQWeakRef : public SQRefCounted {
  SQObject _obj; /* the target, raw (no reference); _type OT_NULL once it died */
  SQSharedState *_sharedstate;
  void Release() override;
};

/* Objects with a delegate table (tables, userdata, instances through their class). */
struct SQDelegable : public SQCollectable {
  SQTable *_delegate = nullptr;
  bool SetDelegate(SQTable *m);
  bool GetMetaMethod(SQVM *v, int mm, SQObjectPtr &res);
};

struct SQUserData : public SQDelegable {
  SQInteger _size = 0;
  SQRELEASEHOOK _hook = nullptr;
  SQUserPointer _typetag = nullptr;
  void *_payload = nullptr;
  static SQUserData *Create(SQSharedState *ss, SQInteger size);
  ~SQUserData() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_USERDATA; }
};

/* Metamethod indexes (the names live in the shared state). */
enum SQMetaMethod {
  MT_ADD,
  MT_SUB,
  MT_MUL,
  MT_DIV,
  MT_UNM,
  MT_MODULO,
  MT_SET,
  MT_GET,
  MT_TYPEOF,
  MT_NEXTI,
  MT_CMP,
  MT_CALL,
  MT_CLONED,
  MT_NEWSLOT,
  MT_DELSLOT,
  MT_TOSTRING,
  MT_NEWMEMBER,
  MT_INHERITED,
  MT_LAST
};

const char *sqo_typename(SQObjectType t);
const char *sqo_typename_raw(SQUnsignedInteger32 t);
const char *sqo_typename(const SQObject &o);
SQObjectPtr sqo_realval(const SQObject &o); /* a weakref read from a container yields its target */

inline bool sqo_isfalse(const SQObject &o) {
  switch (o._type) {
    case OT_NULL: return true;
    case OT_INTEGER:
    case OT_BOOL: return o._unVal.nInteger == 0;
    case OT_FLOAT: return o._unVal.fFloat == 0.0f;
    case OT_USERPOINTER: return o._unVal.pUserPointer == nullptr;
    default: return false;
  }
}

void *sq_vm_malloc(size_t size);
void *sq_vm_realloc(void *p, size_t oldsize, size_t newsize);
void sq_vm_free(void *p, size_t size);

#endif
