/* sqobject.cpp - lifetimes of heap objects: reference release (deferred when
 * nested deeply, so long chains are freed without deep C recursion), weak
 * references, the collectable chain, and the simple object types (arrays,
 * userdata, prototypes, closures, outers, generators). */
#include <cstdio>
#include <vector>
#include "sqobject.h"
#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqstate.h"
#include "sqtable.h"
#include "sqvm.h"

// The Create functions here return objects with a count of zero, already linked on the shared
// state's chain; the first SQObjectPtr that holds one becomes its owner. When the count falls back
// to zero, Release hands the object to sqo_deferred_delete, whose delete runs the type's
// destructor and then ~SQCollectable, which unlinks it. The collector takes another path: EnumRefs
// feeds the worklist of SQGCMarker, and Finalize empties unreachable objects so that their counts
// can fall. Finalize can therefore run before the destructor of the same object, and both have to
// allow for that.
static thread_local int g_release_depth = 0;
static thread_local std::vector<SQRefCounted *> *g_pending = nullptr;

/* Frees an object whose count reached zero. Releases nested more than a few
 * levels deep are queued and freed by the outermost one. */
void sqo_deferred_delete(SQRefCounted *o) {
  // In a chain of 100 objects, each owning the next, the first 32 are deleted nested in one
  // another and the 33rd is queued here. The drain loop starts again at depth 2, so each queued
  // object takes up to 30 more with it before the next one is queued.
  if (g_release_depth >= 32) {
    // The object may wait in the queue for some time, so its weak reference is cut now; otherwise
    // it could hand out a new reference to an object already due for deletion.
    if (o->_weakref) {
      o->_weakref->_obj._type = OT_NULL;
      o->_weakref->_obj._unVal.pUserPointer = nullptr;
      o->_weakref = nullptr;
    }
    if (!g_pending) g_pending = new std::vector<SQRefCounted *>;
    g_pending->push_back(o);
    return;
  }
  g_release_depth++;
  delete o;
  if (g_release_depth == 1 && g_pending) {
    while (!g_pending->empty()) {
      // The entry is popped before the delete because the destructor can push more objects onto
      // the same vector. Calls nested in it run at depth 3 or more, so they never start a second
      // drain.
      SQRefCounted *p = g_pending->back();
      g_pending->pop_back();
      g_release_depth++;
      delete p;
      g_release_depth--;
    }
  }
  g_release_depth--;
}

SQRefCounted::~SQRefCounted() {
  if (_weakref) {
    _weakref->_obj._type = OT_NULL;
    _weakref->_obj._unVal.pUserPointer = nullptr;
  }
}

// Creates the weak reference on first use and returns the same one afterwards. The target is
// stored raw, without raising its count, so a weak reference does not keep it alive; type must be
// the target's real type, since it is what later handles will carry.
SQWeakRef *SQRefCounted::GetWeakRef(SQObjectType type) {
  if (!_weakref) {
    _weakref = new SQWeakRef;
    _weakref->_obj._type = type;
    _weakref->_obj._unVal.pRefCounted = this;
    _weakref->_sharedstate = nullptr;
  }
  return _weakref;
}

void SQWeakRef::Release() {
  // A target that has died left OT_NULL here, so its stale address is not followed. A live target
  // must forget this object, or its destructor would write into freed memory.
  if (ISREFCOUNTED(_obj._type)) _obj._unVal.pRefCounted->_weakref = nullptr;
  delete this;
}

SQObjectPtr sqo_realval(const SQObject &o) {
  // A weak reference whose target has died holds OT_NULL, so the result is then a null value.
  if (o._type == OT_WEAKREF) return SQObjectPtr(o._unVal.pWeakRef->_obj);
  return SQObjectPtr(o);
}

void SQCollectable::AddToChain(SQCollectable **chain, SQCollectable *c) {
  c->_next = *chain;
  c->_prev = nullptr;
  if (*chain) (*chain)->_prev = c;
  *chain = c;
}

// An object that is not linked has no neighbours and is not the head, so the call changes nothing.
// Clearing both links at the end makes a second removal equally harmless.
void SQCollectable::RemoveFromChain(SQCollectable **chain, SQCollectable *c) {
  if (c->_prev)
    c->_prev->_next = c->_next;
  else if (*chain == c)
    *chain = c->_next;
  if (c->_next) c->_next->_prev = c->_prev;
  c->_next = nullptr;
  c->_prev = nullptr;
}

SQCollectable::~SQCollectable() {
  // A null _sharedstate means the object is on no chain; the shared state's destructor clears the
  // field in objects that outlive it.
  if (_sharedstate) RemoveFromChain(&_sharedstate->_gc_chain, this);
}

