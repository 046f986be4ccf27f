/* sqfuncproto.h - a compiled function: instructions, literals, nested
 * functions, free-variable descriptions and debug records (local variable
 * ranges and the line table). Produced by the compiler, shared by closures. */
#ifndef SQFUNCPROTO_H_
#define SQFUNCPROTO_H_

#include <vector>
#include "sqobject.h"
#include "sqopcodes.h"

enum SQOuterType { otLOCAL = 0, otOUTER = 1 };

struct SQOuterVar {
  SQObjectPtr _name;
  SQInteger _src; /* register in the parent (otLOCAL) or parent's outer index (otOUTER) */
  SQOuterType _type;
};

struct SQLocalVarInfo {
  SQObjectPtr _name;
  SQUnsignedInteger _start_op = 0;
  SQUnsignedInteger _end_op = 0;
  SQUnsignedInteger _pos = 0;
};

struct SQLineInfo {
  SQInteger _line;
  SQInteger _op;
};

struct SQFunctionProto : public SQCollectable {
  SQObjectPtr _sourcename;
  SQObjectPtr _name;
  std::vector<SQInstruction> _instructions;
  std::vector<SQObjectPtr> _literals;
  std::vector<SQObjectPtr> _functions;
  std::vector<SQObjectPtr> _parameters;
  std::vector<SQOuterVar> _outervalues;
  std::vector<SQLocalVarInfo> _localvarinfos;
  std::vector<SQLineInfo> _lineinfos;
  std::vector<SQInteger> _defaultparams; /* registers of the creating frame */
  SQInteger _stacksize = 0;
  bool _bgenerator = false;
  bool _varparams = false;
  /* the argument count a plain call passes straight in (no varargs, not a
   * generator), or -1; set by Seal() once the prototype is complete */
  SQInteger _fastargs = -1;
  void Seal() { _fastargs = (_varparams || _bgenerator) ? -1 : (SQInteger)_parameters.size(); }

  static SQFunctionProto *Create(SQSharedState *ss);
  ~SQFunctionProto() override;
  void Release() override;
  void Finalize() override;
  void EnumRefs(SQGCMarker &m) override;
  SQObjectType GetType() override { return OT_FUNCPROTO; }
  SQInteger GetLine(const SQInstruction *curr) const;
  SQInteger nparams() const { return (SQInteger)_parameters.size(); }
  const char *GetLocal(SQVM *v, SQUnsignedInteger stackbase, SQUnsignedInteger nseq, SQUnsignedInteger nop);
};

#endif
