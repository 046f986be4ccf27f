/* sqvm.cpp - the virtual machine: the dispatch loop, calls (script calls
 * stay inside the loop; natives, metamethods and host calls nest it),
 * exception traps, generators, and the operations behind the instructions:
 * the get/set/new-slot protocol with delegation and metamethods,
 * arithmetic (integers wrap; an integer meeting a float keeps its exact
 * value), comparison and text conversion. */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "sqarray.h"
#include "sqclass.h"
#include "sqclosure.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqtable.h"
#include "sqvm.h"

/* Dispatch through a table of label addresses where the compiler allows it:
   GCC does; clang refuses indirect jumps into case bodies that open scopes
   with initialised locals, so it uses the plain switch (same labels, unused). */
#if defined(__GNUC__) && !defined(__clang__)
#define SQ_COMPUTED_GOTO 1
#else
#define SQ_COMPUTED_GOTO 0
#ifdef __clang__
#pragma clang diagnostic ignored "-Wunused-label"
#endif
#endif

// SQVM::Release hands the VM to this function instead of running delete itself.
void sqo_deferred_delete(SQRefCounted *o);

// Register a of the running frame. The macro reads _stack and _stackbase afresh at each use, so it
// stays right after GrowStack replaces the array or a call moves the base. A reference taken from
// it earlier does not, which is why code that may call out writes its result through STK
// afterwards.
#define STK(a) _stack[_stackbase + (a)]

// Links the VM into the shared state's collector chain but allocates neither stack nor root table.
// Init has to run before anything is pushed or called.
SQVM::SQVM(SQSharedState *ss) {
  _sharedstate = ss;
  SQCollectable::AddToChain(&ss->_gc_chain, this);
}

// Finalize comes first because it copies the values of open outers out of _stack. Closures that
// outlive the VM then keep their captured variables once the array is gone.
SQVM::~SQVM() {
  Finalize();
  delete[] _stack;
}

// Allocates the stack, never smaller than twice MIN_STACK_OVERHEAD; GrowStack works by doubling
// and so relies on a positive size. With a friendvm the new VM shares its root table, error
// handler and debug hook settings. Without one it gets a new empty root table.
bool SQVM::Init(SQVM *friendvm, SQInteger stacksize) {
  if (stacksize < MIN_STACK_OVERHEAD * 2) stacksize = MIN_STACK_OVERHEAD * 2;
  _stack = new SQObjectPtr[(size_t)stacksize];
  _stacksize = stacksize;
  _callsstack.reserve(16);
  if (friendvm) {
    _roottable = friendvm->_roottable;
    _errorhandler = friendvm->_errorhandler;
    _debughook_closure = friendvm->_debughook_closure;
    _debughook_native = friendvm->_debughook_native;
    _debughook = friendvm->_debughook;
  } else {
    _roottable = SQObjectPtr(SQTable::Create(_sharedstate, 0));
  }
  return true;
}

void SQVM::Release() { sqo_deferred_delete(this); }

// Closing the outers must precede clearing the stack: an open outer reads its variable through a
// pointer into _stack, so a slot nulled first would leave the capturing closures with null. A
// second run finds the outer list and the call records empty and just nulls slots again.
void SQVM::Finalize() {
  CloseOuters(0);
  _roottable.Null();
  _lasterror.Null();
  _errorhandler.Null();
  _debughook_closure.Null();
  temp_reg.Null();
  _callsstack.clear();
  ci = nullptr;
  _etraps.clear();
  for (SQInteger i = 0; i < _stacksize; i++) _stack[i].Null();
  _top = _stackbase = 0;
}

// Marks the whole allocated stack, not just the part below _top. Registers above the top can still
// hold values from finished calls, and those values are treated as live until the slots are
// overwritten or nulled.
void SQVM::EnumRefs(SQGCMarker &m) {
  for (SQInteger i = 0; i < _stacksize; i++) m.Mark(_stack[i]);
  for (auto &c : _callsstack) m.Mark(c._closure);
  m.Mark(_roottable);
  m.Mark(_lasterror);
  m.Mark(_errorhandler);
  m.Mark(_debughook_closure);
  m.Mark(temp_reg);
}

// Doubles the size until it covers needed: 1024 slots asked to hold 3000 become 2048 and then
// 4096. Values are moved into a new array and the old one is freed, so any pointer or reference
// into the stack that was taken before this call dangles after it.
bool SQVM::GrowStack(SQInteger needed) {
  SQInteger newsize = _stacksize;
  while (newsize < needed) newsize *= 2;
  SQObjectPtr *ns = new SQObjectPtr[(size_t)newsize];
  for (SQInteger i = 0; i < _stacksize; i++) ns[i] = std::move(_stack[i]);
  delete[] _stack;
  _stack = ns;
  _stacksize = newsize;
  // Open outers hold raw addresses in the array just freed, so they must be re-aimed before any
  // closure reads a captured variable.
  RelocateOuters();
  return true;
}

// Rebuilds each open outer's address from _idx, its absolute stack index, which stays valid when
// the array moves. Closed outers are off this list and point at their own cell, so they need no
// change.
void SQVM::RelocateOuters() {
  for (SQOuter *o = _openouters; o; o = o->_nextopen) o->_valptr = &_stack[o->_idx];
}

// A positive n counts from 1 at the frame's base, a negative one back from the top. With
// _stackbase 10 and _top 15, n = 1 removes slot 10 and n = -1 removes slot 14. The values above
// slide down one place and the vacated last slot is nulled so that it holds no extra reference.
void SQVM::Remove(SQInteger n) {
  n = (n >= 0) ? n + _stackbase - 1 : _top + n;
  for (SQInteger i = n; i < _top - 1; i++) _stack[i] = std::move(_stack[i + 1]);
  _stack[_top - 1].Null();
  _top--;
}

/* Closes every open outer at absolute stack index >= fromidx: each takes
 * its value into its own cell. The open list is kept in falling index order,
 * so those are the ones at its head and the walk costs only what it closes. */
void SQVM::CloseOuters(SQInteger fromidx) {
  while (_openouters && _openouters->_idx >= fromidx) {
    SQOuter *o = _openouters;
    _openouters = o->_nextopen;
    // The copy must happen while _valptr still addresses the stack slot. Re-aiming it at _value
    // afterwards lets OP_GETOUTER and OP_SETOUTER go through _valptr without asking whether the
    // outer is open or closed.
    o->_value = *o->_valptr;
    o->_valptr = &o->_value;
    o->_idx = -1;
    o->_nextopen = nullptr;
    o->_owner = nullptr;
  }
}

// Opens the window newbase to newtop as the current frame. An ordinary call pushes a record that
// remembers the caller's base and top. A tail call reuses the current record, so its saved values
// still lead back to the original caller. When the depth limit is hit, _lasterror is set and the
// frame state stays as it was. The caller fills in the rest of the record.
bool SQVM::EnterFrame(SQInteger newbase, SQInteger newtop, bool tailcall) {
  if (!tailcall) {
    if ((SQInteger)_callsstack.size() >= SQ_MAX_CALL_DEPTH) {
      Raise_Error("stack overflow");
      return false;
    }
    _callsstack.emplace_back();
    // Taken again after every push, because a vector that grows moves its records and the old ci
    // would dangle.
    ci = &_callsstack.back();
    ci->_prevstkbase = _stackbase;
    ci->_prevtop = _top;
  }
  _stackbase = newbase;
  _top = newtop;
  // Leaves at least MIN_STACK_OVERHEAD slots above the frame, room for the arguments that
  // metamethods, hooks and handlers push there. The array may move here, so no stack reference may
  // be held across EnterFrame.
  if (newtop + MIN_STACK_OVERHEAD > _stacksize) GrowStack(newtop + MIN_STACK_OVERHEAD);
  return true;
}

/* ---------- errors ---------- */

void SQVM::Raise_Error(const char *s, ...) {
  // Messages are cut at 511 characters. The formatted text becomes a string object in _lasterror,
  // which is the same place a thrown script value goes.
  char buf[512];
  va_list vl;
  va_start(vl, s);
  vsnprintf(buf, sizeof(buf), s, vl);
  va_end(vl);
  _lasterror = sqs_str(_sharedstate, buf);
}

void SQVM::Raise_Error(const SQObjectPtr &desc) { _lasterror = desc; }

// Text of a value for error messages. A string is returned as it is, numbers are formatted, and
// other types give just their type name. The result is a bare pointer, so the callers wrap it in
// an SQObjectPtr at once to hold a reference while they format.
SQString *SQVM::PrintObjVal(const SQObjectPtr &o) {
  char buf[64];
  switch (sq_type(o)) {
    case OT_STRING: return _string(o);
    case OT_INTEGER: snprintf(buf, sizeof(buf), "%d", _integer(o)); break;
    case OT_FLOAT: snprintf(buf, sizeof(buf), "%.14g", (double)_float(o)); break;
    default: return SQString::Create(_sharedstate, sqo_typename(o));
  }
  return SQString::Create(_sharedstate, buf);
}

// oval keeps the key's text alive while the message is built. At most 50 characters of the key
// appear in it.
void SQVM::Raise_IdxError(const SQObjectPtr &o) {
  SQObjectPtr oval(PrintObjVal(o));
  Raise_Error("the index '%.50s' does not exist", _stringval(oval));
}

void SQVM::Raise_CompareError(const SQObject &o1, const SQObject &o2) {
  SQObjectPtr oval1(PrintObjVal(o1)), oval2(PrintObjVal(o2));
  Raise_Error("comparison between '%.50s' and '%.50s'", _stringval(oval1), _stringval(oval2));
}

// Indexed by bit position in a type mask: entry n must be the type whose raw bit is 1 << n, or
// Raise_ParamTypeError would name the wrong types.
static const SQObjectType g_rawtypes[] = {
    OT_NULL,    OT_INTEGER,       OT_FLOAT,     OT_BOOL,        OT_STRING, OT_TABLE,     OT_ARRAY, OT_USERDATA,
    OT_CLOSURE, OT_NATIVECLOSURE, OT_GENERATOR, OT_USERPOINTER, OT_THREAD, OT_FUNCPROTO, OT_CLASS, OT_INSTANCE};

// Walks the 16 low bits of typemask and joins the names of the accepted types with '|', so a mask
// with two bits set lists two names. nparam counts from 0, which is the slot of 'this'.
void SQVM::Raise_ParamTypeError(SQInteger nparam, SQInteger typemask, SQInteger type) {
  std::string exptypes;
  bool first = true;
  for (SQInteger i = 0; i < 16; i++) {
    SQInteger mask = 1 << i;
    if (typemask & mask) {
      if (!first) exptypes += "|";
      first = false;
      exptypes += sqo_typename(g_rawtypes[i]);
    }
  }
  Raise_Error("parameter %d has an invalid type '%s' ; expected: '%s'", nparam, sqo_typename((SQObjectType)type),
              exptypes.c_str());
}

/* ---------- text forms ---------- */

/* Decimal text of n ending at end (no terminator); returns where it starts.
 * Without printf: string building is hot. */
static char *sqv_itoa(char *end, SQInteger n) {
  char *p = end;
  uint32_t u = (uint32_t)n;
  // The sign is dropped in unsigned arithmetic because -2147483648 has no positive counterpart in
  // 32 bits. As unsigned it becomes 2147483648 and prints correctly. With its sign that is 11
  // characters, the longest text the callers' buffers must hold.
  if (n < 0) u = 0u - u;
  // The body runs at least once, so 0 yields the single digit "0" and not an empty text.
  do {
    *--p = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (n < 0) *--p = '-';
  return p;
}

// Gives strings back unchanged and formats numbers and booleans directly. Tables, userdata and
// instances are first asked through MT_TOSTRING; a result that is not a string is ignored, and the
// value then prints as its type name and address. Floats use %g, so 3.14159265 becomes "3.14159".
// It fails only when the metamethod call fails.
bool SQVM::ToString(const SQObjectPtr &ob, SQObjectPtr &res) {
  char buf[64];
  // A copy, because ob may refer to a stack slot and the metamethod call below can move the stack.
  SQObjectPtr o = ob;
  switch (sq_type(o)) {
    case OT_STRING: res = o; return true;
    case OT_FLOAT: snprintf(buf, sizeof(buf), "%g", (double)_float(o)); break;
    case OT_INTEGER: {
      char *e = buf + sizeof(buf), *p = sqv_itoa(e, _integer(o));
      // The length is passed explicitly, since sqv_itoa writes no terminator after the digits.
      res = sqs_str(_sharedstate, p, (SQInteger)(e - p));
      return true;
    }
    case OT_BOOL: res = sqs_str(_sharedstate, _integer(o) ? "true" : "false"); return true;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
      bool found = false;
      SQObjectPtr r;
      if (!CallTypedMeta(o, MT_TOSTRING, 0, nullptr, r, found)) return false;
      if (found && sq_type(r) == OT_STRING) {
        res = r;
        return true;
      }
    }
    /* fall through */
    default: snprintf(buf, sizeof(buf), "(%s : 0x%p)", sqo_typename(o), o._unVal.pUserPointer);
  }
  res = sqs_str(_sharedstate, buf);
  return true;
}

// An MT_TYPEOF metamethod decides the answer when there is one, and its result is taken whatever
// type it has. Otherwise dest is the built-in type name. False means that the metamethod call
// failed.
bool SQVM::TypeOf(const SQObjectPtr &obj1, SQObjectPtr &dest) {
  switch (sq_type(obj1)) {
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
      bool found = false;
      if (!CallTypedMeta(obj1, MT_TYPEOF, 0, nullptr, dest, found)) return false;
      if (found) return true;
      break;
    }
    default: break;
  }
  dest = sqs_str(_sharedstate, sqo_typename(obj1));
  return true;
}

/* Calls the metamethod mm of a table (its delegate), userdata (its
 * delegate) or instance (its class) with this = o; found is false when the
 * value has none. */
bool SQVM::CallTypedMeta(const SQObjectPtr &o, int mm, SQInteger nargs, const SQObjectPtr *args, SQObjectPtr &res,
                         bool &found) {
  SQObjectPtr closure;
  found = false;
  switch (sq_type(o)) {
    case OT_TABLE:
    case OT_USERDATA:
      if (!_delegable(o)->GetMetaMethod(this, mm, closure)) return true;
      break;
    case OT_INSTANCE:
      if (!_instance(o)->GetMetaMethod(mm, closure)) return true;
      break;
    default: return true;
  }
  found = true;
  SQObjectPtr self = o;
  // 'this' goes first and the arguments follow, so the block starts at _top - (nargs + 1), exactly
  // where CallMetaMethod looks for it. A false return with found set means the metamethod exists
  // but failed, leaving its error in _lasterror.
  Push(self);
  for (SQInteger i = 0; i < nargs; i++) Push(args[i]);
  return CallMetaMethod(closure, nargs + 1, res);
}

// Expects nparams values, 'this' included, on top of the stack and runs the closure over them. It
// pops them whether the call succeeds or fails, so callers that pushed them must not pop again.
bool SQVM::CallMetaMethod(SQObjectPtr &closure, SQInteger nparams, SQObjectPtr &outres) {
  _nmetamethodscall++;
  SQObjectPtr c = closure;
  bool ok = Call(c, nparams, _top - nparams, outres, SQFalse);
  _nmetamethodscall--;
  Pop(nparams);
  return ok;
}