void SQGCMarker::MarkCollectable(SQCollectable *c) {
  // The mark is set when an object is pushed, not when it is scanned, so cycles end and an object
  // enters the worklist once per collection.
  if (c->_marked) return;
  c->_marked = true;
  if (n == cap) {
    cap = cap ? cap * 2 : 256;
    stack = (SQCollectable **)realloc(stack, cap * sizeof(SQCollectable *));
  }
  stack[n++] = c;
}

void SQGCMarker::Mark(const SQObject &o) {
  switch (o._type) {
    case OT_TABLE:
    case OT_ARRAY:
    case OT_USERDATA:
    case OT_CLOSURE:
    case OT_NATIVECLOSURE:
    case OT_GENERATOR:
    case OT_THREAD:
    case OT_FUNCPROTO:
    case OT_CLASS:
    case OT_INSTANCE:
    case OT_OUTER: MarkCollectable((SQCollectable *)o._unVal.pRefCounted); break;
    default: break;
  }
}

// Several types share one script-visible name: closures, native closures and prototypes are all
// "function", and a user pointer reads as "userdata". A name therefore cannot be mapped back to a
// single type.
static const struct {
  SQObjectType t;
  const char *name;
} g_typenames[] = {{OT_NULL, "null"},           {OT_INTEGER, "integer"},
                   {OT_FLOAT, "float"},         {OT_BOOL, "bool"},
                   {OT_STRING, "string"},       {OT_TABLE, "table"},
                   {OT_ARRAY, "array"},         {OT_USERDATA, "userdata"},
                   {OT_CLOSURE, "function"},    {OT_NATIVECLOSURE, "function"},
                   {OT_GENERATOR, "generator"}, {OT_USERPOINTER, "userdata"},
                   {OT_THREAD, "thread"},       {OT_FUNCPROTO, "function"},
                   {OT_CLASS, "class"},         {OT_INSTANCE, "instance"},
                   {OT_WEAKREF, "weakref"},     {OT_OUTER, "outer"}};

/* raw form for type words read from outside (a stream), which may match no
   SQObjectType and so must not be converted to one first */
const char *sqo_typename_raw(SQUnsignedInteger32 t) {
  for (auto &e : g_typenames)
    if ((SQUnsignedInteger32)e.t == t) return e.name;
  return "unknown";
}
const char *sqo_typename(SQObjectType t) { return sqo_typename_raw((SQUnsignedInteger32)t); }
const char *sqo_typename(const SQObject &o) { return sqo_typename(o._type); }

/* delegates */
bool SQDelegable::SetDelegate(SQTable *mt) {
  // Walks the delegates of mt and refuses the link if it would lead back to this object, since
  // lookups that follow delegates would then never end. A null mt passes straight through and
  // clears the delegate.
  SQTable *temp = mt;
  if (temp == this) return false;
  while (temp) {
    if (temp->_delegate == this) return false;
    temp = temp->_delegate;
  }
  // The new delegate is counted before the old one is dropped, so setting the same table again
  // cannot bring its count to zero.
  if (mt) mt->_uiRef++;
  if (_delegate) {
    SQObjectPtr old(_delegate); /* release after unlinking */
    // Gives back the count held by the raw field. With a count of 1, old raises it to 2, this line
    // returns it to 1, and the destructor of old frees the table once _delegate already points
    // elsewhere.
    _delegate->_uiRef--;
    _delegate = mt;
    return true;
  }
  _delegate = mt;
  return true;
}

bool SQDelegable::GetMetaMethod(SQVM *v, int mm, SQObjectPtr &res) {
  if (_delegate) return _delegate->Get(v->_sharedstate->_metamethodnames[mm], res);
  return false;
}

/* userdata */
SQUserData *SQUserData::Create(SQSharedState *ss, SQInteger size) {
  SQUserData *ud = new SQUserData;
  ud->_sharedstate = ss;
  ud->_size = size;
  ud->_payload = size > 0 ? calloc(1, (size_t)size) : nullptr;
  // The object is not on the chain yet, but deleting it is fine: RemoveFromChain ignores unlinked
  // objects and no hook has been set.
  if (size > 0 && !ud->_payload) {
    delete ud;
    throw std::bad_alloc();
  }
  SQCollectable::AddToChain(&ss->_gc_chain, ud);
  return ud;
}
SQUserData::~SQUserData() {
  SetDelegate(nullptr);
  // The hook sees the payload while it is still allocated. It is called from the destructor and
  // not from Finalize, so it runs once, even for userdata the collector has emptied first.
  if (_hook) _hook(_payload, _size);
  free(_payload);
}
void SQUserData::Release() { sqo_deferred_delete(this); }
void SQUserData::Finalize() { SetDelegate(nullptr); }
void SQUserData::EnumRefs(SQGCMarker &m) {
  if (_delegate) m.MarkCollectable(_delegate);
}

