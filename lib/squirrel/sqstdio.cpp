// The io library: the file class (a stream over a C FILE*), the standard
// streams, and loadfile/dofile/writeclosuretofile with their C forms. Files
// starting with the bytes FA FA are serialised closures; others are source,
// plain or with a UTF-8 or UTF-16 byte-order mark.
#include <stdio.h>
#include <string.h>

#include <new>

#include "sqstdio.h"
#include "sqstdstream.h"
#include "sqstdutil.h"

extern "C" {

SQFILE sqstd_fopen(const SQChar *path, const SQChar *mode) { return (SQFILE)fopen(path, mode); }

SQInteger sqstd_fread(SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  return (SQInteger)fread(buffer, (size_t)size, (size_t)count, (FILE *)file);
}

SQInteger sqstd_fwrite(const SQUserPointer buffer, SQInteger size, SQInteger count, SQFILE file) {
  return (SQInteger)fwrite(buffer, (size_t)size, (size_t)count, (FILE *)file);
}

// Translates the library's origin codes to the C ones; an unknown origin returns -1 without
// touching the file. As with fseek, 0 means success.
SQInteger sqstd_fseek(SQFILE file, SQInteger offset, SQInteger origin) {
  int whence;
  switch (origin) {
    case SQSTD_SEEK_CUR: whence = SEEK_CUR; break;
    case SQSTD_SEEK_END: whence = SEEK_END; break;
    case SQSTD_SEEK_SET: whence = SEEK_SET; break;
    default: return -1;
  }
  return (SQInteger)fseek((FILE *)file, (long)offset, whence);
}

SQInteger sqstd_ftell(SQFILE file) { return (SQInteger)ftell((FILE *)file); }

SQInteger sqstd_fflush(SQFILE file) { return (SQInteger)fflush((FILE *)file); }

SQInteger sqstd_fclose(SQFILE file) { return (SQInteger)fclose((FILE *)file); }

SQInteger sqstd_feof(SQFILE file) { return (SQInteger)feof((FILE *)file); }

}  // extern "C"

namespace {

struct SQFile : SQStream {
  FILE *handle = nullptr;
  // True if Close and the destructor may close the handle. A borrowed stream, such as stdout, is
  // left open.
  bool owns = false;

  SQFile(FILE *h, bool own) : handle(h), owns(own) {}
  ~SQFile() override { Close(); }

  // Can be called twice, since the first call clears both fields. On a borrowed handle it does
  // nothing and the object stays valid.
  void Close() {
    if (handle && owns) {
      fclose(handle);
      handle = nullptr;
      owns = false;
    }
  }

