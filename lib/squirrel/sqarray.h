/* sqarray.h - the array type: a growable vector of values. */
#ifndef SQARRAY_H_
#define SQARRAY_H_

#include <vector>
#include "sqobject.h"

/* Largest element count a script may ask for; larger requests are errors. */
#define SQ_MAX_ARRAY_SIZE (64 * 1024 * 1024)

/* Keeps script values in a std::vector and checks indexes at the element accessors: Get, Set,
   Insert and Remove return false on a bad index and leave the array as it was, so the caller picks
   the error or ends its loop. Get and Next read through sqo_realval, while Set stores the value as
   given. */
struct SQArray : public SQCollectable {
  std::vector<SQObjectPtr> _values;
  static SQArray *Create(SQSharedState *ss, SQInteger nsize);
  ~SQArray() override;
  void Release() override;
  void Finalize() override { _values.clear(); }
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_ARRAY; }
  SQInteger Size() const { return (SQInteger)_values.size(); }
  bool Get(SQInteger i, SQObjectPtr &out) const {
    if (i < 0 || i >= Size()) return false;
    out = sqo_realval(_values[(size_t)i]);
    return true;
  }
  bool Set(SQInteger i, const SQObjectPtr &v) {
    if (i < 0 || i >= Size()) return false;
    _values[(size_t)i] = v;
    return true;
  }
  void Append(const SQObject &v) { _values.push_back(SQObjectPtr(v)); }
  /* n must not be negative: the cast would turn it into a huge size. */
  void Resize(SQInteger n, const SQObjectPtr &fill) { _values.resize((size_t)n, fill); }
  bool Insert(SQInteger idx, const SQObject &v) {
    /* idx may equal Size(), which appends. */
    if (idx < 0 || idx > Size()) return false;
    _values.insert(_values.begin() + idx, SQObjectPtr(v));
    return true;
  }
  bool Remove(SQInteger idx) {
    if (idx < 0 || idx >= Size()) return false;
    _values.erase(_values.begin() + idx);
    return true;
  }
  void Pop() { _values.pop_back(); }
  SQArray *Clone();
  /* Iteration: returns the next position or -1 at the end. */
  SQInteger Next(SQInteger refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
    /* With two elements, Next(-1) yields key 0 and returns 1, Next(1) yields key 1 and returns 2,
       and Next(2) returns -1. */
    if (refpos < 0) refpos = 0;
    if (refpos >= Size()) return -1;
    outkey = SQObjectPtr(refpos);
    outval = sqo_realval(_values[(size_t)refpos]);
    return refpos + 1;
  }
};

#endif