/* ---------- arithmetic ---------- */

static inline SQInteger sq_idiv(SQInteger a, SQInteger b) {
  // -2147483648 / -1 would be 2147483648, which does not fit; signed division overflows there and
  // traps on x86. Returning a gives the wrapped result. b must not be zero, which this function
  // does not test.
  if (a == (SQInteger)0x80000000 && b == -1) return a;
  return a / b;
}
// Any integer modulo -1 is 0. Answering that directly avoids the division, which traps on x86 for
// -2147483648. As with sq_idiv, b must not be zero.
static inline SQInteger sq_imod(SQInteger a, SQInteger b) {
  if (b == -1) return 0;
  return a % b;
}

// Tries integer pairs, then other numeric pairs, then text joining for '+', then a metamethod. A
// string on either side of '+' therefore wins over MT_ADD. The metamethod is looked up on the left
// operand alone, so a number plus a table raises the arith error even if the table's delegate
// defines one.
bool SQVM::ArithOp(int op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2) {
  SQObjectType t1 = sq_type(o1), t2 = sq_type(o2);
  if (t1 == OT_INTEGER && t2 == OT_INTEGER) {
    // Unsigned operands make overflow wrap: 2147483647 + 1 gives -2147483648. The same sum on
    // signed integers would be undefined behaviour. Division and modulo cast back, because they
    // need the sign.
    uint32_t a = (uint32_t)_integer(o1), b = (uint32_t)_integer(o2);
    SQInteger r;
    switch (op) {
      case '+': r = (SQInteger)(a + b); break;
      case '-': r = (SQInteger)(a - b); break;
      case '*': r = (SQInteger)(a * b); break;
      case '/':
        if (b == 0) {
          Raise_Error("division by zero");
          return false;
        }
        r = sq_idiv((SQInteger)a, (SQInteger)b);
        break;
      case '%':
        if (b == 0) {
          Raise_Error("modulo by zero");
          return false;
        }
        r = sq_imod((SQInteger)a, (SQInteger)b);
        break;
      default: return false;
    }
    trg = r;
    return true;
  }
  if ((t1 == OT_INTEGER || t1 == OT_FLOAT) && (t2 == OT_INTEGER || t2 == OT_FLOAT)) {
    SQFloat r;
    if (t1 == OT_FLOAT && t2 == OT_FLOAT) {
      // Float division by zero raises no error here, unlike the integer case above. It yields
      // infinity or NaN.
      SQFloat a = _float(o1), b = _float(o2);
      switch (op) {
        case '+': r = a + b; break;
        case '-': r = a - b; break;
        case '*': r = a * b; break;
        case '/': r = a / b; break;
        default: r = (SQFloat)fmod((double)a, (double)b); break;
      }
    } else {
      /* the integer keeps its exact value; x87 computes in extended precision */
      long double a = t1 == OT_INTEGER ? (long double)_integer(o1) : (long double)_float(o1);
      long double b = t2 == OT_INTEGER ? (long double)_integer(o2) : (long double)_float(o2);
      // 16777217 - 16777216.0 gives 1 here. Turning the integer into a 32-bit float first would
      // round it to 16777216 and give 0.
      switch (op) {
        case '+': r = (SQFloat)(a + b); break;
        case '-': r = (SQFloat)(a - b); break;
        case '*': r = (SQFloat)(a * b); break;
        case '/': r = (SQFloat)(a / b); break;
        default: r = (SQFloat)fmodl(a, b); break;
      }
    }
    trg = r;
    return true;
  }
  SQObjectPtr c1 = o1, c2 = o2; /* a metamethod call may move the stack */
  if (op == '+' && (t1 == OT_STRING || t2 == OT_STRING)) {
    /* an integer piece is written straight into the text, without a string of its own */
    char nb1[16], nb2[16];
    // Each side becomes a pointer and a length. Integer text has no terminator, so p1 and p2 must
    // not be used as C strings. The objects a and b hold converted strings alive until both pieces
    // are copied.
    const char *p1, *p2;
    SQInteger l, r;
    SQObjectPtr a, b;
    if (t1 == OT_INTEGER) {
      p1 = sqv_itoa(nb1 + sizeof(nb1), _integer(c1));
      l = (SQInteger)(nb1 + sizeof(nb1) - p1);
    } else {
      if (!ToString(c1, a)) return false;
      p1 = _stringval(a);
      l = _string(a)->_len;
    }
    if (t2 == OT_INTEGER) {
      p2 = sqv_itoa(nb2 + sizeof(nb2), _integer(c2));
      r = (SQInteger)(nb2 + sizeof(nb2) - p2);
    } else {
      if (!ToString(c2, b)) return false;
      p2 = _stringval(b);
      r = _string(b)->_len;
    }
    // Added in 64 bits, because two long strings could overflow a 32-bit sum into a negative
    // number that would pass the limit.
    if ((int64_t)l + (int64_t)r > SQ_MAX_STRING_SIZE) {
      Raise_Error("not enough memory");
      return false;
    }
    std::string &cat = _concat; /* reused: no allocation per concatenation */
    cat.assign(p1, (size_t)l);
    cat.append(p2, (size_t)r);
    trg = sqs_str(_sharedstate, cat.data(), l + r);
    // Once a result has stretched the scratch buffer past 65536 bytes its memory is given back, so
    // one huge string does not stay allocated for the VM's lifetime.
    if (cat.capacity() > 65536) std::string().swap(cat);
    return true;
  }
  int mm;
  switch (op) {
    case '+': mm = MT_ADD; break;
    case '-': mm = MT_SUB; break;
    case '*': mm = MT_MUL; break;
    case '/': mm = MT_DIV; break;
    default: mm = MT_MODULO; break;
  }
  bool found = false;
  SQObjectPtr res;
  if (!CallTypedMeta(c1, mm, 1, &c2, res, found)) return false;
  if (found) {
    trg = res;
    return true;
  }
  Raise_Error("arith op %c on between '%s' and '%s'", op, sqo_typename(c1), sqo_typename(c2));
  return false;
}

// Accepts integers alone: a float or any other type raises the error, and no metamethod is
// consulted. Shift counts use their low five bits, so 1 << 33 is the same as 1 << 1 and gives 2.
bool SQVM::BitwOp(int op, SQObjectPtr &trg, const SQObjectPtr &o1, const SQObjectPtr &o2) {
  if (sq_type(o1) != OT_INTEGER || sq_type(o2) != OT_INTEGER) {
    Raise_Error("bitwise op between '%s' and '%s'", sqo_typename(o1), sqo_typename(o2));
    return false;
  }
  SQInteger i1 = _integer(o1), i2 = _integer(o2);
  unsigned sh = (unsigned)i2 & 31u; /* x86 masks the count to five bits */
  switch (op) {
    case BW_AND: trg = (SQInteger)(i1 & i2); break;
    case BW_OR: trg = (SQInteger)(i1 | i2); break;
    case BW_XOR: trg = (SQInteger)(i1 ^ i2); break;
    case BW_SHL: trg = (SQInteger)((uint32_t)i1 << sh); break;
    // BW_SHR keeps the sign while BW_USHR shifts in zeros: for -8 and a count of 1 the first gives
    // -4 and the second 2147483644.
    case BW_SHR: trg = (SQInteger)(i1 >> sh); break;
    case BW_USHR: trg = (SQInteger)((uint32_t)i1 >> sh); break;
    default: return false;
  }
  return true;
}

// Integers are negated in unsigned arithmetic, so -2147483648 stays as it is instead of
// overflowing. Tables, userdata and instances go through MT_UNM; whatever is left raises an error.
bool SQVM::NegOp(SQObjectPtr &trg, const SQObjectPtr &o) {
  switch (sq_type(o)) {
    case OT_INTEGER: trg = (SQInteger)(0u - (uint32_t)_integer(o)); return true;
    case OT_FLOAT: trg = -_float(o); return true;
    case OT_TABLE:
    case OT_USERDATA:
    case OT_INSTANCE: {
      bool found;
      SQObjectPtr res;
      if (!CallTypedMeta(o, MT_UNM, 0, nullptr, res, found)) return false;
      if (found) {
        trg = res;
        return true;
      }
      break;
    }
    default: break;
  }
  Raise_Error("attempt to negate a %s", sqo_typename(o));
  return false;
}

// Values of one type are equal when their raw bits are, so 0.0 and -0.0 differ and a NaN equals an
// identical NaN; objects are equal when they are the same object. An integer and a float are
// compared as doubles, which hold both exactly: 16777217 does not equal 16777216.0. No metamethod
// runs, so this cannot fail.
bool SQVM::IsEqual(const SQObjectPtr &o1, const SQObjectPtr &o2) {
  SQObjectType t1 = sq_type(o1), t2 = sq_type(o2);
  if (t1 == t2) return sqo_rawbits(o1) == sqo_rawbits(o2);
  if (t1 == OT_INTEGER && t2 == OT_FLOAT) return (double)_integer(o1) == (double)_float(o2);
  if (t1 == OT_FLOAT && t2 == OT_INTEGER) return (double)_float(o1) == (double)_integer(o2);
  return false;
}

// Three-way order in result: negative, zero or positive. Identical bits give 0 before any
// metamethod is asked. Mixed numbers compare as doubles, null sorts below every other type, and
// the remaining mixed types raise an error. MT_CMP may run script, so references into the stack
// can be stale when this returns.
bool SQVM::ObjCmp(const SQObjectPtr &o1, const SQObjectPtr &o2, SQInteger &result) {
  SQObjectType t1 = sq_type(o1), t2 = sq_type(o2);
  if (t1 == t2) {
    if (sqo_rawbits(o1) == sqo_rawbits(o2)) {
      result = 0;
      return true;
    }
    switch (t1) {
      case OT_STRING: {
        int r = strcmp(_stringval(o1), _stringval(o2));
        result = r < 0 ? -1 : (r > 0 ? 1 : 0);
        return true;
      }
      case OT_INTEGER: result = _integer(o1) < _integer(o2) ? -1 : 1; return true;
      // Equal bits were handled above, so this yields just -1 or 1. A comparison with NaN is never
      // "less" and gives 1, as does 0.0 against -0.0. OP_JCMP and OP_JCMPK repeat this rule in
      // their float paths and must stay in step with it.
      case OT_FLOAT: result = _float(o1) < _float(o2) ? -1 : 1; return true;
      case OT_TABLE:
      case OT_USERDATA:
      case OT_INSTANCE: {
        bool found;
        SQObjectPtr arg = o2, res;
        if (!CallTypedMeta(o1, MT_CMP, 1, &arg, res, found)) return false;
        if (found) {
          if (sq_type(res) != OT_INTEGER) {
            Raise_Error("_cmp must return an integer");
            return false;
          }
          result = _integer(res);
          return true;
        }
      }
      /* fall through */
      default: result = sqo_rawbits(o1) < sqo_rawbits(o2) ? -1 : 1; return true;
    }
  }
  if ((t1 == OT_INTEGER || t1 == OT_FLOAT) && (t2 == OT_INTEGER || t2 == OT_FLOAT)) {
    double a = t1 == OT_INTEGER ? (double)_integer(o1) : (double)_float(o1);
    double b = t2 == OT_INTEGER ? (double)_integer(o2) : (double)_float(o2);
    result = a == b ? 0 : (a < b ? -1 : 1);
    return true;
  }
  if (t1 == OT_NULL) {
    result = -1;
    return true;
  }
  if (t2 == OT_NULL) {
    result = 1;
    return true;
  }
  Raise_CompareError(o1, o2);
  return false;
}

// Turns the three-way order into a boolean for the four relational operators, or hands back the
// number itself for the remaining case, CMP_3W. Integer pairs skip ObjCmp. The jump instructions
// read the boolean through _integer, which works because a boolean keeps 0 or 1 in that field.
bool SQVM::CMP_OP(int op, const SQObjectPtr &o1, const SQObjectPtr &o2, SQObjectPtr &res) {
  SQInteger r;
  if (sq_type(o1) == OT_INTEGER && sq_type(o2) == OT_INTEGER) {
    r = _integer(o1) == _integer(o2) ? 0 : (_integer(o1) < _integer(o2) ? -1 : 1);
  } else if (!ObjCmp(o1, o2, r)) {
    return false;
  }
  switch (op) {
    case CMP_G: res = SQObjectPtr(r > 0); break;
    case CMP_GE: res = SQObjectPtr(r >= 0); break;
    case CMP_L: res = SQObjectPtr(r < 0); break;
    case CMP_LE: res = SQObjectPtr(r <= 0); break;
    default: res = SQObjectPtr(r); break;
  }
  return true;
}

/* ---------- get / set protocol ---------- */

/* Own slot, delegation, _get, default delegate; no root fallback. */
SQInteger SQVM::FallBackGet(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest) {
  // Three outcomes reach the caller: FALLBACK_OK with dest filled, FALLBACK_ERROR with _lasterror
  // set, and FALLBACK_NO_MATCH, which lets Get try the root table before it reports a missing
  // index.
  switch (sq_type(self)) {
    case OT_TABLE:
      if (_table(self)->Get(key, dest)) return FALLBACK_OK;
      break;
    case OT_ARRAY:
      if (sq_isnumeric(key)) {
        // A numeric key outside the array is an error at once and goes no further. Other keys fall
        // through to the default delegate, where the built-in array methods are found.
        if (_array(self)->Get(tointeger_num(key), dest)) return FALLBACK_OK;
        Raise_IdxError(key);
        return FALLBACK_ERROR;
      }
      break;
    case OT_INSTANCE:
      if (_instance(self)->Get(key, dest)) return FALLBACK_OK;
      break;
    case OT_CLASS:
      if (_class(self)->Get(key, dest)) return FALLBACK_OK;
      break;
    case OT_STRING:
      if (sq_isnumeric(key)) {
        SQInteger n = tointeger_num(key);
        SQInteger len = _string(self)->_len;
        // Negative positions count from the end: in "abc", -1 becomes 2 and selects 'c', while -4
        // becomes -1 and is out of range.
        if (n < 0) n += len;
        if (n >= 0 && n < len) {
          // The byte is read as signed, so a character code of 233 comes out as -23. The string
          // case in FOREACH_OP does the same, and the two should agree.
          dest = SQObjectPtr((SQInteger)(signed char)_stringval(self)[n]);
          return FALLBACK_OK;
        }
        Raise_IdxError(key);
        return FALLBACK_ERROR;
      }
      break;
    default: break;
  }
  /* delegation */
  if ((sq_type(self) == OT_TABLE || sq_type(self) == OT_USERDATA) && _delegable(self)->_delegate) {
    // A long or circular chain of delegates ends in a script error here instead of exhausting the
    // native stack through recursion.
    if (_delegatedepth >= SQ_MAX_DELEGATE_DEPTH) {
      Raise_Error("too many nested delegates");
      return FALLBACK_ERROR;
    }
    // d holds its own reference, so the delegate survives even if script run by the lookup
    // detaches it. The recursive call performs the whole search on it, with the delegate's own
    // metamethod and default delegate included, before the MT_GET step below is tried for self.
    SQObjectPtr d(_delegable(self)->_delegate);
    _delegatedepth++;
    SQInteger r = FallBackGet(d, key, dest);
    _delegatedepth--;
    if (r != FALLBACK_NO_MATCH) return r;
  }
  /* _get */
  if (sq_type(self) == OT_TABLE || sq_type(self) == OT_USERDATA || sq_type(self) == OT_INSTANCE) {
    bool found = false;
    SQObjectPtr k = key, res;
    if (!CallTypedMeta(self, MT_GET, 1, &k, res, found)) {
      /* a _get that throws null means "not found": go on with the default delegate */
      if (sq_type(_lasterror) != OT_NULL) return FALLBACK_ERROR;
    } else if (found) {
      dest = res;
      return FALLBACK_OK;
    }
  }
  if (InvokeDefaultDelegate(self, key, dest)) return FALLBACK_OK;
  return FALLBACK_NO_MATCH;
}

