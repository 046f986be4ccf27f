/* sqserialize_stub.cpp - placeholder closure serialisation until the
 * standard library's sq_writeclosure/sq_readclosure land (then deleted). */
#include "squirrel.h"

extern "C" SQRESULT sq_writeclosure(HSQUIRRELVM v, SQWRITEFUNC, SQUserPointer) {
  return sq_throwerror(v, "closure serialisation is not available");
}
extern "C" SQRESULT sq_readclosure(HSQUIRRELVM v, SQREADFUNC, SQUserPointer) {
  return sq_throwerror(v, "closure serialisation is not available");
}
