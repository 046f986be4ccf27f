// The binding layer: classes from declaration records, native instances,
// value types, the constant delegate and argument reads. Each class is also
// kept in the VM's registry under its declaration's address, so a native
// instance is always made from the server's class, whatever a script has
// done to the global of that name.
#include "script/binding.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>

namespace {

// Pushes the class registered for this declaration; false (nothing pushed)
// when there is none.
bool PushRegisteredClass(HSQUIRRELVM v, const void* decl) {
  // The saved top lets the failure path drop whatever was pushed, whether or not the lookup left a
  // value.
  SQInteger top = sq_gettop(v);
  sq_pushregistrytable(v);
  sq_pushuserpointer(v, (SQUserPointer)decl);
  if (SQ_FAILED(sq_rawget(v, -2)) || sq_gettype(v, -1) != OT_CLASS) {
    sq_settop(v, top);
    return false;
  }
  // Takes the registry table out from under the class, so exactly one value is left for the
  // caller.
  sq_remove(v, -2);
  return true;
}

// Stores the class on the top of the stack in the registry under decl.
void RememberClass(HSQUIRRELVM v, const void* decl) {
  sq_pushregistrytable(v);
  sq_pushuserpointer(v, (SQUserPointer)decl);
  // The stack is class, registry, key, so -3 is the class. The set consumes this copy and the key,
  // and the original stays on top for the caller.
  sq_push(v, -3);
  sq_rawset(v, -3);
  sq_pop(v, 1);
}

// Pushes name, then the native closure (with free as its one free variable
// when given), with its check and name set; the caller makes the slot.
void PushNative(HSQUIRRELVM v, const char* name, SQFUNCTION func, SQInteger params, const char* mask,
                const void* free) {
  sq_pushstring(v, name, -1);
  if (free) {
    sq_pushuserpointer(v, (SQUserPointer)free);
    // The closure takes the pointer off the stack as its free variable, so the name is again
    // directly below the closure.
    sq_newclosure(v, func, 1);
  } else {
    sq_newclosure(v, func, 0);
  }
  if (params != 0 || mask) sq_setparamscheck(v, params, mask);
  sq_setnativeclosurename(v, -1, name);
}

// The free variable of a native made by PushNative: the last stack value.
const void* FreeVariable(HSQUIRRELVM v) {
  SQUserPointer pointer = nullptr;
  // Call this before the native pushes anything, since a push moves the top away from the free
  // variable.
  sq_getuserpointer(v, sq_gettop(v), &pointer);
  return pointer;
}

// Converts by truncation and clamps to the 32-bit range, because an out-of-range float to integer
// cast is undefined in C++. For example -2.7 gives -2, 3e9 gives 2147483647 and NaN gives 0.
SQInteger FloatToInteger(SQFloat value) {
  if (isnan(value)) return 0;
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483648.0f) return (SQInteger)(-2147483647 - 1);
  return (SQInteger)value;
}

}  // namespace

// Builds the class on the stack above its name, fills in the members, then stores it both in the
// registry and as a global. On failure it returns false with the stack as it was found and no
// global made.
bool Bind_CreateClass(HSQUIRRELVM v, const SQClassDecl* decl) {
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sq_pushstring(v, decl->name, -1);
  if (decl->base) {
    sq_pushstring(v, decl->base, -1);
    // The base is found through its global name, not the registry, so it must already be
    // registered and its global must still be a class.
    if (SQ_FAILED(sq_get(v, -3)) || sq_gettype(v, -1) != OT_CLASS) {
      sq_settop(v, top);
      return false;
    }
  }
  if (SQ_FAILED(sq_newclass(v, decl->base ? SQTrue : SQFalse))) {
    sq_settop(v, top);
    return false;
  }
  // The declaration's address is the type tag that Bind_GetInstance later compares, so the
  // declaration must stay at one address for the life of the VM.
  sq_settypetag(v, -1, (SQUserPointer)decl);
  for (const SQClassMember* member = decl->members; member && member->name; ++member) {
    // The shared _typeof finds the class name in its free variable.
    if (member->func == Bind_TypeOf) {
      sq_pushstring(v, member->name, -1);
      // Pushed after the member name so that sq_newclosure consumes the class name as the free
      // variable.
      sq_pushstring(v, decl->name, -1);
      sq_newclosure(v, Bind_TypeOf, 1);
      if (member->params != 0 || member->mask) sq_setparamscheck(v, member->params, member->mask);
      sq_setnativeclosurename(v, -1, member->name);
    } else {
      PushNative(v, member->name, member->func, member->params, member->mask, nullptr);
    }
    sq_newslot(v, -3, SQFalse);
  }
  // Must come before the sq_newslot below, which pops the class off the stack.
  RememberClass(v, decl);
  sq_newslot(v, -3, SQFalse);
  sq_settop(v, top);
  return true;
}

