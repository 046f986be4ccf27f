/* sqfuncstate.cpp - register allocation and instruction emission for the
 * compiler, and the conversion of a finished function into a prototype. */
#include "sqfuncstate.h"
#include "sqlexer.h"
#include <cstring>
#include "sqtable.h"

// Registers are handed out as a stack: a slot's index in _vlocals is its register number,
// _captured runs parallel to it, and _stacksize keeps the peak. Temporaries are unnamed slots
// managed through PushTarget and PopTarget; named slots are locals and parameters. Names resolve
// locally first, then through GetOuterVariable, which climbs the parent chain and records a free
// variable at each level it passes. BuildProto copies the collected results into a prototype, so
// it has to run before PopChildState destroys the state.
SQFuncState::SQFuncState(SQSharedState *ss, SQFuncState *parent) : _st(ss), _parent(parent) {
  _literals = SQObjectPtr(SQTable::Create(ss, 0));
}

// Child states still pending when a thrown compile error unwinds are freed here, each deleting its
// own children in turn.
SQFuncState::~SQFuncState() {
  for (auto *c : _childstates) delete c;
}

void SQFuncState::Error(const char *msg) {
  SQCompileError e;
  snprintf(e.msg, sizeof(e.msg), "%s", msg);
  throw e;
}

// Equal constants share one index: the first gets 0, a different one gets 1, and the first again
// returns 0. The table maps value to index while _literalvals keeps the order.
SQInteger SQFuncState::GetConstant(const SQObject &cons) {
  SQObjectPtr val;
  if (!_table(_literals)->Get(cons, val)) {
    val = SQObjectPtr((SQInteger)_literalvals.size());
    _table(_literals)->NewSlot(cons, val);
    _literalvals.push_back(SQObjectPtr(cons));
    if (_literalvals.size() > 0x7FFFFF) Error("internal compiler error: too many literals");
  }
  return _integer(val);
}

// Operands a, b and c keep only their low 8 bits, so -1 is stored as 255.
void SQFuncState::AddInstruction(uint8_t op, SQInteger a, SQInteger b, SQInteger c, SQInteger arg) {
  SQInstruction i;
  i.op = op;
  i.a = (uint8_t)a;
  i.b = (uint8_t)b;
  i.c = (uint8_t)c;
  i.arg = (int32_t)arg;
  _instructions.push_back(i);
}

SQInteger SQFuncState::AllocStackPos() {
  SQInteger npos = (SQInteger)_vlocals.size();
  _vlocals.push_back(SQLocalVarInfo());
  _captured.push_back(false);
  if ((SQInteger)_vlocals.size() > _stacksize) {
    // 255 slots pass and the 256th throws, so register numbers fit the byte operands. Testing only
    // when the peak grows is enough, because smaller counts have already passed.
    if (_vlocals.size() > 255) Error("internal compiler error: too many locals");
    _stacksize = (SQInteger)_vlocals.size();
  }
  return npos;
}

// With -1 a fresh temporary is allocated; any other n directs the result into that existing
// register, such as a local's.
SQInteger SQFuncState::PushTarget(SQInteger n) {
  if (n != -1) {
    _targetstack.push_back(n);
    return n;
  }
  n = AllocStackPos();
  _targetstack.push_back(n);
  return n;
}

SQInteger SQFuncState::PopTarget() {
  SQInteger npos = _targetstack.back();
  _targetstack.pop_back();
  // Only an unnamed slot at the very top is released. Popping a local's register just removes it
  // from the target stack, and the local stays alive.
  if (npos == (SQInteger)_vlocals.size() - 1 && sq_type(_vlocals[(size_t)npos]._name) == OT_NULL) {
    _vlocals.pop_back();
    _captured.pop_back();
  }
  return npos;
}

SQInteger SQFuncState::PushLocalVariable(const SQObjectPtr &name) {
  SQInteger pos = (SQInteger)_vlocals.size();
  SQLocalVarInfo lvi;
  lvi._name = name;
  // This is the index of the next instruction to be emitted: after five instructions it is 5.
  lvi._start_op = (SQUnsignedInteger)(GetCurrentPos() + 1);
  lvi._pos = (SQUnsignedInteger)pos;
  _vlocals.push_back(lvi);
  _captured.push_back(false);
  if ((SQInteger)_vlocals.size() > _stacksize) {
    if (_vlocals.size() > 255) Error("internal compiler error: too many locals");
    _stacksize = (SQInteger)_vlocals.size();
  }
  return pos;
}