/* arrays */
SQArray *SQArray::Create(SQSharedState *ss, SQInteger nsize) {
  SQArray *a = new SQArray;
  a->_sharedstate = ss;
  if (nsize > 0) a->_values.resize((size_t)nsize);
  SQCollectable::AddToChain(&ss->_gc_chain, a);
  return a;
}
SQArray::~SQArray() {}
void SQArray::Release() { sqo_deferred_delete(this); }
void SQArray::EnumRefs(SQGCMarker &m) {
  for (auto &v : _values) m.Mark(v);
}
// A shallow copy: the elements are shared with the source, while the new array has its own storage
// and its own place on the chain.
SQArray *SQArray::Clone() {
  SQArray *a = Create(_sharedstate, 0);
  a->_values = _values;
  return a;
}

/* function prototypes */
SQFunctionProto *SQFunctionProto::Create(SQSharedState *ss) {
  SQFunctionProto *f = new SQFunctionProto;
  f->_sharedstate = ss;
  SQCollectable::AddToChain(&ss->_gc_chain, f);
  return f;
}
SQFunctionProto::~SQFunctionProto() {}
void SQFunctionProto::Release() { sqo_deferred_delete(this); }
// Leaves _outervalues and _defaultparams alone, because closures still read their sizes from the
// prototype, even when it was finalised before them in the same collection.
void SQFunctionProto::Finalize() {
  _literals.clear();
  _functions.clear();
}
void SQFunctionProto::EnumRefs(SQGCMarker &m) {
  for (auto &l : _literals) m.Mark(l);
  for (auto &f : _functions) m.Mark(f);
}

/* Line of an instruction: binary search of the line table with the
 * position one past the instruction, as the reference reports lines. */
SQInteger SQFunctionProto::GetLine(const SQInstruction *curr) const {
  if (_lineinfos.empty()) return 0;
  SQInteger op = (SQInteger)(curr - &_instructions[0]);
  SQInteger line = _lineinfos[0]._line;
  // With entries at positions 0, 4 and 9 and op 6, mid starts at 1; 4 is below 6 and the next
  // entry, 9, is not, so the search stops on the entry at 4. For op 12 it moves up and ends with
  // mid on the last entry, which is why mid is read after the loop.
  SQInteger low = 0, high = (SQInteger)_lineinfos.size() - 1, mid = 0;
  while (low <= high) {
    mid = low + ((high - low) >> 1);
    SQInteger curop = _lineinfos[(size_t)mid]._op;
    if (curop > op)
      high = mid - 1;
    else if (curop < op) {
      if (mid < (SQInteger)_lineinfos.size() - 1 && _lineinfos[(size_t)mid + 1]._op >= op) break;
      low = mid + 1;
    } else
      break;
  }
  line = _lineinfos[(size_t)mid]._line;
  return line;
}

/* closures */
SQClosure *SQClosure::Create(SQSharedState *ss, SQFunctionProto *func) {
  SQClosure *c = new SQClosure;
  c->_sharedstate = ss;
  c->_function = func;
  func->_uiRef++;
  // The closure does not store the lengths of these two arrays. Finalize, EnumRefs and Clone read
  // them from the prototype again, so its two lists must not change size once a closure exists.
  size_t no = func->_outervalues.size(), nd = func->_defaultparams.size();
  c->_outervalues = no ? new SQObjectPtr[no] : nullptr;
  c->_defaultparams = nd ? new SQObjectPtr[nd] : nullptr;
  SQCollectable::AddToChain(&ss->_gc_chain, c);
  return c;
}
SQClosure::~SQClosure() {
  delete[] _outervalues;
  delete[] _defaultparams;
  // f holds the prototype while the closure's own count is given back; the destructor of f then
  // does the real release, which may free the prototype.
  SQObjectPtr f(_function);
  _function->_uiRef--;
}
void SQClosure::Release() { sqo_deferred_delete(this); }
// Keeps _function, since the destructor and the array lengths still depend on it.
void SQClosure::Finalize() {
  size_t no = _function->_outervalues.size(), nd = _function->_defaultparams.size();
  for (size_t i = 0; i < no; i++) _outervalues[i].Null();
  for (size_t i = 0; i < nd; i++) _defaultparams[i].Null();
  _env.Null();
}
void SQClosure::EnumRefs(SQGCMarker &m) {
  m.MarkCollectable(_function);
  size_t no = _function->_outervalues.size(), nd = _function->_defaultparams.size();
  for (size_t i = 0; i < no; i++) m.Mark(_outervalues[i]);
  for (size_t i = 0; i < nd; i++) m.Mark(_defaultparams[i]);
  m.Mark(_base);
  m.Mark(_env);
}
SQClosure *SQClosure::Clone() {
  SQClosure *c = Create(_sharedstate, _function);
  c->_env = _env;
  c->_base = _base;
  size_t no = _function->_outervalues.size(), nd = _function->_defaultparams.size();
  for (size_t i = 0; i < no; i++) c->_outervalues[i] = _outervalues[i];
  for (size_t i = 0; i < nd; i++) c->_defaultparams[i] = _defaultparams[i];
  return c;
}

