/* sqverify.cpp - the verifier run on prototypes read from a closure stream:
 * register, literal, function, outer and jump operands must lie inside the
 * prototype, and exception traps must be pushed before they are popped. */
#include "sqverify.h"

#include <vector>

#include "sqfuncproto.h"
#include "sqopcodes.h"

namespace {

const SQInteger MAX_STACK = 256; /* registers are one byte wide */

struct Check {
  const SQFunctionProto *f;
  SQInteger ss, n;

  bool Reg(SQInteger r) const { return r >= 0 && r < ss; }
  bool RegOrNone(SQInteger r) const { return r == SQ_NOREG || Reg(r); }
  bool Lit(SQInteger k) const { return k >= 0 && k < (SQInteger)f->_literals.size(); }
  /* the ip has moved past the instruction when the offset is added */
  /* in 64 bits: a hostile offset must not overflow the sum it is judged by */
  bool Jump(SQInteger pc, SQInteger arg) const {
    const long long target = (long long)pc + 1 + arg;
    return target >= 0 && target < n;
  }
  static bool Cmp(SQInteger op) { return op >= CMP_G && op <= CMP_3W; }
  static bool Bitw(SQInteger op) { return op >= BW_AND && op <= BW_USHR; }
  static bool Arith(SQInteger op) { return op == '+' || op == '-' || op == '*' || op == '/' || op == '%'; }

  bool Instruction(SQInteger pc) const {
    const SQInstruction &i = f->_instructions[(size_t)pc];
    const SQInteger a = i.a, b = i.b, c = i.c, arg = i.arg;
    switch (i.op) {
      case OP_LINE:
      case OP_DATA: return true;
      case OP_LOAD: return Reg(a) && Lit(arg);
      case OP_LOADINT:
      case OP_LOADFLOAT:
      case OP_LOADBOOL:
      case OP_LOADROOT:
      case OP_NEWARRAY:
      case OP_GETBASE:
      case OP_THROW:
      case OP_CLOSE: return Reg(a);
      case OP_LOADNULLS: return Reg(a) && arg >= 0 && (long long)a + arg <= ss;
      case OP_MOVE:
      case OP_NOT:
      case OP_NEG:
      case OP_BWNOT:
      case OP_TYPEOF:
      case OP_CLONE:
      case OP_APPENDARRAY:
      case OP_ADDI:
      case OP_MULK:
      case OP_RESUME: return Reg(a) && Reg(b);
      case OP_DIVK:
      case OP_MODK: return Reg(a) && Reg(b) && arg != 0;
      case OP_BITWK: return Reg(a) && Reg(b) && Bitw(arg & 0xFF);
      case OP_ARITHKF: return Reg(a) && Reg(b) && (c == '+' || c == '-' || c == '*');
      case OP_GETK: return Reg(a) && Reg(b) && Lit(arg);
      case OP_PREPCALLK: return Reg(a) && Reg(a + 1) && Reg(b) && Lit(arg);
      case OP_PREPCALL: return Reg(a) && Reg(a + 1) && Reg(b) && Reg(c);
      case OP_GET:
      case OP_DELETE:
      case OP_ADD:
      case OP_SUB:
      case OP_MUL:
      case OP_DIV:
      case OP_MOD:
      case OP_EQ:
      case OP_NE:
      case OP_EXISTS:
      case OP_INSTANCEOF: return Reg(a) && Reg(b) && Reg(c);
      case OP_ARITH: return Reg(a) && Reg(b) && Reg(c) && Arith(arg);
      case OP_BITW: return Reg(a) && Reg(b) && Reg(c) && Bitw(arg);
      case OP_CMP: return Reg(a) && Reg(b) && Reg(c) && Cmp(arg);
      case OP_SET:
      case OP_NEWSLOT: return RegOrNone(a) && Reg(b) && Reg(c) && Reg(arg & 0xFF);
      case OP_NEWSLOTA: return Reg(b) && Reg(c) && Reg(arg & 0xFF) && RegOrNone((arg >> 8) & 0xFF);
      /* the arguments are b+1 .. b+c, the result goes to a */
      case OP_CALL:
      case OP_TAILCALL: return Reg(a) && Reg(b) && b + c < ss;
      case OP_JMP: return Jump(pc, arg);
      case OP_JZ:
      case OP_JNZ: return Reg(a) && Jump(pc, arg);
      case OP_AND:
      case OP_OR: return Reg(a) && Reg(b) && Jump(pc, arg);
      case OP_JCMP: return Cmp(a) && Reg(b) && Reg(c) && Jump(pc, arg);
      /* the constant sits in the next word, which a true comparison skips */
      case OP_JCMPK:
        return Cmp(a) && Reg(b) && Jump(pc, arg) && pc + 1 < n && f->_instructions[(size_t)pc + 1].op == OP_DATA;
      /* the table is sized up front: no more slots than instructions could fill */
      case OP_NEWTABLE: return Reg(a) && arg >= 0 && arg <= n;
      case OP_CLOSURE: return Reg(a) && arg >= 0 && arg < (SQInteger)f->_functions.size();
      case OP_GETOUTER: return Reg(a) && arg >= 0 && arg < (SQInteger)f->_outervalues.size();
      case OP_SETOUTER: return RegOrNone(a) && Reg(b) && arg >= 0 && arg < (SQInteger)f->_outervalues.size();
      case OP_RETURN:
      case OP_YIELD: return RegOrNone(a);
      /* container b; key, value and iterator at a, a+1, a+2 */
      case OP_FOREACH: return Reg(b) && Reg(a) && Reg(a + 2) && Jump(pc, arg);
      case OP_POSTFOREACH: return Reg(b) && Jump(pc, arg);
      case OP_PUSHTRAP: return Reg(a) && Jump(pc, arg);
      case OP_POPTRAP: return arg >= 0;
      case OP_NEWCLASS: return Reg(a) && RegOrNone(b) && RegOrNone(c);
      default: return false;
    }
  }

