// The script base class `stream`: the methods blob and file share (reads and
// writes of typed numbers and blobs, seek, tell, len, eos, flush), written
// against the SQStream interface that each of them implements.
#include "sqstdstream.h"

#include <stdlib.h>
#include <string.h>

#include "sqstdblob.h"
#include "sqstdutil.h"

namespace {

const SQInteger READBLOB_CHUNK = 1 << 20;

// Every method checks that this is a live stream.
#define SETUP_STREAM(v)                                                            \
  SQStream *self = nullptr;                                                        \
  if (SQ_FAILED(sq_getinstanceup(v, 1, (SQUserPointer *)&self, SQSTD_STREAM_TAG))) \
    return sq_throwerror(v, "invalid type tag");                                   \
  if (!self || !self->IsValid()) return sq_throwerror(v, "the stream is invalid");

SQInteger StreamReadblob(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger size = 0;
  sq_getinteger(v, 2, &size);
  // Never ask for more than the stream still holds (or, when its length is
  // unknown, more than one chunk), so a large size cannot make a large
  // allocation.
  SQInteger len = self->Len(), pos = self->Tell();
  // With Len() 10 and Tell() 6, a request for 100 bytes is cut to 4. At the end of the stream the
  // cap is 0, so the check below throws, as it does for a zero or negative request.
  SQInteger cap = len >= 0 && pos >= 0 ? len - pos : READBLOB_CHUNK;
  if (size > cap) size = cap;
  if (size <= 0) return sq_throwerror(v, "no data left to read");
  unsigned char *data = (unsigned char *)malloc((size_t)size);
  if (!data) return sq_throwerror(v, "out of memory");
  // The blob is made only after the read, sized by the count Read() returned, so a short read
  // gives a shorter blob and not an error.
  SQInteger res = self->Read(data, size);
  SQUserPointer blob = res > 0 ? sqstd_createblob(v, res) : nullptr;
  // The copy has to come before free(), and free() before the two error returns, so that the
  // buffer is released on every path.
  if (blob) memcpy(blob, data, (size_t)res);
  free(data);
  if (res <= 0) return sq_throwerror(v, "no data left to read");
  if (!blob) return sq_throwerror(v, "out of memory");
  return 1;
}

// Fills value with raw bytes in the machine's own byte order. A short read returns false and may
// leave value partly written, so StreamReadn pushes it only on true.
template <typename T>
bool ReadValue(SQStream *s, T *value) {
  return s->Read(value, (SQInteger)sizeof(T)) == (SQInteger)sizeof(T);
}

// The format arrives as a character code, and the type of x in each case sets how many bytes are
// consumed. Signedness matters too: the byte 0xFF gives -1 under 'c' and 255 under 'b'.
SQInteger StreamReadn(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger format = 0;
  sq_getinteger(v, 2, &format);
  bool ok = false;
  switch (format) {
    case 'l': {
      SQInteger x;
      if ((ok = ReadValue(self, &x))) sq_pushinteger(v, x);
      break;
    }
    case 'i': {
      SQInt32 x;
      if ((ok = ReadValue(self, &x))) sq_pushinteger(v, x);
      break;
    }
    case 's': {
      short x;
      if ((ok = ReadValue(self, &x))) sq_pushinteger(v, x);
      break;
    }
    case 'w': {
      unsigned short x;
      if ((ok = ReadValue(self, &x))) sq_pushinteger(v, x);
      break;
    }
    case 'c': {
      signed char x;
      if ((ok = ReadValue(self, &x))) sq_pushinteger(v, x);
      break;
    }
    case 'b': {
      unsigned char x;
      if ((ok = ReadValue(self, &x))) sq_pushinteger(v, x);
      break;
    }
    case 'f': {
      float x;
      if ((ok = ReadValue(self, &x))) sq_pushfloat(v, x);
      break;
    }
    case 'd': {
      double x;
      if ((ok = ReadValue(self, &x))) sq_pushfloat(v, (SQFloat)x);
      break;
    }
    // Thrown before anything is read, so the stream position has not moved.
    default: return sq_throwerror(v, "invalid format");
  }
  if (!ok) return sq_throwerror(v, "io error");
  return 1;
}

SQInteger StreamWriteblob(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQUserPointer data = nullptr;
  if (SQ_FAILED(sqstd_getblob(v, 2, &data))) return sq_throwerror(v, "invalid parameter");
  SQInteger size = sqstd_getblobsize(v, 2);
  // A partial write throws, but the bytes already accepted are not taken back.
  if (self->Write(data, size) != size) return sq_throwerror(v, "io error");
  sq_pushinteger(v, size);
  return 1;
}

// T is deduced from the cast at the call, so that cast alone decides how many bytes go out:
// without (short), case 's' would write sizeof(SQInteger) bytes.
template <typename T>
bool WriteValue(SQStream *s, T value) {
  return s->Write(&value, (SQInteger)sizeof(T)) == (SQInteger)sizeof(T);
}

SQInteger StreamWriten(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger format = 0, i = 0;
  SQFloat f = 0;
  sq_getinteger(v, 3, &format);
  // The number is fetched both ways before the format is looked at, since Squirrel converts
  // between integer and float: 3.7 with 'i' writes 3, and 2 with 'f' writes 2.0. Narrow formats
  // keep the low bits, so 300 with 'b' writes 44.
  sq_getinteger(v, 2, &i);
  sq_getfloat(v, 2, &f);
  bool ok;
  switch (format) {
    case 'l': ok = WriteValue(self, (SQInteger)i); break;
    case 'i': ok = WriteValue(self, (SQInt32)i); break;
    case 's': ok = WriteValue(self, (short)i); break;
    case 'w': ok = WriteValue(self, (unsigned short)i); break;
    case 'c': ok = WriteValue(self, (signed char)i); break;
    case 'b': ok = WriteValue(self, (unsigned char)i); break;
    case 'f': ok = WriteValue(self, (float)f); break;
    case 'd': ok = WriteValue(self, (double)f); break;
    default: return sq_throwerror(v, "invalid format");
  }
  if (!ok) return sq_throwerror(v, "io error");
  return 0;
}

// A failed seek does not throw: the script receives the 0 or -1 of Seek() and has to test it.
SQInteger StreamSeek(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  SQInteger offset = 0, origin = SQSTD_SEEK_SET;
  sq_getinteger(v, 2, &offset);
  if (sq_gettop(v) > 2) {
    SQInteger letter = 0;
    sq_getinteger(v, 3, &letter);
    switch (letter) {
      case 'b': origin = SQSTD_SEEK_SET; break;
      case 'c': origin = SQSTD_SEEK_CUR; break;
      case 'e': origin = SQSTD_SEEK_END; break;
      default: return sq_throwerror(v, "invalid origin");
    }
  }
  sq_pushinteger(v, self->Seek(offset, origin));
  return 1;
}

SQInteger StreamTell(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  sq_pushinteger(v, self->Tell());
  return 1;
}

SQInteger StreamLen(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  sq_pushinteger(v, self->Len());
  return 1;
}

SQInteger StreamFlush(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  if (self->Flush() == 0)
    sq_pushinteger(v, 1);
  else
    sq_pushnull(v);
  return 1;
}

SQInteger StreamEos(HSQUIRRELVM v) {
  SETUP_STREAM(v);
  if (self->EOS())
    sq_pushinteger(v, 1);
  else
    sq_pushnull(v);
  return 1;
}

SQInteger StreamCloned(HSQUIRRELVM v) { return sq_throwerror(v, "this object cannot be cloned"); }

// The counts include `this`: a positive one is exact, a negative one a minimum, and 0 turns the
// check off. So -2 leaves the origin of seek optional, while the mask still demands a number when
// it is given.
const SQRegFunction stream_methods[] = {
    {"readblob", StreamReadblob, 2, "xn"},
    {"readn", StreamReadn, 2, "xn"},
    {"writeblob", StreamWriteblob, -2, "xx"},
    {"writen", StreamWriten, 3, "xnn"},
    {"seek", StreamSeek, -2, "xnn"},
    {"tell", StreamTell, 1, "x"},
    {"len", StreamLen, 1, "x"},
    {"eos", StreamEos, 1, "x"},
    {"flush", StreamFlush, 1, "x"},
    {"_cloned", StreamCloned, 0, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

// The base class lives in the registry as "std_stream" and in the root
// table as `stream`; made once per VM.
void InitStreamClass(HSQUIRRELVM v) {
  sq_pushregistrytable(v);
  sq_pushstring(v, "std_stream", -1);
  // On success sq_get replaces the key with the class, so two values are popped. On failure the
  // key is gone and only the registry table remains, which the code below builds on.
  if (SQ_SUCCEEDED(sq_get(v, -2))) {
    sq_pop(v, 2);
    return;
  }
  sq_pushstring(v, "std_stream", -1);
  sq_newclass(v, SQFalse);
  // sq_getinstanceup also accepts the tag of a base class, so SETUP_STREAM works on instances of
  // derived classes that carry tags of their own.
  sq_settypetag(v, -1, SQSTD_STREAM_TAG);
  sqstd_addfuncs(v, stream_methods);
  sq_pushroottable(v);
  sq_pushstring(v, "stream", -1);
  // The stack is now registry, "std_stream", class, root table, "stream", so -3 is the class.
  sq_push(v, -3);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

}  // namespace

SQRESULT sqstd_declare_stream(HSQUIRRELVM v, const SQChar *name, SQUserPointer typetag, const SQChar *reg_name,
                              const SQRegFunction *methods, const SQRegFunction *globals) {
  if (sq_gettype(v, -1) != OT_TABLE) return sq_throwerror(v, "table expected");
  // The target table's absolute index: it still finds the table once more values lie above it, and
  // restores the stack on the way out.
  SQInteger top = sq_gettop(v);
  InitStreamClass(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, reg_name, -1);
  sq_pushstring(v, "std_stream", -1);
  if (SQ_FAILED(sq_get(v, -3))) {
    sq_settop(v, top);
    return SQ_ERROR;
  }
  sq_newclass(v, SQTrue);
  sq_settypetag(v, -1, typetag);
  sqstd_addfuncs(v, methods);
  // registry[reg_name] = class, and the target's `name` the same class
  sq_pushstring(v, name, -1);
  sq_push(v, -2);
  sq_newslot(v, top, SQFalse);
  sq_newslot(v, -3, SQFalse);
  // Dropping the registry table leaves the target table on top, which is where sqstd_addfuncs must
  // find it for the globals.
  sq_pop(v, 1);
  if (globals) sqstd_addfuncs(v, globals);
  sq_settop(v, top);
  return SQ_OK;
}
