// A helper shared by the standard libraries: registering a table of native
// functions. (Numbers are read with sq_getinteger/sq_getfloat, which take
// both integers and floats, floats truncated by the i386 rule.)
#ifndef SQSTDUTIL_H
#define SQSTDUTIL_H

#include "squirrel.h"

// Adds every row of funcs (ending at a row with a null name) to the table or
// class on the top of the stack, with its parameter check and its name.
void sqstd_addfuncs(HSQUIRRELVM v, const SQRegFunction *funcs);

#endif
