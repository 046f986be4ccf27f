// sq_writeclosure and sq_readclosure: a script closure's function prototype
// (and its nested prototypes) as a byte stream in the 3.0.4 layout: the
// FA FA stream tag, the SQIR head with the build's type sizes, the prototype
// fields between PART tags, the TAIL tag. All fields are in host byte order.
#include <stdio.h>
#include <string.h>

#include <string>

#include "sqclosure.h"
#include "sqfuncproto.h"
#include "sqstate.h"
#include "sqstring.h"
#include "sqverify.h"
#include "sqvm.h"

namespace {

// Turns a function prototype tree into a byte stream and back. Writer and Reader are mirror
// images: each Proto method walks the same fields in the same order and recurses into nested
// prototypes, so a change on one side needs the same change on the other. Both report failure by
// returning false with the reason in error, and the two C entry points pass that reason to
// sq_throwerror. Reading ends with a check of the whole tree by sq_verifyproto, and a closure is
// pushed once that has passed.
const SQUnsignedInteger32 TAG_HEAD = 0x53514952;  // 'SQIR'
const SQUnsignedInteger32 TAG_PART = 0x50415254;  // 'PART'
const SQUnsignedInteger32 TAG_TAIL = 0x5441494C;  // 'TAIL'
// The limit is on depth, not on the total number. The outermost prototype is read at depth 0, so
// depth 256 is still accepted and depth 257 is refused, which bounds the recursion of
// Reader::Proto on the C stack.
const int MAX_NESTING = 256;  // nested prototypes a stream may hold

// Writes through the caller's callback. After a failed call error points either to a literal or
// into message, so the text must be used while the Writer still exists.
struct Writer {
  HSQUIRRELVM v;
  SQWRITEFUNC write;
  SQUserPointer up;
  const char *error = nullptr;
  std::string message;

  Writer(HSQUIRRELVM vm, SQWRITEFUNC w, SQUserPointer u) : v(vm), write(w), up(u) {}

  // The callback must return exactly the size it was given; a short write counts as failure. An
  // empty string still calls it with size 0 and expects 0 back.
  bool Raw(const void *p, SQInteger size) {
    if (write(up, (SQUserPointer)p, size) != size) {
      error = "io error (write function failure)";
      return false;
    }
    return true;
  }
  // The stream width is that of the deduced T, so the casts at the call sites are part of the
  // format. Dropping one could change how many bytes a field takes and put the Reader out of step.
  template <typename T>
  bool Value(T x) {
    return Raw(&x, (SQInteger)sizeof(T));
  }
  bool Tag(SQUnsignedInteger32 tag) { return Value(tag); }

  // A value is its 32-bit type tag followed by its payload. A string adds its length as an
  // SQInteger and then the bytes without a terminator, so "abc" ends in a length of 3 and three
  // bytes. Null is the tag alone.
  bool Object(const SQObjectPtr &o) {
    SQUnsignedInteger32 type = (SQUnsignedInteger32)sq_type_raw(o);
    switch (sq_type_raw(o)) {
      case OT_STRING: return Value(type) && Value((SQInteger)_string(o)->_len) && Raw(_stringval(o), _string(o)->_len);
      case OT_INTEGER: return Value(type) && Value((SQInteger)_integer(o));
      case OT_FLOAT: return Value(type) && Value((SQFloat)_float(o));
      case OT_NULL: return Value(type);
      default:
        // The text is built in the member, not in a local string, because error keeps a pointer
        // into it after this method returns.
        message = std::string("cannot serialize a ") + sqo_typename_raw((SQUnsignedInteger32)sq_type_raw(o));
        error = message.c_str();
        return false;
    }
  }

