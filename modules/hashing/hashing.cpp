// The hashing plug-in module: SQLoad keeps the server's API table in `sq`
// and registers MD5 and SHA1 into the loading script's root table; every
// call into the VM goes through that table, so the module links against
// nothing of the server.
#include "md5.h"
#include "modules/sqmodule.h"
#include "sha1.h"

extern "C" {
__attribute__((visibility("default"))) HSQAPI sq = nullptr;
}

class CSquirrelFuncs {
 public:
  static void RegisterGlobalFunc(HSQUIRRELVM v, SQFUNCTION function, const char* name, SQInteger params,
                                 const char* mask);
  static void RegisterFuncs(HSQUIRRELVM v);
};

namespace {

SQInteger SQ_MD5(HSQUIRRELVM v) {
  const SQChar* text = "";
  sq->getstring(v, 2, &text);
  char digest[33] = {};
  MD5_Hash(text, digest);
  sq->pushstring(v, digest, -1);
  return 1;
}

SQInteger SQ_SHA1(HSQUIRRELVM v) {
  const SQChar* text = "";
  sq->getstring(v, 2, &text);
  char digest[41] = {};
  SHA1_Hash(text, digest);
  sq->pushstring(v, digest, -1);
  return 1;
}

}  // namespace

void CSquirrelFuncs::RegisterGlobalFunc(HSQUIRRELVM v, SQFUNCTION function, const char* name, SQInteger params,
                                        const char* mask) {
  sq->pushroottable(v);
  sq->pushstring(v, name, -1);
  sq->newclosure(v, function, 0);
  if (params != 0) {
    char joined[32] = "t";
    for (int i = 0; mask && mask[i] && i < 30; ++i) joined[i + 1] = mask[i];
    sq->setparamscheck(v, params + 1, joined);
  }
  sq->setnativeclosurename(v, -1, name);
  sq->newslot(v, -3, SQFalse);
  sq->pop(v, 1);
}

void CSquirrelFuncs::RegisterFuncs(HSQUIRRELVM v) {
  RegisterGlobalFunc(v, SQ_MD5, "MD5", 1, "s");
  RegisterGlobalFunc(v, SQ_SHA1, "SHA1", 1, "s");
}

extern "C" {

__attribute__((visibility("default"))) int SQLoad(HSQUIRRELVM vm, HSQAPI api) {
  sq = api;
  CSquirrelFuncs::RegisterFuncs(vm);
  return 0;
}

__attribute__((visibility("default"))) int SQUnload(void) { return 0; }
__attribute__((visibility("default"))) int SQPulse(void) { return 0; }
__attribute__((visibility("default"))) int SQCallback(int, void*) { return 0; }
}