/* native closures */
SQNativeClosure *SQNativeClosure::Create(SQSharedState *ss, SQFUNCTION func, SQInteger nouters) {
  SQNativeClosure *c = new SQNativeClosure;
  c->_sharedstate = ss;
  c->_function = func;
  // Unlike a script closure, a native one has no prototype to ask, so it records how many outer
  // values it owns.
  c->_noutervalues = (SQUnsignedInteger)nouters;
  c->_outervalues = nouters ? new SQObjectPtr[(size_t)nouters] : nullptr;
  SQCollectable::AddToChain(&ss->_gc_chain, c);
  return c;
}
SQNativeClosure::~SQNativeClosure() { delete[] _outervalues; }
void SQNativeClosure::Release() { sqo_deferred_delete(this); }
void SQNativeClosure::Finalize() {
  for (SQUnsignedInteger i = 0; i < _noutervalues; i++) _outervalues[i].Null();
  _env.Null();
}
void SQNativeClosure::EnumRefs(SQGCMarker &m) {
  for (SQUnsignedInteger i = 0; i < _noutervalues; i++) m.Mark(_outervalues[i]);
}
SQNativeClosure *SQNativeClosure::Clone() {
  SQNativeClosure *c = Create(_sharedstate, _function, (SQInteger)_noutervalues);
  c->_env = _env;
  c->_name = _name;
  for (SQUnsignedInteger i = 0; i < _noutervalues; i++) c->_outervalues[i] = _outervalues[i];
  c->_nparamscheck = _nparamscheck;
  c->_typecheck = _typecheck;
  return c;
}

/* outers */
SQOuter *SQOuter::Create(SQSharedState *ss, SQObjectPtr *outer) {
  SQOuter *o = new SQOuter;
  o->_sharedstate = ss;
  // The outer is open at first: it reads and writes the variable in the slot it was given, which
  // must stay valid until the outer is closed.
  o->_valptr = outer;
  o->_idx = -1;
  SQCollectable::AddToChain(&ss->_gc_chain, o);
  return o;
}
SQOuter::~SQOuter() {
  /* an open outer unlinks itself from its VM's (or generator's) list */
  SQOuter **pp = _owner ? &_owner->_openouters : _gen ? &_gen->_outers : nullptr;
  // pp points at the link itself and not at an outer, so removing the head and removing a later
  // entry are the same step.
  if (pp) {
    while (*pp && *pp != this) pp = &(*pp)->_nextopen;
    if (*pp) *pp = _nextopen;
  }
}

// Closing copies the variable into the outer and turns _valptr to that copy, so closures sharing
// the outer go on seeing one variable after the slot is gone. Clearing _gen stops ~SQOuter from
// searching the list of a generator that may no longer exist.
void SQGenerator::CloseOuters() {
  while (_outers) {
    SQOuter *o = _outers;
    _outers = o->_nextopen;
    o->_value = *o->_valptr;
    o->_valptr = &o->_value;
    o->_idx = -1;
    o->_nextopen = nullptr;
    o->_gen = nullptr;
  }
}
void SQOuter::Release() { sqo_deferred_delete(this); }
// Reading through _valptr covers both states, the borrowed slot while open and the outer's own
// _value once closed.
void SQOuter::EnumRefs(SQGCMarker &m) { m.Mark(*_valptr); }

/* generators */
SQGenerator *SQGenerator::Create(SQSharedState *ss, SQClosure *closure) {
  SQGenerator *g = new SQGenerator;
  g->_sharedstate = ss;
  g->_closure = SQObjectPtr(closure);
  SQCollectable::AddToChain(&ss->_gc_chain, g);
  return g;
}
SQGenerator::~SQGenerator() { CloseOuters(); }
void SQGenerator::Release() { sqo_deferred_delete(this); }
void SQGenerator::Finalize() {
  // The outers are closed before the stack is cleared, because they may still point at its slots.
  // The destructor calls CloseOuters again, which then finds an empty list.
  CloseOuters();
  _stack.clear();
  _closure.Null();
  _ci._closure.Null();
}
void SQGenerator::EnumRefs(SQGCMarker &m) {
  for (auto &v : _stack) m.Mark(v);
  m.Mark(_closure);
  m.Mark(_ci._closure);
}
