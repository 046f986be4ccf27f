// sqexec_fuzz.cpp - compiles and runs arbitrary input under a step budget, so
// that the VM itself is exercised and not only the compiler: source text, or a
// closure stream when the input starts with the stream's tag. Every input must
// end in a result or a script error, never a crash, a hang or a leak.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sqvm.h"
#include "sqstdaux.h"
#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "squirrel.h"

namespace {

// Calls and backward jumps one input may take.
const SQInteger kSteps = 20000;

struct Input {
  const uint8_t *data;
  size_t size, pos;
};

SQInteger ReadInput(SQUserPointer up, SQUserPointer p, SQInteger n) {
  Input *in = static_cast<Input *>(up);
  if (n < 0 || in->pos + static_cast<size_t>(n) > in->size) return -1;
  memcpy(p, in->data + in->pos, static_cast<size_t>(n));
  in->pos += static_cast<size_t>(n);
  return n;
}

void Quiet(HSQUIRRELVM, const SQChar *, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  HSQUIRRELVM v = sq_open(1024);
  if (!v) return 0;
  sq_setprintfunc(v, Quiet, Quiet);
  sqstd_seterrorhandlers(v);
  // No io or system library: the input must not touch files or run commands.
  sq_pushroottable(v);
  sqstd_register_bloblib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sq_pop(v, 1);
  v->_sharedstate->_stepsleft = kSteps;
  bool loaded;
  if (size >= 2 && data[0] == 0xFA && data[1] == 0xFA) {
    Input in{data, size, 0};
    loaded = SQ_SUCCEEDED(sq_readclosure(v, ReadInput, &in));
  } else {
    loaded = SQ_SUCCEEDED(
        sq_compilebuffer(v, reinterpret_cast<const SQChar *>(data), static_cast<SQInteger>(size), "fuzz", SQTrue));
  }
  if (loaded) {
    sq_pushroottable(v);
    sq_call(v, 1, SQFalse, SQTrue);
  }
  sq_close(v);
  return 0;
}
