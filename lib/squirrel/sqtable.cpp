/* sqtable.cpp - table insertion, removal, rehash and iteration. The node
 * placement rules (main position, free pointer moving downwards, the
 * displacement test and the grow/shrink thresholds) decide iteration order,
 * which scripts observe, so they follow the reference's rules exactly. */
#include "sqtable.h"
#include "sqstate.h"
#include "sqvm.h"

// Stores table entries in one node array whose size is a power of two. A key's main position is
// its hash masked by that size, and colliding keys are chained through next into nodes taken from
// _firstfree. NewSlot and Remove call Rehash, which may replace the array, so node pointers and
// Next positions do not survive them.
void sqo_deferred_delete(SQRefCounted *o);

SQTable *SQTable::Create(SQSharedState *ss, SQInteger ninitialsize) {
  SQTable *t = new SQTable;
  t->_sharedstate = ss;
  // Sizes are rounded up to a power of two, at least 4: a request for 5 gives 8 nodes.
  SQInteger pow2size = 4;
  while (ninitialsize > pow2size) pow2size <<= 1;
  t->AllocNodes(pow2size);
  SQCollectable::AddToChain(&ss->_gc_chain, t);
  return t;
}

void SQTable::AllocNodes(SQInteger nsize) {
  HashNode *nodes = new HashNode[(size_t)nsize];
  for (SQInteger i = 0; i < nsize; i++) nodes[i].next = nullptr;
  _numofnodes = nsize;
  _nodes = nodes;
  _firstfree = &_nodes[_numofnodes - 1];
}

SQTable::~SQTable() {
  SetDelegate(nullptr);
  delete[] _nodes;
}

void SQTable::Release() { sqo_deferred_delete(this); }

void SQTable::Finalize() {
  SetDelegate(nullptr);
  for (SQInteger i = 0; i < _numofnodes; i++) {
    _nodes[i].key.Null();
    _nodes[i].val.Null();
  }
}

void SQTable::EnumRefs(SQGCMarker &m) {
  if (_delegate) m.MarkCollectable(_delegate);
  for (SQInteger i = 0; i < _numofnodes; i++) {
    m.Mark(_nodes[i].key);
    m.Mark(_nodes[i].val);
  }
}

void SQTable::Rehash(bool force) {
  SQInteger oldsize = _numofnodes;
  SQInteger nelems = CountUsed();
  HashNode *nold = _nodes;
  // With 8 nodes, 6 or more entries grow the table to 16 and 2 or fewer shrink it to 4; between
  // those only force rebuilds it, at the same size.
  if (nelems >= oldsize - oldsize / 4)
    AllocNodes(oldsize * 2);
  else if (nelems <= oldsize / 4 && oldsize > 4)
    AllocNodes(oldsize / 2);
  else if (force)
    AllocNodes(oldsize);
  else
    return;
  // NewSlot counts the entries again as they are re-inserted.
  _usednodes = 0;
  for (SQInteger i = 0; i < oldsize; i++) {
    HashNode *old = nold + i;
    if (sq_type(old->key) != OT_NULL) NewSlot(old->key, old->val);
  }
  delete[] nold;
}

bool SQTable::NewSlot(const SQObject &key, const SQObject &val) {
  SQHash h = sqt_hashobj(key);
  HashNode *n = GetNode(key, h);
  if (n) {
    n->val = val;
    return false;
  }
  HashNode *mp = &_nodes[h & (_numofnodes - 1)];
  if (sq_type(mp->key) != OT_NULL) {
    HashNode *f = _firstfree;
    HashNode *othern = &_nodes[sqt_hashobj(mp->key) & (_numofnodes - 1)];
    // The occupant is moved only if it is away from its own main position and above the free node.
    // With 4 nodes and integer keys 1, 5, 3: 5 collides with 1 and goes to node 3; key 3 then
    // moves 5 to node 2 and takes node 3.
    if (mp > f && othern != mp) {
      while (othern->next != mp) othern = othern->next;
      othern->next = f;
      *f = *mp;
      mp->next = nullptr;
      mp->val.Null();
    } else {
      f->next = mp->next;
      mp->next = f;
      mp = f;
    }
  }
  mp->key = key;
  for (;;) {
    // A removed node may still link to later ones, so an empty key alone does not make it free.
    if (sq_type(_firstfree->key) == OT_NULL && _firstfree->next == nullptr) {
      mp->val = val;
      _usednodes++;
      return true;
    }
    if (_firstfree == _nodes) break;
    _firstfree--;
  }
  // No free node is left. The new key is already in its node with a null value, so Rehash carries
  // it over and the second NewSlot just fills in the value.
  Rehash(true);
  NewSlot(key, val);
  return true;
}

void SQTable::Remove(const SQObject &key) {
  HashNode *n = GetNode(key, sqt_hashobj(key));
  if (n) {
    // next is kept, so keys further down the chain can still be reached.
    n->val.Null();
    n->key.Null();
    _usednodes--;
    Rehash(false);
  }
}

void SQTable::Clear() {
  for (SQInteger i = 0; i < _numofnodes; i++) {
    _nodes[i].key.Null();
    _nodes[i].val.Null();
    _nodes[i].next = nullptr;
  }
  _usednodes = 0;
  _firstfree = &_nodes[_numofnodes - 1];
  // With no entries this halves the array, down to 4 nodes at the least.
  Rehash(true);
}

SQTable *SQTable::Clone() {
  SQTable *nt = Create(_sharedstate, _numofnodes);
  /* same capacity: re-insert in iteration order */
  SQObjectPtr key, val;
  // Next returns the node index plus one, hence `ridx - 1`; the stored value is copied, not the
  // one passed through sqo_realval.
  SQInteger ridx = 0;
  while ((ridx = Next(ridx, key, val)) != -1) nt->NewSlot(key, _nodes[ridx - 1].val);
  nt->SetDelegate(_delegate);
  return nt;
}

SQInteger SQTable::Next(SQInteger refpos, SQObjectPtr &outkey, SQObjectPtr &outval) {
  if (refpos < 0) refpos = 0;
  for (SQInteger idx = refpos; idx < _numofnodes; idx++) {
    HashNode &n = _nodes[idx];
    if (sq_type(n.key) != OT_NULL) {
      outkey = n.key;
      outval = sqo_realval(n.val);
      return idx + 1;
    }
  }
  return -1;
}
