// The system library: getenv, system, clock, time, date, remove, rename for
// the `sq` interpreter, and the restricted registration (clock, time, date)
// that the server gives its scripts.
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "sqstdsystem.h"
#include "sqstdutil.h"

namespace {

// Exposes C library calls to scripts. Arguments are read from stack index 2 up, since index 1
// holds `this`, and a native returns 1 when it has pushed a result, 0 when it has none, or what
// sq_throwerror gives on failure. The registration functions pass a table of natives to
// sqstd_addfuncs, which attaches each row's parameter count and type mask. Those masks are why the
// bodies ignore the result of sq_getstring.
SQInteger SystemGetenv(HSQUIRRELVM v) {
  const SQChar *name = nullptr;
  sq_getstring(v, 2, &name);
  const char *value = getenv(name);
  if (!value) return 0;
  sq_pushstring(v, value, -1);
  return 1;
}

SQInteger SystemSystem(HSQUIRRELVM v) {
  const SQChar *command = nullptr;
  sq_getstring(v, 2, &command);
  sq_pushinteger(v, (SQInteger)system(command));
  return 1;
}

// Processor time of the process in seconds (not wall time).
SQInteger SystemClock(HSQUIRRELVM v) {
  sq_pushfloat(v, (SQFloat)((double)clock() / (double)CLOCKS_PER_SEC));
  return 1;
}

SQInteger SystemTime(HSQUIRRELVM v) {
  // The unsigned int cast keeps the low 32 bits of the time, so 4294967301 becomes 5.
  sq_pushinteger(v, (SQInteger)(unsigned int)(long long)time(nullptr));
  return 1;
}

SQInteger SystemRemove(HSQUIRRELVM v) {
  const SQChar *path = nullptr;
  sq_getstring(v, 2, &path);
  if (remove(path) == -1) return sq_throwerror(v, "remove() failed");
  return 0;
}

SQInteger SystemRename(HSQUIRRELVM v) {
  const SQChar *oldname = nullptr, *newname = nullptr;
  sq_getstring(v, 2, &oldname);
  sq_getstring(v, 3, &newname);
  if (rename(oldname, newname) != 0) return sq_throwerror(v, "rename() failed");
  return 0;
}

void SetIntegerSlot(HSQUIRRELVM v, const SQChar *name, SQInteger value) {
  sq_pushstring(v, name, -1);
  sq_pushinteger(v, value);
  // The table is at -3, below the key and the value; sq_rawset pops those two, leaving the table
  // on top for the next slot.
  sq_rawset(v, -3);
}

// date([time [, kind]]): kind 'u' is UTC, anything else local time.
SQInteger SystemDate(HSQUIRRELVM v) {
  time_t t;
  SQInteger format = 'l';
  if (sq_gettop(v) > 1) {
    SQInteger it = 0;
    sq_getinteger(v, 2, &it);
    t = (time_t)it;
    if (sq_gettop(v) > 2) sq_getinteger(v, 3, &format);
  } else {
    time(&t);
  }
  struct tm tm;
  // The _r variants fill the local tm, not a shared static buffer, and return null when the year
  // does not fit.
  struct tm *date = format == 'u' ? gmtime_r(&t, &tm) : localtime_r(&t, &tm);
  if (!date) return sq_throwerror(v, "crt api failure");
  sq_newtable(v);
  SetIntegerSlot(v, "sec", date->tm_sec);
  SetIntegerSlot(v, "min", date->tm_min);
  SetIntegerSlot(v, "hour", date->tm_hour);
  SetIntegerSlot(v, "day", date->tm_mday);
  // The month stays zero-based while the year gets its offset: January 2024 gives month 0 and year
  // 124 + 1900 = 2024.
  SetIntegerSlot(v, "month", date->tm_mon);
  SetIntegerSlot(v, "year", date->tm_year + 1900);
  SetIntegerSlot(v, "wday", date->tm_wday);
  SetIntegerSlot(v, "yday", date->tm_yday);
  return 1;
}

// A positive count is exact, a negative one is a minimum and 0 skips the check, so date (-1) can
// be called with `this` alone.
const SQRegFunction system_funcs[] = {
    {"getenv", SystemGetenv, 2, ".s"},  {"system", SystemSystem, 2, ".s"}, {"clock", SystemClock, 0, nullptr},
    {"time", SystemTime, 1, nullptr},   {"date", SystemDate, -1, ".nn"},   {"remove", SystemRemove, 2, ".s"},
    {"rename", SystemRename, 3, ".ss"}, {nullptr, nullptr, 0, nullptr},
};

const SQRegFunction restricted_system_funcs[] = {
    {"clock", SystemClock, 0, nullptr},
    {"time", SystemTime, 1, nullptr},
    {"date", SystemDate, -1, ".nn"},
    {nullptr, nullptr, 0, nullptr},
};

}  // namespace

extern "C" {

SQInteger sqstd_register_systemlib(HSQUIRRELVM v) {
  sqstd_addfuncs(v, system_funcs);
  return 1;
}

SQInteger sqstd_register_systemlib_restricted(HSQUIRRELVM v) {
  sqstd_addfuncs(v, restricted_system_funcs);
  return 1;
}

}  // extern "C"
