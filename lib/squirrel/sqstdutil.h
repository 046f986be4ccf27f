// Small helpers shared by the standard libraries: registering a table of
// native functions, and reading numbers the way the libraries convert them.
#ifndef SQSTDUTIL_H
#define SQSTDUTIL_H

#include "squirrel.h"

// Adds every row of funcs (ending at a row with a null name) to the table or
// class on the top of the stack, with its parameter check and its name.
void sqstd_addfuncs(HSQUIRRELVM v, const SQRegFunction *funcs);

// A float made integer as the i386 build does it: truncated toward zero,
// and -2147483648 for NaN and for values out of range.
SQInteger sqstd_floattoint(double f);

// The number at idx as an integer (floats truncated as above) or as a float.
// Fails (without an error text) for anything that is not a number.
SQRESULT sqstd_getnumberint(HSQUIRRELVM v, SQInteger idx, SQInteger *i);
SQRESULT sqstd_getnumberfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f);

#endif
