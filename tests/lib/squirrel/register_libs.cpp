/* register_libs.cpp - registers the standard libraries for the conformance
 * runner: the full set of the plain interpreter, and the server's late set. */
#include "register_libs.h"

#include "sqstdblob.h"
#include "sqstdio.h"
#include "sqstdmath.h"
#include "sqstdstring.h"
#include "sqstdsystem.h"

namespace sqtest {

void RegisterLibs(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sqstd_register_iolib(v);
  sqstd_register_bloblib(v);
  sqstd_register_mathlib(v);
  sqstd_register_stringlib(v);
  sqstd_register_systemlib(v);
  sq_settop(v, top);
}

void RegisterServerLateLibs(HSQUIRRELVM v) {
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sqstd_register_iolib(v);
  sqstd_register_mathlib(v);
  sqstd_register_bloblib(v);
  sqstd_register_stringlib(v);
  sqstd_register_systemlib_restricted(v);
  sq_settop(v, top);
}

}  // namespace sqtest
