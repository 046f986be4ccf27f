/* sqstate.cpp - the shared state: creation, teardown (every object is
 * finalised so release hooks run), handle references, the scratch buffer
 * and the cycle collector (mark from the roots, then finalise each
 * unreachable object met on the chain, newest first). */
#include <vector>
#include "sqarray.h"
#include "sqbaselib.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqstate.h"
#include "sqtable.h"
#include "sqvm.h"

// Sets up the state in two steps: the constructor makes the string table, and Init then interns
// the fixed names and builds the default delegates. While scripts run, AddRef and ReleaseRef count
// the host's handles, and the handled objects join the roots that MarkRoots gives to the
// collector. CollectGarbage drains the marker's worklist, then walks _gc_chain and treats the
// objects left unmarked as unreachable. The destructor empties objects with Finalize in the same
// way, but for the whole chain and without marking.
static const char *g_metamethodnames[MT_LAST] = {
    "_add",   "_sub", "_mul",  "_div",    "_unm",     "_modulo",  "_set",      "_get",       "_typeof",
    "_nexti", "_cmp", "_call", "_cloned", "_newslot", "_delslot", "_tostring", "_newmember", "_inherited"};

SQSharedState::SQSharedState() { _stringtable = new SQStringTable(this); }

static SQObjectPtr MakeDelegate(SQSharedState *ss, const SQRegFunction *funcz) {
  SQTable *t = SQTable::Create(ss, 0);
  // res owns the table while it is filled; the table starts with a count of zero, so a temporary
  // handle to it could otherwise free it.
  SQObjectPtr res(t);
  for (int i = 0; funcz[i].name; i++) {
    SQNativeClosure *nc = SQNativeClosure::Create(ss, funcz[i].f, 0);
    nc->_nparamscheck = funcz[i].nparamscheck;
    nc->_name = sqs_str(ss, funcz[i].name);
    if (funcz[i].typemask) {
      bool ok;
      sqv_typemask_from_string(funcz[i].typemask, nc->_typecheck, ok);
      // With this special value the number of parameters comes from the mask itself: a string
      // parsed into three entries makes the check value 3.
      if (nc->_nparamscheck == SQ_MATCHTYPEMASKSTRING) nc->_nparamscheck = (SQInteger)nc->_typecheck.size();
    }
    t->NewSlot(nc->_name, SQObjectPtr(nc));
  }
  return res;
}

void SQSharedState::Init() {
  _metamethodsmap = SQObjectPtr(SQTable::Create(this, MT_LAST));
  // Fills both directions, index to name and name to index. The list of names must stay in the
  // order of SQMetaMethod, because the position is the index: "_get" is entry 7 and MT_GET is 7.
  for (int i = 0; i < MT_LAST; i++) {
    _metamethodnames[i] = sqs_str(this, g_metamethodnames[i]);
    _table(_metamethodsmap)->NewSlot(_metamethodnames[i], SQObjectPtr((SQInteger)i));
  }
  _constructorstr = sqs_str(this, "constructor");
  _thisstr = sqs_str(this, "this");
  _vargvstr = sqs_str(this, "vargv");
  _emptystr = sqs_str(this, "");
  _registry = SQObjectPtr(SQTable::Create(this, 0));
  _consts = SQObjectPtr(SQTable::Create(this, 0));
  _table_default_delegate = MakeDelegate(this, sq_table_default_delegate_funcz);
  _array_default_delegate = MakeDelegate(this, sq_array_default_delegate_funcz);
  {
    // Keeps direct handles to four array methods. This has to follow the building of the array
    // delegate, and a slot stays unset if the name is missing or is not a native closure.
    SQTable *d = _table(_array_default_delegate);
    struct {
      const char *name;
      SQObjectPtr *slot;
    } fast[] = {{"append", &_array_append}, {"push", &_array_push}, {"len", &_array_len}, {"pop", &_array_pop}};
    for (auto &f : fast) {
      SQObjectPtr v;
      if (d->Get(sqs_str(this, f.name), v) && sq_type(v) == OT_NATIVECLOSURE) *f.slot = v;
    }
  }
  _string_default_delegate = MakeDelegate(this, sq_string_default_delegate_funcz);
  _number_default_delegate = MakeDelegate(this, sq_number_default_delegate_funcz);
  _closure_default_delegate = MakeDelegate(this, sq_closure_default_delegate_funcz);
  _generator_default_delegate = MakeDelegate(this, sq_generator_default_delegate_funcz);
  _thread_default_delegate = MakeDelegate(this, sq_thread_default_delegate_funcz);
  _class_default_delegate = MakeDelegate(this, sq_class_default_delegate_funcz);
  _instance_default_delegate = MakeDelegate(this, sq_instance_default_delegate_funcz);
  _weakref_default_delegate = MakeDelegate(this, sq_weakref_default_delegate_funcz);
}