  /* Trap depth at every reachable instruction: it must be the same along every
   * path, and a pop may not take more traps than this frame pushed. */
  bool Traps() const {
    std::vector<SQInteger> depth((size_t)n, -1);
    std::vector<SQInteger> work;
    auto reach = [&](SQInteger pc, SQInteger d) {
      if (depth[(size_t)pc] == -1) {
        depth[(size_t)pc] = d;
        work.push_back(pc);
        return true;
      }
      return depth[(size_t)pc] == d;
    };
    reach(0, 0);
    while (!work.empty()) {
      SQInteger pc = work.back();
      work.pop_back();
      const SQInstruction &i = f->_instructions[(size_t)pc];
      SQInteger d = depth[(size_t)pc], next = d;
      bool falls = true;
      switch (i.op) {
        case OP_RETURN:
        case OP_THROW: falls = false; break;
        case OP_JMP:
          falls = false;
          if (!reach(pc + 1 + i.arg, d)) return false;
          break;
        case OP_JZ:
        case OP_JNZ:
        case OP_AND:
        case OP_OR:
        case OP_JCMP:
        case OP_FOREACH:
        case OP_POSTFOREACH:
          if (!reach(pc + 1 + i.arg, d)) return false;
          break;
        case OP_JCMPK:
          if (!reach(pc + 1 + i.arg, d)) return false;
          falls = false;
          if (pc + 2 >= n || !reach(pc + 2, d)) return false;
          break;
        case OP_PUSHTRAP:
          if (!reach(pc + 1 + i.arg, d)) return false;
          next = d + 1;
          break;
        case OP_POPTRAP:
          if (i.arg > d) return false;
          next = d - i.arg;
          break;
        default: break;
      }
      /* running off the end of the instructions */
      if (falls && (pc + 1 >= n || !reach(pc + 1, next))) return false;
    }
    return true;
  }
};

}  // namespace

bool sq_verifyproto(const SQFunctionProto *f, const SQFunctionProto *parent) {
  Check k{f, f->_stacksize, (SQInteger)f->_instructions.size()};
  if (k.ss > MAX_STACK || k.n == 0) return false;
  /* the frame holds this and the parameters; defaults fill the last of them */
  SQInteger np = f->nparams();
  if (np < 1 || np > k.ss || (SQInteger)f->_defaultparams.size() > np) return false;
  for (SQInteger pc = 0; pc < k.n; pc++)
    if (!k.Instruction(pc)) return false;
  if (!k.Traps()) return false;
  /* outers and defaults are taken from the creating frame when the closure is made */
  if (!parent && !f->_outervalues.empty()) return false;
  for (const SQOuterVar &ov : f->_outervalues) {
    SQInteger lim = ov._type == otLOCAL ? parent->_stacksize : (SQInteger)parent->_outervalues.size();
    if (ov._src < 0 || ov._src >= lim) return false;
  }
  for (SQInteger dp : f->_defaultparams)
    if (!parent || dp < 0 || dp >= parent->_stacksize) return false;
  for (const SQObjectPtr &fn : f->_functions)
    if (sq_type_raw(fn) != OT_FUNCPROTO || !sq_verifyproto(_funcproto(fn), f)) return false;
  return true;
}