// Looks the key up in the built-in method table of self's type. Integers, floats and booleans
// share one, and so do script and native closures. Types without such a table, userdata among
// them, report no match. It is a plain table lookup that runs no metamethod of the method table.
bool SQVM::InvokeDefaultDelegate(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest) {
  SQObjectPtr *ddel;
  SQSharedState *ss = _sharedstate;
  switch (sq_type(self)) {
    case OT_TABLE: ddel = &ss->_table_default_delegate; break;
    case OT_ARRAY: ddel = &ss->_array_default_delegate; break;
    case OT_STRING: ddel = &ss->_string_default_delegate; break;
    case OT_INTEGER:
    case OT_FLOAT:
    case OT_BOOL: ddel = &ss->_number_default_delegate; break;
    case OT_CLOSURE:
    case OT_NATIVECLOSURE: ddel = &ss->_closure_default_delegate; break;
    case OT_GENERATOR: ddel = &ss->_generator_default_delegate; break;
    case OT_THREAD: ddel = &ss->_thread_default_delegate; break;
    case OT_CLASS: ddel = &ss->_class_default_delegate; break;
    case OT_INSTANCE: ddel = &ss->_instance_default_delegate; break;
    case OT_WEAKREF: ddel = &ss->_weakref_default_delegate; break;
    default: return false;
  }
  if (sq_type(*ddel) != OT_TABLE) return false;
  return _table(*ddel)->Get(key, dest);
}

bool SQVM::Get(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &dest, bool raw, SQInteger selfidx) {
  (void)raw;
  // Copies, because the arguments often refer to registers and a metamethod run by FallBackGet can
  // move the stack.
  SQObjectPtr s = self, k = key;
  switch (FallBackGet(s, k, dest)) {
    case FALLBACK_OK: return true;
    case FALLBACK_ERROR: return false;
    default: break;
  }
  // selfidx 0 marks an access that may fall back to the globals; instructions that must not do so
  // pass DONT_FALL_BACK. The fallback is reached after a plain "no match" and not after an error
  // such as an array index out of range.
  if (selfidx == 0 && sq_type(_roottable) == OT_TABLE) {
    if (_table(_roottable)->Get(k, dest)) return true;
  }
  Raise_IdxError(k);
  return false;
}

// Assigns to a slot that exists already and does not create one. A key missing from a table is
// sought along its delegates, each with its own MT_SET, and then MT_SET of the table itself is
// asked. Arrays decide at once: a key that is not numeric or lies out of range is an error.
SQInteger SQVM::FallBackSet(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val) {
  switch (sq_type(self)) {
    case OT_TABLE:
      if (_table(self)->Set(key, val)) return FALLBACK_OK;
      if (_table(self)->_delegate) {
        if (_delegatedepth >= SQ_MAX_DELEGATE_DEPTH) {
          Raise_Error("too many nested delegates");
          return FALLBACK_ERROR;
        }
        SQObjectPtr d(_table(self)->_delegate);
        _delegatedepth++;
        SQInteger r = FallBackSet(d, key, val);
        _delegatedepth--;
        if (r != FALLBACK_NO_MATCH) return r;
      }
      break;
    case OT_INSTANCE:
      if (_instance(self)->Set(key, val)) return FALLBACK_OK;
      break;
    case OT_ARRAY:
      if (!sq_isnumeric(key)) {
        Raise_Error("indexing %s with %s", sqo_typename(self), sqo_typename(key));
        return FALLBACK_ERROR;
      }
      if (!_array(self)->Set(tointeger_num(key), val)) {
        Raise_IdxError(key);
        return FALLBACK_ERROR;
      }
      return FALLBACK_OK;
    default: Raise_Error("trying to set '%s'", sqo_typename(self)); return FALLBACK_ERROR;
  }
  bool found = false;
  SQObjectPtr args[2] = {key, val}, res;
  if (!CallTypedMeta(self, MT_SET, 2, args, res, found)) {
    // A metamethod that throws null declines the key. That counts as no match, so Set can still
    // try the root table.
    if (sq_type(_lasterror) == OT_NULL) return FALLBACK_NO_MATCH;
    return FALLBACK_ERROR;
  }
  if (found) return FALLBACK_OK;
  return FALLBACK_NO_MATCH;
}

// Counterpart of Get, with the same copies and the same meaning of selfidx. The root table accepts
// the value just when it already has the key, so a mistyped global name raises an error instead of
// creating a slot.
bool SQVM::Set(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, SQInteger selfidx) {
  SQObjectPtr s = self, k = key, v = val;
  switch (FallBackSet(s, k, v)) {
    case FALLBACK_OK: return true;
    case FALLBACK_ERROR: return false;
    default: break;
  }
  if (selfidx == 0 && sq_type(_roottable) == OT_TABLE) {
    if (_table(_roottable)->Set(k, v)) return true;
  }
  Raise_IdxError(k);
  return false;
}

// Creates a slot, or overwrites one a table has already. Null keys are refused for every type.
// Classes are handled by their own NewSlot, while instances accept new slots through a metamethod
// only.
bool SQVM::NewSlot(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, bool bstatic) {
  if (sq_type(key) == OT_NULL) {
    Raise_Error("null cannot be used as index");
    return false;
  }
  SQObjectPtr s = self, k = key, v = val;
  switch (sq_type(s)) {
    case OT_TABLE: {
      SQTable *t = _table(s);
      // MT_NEWSLOT is consulted just for keys the table itself lacks. Writing to an existing key
      // goes straight into the table, so a metamethod that guards new slots does not see later
      // overwrites.
      if (t->_delegate && !t->Exists(k)) {
        SQObjectPtr closure;
        if (t->GetMetaMethod(this, MT_NEWSLOT, closure)) {
          SQObjectPtr res;
          Push(s);
          Push(k);
          Push(v);
          return CallMetaMethod(closure, 3, res);
        }
      }
      t->NewSlot(k, v);
      return true;
    }
    case OT_INSTANCE: {
      SQObjectPtr closure;
      if (_instance(s)->GetMetaMethod(MT_NEWSLOT, closure)) {
        SQObjectPtr res;
        Push(s);
        Push(k);
        Push(v);
        return CallMetaMethod(closure, 3, res);
      }
      Raise_Error("class instances do not support the new slot operator");
      return false;
    }
    case OT_CLASS:
      if (!_class(s)->NewSlot(_sharedstate, k, v, bstatic)) {
        // The class refuses for two reasons. _locked tells them apart: the class has been
        // instantiated and its layout is fixed, or the key is already taken.
        if (_class(s)->_locked) {
          Raise_Error("trying to modify a class that has already been instantiated");
          return false;
        }
        Raise_Error("the property '%s' already exists", sq_type(k) == OT_STRING ? _stringval(k) : "?");
        return false;
      }
      return true;
    default: Raise_Error("indexing %s with %s", sqo_typename(s), sqo_typename(k)); return false;
  }
}

/* A member declared in a class body (or through newmember): _newmember
 * takes over when the class has one; raw skips it. */
bool SQVM::NewSlotA(const SQObjectPtr &self, const SQObjectPtr &key, const SQObjectPtr &val, const SQObjectPtr &attrs,
                    bool bstatic, bool raw) {
  if (sq_type(self) != OT_CLASS) {
    Raise_Error("object must be a class");
    return false;
  }
  SQObjectPtr s = self, k = key, v = val, a = attrs;
  SQClass *c = _class(s);
  if (!raw) {
    // The slot is read by reference but copied into closure before the call, so the metamethod
    // stays alive whatever the script does to the class meanwhile. It receives five values, with
    // the class as 'this', and storing the member and its attributes is then left entirely to it.
    SQObjectPtr &mm = c->_metamethods[MT_NEWMEMBER];
    if (sq_type(mm) != OT_NULL) {
      SQObjectPtr closure = mm, res;
      Push(s);
      Push(k);
      Push(v);
      Push(a);
      Push(SQObjectPtr(bstatic));
      return CallMetaMethod(closure, 5, res);
    }
  }
  if (!NewSlot(s, k, v, bstatic)) return false;
  // Reached once NewSlot has accepted the member, so a rejected member leaves no attributes
  // behind.
  if (sq_type(a) != OT_NULL) c->SetAttributes(k, a);
  return true;
}

// MT_DELSLOT is asked first, and its result becomes the value of the delete expression. Without
// one, a table gives back the removed value or raises an index error, while instances and userdata
// cannot drop slots.
bool SQVM::DeleteSlot(const SQObjectPtr &self, const SQObjectPtr &key, SQObjectPtr &res) {
  SQObjectPtr s = self, k = key;
  switch (sq_type(s)) {
    case OT_TABLE:
    case OT_INSTANCE:
    case OT_USERDATA: {
      bool found = false;
      if (!CallTypedMeta(s, MT_DELSLOT, 1, &k, res, found)) return false;
      if (found) return true;
      if (sq_type(s) == OT_TABLE) {
        SQObjectPtr t;
        // The value is fetched into t before Remove, so it outlives the slot and can be returned.
        if (_table(s)->Get(k, t)) {
          _table(s)->Remove(k);
          res = t;
          return true;
        }
        Raise_IdxError(k);
        return false;
      }
      Raise_Error("cannot delete a slot from %s", sqo_typename(s));
      return false;
    }
    default: Raise_Error("attempt to delete a slot from a %s", sqo_typename(s)); return false;
  }
}

// Arrays are copied without further steps. For tables and instances MT_CLONED runs on the new
// object with the original as its argument. If that fails the copy is dropped and target is left
// untouched.
bool SQVM::Clone(const SQObjectPtr &self, SQObjectPtr &target) {
  SQObjectPtr newobj;
  switch (sq_type(self)) {
    case OT_TABLE: newobj = SQObjectPtr(_table(self)->Clone()); break;
    case OT_INSTANCE: newobj = SQObjectPtr(_instance(self)->Clone(_sharedstate)); break;
    case OT_ARRAY: target = SQObjectPtr(_array(self)->Clone()); return true;
    default: Raise_Error("cloning a %s", sqo_typename(self)); return false;
  }
  bool found = false;
  SQObjectPtr orig = self, res;
  if (!CallTypedMeta(newobj, MT_CLONED, 1, &orig, res, found)) return false;
  target = newobj;
  return true;
}

/* ---------- calls ---------- */

SQInteger sqv_typemask_from_string(const char *mask, std::vector<SQInteger> &res, bool &ok) {
  // Yields one mask per parameter. "tn|s." gives three: table, then integer or float or string,
  // then -1 for anything. A '|' holds back the push so that the next letter adds to the same mask.
  // An unknown letter or a trailing '|' clears ok and returns 0, and res may then hold a partial
  // list that must not be used.
  ok = true;
  res.clear();
  SQInteger i = 0, mask_v = 0;
  bool pending_or = false;
  while (mask[i] != 0) {
    switch (mask[i]) {
      case 'o': mask_v |= _RT_NULL; break;
      case 'i': mask_v |= _RT_INTEGER; break;
      case 'f': mask_v |= _RT_FLOAT; break;
      case 'n': mask_v |= (_RT_FLOAT | _RT_INTEGER); break;
      case 's': mask_v |= _RT_STRING; break;
      case 't': mask_v |= _RT_TABLE; break;
      case 'a': mask_v |= _RT_ARRAY; break;
      case 'u': mask_v |= _RT_USERDATA; break;
      case 'c': mask_v |= (_RT_CLOSURE | _RT_NATIVECLOSURE); break;
      case 'b': mask_v |= _RT_BOOL; break;
      case 'g': mask_v |= _RT_GENERATOR; break;
      case 'p': mask_v |= _RT_USERPOINTER; break;
      case 'v': mask_v |= _RT_THREAD; break;
      case 'x': mask_v |= _RT_INSTANCE; break;
      case 'y': mask_v |= _RT_CLASS; break;
      case 'r': mask_v |= _RT_WEAKREF; break;
      case '.':
        mask_v = -1;
        res.push_back(mask_v);
        i++;
        mask_v = 0;
        pending_or = false;
        continue;
      case ' ': i++; continue;
      default: ok = false; return 0;
    }
    i++;
    if (mask[i] == '|') {
      i++;
      if (mask[i] == 0) {
        ok = false;
        return 0;
      }
      pending_or = true;
      continue;
    }
    res.push_back(mask_v);
    mask_v = 0;
    pending_or = false;
  }
  (void)pending_or;
  return (SQInteger)res.size();
}