  // Every count goes out before the lists, so the lists themselves carry no lengths. The first
  // failing write stops the walk, and what the callback received before that stays written.
  bool Proto(const SQFunctionProto *f) {
    if (!Tag(TAG_PART) || !Object(f->_sourcename) || !Object(f->_name) || !Tag(TAG_PART)) return false;
    // The order is literals, parameters, outers, locals, lines, defaults, instructions, functions.
    // Reader::Proto reads the eight counts into variables by position, so swapping two here would
    // mix up the list lengths.
    if (!Value((SQInteger)f->_literals.size()) || !Value((SQInteger)f->_parameters.size()) ||
        !Value((SQInteger)f->_outervalues.size()) || !Value((SQInteger)f->_localvarinfos.size()) ||
        !Value((SQInteger)f->_lineinfos.size()) || !Value((SQInteger)f->_defaultparams.size()) ||
        !Value((SQInteger)f->_instructions.size()) || !Value((SQInteger)f->_functions.size()))
      return false;
    if (!Tag(TAG_PART)) return false;
    for (const SQObjectPtr &o : f->_literals)
      if (!Object(o)) return false;
    if (!Tag(TAG_PART)) return false;
    for (const SQObjectPtr &o : f->_parameters)
      if (!Object(o)) return false;
    if (!Tag(TAG_PART)) return false;
    // The source goes out as a tagged integer object, unlike the plain type before it. The Reader
    // matches this with IntegerObject.
    for (const SQOuterVar &ov : f->_outervalues)
      if (!Value((SQUnsignedInteger)ov._type) || !Object(SQObjectPtr(ov._src)) || !Object(ov._name)) return false;
    if (!Tag(TAG_PART)) return false;
    for (const SQLocalVarInfo &lv : f->_localvarinfos)
      if (!Object(lv._name) || !Value((SQUnsignedInteger)lv._pos) || !Value((SQUnsignedInteger)lv._start_op) ||
          !Value((SQUnsignedInteger)lv._end_op))
        return false;
    if (!Tag(TAG_PART)) return false;
    for (const SQLineInfo &li : f->_lineinfos)
      if (!Value((SQInteger)li._line) || !Value((SQInteger)li._op)) return false;
    if (!Tag(TAG_PART)) return false;
    for (SQInteger dp : f->_defaultparams)
      if (!Value((SQInteger)dp)) return false;
    if (!Tag(TAG_PART)) return false;
    for (const SQInstruction &in : f->_instructions) {
      // Each instruction is packed by hand into 8 bytes, arg in bytes 0 to 3 and then op, a, b and
      // c, so the stream does not depend on how the compiler lays out SQInstruction.
      unsigned char bytes[8];
      int32_t arg = in.arg;
      memcpy(bytes, &arg, 4);
      bytes[4] = in.op;
      bytes[5] = in.a;
      bytes[6] = in.b;
      bytes[7] = in.c;
      if (!Raw(bytes, 8)) return false;
    }
    if (!Tag(TAG_PART)) return false;
    for (const SQObjectPtr &fn : f->_functions)
      if (!Proto(_funcproto(fn))) return false;
    // The generator flag is one byte while the varparams flag is a whole SQInteger. The Reader
    // uses the same two widths.
    return Value((SQInteger)f->_stacksize) && Value((unsigned char)(f->_bgenerator ? 1 : 0)) &&
           Value((SQInteger)(f->_varparams ? 1 : 0));
  }
};

struct Reader {
  HSQUIRRELVM v;
  SQREADFUNC read;
  SQUserPointer up;
  const char *error = nullptr;
  std::string message;

  Reader(HSQUIRRELVM vm, SQREADFUNC r, SQUserPointer u) : v(vm), read(r), up(u) {}

  // A size of 0 succeeds without a call. Otherwise the callback must deliver the full size, so a
  // stream that ends early fails here.
  bool Raw(void *p, SQInteger size) {
    if (size > 0 && read(up, p, size) != size) {
      error = "io error, read function failure, the origin stream could be corrupted/trucated";
      return false;
    }
    return true;
  }
  template <typename T>
  bool Value(T *x) {
    return Raw(x, (SQInteger)sizeof(T));
  }
  // Returns false so that a check can be written as `condition || Corrupt()` and set the error on
  // the way out.
  bool Corrupt() {
    error = "invalid or corrupted closure stream";
    return false;
  }
  // Keeps two failures apart: a tag that cannot be read leaves the io error, a tag with another
  // value reports a corrupted stream.
  bool Tag(SQUnsignedInteger32 expected) {
    SQUnsignedInteger32 tag = 0;
    if (!Value(&tag)) return false;
    return tag == expected || Corrupt();
  }
  // A count read from the stream; the items are read one by one, so a huge
  // count fails at the end of the data instead of allocating up front.
  bool Count(SQInteger *n) { return Value(n) && (*n >= 0 || Corrupt()); }

