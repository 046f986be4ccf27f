// The blob library: the blob class (a byte buffer with a position, derived
// from `stream`), its indexing and iteration metamethods, and the bit-cast
// and byte-swap functions.
#include <stdlib.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "sqstdblob.h"
#include "sqstdstream.h"
#include "sqstdutil.h"

namespace {

// The buffer has a logical size and a capacity; writes past the end grow
// both (capacity at least doubling), resize sets the capacity only.
struct SQBlob : SQStream {
  unsigned char *buf = nullptr;
  SQInteger size = 0;
  SQInteger allocated = 0;
  // Next byte to read or write; 0 <= pos <= size <= allocated holds between calls.
  SQInteger pos = 0;

  ~SQBlob() override { free(buf); }

  // The buffer always has at least one byte, so it is never null.
  bool Init(SQInteger n) {
    buf = (unsigned char *)calloc(n > 0 ? (size_t)n : 1, 1);
    if (!buf) return false;
    size = allocated = n;
    return true;
  }

  // Changes the capacity and keeps the content that still fits. Growing leaves size as it was;
  // shrinking below size or pos pulls them down, so with size 10 and pos 8, Resize(4) leaves both
  // at 4.
  bool Resize(SQInteger n) {
    if (n < 0) return false;
    unsigned char *nb = (unsigned char *)realloc(buf, n > 0 ? (size_t)n : 1);
    // When realloc fails the old block is still valid and no field has changed yet, so the blob
    // stays usable.
    if (!nb) return false;
    if (n > allocated) memset(nb + allocated, 0, (size_t)(n - allocated));
    buf = nb;
    allocated = n;
    if (size > n) size = n;
    if (pos > n) pos = n;
    return true;
  }

  SQInteger Read(void *buffer, SQInteger n) override {
    SQInteger left = size - pos;
    if (n > left) n = left;
    if (n <= 0) return 0;
    memcpy(buffer, buf + pos, (size_t)n);
    pos += n;
    return n;
  }

  SQInteger Write(const void *buffer, SQInteger n) override {
    if (n <= 0) return 0;
    // Keeps pos + n within 32 bits, so the addition below cannot overflow.
    if (n > 0x7FFFFFFF - pos) return 0;
    SQInteger end = pos + n;
    // The source may be this blob's own bytes (b.writeblob(b)): keep its
    // offset, since growing moves the buffer, and copy as overlapping.
    const unsigned char *src = (const unsigned char *)buffer;
    uintptr_t from = (uintptr_t)src, base = (uintptr_t)buf;
    bool own = buf && from >= base && from < base + (uintptr_t)allocated;
    size_t offset = own ? (size_t)(from - base) : 0;
    // With 8 bytes allocated and pos 6, writing 4 gives end 10 and doubles the capacity to 16;
    // writing 30 gives end 36, more than double, so exactly 36 is allocated.
    if (end > allocated) {
      SQInteger grown = allocated > 0x3FFFFFFF ? 0x7FFFFFFF : allocated * 2;
      if (!Resize(end > grown ? end : grown)) return 0;
    }
    if (own) src = buf + offset;
    if (end > size) size = end;
    memmove(buf + pos, src, (size_t)n);
    pos = end;
    return n;
  }

  SQInteger Flush() override { return 0; }
  SQInteger Tell() override { return pos; }
  SQInteger Len() override { return size; }

  SQInteger Seek(SQInteger offset, SQInteger origin) override {
    // Worked out in 64 bits so that a large offset cannot wrap round into the valid range. A
    // target equal to size is accepted, which lets writing go on at the end; one beyond it is
    // refused and pos stays put.
    long long target;
    switch (origin) {
      case SQSTD_SEEK_SET: target = offset; break;
      case SQSTD_SEEK_CUR: target = (long long)pos + offset; break;
      case SQSTD_SEEK_END: target = (long long)size + offset; break;
      default: return -1;
    }
    if (target < 0 || target > size) return -1;
    pos = (SQInteger)target;
    return 0;
  }

