// compiler_fuzz.cpp - feeds arbitrary bytes to the Squirrel compiler: any
// input must end in a closure or a compile error, never a crash or a leak.
#include <cstddef>
#include <cstdint>

#include "squirrel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  HSQUIRRELVM v = sq_open(64);
  if (SQ_SUCCEEDED(sq_compilebuffer(v, (const SQChar *)data, (SQInteger)size, "fuzz", SQFalse))) sq_pop(v, 1);
  sq_close(v);
  return 0;
}
