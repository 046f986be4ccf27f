// Helpers shared by the standard libraries (see sqstdutil.h).
#include "sqstdutil.h"

void sqstd_addfuncs(HSQUIRRELVM v, const SQRegFunction *funcs) {
  for (const SQRegFunction *f = funcs; f->name; f++) {
    sq_pushstring(v, f->name, -1);
    sq_newclosure(v, f->f, 0);
    sq_setparamscheck(v, f->nparamscheck, f->typemask);
    sq_setnativeclosurename(v, -1, f->name);
    sq_newslot(v, -3, SQFalse);
  }
}