  bool IsValid() override { return true; }
  bool EOS() override { return pos == size; }
};

SQInteger BlobReleaseHook(SQUserPointer p, SQInteger) {
  delete (SQBlob *)p;
  return 1;
}

// Declares self and returns from the enclosing function with an error when index 1 holds no blob,
// so it goes first in a method, before self is used.
#define SETUP_BLOB(v)                                                            \
  SQBlob *self = nullptr;                                                        \
  if (SQ_FAILED(sq_getinstanceup(v, 1, (SQUserPointer *)&self, SQSTD_BLOB_TAG))) \
    return sq_throwerror(v, "invalid type tag");                                 \
  if (!self) return sq_throwerror(v, "the blob is invalid");

// Takes ownership of blob: it is deleted here if it cannot be attached, otherwise the release hook
// deletes it later. The instance must be at index 1, as it is for both the constructor and
// _cloned.
SQInteger BlobSetup(HSQUIRRELVM v, SQBlob *blob) {
  if (SQ_FAILED(sq_setinstanceup(v, 1, blob))) {
    delete blob;
    return sq_throwerror(v, "cannot create blob");
  }
  sq_setreleasehook(v, 1, BlobReleaseHook);
  return 0;
}

SQInteger BlobConstructor(HSQUIRRELVM v) {
  SQInteger size = 0;
  if (sq_gettop(v) > 1) sq_getinteger(v, 2, &size);
  if (size < 0) return sq_throwerror(v, "cannot create blob with negative size");
  SQBlob *blob = new (std::nothrow) SQBlob;
  if (!blob || !blob->Init(size)) {
    delete blob;
    return sq_throwerror(v, "out of memory");
  }
  return BlobSetup(v, blob);
}

SQInteger BlobResize(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger size = 0;
  sq_getinteger(v, 2, &size);
  if (!self->Resize(size)) return sq_throwerror(v, "resize failed");
  return 0;
}

// Reverses each full group of 4 bytes in place; with size 10, bytes 0 to 7 are swapped and the
// last 2 stay as they are.
SQInteger BlobSwap4(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  for (SQInteger i = 0; i + 4 <= self->size; i += 4) {
    unsigned char *p = self->buf + i;
    unsigned char t0 = p[0], t1 = p[1];
    p[0] = p[3];
    p[1] = p[2];
    p[2] = t1;
    p[3] = t0;
  }
  return 0;
}

SQInteger BlobSwap2(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  for (SQInteger i = 0; i + 2 <= self->size; i += 2) {
    unsigned char *p = self->buf + i;
    unsigned char t = p[0];
    p[0] = p[1];
    p[1] = t;
  }
  return 0;
}

// Stores the low 8 bits of the value, so 300 becomes 44 and -1 becomes 255, but returns the value
// as it was passed. It cannot extend the blob, since the index must be below size.
SQInteger BlobSet(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger idx = 0, value = 0;
  sq_getinteger(v, 2, &idx);
  sq_getinteger(v, 3, &value);
  if (idx < 0 || idx >= self->size) return sq_throwerror(v, "index out of range");
  self->buf[idx] = (unsigned char)value;
  sq_push(v, 3);
  return 1;
}

SQInteger BlobGet(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  SQInteger idx = 0;
  sq_getinteger(v, 2, &idx);
  if (idx < 0 || idx >= self->size) return sq_throwerror(v, "index out of range");
  sq_pushinteger(v, self->buf[idx]);
  return 1;
}

// Given the previous index, or null at the start, returns the next one, or null when done. A blob
// of size 3 gives 0, 1, 2 and then null; an empty one gives null at once.
SQInteger BlobNexti(HSQUIRRELVM v) {
  SETUP_BLOB(v);
  if (sq_gettype(v, 2) == OT_NULL) {
    if (self->size > 0)
      sq_pushinteger(v, 0);
    else
      sq_pushnull(v);
    return 1;
  }
  SQInteger idx = 0;
  if (SQ_SUCCEEDED(sq_getinteger(v, 2, &idx))) {
    if (idx >= 0 && idx + 1 < self->size)
      sq_pushinteger(v, idx + 1);
    else
      sq_pushnull(v);
    return 1;
  }
  return sq_throwerror(v, "internal error (_nexti) wrong argument type");
}

SQInteger BlobTypeof(HSQUIRRELVM v) {
  sq_pushstring(v, "blob", -1);
  return 1;
}

// clone: the copy starts without a buffer; give it its own copy of the
// original's content.
SQInteger BlobCloned(HSQUIRRELVM v) {
  // Index 1 is the new instance and index 2 the original. Just the bytes up to size are copied:
  // the clone starts at position 0 with no spare capacity.
  SQBlob *other = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 2, (SQUserPointer *)&other, SQSTD_BLOB_TAG)) || !other) return SQ_ERROR;
  SQBlob *blob = new (std::nothrow) SQBlob;
  if (!blob || !blob->Init(other->size)) {
    delete blob;
    return sq_throwerror(v, "out of memory");
  }
  if (other->size > 0) memcpy(blob->buf, other->buf, (size_t)other->size);
  return BlobSetup(v, blob);
}

