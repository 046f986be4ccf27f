// The script class Vector: a Vector3 that each instance owns on the heap
// (freed by the release hook), with x, y, z through _get/_set, arithmetic and
// comparison metamethods, IsZero, Length and Distance. Every member first
// fetches self (and a vector operand) by the Vector type tag.
#include <stdio.h>
#include <string.h>

#include <new>

#include "core/vector.h"
#include "script/classes.h"

namespace {

// Release hook that the VM runs when a Vector instance goes away. It frees with delete, so each
// pointer stored in a Vector instance must come from a plain new of Vector3. The size argument is
// unused.
SQInteger FreeVector(SQUserPointer pointer, SQInteger) {
  delete (Vector3*)pointer;
  return 0;
}

// Null means either an instance of another class or a Vector that holds no value yet, so each
// caller tests the result before using it.
Vector3* VectorAt(HSQUIRRELVM v, SQInteger idx) { return (Vector3*)Bind_GetInstance(v, idx, &g_VectorClass); }

// Pushes a new Vector holding value; the script error when it cannot.
SQInteger ReturnVector(HSQUIRRELVM v, const Vector3& value) {
  Vector3* owned = new (std::nothrow) Vector3(value);
  if (!owned) return sq_throwerror(v, "out of memory");
  // Ownership passes to the push even when it fails: it has already freed the vector by then, so
  // deleting owned here would free it twice.
  if (!Script_NewVectorInstance(v, owned))
    return sq_throwerror(v, "Push(): could not create INSTANCE (check registration name)");
  return 1;
}

// The component a member name (its first character) or an index selects;
// -1 when none.
int ComponentOf(HSQUIRRELVM v, SQInteger idx) {
  // A string is judged by its first character alone, so "xyz" also yields 0; VectorGet adds its
  // own length test on top of this.
  if (sq_gettype(v, idx) == OT_STRING) {
    const SQChar* name = Bind_GetString(v, idx);
    switch (name[0]) {
      case 'x': return 0;
      case 'y': return 1;
      case 'z': return 2;
      default: return -1;
    }
  }
  if (sq_gettype(v, idx) == OT_INTEGER) {
    SQInteger index = Bind_GetInteger(v, idx);
    // The range is tested on the full SQInteger before the cast, so a large index cannot wrap into
    // 0..2. Index 2 selects z, 3 gives -1.
    return index >= 0 && index <= 2 ? (int)index : -1;
  }
  // A float key ends here, although the "n" in the _get and _set masks lets it through the VM's
  // check.
  return -1;
}

SQInteger NotAMember(HSQUIRRELVM v, SQInteger idx) {
  if (sq_gettype(v, idx) == OT_STRING) return Bind_NotAMember(v, &g_VectorClass, Bind_GetString(v, idx));
  // Room for the longest 32-bit integer, 11 characters with its sign, and the terminator. Index 5
  // is reported as '5' is not a member of Vector.
  char index[16];
  snprintf(index, sizeof index, "%d", (int)Bind_GetInteger(v, idx));
  return Bind_NotAMember(v, &g_VectorClass, index);
}

SQInteger VectorConstructor(HSQUIRRELVM v) {
  // The member table's mask accepts any type as this, so the instance check has to be made here.
  if (sq_gettype(v, 1) != OT_INSTANCE) return Bind_InvalidInstance(v);
  Vector3 value;
  // The stack top counts this as well: Vector(1, 2, 3) has a top of 4 and so 3 arguments.
  SQInteger arguments = sq_gettop(v) - 1;
  if (arguments == 1 && sq_gettype(v, 2) == OT_INSTANCE) {
    SQUserPointer pointer = nullptr;
    // Fetched directly rather than through VectorAt, so that an instance of another class and a
    // Vector holding nothing raise different errors.
    if (SQ_FAILED(sq_getinstanceup(v, 2, &pointer, (SQUserPointer)&g_VectorClass))) return Bind_InvalidInstance(v);
    if (!pointer) return sq_throwerror(v, "Vector3() invalid instance type");
    // The source is copied by value before anything is freed, so a live vector can be passed to
    // its own constructor.
    value = *(Vector3*)pointer;
  } else if (arguments == 3) {
    value = Vector3(Bind_GetFloat(v, 2), Bind_GetFloat(v, 3), Bind_GetFloat(v, 4));
  } else if (arguments != 0 && arguments != 1) {
    // Reached with 2 arguments or with more than 3. No argument, or a single number, skips every
    // branch and keeps the default-constructed value.
    return sq_throwerror(v, "Vector3() wrong parameters");
  }
  // Allocated before the previous value is deleted, so a failed allocation leaves the instance
  // with its old vector.
  Vector3* owned = new (std::nothrow) Vector3(value);
  if (!owned) return sq_throwerror(v, "out of memory");
  // A constructor called again on a live vector replaces its value.
  if (Vector3* previous = VectorAt(v, 1)) delete previous;
  // Replaces the pointer just deleted above; without this the instance would keep a dangling one,
  // which the release hook would free again.
  sq_setinstanceup(v, 1, owned);
  sq_setreleasehook(v, 1, FreeVector);
  return 0;
}

SQInteger VectorGet(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  if (!self) return Bind_InvalidInstance(v);
  int component = ComponentOf(v, 2);
  // Only the exact names x, y and z are members when read.
  if (sq_gettype(v, 2) == OT_STRING && strlen(Bind_GetString(v, 2)) != 1) component = -1;
  if (component < 0) return NotAMember(v, 2);
  sq_pushfloat(v, (*self)[component]);
  return 1;
}

SQInteger VectorSet(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  if (!self) return Bind_InvalidInstance(v);
  int component = ComponentOf(v, 2);
  if (component < 0) return NotAMember(v, 2);
  // An integer is converted to float, so v.x = 5 stores 5.0.
  float value = Bind_GetFloat(v, 3);
  (*self)[component] = value;
  sq_pushfloat(v, value);
  return 1;
}

SQInteger VectorToString(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  if (!self) return Bind_InvalidInstance(v);
  char text[128];
  // The vector (1, 2.5, -3) prints as "1.00 2.50 -3.00". Very large components are cut at 127
  // characters by snprintf.
  snprintf(text, sizeof text, "%.2f %.2f %.2f", self->x, self->y, self->z);
  sq_pushstring(v, text, -1);
  return 1;
}

SQInteger VectorAdd(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  Vector3* other = VectorAt(v, 2);
  if (!self || !other) return Bind_InvalidInstance(v);
  // The sum goes into a new instance; both operands keep their values.
  return ReturnVector(v, *self + *other);
}

SQInteger VectorSub(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  Vector3* other = VectorAt(v, 2);
  if (!self || !other) return Bind_InvalidInstance(v);
  return ReturnVector(v, *self - *other);
}

SQInteger VectorMul(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  if (!self) return Bind_InvalidInstance(v);
  // The operand is a scalar on the right side: the "xn" mask refuses vector times vector before
  // this runs.
  return ReturnVector(v, *self * Bind_GetFloat(v, 2));
}

// Each component times the reciprocal: a division by 0 gives infinities.
SQInteger VectorDiv(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  if (!self) return Bind_InvalidInstance(v);
  return ReturnVector(v, *self / Bind_GetFloat(v, 2));
}

// 0 when equal within the tolerance, 1 when greater in every component,
// otherwise -1.
SQInteger VectorCmp(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  Vector3* other = VectorAt(v, 2);
  if (!self || !other) return Bind_InvalidInstance(v);
  // Stays -1 for mixed components: (2, 0, 0) against (1, 1, 1) gives -1, and so does the reverse.
  SQInteger result = -1;
  if (*self == *other)
    result = 0;
  else if (self->x > other->x && self->y > other->y && self->z > other->z)
    result = 1;
  sq_pushinteger(v, result);
  return 1;
}

SQInteger VectorIsZero(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  if (!self) return Bind_InvalidInstance(v);
  sq_pushbool(v, self->IsZero() ? SQTrue : SQFalse);
  return 1;
}

SQInteger VectorLength(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  if (!self) return Bind_InvalidInstance(v);
  sq_pushfloat(v, self->Length());
  return 1;
}

SQInteger VectorDistance(HSQUIRRELVM v) {
  Vector3* self = VectorAt(v, 1);
  Vector3* other = VectorAt(v, 2);
  if (!self || !other) return Bind_InvalidInstance(v);
  sq_pushfloat(v, Util_GetDistance3D(*self, *other));
  return 1;
}

// Counts include this, so Distance with 2 takes one operand. The constructor's -1 admits any
// number of arguments and leaves the count to its own checks. In the masks x is an instance, s a
// string, n a number, and | joins alternatives.
const SQClassMember kVectorMembers[] = {
    {"_typeof", Bind_TypeOf, 1, nullptr},  {"constructor", VectorConstructor, -1, ".n|xnn"},
    {"_set", VectorSet, 3, "xs|n"},        {"_get", VectorGet, 2, "xs|n"},
    {"_tostring", VectorToString, 1, "x"}, {"_add", VectorAdd, 2, "xx"},
    {"_sub", VectorSub, 2, "xx"},          {"_mul", VectorMul, 2, "xn"},
    {"_div", VectorDiv, 2, "xn"},          {"_cmp", VectorCmp, 2, "xx"},
    {"IsZero", VectorIsZero, 1, "x"},      {"Length", VectorLength, 1, "x"},
    {"Distance", VectorDistance, 2, "xx"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

const SQClassDecl g_VectorClass = {"Vector", nullptr, kVectorMembers, nullptr};

// Takes over owned on every path, so a caller must not touch or free it after a false result. A
// null is refused before anything is pushed.
bool Script_NewVectorInstance(HSQUIRRELVM v, Vector3* owned) {
  if (!owned) return false;
  if (!Bind_PushInstance(v, &g_VectorClass, owned, FreeVector)) {
    delete owned;
    return false;
  }
  return true;
}

// Hands out a copy, so the result outlives the script's instance. On false, out is left as it was.
bool Script_GetVector(HSQUIRRELVM v, SQInteger idx, Vector3* out) {
  Vector3* value = VectorAt(v, idx);
  if (!value) return false;
  *out = *value;
  return true;
}