  SQInteger Read(void *buffer, SQInteger size) override {
    return size > 0 ? (SQInteger)fread(buffer, 1, (size_t)size, handle) : 0;
  }
  SQInteger Write(const void *buffer, SQInteger size) override {
    return size > 0 ? (SQInteger)fwrite(buffer, 1, (size_t)size, handle) : 0;
  }
  SQInteger Flush() override { return (SQInteger)fflush(handle); }
  SQInteger Tell() override { return (SQInteger)ftell(handle); }
  SQInteger Len() override {
    // The size is found by seeking to the end, so the position is saved first and put back
    // afterwards. A stream that cannot tell or seek gives -1.
    long pos = ftell(handle);
    if (pos < 0 || fseek(handle, 0, SEEK_END) != 0) return -1;
    long size = ftell(handle);
    fseek(handle, pos, SEEK_SET);
    return (SQInteger)size;
  }
  SQInteger Seek(SQInteger offset, SQInteger origin) override { return sqstd_fseek((SQFILE)handle, offset, origin); }
  bool IsValid() override { return handle != nullptr; }
  // At the end once the position reaches the file's size, not only after a
  // read has hit the end; streams that cannot seek use the C end flag.
  bool EOS() override {
    // Tested before Len, whose seeks clear the C end flag.
    if (feof(handle)) return true;
    long pos = ftell(handle);
    if (pos < 0) return false;
    SQInteger len = Len();
    return len >= 0 && pos >= len;
  }
};

SQInteger FileReleaseHook(SQUserPointer p, SQInteger) {
  delete (SQFile *)p;
  return 1;
}

SQInteger FileConstructor(HSQUIRRELVM v) {
  FILE *handle = nullptr;
  bool owns = true;
  if (sq_gettype(v, 2) == OT_STRING && sq_gettype(v, 3) == OT_STRING) {
    const SQChar *path = nullptr, *mode = nullptr;
    sq_getstring(v, 2, &path);
    sq_getstring(v, 3, &mode);
    handle = fopen(path, mode);
    if (!handle) return sq_throwerror(v, "cannot open file");
  } else if (sq_gettype(v, 2) == OT_USERPOINTER) {
    // Null is the marker for a borrowed stream; a value of another type hands the FILE to the new
    // object. sqstd_createfile passes 1 or null accordingly.
    owns = sq_gettype(v, 3) != OT_NULL;
    SQUserPointer p = nullptr;
    sq_getuserpointer(v, 2, &p);
    handle = (FILE *)p;
    if (!handle) return sq_throwerror(v, "wrong parameter");
  } else {
    return sq_throwerror(v, "wrong parameter");
  }
  SQFile *f = new (std::nothrow) SQFile(handle, owns);
  if (!f) {
    // No SQFile exists yet to close the handle; further down, delete f does so through the
    // destructor.
    if (owns) fclose(handle);
    return sq_throwerror(v, "out of memory");
  }
  if (SQ_FAILED(sq_setinstanceup(v, 1, f))) {
    delete f;
    return sq_throwerror(v, "cannot create file instance");
  }
  sq_setreleasehook(v, 1, FileReleaseHook);
  return 0;
}

SQInteger FileClose(HSQUIRRELVM v) {
  SQFile *self = nullptr;
  if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, (SQUserPointer *)&self, SQSTD_FILE_TAG)) && self) self->Close();
  return 0;
}

SQInteger FileTypeof(HSQUIRRELVM v) {
  sq_pushstring(v, "file", -1);
  return 1;
}

