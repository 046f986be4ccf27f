/* sqstring.h - interned immutable strings: one object per distinct byte
 * sequence in a shared state, found through the state's string table. */
#ifndef SQSTRING_H_
#define SQSTRING_H_

#include "sqobject.h"

struct SQString : public SQRefCounted {
  SQSharedState *_sharedstate;
  SQString *_next; /* chain of the string table's bucket */
  SQInteger _len;
  SQHash _hash;
  char _val[1];
  static SQString *Create(SQSharedState *ss, const char *s, SQInteger len = -1);
  void Release() override;
};

/* The byte-wise hash that also decides table order (signed characters). */
inline SQHash sqs_hash(const char *s, size_t len) {
  SQHash h = (SQHash)len;
  size_t step = (len >> 5) | 1;
  for (size_t l1 = len; l1 >= step; l1 -= step)
    h = h ^ ((h << 5) + (h >> 2) + (SQHash)(((SQInteger)(signed char)*(s++)) & 0xFFFF));
  return h;
}

struct SQStringTable {
  SQString **_strings = nullptr;
  SQUnsignedInteger _numofslots = 0;
  SQUnsignedInteger _slotused = 0;
  SQSharedState *_ss;
  explicit SQStringTable(SQSharedState *ss);
  ~SQStringTable();
  SQString *Add(const char *s, SQInteger len);
  void Remove(SQString *s);
  void Resize(SQUnsignedInteger size);
};

#endif