// Pushes nothing: the free variable, the class name, is already the last stack value, so returning
// 1 makes it the result.
SQInteger Bind_TypeOf(HSQUIRRELVM) { return 1; }

// Creates the instance without running a script constructor and attaches the pointer. When false
// is returned nothing is left pushed and the hook was never set, so the pointer still belongs to
// the caller.
bool Bind_PushInstance(HSQUIRRELVM v, const SQClassDecl* decl, void* pointer, SQRELEASEHOOK hook) {
  if (!PushRegisteredClass(v, decl)) return false;
  if (SQ_FAILED(sq_createinstance(v, -1))) {
    sq_pop(v, 1);
    return false;
  }
  sq_remove(v, -2);
  sq_setinstanceup(v, -1, pointer);
  // Without a hook the instance only refers to the object, and its release leaves the object
  // alone.
  if (hook) sq_setreleasehook(v, -1, hook);
  return true;
}

// Gives null for a non-instance, for an instance whose class does not carry this declaration's
// tag, and for one whose pointer was never set.
void* Bind_GetInstance(HSQUIRRELVM v, SQInteger idx, const SQClassDecl* decl) {
  if (sq_gettype(v, idx) != OT_INSTANCE) return nullptr;
  SQUserPointer pointer = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, idx, &pointer, (SQUserPointer)decl))) return nullptr;
  return pointer;
}

SQInteger Bind_InvalidInstance(HSQUIRRELVM v) { return sq_throwerror(v, "invalid instance type"); }

SQInteger Bind_SelfIsNotAnInstance(HSQUIRRELVM v, const SQClassDecl* decl) {
  char text[160];
  snprintf(text, sizeof text, "'self' is not an instance of %s", decl->name);
  // Squirrel makes its own string from the text, so the local buffer may go out of scope.
  return sq_throwerror(v, text);
}

SQInteger Bind_NotAMember(HSQUIRRELVM v, const SQClassDecl* decl, const char* member) {
  char text[200];
  // The name is cut at 100 bytes so that a long one from a script leaves room for the class name.
  snprintf(text, sizeof text, "'%.100s' is not a member of %s", member ? member : "", decl->name);
  return sq_throwerror(v, text);
}

SQInteger Bind_WrongArgumentCount(HSQUIRRELVM v, const char* function) {
  char text[200];
  snprintf(text, sizeof text, "Error in '%.100s()' - Invalid number of arguments", function);
  return sq_throwerror(v, text);
}

SQInteger Bind_GetType(HSQUIRRELVM v, SQInteger idx) {
  // Accepts absolute positions only: negative indexes and missing arguments give -1, which equals
  // no type. The reads below depend on this to fall back to their defaults.
  if (idx < 1 || idx > sq_gettop(v)) return -1;
  return (SQInteger)sq_gettype(v, idx);
}

// Anything but an integer or float, a bool included, reads as 0, so a caller that must tell a
// missing argument from a real 0 has to check the type first.
SQInteger Bind_GetInteger(HSQUIRRELVM v, SQInteger idx) {
  switch (Bind_GetType(v, idx)) {
    case OT_INTEGER: {
      SQInteger value = 0;
      sq_getinteger(v, idx, &value);
      return value;
    }
    case OT_FLOAT: {
      SQFloat value = 0.0f;
      sq_getfloat(v, idx, &value);
      return FloatToInteger(value);
    }
    default: return 0;
  }
}

SQFloat Bind_GetFloat(HSQUIRRELVM v, SQInteger idx) {
  switch (Bind_GetType(v, idx)) {
    case OT_INTEGER: {
      SQInteger value = 0;
      sq_getinteger(v, idx, &value);
      return (SQFloat)value;
    }
    case OT_FLOAT: {
      SQFloat value = 0.0f;
      sq_getfloat(v, idx, &value);
      return value;
    }
    default: return 0.0f;
  }
}

// Only a real bool counts: the integer 1 reads as false.
bool Bind_GetBool(HSQUIRRELVM v, SQInteger idx) {
  if (Bind_GetType(v, idx) != OT_BOOL) return false;
  SQBool value = SQFalse;
  sq_getbool(v, idx, &value);
  return value != SQFalse;
}

// The text belongs to the VM and is valid only while the string is still referenced there. A
// non-string gives null, so callers must check.
const SQChar* Bind_GetString(HSQUIRRELVM v, SQInteger idx) {
  if (Bind_GetType(v, idx) != OT_STRING) return nullptr;
  const SQChar* text = nullptr;
  sq_getstring(v, idx, &text);
  return text;
}

