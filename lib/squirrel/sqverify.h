/* sqverify.h - checks a loaded function prototype before it may run: every
 * instruction's opcode and operands against the prototype's own limits. */
#ifndef SQVERIFY_H_
#define SQVERIFY_H_

struct SQFunctionProto;

/* True when f and its nested prototypes are safe to run. parent is the
 * prototype whose closure instruction creates f (null for the top level). */
bool sq_verifyproto(const SQFunctionProto *f, const SQFunctionProto *parent);

#endif