SQSharedState::~SQSharedState() {
  _closing = true;
  _refs.clear();
  // The handles are cleared by hand because members are destroyed only after this body ends, when
  // the string table has already been deleted.
  _registry.Null();
  _consts.Null();
  _metamethodsmap.Null();
  _table_default_delegate.Null();
  _array_default_delegate.Null();
  _array_append.Null();
  _array_push.Null();
  _array_len.Null();
  _array_pop.Null();
  _string_default_delegate.Null();
  _number_default_delegate.Null();
  _closure_default_delegate.Null();
  _generator_default_delegate.Null();
  _thread_default_delegate.Null();
  _class_default_delegate.Null();
  _instance_default_delegate.Null();
  _weakref_default_delegate.Null();
  SQVM *root = _root_vm;
  if (root) root->Finalize();
  /* break every remaining cycle; objects are freed as their counts drop */
  for (int pass = 0; pass < 4 && _gc_chain; pass++) {
    std::vector<SQCollectable *> all;
    for (SQCollectable *t = _gc_chain; t; t = t->_next) {
      if (t == root) continue;
      // The extra count keeps each listed object alive while the others are finalised, so the raw
      // pointers in all stay valid. In the second loop an object is freed only at its own turn or
      // later.
      t->_uiRef++;
      all.push_back(t);
    }
    for (SQCollectable *t : all) t->Finalize();
    for (SQCollectable *t : all) {
      if (--t->_uiRef == 0) t->Release();
    }
  }
  if (root) {
    // ~SQCollectable unlinks through this field, so it has to be set when the root VM is released.
    root->_sharedstate = this;
    if (--root->_uiRef == 0) root->Release();
  }
  /* anything still alive is held by a leaked host handle: free it anyway */
  while (_gc_chain) {
    // Survivors are unlinked and lose their _sharedstate, so a destructor that runs later does not
    // touch the chain of a state that is gone.
    SQCollectable *t = _gc_chain;
    SQCollectable::RemoveFromChain(&_gc_chain, t);
    t->_sharedstate = nullptr;
  }
  // These strings are let go while the string table still exists.
  for (auto &p : _metamethodnames) p.Null();
  _constructorstr.Null();
  _thisstr.Null();
  _vargvstr.Null();
  _emptystr.Null();
  delete _stringtable;
  free(_scratchpad);
}

// Returns a shared buffer that the next call may move, so a pointer from an earlier call must not
// be kept. A request for 100 bytes on a smaller pad makes it 150; a later request for 4 finds 150
// at least 32 times as large and halves it to 75. A size of zero or less returns the pad as it is.
char *SQSharedState::GetScratchPad(SQInteger size) {
  if (size > 0) {
    if (_scratchpadsize < size) {
      SQInteger newsize = size + (size >> 1);
      _scratchpad = (char *)realloc(_scratchpad, (size_t)newsize);
      _scratchpadsize = newsize;
    } else if (_scratchpadsize >= (size << 5)) {
      SQInteger newsize = _scratchpadsize >> 1;
      _scratchpad = (char *)realloc(_scratchpad, (size_t)newsize);
      _scratchpadsize = newsize;
    }
  }
  return _scratchpad;
}

// Returns -1 for a name that is not a string or is not a metamethod, otherwise the index stored by
// Init.
SQInteger SQSharedState::GetMetaMethodIdxByName(const SQObjectPtr &name) {
  if (sq_type(name) != OT_STRING) return -1;
  SQObjectPtr ret;
  if (_table(_metamethodsmap)->Get(name, ret)) return _integer(ret);
  return -1;
}

void SQSharedState::AddRef(const SQObject &o) {
  if (!ISREFCOUNTED(o._type)) return;
  auto it = _refs.find(o._unVal.pRefCounted);
  if (it == _refs.end()) {
    SQRefTableEntry e;
    e.obj = o;
    e.refs = 1;
    _refs.emplace(o._unVal.pRefCounted, e);
  } else {
    it->second.refs++;
  }
}