const SQRegFunction file_methods[] = {
    {"constructor", FileConstructor, 3, "x"},
    {"_typeof", FileTypeof, 1, "x"},
    {"close", FileClose, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

SQInteger FileWrite(SQUserPointer file, SQUserPointer buffer, SQInteger size) {
  if (size <= 0) return size == 0 ? 0 : -1;
  return (SQInteger)fwrite(buffer, 1, (size_t)size, (FILE *)file);
}

// A file being loaded: the bytes already looked at (the mark) are handed
// out again before the rest of the file, so nothing needs to seek back and
// pipes load too. The source is read as the compiler asks for it, so a
// file is never held whole in memory, and reading stops at the first NUL.
struct LoadReader {
  FILE *file;
  unsigned char head[2];
  size_t headlen = 0, headpos = 0;
  bool ended = false;

  // Gives 0 to 255 or EOF, from the bytes in head first and then from the file. head is unsigned
  // so that a byte such as 0xFF cannot be taken for EOF.
  int Byte() {
    if (headpos < headlen) return head[headpos++];
    return getc(file);
  }
};

// 8-bit source (plain or after a UTF-8 mark).
SQInteger LexByte(SQUserPointer up) {
  LoadReader *r = (LoadReader *)up;
  // Once the end or a NUL has been met, later calls keep returning 0 instead of reading on past
  // the NUL.
  if (r->ended) return 0;
  int c = r->Byte();
  if (c == EOF || c == 0) {
    r->ended = true;
    return 0;
  }
  return c;
}

// UTF-16 source as 8-bit: each 16-bit unit keeps its low byte (the 8-bit
// build has no wider characters).
template <bool BigEndian>
SQInteger LexUtf16(SQUserPointer up) {
  LoadReader *r = (LoadReader *)up;
  if (r->ended) return 0;
  int first = r->Byte();
  // No second byte is read after an EOF, and a lone last byte counts as the end. The letter A is
  // 00 41 in big-endian order and 41 00 in little-endian; both give 0x41.
  int second = first == EOF ? EOF : r->Byte();
  int c = second == EOF ? 0 : (BigEndian ? second : first);
  if (c == 0) {
    r->ended = true;
    return 0;
  }
  return c;
}

// Serialised closures: exactly size bytes or failure.
SQInteger ReadBytes(SQUserPointer up, SQUserPointer buffer, SQInteger size) {
  LoadReader *r = (LoadReader *)up;
  unsigned char *out = (unsigned char *)buffer;
  // The bytes in head are handed over first, then fread supplies the rest: a first request for 6
  // bytes takes 2 from head and 4 from the file.
  SQInteger n = 0;
  while (n < size && r->headpos < r->headlen) out[n++] = r->head[r->headpos++];
  if (n < size) n += (SQInteger)fread(out + n, 1, (size_t)(size - n), r->file);
  return n == size ? size : -1;
}

SQInteger IoLoadfile(HSQUIRRELVM v) {
  const SQChar *path = nullptr;
  sq_getstring(v, 2, &path);
  SQBool printerror = SQFalse;
  if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
  if (SQ_FAILED(sqstd_loadfile(v, path, printerror))) return SQ_ERROR;
  return 1;
}

SQInteger IoDofile(HSQUIRRELVM v) {
  const SQChar *path = nullptr;
  sq_getstring(v, 2, &path);
  SQBool printerror = SQFalse;
  if (sq_gettop(v) >= 3) sq_getbool(v, 3, &printerror);
  // sqstd_dofile runs the closure with the value at the top of the stack as its `this`, so the
  // caller's own `this` is passed on.
  sq_push(v, 1);
  if (SQ_FAILED(sqstd_dofile(v, path, SQTrue, printerror))) return SQ_ERROR;
  return 1;
}

SQInteger IoWriteclosuretofile(HSQUIRRELVM v) {
  const SQChar *path = nullptr;
  sq_getstring(v, 2, &path);
  sq_push(v, 3);
  if (SQ_FAILED(sqstd_writeclosuretofile(v, path))) return SQ_ERROR;
  return 0;
}

const SQRegFunction io_funcs[] = {
    {"dofile", IoDofile, -2, ".sb"},
    {"writeclosuretofile", IoWriteclosuretofile, 3, ".sc"},
    {"loadfile", IoLoadfile, -2, ".sb"},
    {nullptr, nullptr, 0, nullptr},
};

// Adds a borrowed stream to the table at the top of the stack. The name is pushed first as the
// key, and is popped again if no file object could be made.
void NewStdStream(HSQUIRRELVM v, const SQChar *name, FILE *stream) {
  sq_pushstring(v, name, -1);
  if (SQ_SUCCEEDED(sqstd_createfile(v, (SQFILE)stream, SQFalse)))
    sq_newslot(v, -3, SQFalse);
  else
    sq_pop(v, 1);
}

}  // namespace

extern "C" {

// Builds the object by calling the registered class, so FileConstructor does the work. Success
// adds just the instance to the stack; failure restores the old height.
SQRESULT sqstd_createfile(HSQUIRRELVM v, SQFILE file, SQBool own) {
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushstring(v, "std_file", -1);
  if (SQ_SUCCEEDED(sq_get(v, -2))) {
    sq_remove(v, -2);
    sq_pushroottable(v);
    sq_pushuserpointer(v, file);
    if (own)
      sq_pushinteger(v, 1);
    else
      sq_pushnull(v);
    if (SQ_SUCCEEDED(sq_call(v, 3, SQTrue, SQFalse))) {
      sq_remove(v, -2);
      return SQ_OK;
    }
  }
  sq_settop(v, top);
  return SQ_ERROR;
}

SQRESULT sqstd_getfile(HSQUIRRELVM v, SQInteger idx, SQFILE *file) {
  SQFile *f = nullptr;
  if (SQ_SUCCEEDED(sq_getinstanceup(v, idx, (SQUserPointer *)&f, SQSTD_FILE_TAG)) && f) {
    *file = (SQFILE)f->handle;
    return SQ_OK;
  }
  return sq_throwerror(v, "not a file");
}

SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar *filename, SQBool printerror) {
  FILE *f = fopen(filename, "rb");
  if (!f) return sq_throwerror(v, "cannot open the file");
  LoadReader r;
  r.file = f;
  // Fewer than 2 bytes may come back, so the tests below check headlen before they look at b. Such
  // a short file is compiled as plain source.
  r.headlen = fread(r.head, 1, 2, f);
  const unsigned char *b = r.head;
  SQRESULT result;
  if (r.headlen == 2 && b[0] == 0xFA && b[1] == 0xFA) {
    // headlen is left at 2 here, so ReadBytes hands the FA FA mark to sq_readclosure as part of
    // the data.
    result = sq_readclosure(v, ReadBytes, &r);
  } else if (r.headlen == 2 && b[0] == 0xFE && b[1] == 0xFF) {
    // Drops the mark so the lexer starts with the byte after it.
    r.headlen = 0;
    result = sq_compile(v, LexUtf16<true>, &r, filename, printerror);
  } else if (r.headlen == 2 && b[0] == 0xFF && b[1] == 0xFE) {
    r.headlen = 0;
    result = sq_compile(v, LexUtf16<false>, &r, filename, printerror);
  } else if (r.headlen == 2 && b[0] == 0xEF && b[1] == 0xBB) {
    // The two bytes in head are not enough to tell a UTF-8 mark, so the third is read from the
    // file.
    int third = getc(f);
    if (third == EOF)
      result = sq_throwerror(v, "io error");
    else if (third != 0xBF)
      result = sq_throwerror(v, "Unrecognozed ecoding");
    else {
      r.headlen = 0;
      result = sq_compile(v, LexByte, &r, filename, printerror);
    }
  } else {
    result = sq_compile(v, LexByte, &r, filename, printerror);
  }
  // A read error is not the end of the file: what was compiled is dropped.
  if (SQ_SUCCEEDED(result) && ferror(f)) {
    sq_pop(v, 1);
    result = sq_throwerror(v, "io error");
  }
  fclose(f);
  return result;
}

SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar *filename, SQBool retval, SQBool printerror) {
  if (SQ_FAILED(sqstd_loadfile(v, filename, printerror))) return SQ_ERROR;
  // The stack holds `this` and the closure; copying `this` above the closure makes it the call's
  // single argument.
  sq_push(v, -2);
  if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
    sq_pop(v, 1);
    return SQ_ERROR;
  }
  // With a result the stack is `this`, closure, result and -2 drops the closure; without one the
  // closure is on top and -1 drops it. Either way the caller's `this` stays.
  sq_remove(v, retval ? -2 : -1);
  return 1;
}

SQRESULT sqstd_writeclosuretofile(HSQUIRRELVM v, const SQChar *filename) {
  FILE *f = fopen(filename, "wb+");
  if (!f) return sq_throwerror(v, "cannot open the file");
  SQRESULT result = sq_writeclosure(v, FileWrite, f);
  // Buffered bytes may not be written until fclose, so its failure counts as a write error, unless
  // an earlier error is already being reported.
  if (fclose(f) != 0 && SQ_SUCCEEDED(result)) result = sq_throwerror(v, "io error");
  return SQ_FAILED(result) ? SQ_ERROR : SQ_OK;
}

// Expects the target table at the top of the stack, and on success puts the stack back to its
// height at entry.
SQRESULT sqstd_register_iolib(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  if (SQ_FAILED(sqstd_declare_stream(v, "file", SQSTD_FILE_TAG, "std_file", file_methods, io_funcs))) return SQ_ERROR;
  NewStdStream(v, "stdout", stdout);
  NewStdStream(v, "stdin", stdin);
  NewStdStream(v, "stderr", stderr);
  sq_settop(v, top);
  return SQ_OK;
}

}  // extern "C"