  // Reads the tag and then the payload that Writer::Object wrote for it. A tag outside the four
  // supported types ends the read, since the length of its payload is not known.
  bool Object(SQObjectPtr &o) {
    SQUnsignedInteger32 type = 0;
    if (!Value(&type)) return false;
    switch (type) {
      case OT_STRING: {
        SQInteger len = 0;
        if (!Count(&len)) return false;
        std::string text;
        char chunk[4096];
        // The text grows as data arrives, in pieces of at most 4096 bytes: a length of 10000 is
        // read as 4096, 4096 and 1808. A false length therefore fails at the end of the data
        // before a large buffer is reserved.
        for (SQInteger left = len; left > 0;) {
          SQInteger n = left < (SQInteger)sizeof(chunk) ? left : (SQInteger)sizeof(chunk);
          if (!Raw(chunk, n)) return false;
          text.append(chunk, (size_t)n);
          left -= n;
        }
        o = SQString::Create(_ss(v), text.data(), (SQInteger)text.size());
        return true;
      }
      case OT_INTEGER: {
        SQInteger i = 0;
        if (!Value(&i)) return false;
        o = SQObjectPtr(i);
        return true;
      }
      case OT_FLOAT: {
        SQFloat f = 0;
        if (!Value(&f)) return false;
        o = SQObjectPtr(f);
        return true;
      }
      case OT_NULL: o.Null(); return true;
      default:
        message = std::string("cannot serialize a ") + sqo_typename_raw(type);
        error = message.c_str();
        return false;
    }
  }

  // Names (of parameters, locals, outers) are strings; the VM reads them as such.
  bool StringObject(SQObjectPtr &o) { return Object(o) && (sq_type_raw(o) == OT_STRING || Corrupt()); }

  bool IntegerObject(SQInteger *out) {
    SQObjectPtr o;
    if (!Object(o)) return false;
    if (sq_type_raw(o) != OT_INTEGER) return Corrupt();
    *out = _integer(o);
    return true;
  }

  // Fills an empty prototype in the order Writer::Proto uses. On failure f is left partly filled,
  // so both callers hold it in an SQObjectPtr and return without handing it on.
  bool Proto(SQFunctionProto *f, int depth) {
    if (depth > MAX_NESTING) return Corrupt();
    if (!Tag(TAG_PART) || !Object(f->_sourcename) || !Object(f->_name) || !Tag(TAG_PART)) return false;
    // Null is allowed next to a string because a function without a name, such as a lambda, is
    // compiled with a null name.
    for (const SQObjectPtr *name : {&f->_sourcename, &f->_name})
      if (sq_type_raw(*name) != OT_STRING && sq_type_raw(*name) != OT_NULL) return Corrupt();
    SQInteger nliterals, nparameters, nouters, nlocals, nlines, ndefaults, ninstructions, nfunctions;
    if (!Count(&nliterals) || !Count(&nparameters) || !Count(&nouters) || !Count(&nlocals) || !Count(&nlines) ||
        !Count(&ndefaults) || !Count(&ninstructions) || !Count(&nfunctions))
      return false;
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < nliterals; i++) {
      SQObjectPtr o;
      if (!Object(o)) return false;
      f->_literals.push_back(o);
    }
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < nparameters; i++) {
      SQObjectPtr o;
      if (!StringObject(o)) return false;
      f->_parameters.push_back(o);
    }
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < nouters; i++) {
      SQUnsignedInteger type = 0;
      SQOuterVar ov;
      if (!Value(&type) || !IntegerObject(&ov._src) || !StringObject(ov._name)) return false;
      // The number is compared with the two known kinds before the cast, so no other value ends up
      // in the enum.
      if (type != otLOCAL && type != otOUTER) return Corrupt();
      ov._type = (SQOuterType)type;
      f->_outervalues.push_back(ov);
    }
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < nlocals; i++) {
      SQLocalVarInfo lv;
      SQUnsignedInteger pos = 0, start = 0, end = 0;
      if (!StringObject(lv._name) || !Value(&pos) || !Value(&start) || !Value(&end)) return false;
      lv._pos = pos;
      lv._start_op = start;
      lv._end_op = end;
      f->_localvarinfos.push_back(lv);
    }
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < nlines; i++) {
      SQLineInfo li;
      if (!Value(&li._line) || !Value(&li._op)) return false;
      f->_lineinfos.push_back(li);
    }
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < ndefaults; i++) {
      SQInteger dp = 0;
      if (!Value(&dp)) return false;
      f->_defaultparams.push_back(dp);
    }
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < ninstructions; i++) {
      unsigned char bytes[8];
      if (!Raw(bytes, 8)) return false;
      SQInstruction in;
      int32_t arg;
      memcpy(&arg, bytes, 4);
      in.arg = arg;
      in.op = bytes[4];
      in.a = bytes[5];
      in.b = bytes[6];
      in.c = bytes[7];
      f->_instructions.push_back(in);
    }
    if (!Tag(TAG_PART)) return false;
    for (SQInteger i = 0; i < nfunctions; i++) {
      SQFunctionProto *nested = SQFunctionProto::Create(_ss(v));
      // The holder takes a reference before the recursion, so an early return inside the nested
      // read still releases the prototype.
      SQObjectPtr holder(nested);
      if (!Proto(nested, depth + 1)) return false;
      f->_functions.push_back(holder);
    }
    SQInteger stacksize = 0, varparams = 0;
    unsigned char generator = 0;
    if (!Value(&stacksize) || !Value(&generator) || !Value(&varparams)) return false;
    // This must come before the loop below, which compares as unsigned: a negative size would turn
    // into a huge one and let every position pass.
    if (stacksize < 0) return Corrupt();
    // The error report reads each local at its stack position.
    for (const SQLocalVarInfo &lv : f->_localvarinfos)
      if (lv._pos >= (SQUnsignedInteger)stacksize) return Corrupt();
    f->_stacksize = stacksize;
    f->_bgenerator = generator != 0;
    f->_varparams = varparams != 0;
    f->Seal();
    return true;
  }
};

}  // namespace

