/* sqopcodes.h - the instruction set. An instruction is eight bytes: the
 * opcode, three register operands and a 32-bit argument (literal index,
 * jump offset, immediate or a fourth register). Registers are frame slots. */
#ifndef SQOPCODES_H_
#define SQOPCODES_H_

#include <cstdint>

enum SQOpcode : uint8_t {
  OP_LINE, /* arg line: debug hook line event */
  OP_LOAD, /* a = literal[arg] */
  OP_LOADINT, /* a = arg */
  OP_LOADFLOAT, /* a = bits(arg) */
  OP_LOADNULLS, /* a .. a+arg-1 = null */
  OP_LOADBOOL, /* a = arg != 0 */
  OP_LOADROOT, /* a = root table */
  OP_MOVE, /* a = b */
  OP_GETK, /* a = b[literal[arg & 0xFFFFFF]]; c = 1: root fallback */
  OP_GET, /* a = b[c]; arg = 1: root fallback */
  OP_SET, /* b[c] = r(arg&0xFF); a = value; arg>>8 = 1: root fallback */
  OP_NEWSLOT, /* b[c] <- r(arg); a = value (a = 0xFF: no result) */
  OP_NEWSLOTA, /* class member: b = class, c = key, arg&0xFF = value, (arg>>8)&0xFF = attrs or 0xFF, bit16 static */
  OP_DELETE, /* a = delete b[c] */
  OP_PREPCALL, /* a = b[c], a+1 = b; arg = 1: root fallback */
  OP_PREPCALLK, /* a = b[literal[arg & 0xFFFFFF]], a+1 = b; c = 1: root fallback */
  OP_CALL, /* a = call b with c arguments starting at b+1 */
  OP_TAILCALL,
  OP_ARITH, /* a = b op c, arg = operator character; checked */
  OP_ADD,
  OP_SUB,
  OP_MUL,
  OP_DIV,
  OP_MOD, /* unchecked modulo: a left alone on a zero divisor or bad operands */
  OP_ADDI, /* a = b + arg */
  OP_BITW, /* a = b op c, arg = BW_* */
  OP_EQ,
  OP_NE, /* a = b == c */
  OP_CMP, /* a = b op c, arg = CMP_* */
  OP_EXISTS, /* a = b in c */
  OP_INSTANCEOF, /* a = b instanceof c */
  OP_NOT,
  OP_NEG,
  OP_BWNOT,
  OP_TYPEOF,
  OP_CLONE,
  OP_JMP, /* ip += arg */
  OP_JZ, /* if !a: ip += arg */
  OP_JNZ,
  OP_AND, /* if !b: a = b, ip += arg (keeps b when false) */
  OP_OR, /* if b: a = b, ip += arg */
  OP_JCMP, /* if !(b op c): ip += arg; a = CMP_* */
  OP_NEWTABLE, /* a = {} sized for arg slots */
  OP_NEWARRAY, /* a = [] reserved for arg */
  OP_APPENDARRAY, /* a.append(b) */
  OP_CLOSURE, /* a = closure of functions[arg]; b = 1: bound to a class being built (c) */
  OP_GETOUTER, /* a = outer[arg] */
  OP_SETOUTER, /* outer[arg] = b; a = value (0xFF: none) */
  OP_CLOSE, /* close outers at registers >= a */
  OP_RETURN, /* return a (a = 0xFF: null) */
  OP_YIELD, /* yield a (0xFF: null) */
  OP_RESUME, /* a = resume b */
  OP_FOREACH, /* b = container, b+1 key, b+2 val, b+3 iterator; jump arg at the end; a = key/val regs */
  OP_PUSHTRAP, /* catch target ip += arg, error into register a */
  OP_POPTRAP, /* pop arg traps */
  OP_THROW, /* throw a */
  OP_NEWCLASS, /* a = class extends b (0xFF none) with attributes c (0xFF none) */
  OP_GETBASE, /* a = base class of the running method */
  OP_MULK, /* a = b * arg (integer immediate) */
  OP_DIVK, /* a = b / arg, arg != 0 */
  OP_MODK, /* a = b % arg, arg != 0, unchecked like OP_MOD */
  OP_BITWK, /* a = b op (arg >> 8), op = arg & 0xFF */
  OP_JCMPK, /* compare b with the constant of the next word; if false ip += arg, else skip the word; a = CMP_* */
  OP_DATA, /* the constant word of OP_JCMPK: arg = integer or float bits, a = 1 for a float; never executed */
  OP_ARITHKF, /* a = b op float(arg bits), op = c ('+', '-' or '*') */
  OP_POSTFOREACH, /* after a generator step: if b is a dead generator, ip += arg */
  OP_LAST
};

enum SQCmpOp { CMP_G = 0, CMP_GE, CMP_L, CMP_LE, CMP_3W };
enum SQBitOp { BW_AND = 0, BW_OR, BW_XOR, BW_SHL, BW_SHR, BW_USHR };

struct SQInstruction {
  uint8_t op, a, b, c;
  int32_t arg;
};

#define SQ_NOREG 0xFF

#endif
