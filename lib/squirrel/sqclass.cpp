/* sqclass.cpp - class construction and inheritance, member addition with
 * the lock rule, attributes, and instances. */
#include "sqclass.h"
#include "sqclosure.h"
#include "sqstate.h"
#include "sqvm.h"

// Builds classes and instances and keeps them within the reference counting and the collector's
// chain. A class maps each member name to a tagged index, which selects a slot in either its field
// defaults or its methods. Deriving copies these tables, so inherited members keep their indices.
// Creating an instance locks the class and its bases, then copies the field defaults into the
// instance's own array, while methods stay in the class.
void sqo_deferred_delete(SQRefCounted *o);

SQClass *SQClass::Create(SQSharedState *ss, SQClass *base) {
  SQClass *c = new SQClass;
  c->_sharedstate = ss;
  c->_base = base;
  if (base) {
    // The raw base pointer owns a counted reference, which Finalize or the destructor gives back.
    base->_uiRef++;
    // A cloned table and copied vectors let the derived class replace members without touching its
    // base. The lock is not copied, so a class derived from a locked base still accepts fields.
    c->_members = base->_members->Clone();
    c->_defaultvalues = base->_defaultvalues;
    c->_methods = base->_methods;
    for (int i = 0; i < MT_LAST; i++) c->_metamethods[i] = base->_metamethods[i];
    c->_constructoridx = base->_constructoridx;
    c->_udsize = base->_udsize;
  } else {
    c->_members = SQTable::Create(ss, 0);
  }
  c->_members->_uiRef++;
  SQCollectable::AddToChain(&ss->_gc_chain, c);
  return c;
}

SQClass::~SQClass() {
  if (_hook) _hook(_typetag, 0);
  {
    // The temporary holds the table across the manual decrement, so the last reference is dropped
    // by its own destructor, which can release the table.
    SQObjectPtr m(_members);
    _members->_uiRef--;
  }
  if (_base) {
    SQObjectPtr b(_base);
    _base->_uiRef--;
    _base = nullptr;
  }
}

void SQClass::Release() { sqo_deferred_delete(this); }

// Drops outgoing references to break cycles. The member table stays because the destructor still
// uses it, and a null _base tells the destructor that this reference has already been returned.
void SQClass::Finalize() {
  _attributes.Null();
  _defaultvalues.clear();
  _methods.clear();
  for (auto &m : _metamethods) m.Null();
  if (_base) {
    SQObjectPtr b(_base);
    _base->_uiRef--;
    _base = nullptr;
  }
}

void SQClass::EnumRefs(SQGCMarker &m) {
  m.MarkCollectable(_members);
  if (_base) m.MarkCollectable(_base);
  m.Mark(_attributes);
  for (auto &d : _defaultvalues) {
    m.Mark(d.val);
    m.Mark(d.attrs);
  }
  for (auto &d : _methods) {
    m.Mark(d.val);
    m.Mark(d.attrs);
  }
  for (auto &mm : _metamethods) m.Mark(mm);
}

bool SQClass::NewSlot(SQSharedState *ss, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic) {
  SQObjectPtr temp;
  bool isfunc = sq_type(val) == OT_CLOSURE || sq_type(val) == OT_NATIVECLOSURE;
  bool belongs_to_static_table = isfunc || bstatic;
  // Instances have a fixed number of values, so a locked class refuses plain fields. Functions and
  // statics pass because they need no room in an instance.
  if (_locked && !belongs_to_static_table) return false;
  // An existing field keeps its index and only its default changes, even when the new value is a
  // function. Instances already created keep the value they copied.
  if (_members->Get(key, temp) && _isfield(temp)) {
    _defaultvalues[(size_t)_member_idx(temp)].val = val;
    return true;
  }
  if (belongs_to_static_table) {
    SQObjectPtr theval = val;
    if (_base && sq_type(val) == OT_CLOSURE) {
      // The closure is cloned before its _base is set, so the caller's closure is not altered.
      SQClosure *c = _closure(val)->Clone();
      c->_base = SQObjectPtr(_base);
      theval = SQObjectPtr(c);
    }
    SQInteger mmidx;
    // A function named after a metamethod goes into its own array and gets no entry in the member
    // table.
    if (isfunc && (mmidx = ss->GetMetaMethodIdxByName(key)) != -1) {
      _metamethods[mmidx] = theval;
      return true;
    }
    if (_members->Get(key, temp)) {
      _methods[(size_t)_member_idx(temp)].val = theval;
    } else {
      SQClassMember m;
      m.val = theval;
      // The index is the vector's size before the push: with three methods present, the new one
      // gets 0x01000003.
      _members->NewSlot(key, SQObjectPtr((SQInteger)_make_method_idx((SQInteger)_methods.size())));
      _methods.push_back(m);
    }
    // Remembering the index lets GetConstructor skip the name lookup.
    if (sq_type(key) == OT_STRING && _string(key) == _string(ss->_constructorstr)) {
      if (_members->Get(key, temp) && _ismethod(temp)) _constructoridx = _member_idx(temp);
    }
    return true;
  }
  SQClassMember m;
  m.val = val;
  _members->NewSlot(key, SQObjectPtr((SQInteger)_make_field_idx((SQInteger)_defaultvalues.size())));
  _defaultvalues.push_back(m);
  return true;
}