extern "C" {

// Takes the closure from the top of the stack and leaves it there. The type and outer checks come
// before the first write, so a refused value produces no output, while a later failure leaves a
// partial stream behind.
SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC writef, SQUserPointer up) {
  if (sq_gettop(v) < 1) return sq_throwerror(v, "wrong argument type, expected 'function' got 'null'");
  SQObjectPtr o = v->GetUp(-1);
  if (sq_type_raw(o) != OT_CLOSURE) {
    char got[64];
    switch (sq_type_raw(o)) {
      // For a number the message shows the value instead of the type name, so 12 gives "got '12'".
      case OT_INTEGER: snprintf(got, sizeof(got), "%d", (int)_integer(o)); break;
      case OT_FLOAT: snprintf(got, sizeof(got), "%.14g", (double)_float(o)); break;
      default: snprintf(got, sizeof(got), "%s", sqo_typename_raw((SQUnsignedInteger32)sq_type_raw(o))); break;
    }
    char message[128];
    snprintf(message, sizeof(message), "wrong argument type, expected 'function' got '%.50s'", got);
    return sq_throwerror(v, message);
  }
  SQFunctionProto *f = _closure(o)->_function;
  // The test covers the outermost function. Nested functions may have outers, and Writer::Proto
  // writes their descriptions; captured values themselves have no place in the stream.
  if (!f->_outervalues.empty()) return sq_throwerror(v, "a closure with free valiables bound it cannot be serialized");
  unsigned short tag = SQ_BYTECODE_STREAM_TAG;
  if (writef(up, &tag, 2) != 2) return sq_throwerror(v, "io error");
  Writer w(v, writef, up);
  if (!w.Tag(TAG_HEAD) || !w.Value((SQUnsignedInteger32)sizeof(SQChar)) ||
      !w.Value((SQUnsignedInteger32)sizeof(SQInteger)) || !w.Value((SQUnsignedInteger32)sizeof(SQFloat)) ||
      !w.Proto(f) || !w.Tag(TAG_TAIL))
    return sq_throwerror(v, w.error);
  return SQ_OK;
}

// Pushes one new closure on success. The failure paths return before the push.
SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC readf, SQUserPointer up) {
  unsigned short tag = 0;
  if (readf(up, &tag, 2) != 2) return sq_throwerror(v, "io error");
  if (tag != SQ_BYTECODE_STREAM_TAG) return sq_throwerror(v, "invalid stream");
  Reader r(v, readf, up);
  SQUnsignedInteger32 charsize = 0, intsize = 0, floatsize = 0;
  if (!r.Tag(TAG_HEAD) || !r.Value(&charsize) || !r.Value(&intsize) || !r.Value(&floatsize))
    return sq_throwerror(v, r.error);
  // Values are stored as raw bytes, so the sizes must match exactly: a stream written with 8-byte
  // integers is refused by a build with 4-byte ones rather than converted.
  if (charsize != sizeof(SQChar) || intsize != sizeof(SQInteger) || floatsize != sizeof(SQFloat))
    return sq_throwerror(v, "invalid or corrupted closure stream");
  SQFunctionProto *f = SQFunctionProto::Create(_ss(v));
  // Keeps the prototype referenced while it is read and checked, until the closure is created from
  // it.
  SQObjectPtr holder(f);
  if (!r.Proto(f, 0) || !r.Tag(TAG_TAIL)) return sq_throwerror(v, r.error);
  // The VM runs instructions unchecked: refuse any operand outside the prototype.
  if (!sq_verifyproto(f, nullptr)) return sq_throwerror(v, "invalid or corrupted closure stream");
  v->Push(SQObjectPtr(SQClosure::Create(_ss(v), f)));
  return SQ_OK;
}

}  // extern "C"
