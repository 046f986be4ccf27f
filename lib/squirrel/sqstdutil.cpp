// Helpers shared by the standard libraries (see sqstdutil.h).
#include "sqstdutil.h"

void sqstd_addfuncs(HSQUIRRELVM v, const SQRegFunction *funcs)
{
	for (const SQRegFunction *f = funcs; f->name; f++) {
		sq_pushstring(v, f->name, -1);
		sq_newclosure(v, f->f, 0);
		sq_setparamscheck(v, f->nparamscheck, f->typemask);
		sq_setnativeclosurename(v, -1, f->name);
		sq_newslot(v, -3, SQFalse);
	}
}

SQInteger sqstd_floattoint(double f)
{
	if (!(f > -2147483649.0 && f < 2147483648.0))
		return (SQInteger)(-2147483647 - 1);
	return (SQInteger)f;
}

SQRESULT sqstd_getnumberint(HSQUIRRELVM v, SQInteger idx, SQInteger *i)
{
	switch (sq_gettype(v, idx)) {
	case OT_INTEGER:
		return sq_getinteger(v, idx, i);
	case OT_FLOAT: {
		SQFloat f = 0;
		if (SQ_FAILED(sq_getfloat(v, idx, &f)))
			return SQ_ERROR;
		*i = sqstd_floattoint(f);
		return SQ_OK;
	}
	default:
		return SQ_ERROR;
	}
}

SQRESULT sqstd_getnumberfloat(HSQUIRRELVM v, SQInteger idx, SQFloat *f)
{
	switch (sq_gettype(v, idx)) {
	case OT_INTEGER:
	case OT_FLOAT:
		return sq_getfloat(v, idx, f);
	default:
		return SQ_ERROR;
	}
}
