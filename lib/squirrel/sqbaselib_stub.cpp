/* sqbaselib_stub.cpp - empty base library so the VM links before the real
 * one exists. Deleted when sqbaselib.cpp lands. */
#include "sqbaselib.h"

void sq_base_register(HSQUIRRELVM) {}

#define SQ_EMPTY_FUNCZ(name) const SQRegFunction name[] = {{nullptr, nullptr, 0, nullptr}};
SQ_EMPTY_FUNCZ(sq_table_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_array_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_string_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_number_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_closure_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_generator_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_thread_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_class_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_instance_default_delegate_funcz)
SQ_EMPTY_FUNCZ(sq_weakref_default_delegate_funcz)
