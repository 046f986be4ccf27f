/* sqstring.cpp - string interning: a chained hash set of SQString per shared
 * state; a string leaves the set when its last reference goes. */
#include <cstdlib>
#include <cstring>
#include "sqstring.h"
#include "sqstate.h"

// Keeps one SQString per distinct byte sequence, so equal strings within a shared state are the
// same object. Create goes through Add, which returns the existing string or links a new one;
// Release goes through Remove, which unlinks and frees it. The slot count starts at 64 and
// doubles, staying a power of two because buckets are picked by masking the hash.
SQStringTable::SQStringTable(SQSharedState *ss) : _ss(ss) { Resize(64); }

SQStringTable::~SQStringTable() {
  for (SQUnsignedInteger i = 0; i < _numofslots; i++) {
    SQString *s = _strings[i];
    while (s) {
      SQString *next = s->_next;
      // A weak reference can outlive its string, so it is turned into null before the memory goes.
      if (s->_weakref) {
        s->_weakref->_obj._type = OT_NULL;
        s->_weakref->_obj._unVal.pUserPointer = nullptr;
        s->_weakref = nullptr;
      }
      s->~SQString();
      free(s);
      s = next;
    }
  }
  free(_strings);
}

void SQStringTable::Resize(SQUnsignedInteger size) {
  SQString **old = _strings;
  SQUnsignedInteger oldsize = _numofslots;
  _strings = (SQString **)calloc(size, sizeof(SQString *));
  _numofslots = size;
  for (SQUnsignedInteger i = 0; i < oldsize; i++) {
    SQString *s = old[i];
    while (s) {
      SQString *next = s->_next;
      // The stored hash is masked again with the new size: hash 70 sits in bucket 6 of 64 but in
      // bucket 70 of 128.
      SQHash h = s->_hash & (_numofslots - 1);
      s->_next = _strings[h];
      _strings[h] = s;
      s = next;
    }
  }
  free(old);
}

SQString *SQStringTable::Add(const char *news, SQInteger len) {
  if (len < 0) len = (SQInteger)strlen(news);
  SQHash newhash = sqs_hash(news, (size_t)len);
  SQHash h = newhash & (_numofslots - 1);
  for (SQString *s = _strings[h]; s; s = s->_next) {
    if (s->_hash == newhash && s->_len == len && (len == 0 || memcmp(news, s->_val, (size_t)len) == 0)) return s;
  }
  // sizeof(SQString) already counts one byte of _val, which leaves room for the terminator.
  void *mem = malloc(sizeof(SQString) + (size_t)len);
  if (!mem) throw std::bad_alloc();
  SQString *t = new (mem) SQString;
  t->_sharedstate = _ss;
  if (len) memcpy(t->_val, news, (size_t)len);
  t->_val[len] = '\0';
  t->_len = len;
  t->_hash = newhash;
  t->_next = _strings[h];
  _strings[h] = t;
  _slotused++;
  // Growth comes after linking, so the 65th string is moved along with the rest into 128 slots; h
  // is stale from here on.
  if (_slotused > _numofslots) Resize(_numofslots * 2);
  return t;
}

void SQStringTable::Remove(SQString *bs) {
  SQHash h = bs->_hash & (_numofslots - 1);
  SQString *prev = nullptr;
  for (SQString *s = _strings[h]; s; prev = s, s = s->_next) {
    if (s == bs) {
      if (prev)
        prev->_next = s->_next;
      else
        _strings[h] = s->_next;
      _slotused--;
      s->~SQString();
      free(s);
      return;
    }
  }
}

SQString *SQString::Create(SQSharedState *ss, const char *s, SQInteger len) { return ss->_stringtable->Add(s, len); }

void SQString::Release() { _sharedstate->_stringtable->Remove(this); }

SQObjectPtr sqs_str(SQSharedState *ss, const char *s, SQInteger len) {
  return SQObjectPtr(SQString::Create(ss, s, len));
}