bool SQFuncState::HasCapturedAbove(SQInteger n) const {
  for (size_t i = (size_t)n; i < _captured.size(); i++)
    if (_captured[i]) return true;
  return false;
}

// Shrinks to n slots and never grows. Named slots get their end position and move to
// _localvarinfos; a local still on the stack when BuildProto runs leaves no debug record.
void SQFuncState::SetStackSize(SQInteger n) {
  while ((SQInteger)_vlocals.size() > n) {
    SQLocalVarInfo lvi = _vlocals.back();
    _vlocals.pop_back();
    _captured.pop_back();
    if (sq_type(lvi._name) != OT_NULL) {
      lvi._end_op = (SQUnsignedInteger)GetCurrentPos();
      _localvarinfos.push_back(lvi);
    }
  }
}

SQInteger SQFuncState::GetLocalVariable(const SQObjectPtr &name) {
  SQInteger locals = (SQInteger)_vlocals.size();
  // Searching from the top lets an inner declaration shadow an outer one of the same name.
  while (locals >= 1) {
    const SQLocalVarInfo &lvi = _vlocals[(size_t)locals - 1];
    if (sq_type(lvi._name) == OT_STRING && _string(lvi._name) == _string(name)) return locals - 1;
    locals--;
  }
  return -1;
}

// If x is register 2 of the grandparent, the parent records source 2 as otLOCAL at, say, index 0,
// and this function records source 0 as otOUTER. Returns -1, recording nothing, when no enclosing
// function has the name.
SQInteger SQFuncState::GetOuterVariable(const SQObjectPtr &name) {
  SQInteger outers = (SQInteger)_outervalues.size();
  for (SQInteger i = 0; i < outers; i++)
    if (_string(_outervalues[(size_t)i]._name) == _string(name)) return i;
  if (_parent) {
    SQInteger pos = _parent->GetLocalVariable(name);
    SQOuterVar ov;
    ov._name = name;
    if (pos == -1) {
      pos = _parent->GetOuterVariable(name);
      if (pos == -1) return -1;
      ov._type = otOUTER;
    } else {
      // Only the function owning the register marks it, which is what HasCapturedAbove later
      // reports.
      _parent->_captured[(size_t)pos] = true;
      ov._type = otLOCAL;
    }
    ov._src = pos;
    _outervalues.push_back(ov);
    return (SQInteger)_outervalues.size() - 1;
  }
  return -1;
}

void SQFuncState::AddParameter(const SQObjectPtr &name) {
  PushLocalVariable(name);
  _parameters.push_back(name);
}

void SQFuncState::AddLineInfos(SQInteger line, bool lineop, bool force) {
  if (_lastline != line || force) {
    SQLineInfo li;
    li._line = line;
    // Taken before OP_LINE is emitted, so the record points at that instruction itself. A forced
    // call on an unchanged line can emit OP_LINE again but adds no second record.
    li._op = GetCurrentPos() + 1;
    if (lineop) AddInstruction(OP_LINE, 0, 0, 0, line);
    if (_lastline != line) _lineinfos.push_back(li);
    _lastline = line;
  }
}

SQFunctionProto *SQFuncState::BuildProto() {
  SQFunctionProto *f = SQFunctionProto::Create(_st);
  f->_name = _name;
  f->_sourcename = _sourcename;
  f->_instructions = _instructions;
  f->_literals = _literalvals;
  f->_functions = _functions;
  f->_parameters = _parameters;
  f->_outervalues = _outervalues;
  f->_localvarinfos = _localvarinfos;
  f->_lineinfos = _lineinfos;
  f->_defaultparams = _defaultparams;
  f->_stacksize = _stacksize;
  f->_bgenerator = _bgenerator;
  f->_varparams = _varparams;
  // Seal reads the parameters and both flags, so it must follow their assignment.
  f->Seal();
  return f;
}

SQFuncState *SQFuncState::PushChildState(SQSharedState *ss) {
  SQFuncState *child = new SQFuncState(ss, this);
  _childstates.push_back(child);
  return child;
}

void SQFuncState::PopChildState() {
  SQFuncState *child = _childstates.back();
  delete child;
  _childstates.pop_back();
}