// True means that no handle is left to drop: after two AddRef calls the first release returns
// false and the second true. Values without a count also give true, and an object not in the table
// gives false.
bool SQSharedState::ReleaseRef(const SQObject &o) {
  if (!ISREFCOUNTED(o._type)) return true;
  auto it = _refs.find(o._unVal.pRefCounted);
  if (it == _refs.end()) return false;
  if (--it->second.refs == 0) {
    // The copy delays the final release until the entry has been erased, since destroying the
    // object can run code that uses _refs again.
    SQObjectPtr keep = it->second.obj;
    _refs.erase(it);
    return true;
  }
  return false;
}

SQUnsignedInteger SQSharedState::GetRefCount(const SQObject &o) {
  if (!ISREFCOUNTED(o._type)) return 0;
  auto it = _refs.find(o._unVal.pRefCounted);
  if (it == _refs.end()) {
    SQRefTableEntry e;
    e.obj = o;
    e.refs = 0;
    _refs.emplace(o._unVal.pRefCounted, e);
    return 0;
  }
  return it->second.refs;
}

void SQSharedState::MarkRoots(SQGCMarker &m) {
  if (_root_vm) m.MarkCollectable(_root_vm);
  m.Mark(_registry);
  m.Mark(_consts);
  m.Mark(_metamethodsmap);
  m.Mark(_table_default_delegate);
  m.Mark(_array_default_delegate);
  m.Mark(_string_default_delegate);
  m.Mark(_number_default_delegate);
  m.Mark(_closure_default_delegate);
  m.Mark(_generator_default_delegate);
  m.Mark(_thread_default_delegate);
  m.Mark(_class_default_delegate);
  m.Mark(_instance_default_delegate);
  m.Mark(_weakref_default_delegate);
  for (auto &r : _refs) m.Mark(r.second.obj);
}

SQInteger SQSharedState::CollectGarbage(SQVM *vm, SQObjectPtr *resurrected) {
  SQGCMarker m;
  MarkRoots(m);
  // The calling VM may be a thread that no root refers to, so it is marked separately.
  if (vm) m.MarkCollectable(vm);
  while (m.n) {
    // The entry is taken off first because EnumRefs pushes onto the same stack and may reallocate
    // it.
    SQCollectable *c = m.stack[--m.n];
    c->EnumRefs(m);
  }
  SQInteger count = 0;
  if (resurrected) {
    // The list is complete before the result array is created; that array joins the chain unmarked
    // and would otherwise be counted as unreachable itself.
    std::vector<SQCollectable *> unreached;
    for (SQCollectable *t = _gc_chain; t; t = t->_next)
      if (!t->_marked) unreached.push_back(t);
    if (!unreached.empty()) {
      SQArray *a = SQArray::Create(this, 0);
      for (SQCollectable *t : unreached) {
        SQObject o;
        o._type = t->GetType();
        o._unVal.pRefCounted = t;
        a->Append(o);
      }
      *resurrected = SQObjectPtr(a);
    } else {
      resurrected->Null();
    }
    count = (SQInteger)unreached.size();
  } else {
    SQCollectable *t = _gc_chain;
    while (t) {
      if (t->_marked) {
        t = t->_next;
        continue;
      }
      count++;
      // Take A and B that refer to each other, each with a count of 1. A goes to 2, its Finalize
      // frees B, and B's destructor brings A back to 1, so A is freed below and not in the middle
      // of its own Finalize. Only A is counted, as B was never visited.
      t->_uiRef++;
      t->Finalize();
      // Read after Finalize, which may have freed the old successor and relinked the chain.
      SQCollectable *next = t->_next;
      /* keep the successor alive across the release of t */
      if (next) next->_uiRef++;
      if (--t->_uiRef == 0) t->Release();
      if (next) {
        if (--next->_uiRef == 0) {
          SQCollectable *nn = next->_next;
          next->Release();
          next = nn;
          /* a successor freed here was not visited: walk on from its follower */
        }
      }
      t = next;
    }
  }
  // A mark left set would make MarkCollectable skip the object in the next collection, and what it
  // refers to would not be reached through it.
  for (SQCollectable *t = _gc_chain; t; t = t->_next) t->_marked = false;
  return count;
}
