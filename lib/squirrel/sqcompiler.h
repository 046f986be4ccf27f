/* sqcompiler.h - entry point of the compiler: source text to a function
 * prototype (the file's main function). */
#ifndef SQCOMPILER_H_
#define SQCOMPILER_H_

#include "sqobject.h"

bool sqc_compile(SQVM *vm, SQLEXREADFUNC rg, SQUserPointer up, const char *sourcename, SQObjectPtr &out,
                 bool raiseerror, bool lineinfo);

#endif
