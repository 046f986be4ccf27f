// The math library: C math over single-precision floats (computed in double,
// result stored as a float), integer abs, the C library's rand and srand, and
// the values RAND_MAX and PI.
#include <math.h>
#include <stdlib.h>

#include "sqstdmath.h"
#include "sqstdutil.h"

namespace {

// Each C function gets its own native function through the template argument. Index 1 is `this`,
// so the number is at index 2; a domain error such as sqrt(-1) gives NaN and raises nothing.
template <double (*F)(double)>
SQInteger MathUnary(HSQUIRRELVM v) {
  SQFloat f = 0;
  sq_getfloat(v, 2, &f);
  sq_pushfloat(v, (SQFloat)F((double)f));
  return 1;
}

// Argument order is that of the C function: pow(2, 10) gives 1024, and atan2 takes y first.
template <double (*F)(double, double)>
SQInteger MathBinary(HSQUIRRELVM v) {
  SQFloat a = 0, b = 0;
  sq_getfloat(v, 2, &a);
  sq_getfloat(v, 3, &b);
  sq_pushfloat(v, (SQFloat)F((double)a, (double)b));
  return 1;
}

SQInteger MathSrand(HSQUIRRELVM v) {
  SQInteger seed = 0;
  if (SQ_FAILED(sq_getinteger(v, 2, &seed))) return sq_throwerror(v, "invalid param");
  srand((unsigned int)seed);
  return 0;
}

// The generator's state belongs to the C library and not to the VM, so VMs can affect each other's
// sequence. Without srand the sequence is that of seed 1.
SQInteger MathRand(HSQUIRRELVM v) {
  sq_pushinteger(v, (SQInteger)rand());
  return 1;
}

// Integer absolute value of the truncated number; -2147483648 stays itself.
SQInteger MathAbs(HSQUIRRELVM v) {
  SQInteger n = 0;
  sq_getinteger(v, 2, &n);
  // Negating as unsigned avoids signed overflow: for -5, u is 4294967291 and 0 - u is 5.
  unsigned int u = (unsigned int)n;
  sq_pushinteger(v, (SQInteger)(n < 0 ? 0u - u : u));
  return 1;
}

#define MATH_UNARY(name, f) \
  { name, MathUnary<f>, 2, ".n" }
const SQRegFunction math_funcs[] = {
    MATH_UNARY("sqrt", ::sqrt),
    MATH_UNARY("sin", ::sin),
    MATH_UNARY("cos", ::cos),
    MATH_UNARY("asin", ::asin),
    MATH_UNARY("acos", ::acos),
    MATH_UNARY("log", ::log),
    MATH_UNARY("log10", ::log10),
    MATH_UNARY("tan", ::tan),
    MATH_UNARY("atan", ::atan),
    {"atan2", MathBinary<::atan2>, 3, ".nn"},
    {"pow", MathBinary<::pow>, 3, ".nn"},
    MATH_UNARY("floor", ::floor),
    MATH_UNARY("ceil", ::ceil),
    MATH_UNARY("exp", ::exp),
    {"srand", MathSrand, 2, ".n"},
    {"rand", MathRand, 1, nullptr},
    MATH_UNARY("fabs", ::fabs),
    {"abs", MathAbs, 2, ".n"},
    {nullptr, nullptr, 0, nullptr},
};
#undef MATH_UNARY

}  // namespace

extern "C" SQRESULT sqstd_register_mathlib(HSQUIRRELVM v) {
  sqstd_addfuncs(v, math_funcs);
  sq_pushstring(v, "RAND_MAX", -1);
  sq_pushinteger(v, RAND_MAX);
  // Key and value lie above the target table, which puts it at -3; the caller has to have pushed
  // it.
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "PI", -1);
  sq_pushfloat(v, (SQFloat)3.14159265358979323846);
  sq_newslot(v, -3, SQFalse);
  return SQ_OK;
}
