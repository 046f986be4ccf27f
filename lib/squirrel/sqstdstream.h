// The stream interface shared by blob and file, and the registration of a
// class derived from the script base class `stream`.
#ifndef SQSTDSTREAM_H
#define SQSTDSTREAM_H

#include "squirrel.h"

#define SQSTD_STREAM_TAG ((SQUserPointer)(size_t)0x80000000u)
#define SQSTD_FILE_TAG ((SQUserPointer)(size_t)0x80000001u)
#define SQSTD_BLOB_TAG ((SQUserPointer)(size_t)0x80000002u)

enum { SQSTD_SEEK_CUR = 0, SQSTD_SEEK_END = 1, SQSTD_SEEK_SET = 2 };

struct SQStream {
  virtual ~SQStream() {}
  // Read and Write return the number of bytes moved.
  virtual SQInteger Read(void *buffer, SQInteger size) = 0;
  virtual SQInteger Write(const void *buffer, SQInteger size) = 0;
  virtual SQInteger Flush() = 0;  // 0 on success
  virtual SQInteger Tell() = 0;
  virtual SQInteger Len() = 0;
  virtual SQInteger Seek(SQInteger offset, SQInteger origin) = 0;  // 0 or -1
  virtual bool IsValid() = 0;
  virtual bool EOS() = 0;
};

// Makes the class `name` derived from `stream` (creating `stream` in the
// root table and registry on first use), tags it, adds methods, keeps it in
// the registry under reg_name and puts it and globals into the table on the
// top of the stack.
SQRESULT sqstd_declare_stream(HSQUIRRELVM v, const SQChar *name, SQUserPointer typetag, const SQChar *reg_name,
                              const SQRegFunction *methods, const SQRegFunction *globals);

#endif