bool SQClass::SetAttributes(const SQObjectPtr &key, const SQObjectPtr &val) {
  SQObjectPtr idx;
  if (_members->Get(key, idx)) {
    if (_isfield(idx))
      _defaultvalues[(size_t)_member_idx(idx)].attrs = val;
    else
      _methods[(size_t)_member_idx(idx)].attrs = val;
    return true;
  }
  return false;
}

bool SQClass::GetAttributes(const SQObjectPtr &key, SQObjectPtr &outval) {
  SQObjectPtr idx;
  if (_members->Get(key, idx)) {
    outval = _isfield(idx) ? _defaultvalues[(size_t)_member_idx(idx)].attrs : _methods[(size_t)_member_idx(idx)].attrs;
    return true;
  }
  return false;
}

SQInstance *SQClass::CreateInstance() {
  // Locking must come first, since Create sizes the value array from the current field count.
  if (!_locked) Lock();
  return SQInstance::Create(_sharedstate, this);
}

SQInteger SQClass::Next(SQInteger refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
  SQObjectPtr oval;
  SQInteger idx = _members->Next(refpos, outkey, oval);
  if (idx != -1) {
    if (_ismethod(oval))
      outval = _methods[(size_t)_member_idx(oval)].val;
    else
      outval = sqo_realval(_defaultvalues[(size_t)_member_idx(oval)].val);
  }
  return idx;
}

SQInstance *SQInstance::Create(SQSharedState *ss, SQClass *theclass) {
  SQInstance *inst = new SQInstance;
  inst->_sharedstate = ss;
  inst->_class = theclass;
  theclass->_uiRef++;
  inst->_nvalues = (SQInteger)theclass->_defaultvalues.size();
  inst->_values = inst->_nvalues ? new SQObjectPtr[(size_t)inst->_nvalues] : nullptr;
  for (SQInteger i = 0; i < inst->_nvalues; i++) inst->_values[i] = theclass->_defaultvalues[(size_t)i].val;
  if (theclass->_udsize > 0) {
    inst->_udarea = calloc(1, (size_t)theclass->_udsize);
    inst->_userpointer = inst->_udarea;
  }
  SQCollectable::AddToChain(&ss->_gc_chain, inst);
  return inst;
}

// Copies field values only; Create gives the copy its own zeroed user-data area.
SQInstance *SQInstance::Clone(SQSharedState *ss) {
  SQInstance *n = Create(ss, _class);
  for (SQInteger i = 0; i < _nvalues && i < n->_nvalues; i++) n->_values[i] = _values[i];
  return n;
}

SQInstance::~SQInstance() {
  SQUserPointer up = _userpointer;
  // The hook runs before the frees because its pointer may be the user-data area itself.
  if (_hook) _hook(up, 0);
  delete[] _values;
  free(_udarea);
  SQObjectPtr c(_class);
  _class->_uiRef--;
}

void SQInstance::Release() { sqo_deferred_delete(this); }

void SQInstance::Finalize() {
  // The array and its count remain, so later index access stays in bounds and reads null.
  for (SQInteger i = 0; i < _nvalues; i++) _values[i].Null();
}

void SQInstance::EnumRefs(SQGCMarker &m) {
  m.MarkCollectable(_class);
  for (SQInteger i = 0; i < _nvalues; i++) m.Mark(_values[i]);
}

bool SQInstance::InstanceOf(SQClass *trg) {
  for (SQClass *p = _class; p; p = p->_base)
    if (p == trg) return true;
  return false;
}
