// The binding layer between the server and its script virtual machines:
// class declaration records, native instances that wrap server records,
// value-type classes, read-only integer constants and argument reads. Every
// function works on the VM it is given (the VM a native was called with);
// nothing global names a "current" VM.
#ifndef SCRIPT_BINDING_H
#define SCRIPT_BINDING_H

#include <stddef.h>

#include "squirrel.h"

// One row of a class's member table: name, native, parameter count for the
// VM's check (this included; 0 = none, -n = at least n) and type mask. The
// table ends with a row whose name is null.
struct SQClassMember {
  const char* name;
  SQFUNCTION func;
  SQInteger params;
  const char* mask;
};

// The static declaration of a script class. Its address is the class's type
// tag: every instance carries it and Bind_GetInstance accepts only
// instances that do.
struct SQClassDecl {
  const char* name;
  const char* base;
  const SQClassMember* members;
  void* end;
};

// Creates the class in v's root table from its declaration (and keeps it in
// the registry, where instance pushes find it even when a script replaces
// the global name). False, with the stack restored, when a base is missing.
bool Bind_CreateClass(HSQUIRRELVM v, const SQClassDecl* decl);

// The `_typeof` member shared by every declared class: the class's name.
SQInteger Bind_TypeOf(HSQUIRRELVM v);

// Pushes a new instance of decl's class wrapping pointer, with the release
// hook (null: none); no constructor runs. False with nothing pushed when the
// class is not registered in v.
bool Bind_PushInstance(HSQUIRRELVM v, const SQClassDecl* decl, void* pointer, SQRELEASEHOOK hook);
// The wrapped pointer of the instance at idx when it is of decl's class (or
// derived from it); null otherwise, also for an instance wrapping nothing.
void* Bind_GetInstance(HSQUIRRELVM v, SQInteger idx, const SQClassDecl* decl);
// The script error of a self or operand of the wrong class.
SQInteger Bind_InvalidInstance(HSQUIRRELVM v);
// The script API's misuse errors, worded with the class or function name:
// "'self' is not an instance of Player", "'name' is not a member of Player",
// "Error in 'BigMessage()' - Invalid number of arguments".
SQInteger Bind_SelfIsNotAnInstance(HSQUIRRELVM v, const SQClassDecl* decl);
SQInteger Bind_NotAMember(HSQUIRRELVM v, const SQClassDecl* decl, const char* member);
SQInteger Bind_WrongArgumentCount(HSQUIRRELVM v, const char* function);

// Argument reads with the binding's conversions: an integer read truncates a
// float and reads 0 for anything else; a float read converts an integer and
// reads 0.0 otherwise; a bool read is false for anything but a bool; a string
// read is null for a non-string. Indexes outside 1..top read as absent.
SQInteger Bind_GetInteger(HSQUIRRELVM v, SQInteger idx);
SQFloat Bind_GetFloat(HSQUIRRELVM v, SQInteger idx);
bool Bind_GetBool(HSQUIRRELVM v, SQInteger idx);
const SQChar* Bind_GetString(HSQUIRRELVM v, SQInteger idx);
// The value's type, or -1 outside 1..top.
SQInteger Bind_GetType(HSQUIRRELVM v, SQInteger idx);

// A global function in v's root table. With params n > 0 the VM checks n + 1
// parameters against "t" + mask (the root table as this); with 0 the
// function checks its own arguments.
void Script_RegisterFunction(HSQUIRRELVM v, SQFUNCTION func, const char* name, SQInteger params, const char* mask);
// Every row of a table ended by a row whose name is null.
void Bind_RegisterFunctions(HSQUIRRELVM v, const SQRegFunction* table);

// Integer constants read like globals and refused on assignment, served by a
// delegate of the root table. The groups array ends with a null group, each
// group with a row whose name is null. The same tables serve every VM.
struct SQScriptConstant {
  const char* name;
  SQInteger value;
};
void Bind_RegisterConstants(HSQUIRRELVM v, const SQScriptConstant* const* groups);
// A constant's value by exact name; false when there is none.
bool Bind_FindConstant(const SQScriptConstant* const* groups, const char* name, SQInteger* value);

// Value types (Vector2D, VectorScreen, Colour): a class whose instances own a
// plain C++ value; the members are served by `_get`/`_set`, the constructor
// makes the default value and ignores its arguments.
struct SQValueMember {
  const char* name;
  bool isFloat;
  size_t offset;
};
struct SQValueClass {
  SQClassDecl decl;  // its address is the class's type tag
  size_t size;
  void (*construct)(void* storage);
  const SQValueMember* members;  // ended by a row whose name is null
};
bool Bind_CreateValueClass(HSQUIRRELVM v, const SQValueClass* valueClass);
// Copies the value of the instance at idx into out; false when it is not an
// instance of that class holding a value (the caller then raises
// Bind_InvalidArgumentType).
bool Bind_GetValue(HSQUIRRELVM v, SQInteger idx, const SQValueClass* valueClass, void* out);
SQInteger Bind_InvalidArgumentType(HSQUIRRELVM v);
// Pushes a new instance holding a copy of value (the class's constructor
// runs first). False with the script error set and nothing pushed when the
// class cannot be instantiated.
bool Bind_PushValue(HSQUIRRELVM v, const SQValueClass* valueClass, const void* value);

#endif