// Prepares a script frame over nargs values that already lie at stackbase, 'this' first, but runs
// nothing: the dispatch loop picks the frame up from ci. The budget, stack room and argument count
// are settled before the frame is entered, so an ordinary call that fails leaves the caller's
// frame current.
bool SQVM::StartCall(SQClosure *closure, SQInteger target, SQInteger nargs, SQInteger stackbase, bool tailcall) {
  SQFunctionProto *func = closure->_function;
  // A negative _stepsleft means the run has no budget. Otherwise each call costs a step, as taken
  // backward jumps do, so endless recursion is bounded just like an endless loop.
  if (_sharedstate->_stepsleft >= 0 && !TakeStep()) return false;
  SQInteger paramssize = func->nparams();
  SQInteger newtop = stackbase + func->_stacksize;
  SQInteger nfilled = nargs;
  // Must precede the writes below. Room is made for the larger of the two counts, because a
  // variadic call can pass more arguments than the function has registers.
  EnsureStack(stackbase + (nargs > func->_stacksize ? nargs : func->_stacksize) + MIN_STACK_OVERHEAD);
  if (func->_varparams) {
    // The last parameter is the array for the extras. With 3 parameters and 5 arguments, fixed is
    // 2: arguments 2, 3 and 4 move into the array, which then takes slot 2, and nfilled becomes 3.
    // Exactly 2 arguments give an empty array.
    SQInteger fixed = paramssize - 1;
    if (nargs < fixed) {
      Raise_Error("wrong number of parameters");
      return false;
    }
    SQArray *arr = SQArray::Create(_sharedstate, 0);
    SQObjectPtr a(arr);
    for (SQInteger i = fixed; i < nargs; i++) {
      arr->Append(_stack[stackbase + i]);
      _stack[stackbase + i].Null();
    }
    _stack[stackbase + fixed] = a;
    nfilled = fixed + 1;
  } else if (paramssize != nargs) {
    SQInteger ndef = (SQInteger)func->_defaultparams.size();
    SQInteger diff = paramssize - nargs;
    // Defaults belong to the last parameters. With 4 parameters, 3 defaults and 2 arguments, diff
    // is 2, so defaults 1 and 2 fill slots 2 and 3. More missing arguments than defaults, or too
    // many arguments, is an error.
    if (ndef && nargs < paramssize && diff <= ndef) {
      for (SQInteger n = ndef - diff; n < ndef; n++) _stack[stackbase + nargs++] = closure->_defaultparams[n];
      nfilled = nargs;
    } else {
      Raise_Error("wrong number of parameters");
      return false;
    }
  }
  // A closure bound to an environment replaces whatever 'this' the caller passed.
  if (sq_type(closure->_env) == OT_WEAKREF) _stack[stackbase] = _weakref(closure->_env)->_obj;
  if (func->_bgenerator) {
    /* the generator takes the whole frame with it: no stale caller temporaries */
    SQInteger clearto = newtop > stackbase + nargs ? newtop : stackbase + nargs;
    for (SQInteger i = stackbase + nfilled; i < clearto; i++) _stack[i].Null();
  }
  if (tailcall) {
    SQObjectPtr keep(closure); /* the old frame's closure may be its only owner */
    if (!EnterFrame(stackbase, newtop, tailcall)) return false;
    ci->_closure = std::move(keep);
  } else {
    if (!EnterFrame(stackbase, newtop, tailcall)) return false;
    ci->_closure = closure;
  }
  // Bare pointers into the prototype's vectors. They stay valid because the record's _closure, set
  // just above, holds the closure and through it the prototype.
  ci->_literals = func->_literals.data();
  ci->_ip = func->_instructions.data();
  ci->_target = target;
  ci->_generator = nullptr;
  ci->_etraps = 0;
  // A reused record keeps its flag. If a tail call cleared it, the return from an entry frame
  // would no longer leave Execute.
  if (!tailcall) ci->_root = false;
  return true;
}

// Runs a native function over nargs values at newbase. Depth, argument count and types are checked
// before a frame is opened, so those errors are raised with the caller still current. On success
// retval holds the result, or null if the function returned 0. suspend tells the dispatch loop
// that the native asked to pause the VM.
bool SQVM::CallNative(SQNativeClosure *nclosure, SQInteger nargs, SQInteger newbase, SQObjectPtr &retval,
                      bool &suspend) {
  suspend = false;
  SQInteger nparamscheck = nclosure->_nparamscheck;
  if (_nnativecalls + 1 > MAX_NATIVE_CALLS) {
    Raise_Error("Native stack overflow");
    return false;
  }
  // Zero means no check, a positive number demands that exact count and a negative one sets a
  // minimum. With 3 exactly three arguments pass, and with -2 two or more do, 'this' counted in
  // both.
  if (nparamscheck && ((nparamscheck > 0 && nparamscheck != nargs) || (nparamscheck < 0 && nargs < -nparamscheck))) {
    Raise_Error("wrong number of parameters");
    return false;
  }
  SQInteger tcs = (SQInteger)nclosure->_typecheck.size();
  for (SQInteger i = 0; i < nargs && i < tcs; i++) {
    SQInteger m = nclosure->_typecheck[(size_t)i];
    // -1 accepts any type. Arguments beyond the end of the type list are not checked.
    if (m != -1 && !(_RAW_TYPE(sq_type(_stack[newbase + i])) & m)) {
      Raise_ParamTypeError(i, m, sq_type(_stack[newbase + i]));
      return false;
    }
  }
  // The captured values are laid out right after the arguments, and the frame's top includes them,
  // so they are the topmost values when the function starts.
  SQInteger newtop = newbase + nargs + (SQInteger)nclosure->_noutervalues;
  if (!EnterFrame(newbase, newtop, false)) return false;
  ci->_closure = nclosure;
  for (SQUnsignedInteger i = 0; i < nclosure->_noutervalues; i++)
    _stack[newbase + nargs + (SQInteger)i] = nclosure->_outervalues[i];
  if (sq_type(nclosure->_env) == OT_WEAKREF) _stack[newbase] = _weakref(nclosure->_env)->_obj;
  _nnativecalls++;
  SQInteger ret = (nclosure->_function)(this);
  _nnativecalls--;
  // Tested before the sign, so the flag counts as a pause whatever value it has. After that, a
  // negative result means the function failed and left its error in _lasterror.
  if (ret == SQ_SUSPEND_FLAG) {
    suspend = true;
  } else if (ret < 0) {
    LeaveFrame();
    return false;
  }
  // Must be read before LeaveFrame, while _top still belongs to the native's frame.
  if (ret)
    retval = _stack[_top - 1];
  else
    retval.Null();
  LeaveFrame();
  return true;
}

// Puts a fresh instance in inst and the class's constructor in constructor, or null if there is
// none. Running it is the caller's job.
bool SQVM::CreateClassInstance(SQClass *theclass, SQObjectPtr &inst, SQObjectPtr &constructor) {
  inst = SQObjectPtr(theclass->CreateInstance());
  if (!theclass->GetConstructor(constructor)) constructor.Null();
  return true;
}

// Entry for calls from native code, metamethods and handlers. A script closure starts a nested
// Execute, which counts against MAX_NATIVE_CALLS, while the dispatch loop runs ordinary script
// calls without nesting.
bool SQVM::Call(SQObjectPtr &closure, SQInteger nparams, SQInteger stackbase, SQObjectPtr &outres, SQBool raiseerror) {
  switch (sq_type(closure)) {
    case OT_CLOSURE: return Execute(closure, nparams, stackbase, outres, raiseerror);
    case OT_NATIVECLOSURE: {
      bool suspend;
      return CallNative(_nativeclosure(closure), nparams, stackbase, outres, suspend);
    }
    case OT_CLASS: {
      SQObjectPtr constr, temp;
      CreateClassInstance(_class(closure), outres, constr);
      if (sq_type(constr) != OT_NULL) {
        // The new instance replaces whatever was passed as 'this'. The constructor's own result
        // goes to temp and is dropped, so outres remains the instance.
        _stack[stackbase] = outres;
        return Call(constr, nparams, stackbase, temp, raiseerror);
      }
      return true;
    }
    default: return false;
  }
}

// The flag stops an error raised inside the handler from calling the handler again. _lasterror is
// put back afterwards, so whatever the handler does, the error that is reported onwards is the
// original one.
void SQVM::CallErrorHandler(SQObjectPtr &error) {
  if (_insideerrorhandler) return;
  if (sq_type(_errorhandler) != OT_CLOSURE && sq_type(_errorhandler) != OT_NATIVECLOSURE) return;
  _insideerrorhandler = true;
  SQObjectPtr saved = _lasterror;
  // error may be a reference to _lasterror itself, as in Execute, so it is copied before the
  // handler can change that field.
  SQObjectPtr out, handler = _errorhandler, err = error;
  Push(_roottable);
  Push(err);
  Call(handler, 2, _top - 2, out, SQFalse);
  Pop(2);
  _lasterror = saved;
  _insideerrorhandler = false;
}

// Reports a call ('c'), a line ('l') or a return ('r'). The hook is switched off while it runs, or
// script inside it would trigger it again, and _lasterror is restored so that it cannot disturb an
// error in flight. With no forced line the position comes from ci->_ip, which is why the loop
// stores its instruction pointer first.
void SQVM::CallDebugHook(SQInteger type, SQInteger forcedline) {
  if (!_debughook || !ci) return;
  _debughook = false;
  SQObjectPtr savederr = _lasterror;
  const char *src = nullptr, *fname = nullptr;
  SQInteger line = forcedline;
  if (sq_type(ci->_closure) == OT_CLOSURE) {
    SQFunctionProto *f = _closure(ci->_closure)->_function;
    src = sq_type(f->_sourcename) == OT_STRING ? _stringval(f->_sourcename) : nullptr;
    fname = sq_type(f->_name) == OT_STRING ? _stringval(f->_name) : nullptr;
    if (!forcedline) line = f->GetLine(ci->_ip);
  }
  // A native hook takes precedence over a script one. For a native frame src and fname remain
  // null.
  if (_debughook_native) {
    _debughook_native(this, type, src, line, fname);
  } else if (sq_type(_debughook_closure) != OT_NULL) {
    SQObjectPtr hook = _debughook_closure, out;
    SQInteger nparams = 5;
    Push(_roottable);
    Push(SQObjectPtr(type));
    Push(src ? sqs_str(_sharedstate, src) : SQObjectPtr());
    Push(SQObjectPtr(line));
    Push(fname ? sqs_str(_sharedstate, fname) : SQObjectPtr());
    Call(hook, nparams, _top - nparams, out, SQFalse);
    Pop(nparams);
  }
  _lasterror = savederr;
  _debughook = true;
}

/* ---------- generators ---------- */

bool SQGenerator::Yield(SQVM *v, SQInteger target) {
  (void)target;
  // Moves the running frame into the generator: registers, outers, traps and the call record. The
  // emptied frame stays current and the caller must leave it. The same routine builds new
  // generators, which are frames yielded before their first instruction.
  SQInteger size = v->_top - v->_stackbase;
  // Sized before the loop below stores addresses of its elements, since a later resize could move
  // them.
  _stack.resize((size_t)size);
  v->CloseOuters(v->_stackbase + size);
  /* open outers of the frame (the head of the falling-order list) move with it
   * into the saved stack; the generator's list is in rising order */
  while (v->_openouters && v->_openouters->_idx >= v->_stackbase) {
    SQOuter *o = v->_openouters;
    v->_openouters = o->_nextopen;
    // The index becomes relative to the frame, because the next Resume may place the frame at a
    // different stack position.
    o->_idx -= v->_stackbase;
    o->_valptr = &_stack[(size_t)o->_idx];
    o->_owner = nullptr;
    o->_gen = this;
    o->_nextopen = _outers;
    _outers = o;
  }
  for (SQInteger n = 0; n < size; n++) {
    _stack[(size_t)n] = std::move(v->_stack[v->_stackbase + n]);
    v->_stack[v->_stackbase + n].Null();
  }
  if (ISREFCOUNTED(sq_type(_stack[0])) && sq_type(_stack[0]) != OT_WEAKREF)
    _stack[0] = SQObjectPtr(_refcounted(_stack[0])->GetWeakRef(sq_type(_stack[0])));
  _ci = *v->ci;
  _ci._generator = nullptr;
  _etraps.clear();
  // This frame's traps are the last _etraps entries of the VM's list. Their positions are stored
  // relative to the frame: base 40 and top 52 in a frame at 40 become 0 and 12, and a resume at
  // 100 makes them 100 and 112.
  for (SQInteger i = 0; i < v->ci->_etraps; i++) {
    SQExceptionTrap t = v->_etraps[v->_etraps.size() - (size_t)v->ci->_etraps + (size_t)i];
    t._stackbase -= v->_stackbase;
    t._stacksize -= v->_stackbase;
    _etraps.push_back(t);
  }
  for (SQInteger i = 0; i < v->ci->_etraps; i++) v->_etraps.pop_back();
  v->ci->_etraps = 0;
  _state = eSuspended;
  return true;
}

// Puts the saved frame back above the current one and makes it current, without running it. The
// dispatch loop continues there. Callers must set _target and _root afterwards, because the
// restored record still carries the values of an earlier run.
bool SQGenerator::Resume(SQVM *v, SQObjectPtr &dest) {
  (void)dest;
  if (_state == eDead) {
    v->Raise_Error("resuming dead generator");
    return false;
  }
  if (_state == eRunning) {
    v->Raise_Error("resuming active generator");
    return false;
  }
  if (v->_sharedstate->_stepsleft >= 0 && !v->TakeStep()) return false;
  SQInteger size = (SQInteger)_stack.size();
  // The frame starts at the caller's top, which can differ from the last time. Everything stored
  // relative to the frame has this base added below.
  SQInteger newbase = v->_top;
  if (!v->EnterFrame(newbase, newbase + size, false)) return false;
  // Saved because the next assignment overwrites the whole record, including the way back to the
  // present caller that EnterFrame has just written.
  SQInteger prevbase = v->ci->_prevstkbase, prevtop = v->ci->_prevtop;
  *v->ci = _ci;
  v->ci->_prevstkbase = prevbase;
  v->ci->_prevtop = prevtop;
  v->ci->_generator = this;
  v->ci->_etraps = (SQInteger)_etraps.size();
  for (auto t : _etraps) {
    t._stackbase += newbase;
    t._stacksize += newbase;
    v->_etraps.push_back(t);
  }
  for (SQInteger n = 0; n < size; n++) v->_stack[newbase + n] = std::move(_stack[(size_t)n]);
  if (sq_type(v->_stack[newbase]) == OT_WEAKREF) v->_stack[newbase] = SQObjectPtr(_weakref(v->_stack[newbase])->_obj);
  while (_outers) { /* the outers point into the live frame again; taken in rising order, the open list falls */
    SQOuter *o = _outers;
    _outers = o->_nextopen;
    o->_idx += newbase;
    o->_valptr = &v->_stack[o->_idx];
    o->_gen = nullptr;
    o->_owner = v;
    o->_nextopen = v->_openouters;
    v->_openouters = o;
  }
  _stack.clear();
  _state = eRunning;
  return true;
}

/* ---------- foreach ---------- */

/* The position a foreach keeps in its iterator register: null before the first
   step, then the integer the previous step stored. Any other value, or a
   negative one, can only come from damaged bytecode. */
static bool sqv_foreachpos(const SQObjectPtr &o, SQInteger &pos) {
  if (sq_type(o) == OT_NULL) {
    pos = 0;
    return true;
  }
  if (sq_type(o) != OT_INTEGER || _integer(o) < 0) return false;
  pos = _integer(o);
  return true;
}