void Script_RegisterFunction(HSQUIRRELVM v, SQFUNCTION func, const char* name, SQInteger params, const char* mask) {
  sq_pushroottable(v);
  sq_pushstring(v, name, -1);
  sq_newclosure(v, func, 0);
  // A count of 0 means no check at all, not a check for no arguments.
  if (params != 0) {
    char joined[32];
    // The table's counts and masks leave out the environment object, so it is added here: 2 with
    // "is" becomes 3 with "tis". The buffer holds up to 30 mask characters after the t.
    snprintf(joined, sizeof joined, "t%s", mask ? mask : "");
    sq_setparamscheck(v, params + 1, joined);
  }
  sq_setnativeclosurename(v, -1, name);
  sq_newslot(v, -3, SQFalse);
  sq_pop(v, 1);
}

void Bind_RegisterFunctions(HSQUIRRELVM v, const SQRegFunction* table) {
  for (; table && table->name; ++table)
    Script_RegisterFunction(v, table->f, table->name, table->nparamscheck, table->typemask);
}

// Constants.

bool Bind_FindConstant(const SQScriptConstant* const* groups, const char* name, SQInteger* value) {
  if (!name) return false;
  // A linear scan in list order; value is left untouched when no name matches.
  for (; *groups; ++groups) {
    for (const SQScriptConstant* constant = *groups; constant->name; ++constant) {
      if (strcmp(constant->name, name) == 0) {
        *value = constant->value;
        return true;
      }
    }
  }
  return false;
}

namespace {

SQInteger ConstantGet(HSQUIRRELVM v) {
  const SQScriptConstant* const* groups = (const SQScriptConstant* const*)FreeVariable(v);
  SQInteger value = 0;
  // A non-string key gives a null name, which is never found, so it ends in the same error as an
  // unknown global.
  if (groups && Bind_FindConstant(groups, Bind_GetString(v, 2), &value)) {
    sq_pushinteger(v, value);
    return 1;
  }
  return sq_throwerror(v, "getVarInfo: Could not retrieve UserData");
}

// Reached when a script assigns to a name the root table does not hold. Every path raises an
// error; the lookup only decides whether the message speaks of a constant.
SQInteger ConstantSet(HSQUIRRELVM v) {
  const SQScriptConstant* const* groups = (const SQScriptConstant* const*)FreeVariable(v);
  const SQChar* name = Bind_GetString(v, 2);
  SQInteger value = 0;
  if (groups && Bind_FindConstant(groups, name, &value)) {
    char text[160];
    snprintf(text, sizeof text, "setVar(): Cannot write to constant: %s", name);
    return sq_throwerror(v, text);
  }
  return sq_throwerror(v, "getVarInfo: Could not retrieve UserData");
}

}  // namespace

void Bind_RegisterConstants(HSQUIRRELVM v, const SQScriptConstant* const* groups) {
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sq_newtable(v);
  // SQ_MATCHTYPEMASKSTRING takes the argument count from the mask, here two: a table, class or
  // instance, then a string.
  PushNative(v, "_get", ConstantGet, SQ_MATCHTYPEMASKSTRING, "t|y|xs", groups);
  sq_newslot(v, -3, SQFalse);
  PushNative(v, "_set", ConstantSet, SQ_MATCHTYPEMASKSTRING, "t|y|xsn|b|s", groups);
  sq_newslot(v, -3, SQFalse);
  // Takes the new table off the stack and makes it the root table's delegate, replacing any
  // earlier one.
  sq_setdelegate(v, -2);
  sq_settop(v, top);
}

// Value types.