const SQRegFunction blob_methods[] = {
    {"constructor", BlobConstructor, -1, "xn"},
    {"resize", BlobResize, 2, "xn"},
    {"swap2", BlobSwap2, 1, "x"},
    {"swap4", BlobSwap4, 1, "x"},
    {"_set", BlobSet, 3, "xnn"},
    {"_get", BlobGet, 2, "xn"},
    {"_typeof", BlobTypeof, 1, "x"},
    {"_nexti", BlobNexti, 2, "x"},
    {"_cloned", BlobCloned, 2, "xx"},
    {nullptr, nullptr, 0, nullptr},
};

// Reinterprets the bits of the float without converting its value: 1.0 gives 0x3F800000, which is
// 1065353216. GlobalCasti2f does the reverse.
SQInteger GlobalCastf2i(HSQUIRRELVM v) {
  SQFloat f = 0;
  sq_getfloat(v, 2, &f);
  SQInt32 i;
  memcpy(&i, &f, sizeof(i));
  sq_pushinteger(v, i);
  return 1;
}

SQInteger GlobalCasti2f(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  SQInt32 bits = (SQInt32)i;
  SQFloat f;
  memcpy(&f, &bits, sizeof(f));
  sq_pushfloat(v, f);
  return 1;
}

// The high bits are left as they fall: (s << 8) | ((s >> 8) & 0xFF) of the
// signed 16-bit value, in 32 bits.
SQInteger GlobalSwap2(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  // 0x1234 gives 0x123400 | 0x12 = 0x123412, whose low 16 bits, 0x3412, are the swapped pair.
  int s = (short)i;
  unsigned int r = ((unsigned int)s << 8) | (unsigned int)((s >> 8) & 0xFF);
  sq_pushinteger(v, (SQInteger)r);
  return 1;
}

// 0x11223344 is built up as 0x11 | 0x2200 | 0x330000 | 0x44000000 = 0x44332211.
unsigned int Swap32(unsigned int x) { return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24); }

SQInteger GlobalSwap4(HSQUIRRELVM v) {
  SQInteger i = 0;
  sq_getinteger(v, 2, &i);
  sq_pushinteger(v, (SQInteger)Swap32((unsigned int)i));
  return 1;
}

SQInteger GlobalSwapfloat(HSQUIRRELVM v) {
  SQFloat f = 0;
  sq_getfloat(v, 2, &f);
  unsigned int bits;
  memcpy(&bits, &f, sizeof(bits));
  bits = Swap32(bits);
  memcpy(&f, &bits, sizeof(f));
  sq_pushfloat(v, f);
  return 1;
}

const SQRegFunction blob_globals[] = {
    {"casti2f", GlobalCasti2f, 2, ".n"}, {"castf2i", GlobalCastf2i, 2, ".n"},     {"swap2", GlobalSwap2, 2, ".n"},
    {"swap4", GlobalSwap4, 2, ".n"},     {"swapfloat", GlobalSwapfloat, 2, ".n"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

extern "C" {

// The pointer goes straight to the blob's buffer, so it must not be used after a write that grows
// the blob, a resize or the release of the instance.
SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer *ptr) {
  SQBlob *blob = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, (SQUserPointer *)&blob, SQSTD_BLOB_TAG)) || !blob) return SQ_ERROR;
  *ptr = blob->buf;
  return SQ_OK;
}

SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx) {
  SQBlob *blob = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, (SQUserPointer *)&blob, SQSTD_BLOB_TAG)) || !blob) return -1;
  return blob->size;
}

// On success the new instance is left on the stack and owns the returned buffer. On failure the
// stack goes back to its old height and the result is null.
SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size) {
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, "std_blob", -1);
  if (SQ_SUCCEEDED(sq_get(v, -2))) {
    sq_remove(v, -2);
    sq_pushroottable(v);
    sq_pushinteger(v, size);
    SQBlob *blob = nullptr;
    // The call consumes the root table, passed as `this`, and the size. The class is then still
    // below the new instance and has to be removed.
    if (SQ_SUCCEEDED(sq_call(v, 2, SQTrue, SQFalse)) &&
        SQ_SUCCEEDED(sq_getinstanceup(v, -1, (SQUserPointer *)&blob, SQSTD_BLOB_TAG)) && blob) {
      sq_remove(v, -2);
      return blob->buf;
    }
  }
  sq_settop(v, top);
  return nullptr;
}

SQRESULT sqstd_register_bloblib(HSQUIRRELVM v) {
  return sqstd_declare_stream(v, "blob", SQSTD_BLOB_TAG, "std_blob", blob_methods, blob_globals);
}

}  // extern "C"