// One step of a foreach over the value in objreg. k, k + 1 and k + 2 hold the key, the value and
// the iterator position. jump tells the loop what to do: 0 runs the body, 1 ends the loop and 2
// asks for the generator to be resumed. False means an error was raised.
bool SQVM::FOREACH_OP(SQInteger objreg, SQInteger k, int &jump) {
#define o1 STK(objreg)
#define o2 STK(k)
#define o3 STK(k + 1)
#define o4 STK(k + 2)
  SQInteger nrefidx, pos = 0;
  jump = 0;
  SQObjectType t = sq_type(o1);
  if ((t == OT_TABLE || t == OT_ARRAY || t == OT_STRING || t == OT_CLASS) && !sqv_foreachpos(o4, pos)) {
    Raise_Error("invalid instruction");
    return false;
  }
  switch (t) {
    case OT_TABLE:
      // Next fills key and value and returns the position to continue from, or -1 at the end. That
      // position is kept in the iterator register for the next step.
      nrefidx = _table(o1)->Next(pos, o2, o3);
      if (nrefidx == -1) {
        jump = 1;
        return true;
      }
      o4 = nrefidx;
      return true;
    case OT_ARRAY: {
      nrefidx = _array(o1)->Next(pos, o2, o3);
      if (nrefidx == -1) {
        jump = 1;
        return true;
      }
      o4 = nrefidx;
      return true;
    }
    case OT_STRING: {
      // For "ab" the steps give key 0 with value 97, then key 1 with value 98; at position 2 the
      // loop ends.
      SQInteger idx = pos;
      if (idx >= _string(o1)->_len) {
        jump = 1;
        return true;
      }
      o2 = idx;
      o3 = (SQInteger)(signed char)_stringval(o1)[idx];
      o4 = idx + 1;
      return true;
    }
    case OT_CLASS:
      nrefidx = _class(o1)->Next(pos, o2, o3);
      if (nrefidx == -1) {
        jump = 1;
        return true;
      }
      o4 = nrefidx;
      return true;
    case OT_USERDATA:
    case OT_INSTANCE: {
      bool found = false;
      // Copies, since the call may move the stack. The metamethod gets the previous index, null on
      // the first step, and answers with the next one or with null to end the loop.
      SQObjectPtr itr, prev = o4, obj = o1;
      if (!CallTypedMeta(obj, MT_NEXTI, 1, &prev, itr, found)) return false; /* the stack may have moved */
      if (!found) {
        Raise_Error("_nexti failed");
        return false;
      }
      o4 = itr;
      o2 = itr;
      if (sq_type(itr) == OT_NULL) {
        jump = 1;
        return true;
      }
      SQObjectPtr val;
      // The index must exist on the object itself. Without DONT_FALL_BACK a global of the same
      // name could pass for an element.
      if (!Get(obj, itr, val, false, DONT_FALL_BACK)) {
        Raise_Error("_nexti returned an invalid idx");
        return false;
      }
      o3 = val;
      return true;
    }
    case OT_GENERATOR:
      if (_generator(o1)->_state == SQGenerator::eDead) {
        jump = 1;
        return true;
      }
      if (_generator(o1)->_state == SQGenerator::eSuspended) {
        /* a plain counter here: any integer, wrapping like the reference */
        SQInteger idx = sq_type(o4) == OT_INTEGER ? _integer(o4) : 0;
        // A generator has no keys of its own, so the key is a count of the steps taken. The
        // unsigned addition lets it wrap past 2147483647 without overflow.
        o2 = idx;
        o4 = (SQInteger)((SQUnsignedInteger32)idx + 1u);
        jump = 2; /* the caller resumes the generator into o3 */
        return true;
      }
      /* a running generator iterating itself */
      Raise_Error("resuming active generator");
      return false;
    default: Raise_Error("cannot iterate %s", sqo_typename(o1)); return false;
  }
#undef o1
#undef o2
#undef o3
#undef o4
}

/* ---------- the dispatch loop ---------- */

/* The float an instruction word carries; by value, so the instruction being
 * run never needs an address and can stay in registers. */
static SQ_INLINE SQFloat sqv_bitsfloat(int32_t bits) {
  SQFloat f;
  // Copies the bits instead of casting the pointer, which would break the aliasing rules.
  memcpy(&f, &bits, 4);
  return f;
}

/* Register stores that skip the release when the old value holds no reference. */
static SQ_INLINE void sqv_setint(SQObjectPtr &o, SQInteger n) {
  if (ISREFCOUNTED(o._type)) o.Null();
  o._type = OT_INTEGER;
  // Clears the pointer-wide field first. Where pointers are wider than an integer, leftover bytes
  // beside the number could otherwise make equal values differ when raw bits are compared.
  o._unVal.pUserPointer = nullptr;
  o._unVal.nInteger = n;
}
static SQ_INLINE void sqv_setfloat(SQObjectPtr &o, SQFloat f) {
  if (ISREFCOUNTED(o._type)) o.Null();
  o._type = OT_FLOAT;
  o._unVal.pUserPointer = nullptr;
  o._unVal.fFloat = f;
}
static SQ_INLINE void sqv_setbool(SQObjectPtr &o, bool b) {
  if (ISREFCOUNTED(o._type)) o.Null();
  o._type = OT_BOOL;
  o._unVal.pUserPointer = nullptr;
  o._unVal.nInteger = b ? 1 : 0;
}
/* The member an instance answers for key (field value or method), or null;
 * weak references are left to the slow path. */
static SQ_INLINE const SQObjectPtr *sqv_instance_slot(SQInstance *inst, const SQObject &key) {
  // The members table maps a key to an encoded index that says whether it is a field or a method.
  // Fields are read from the instance's own values, methods from the class. The result points into
  // those arrays, so it has to be copied before anything can change them.
  SQTable::HashNode *n = sq_type(key) == OT_STRING ? inst->_class->_members->GetNodeStr(_string(key))
                                                   : inst->_class->_members->GetNode(key, sqt_hashobj(key));
  if (!n) return nullptr;
  const SQObjectPtr *r =
      _isfield(n->val) ? &inst->_values[_member_idx(n->val)] : &inst->_class->_methods[(size_t)_member_idx(n->val)].val;
  return sq_type(*r) == OT_WEAKREF ? nullptr : r;
}
/* The method or default value a class answers for a string key (base.m()), or
 * null; weak references are left to the slow path. */
static SQ_INLINE const SQObjectPtr *sqv_class_slot(SQClass *cl, SQString *key) {
  // Same lookup as for an instance, except that a field answers with the class's default value.
  SQTable::HashNode *n = cl->_members->GetNodeStr(key);
  if (!n) return nullptr;
  const SQObjectPtr *r = _isfield(n->val) ? &cl->_defaultvalues[(size_t)_member_idx(n->val)].val
                                          : &cl->_methods[(size_t)_member_idx(n->val)].val;
  return sq_type(*r) == OT_WEAKREF ? nullptr : r;
}
// Finds the storage an assignment may write to directly. Methods and unknown keys give null, which
// sends OP_SET to the general Set with its metamethods and errors.
static SQ_INLINE SQObjectPtr *sqv_instance_field(SQInstance *inst, const SQObject &key) {
  if (sq_type(key) == OT_NULL) return nullptr;
  SQTable::HashNode *n = sq_type(key) == OT_STRING ? inst->_class->_members->GetNodeStr(_string(key))
                                                   : inst->_class->_members->GetNode(key, sqt_hashobj(key));
  if (!n || !_isfield(n->val)) return nullptr;
  return &inst->_values[_member_idx(n->val)];
}

