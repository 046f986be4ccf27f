/* register_libs.h - the one place where the conformance runner registers the
 * standard libraries into a fresh VM, in the two orders the cases use. */
#ifndef SQTEST_REGISTER_LIBS_H_
#define SQTEST_REGISTER_LIBS_H_

#include "squirrel.h"

namespace sqtest {

/* io, blob, math, string and the full system library, into the root table
 * (the base library comes with sq_open). */
void RegisterLibs(HSQUIRRELVM v);

/* What the server registers after a script file's top level has run: io,
 * math, blob, string and the system library with only clock, time, date. */
void RegisterServerLateLibs(HSQUIRRELVM v);

}  // namespace sqtest

#endif
