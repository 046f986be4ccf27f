// Fuzzes sq_readclosure with arbitrary streams (valid ones start from the
// seed tag bytes): reading must fail cleanly or give a closure that can be
// written again; nothing is executed.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "squirrel.h"

namespace {

struct Input {
  const uint8_t *data;
  size_t size, pos;
};

SQInteger ReadInput(SQUserPointer up, SQUserPointer p, SQInteger n) {
  Input *in = (Input *)up;
  if (n < 0 || in->pos + (size_t)n > in->size) return -1;
  memcpy(p, in->data + in->pos, (size_t)n);
  in->pos += (size_t)n;
  return n;
}

SQInteger Discard(SQUserPointer, SQUserPointer, SQInteger n) { return n; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static HSQUIRRELVM v = sq_open(1024);
  if (!v) return 0;
  Input in{data, size, 0};
  SQInteger top = sq_gettop(v);
  if (SQ_SUCCEEDED(sq_readclosure(v, ReadInput, &in))) sq_writeclosure(v, Discard, nullptr);
  sq_settop(v, top);
  return 0;
}