bool SQVM::Execute(SQObjectPtr &closure, SQInteger nargs, SQInteger stackbase, SQObjectPtr &outres, SQBool raiseerror,
                   ExecutionType et) {
  // Each native call and each nested Execute deepens the C++ stack, so both count against one
  // limit. ad takes the count back on every way out of this function.
  if ((_nnativecalls + 1) > MAX_NATIVE_CALLS) {
    Raise_Error("Native stack overflow");
    return false;
  }
  _nnativecalls++;
  AutoDec ad(&_nnativecalls);
  // Traps below this mark belong to runs further out. The difference at the time of an error shows
  // whether this run has a trap of its own.
  SQInteger traps_at_entry = (SQInteger)_etraps.size();
  // Holds the callee for the whole run; closure may refer to a stack slot that gets overwritten or
  // moved.
  SQObjectPtr keepclosure = closure;
  const SQInstruction *ip = nullptr;

  switch (et) {
    case ET_CALL: {
      bool outermost = _callsstack.empty();
      if (_closure(keepclosure)->_function->_bgenerator) {
        /* calling a generator function makes a generator without running it */
        if (!StartCall(_closure(keepclosure), -1, nargs, stackbase, false)) {
          if (outermost) CallErrorHandler(_lasterror);
          return false;
        }
        // StartCall has laid out the arguments as a normal frame. Yield then moves it into the new
        // generator before any instruction runs, and the generator itself is the call's result.
        SQGenerator *gen = SQGenerator::Create(_sharedstate, _closure(keepclosure));
        SQObjectPtr g(gen);
        gen->Yield(this, -1);
        LeaveFrame();
        outres = g;
        return true;
      }
      if (!StartCall(_closure(keepclosure), -1, nargs, stackbase, false)) {
        /* only a host call made at top level reports a rejected argument count */
        if (outermost) CallErrorHandler(_lasterror);
        return false;
      }
      // Marks the frame whose return ends this Execute. Frames pushed later by script calls are
      // not roots, so their returns continue in the same loop.
      ci->_root = true;
      if (_debughook) CallDebugHook('c');
      break;
    }
    case ET_RESUME_GENERATOR: {
      if (!_generator(keepclosure)->Resume(this, outres)) return false;
      ci->_root = true;
      // No register waits for the result. The root flag makes OP_YIELD or OP_RETURN hand it over
      // in outres.
      ci->_target = -1;
      break;
    }
    case ET_RESUME_VM:
      // Takes up the state OP_CALL saved when a native paused the VM. The trap mark is that of the
      // interrupted run, and outres carries the wake-up value into the register that was waiting
      // for the native's result, unless there is none (-1).
      traps_at_entry = _suspended_traps;
      _suspended = false;
      if (_suspended_target != -1) STK(_suspended_target) = outres;
      if (_wakeup_throw) { /* wake up by raising lasterror at the suspension point */
        _wakeup_throw = false;
        ip = ci->_ip;
        goto exception_trap;
      }
      break;
  }

    /* dispatch through a table of label addresses */
#if SQ_COMPUTED_GOTO
  static void *const disp[OP_LAST] = {
      &&L_OP_LINE,       &&L_OP_LOAD,     &&L_OP_LOADINT,     &&L_OP_LOADFLOAT, &&L_OP_LOADNULLS, &&L_OP_LOADBOOL,
      &&L_OP_LOADROOT,   &&L_OP_MOVE,     &&L_OP_GETK,        &&L_OP_GET,       &&L_OP_SET,       &&L_OP_NEWSLOT,
      &&L_OP_NEWSLOTA,   &&L_OP_DELETE,   &&L_OP_PREPCALL,    &&L_OP_PREPCALLK, &&L_OP_CALL,      &&L_OP_TAILCALL,
      &&L_OP_ARITH,      &&L_OP_ADD,      &&L_OP_SUB,         &&L_OP_MUL,       &&L_OP_DIV,       &&L_OP_MOD,
      &&L_OP_ADDI,       &&L_OP_BITW,     &&L_OP_EQ,          &&L_OP_NE,        &&L_OP_CMP,       &&L_OP_EXISTS,
      &&L_OP_INSTANCEOF, &&L_OP_NOT,      &&L_OP_NEG,         &&L_OP_BWNOT,     &&L_OP_TYPEOF,    &&L_OP_CLONE,
      &&L_OP_JMP,        &&L_OP_JZ,       &&L_OP_JNZ,         &&L_OP_AND,       &&L_OP_OR,        &&L_OP_JCMP,
      &&L_OP_NEWTABLE,   &&L_OP_NEWARRAY, &&L_OP_APPENDARRAY, &&L_OP_CLOSURE,   &&L_OP_GETOUTER,  &&L_OP_SETOUTER,
      &&L_OP_CLOSE,      &&L_OP_RETURN,   &&L_OP_YIELD,       &&L_OP_RESUME,    &&L_OP_FOREACH,   &&L_OP_PUSHTRAP,
      &&L_OP_POPTRAP,    &&L_OP_THROW,    &&L_OP_NEWCLASS,    &&L_OP_GETBASE,   &&L_OP_MULK,      &&L_OP_DIVK,
      &&L_OP_MODK,       &&L_OP_BITWK,    &&L_OP_JCMPK,       &&L_OP_DATA,      &&L_OP_ARITHKF,   &&L_OP_POSTFOREACH};
#endif
  // Cached start of the frame's registers, used by LSTK. It goes stale once a call grows the stack
  // or changes frames, so handlers store results through STK after calling out, and dispatching
  // refreshes it.
  SQObjectPtr *regs;
  /* the instruction being run, read in place: each handler loads only the fields it uses */
#define i (ip[-1])
#define LSTK(a) regs[(a)]
  /* the frame's registers are recomputed each step because calls move them */
  /* a plain goto, so locals of the instruction just run are destroyed */
#define DISPATCH() goto next_instr
  /* the next instruction dispatched in place: only where no object of the
   * instruction is alive (a computed goto runs no destructors) */
#if SQ_COMPUTED_GOTO
#define FAST_DISPATCH()         \
  do {                          \
    regs = _stack + _stackbase; \
    ip++;                       \
    goto *disp[i.op];           \
  } while (0)
#else
#define FAST_DISPATCH() DISPATCH()
#endif
  /* a taken jump backwards is a step of a budgeted run */
#define STEP_BACK()                                                                     \
  do {                                                                                  \
    if (i.arg < 0 && _sharedstate->_stepsleft >= 0 && !TakeStep()) goto exception_trap; \
  } while (0)
// Continues in whichever frame ci now names, under the same condition as FAST_DISPATCH: no object
// of the handler may still be alive.
#define FAST_RELOAD() \
  do {                \
    ip = ci->_ip;     \
    FAST_DISPATCH();  \
  } while (0)
  /* after a frame change the instruction pointer comes from the new frame */
#define RELOAD() goto exec
  /* the frame's ip lives in a local; ops that may call out or raise store it first */
#define SAVE_IP() (ci->_ip = ip)
// Resumption point after a frame change or a caught error: the instruction pointer is taken from
// the current record.
exec:
  ip = ci->_ip;
next_instr:
  regs = _stack + _stackbase;
  // ip moves on before the handler runs, so i is the word just passed and jump distances count
  // from the one after it. A jump at index 10 with distance 3 goes to 14, and -1 repeats the jump
  // itself.
  ip++;
#if SQ_COMPUTED_GOTO
  goto *disp[i.op];
#endif
  for (;;) {
    switch (i.op) {
      case OP_LINE:
      L_OP_LINE:
        SAVE_IP();
        if (_debughook) CallDebugHook('l', i.arg);
        FAST_DISPATCH();
      case OP_LOAD:
      L_OP_LOAD:
        LSTK(i.a) = ci->_literals[i.arg];
        FAST_DISPATCH();
      case OP_LOADINT:
      L_OP_LOADINT:
        LSTK(i.a) = (SQInteger)i.arg;
        FAST_DISPATCH();
      case OP_LOADFLOAT:
      L_OP_LOADFLOAT : {
        STK(i.a) = sqv_bitsfloat(i.arg);
        FAST_DISPATCH();
      }
      case OP_LOADNULLS:
      L_OP_LOADNULLS:
        for (int32_t n = 0; n < i.arg; n++) STK(i.a + n).Null();
        FAST_DISPATCH();
      case OP_LOADBOOL:
      L_OP_LOADBOOL:
        STK(i.a) = SQObjectPtr(i.arg != 0);
        FAST_DISPATCH();
      case OP_LOADROOT:
      L_OP_LOADROOT:
        STK(i.a) = _roottable;
        FAST_DISPATCH();
      case OP_MOVE:
      L_OP_MOVE:
        LSTK(i.a) = LSTK(i.b);
        FAST_DISPATCH();
      case OP_GETK:
      L_OP_GETK : {
        // The three shortcuts run no script and cannot fail. A miss in any of them raises nothing
        // by itself: Get repeats the search with delegates, metamethods and the default delegates.
        const SQObjectPtr &self = LSTK(i.b);
        const SQObjectPtr &key = ci->_literals[i.arg];
        /* the literal is a string when the compiler wrote it; a loaded stream may hold anything */
        if (sq_type(self) == OT_TABLE && sq_type(key) == OT_STRING) {
          SQTable::HashNode *n = _table(self)->GetNodeStr(_string(key));
          if (n && sq_type(n->val) != OT_WEAKREF) {
            LSTK(i.a) = n->val;
            FAST_DISPATCH();
          }
        } else if (sq_type(self) == OT_INSTANCE) {
          const SQObjectPtr *slot = sqv_instance_slot(_instance(self), key);
          if (slot) {
            LSTK(i.a) = *slot;
            FAST_DISPATCH();
          }
        } else if (sq_type(self) == OT_CLASS && sq_type(key) == OT_STRING) {
          const SQObjectPtr *slot = sqv_class_slot(_class(self), _string(key));
          if (slot) {
            LSTK(i.a) = *slot;
            FAST_DISPATCH();
          }
        }
        SAVE_IP();
        // The result is collected in a local and stored through STK afterwards, since Get may run
        // a metamethod that moves the stack under LSTK. Other handlers that can call out follow
        // the same pattern.
        SQObjectPtr res;
        if (!Get(self, key, res, false, i.c ? 0 : DONT_FALL_BACK)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_GET:
      L_OP_GET : {
        const SQObjectPtr &self = LSTK(i.b), &key = LSTK(i.c);
        if (sq_type(self) == OT_ARRAY && sq_type(key) == OT_INTEGER) {
          SQArray *a = _array(self);
          SQInteger n = _integer(key);
          // Indexes outside the array are left to Get, which raises the index error.
          if (n >= 0 && n < a->Size() && sq_type(a->_values[(size_t)n]) != OT_WEAKREF) {
            LSTK(i.a) = a->_values[(size_t)n];
            FAST_DISPATCH();
          }
        } else if (sq_type(self) == OT_TABLE && sq_type(key) != OT_NULL) {
          SQTable::HashNode *n = _table(self)->GetNode(key, sqt_hashobj(key));
          if (n && sq_type(n->val) != OT_WEAKREF) {
            LSTK(i.a) = n->val;
            FAST_DISPATCH();
          }
        }
        SAVE_IP();
        SQObjectPtr res;
        if (!Get(STK(i.b), STK(i.c), res, false, i.arg ? 0 : DONT_FALL_BACK)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_SET:
      L_OP_SET:
        SAVE_IP();
        {
          // arg packs two things: the low byte is the value's register, and a nonzero rest allows
          // the root table fallback. 0x105 means register 5 with fallback.
          SQInteger vreg = i.arg & 0xFF;
          const SQObjectPtr &self = LSTK(i.b);
          SQObjectPtr *slot;
          // An empty branch means the condition has already stored the value. The order matters:
          // the general Set runs only after all the direct stores have declined.
          if (sq_type(self) == OT_TABLE && _table(self)->Set(LSTK(i.c), LSTK(vreg))) {
          } else if (sq_type(self) == OT_ARRAY && sq_type(LSTK(i.c)) == OT_INTEGER &&
                     _array(self)->Set(_integer(LSTK(i.c)), LSTK(vreg))) {
          } else if (sq_type(self) == OT_INSTANCE && (slot = sqv_instance_field(_instance(self), LSTK(i.c)))) {
            *slot = LSTK(vreg);
          } else if (!Set(self, STK(i.c), STK(vreg), (i.arg >> 8) ? 0 : DONT_FALL_BACK)) {
            goto exception_trap;
          }
          // An assignment is also an expression, so the value is copied to register a unless
          // nobody wants it or it is there already.
          if (i.a != SQ_NOREG && i.a != vreg) STK(i.a) = STK(vreg);
          FAST_DISPATCH();
        }
      case OP_NEWSLOT:
      L_OP_NEWSLOT:
        SAVE_IP();
        {
          SQInteger vreg = i.arg & 0xFF;
          if (!NewSlot(STK(i.b), STK(i.c), STK(vreg), false)) goto exception_trap;
          if (i.a != SQ_NOREG && i.a != vreg) STK(i.a) = STK(vreg);
          FAST_DISPATCH();
        }
      case OP_NEWSLOTA:
      L_OP_NEWSLOTA:
        SAVE_IP();
        {
          // Three fields share arg: value register, attribute register and the static flag in bit
          // 16. 0x10403 means value in register 3, attributes in register 4, static.
          SQInteger vreg = i.arg & 0xFF, areg = (i.arg >> 8) & 0xFF;
          SQObjectPtr attrs;
          if (areg != SQ_NOREG) attrs = STK(areg);
          if (!NewSlotA(STK(i.b), STK(i.c), STK(vreg), attrs, ((i.arg >> 16) & 1) != 0, false)) goto exception_trap;
          DISPATCH();
        }
      case OP_DELETE:
      L_OP_DELETE:
        SAVE_IP();
        {
          SQObjectPtr res;
          if (!DeleteSlot(STK(i.b), STK(i.c), res)) goto exception_trap;
          STK(i.a) = std::move(res);
          DISPATCH();
        }
      case OP_PREPCALL:
      L_OP_PREPCALL:
      case OP_PREPCALLK:
      L_OP_PREPCALLK : {
        // Leaves the function in register a and its 'this' in a + 1. OP_CALL takes the arguments
        // from the register after the function, so the object found here becomes the callee's
        // first argument.
        if (i.op == OP_PREPCALLK) {
          /* a method or global found directly: no copies of the key */
          const SQObjectPtr &key = ci->_literals[i.arg];
          const SQObjectPtr &obj = LSTK(i.b);
          const SQObjectPtr *found = nullptr;
          if (sq_type(key) != OT_STRING) {
            /* only a loaded stream puts another literal here: the slow path */
          } else if (sq_type(obj) == OT_TABLE) {
            SQTable::HashNode *n = _table(obj)->GetNodeStr(_string(key));
            if (n && sq_type(n->val) != OT_WEAKREF) found = &n->val;
          } else if (sq_type(obj) == OT_INSTANCE) {
            found = sqv_instance_slot(_instance(obj), key);
          } else if (sq_type(obj) == OT_CLASS) {
            found = sqv_class_slot(_class(obj), _string(key));
          }
          if (found) {
            LSTK(i.a + 1) = obj; /* keeps the owner of *found alive */
            LSTK(i.a) = *found;
            FAST_DISPATCH();
          }
        }
        SAVE_IP();
        // From here on a lookup may run script, so object and key are copied instead of
        // referenced.
        SQObjectPtr self = STK(i.b);
        SQObjectPtr key = i.op == OP_PREPCALLK ? ci->_literals[i.arg] : STK(i.c);
        // The fallback flag sits in whichever field the key does not use: c when the key is a
        // literal numbered by arg, arg when the key is in register c.
        bool fallback = i.op == OP_PREPCALLK ? i.c != 0 : i.arg != 0;
        SQObjectPtr res;
        bool done = false;
        if (sq_type(self) == OT_TABLE) {
          SQTable::HashNode *n = sq_type(key) == OT_NULL ? nullptr : _table(self)->GetNode(key, sqt_hashobj(key));
          if (n && sq_type(n->val) != OT_WEAKREF) {
            res = n->val;
            done = true;
          }
        } else if (sq_type(self) == OT_INSTANCE) {
          const SQObjectPtr *slot = sqv_instance_slot(_instance(self), key);
          if (slot) {
            res = *slot;
            done = true;
          }
        } else if (sq_type(key) == OT_STRING && (sq_type(self) == OT_ARRAY || sq_type(self) == OT_STRING)) {
          /* methods of the default delegate: arrays and strings have no own string keys */
          SQObjectPtr &dd = sq_type(self) == OT_ARRAY ? _sharedstate->_array_default_delegate
                                                      : _sharedstate->_string_default_delegate;
          SQTable::HashNode *n = sq_type(dd) == OT_TABLE ? _table(dd)->GetNodeStr(_string(key)) : nullptr;
          if (n && sq_type(n->val) != OT_WEAKREF) {
            res = n->val;
            done = true;
          }
        }
        if (!done && !Get(self, key, res, false, fallback ? 0 : DONT_FALL_BACK)) goto exception_trap;
        STK(i.a + 1) = std::move(self);
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_CALL:
      L_OP_CALL:
        SAVE_IP();
        if (sq_type(LSTK(i.b)) == OT_CLOSURE) {
          /* the common script call: exact arguments, no environment, no hook */
          SQClosure *c = _closure(LSTK(i.b));
          SQFunctionProto *func = c->_function;
          // These conditions rule out everything StartCall would do beyond opening a frame. At the
          // depth limit the test fails too, and the general path then raises the stack overflow
          // error. A new duty given to StartCall needs a matching condition or step here.
          if (func->_fastargs == i.c && sq_type(c->_env) == OT_NULL && !_debughook &&
              _callsstack.size() < SQ_MAX_CALL_DEPTH && _sharedstate->_stepsleft < 0) {
            // The function sits in register b and its 'this' in the next one, which becomes the
            // callee's register 0. With _stackbase 20 and b 5 the new frame starts at 26.
            SQInteger newbase = _stackbase + i.b + 1, newtop = newbase + func->_stacksize;
            if (newtop + MIN_STACK_OVERHEAD > _stacksize) GrowStack(newtop + MIN_STACK_OVERHEAD);
            /* the callee's registers above its arguments keep the caller's dead
             * temporaries until it writes them, as in 3.0.4 */
            SQCallInfo &nci = _callsstack.emplace_back();
            // _root, _generator and _etraps are not set here; they rely on the initial values
            // emplace_back gives a new SQCallInfo.
            nci._prevstkbase = _stackbase;
            nci._prevtop = _top;
            // Read through _stack and not LSTK, because GrowStack may have just replaced the
            // array.
            nci._closure = _stack[_stackbase + i.b];
            nci._literals = func->_literals.data();
            nci._ip = func->_instructions.data();
            nci._target = i.a;
            ci = &nci;
            _stackbase = newbase;
            _top = newtop;
            FAST_RELOAD();
          }
        }
        /* fall through */
      case OP_TAILCALL:
      L_OP_TAILCALL:
        SAVE_IP();
        {
          if (sq_type(LSTK(i.b)) == OT_NATIVECLOSURE && sq_type(LSTK(i.b + 1)) == OT_ARRAY && !_debughook) {
            /* the commonest array methods run here, with the effects and errors of the natives */
            SQNativeClosure *nc = _nativeclosure(LSTK(i.b));
            SQSharedState *ss = _sharedstate;
            SQArray *arr = _array(LSTK(i.b + 1));
            bool done = true;
            if (i.c == 2 && (nc == _nativeclosure(ss->_array_append) || nc == _nativeclosure(ss->_array_push)) &&
                sq_type(ss->_array_append) == OT_NATIVECLOSURE && sq_type(ss->_array_push) == OT_NATIVECLOSURE) {
              if (arr->Size() >= SQ_MAX_ARRAY_SIZE) {
                done = false; /* the native raises the error, with its frame in reports */
              } else {
                arr->Append(LSTK(i.b + 2));
                LSTK(i.a).Null();
              }
            } else if (i.c == 1 && sq_type(ss->_array_len) == OT_NATIVECLOSURE &&
                       nc == _nativeclosure(ss->_array_len)) {
              sqv_setint(LSTK(i.a), arr->Size());
            } else if (i.c == 1 && sq_type(ss->_array_pop) == OT_NATIVECLOSURE &&
                       nc == _nativeclosure(ss->_array_pop)) {
              if (arr->Size() == 0) {
                done = false;
              } else {
                // Copied before Pop destroys the element. The register is written last, as it may
                // hold the last reference to the array itself.
                SQObjectPtr val = arr->_values.back();
                arr->Pop();
                LSTK(i.a) = std::move(val);
              }
            } else {
              done = false;
            }
            if (done) RELOAD();
          }
          // Keeps the callee alive while its register and the argument slots are being
          // overwritten.
          SQObjectPtr clo = STK(i.b);
          SQInteger cnargs = i.c;
          SQInteger newbase = _stackbase + i.b + 1;
          switch (sq_type(clo)) {
            case OT_CLOSURE: {
              SQClosure *c = _closure(clo);
              if (c->_function->_bgenerator) {
                if (!StartCall(c, -1, cnargs, newbase, false)) goto exception_trap;
                SQGenerator *gen = SQGenerator::Create(_sharedstate, c);
                SQObjectPtr g(gen);
                gen->Yield(this, -1);
                LeaveFrame();
                STK(i.a) = g;
                RELOAD();
              }
              // A frame that has traps, or belongs to a generator, cannot be reused: its traps
              // must stay armed and its generator attached. Such a call runs as an ordinary one
              // and delivers its result into register a.
              if (i.op == OP_TAILCALL && ci->_etraps == 0 && !ci->_generator) {
                // The callee inherits the replaced frame's target and root flag, so its result
                // goes directly to whoever called the replaced function.
                SQInteger target = ci->_target;
                bool root = ci->_root;
                for (SQInteger n = 0; n < cnargs; n++) _stack[_stackbase + n] = _stack[newbase + n];
                CloseOuters(_stackbase);
                SQInteger oldtop = _top;
                if (!StartCall(c, target, cnargs, _stackbase, true)) goto exception_trap;
                ci->_root = root;
                // If the new function uses fewer registers, the old frame's values above the new
                // top are released here instead of lingering.
                for (SQInteger n = _top; n < oldtop; n++) _stack[n].Null();
                RELOAD();
              }
              if (!StartCall(c, i.a, cnargs, newbase, false)) goto exception_trap;
              if (_debughook) CallDebugHook('c');
              RELOAD();
            }
            case OT_NATIVECLOSURE: {
              bool suspend;
              SQObjectPtr ret;
              if (!CallNative(_nativeclosure(clo), cnargs, newbase, ret, suspend)) goto exception_trap;
              // The script frames stay on the stack as they are and Execute returns true with the
              // native's value. The target register and trap mark are saved for ET_RESUME_VM.
              if (suspend) {
                _suspended = true;
                _suspended_target = i.a;
                _suspended_root = ci->_root;
                _suspended_traps = traps_at_entry;
                outres = ret;
                return true;
              }
              STK(i.a) = std::move(ret);
              RELOAD();
            }
            case OT_CLASS: {
              SQObjectPtr inst, ctor;
              CreateClassInstance(_class(clo), inst, ctor);
              // The instance is the value of the call, so it is stored before the constructor runs
              // and also passed as 'this'. A script constructor gets target -1, which makes
              // OP_RETURN drop its result. Without a constructor the arguments are ignored.
              STK(i.a) = inst;
              if (sq_type(ctor) != OT_NULL) _stack[newbase] = inst;
              if (sq_type(ctor) == OT_CLOSURE && !_closure(ctor)->_function->_bgenerator) {
                /* the constructor runs in this loop; its return value is dropped */
                if (!StartCall(_closure(ctor), -1, cnargs, newbase, false)) goto exception_trap;
                if (_debughook) CallDebugHook('c');
                RELOAD();
              }
              if (sq_type(ctor) != OT_NULL) {
                SQObjectPtr r;
                if (!Call(ctor, cnargs, newbase, r, raiseerror)) goto exception_trap;
              }
              RELOAD();
            }
            case OT_TABLE:
            case OT_USERDATA:
            case OT_INSTANCE: {
              SQObjectPtr mm;
              bool has = sq_type(clo) == OT_INSTANCE ? _instance(clo)->GetMetaMethod(MT_CALL, mm)
                                                     : _delegable(clo)->GetMetaMethod(this, MT_CALL, mm);
              if (has) {
                // The callee becomes the metamethod's 'this', and the original arguments,
                // including their own 'this', follow it. That makes cnargs + 1 values, popped on
                // success and failure alike.
                SQInteger base = _top;
                Push(clo);
                for (SQInteger n = 0; n < cnargs; n++) Push(SQObjectPtr(_stack[newbase + n]));
                SQObjectPtr r;
                bool ok = Call(mm, cnargs + 1, base, r, raiseerror);
                Pop(cnargs + 1);
                if (!ok) goto exception_trap;
                STK(i.a) = std::move(r);
                RELOAD();
              }
            }
            /* fall through */
            default: Raise_Error("attempt to call '%s'", sqo_typename(clo)); goto exception_trap;
          }
        }
      case OP_ARITH:
      L_OP_ARITH:
        SAVE_IP();
        {
          SQObjectPtr res;
          if (!ArithOp(i.arg, res, STK(i.b), STK(i.c))) goto exception_trap;
          STK(i.a) = std::move(res);
          DISPATCH();
        }
#define ARITH_FAST(OPC, CH, IEXPR, FEXPR)                              \
  case OPC:                                                            \
    L_##OPC : {                                                        \
      const SQObjectPtr &x = LSTK(i.b), &y = LSTK(i.c);                \
      if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {      \
        uint32_t a = (uint32_t)_integer(x), b = (uint32_t)_integer(y); \
        sqv_setint(LSTK(i.a), (SQInteger)(IEXPR));                     \
        FAST_DISPATCH();                                               \
      }                                                                \
      if (sq_type(x) == OT_FLOAT && sq_type(y) == OT_FLOAT) {          \
        SQFloat a = _float(x), b = _float(y);                          \
        sqv_setfloat(LSTK(i.a), (SQFloat)(FEXPR));                     \
        FAST_DISPATCH();                                               \
      }                                                                \
      SAVE_IP();                                                       \
      SQObjectPtr res;                                                 \
      if (!ArithOp(CH, res, x, y)) goto exception_trap;                \
      STK(i.a) = std::move(res);                                       \
      DISPATCH();                                                      \
    }
        // Both operands are read before the target is written, so a may name the same register as
        // b or c. Integers wrap through unsigned arithmetic. Mixed numbers, strings and objects go
        // to ArithOp.
        ARITH_FAST(OP_ADD, '+', a + b, a + b)
        ARITH_FAST(OP_SUB, '-', a - b, a - b)
        ARITH_FAST(OP_MUL, '*', a * b, a * b)
#undef ARITH_FAST
      case OP_DIV:
      L_OP_DIV : {
        const SQObjectPtr &x = LSTK(i.b), &y = LSTK(i.c);
        // A zero divisor fails this test on purpose, so that ArithOp raises the "division by zero"
        // error.
        if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER && _integer(y) != 0) {
          sqv_setint(LSTK(i.a), sq_idiv(_integer(x), _integer(y)));
          FAST_DISPATCH();
        }
        if (sq_type(x) == OT_FLOAT && sq_type(y) == OT_FLOAT) {
          sqv_setfloat(LSTK(i.a), _float(x) / _float(y));
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res;
        if (!ArithOp('/', res, STK(i.b), STK(i.c))) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_MOD:
      L_OP_MOD : {
        /* the unchecked modulo: a zero divisor or bad operands leave the target alone */
        const SQObjectPtr &x = LSTK(i.b), &y = LSTK(i.c);
        if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {
          if (_integer(y) != 0) sqv_setint(LSTK(i.a), sq_imod(_integer(x), _integer(y)));
          FAST_DISPATCH();
        }
        SAVE_IP();
        // The integer pair was handled above, so at least one operand is a float. ArithOp cannot
        // fail then: a zero divisor gives NaN.
        if (sq_isnumeric(x) && sq_isnumeric(y)) {
          SQObjectPtr res;
          ArithOp('%', res, x, y);
          STK(i.a) = std::move(res);
          DISPATCH();
        }
        if (sq_type(x) == OT_TABLE || sq_type(x) == OT_INSTANCE || sq_type(x) == OT_USERDATA) {
          bool found;
          SQObjectPtr arg = y, res, self = x;
          if (!CallTypedMeta(self, MT_MODULO, 1, &arg, res, found)) goto exception_trap;
          if (found) STK(i.a) = res;
        }
        DISPATCH();
      }
      case OP_MULK:
      L_OP_MULK : {
        const SQObjectPtr &x = LSTK(i.b);
        if (sq_type(x) == OT_INTEGER) {
          // The constant operand travels in arg itself. The product wraps, so 65536 * 65536 gives
          // 0.
          sqv_setint(LSTK(i.a), (SQInteger)((uint32_t)_integer(x) * (uint32_t)i.arg));
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res, y((SQInteger)i.arg);
        if (!ArithOp('*', res, x, y)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_DIVK:
      L_OP_DIVK : {
        const SQObjectPtr &x = LSTK(i.b);
        if (sq_type(x) == OT_INTEGER) {
          sqv_setint(LSTK(i.a), sq_idiv(_integer(x), i.arg));
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res, y((SQInteger)i.arg);
        if (!ArithOp('/', res, x, y)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_MODK:
      L_OP_MODK : {
        const SQObjectPtr &x = LSTK(i.b);
        if (sq_type(x) == OT_INTEGER) {
          sqv_setint(LSTK(i.a), sq_imod(_integer(x), i.arg));
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr y((SQInteger)i.arg);
        if (sq_type(x) == OT_FLOAT) {
          SQObjectPtr res;
          ArithOp('%', res, x, y);
          STK(i.a) = std::move(res);
          DISPATCH();
        }
        if (sq_type(x) == OT_TABLE || sq_type(x) == OT_INSTANCE || sq_type(x) == OT_USERDATA) {
          bool found;
          SQObjectPtr res, self = x;
          if (!CallTypedMeta(self, MT_MODULO, 1, &y, res, found)) goto exception_trap;
          if (found) {
            STK(i.a) = res;
            DISPATCH();
          }
        }
        /* as with the literal in a register: a temporary left operand stays, a local one
         * leaves the literal; a result retargeted into a local (c = 1) leaves it alone */
        if (!i.c && i.a != i.b) STK(i.a) = y;
        DISPATCH();
      }
      case OP_BITWK:
      L_OP_BITWK : {
        const SQObjectPtr &x = LSTK(i.b);
        // The constant occupies the upper 24 bits of arg and the operator the low byte. The shift
        // keeps the sign, so constants from -8388608 to 8388607 fit.
        SQInteger k = i.arg >> 8;
        int bop = i.arg & 0xFF;
        if (sq_type(x) == OT_INTEGER) {
          SQInteger a = _integer(x);
          unsigned sh = (unsigned)k & 31u;
          SQInteger r;
          switch (bop) {
            case BW_AND: r = a & k; break;
            case BW_OR: r = a | k; break;
            case BW_XOR: r = a ^ k; break;
            case BW_SHL: r = (SQInteger)((uint32_t)a << sh); break;
            case BW_SHR: r = a >> sh; break;
            default: r = (SQInteger)((uint32_t)a >> sh); break;
          }
          sqv_setint(LSTK(i.a), r);
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res, y(k);
        if (!BitwOp(bop, res, x, y)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_ADDI:
      L_OP_ADDI : {
        const SQObjectPtr &x = LSTK(i.b);
        if (sq_type(x) == OT_INTEGER) {
          // c chooses subtraction. The choice is kept apart from the constant's sign so that the
          // slow path can run MT_SUB for x - 1, which adding -1 would turn into MT_ADD or a string
          // join.
          sqv_setint(LSTK(i.a), (SQInteger)(i.c ? (uint32_t)_integer(x) - (uint32_t)i.arg
                                                : (uint32_t)_integer(x) + (uint32_t)i.arg));
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res, y((SQInteger)i.arg);
        if (!ArithOp(i.c ? '-' : '+', res, x, y)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_BITW:
      L_OP_BITW : {
        // Relies on BW_AND, BW_OR and BW_XOR being the lowest operator values; shifts go on to
        // BitwOp.
        if (sq_type(LSTK(i.b)) == OT_INTEGER && sq_type(LSTK(i.c)) == OT_INTEGER && i.arg <= BW_XOR) {
          SQInteger a = _integer(LSTK(i.b)), b = _integer(LSTK(i.c));
          sqv_setint(LSTK(i.a), i.arg == BW_AND ? (a & b) : i.arg == BW_OR ? (a | b) : (a ^ b));
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res;
        if (!BitwOp(i.arg, res, STK(i.b), STK(i.c))) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_EQ:
      L_OP_EQ:
        sqv_setbool(LSTK(i.a), IsEqual(LSTK(i.b), LSTK(i.c)));
        FAST_DISPATCH();
      case OP_NE:
      L_OP_NE:
        sqv_setbool(LSTK(i.a), !IsEqual(LSTK(i.b), LSTK(i.c)));
        FAST_DISPATCH();
      case OP_JCMP:
      L_OP_JCMP : {
        // Here a is the comparison operator and not a register. The jump is taken when the
        // comparison is false, so the code for the true case follows directly.
        const SQObjectPtr &x = LSTK(i.b), &y = LSTK(i.c);
        bool r;
        if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER) {
          SQInteger a = _integer(x), b = _integer(y);
          switch (i.a) {
            case CMP_G: r = a > b; break;
            case CMP_GE: r = a >= b; break;
            case CMP_L: r = a < b; break;
            default: r = a <= b; break;
          }
        } else if (sq_type(x) == OT_FLOAT && sq_type(y) == OT_FLOAT) {
          /* same rule as the three-way compare: equal bits 0, else -1 when less, 1 otherwise (NaN) */
          SQInteger c = sqo_rawbits(x) == sqo_rawbits(y) ? 0 : (_float(x) < _float(y) ? -1 : 1);
          switch (i.a) {
            case CMP_G: r = c > 0; break;
            case CMP_GE: r = c >= 0; break;
            case CMP_L: r = c < 0; break;
            default: r = c <= 0; break;
          }
        } else {
          SAVE_IP();
          SQObjectPtr res;
          if (!CMP_OP(i.a, x, y, res)) goto exception_trap;
          r = _integer(res) != 0;
        }
        if (!r) {
          STEP_BACK();
          ip += i.arg;
        }
        FAST_DISPATCH(); /* the compare's objects died with their block */
      }
      case OP_ARITHKF:
      L_OP_ARITHKF : {
        const SQObjectPtr &x = LSTK(i.b);
        SQFloat k = sqv_bitsfloat(i.arg);
        if (sq_type(x) == OT_FLOAT) {
          SQFloat a = _float(x);
          // c holds the operator as a character; anything but '+' or '-' multiplies in this path.
          // An integer operand goes to ArithOp, which keeps its exact value.
          sqv_setfloat(LSTK(i.a), i.c == '+' ? a + k : i.c == '-' ? a - k : a * k);
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res, y(k);
        if (!ArithOp(i.c, res, x, y)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_JCMPK:
      L_OP_JCMPK : {
        const SQObjectPtr &x = LSTK(i.b);
        // The constant lives in the next instruction word, which ip already points at: d.a tells
        // integer (0) from float (1) and d.arg holds the bits. With this instruction at index 10
        // the data is at 11. A true comparison skips it and goes on at 12, a false one goes to 11
        // + arg.
        const SQInstruction &d = *ip;
        bool r;
        if (sq_type(x) == OT_INTEGER && d.a == 0) {
          SQInteger a = _integer(x), b = d.arg;
          switch (i.a) {
            case CMP_G: r = a > b; break;
            case CMP_GE: r = a >= b; break;
            case CMP_L: r = a < b; break;
            default: r = a <= b; break;
          }
        } else if (sq_type(x) == OT_FLOAT && d.a == 1) {
          uint32_t xb = (uint32_t)sqo_rawbits(x);
          SQFloat f;
          memcpy(&f, &d.arg, 4);
          SQInteger c = xb == (uint32_t)d.arg ? 0 : (_float(x) < f ? -1 : 1);
          switch (i.a) {
            case CMP_G: r = c > 0; break;
            case CMP_GE: r = c >= 0; break;
            case CMP_L: r = c < 0; break;
            default: r = c <= 0; break;
          }
        } else {
          SAVE_IP();
          SQObjectPtr y, res;
          if (d.a) {
            SQFloat f;
            memcpy(&f, &d.arg, 4);
            y = f;
          } else {
            y = (SQInteger)d.arg;
          }
          SQObjectPtr xv = x;
          if (!CMP_OP(i.a, xv, y, res)) goto exception_trap;
          r = _integer(res) != 0;
        }
        if (!r) {
          STEP_BACK();
          ip += i.arg;
        } else {
          ip++;
        }
        FAST_DISPATCH(); /* the compare's objects died with their block */
      }
      case OP_CMP:
      L_OP_CMP : {
        const SQObjectPtr &x = LSTK(i.b), &y = LSTK(i.c);
        // CMP_3W is excluded because its result is an integer, whereas this path stores a boolean.
        if (sq_type(x) == OT_INTEGER && sq_type(y) == OT_INTEGER && i.arg != CMP_3W) {
          SQInteger a = _integer(x), b = _integer(y);
          bool r;
          switch (i.arg) {
            case CMP_G: r = a > b; break;
            case CMP_GE: r = a >= b; break;
            case CMP_L: r = a < b; break;
            default: r = a <= b; break;
          }
          sqv_setbool(LSTK(i.a), r);
          FAST_DISPATCH();
        }
        SAVE_IP();
        SQObjectPtr res;
        if (!CMP_OP(i.arg, x, y, res)) goto exception_trap;
        STK(i.a) = std::move(res);
        DISPATCH();
      }
      case OP_EXISTS:
      L_OP_EXISTS:
        SAVE_IP();
        {
          // Membership test that raises no error: a type without members simply gives false. For
          // an instance the class's member table is searched, so method names count as well as
          // fields.
          const SQObjectPtr &key = STK(i.b), &obj = STK(i.c);
          bool r = false;
          switch (sq_type(obj)) {
            case OT_TABLE: r = _table(obj)->Exists(key); break;
            case OT_INSTANCE: r = _instance(obj)->_class->_members->Exists(key); break;
            case OT_CLASS: r = _class(obj)->_members->Exists(key); break;
            case OT_ARRAY:
              if (sq_isnumeric(key)) {
                SQInteger n = tointeger_num(key);
                r = n >= 0 && n < _array(obj)->Size();
              }
              break;
            case OT_STRING:
              if (sq_isnumeric(key)) {
                SQInteger n = tointeger_num(key);
                if (n < 0) n = -n;
                r = n < _string(obj)->_len;
              }
              break;
            default: break;
          }
          STK(i.a) = SQObjectPtr(r);
          FAST_DISPATCH();
        }
      case OP_INSTANCEOF:
      L_OP_INSTANCEOF:
        SAVE_IP();
        {
          const SQObjectPtr &obj = STK(i.b), &cls = STK(i.c);
          // Only the right operand's type is checked. A left operand that is not an instance gives
          // false and no error.
          if (sq_type(cls) != OT_CLASS) {
            Raise_Error("cannot apply instanceof between a %s and a %s", sqo_typename(cls), sqo_typename(obj));
            goto exception_trap;
          }
          bool r = sq_type(obj) == OT_INSTANCE && _instance(obj)->InstanceOf(_class(cls));
          STK(i.a) = SQObjectPtr(r);
          FAST_DISPATCH();
        }
      case OP_NOT:
      L_OP_NOT:
        STK(i.a) = SQObjectPtr(sqo_isfalse(STK(i.b)));
        FAST_DISPATCH();
      case OP_NEG:
      L_OP_NEG:
        SAVE_IP();
        {
          SQObjectPtr res;
          if (!NegOp(res, STK(i.b))) goto exception_trap;
          STK(i.a) = std::move(res);
          DISPATCH();
        }
      case OP_BWNOT:
      L_OP_BWNOT:
        SAVE_IP();
        if (sq_type(STK(i.b)) == OT_INTEGER) {
          STK(i.a) = (SQInteger)~_integer(STK(i.b));
          FAST_DISPATCH();
        }
        Raise_Error("attempt to perform a bitwise op on a %s", sqo_typename(STK(i.b)));
        goto exception_trap;
      case OP_TYPEOF:
      L_OP_TYPEOF:
        SAVE_IP();
        {
          SQObjectPtr res;
          if (!TypeOf(STK(i.b), res)) goto exception_trap;
          STK(i.a) = std::move(res);
          DISPATCH();
        }
      case OP_CLONE:
      L_OP_CLONE:
        SAVE_IP();
        {
          SQObjectPtr res;
          if (!Clone(STK(i.b), res)) goto exception_trap;
          STK(i.a) = std::move(res);
          DISPATCH();
        }
      case OP_JMP:
      L_OP_JMP:
        STEP_BACK();
        ip += i.arg;
        FAST_DISPATCH();
      case OP_JZ:
      L_OP_JZ:
        if (sqo_isfalse(LSTK(i.a))) {
          STEP_BACK();
          ip += i.arg;
        }
        FAST_DISPATCH();
      case OP_JNZ:
      L_OP_JNZ:
        if (!sqo_isfalse(LSTK(i.a))) {
          STEP_BACK();
          ip += i.arg;
        }
        FAST_DISPATCH();
      case OP_AND:
      L_OP_AND:
        // The deciding operand is itself the result: a false left side is copied to a and the jump
        // skips the code for the right side. OP_OR does the same for a true left side.
        if (sqo_isfalse(STK(i.b))) {
          STEP_BACK();
          STK(i.a) = STK(i.b);
          ip += i.arg;
        }
        FAST_DISPATCH();
      case OP_OR:
      L_OP_OR:
        if (!sqo_isfalse(STK(i.b))) {
          STEP_BACK();
          STK(i.a) = STK(i.b);
          ip += i.arg;
        }
        FAST_DISPATCH();
      case OP_NEWTABLE:
      L_OP_NEWTABLE:
        STK(i.a) = SQObjectPtr(SQTable::Create(_sharedstate, i.arg));
        FAST_DISPATCH();
      case OP_NEWARRAY:
      L_OP_NEWARRAY:
        STK(i.a) = SQObjectPtr(SQArray::Create(_sharedstate, 0));
        FAST_DISPATCH();
      case OP_APPENDARRAY:
      L_OP_APPENDARRAY:
        SAVE_IP();
        if (sq_type(STK(i.a)) != OT_ARRAY) { /* only damaged bytecode */
          Raise_Error("invalid instruction");
          goto exception_trap;
        }
        if (_array(STK(i.a))->Size() >= SQ_MAX_ARRAY_SIZE) {
          Raise_Error("not enough memory");
          goto exception_trap;
        }
        _array(STK(i.a))->Append(STK(i.b));
        FAST_DISPATCH();
      case OP_CLOSURE:
      L_OP_CLOSURE : {
        // Builds a closure from a nested prototype of the running function. Each captured variable
        // is either a register of this frame, shared through an SQOuter, or one that this function
        // captured itself, whose outer is passed on. Either way all closures over a variable see
        // the same cell.
        SQClosure *cl = _closure(ci->_closure);
        SQFunctionProto *fp = _funcproto(cl->_function->_functions[(size_t)i.arg]);
        SQClosure *nc = SQClosure::Create(_sharedstate, fp);
        SQObjectPtr ncp(nc);
        for (size_t n = 0; n < fp->_outervalues.size(); n++) {
          const SQOuterVar &v = fp->_outervalues[n];
          if (v._type == otLOCAL) {
            SQInteger idx = _stackbase + v._src;
            /* the open list falls by index: this frame's outers are at its head */
            SQOuter **pp = &_openouters;
            while (*pp && (*pp)->_idx > idx) pp = &(*pp)->_nextopen;
            SQOuter *o = *pp;
            // At most one outer exists per stack index; reusing it is what lets two closures share
            // a variable. A new one goes in where the walk stopped: with open indexes 30, 25 and
            // 12, index 20 is placed between 25 and 12, which keeps the falling order CloseOuters
            // depends on.
            if (!o || o->_idx != idx) {
              o = SQOuter::Create(_sharedstate, &_stack[idx]);
              o->_idx = idx;
              o->_owner = this;
              o->_nextopen = *pp;
              *pp = o;
            }
            nc->_outervalues[n] = SQObjectPtr(o);
          } else {
            nc->_outervalues[n] = cl->_outervalues[(size_t)v._src];
          }
        }
        // The prototype lists registers, and their present values are stored in the closure. A
        // default is thus evaluated once, when the closure is made, and later calls share that
        // same value.
        for (size_t n = 0; n < fp->_defaultparams.size(); n++) nc->_defaultparams[n] = STK(fp->_defaultparams[n]);
        STK(i.a) = std::move(ncp);
        DISPATCH();
      }
      case OP_GETOUTER:
      L_OP_GETOUTER : {
        SQOuter *o = _outer(_closure(ci->_closure)->_outervalues[i.arg]);
        LSTK(i.a) = *o->_valptr;
        FAST_DISPATCH();
      }
      case OP_SETOUTER:
      L_OP_SETOUTER : {
        SQOuter *o = _outer(_closure(ci->_closure)->_outervalues[i.arg]);
        *o->_valptr = STK(i.b);
        if (i.a != SQ_NOREG && i.a != i.b) STK(i.a) = STK(i.b);
        FAST_DISPATCH();
      }
      case OP_CLOSE:
      L_OP_CLOSE:
        // Ends the scope of the registers from a upwards. Closures made so far keep their values,
        // and a closure made on the next pass through the block gets a new outer.
        CloseOuters(_stackbase + i.a);
        FAST_DISPATCH();
      case OP_RETURN:
      L_OP_RETURN:
        if (!ci->_root && !ci->_generator && !_debughook && !_openouters) {
          /* the common return into a script caller: the value goes straight to its register */
          SQInteger target = ci->_target;
          if (target != -1) {
            // Computed from the caller's saved base, as _stackbase still belongs to the returning
            // frame. The value has to be copied before LeaveFrame while regs still addresses that
            // frame.
            SQObjectPtr &dst = _stack[ci->_prevstkbase + target];
            if (i.a != SQ_NOREG)
              dst = LSTK(i.a);
            else
              dst.Null();
          }
          LeaveFrame();
          FAST_RELOAD();
        }
        /* fall through */
      case OP_YIELD:
      L_OP_YIELD:
        SAVE_IP();
        {
          // The result, the root flag and the target are all read now: Yield moves the registers
          // away, and LeaveFrame makes ci name another record.
          SQObjectPtr retval;
          if (i.a != SQ_NOREG) retval = STK(i.a);
          bool root = ci->_root;
          SQInteger target = ci->_target;
          if (i.op == OP_YIELD && ci->_generator) {
            ci->_generator->Yield(this, target);
          } else {
            // A generator that returns, rather than yields, is finished. Marking it dead makes
            // OP_POSTFOREACH end the loop over it and a later Resume fail.
            if (ci->_generator) ci->_generator->Kill();
            if (_openouters) CloseOuters(_stackbase);
          }
          if (_debughook) CallDebugHook('r');
          LeaveFrame();
          if (root) {
            outres = retval;
            return true;
          }
          if (target != -1) STK(target) = std::move(retval);
          RELOAD();
        }
      case OP_RESUME:
      L_OP_RESUME:
        SAVE_IP();
        {
          SQObjectPtr g = STK(i.b);
          if (sq_type(g) != OT_GENERATOR) {
            Raise_Error("trying to resume a '%s',only genenerator can be resumed", sqo_typename(g));
            goto exception_trap;
          }
          SQObjectPtr dummy;
          SQInteger target = i.a;
          if (!_generator(g)->Resume(this, dummy)) goto exception_trap;
          // Set after Resume, which overwrites the record with the saved one. With the root flag
          // off, the next yield or return writes into register a and stays in this loop.
          ci->_target = target;
          ci->_root = false;
          RELOAD();
        }
      case OP_FOREACH:
      L_OP_FOREACH:
        SAVE_IP();
        {
          int jump;
          SQInteger k = i.a;
          if (!FOREACH_OP(i.b, k, jump)) goto exception_trap;
          if (jump == 1) {
            STEP_BACK();
            ip += i.arg;
          } else if (jump == 2) {
            // The generator's frame becomes current, and what it yields lands in k + 1, the loop's
            // value register, as if it were the result of a call.
            SQObjectPtr g = STK(i.b), dummy;
            if (!_generator(g)->Resume(this, dummy)) goto exception_trap;
            ci->_target = k + 1;
            ci->_root = false;
            RELOAD();
          }
          DISPATCH();
        }
      case OP_POSTFOREACH:
      L_OP_POSTFOREACH:
        SAVE_IP();
        // Resuming may have run the generator to its end instead of to another yield. No element
        // was produced then, so the jump leaves the loop without running the body.
        if (sq_type(STK(i.b)) == OT_GENERATOR && _generator(STK(i.b))->_state == SQGenerator::eDead) {
          STEP_BACK();
          ip += i.arg;
        }
        FAST_DISPATCH();
      case OP_PUSHTRAP:
      L_OP_PUSHTRAP : {
        SQExceptionTrap t;
        // Records what the handler needs: the frame's base and top, the instruction to continue
        // at, and the register that receives the error. The trap list is shared by all frames, so
        // ci->_etraps counts those of this frame, and the two must change together here and in
        // OP_POPTRAP.
        t._stackbase = _stackbase;
        t._stacksize = _top;
        t._ip = ip + i.arg;
        t._extarget = i.a;
        _etraps.push_back(t);
        ci->_etraps++;
        FAST_DISPATCH();
      }
      case OP_POPTRAP:
      L_OP_POPTRAP:
        for (int32_t n = 0; n < i.arg; n++) {
          _etraps.pop_back();
          ci->_etraps--;
        }
        FAST_DISPATCH();
      case OP_THROW:
      L_OP_THROW:
        SAVE_IP();
        _lasterror = STK(i.a);
        goto exception_trap;
      case OP_NEWCLASS:
      L_OP_NEWCLASS:
        SAVE_IP();
        {
          SQClass *base = nullptr;
          if (i.b != SQ_NOREG) {
            if (sq_type(STK(i.b)) != OT_CLASS) {
              Raise_Error("trying to inherit from a %s", sqo_typename(STK(i.b)));
              goto exception_trap;
            }
            base = _class(STK(i.b));
          }
          SQObjectPtr attrs;
          if (i.c != SQ_NOREG) attrs = STK(i.c);
          SQClass *nc = SQClass::Create(_sharedstate, base);
          SQObjectPtr ncp(nc);
          if (base && sq_type(base->_metamethods[MT_INHERITED]) != OT_NULL) {
            // The parent's metamethod sees the new class as 'this' and the attributes as its
            // argument. It runs before the members of the class body are added, since those follow
            // as separate instructions.
            SQObjectPtr mm = base->_metamethods[MT_INHERITED], res;
            Push(ncp);
            Push(attrs);
            SQObjectPtr savederr = _lasterror;
            CallMetaMethod(mm, 2, res); /* errors are ignored, as the reference does */
            _lasterror = savederr;
          }
          nc->_attributes = attrs;
          STK(i.a) = std::move(ncp);
          DISPATCH();
        }
      case OP_GETBASE:
      L_OP_GETBASE : {
        SQClosure *cl = _closure(ci->_closure);
        // Null when the function is not tied to a base class.
        if (sq_type(cl->_base) == OT_CLASS)
          STK(i.a) = cl->_base;
        else
          STK(i.a).Null();
        FAST_DISPATCH();
      }
      default:
      L_OP_DATA:
        // OP_DATA words are operands of OP_JCMPK, which steps over them. Execution lands here when
        // such a word is run as an instruction.
        Raise_Error("invalid instruction");
        goto exception_trap;
    }
  }

exception_trap : {
  // Stores the failing position so that the error handler and the hook can work out the line. ip
  // is past the failing instruction, as in normal running.
  if (ci && ip) ci->_ip = ip;
  // Copied because the handler and the hooks called below may change _lasterror.
  SQObjectPtr currerror = _lasterror;
  SQInteger traps_here = (SQInteger)_etraps.size() - traps_at_entry;
  // The handler runs before any frame is unwound, so it can still inspect the stack of the failing
  // code. Normally it is called just for errors that no trap of this run will catch;
  // _notifyallexceptions reports caught ones too.
  if (_sharedstate->_notifyallexceptions || (traps_here <= 0 && raiseerror)) CallErrorHandler(currerror);
  while (ci) {
    if (ci->_etraps > 0 && _sharedstate->_stepsleft != 0) { /* a spent budget ends the run */
      // The innermost trap of the frame wins. Base and top return to their values at OP_PUSHTRAP.
      // Outers from the target register upwards are closed before the error is written there, so
      // closures made inside the block keep their variables instead of seeing the error.
      SQExceptionTrap et2 = _etraps.back();
      _etraps.pop_back();
      ci->_etraps--;
      _stackbase = et2._stackbase;
      _top = et2._stacksize;
      ci->_ip = et2._ip;
      CloseOuters(_stackbase + et2._extarget);
      STK(et2._extarget) = currerror;
      goto exec;
    }
    // No trap in this frame, so it is abandoned: a generator cannot continue after an error, and
    // captured variables move to their own cells before the registers are reused. The root flag is
    // read before LeaveFrame changes ci.
    if (ci->_generator) ci->_generator->Kill();
    bool root = ci->_root;
    CloseOuters(_stackbase);
    if (_debughook) CallDebugHook('r');
    LeaveFrame();
    // Frames below the root belong to an outer Execute or the host. They learn of the failure
    // through the false result and unwind themselves.
    if (root) break;
  }
  _lasterror = currerror;
  return false;
}
#undef i
}
