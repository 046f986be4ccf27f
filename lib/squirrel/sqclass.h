/* sqclass.h - classes (member table, field defaults, methods, metamethods,
 * attributes, base) and their instances (one value per field, a user
 * pointer and an optional user-data area). */
#ifndef SQCLASS_H_
#define SQCLASS_H_

#include <vector>
#include "sqobject.h"
#include "sqtable.h"

/* Defines the class and instance layouts and the tagged indices that join them. A lookup goes
   through the class's member table, and the kind bit in the result decides whether the value comes
   from a field slot or from the class's methods. Instances hold only field values and reach
   everything else through their class. Field indices must therefore stay stable once instances
   exist, which locking ensures. */
struct SQClassMember {
  SQObjectPtr val;
  SQObjectPtr attrs;
};

/* A member index in the class's member table carries its kind in the high bits. */
#define MEMBER_TYPE_METHOD 0x01000000
/* The low 24 bits hold the position and the bits above them the kind: 0x02000003 is field 3, and
   _member_idx gives back 3. */
#define MEMBER_TYPE_FIELD 0x02000000
#define _ismethod(o) (_integer(o) & MEMBER_TYPE_METHOD)
#define _isfield(o) (_integer(o) & MEMBER_TYPE_FIELD)
#define _make_method_idx(i) ((SQInteger)(MEMBER_TYPE_METHOD | (i)))
#define _make_field_idx(i) ((SQInteger)(MEMBER_TYPE_FIELD | (i)))
#define _member_type(o) (_integer(o) & 0xFF000000)
#define _member_idx(o) (_integer(o) & 0x00FFFFFF)

struct SQInstance;

struct SQClass : public SQCollectable {
  SQTable *_members;
  SQClass *_base;
  std::vector<SQClassMember> _defaultvalues;
  /* Holds static values as well as functions, all shared by every instance of the class. */
  std::vector<SQClassMember> _methods;
  /* Indexed by metamethod number; a null entry means the class has none. */
  SQObjectPtr _metamethods[MT_LAST];
  SQObjectPtr _attributes;
  SQUserPointer _typetag = nullptr;
  SQRELEASEHOOK _hook = nullptr;
  bool _locked = false;
  /* Position in _methods, or -1 for none. A derived class starts with its base's index, so it
     inherits that constructor until it defines its own. */
  SQInteger _constructoridx = -1;
  /* Bytes of user data allocated per instance; zero means no area is allocated. */
  SQInteger _udsize = 0;

  static SQClass *Create(SQSharedState *ss, SQClass *base);
  ~SQClass() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_CLASS; }
  /* Adds or replaces a member; false when the locked class refuses it. */
  bool NewSlot(SQSharedState *ss, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic);
  bool Get(const SQObjectPtr &key, SQObjectPtr &val) {
    SQObjectPtr idx;
    if (_members->Get(key, idx)) {
      if (_isfield(idx))
        val = sqo_realval(_defaultvalues[_member_idx(idx)].val);
      else
        val = _methods[_member_idx(idx)].val;
      return true;
    }
    return false;
  }
  bool GetConstructor(SQObjectPtr &ctor) {
    if (_constructoridx != -1) {
      ctor = _methods[_constructoridx].val;
      return true;
    }
    return false;
  }
  bool SetAttributes(const SQObjectPtr &key, const SQObjectPtr &val);
  bool GetAttributes(const SQObjectPtr &key, SQObjectPtr &outval);
  /* Bases are locked too, since the instance's layout includes their fields. */
  void Lock() {
    for (SQClass *c = this; c; c = c->_base) c->_locked = true;
  }
  SQInstance *CreateInstance();
  SQInteger Next(SQInteger refpos, SQObjectPtr &outkey, SQObjectPtr &outval);
};

struct SQInstance : public SQDelegable {
  SQClass *_class;
  SQUserPointer _userpointer = nullptr;
  void *_udarea = nullptr; /* the reserved user-data bytes, when the class asks for them */
  SQRELEASEHOOK _hook = nullptr;
  /* Fixed at creation from the class's field count; position i here matches position i in
     _defaultvalues. */
  SQInteger _nvalues;
  SQObjectPtr *_values;
  static SQInstance *Create(SQSharedState *ss, SQClass *theclass);
  SQInstance *Clone(SQSharedState *ss);
  ~SQInstance() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_INSTANCE; }
  bool Get(const SQObjectPtr &key, SQObjectPtr &val) {
    SQObjectPtr idx;
    if (_class->_members->Get(key, idx)) {
      if (_isfield(idx))
        val = sqo_realval(_values[_member_idx(idx)]);
      else
        val = _class->_methods[_member_idx(idx)].val;
      return true;
    }
    return false;
  }
  /* Writes only to existing fields. A method, a static or an unknown key returns false and leaves
     the class unchanged. */
  bool Set(const SQObjectPtr &key, const SQObjectPtr &val) {
    SQObjectPtr idx;
    if (_class->_members->Get(key, idx) && _isfield(idx)) {
      _values[_member_idx(idx)] = val;
      return true;
    }
    return false;
  }
  /* The number is not range-checked, so it must lie from 0 to MT_LAST - 1. Inherited metamethods
     need no walk up the bases, as Create copied them. */
  bool GetMetaMethod(int mm, SQObjectPtr &res) {
    if (sq_type(_class->_metamethods[mm]) != OT_NULL) {
      res = _class->_metamethods[mm];
      return true;
    }
    return false;
  }
  /* True for the instance's own class and for any class up its base chain. */
  bool InstanceOf(SQClass *trg);
};

#endif
