/* sqbaselib.h - the base library: global functions and the default delegates.
 * sq_open builds each type's default delegate table from these arrays and then
 * registers the global functions into the new VM's root table. */
#ifndef SQBASELIB_H_
#define SQBASELIB_H_

#include "squirrel.h"

void sq_base_register(HSQUIRRELVM v); /* the global functions, into the root table */

/* each array ends with a record whose name is NULL */
extern const SQRegFunction sq_table_default_delegate_funcz[], sq_array_default_delegate_funcz[],
    sq_string_default_delegate_funcz[], sq_number_default_delegate_funcz[], sq_closure_default_delegate_funcz[],
    sq_generator_default_delegate_funcz[], sq_thread_default_delegate_funcz[], sq_class_default_delegate_funcz[],
    sq_instance_default_delegate_funcz[], sq_weakref_default_delegate_funcz[];

#endif
