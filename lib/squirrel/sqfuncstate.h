/* sqfuncstate.h - code generation state of one function being compiled:
 * register allocation (locals below, temporaries stacked above them),
 * literals, free variables, nested functions, jumps and debug records. */
#ifndef SQFUNCSTATE_H_
#define SQFUNCSTATE_H_

#include <vector>
#include "sqfuncproto.h"
#include "sqstate.h"

/* Gathers everything known about one function while it is compiled, until BuildProto turns it into
   a prototype. States form a tree: _parent is a plain back pointer used for name lookup, while
   _childstates owns the nested functions' states. Instructions are appended in order, and forward
   jumps are emitted first and completed by SetJump once the target position is known. */
struct SQFuncState {
  SQFuncState(SQSharedState *ss, SQFuncState *parent);
  ~SQFuncState();
  [[noreturn]] void Error(const char *msg);

  void AddInstruction(uint8_t op, SQInteger a = 0, SQInteger b = 0, SQInteger c = 0, SQInteger arg = 0);
  /* Index of the last emitted instruction, or -1 while there is none. */
  SQInteger GetCurrentPos() { return (SQInteger)_instructions.size() - 1; }
  SQInteger GetNextPos() { return (SQInteger)_instructions.size(); }
  /* The offset counts from the instruction after the jump: a jump at 3 to target 10 stores 6, and
     a jump to the next instruction stores 0. */
  void SetJump(SQInteger pos, SQInteger target) { _instructions[(size_t)pos].arg = (int32_t)(target - pos - 1); }
  SQInteger GetConstant(const SQObject &cons);
  SQInteger GetNumericConstant(SQInteger cons) { return GetConstant(SQObjectPtr(cons)); }

  SQInteger AllocStackPos();
  SQInteger PushTarget(SQInteger n = -1);
  SQInteger PopTarget();
  SQInteger TopTarget() { return _targetstack.back(); }
  /* A slot with a null name is a temporary, and a position past the top is not a local either. */
  bool IsLocal(SQInteger pos) const {
    return pos < (SQInteger)_vlocals.size() && sq_type(_vlocals[(size_t)pos]._name) != OT_NULL;
  }
  SQInteger PushLocalVariable(const SQObjectPtr &name);
  void SetStackSize(SQInteger n);
  SQInteger GetStackSize() const { return (SQInteger)_vlocals.size(); }
  /* The range includes register n itself. */
  bool HasCapturedAbove(SQInteger n) const;
  SQInteger GetLocalVariable(const SQObjectPtr &name);
  SQInteger GetOuterVariable(const SQObjectPtr &name);
  void AddParameter(const SQObjectPtr &name);
  void AddLineInfos(SQInteger line, bool lineop, bool force = false);
  SQFunctionProto *BuildProto();
  SQFuncState *PushChildState(SQSharedState *ss);
  void PopChildState();

  SQSharedState *_st;
  SQObjectPtr _name;
  SQObjectPtr _sourcename;
  std::vector<SQInstruction> _instructions;
  std::vector<SQLocalVarInfo> _vlocals;
  /* Must stay the same length as _vlocals, so code that pushes or pops one has to do the same to
     the other. */
  std::vector<bool> _captured;
  std::vector<SQLocalVarInfo> _localvarinfos;
  std::vector<SQInteger> _targetstack;
  std::vector<SQOuterVar> _outervalues;
  std::vector<SQLineInfo> _lineinfos;
  std::vector<SQObjectPtr> _functions;
  std::vector<SQObjectPtr> _parameters;
  std::vector<SQInteger> _defaultparams;
  std::vector<SQObjectPtr> _literalvals;
  SQObjectPtr _literals; /* table: literal value -> index */
  /* Highest slot count reached so far, not the current one; it does not fall when slots are
     released. */
  SQInteger _stacksize = 0;
  bool _varparams = false;
  bool _bgenerator = false;
  SQInteger _traps = 0;
  SQInteger _lastline = 0;
  SQInteger _returnexp = 0;
  SQFuncState *_parent;
  std::vector<SQFuncState *> _childstates;

  /* loops: pending break/continue jumps and the stack size at loop entry */
  struct LoopInfo {
    std::vector<SQInteger> breaks;
    std::vector<SQInteger> continues;
    SQInteger stacksize;
    SQInteger traps;
    bool isswitch;
  };
  std::vector<LoopInfo> _loops;
};

#endif