namespace {

// The release hook for value storage. It frees the memory without running a destructor, so value
// types must not own anything themselves.
SQInteger FreeValue(SQUserPointer pointer, SQInteger) {
  ::operator delete(pointer);
  return 0;
}

const SQValueMember* FindValueMember(const SQValueClass* valueClass, const char* name) {
  if (!name) return nullptr;
  for (const SQValueMember* member = valueClass->members; member->name; ++member)
    if (strcmp(member->name, name) == 0) return member;
  return nullptr;
}

void* ValueOf(HSQUIRRELVM v, SQInteger idx, const SQValueClass* valueClass) {
  return Bind_GetInstance(v, idx, &valueClass->decl);
}

// Gives the instance default-constructed storage; script arguments are neither checked nor read.
// The new block is allocated before the old one is touched, so running out of memory leaves the
// earlier value in place.
SQInteger ValueConstructor(HSQUIRRELVM v) {
  const SQValueClass* valueClass = (const SQValueClass*)FreeVariable(v);
  if (sq_gettype(v, 1) != OT_INSTANCE) return sq_throwerror(v, "invalid instance type");
  void* storage = ::operator new(valueClass->size, std::nothrow);
  if (!storage) return sq_throwerror(v, "out of memory");
  valueClass->construct(storage);
  SQUserPointer previous = nullptr;
  // A script can call the constructor again on the same instance; the block from the earlier call
  // is freed here, or it would leak.
  if (SQ_SUCCEEDED(sq_getinstanceup(v, 1, &previous, (SQUserPointer)&valueClass->decl)) && previous)
    ::operator delete(previous);
  sq_setinstanceup(v, 1, storage);
  sq_setreleasehook(v, 1, FreeValue);
  return 0;
}

SQInteger ValueGet(HSQUIRRELVM v) {
  const SQValueClass* valueClass = (const SQValueClass*)FreeVariable(v);
  char* value = (char*)ValueOf(v, 1, valueClass);
  const SQValueMember* member = FindValueMember(valueClass, Bind_GetString(v, 2));
  if (!value || !member) return sq_throwerror(v, "getInstanceVarInfo: Could not retrieve UserData");
  if (member->isFloat) {
    float stored;
    // The offset is in bytes, and memcpy reads the member without relying on alignment or on the
    // storage's real type.
    memcpy(&stored, value + member->offset, sizeof stored);
    sq_pushfloat(v, stored);
  } else {
    int32_t stored;
    memcpy(&stored, value + member->offset, sizeof stored);
    sq_pushinteger(v, stored);
  }
  return 1;
}

// Converts the new value to the member's own type and returns what was stored, not what was
// passed. Assigning 2.9 to an integer member stores and returns 2, and a string or bool, which the
// mask lets through, stores 0.
SQInteger ValueSet(HSQUIRRELVM v) {
  const SQValueClass* valueClass = (const SQValueClass*)FreeVariable(v);
  char* value = (char*)ValueOf(v, 1, valueClass);
  const SQValueMember* member = FindValueMember(valueClass, Bind_GetString(v, 2));
  if (!value || !member) return sq_throwerror(v, "getInstanceVarInfo: Could not retrieve UserData");
  if (member->isFloat) {
    float stored = Bind_GetFloat(v, 3);
    memcpy(value + member->offset, &stored, sizeof stored);
    sq_pushfloat(v, stored);
  } else {
    int32_t stored = Bind_GetInteger(v, 3);
    memcpy(value + member->offset, &stored, sizeof stored);
    sq_pushinteger(v, stored);
  }
  return 1;
}

}  // namespace

// Follows the same steps as Bind_CreateClass but without a base. The three natives carry
// valueClass as their free variable, so one set of functions serves every value type.
bool Bind_CreateValueClass(HSQUIRRELVM v, const SQValueClass* valueClass) {
  SQInteger top = sq_gettop(v);
  sq_pushroottable(v);
  sq_pushstring(v, valueClass->decl.name, -1);
  if (SQ_FAILED(sq_newclass(v, SQFalse))) {
    sq_settop(v, top);
    return false;
  }
  // The tag is the address of the embedded decl, not of valueClass; ValueOf and Bind_PushValue use
  // the same address.
  sq_settypetag(v, -1, (SQUserPointer)&valueClass->decl);
  PushNative(v, "constructor", ValueConstructor, 0, nullptr, valueClass);
  sq_newslot(v, -3, SQFalse);
  PushNative(v, "_get", ValueGet, SQ_MATCHTYPEMASKSTRING, "t|y|xs", valueClass);
  sq_newslot(v, -3, SQFalse);
  PushNative(v, "_set", ValueSet, SQ_MATCHTYPEMASKSTRING, "t|y|xsn|b|s|x", valueClass);
  sq_newslot(v, -3, SQFalse);
  RememberClass(v, &valueClass->decl);
  sq_newslot(v, -3, SQFalse);
  sq_settop(v, top);
  return true;
}

// Copies size bytes, so out must be at least that large; it is untouched when false is returned.
bool Bind_GetValue(HSQUIRRELVM v, SQInteger idx, const SQValueClass* valueClass, void* out) {
  void* value = ValueOf(v, idx, valueClass);
  if (!value) return false;
  memcpy(out, value, valueClass->size);
  return true;
}

SQInteger Bind_InvalidArgumentType(HSQUIRRELVM v) { return sq_throwerror(v, "GetInstance: Invalid argument type"); }

// Pushes a new instance holding its own copy, so later changes to value do not reach the script.
// On success the instance owns the storage and FreeValue releases it; on failure it is freed here,
// and deleting null is harmless when the allocation itself failed.
bool Bind_PushValue(HSQUIRRELVM v, const SQValueClass* valueClass, const void* value) {
  void* storage = ::operator new(valueClass->size, std::nothrow);
  if (!storage || !Bind_PushInstance(v, &valueClass->decl, storage, FreeValue)) {
    ::operator delete(storage);
    sq_throwerror(v, "Push(): could not create INSTANCE copy (check registration name)");
    return false;
  }
  // Overwrites the whole raw block, so construct is not needed, but the value type must be one
  // that can be copied byte by byte.
  memcpy(storage, value, valueClass->size);
  return true;
}
