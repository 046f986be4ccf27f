/* The system library. The whole library (getenv, system, clock, time, date,
   remove, rename) is what the `sq` interpreter registers; the server's scripts
   get the restricted one with only clock, time and date. */
#ifndef SQSTDSYSTEM_H
#define SQSTDSYSTEM_H

#include "squirrel.h"

#ifdef __cplusplus
extern "C" {
#endif

SQUIRREL_API SQInteger sqstd_register_systemlib(HSQUIRRELVM v);
/* Only clock, time and date, with the same checks and results as above. */
SQUIRREL_API SQInteger sqstd_register_systemlib_restricted(HSQUIRRELVM v);

#ifdef __cplusplus
}
#endif

#endif
