/* sqtable.h - the table type: a closed-hashing node array with chained
 * collisions and a free pointer, laid out so that iteration order is the
 * node order of the reference implementation. */
#ifndef SQTABLE_H_
#define SQTABLE_H_

#include "sqobject.h"
#include "sqstring.h"

inline SQHash sqt_hashobj(const SQObject &key) {
  switch (key._type) {
    case OT_STRING: return _string(key)->_hash;
    case OT_FLOAT: return (SQHash)sqo_ftoi(key._unVal.fFloat);
    case OT_BOOL:
    case OT_INTEGER: return (SQHash)key._unVal.nInteger;
    default: return (SQHash)(((uintptr_t)key._unVal.pRefCounted) >> 3);
  }
}

struct SQTable : public SQDelegable {
  struct HashNode {
    SQObjectPtr val;
    SQObjectPtr key;
    HashNode *next;
  };
  HashNode *_nodes = nullptr;
  HashNode *_firstfree = nullptr;
  SQInteger _numofnodes = 0;
  SQInteger _usednodes = 0;

  static SQTable *Create(SQSharedState *ss, SQInteger ninitialsize);
  ~SQTable() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_TABLE; }

  HashNode *GetNode(const SQObject &key, SQHash hash) const {
    HashNode *n = &_nodes[hash & (_numofnodes - 1)];
    do {
      if (_rawval_eq(n->key, key)) return n;
    } while ((n = n->next));
    return nullptr;
  }
  /* Lookup of an interned string key: identity of the string object. */
  HashNode *GetNodeStr(SQString *key) const {
    HashNode *n = &_nodes[key->_hash & (_numofnodes - 1)];
    do {
      if (n->key._type == OT_STRING && n->key._unVal.pString == key) return n;
    } while ((n = n->next));
    return nullptr;
  }
  static bool _rawval_eq(const SQObject &a, const SQObject &b) {
    return a._type == b._type && sqo_rawbits(a) == sqo_rawbits(b);
  }
  bool Get(const SQObject &key, SQObjectPtr &val) const {
    if (key._type == OT_NULL) return false;
    HashNode *n = GetNode(key, sqt_hashobj(key));
    if (n) {
      val = sqo_realval(n->val);
      return true;
    }
    return false;
  }
  bool Exists(const SQObject &key) const {
    if (key._type == OT_NULL) return false;
    return GetNode(key, sqt_hashobj(key)) != nullptr;
  }
  /* Overwrites an existing slot only. */
  bool Set(const SQObject &key, const SQObject &val) {
    if (key._type == OT_NULL) return false;
    HashNode *n = GetNode(key, sqt_hashobj(key));
    if (n) {
      n->val = val;
      return true;
    }
    return false;
  }
  /* Creates or overwrites; returns true when the key was new. */
  bool NewSlot(const SQObject &key, const SQObject &val);
  void Remove(const SQObject &key);
  void Clear();
  SQTable *Clone();
  SQInteger CountUsed() const { return _usednodes; }
  /* Iteration over node order: returns the next position or -1. */
  SQInteger Next(SQInteger refpos, SQObjectPtr &outkey, SQObjectPtr &outval);

 private:
  void AllocNodes(SQInteger nsize);
  void Rehash(bool force);
};

#endif
