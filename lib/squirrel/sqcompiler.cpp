/* sqcompiler.cpp - the parser: a single pass over the tokens that emits
 * bytecode through SQFuncState. Expression results live in target
 * registers stacked above the locals; a field access stays pending (object
 * and key in registers, or a literal key) until it is read, assigned, called
 * or deleted, so each form gets its own instruction. */
#include <cstdarg>
#include <cstring>
#include "sqcompiler.h"
#include "sqclosure.h"
#include "sqfuncstate.h"
#include "sqlexer.h"
#include "sqtable.h"
#include "sqvm.h"

// Parses a script by recursive descent and emits code while it reads, with no syntax tree in
// between. sqc_compile runs one SQCompiler; its statement and expression methods start with their
// first token in _token and stop on the first token after them. They share the target stack in
// _fs, which says which registers hold the operands, and _es, which says what kind of expression
// is on top of it. Forward jumps are emitted without a target and patched by SetJump once it is
// known. An error is thrown as SQCompileError and caught in Compile.
#define SQ_MAX_COMPILER_DEPTH 400

// Tells what the parsed expression left on the target stack. EXPR is a finished value, LOCAL is
// the variable's own register, OUTER is a register holding a copy of the captured variable, BASE
// is the result of OP_GETBASE, and OBJECT is an access not carried out yet.
enum SQExpType { EXPR = 1, OBJECT, BASE, LOCAL, OUTER };

// State of the expression being parsed. Methods that parse a subexpression save _es in a local
// variable, reset it and put it back, so an inner expression does not change how the outer one is
// treated.
struct SQExpState {
  SQExpType etype = EXPR;
  // The register for LOCAL and BASE, but the index of the captured variable for OUTER, where
  // OP_SETOUTER needs it.
  SQInteger epos = -1;
  // When set, PrefixedExpr leaves a final access unread if an assignment operator follows, so that
  // Expression can write to it.
  bool donot_get = false;
  SQInteger keylit = -1; /* OBJECT with a literal key: the key is not in a register */
  bool isbase = false; /* OBJECT reached through `base` */
};

struct SQCompiler {
  SQCompiler(SQVM *v, SQLEXREADFUNC rg, SQUserPointer up, const char *sourcename, bool lineinfo)
      : _lex(rg, up), _vm(v), _st(v->_sharedstate), _lineinfo(lineinfo) {
    _sourcename = sqs_str(_st, sourcename ? sourcename : "");
  }

  // Formats the message, cut to the size of the buffer, and throws. It does not return, which is
  // why callers can use it as the last statement of a switch case.
  [[noreturn]] void Error(const char *fmt, ...) {
    SQCompileError e;
    va_list vl;
    va_start(vl, fmt);
    vsnprintf(e.msg, sizeof(e.msg), fmt, vl);
    va_end(vl);
    throw e;
  }

  void Lex() { _token = _lex.Lex(); }

  // Checks the current token, moves past it and returns its value; for punctuation and keywords
  // the result is null. The value is taken before Lex, because _lex holds the text and number of
  // the current token.
  SQObjectPtr Expect(SQInteger tok) {
    if (_token != tok) {
      if (_token == TK_CONSTRUCTOR && tok == TK_IDENTIFIER) {
        /* `constructor` is accepted where an identifier is expected */
      } else {
        // Tokens up to 255 are their own character and can be printed with %c. The larger ones
        // need a name.
        if (tok > 255) {
          const char *etypename;
          switch (tok) {
            case TK_IDENTIFIER: etypename = "IDENTIFIER"; break;
            case TK_STRING_LITERAL: etypename = "STRING_LITERAL"; break;
            case TK_INTEGER: etypename = "INTEGER"; break;
            case TK_FLOAT: etypename = "FLOAT"; break;
            default: etypename = _lex.Tok2Str(tok); break;
          }
          Error("expected '%s'", etypename ? etypename : "?");
        }
        Error("expected '%c'", (int)tok);
      }
    }
    SQObjectPtr ret;
    switch (tok) {
      case TK_IDENTIFIER:
        ret = _token == TK_CONSTRUCTOR ? _st->_constructorstr
                                       : sqs_str(_st, _lex._svalue.data(), (SQInteger)_lex._svalue.size());
        break;
      case TK_STRING_LITERAL: ret = sqs_str(_st, _lex._svalue.data(), (SQInteger)_lex._svalue.size()); break;
      case TK_INTEGER: ret = SQObjectPtr(_lex._nvalue); break;
      case TK_FLOAT: ret = SQObjectPtr(_lex._fvalue); break;
    }
    Lex();
    return ret;
  }

  bool IsEndOfStatement() { return _lex._newline || _token == SQ_EOB || _token == '}' || _token == ';'; }
  // Consumes a semicolon but not the other terminators: a closing brace is left for the block that
  // waits for it.
  void OptionalSemicolon() {
    if (_token == ';') {
      Lex();
      return;
    }
    if (!IsEndOfStatement()) Error("end of statement expected (; or lf)");
  }

  // Compiles the whole source as a function named main with the parameters this and vargv. On
  // success o receives the prototype. On failure o is left alone, the message goes to _lasterror
  // and the result is false.
  bool Compile(SQObjectPtr &o) {
    SQFuncState funcstate(_st, nullptr);
    funcstate._name = sqs_str(_st, "main");
    _fs = &funcstate;
    _fs->AddParameter(_st->_thisstr);
    _fs->AddParameter(_st->_vargvstr);
    _fs->_varparams = true;
    _fs->_sourcename = _sourcename;
    // The size with just the two parameters in place. Going back to it before the final return
    // drops the locals declared at the top level, and going to 0 drops the parameters before the
    // prototype is built.
    SQInteger stacksize = _fs->GetStackSize();
    try {
      Lex();
      // A stray closing brace does not end this loop: it reaches Factor as the start of an
      // expression and fails there.
      while (_token > 0) {
        Statement();
        if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
      }
      _fs->SetStackSize(stacksize);
      _fs->AddLineInfos(_lex._currentline, _lineinfo, true);
      _fs->AddInstruction(OP_RETURN, SQ_NOREG);
      _fs->SetStackSize(0);
      o = SQObjectPtr(_fs->BuildProto());
    } catch (SQCompileError &e) {
      // The handler is called only if the caller asked for it, but _lasterror below is set in both
      // cases.
      if (_st->_compilererrorhandler && _raiseerror) {
        _st->_compilererrorhandler(_vm, e.msg, sq_type(_sourcename) == OT_STRING ? _stringval(_sourcename) : "unknown",
                                   _lex._currentline, _lex._currentcolumn);
      }
      _vm->_lasterror = sqs_str(_st, e.msg);
      return false;
    }
    return true;
  }

  void Statements() {
    // Stopping at case and default as well lets SwitchStatement use this for its bodies. At the
    // end of the input the loop does not stop; Statement then fails because no expression follows.
    while (_token != '}' && _token != TK_DEFAULT && _token != TK_CASE) {
      Statement();
      if (_lex._prevtoken != '}' && _lex._prevtoken != ';') OptionalSemicolon();
    }
  }

  SQInteger BeginScope() { return _fs->GetStackSize(); }
  // Takes the size that BeginScope returned. The test for captured variables must come before
  // SetStackSize, which drops the locals it asks about. OP_CLOSE is emitted only if one of them
  // was captured by a closure.
  void EndScope(SQInteger stacksize) {
    if (_fs->GetStackSize() != stacksize) {
      if (_fs->HasCapturedAbove(stacksize)) _fs->AddInstruction(OP_CLOSE, stacksize);
      _fs->SetStackSize(stacksize);
    }
  }

  /* Bounds the recursion of the parser so hostile sources cannot exhaust
   * the C stack. */
  struct DepthGuard {
    SQCompiler *c;
    explicit DepthGuard(SQCompiler *cc) : c(cc) {
      // Statement, Expression and PrefixedExpr each add a level. A literal as a statement uses 3
      // and every pair of parentheses around it 2 more, so 198 pairs reach 399 and pass, while 199
      // reach 401 and fail.
      if (++c->_depth > SQ_MAX_COMPILER_DEPTH) c->Error("too many nested expressions or statements");
    }
    ~DepthGuard() { c->_depth--; }
  };

  void Statement() {
    DepthGuard dg(this);
    // Recorded before the statement emits code, so the instructions that follow belong to its
    // line.
    _fs->AddLineInfos(_lex._currentline, _lineinfo);
    switch (_token) {
      case ';': Lex(); break;
      case TK_IF: IfStatement(); break;
      case TK_WHILE: WhileStatement(); break;
      case TK_DO: DoWhileStatement(); break;
      case TK_FOR: ForStatement(); break;
      case TK_FOREACH: ForEachStatement(); break;
      case TK_SWITCH: SwitchStatement(); break;
      case TK_LOCAL: LocalDeclStatement(); break;
      case TK_RETURN:
      case TK_YIELD: {
        bool isret = _token == TK_RETURN;
        // A single yield turns the whole function into a generator.
        if (!isret) _fs->_bgenerator = true;
        Lex();
        if (!IsEndOfStatement()) {
          SQInteger retexp = _fs->GetNextPos();
          CommaExpr();
          SQInteger arg = _fs->PopTarget();
          // A returned call becomes a tail call if it was the last thing emitted. That needs no
          // open try block, whose frame must survive for the catch, and a parent function, so not
          // the main chunk. The position test makes sure that the last instruction belongs to this
          // expression: `return x` after a call emits nothing, and the earlier call must stay as
          // it is.
          if (isret && _fs->_traps == 0 && _fs->_parent && _fs->GetCurrentPos() >= retexp) {
            SQInstruction &last = _fs->_instructions.back();
            if (last.op == OP_CALL && last.a == arg) last.op = OP_TAILCALL;
          }
          _fs->AddInstruction(isret ? OP_RETURN : OP_YIELD, arg);
        } else {
          _fs->AddInstruction(isret ? OP_RETURN : OP_YIELD, SQ_NOREG);
        }
        break;
      }
      case TK_BREAK: {
        // Takes the innermost entry, loop or switch. The continue case below passes over the
        // switch entries, so inside a switch it acts on the loop around it.
        SQInteger i = (SQInteger)_fs->_loops.size() - 1;
        if (i < 0) Error("'break' has to be in a loop block");
        LeaveLoopScopes(_fs->_loops[(size_t)i]);
        _fs->AddInstruction(OP_JMP);
        // The jump has no target yet. EndLoop patches the recorded positions when the end of the
        // loop is known.
        _fs->_loops[(size_t)i].breaks.push_back(_fs->GetCurrentPos());
        Lex();
        break;
      }
      case TK_CONTINUE: {
        SQInteger i = (SQInteger)_fs->_loops.size() - 1;
        while (i >= 0 && _fs->_loops[(size_t)i].isswitch) i--;
        if (i < 0) Error("'continue' has to be in a loop block");
        LeaveLoopScopes(_fs->_loops[(size_t)i]);
        _fs->AddInstruction(OP_JMP);
        _fs->_loops[(size_t)i].continues.push_back(_fs->GetCurrentPos());
        Lex();
        break;
      }
      case TK_FUNCTION: FunctionStatement(); break;
      case TK_CLASS: ClassStatement(); break;
      case TK_ENUM: EnumStatement(); break;
      case '{': {
        SQInteger s = BeginScope();
        Lex();
        Statements();
        Expect('}');
        EndScope(s);
        break;
      }
      case TK_TRY: TryCatchStatement(); break;
      case TK_THROW:
        Lex();
        CommaExpr();
        _fs->AddInstruction(OP_THROW, _fs->PopTarget());
        break;
      case TK_CONST: {
        Lex();
        SQObjectPtr id = Expect(TK_IDENTIFIER);
        Expect('=');
        SQObjectPtr val = ExpectScalar();
        // Emits no code. The constant goes into a table of the shared state, not into the current
        // scope, so it outlives the block it was declared in. Factor finds it there from this
        // point on.
        _table(_st->_consts)->NewSlot(id, val);
        break;
      }
      default:
        CommaExpr();
        DiscardValue();
        break;
    }
  }

  /* break/continue leave the scopes opened inside the loop: close their
   * captured variables and pop the try blocks entered since. */
  void LeaveLoopScopes(SQFuncState::LoopInfo &li) {
    if (_fs->HasCapturedAbove(li.stacksize)) _fs->AddInstruction(OP_CLOSE, li.stacksize);
    // One instruction pops all try blocks entered since the loop began: with 3 open now and 1 at
    // the start, the count is 2. _traps itself stays unchanged, because the code after the break
    // is still compiled inside those blocks.
    if (_fs->_traps - li.traps > 0) _fs->AddInstruction(OP_POPTRAP, 0, 0, 0, _fs->_traps - li.traps);
  }

  // Records the stack size and the open try blocks that break and continue must return to.
  // Registers taken before this call stay in use for the whole loop.
  void BeginLoop(bool isswitch) {
    SQFuncState::LoopInfo li;
    li.stacksize = _fs->GetStackSize();
    li.traps = _fs->_traps;
    li.isswitch = isswitch;
    _fs->_loops.push_back(li);
  }
  // Must be called when the next instruction is the first one after the loop, because the breaks
  // are sent there. The continue target is passed in, since its place differs from loop to loop.
  void EndLoop(SQInteger continuetarget) {
    SQFuncState::LoopInfo li = _fs->_loops.back();
    _fs->_loops.pop_back();
    for (SQInteger p : li.breaks) _fs->SetJump(p, _fs->GetNextPos());
    for (SQInteger p : li.continues) _fs->SetJump(p, continuetarget);
  }

  /* Pops the condition and emits "jump if false"; a comparison computed just
   * before becomes one compare-and-jump. Returns the jump's position. */
  SQInteger CondJump() {
    SQInteger cond = _fs->PopTarget();
    size_t n = _fs->_instructions.size();
    if (n >= 2) {
      /* `x op constant`: compare with the constant word that follows, no load */
      SQInstruction &ld = _fs->_instructions[n - 2];
      SQInstruction &cmp = _fs->_instructions[n - 1];
      // Both instructions are rewritten, so several things must hold. The right operand is a
      // literal just loaded into a temporary, the result is a temporary needed for this test
      // alone, and the three-way form is left out because it gives a number. No jump may land on
      // the second word, which becomes data, nor behind the pair, where the jump would be missing.
      if (cmp.op == OP_CMP && cmp.a == cond && cmp.arg != CMP_3W && !_fs->IsLocal(cond) &&
          (ld.op == OP_LOADINT || ld.op == OP_LOADFLOAT) && ld.a == cmp.c && cmp.b != cmp.c && !_fs->IsLocal(ld.a) &&
          _lastjumptarget_ok() && !JumpTargets(n - 1)) {
        // For `x < 5` with x in register 2, the load and the compare become JCMPK with the
        // comparison kind in a and 2 in b, followed by a data word holding 5. Two words are needed
        // because arg of the first must take the jump offset.
        SQInstruction jk, data;
        jk.op = OP_JCMPK;
        jk.a = (uint8_t)cmp.arg;
        jk.b = cmp.b;
        jk.c = 0;
        jk.arg = 0;
        data.op = OP_DATA;
        data.a = ld.op == OP_LOADFLOAT ? 1 : 0;
        data.b = 0;
        data.c = 0;
        data.arg = ld.arg;
        // ld and cmp are references into the instruction list, so they are overwritten last, after
        // jk and data have copied what they need.
        ld = jk;
        cmp = data;
        return (SQInteger)n - 2;
      }
    }
    if (!_fs->_instructions.empty()) {
      SQInstruction &last = _fs->_instructions.back();
      if (last.op == OP_CMP && last.a == cond && last.arg != CMP_3W && !_fs->IsLocal(cond) && _lastjumptarget_ok()) {
        // With both operands in registers the compare turns into the jump itself. The comparison
        // kind moves from arg to a, which frees arg for the offset.
        last.op = OP_JCMP;
        last.a = (uint8_t)last.arg;
        last.arg = 0;
        return _fs->GetCurrentPos();
      }
    }
    _fs->AddInstruction(OP_JZ, cond);
    return _fs->GetCurrentPos();
  }

  /* Drops an expression statement's value; `x++` then needs no copy of x. */
  void DiscardValue() {
    SQInteger t = _fs->PopTarget();
    size_t n = _fs->_instructions.size();
    if (n >= 2 && !_fs->IsLocal(t)) {
      SQInstruction &mv = _fs->_instructions[n - 2];
      SQInstruction &inc = _fs->_instructions[n - 1];
      // This is the pair that PostIncDec emits for a local. With x in register 2 it is MOVE 3,2
      // and ADDI 2,2, and since nobody reads register 3 just the addition is kept.
      if (mv.op == OP_MOVE && mv.a == t && inc.op == OP_ADDI && inc.a == mv.b && inc.b == mv.b) {
        mv = inc;
        _fs->_instructions.pop_back();
      }
    }
  }

  void IfStatement() {
    Lex();
    Expect('(');
    CommaExpr();
    Expect(')');
    SQInteger jnepos = CondJump();
    SQInteger s = BeginScope();
    Statement();
    // Takes the semicolon in `if (a) b; else c`, so that the test below finds the else.
    if (_token != '}' && _token != TK_ELSE) OptionalSemicolon();
    EndScope(s);
    if (_token == TK_ELSE) {
      // The jump over the else part is emitted before the false jump is patched, so that a false
      // condition lands behind it, on the first instruction of the else part.
      _fs->AddInstruction(OP_JMP);
      SQInteger jmppos = _fs->GetCurrentPos();
      _fs->SetJump(jnepos, _fs->GetNextPos());
      Lex();
      s = BeginScope();
      Statement();
      OptionalSemicolon();
      EndScope(s);
      _fs->SetJump(jmppos, _fs->GetNextPos());
    } else {
      _fs->SetJump(jnepos, _fs->GetNextPos());
    }
  }

  void WhileStatement() {
    Lex();
    // Taken before the condition is compiled, so both the jump back and continue evaluate the
    // condition again.
    SQInteger jmptrg = _fs->GetNextPos();
    Expect('(');
    CommaExpr();
    Expect(')');
    BeginLoop(false);
    SQInteger jzpos = CondJump();
    SQInteger s = BeginScope();
    Statement();
    EndScope(s);
    _fs->AddInstruction(OP_JMP);
    _fs->SetJump(_fs->GetCurrentPos(), jmptrg);
    _fs->SetJump(jzpos, _fs->GetNextPos());
    EndLoop(jmptrg);
  }

  void DoWhileStatement() {
    Lex();
    SQInteger jmptrg = _fs->GetNextPos();
    BeginLoop(false);
    SQInteger s = BeginScope();
    Statement();
    EndScope(s);
    Expect(TK_WHILE);
    // Continue has to reach the condition, whose position is known only after the body has been
    // compiled. That is why the target is handed to EndLoop at the end and not recorded by
    // BeginLoop.
    SQInteger continuetrg = _fs->GetNextPos();
    Expect('(');
    CommaExpr();
    Expect(')');
    _fs->AddInstruction(OP_JNZ, _fs->PopTarget());
    _fs->SetJump(_fs->GetCurrentPos(), jmptrg);
    EndLoop(continuetrg);
  }

  void ForStatement() {
    Lex();
    SQInteger s = BeginScope();
    Expect('(');
    if (_token == TK_LOCAL)
      LocalDeclStatement();
    else if (_token != ';') {
      CommaExpr();
      _fs->PopTarget();
    }
    Expect(';');
    // Start of the condition, to which the loop returns after the step. If the condition is left
    // out, this is where the body starts.
    SQInteger jmppos = _fs->GetNextPos();
    SQInteger jzpos = -1;
    if (_token != ';') {
      CommaExpr();
      jzpos = CondJump();
    }
    Expect(';');
    SQInteger expstart = _fs->GetNextPos();
    if (_token != ')') {
      CommaExpr();
      DiscardValue();
    }
    Expect(')');
    // The step is written before the body but has to run after it, so its instructions are cut out
    // here and appended once the body is compiled. Jumps inside it stay correct because their
    // offsets are relative and the block moves as a whole.
    std::vector<SQInstruction> step(_fs->_instructions.begin() + expstart, _fs->_instructions.end());
    _fs->_instructions.resize((size_t)expstart);
    BeginLoop(false);
    Statement();
    SQInteger continuetrg = _fs->GetNextPos();
    for (auto &i : step) _fs->_instructions.push_back(i);
    _fs->AddInstruction(OP_JMP);
    _fs->SetJump(_fs->GetCurrentPos(), jmppos);
    if (jzpos > 0) _fs->SetJump(jzpos, _fs->GetNextPos());
    EndLoop(continuetrg);
    // Must come after EndLoop. The loop variable was declared before BeginLoop, so a break does
    // not close it; the break lands in front of the OP_CLOSE emitted here.
    EndScope(s);
  }

  // The container stays in a target register, followed by three consecutive locals for index,
  // value and iterator. Each round starts at OP_FOREACH, and both OP_FOREACH and OP_POSTFOREACH
  // get the end of the loop as their jump target.
  void ForEachStatement() {
    SQObjectPtr idxname, valname;
    Lex();
    Expect('(');
    valname = Expect(TK_IDENTIFIER);
    if (_token == ',') {
      idxname = valname;
      Lex();
      valname = Expect(TK_IDENTIFIER);
    } else {
      // The index register is needed even if the script names just a value. The placeholder
      // contains '@', which the parser treats as the start of a lambda, so it does not clash with
      // a script variable.
      idxname = sqs_str(_st, "@INDEX@");
    }
    Expect(TK_IN);
    SQInteger s = BeginScope();
    // Compiled before the loop names are declared, so in `foreach (x in x)` the container is the
    // outer x.
    Expression();
    Expect(')');
    /* the hidden iterator keeps its debug record only when the container is a
     * plain local; for any other container the record is dropped, as in 3.0.4 */
    bool plainlocal = _fs->IsLocal(_fs->TopTarget());
    // Copies a local container into a temporary, so that assigning to that variable in the body
    // does not change what is being iterated. The test above must come first, since afterwards the
    // target is no longer a local.
    MoveIfCurrentTargetIsLocal();
    SQInteger container = _fs->TopTarget();
    SQInteger indexpos = _fs->PushLocalVariable(idxname);
    _fs->PushLocalVariable(valname);
    SQInteger itrpos = _fs->PushLocalVariable(sqs_str(_st, "@ITERATOR@"));
    _fs->AddInstruction(OP_LOADNULLS, indexpos, 0, 0, 3);
    SQInteger jmppos = _fs->GetNextPos();
    _fs->AddInstruction(OP_FOREACH, indexpos, container);
    SQInteger foreachpos = _fs->GetCurrentPos();
    _fs->AddInstruction(OP_POSTFOREACH, indexpos, container);
    SQInteger postpos = _fs->GetCurrentPos();
    BeginLoop(false);
    Statement();
    _fs->AddInstruction(OP_JMP);
    _fs->SetJump(_fs->GetCurrentPos(), jmppos);
    _fs->SetJump(foreachpos, _fs->GetNextPos());
    _fs->SetJump(postpos, _fs->GetNextPos());
    EndLoop(jmppos);
    // The container is released only here, because OP_FOREACH reads its register again in every
    // round.
    _fs->PopTarget();
    if (!plainlocal) _fs->_vlocals[(size_t)itrpos]._name.Null();
    EndScope(s);
  }

  // The switch value stays on the target stack while the cases are compared one after another. A
  // failed comparison jumps to the next one, and a body that runs to its end jumps over the next
  // comparison into the next body, which gives fall-through.
  void SwitchStatement() {
    Lex();
    Expect('(');
    CommaExpr();
    Expect(')');
    Expect('{');
    SQInteger expr = _fs->TopTarget();
    bool bfirst = true;
    SQInteger tonextcondjmp = -1;
    SQInteger skipcondjmp = -1;
    BeginLoop(true);
    while (_token == TK_CASE) {
      if (!bfirst) {
        // Emitted at the end of the previous body. It is patched below, behind the JZ of the new
        // case, so that falling through skips the test, while the failed test of the previous case
        // lands right after this jump.
        _fs->AddInstruction(OP_JMP);
        skipcondjmp = _fs->GetCurrentPos();
        _fs->SetJump(tonextcondjmp, _fs->GetNextPos());
      }
      Lex();
      Expression();
      Expect(':');
      SQInteger trg = _fs->PopTarget();
      _fs->AddInstruction(OP_EQ, trg, trg, expr);
      _fs->AddInstruction(OP_JZ, trg);
      if (skipcondjmp != -1) _fs->SetJump(skipcondjmp, _fs->GetNextPos());
      tonextcondjmp = _fs->GetCurrentPos();
      SQInteger s = BeginScope();
      Statements();
      EndScope(s);
      bfirst = false;
    }
    // After the last case a failed comparison goes to the default body, or to the end if there is
    // none. The default must come last: a case after it fails at the closing brace.
    if (tonextcondjmp != -1) _fs->SetJump(tonextcondjmp, _fs->GetNextPos());
    if (_token == TK_DEFAULT) {
      Lex();
      Expect(':');
      SQInteger s = BeginScope();
      Statements();
      EndScope(s);
    }
    Expect('}');
    _fs->PopTarget();
    // A switch has no place to continue to. The -1 is not used, because continue records its jumps
    // in the enclosing loop.
    EndLoop(-1);
  }

  void LocalDeclStatement() {
    SQObjectPtr varname;
    Lex();
    if (_token == TK_FUNCTION) {
      Lex();
      varname = Expect(TK_IDENTIFIER);
      Expect('(');
      // The name is declared after the body is compiled, so a call to the same name inside the
      // body does not refer to this local.
      CreateFunction(varname, false);
      _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), 0, 0, (SQInteger)_fs->_functions.size() - 1);
      _fs->PopTarget();
      _fs->PushLocalVariable(varname);
      return;
    }
    for (;;) {
      varname = Expect(TK_IDENTIFIER);
      if (_token == '=') {
        Lex();
        // The initial value is compiled before the name is declared, so `local x = x` reads an
        // outer x.
        Expression();
        // The value must end up in the register the new local is going to take. A temporary is
        // there already; the value of another local sits in that local's register and has to be
        // copied.
        SQInteger src = _fs->PopTarget();
        SQInteger dest = _fs->PushTarget();
        if (dest != src) _fs->AddInstruction(OP_MOVE, dest, src);
      } else {
        _fs->AddInstruction(OP_LOADNULLS, _fs->PushTarget(), 0, 0, 1);
      }
      // The target is released and the same register is taken again at once, now as a named local.
      _fs->PopTarget();
      _fs->PushLocalVariable(varname);
      if (_token == ',')
        Lex();
      else
        break;
    }
  }

  void FunctionStatement() {
    Lex();
    SQObjectPtr id = Expect(TK_IDENTIFIER);
    // Register 0 holds `this`, so a plain `function f()` creates a slot in the current
    // environment.
    _fs->PushTarget(0);
    _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), 0, 0, _fs->GetConstant(id));
    // For `function a::b()` the pair of `this` and "a" is read into a temporary, which becomes the
    // new object, and "b" becomes the new key. The target stack holds one object and one key again
    // after every round.
    while (_token == TK_DOUBLE_COLON) {
      Lex();
      SQInteger key = _fs->PopTarget();
      SQInteger obj = _fs->PopTarget();
      SQInteger dest = _fs->PushTarget();
      _fs->AddInstruction(OP_GET, dest, obj, key, obj == 0 ? 1 : 0);
      id = Expect(TK_IDENTIFIER);
      _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), 0, 0, _fs->GetConstant(id));
    }
    Expect('(');
    CreateFunction(id, false);
    _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), 0, 0, (SQInteger)_fs->_functions.size() - 1);
    SQInteger val = _fs->PopTarget();
    SQInteger key = _fs->PopTarget();
    SQInteger obj = _fs->PopTarget();
    _fs->AddInstruction(OP_NEWSLOT, SQ_NOREG, obj, key, val);
  }

  void ClassStatement() {
    Lex();
    SQExpState es = _es;
    _es = SQExpState();
    _es.donot_get = true;
    // Keeps the last access unread, so in `class a.b {}` the object a and the key b remain
    // available for OP_NEWSLOT. A name that resolves to a value, a local or an outer has no slot
    // to create and is refused below.
    PrefixedExpr(true);
    if (_es.etype == EXPR || _es.etype == BASE || _es.isbase) Error("invalid class name");
    if (_es.etype == LOCAL || _es.etype == OUTER)
      Error("cannot create a class in a local with the syntax(class <local>)");
    MaterializeKey();
    ClassExp();
    SQInteger val = _fs->PopTarget();
    SQInteger key = _fs->PopTarget();
    SQInteger obj = _fs->PopTarget();
    _fs->AddInstruction(OP_NEWSLOT, SQ_NOREG, obj, key, val);
    _es = es;
  }

  SQObjectPtr ExpectScalar() {
    SQObjectPtr val;
    switch (_token) {
      case TK_INTEGER: val = SQObjectPtr(_lex._nvalue); break;
      case TK_FLOAT: val = SQObjectPtr(_lex._fvalue); break;
      case TK_STRING_LITERAL: val = sqs_str(_st, _lex._svalue.data(), (SQInteger)_lex._svalue.size()); break;
      case '-':
        Lex();
        switch (_token) {
          // Negated in unsigned arithmetic, where wrapping is defined, so the smallest integer
          // causes no signed overflow.
          case TK_INTEGER: val = SQObjectPtr((SQInteger)(0u - (uint32_t)_lex._nvalue)); break;
          case TK_FLOAT: val = SQObjectPtr(-_lex._fvalue); break;
          default: Error("scalar expected : integer,float");
        }
        break;
      default: Error("scalar expected : integer,float or string");
    }
    Lex();
    return val;
  }

  void EnumStatement() {
    Lex();
    SQObjectPtr id = Expect(TK_IDENTIFIER);
    Expect('{');
    SQObjectPtr table(SQTable::Create(_st, 0));
    SQInteger nval = 0;
    while (_token != '}') {
      SQObjectPtr key = Expect(TK_IDENTIFIER);
      SQObjectPtr val;
      if (_token == '=') {
        Lex();
        val = ExpectScalar();
      } else {
        // The counter moves on only for members without a value: `{ a, b = 10, c }` gives a = 0, b
        // = 10 and c = 1.
        val = SQObjectPtr(nval++);
      }
      _table(table)->NewSlot(key, val);
      if (_token == ',') Lex();
    }
    // An enum produces no code. It is stored as a table among the constants, and Factor replaces
    // `Name.member` by the value at compile time.
    _table(_st->_consts)->NewSlot(id, table);
    Lex();
  }

  void TryCatchStatement() {
    Lex();
    _fs->AddInstruction(OP_PUSHTRAP);
    // Counts the open try blocks while the body is compiled. Return uses the count to rule out a
    // tail call, break and continue to know how many traps to pop.
    _fs->_traps++;
    SQInteger trappos = _fs->GetCurrentPos();
    {
      SQInteger s = BeginScope();
      Statement();
      EndScope(s);
    }
    _fs->_traps--;
    // The path without an error: remove the trap, then jump over the catch block. An error enters
    // at the position patched below instead.
    _fs->AddInstruction(OP_POPTRAP, 0, 0, 0, 1);
    _fs->AddInstruction(OP_JMP);
    SQInteger jmppos = _fs->GetCurrentPos();
    _fs->SetJump(trappos, _fs->GetNextPos());
    Expect(TK_CATCH);
    Expect('(');
    SQObjectPtr exid = Expect(TK_IDENTIFIER);
    Expect(')');
    {
      SQInteger s = BeginScope();
      SQInteger ex_target = _fs->PushLocalVariable(exid);
      // The register for the error is known only now that the catch variable is declared, so it is
      // written back into the OP_PUSHTRAP emitted at the start.
      _fs->_instructions[(size_t)trappos].a = (uint8_t)ex_target;
      Statement();
      EndScope(s);
    }
    _fs->SetJump(jmppos, _fs->GetNextPos());
  }

  /* expressions */
  void CommaExpr() {
    // Earlier expressions run for their effects and give up their register; the last one leaves
    // its value on the target stack.
    for (Expression(); _token == ',';) {
      _fs->PopTarget();
      Lex();
      Expression();
    }
  }

  // Must name the same tokens as the assignment cases in Expression. PrefixedExpr relies on it to
  // leave an access pending, and nothing else would pick that access up.
  static bool IsAssignOp(SQInteger t) {
    return t == '=' || t == TK_NEWSLOT || t == TK_PLUSEQ || t == TK_MINUSEQ || t == TK_MULEQ || t == TK_DIVEQ ||
           t == TK_MODEQ;
  }

  // Parses an expression with optional assignment or ?: and leaves exactly one target for it. The
  // caller's _es is put back at the end, so the caller sees a value and not something it could
  // assign to.
  void Expression() {
    DepthGuard dg(this);
    SQExpState es = _es;
    _es = SQExpState();
    _es.donot_get = true;
    LogicalOrExp();
    switch (_token) {
      case '=':
      case TK_NEWSLOT:
      case TK_MINUSEQ:
      case TK_PLUSEQ:
      case TK_MULEQ:
      case TK_DIVEQ:
      case TK_MODEQ: {
        SQInteger op = _token;
        SQExpType ds = _es.etype;
        SQInteger pos = _es.epos;
        if (ds == BASE) Error("'base' cannot be modified");
        if (ds == EXPR || _es.isbase) Error("can't assign expression");
        // The key gets its register before the right side is compiled, so the stack then holds
        // object, key and value in that order.
        if (ds == OBJECT) MaterializeKey();
        Lex();
        // Calling Expression again makes assignment group to the right: in `a = b = c` the value
        // goes to b first.
        Expression();
        switch (op) {
          case TK_NEWSLOT:
            if (ds == OBJECT) {
              // Targets come off in reverse order of pushing. The three declarators run from left
              // to right, so their order must not change.
              SQInteger val = _fs->PopTarget(), key = _fs->PopTarget(), obj = _fs->PopTarget();
              _fs->AddInstruction(OP_NEWSLOT, _fs->PushTarget(), obj, key, val);
            } else {
              Error("can't 'create' a local slot");
            }
            break;
          case '=':
            switch (ds) {
              case LOCAL: {
                SQInteger src = _fs->PopTarget();
                // The local pushed by Factor is still on the stack below the value. It is left
                // there, which makes it the result of the assignment.
                SQInteger dst = _fs->TopTarget();
                if (!RetargetLast(src, dst)) _fs->AddInstruction(OP_MOVE, dst, src);
                break;
              }
              case OBJECT: {
                SQInteger val = _fs->PopTarget(), key = _fs->PopTarget(), obj = _fs->PopTarget();
                // The last operand holds two things: the value register in the low 8 bits and, in
                // bit 8, whether the object is `this`. Register 5 with `this` gives 5 | 256 = 261.
                _fs->AddInstruction(OP_SET, _fs->PushTarget(), obj, key, val | ((obj == 0 ? 1 : 0) << 8));
                break;
              }
              case OUTER: {
                SQInteger src = _fs->PopTarget();
                SQInteger dst = _fs->PopTarget();
                // The register that held the old value is taken again for the result. OP_SETOUTER
                // stores src in the captured variable and names dst as the place for the value of
                // the expression.
                _fs->PushTarget(dst);
                _fs->AddInstruction(OP_SETOUTER, dst, src, 0, pos);
                break;
              }
              default: break;
            }
            break;
          default: EmitCompoundArith(op, ds, pos); break;
        }
        _es.etype = EXPR;
        break;
      }
      case '?': {
        Lex();
        _fs->AddInstruction(OP_JZ, _fs->PopTarget());
        SQInteger jzpos = _fs->GetCurrentPos();
        // Both branches must deliver into this register. Each is compiled into the register above
        // it and then moved, so whichever one runs, the code after the expression reads the same
        // place.
        SQInteger trg = _fs->PushTarget();
        Expression();
        SQInteger first = _fs->PopTarget();
        if (trg != first) _fs->AddInstruction(OP_MOVE, trg, first);
        _fs->AddInstruction(OP_JMP);
        SQInteger jmppos = _fs->GetCurrentPos();
        // Patched after the jump that ends the first branch, so a false condition starts right at
        // the second one.
        _fs->SetJump(jzpos, _fs->GetNextPos());
        Expect(':');
        Expression();
        SQInteger second = _fs->PopTarget();
        if (trg != second) _fs->AddInstruction(OP_MOVE, trg, second);
        _fs->SetJump(jmppos, _fs->GetNextPos());
        _es.etype = EXPR;
        break;
      }
    }
    _es = es;
  }

  /* `local = a op b`: write the result straight into the local when the
   * last instruction computed it into the temporary being assigned. */
  bool RetargetLast(SQInteger src, SQInteger dst) {
    // With x in register 2, `x = a + b` would be an ADD into temporary 5 and a MOVE from 5 to 2;
    // changing the ADD to write 2 saves the move. A false result tells the caller to emit the
    // move. If src is another local there is no temporary to redirect.
    if (src == dst || _fs->IsLocal(src) || _fs->_instructions.empty()) return src == dst;
    if (!_lastjumptarget_ok()) return false;
    SQInstruction &last = _fs->_instructions.back();
    switch (last.op) {
      case OP_ADD:
      case OP_SUB:
      case OP_MUL:
      case OP_DIV:
      case OP_ADDI:
      case OP_MULK:
      case OP_DIVK:
      case OP_BITWK:
      case OP_ARITHKF:
      case OP_LOAD:
      case OP_LOADINT:
      case OP_LOADFLOAT:
      case OP_LOADBOOL:
      case OP_GETK:
      case OP_GET:
      case OP_BITW:
      case OP_NOT:
      case OP_NEG:
      case OP_GETOUTER:
      case OP_NEWTABLE:
      case OP_NEWARRAY:
      case OP_CLOSURE:
      case OP_CMP:
      case OP_EQ:
      case OP_NE:
        if (last.a == src) {
          last.a = (uint8_t)dst;
          return true;
        }
        return false;
      case OP_MOD:
      case OP_MODK:
        /* the unchecked modulo then leaves the local as it was when it writes nothing */
        if (last.a == src) {
          last.a = (uint8_t)dst;
          if (last.op == OP_MODK) last.c = 1;
          return true;
        }
        return false;
      // Other instructions, calls among them, keep their destination and are followed by a move.
      default: return false;
    }
  }
  /* whether any jump lands on instruction pos */
  bool JumpTargets(size_t pos) {
    for (size_t k = 0; k < _fs->_instructions.size(); k++) {
      const SQInstruction &in = _fs->_instructions[k];
      switch (in.op) {
        case OP_JMP:
        case OP_JZ:
        case OP_JNZ:
        case OP_AND:
        case OP_OR:
        case OP_FOREACH:
        case OP_POSTFOREACH:
        case OP_PUSHTRAP:
        case OP_JCMP:
        case OP_JCMPK:
          // Offsets count from the instruction after the jump: a jump at 10 with arg 3 lands on
          // 14.
          if ((SQInteger)k + 1 + in.arg == (SQInteger)pos) return true;
          break;
        default: break;
      }
    }
    return false;
  }
  bool _lastjumptarget_ok() {
    /* a jump landing after the last instruction would miss a retargeted write */
    SQInteger next = _fs->GetNextPos();
    for (SQInteger i = (SQInteger)_fs->_instructions.size() - 1, n = 0; i >= 0 && n < 64; i--, n++) {
      const SQInstruction &in = _fs->_instructions[(size_t)i];
      switch (in.op) {
        case OP_JMP:
        case OP_JZ:
        case OP_JNZ:
        case OP_AND:
        case OP_OR:
        case OP_FOREACH:
        case OP_POSTFOREACH:
        case OP_PUSHTRAP:
          if (i + 1 + in.arg == next) return false;
          break;
        default: break;
      }
    }
    return true;
  }

  // Called with the right side compiled on top of the variable or of the object and key. It leaves
  // one target holding the new value.
  void EmitCompoundArith(SQInteger tok, SQExpType ds, SQInteger pos) {
    int opch;
    uint8_t localop;
    switch (tok) {
      case TK_PLUSEQ:
        opch = '+';
        localop = OP_ADD;
        break;
      case TK_MINUSEQ:
        opch = '-';
        localop = OP_SUB;
        break;
      case TK_MULEQ:
        opch = '*';
        localop = OP_MUL;
        break;
      case TK_DIVEQ:
        opch = '/';
        localop = OP_DIV;
        break;
      default:
        opch = '%';
        localop = OP_MOD;
        break;
    }
    switch (ds) {
      case LOCAL: {
        SQInteger val = _fs->PopTarget();
        SQInteger dst = _fs->TopTarget();
        SQInstruction &last = _fs->_instructions.back();
        // `x += 5` drops the load of 5 and becomes a single OP_ADDI on x. For `x -= 5` the
        // constant stays 5 and operand c is set to 1 to ask for a subtraction.
        if ((localop == OP_ADD || localop == OP_SUB) && last.op == OP_LOADINT && last.a == val && !_fs->IsLocal(val)) {
          int32_t k = last.arg;
          _fs->_instructions.pop_back();
          _fs->AddInstruction(OP_ADDI, dst, dst, localop == OP_SUB ? 1 : 0, k);
          break;
        }
        _fs->AddInstruction(localop, dst, dst, val);
        break;
      }
      case OUTER: {
        SQInteger val = _fs->PopTarget();
        SQInteger dst = _fs->TopTarget();
        // dst already holds the variable's value from the OP_GETOUTER in Factor. The result is
        // computed there, written back to the captured variable and left as the value of the
        // expression.
        _fs->AddInstruction(localop, dst, dst, val);
        _fs->AddInstruction(OP_SETOUTER, SQ_NOREG, dst, 0, pos);
        break;
      }
      case OBJECT: {
        // The registers are looked at without popping, because object and key are needed both for
        // the read and for the write. With them in 3 and 4 and the value in 5, tmp is 6; after the
        // four pops the lowest free register is 3, and the result is moved there.
        SQInteger val = _fs->TopTarget();
        SQInteger key = _fs->_targetstack[_fs->_targetstack.size() - 2];
        SQInteger obj = _fs->_targetstack[_fs->_targetstack.size() - 3];
        SQInteger tmp = _fs->PushTarget();
        _fs->AddInstruction(OP_GET, tmp, obj, key, obj == 0 ? 1 : 0);
        _fs->AddInstruction(OP_ARITH, tmp, tmp, val, opch);
        _fs->AddInstruction(OP_SET, tmp, obj, key, tmp | ((obj == 0 ? 1 : 0) << 8));
        _fs->PopTarget();
        _fs->PopTarget();
        _fs->PopTarget();
        _fs->PopTarget();
        SQInteger dest = _fs->PushTarget();
        if (dest != tmp) _fs->AddInstruction(OP_MOVE, dest, tmp);
        break;
      }
      default: break;
    }
  }

  // Puts a literal key into a register for the instructions that take no literal, such as OP_SET,
  // OP_NEWSLOT and OP_DELETE. The object must be on top of the target stack, so the key lands just
  // above it. Without a pending literal nothing happens.
  void MaterializeKey() {
    if (_es.etype == OBJECT && _es.keylit != -1) {
      _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), 0, 0, _es.keylit);
      _es.keylit = -1;
    }
  }

  /* Reads a pending field access into a register. */
  void Deref() {
    if (_es.etype == OBJECT) {
      if (_es.keylit != -1) {
        // A temporary object gives up its register to the result, so `a.b.c` does not use one more
        // register per step. A local keeps its register and the result goes to a new one.
        SQInteger obj = _fs->PopTarget();
        SQInteger dest = _fs->PushTarget();
        _fs->AddInstruction(OP_GETK, dest, obj, (obj == 0 && !_es.isbase) ? 1 : 0, _es.keylit);
      } else {
        SQInteger key = _fs->PopTarget();
        SQInteger obj = _fs->PopTarget();
        SQInteger dest = _fs->PushTarget();
        _fs->AddInstruction(OP_GET, dest, obj, key, (obj == 0 && !_es.isbase) ? 1 : 0);
      }
    }
    // LOCAL and OUTER keep their type, as their value is in a register already. For a finished
    // value the whole call emits nothing.
    if (_es.etype == OBJECT || _es.etype == BASE) _es.etype = EXPR;
    _es.keylit = -1;
    _es.isbase = false;
  }

  // Compiles an operand with a fresh state and makes sure it ends as a value in a register, then
  // brings back the state of the operand to its left.
  template <typename F>
  void InvokeExp(F f) {
    SQExpState es = _es;
    _es = SQExpState();
    (this->*f)();
    Deref();
    _es = es;
  }

  void BinExp(uint8_t op, void (SQCompiler::*f)(), SQInteger arg = 0) {
    // The left side may still be object plus key. It has to shrink to one register before the
    // right side is pushed, or the pops below would take the wrong entries.
    Deref();
    Lex();
    InvokeExp(f);
    if ((op == OP_ADD || op == OP_SUB) && !_fs->_instructions.empty()) {
      /* an integer literal on the right: one add-immediate instruction */
      SQInstruction last = _fs->_instructions.back();
      SQInteger top = _fs->TopTarget();
      // The right side must be nothing but a literal: the last instruction loaded it into the
      // temporary on top. The load is then removed, so `x + 5` becomes one OP_ADDI with 5 in arg,
      // and c set to 1 would mean `x - 5`.
      if (last.op == OP_LOADINT && last.a == top && !_fs->IsLocal(top)) {
        _fs->_instructions.pop_back();
        _fs->PopTarget();
        SQInteger op2 = _fs->PopTarget();
        _fs->AddInstruction(OP_ADDI, _fs->PushTarget(), op2, op == OP_SUB ? 1 : 0, last.arg);
        _es.etype = EXPR;
        _es.keylit = -1;
        _es.isbase = false;
        return;
      }
    }
    if ((op == OP_ADD || op == OP_SUB || op == OP_MUL) && !_fs->_instructions.empty()) {
      /* a float literal on the right: an immediate operand */
      SQInstruction last = _fs->_instructions.back();
      SQInteger top = _fs->TopTarget();
      if (last.op == OP_LOADFLOAT && last.a == top && !_fs->IsLocal(top)) {
        _fs->_instructions.pop_back();
        _fs->PopTarget();
        SQInteger op2 = _fs->PopTarget();
        // The operator is passed as a character in c and the bits of the float in arg, just as
        // OP_LOADFLOAT held them.
        _fs->AddInstruction(OP_ARITHKF, _fs->PushTarget(), op2,
                            op == OP_ADD   ? '+'
                            : op == OP_SUB ? '-'
                                           : '*',
                            last.arg);
        _es.etype = EXPR;
        _es.keylit = -1;
        _es.isbase = false;
        return;
      }
    }
    if ((op == OP_MUL || op == OP_DIV || op == OP_MOD || op == OP_BITW) && !_fs->_instructions.empty()) {
      /* an integer literal on the right becomes an immediate operand */
      SQInstruction last = _fs->_instructions.back();
      SQInteger top = _fs->TopTarget();
      int32_t k = last.arg;
      // A bitwise operator shares the 32-bit arg with its constant, which leaves 24 bits: -8388608
      // to 8388607. A larger constant stays in a register. Division and modulo by a literal 0 also
      // take the general instruction.
      bool fits = op == OP_BITW ? (k >= -(1 << 23) && k < (1 << 23)) : (op == OP_MUL || k != 0);
      if (last.op == OP_LOADINT && last.a == top && !_fs->IsLocal(top) && fits) {
        _fs->_instructions.pop_back();
        _fs->PopTarget();
        SQInteger op2 = _fs->PopTarget();
        uint8_t kop = op == OP_MUL ? OP_MULK : op == OP_DIV ? OP_DIVK : op == OP_MOD ? OP_MODK : OP_BITWK;
        // The constant sits above the low 8 bits and the operator inside them, so `x | 3` gives
        // 768 combined with BW_OR.
        SQInteger karg = op == OP_BITW ? (SQInteger)(((uint32_t)k << 8) | (uint32_t)arg) : k;
        _fs->AddInstruction(kop, _fs->PushTarget(), op2, 0, karg);
        _es.etype = EXPR;
        _es.keylit = -1;
        _es.isbase = false;
        return;
      }
    }
    // The right operand is on top, so it is popped first. The instruction gets the left one in b
    // and the right one in c, and CondJump depends on that when it looks for a literal in c.
    SQInteger op1 = _fs->PopTarget();
    SQInteger op2 = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), op2, op1, arg);
    _es.etype = EXPR;
    _es.keylit = -1;
    _es.isbase = false;
  }

  void LogicalOrExp() {
    LogicalAndExp();
    for (;;) {
      if (_token == TK_OR) {
        Deref();
        // The result register is chosen before the right side is compiled. When OP_OR jumps, the
        // left value is the result; otherwise the right value is moved in, and the jump lands
        // after that move.
        SQInteger first = _fs->PopTarget();
        SQInteger trg = _fs->PushTarget();
        _fs->AddInstruction(OP_OR, trg, first);
        SQInteger jpos = _fs->GetCurrentPos();
        Lex();
        // The right side is parsed at this same level, so `a || b || c` groups as a || (b || c).
        InvokeExp(&SQCompiler::LogicalOrExp);
        SQInteger second = _fs->PopTarget();
        if (trg != second) _fs->AddInstruction(OP_MOVE, trg, second);
        _fs->SetJump(jpos, _fs->GetNextPos());
        _es.etype = EXPR;
      } else {
        return;
      }
    }
  }

  void LogicalAndExp() {
    BitwiseOrExp();
    for (;;) {
      switch (_token) {
        case TK_AND: {
          Deref();
          SQInteger first = _fs->PopTarget();
          SQInteger trg = _fs->PushTarget();
          _fs->AddInstruction(OP_AND, trg, first);
          SQInteger jpos = _fs->GetCurrentPos();
          Lex();
          InvokeExp(&SQCompiler::LogicalAndExp);
          SQInteger second = _fs->PopTarget();
          if (trg != second) _fs->AddInstruction(OP_MOVE, trg, second);
          _fs->SetJump(jpos, _fs->GetNextPos());
          _es.etype = EXPR;
          break;
        }
        // `in` and `instanceof` are handled at this level, so they bind more loosely than
        // comparisons: `x == a in t` is (x == a) in t, while `a && b in t` is a && (b in t).
        case TK_IN: BinExp(OP_EXISTS, &SQCompiler::BitwiseOrExp); break;
        case TK_INSTANCEOF: BinExp(OP_INSTANCEOF, &SQCompiler::BitwiseOrExp); break;
        default: return;
      }
    }
  }

  // From here to MultExp every method parses the next tighter level and then loops over its own
  // operators. The right operand also comes from the tighter level, so equal operators group to
  // the left: a - b - c is (a - b) - c.
  void BitwiseOrExp() {
    BitwiseXorExp();
    while (_token == '|') BinExp(OP_BITW, &SQCompiler::BitwiseXorExp, BW_OR);
  }
  void BitwiseXorExp() {
    BitwiseAndExp();
    while (_token == '^') BinExp(OP_BITW, &SQCompiler::BitwiseAndExp, BW_XOR);
  }
  // As in C, the bitwise operators bind more loosely than comparisons: `a & b == c` means a & (b
  // == c).
  void BitwiseAndExp() {
    EqExp();
    while (_token == '&') BinExp(OP_BITW, &SQCompiler::EqExp, BW_AND);
  }
  void EqExp() {
    CompExp();
    for (;;) {
      switch (_token) {
        case TK_EQ: BinExp(OP_EQ, &SQCompiler::CompExp); break;
        case TK_NE: BinExp(OP_NE, &SQCompiler::CompExp); break;
        case TK_3WAYSCMP: BinExp(OP_CMP, &SQCompiler::CompExp, CMP_3W); break;
        default: return;
      }
    }
  }
  void CompExp() {
    ShiftExp();
    for (;;) {
      switch (_token) {
        case '>': BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_G); break;
        case '<': BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_L); break;
        case TK_GE: BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_GE); break;
        case TK_LE: BinExp(OP_CMP, &SQCompiler::ShiftExp, CMP_LE); break;
        default: return;
      }
    }
  }
  void ShiftExp() {
    PlusExp();
    for (;;) {
      switch (_token) {
        case TK_USHIFTR: BinExp(OP_BITW, &SQCompiler::PlusExp, BW_USHR); break;
        case TK_SHIFTL: BinExp(OP_BITW, &SQCompiler::PlusExp, BW_SHL); break;
        case TK_SHIFTR: BinExp(OP_BITW, &SQCompiler::PlusExp, BW_SHR); break;
        default: return;
      }
    }
  }
  void PlusExp() {
    MultExp();
    for (;;) {
      switch (_token) {
        case '+': BinExp(OP_ADD, &SQCompiler::MultExp); break;
        case '-': BinExp(OP_SUB, &SQCompiler::MultExp); break;
        default: return;
      }
    }
  }
  void MultExp() {
    PrefixedExpr0();
    for (;;) {
      switch (_token) {
        case '*': BinExp(OP_MUL, &SQCompiler::PrefixedExpr0); break;
        case '/': BinExp(OP_DIV, &SQCompiler::PrefixedExpr0); break;
        case '%': BinExp(OP_MOD, &SQCompiler::PrefixedExpr0); break;
        default: return;
      }
    }
  }

  // InvokeExp and BinExp take pointers to methods without parameters, so this form stands in for
  // PrefixedExpr(false).
  void PrefixedExpr0() { PrefixedExpr(false); }

  // Parses a factor and the suffixes behind it. A new suffix first reads the access before it, so
  // in `a.b.c` the field b is fetched and c stays pending. With forcekeep the last access is left
  // pending whatever follows, for callers that need the object and the key.
  void PrefixedExpr(bool forcekeep) {
    DepthGuard dg(this);
    Factor();
    for (;;) {
      switch (_token) {
        case '.': {
          Lex();
          // Must be read before Deref, which turns BASE into EXPR.
          bool wasbase = _es.etype == BASE;
          Deref();
          SQObjectPtr id = Expect(TK_IDENTIFIER);
          _es.etype = OBJECT;
          _es.keylit = _fs->GetConstant(id);
          _es.isbase = wasbase;
          break;
        }
        case '[': {
          // A bracket at the start of a line could be meant as an array or a new slot, so it is
          // refused instead of being read as an index.
          if (_lex._newline) Error("cannot brake deref/or comma needed after [exp]=exp slot declaration");
          Lex();
          bool wasbase = _es.etype == BASE;
          Deref();
          Expression();
          Expect(']');
          _es.etype = OBJECT;
          _es.keylit = -1;
          _es.isbase = wasbase;
          break;
        }
        case TK_MINUSMINUS:
        case TK_PLUSPLUS: {
          // A ++ or -- on a new line belongs to the next statement.
          if (_lex._newline) goto done;
          SQInteger diff = _token == TK_MINUSMINUS ? -1 : 1;
          Lex();
          PostIncDec(diff);
          break;
        }
        case '(': {
          // There is no line check here, so a line that starts with a parenthesis continues the
          // expression above it as a call.
          Call();
          break;
        }
        default: goto done;
      }
    }
  done:
    if (_es.etype == BASE) {
      // Left as BASE in front of an assignment operator, so that Expression can report the misuse.
      if (!IsAssignOp(_token)) _es.etype = EXPR;
      return;
    }
    if (_es.etype == OBJECT && !(forcekeep || (_es.donot_get && IsAssignOp(_token)))) Deref();
  }

  // Lays the call out in consecutive registers: function, environment, arguments. For f(a, b) with
  // the function in 5, the environment is in 6, the arguments are in 7 and 8, and nargs is 3
  // because the environment counts.
  void Call() {
    SQInteger closure;
    switch (_es.etype) {
      case OBJECT: {
        if (_es.isbase) {
          // The method is looked up in the base class, but the call gets the current `this` from
          // register 0 as its environment, not the base.
          Deref();
          SQInteger src = _fs->PopTarget();
          closure = _fs->PushTarget();
          if (src != closure) _fs->AddInstruction(OP_MOVE, closure, src);
          _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), 0);
        } else if (_es.keylit != -1) {
          SQInteger obj = _fs->PopTarget();
          closure = _fs->PushTarget();
          // Reserves the environment register. OP_PREPCALLK is given just the first register of
          // the pair, so this one must directly follow it.
          _fs->PushTarget();
          _fs->AddInstruction(OP_PREPCALLK, closure, obj, obj == 0 ? 1 : 0, _es.keylit);
        } else {
          SQInteger key = _fs->PopTarget();
          SQInteger obj = _fs->PopTarget();
          closure = _fs->PushTarget();
          _fs->PushTarget();
          _fs->AddInstruction(OP_PREPCALL, closure, obj, key, obj == 0 ? 1 : 0);
        }
        break;
      }
      default: {
        SQInteger src = _fs->PopTarget();
        closure = _fs->PushTarget();
        if (src != closure) _fs->AddInstruction(OP_MOVE, closure, src);
        // A function that is not called through an object gets the caller's own `this`.
        _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), 0);
        break;
      }
    }
    _es.etype = EXPR;
    _es.keylit = -1;
    _es.isbase = false;
    Lex();
    SQInteger nargs = 1;
    while (_token != ')') {
      Expression();
      // The expression for a local variable is the variable's own register, which would break the
      // consecutive layout, so it is copied into the next free one.
      MoveIfCurrentTargetIsLocal();
      nargs++;
      if (_token == ',') {
        Lex();
        if (_token == ')') Error("expression expected, found ')'");
      }
    }
    Lex();
    // Releases the arguments, then the environment, then the function. The result takes the
    // register that the function had.
    for (SQInteger i = 0; i < nargs - 1; i++) _fs->PopTarget();
    _fs->PopTarget();
    SQInteger stackbase = _fs->PopTarget();
    closure = _fs->PushTarget();
    _fs->AddInstruction(OP_CALL, closure, stackbase, nargs);
  }

  void MoveIfCurrentTargetIsLocal() {
    SQInteger trg = _fs->TopTarget();
    if (_fs->IsLocal(trg)) {
      // Popping and pushing again gives a new temporary, because the entry that was popped
      // referred to the local's register.
      trg = _fs->PopTarget();
      _fs->AddInstruction(OP_MOVE, _fs->PushTarget(), trg);
    }
  }

  // The value of the expression is the one before the change. It has to survive in a register
  // while the new value is written back.
  void PostIncDec(SQInteger diff) {
    switch (_es.etype) {
      case LOCAL: {
        SQInteger src = _fs->PopTarget();
        SQInteger tmp = _fs->PushTarget();
        // DiscardValue looks for exactly this move followed by this addition, so the two must stay
        // together and in this order.
        _fs->AddInstruction(OP_MOVE, tmp, src);
        _fs->AddInstruction(OP_ADDI, src, src, 0, diff);
        break;
      }
      case OUTER: {
        // The copy that Factor read stays on the stack as the result. The changed value goes to a
        // second register, which is released once it is stored.
        SQInteger t = _fs->TopTarget();
        SQInteger t2 = _fs->PushTarget();
        _fs->AddInstruction(OP_ADDI, t2, t, 0, diff);
        _fs->AddInstruction(OP_SETOUTER, SQ_NOREG, t2, 0, _es.epos);
        _fs->PopTarget();
        break;
      }
      case OBJECT: {
        MaterializeKey();
        SQInteger key = _fs->_targetstack[_fs->_targetstack.size() - 1];
        SQInteger obj = _fs->_targetstack[_fs->_targetstack.size() - 2];
        SQInteger tmp = _fs->PushTarget();
        _fs->AddInstruction(OP_GET, tmp, obj, key, obj == 0 ? 1 : 0);
        // With object, key and old value in 3, 4 and 5, the new value goes to 6 and is stored from
        // there. After the four pops the old value is moved from 5 to 3.
        SQInteger tmp2 = _fs->PushTarget();
        _fs->AddInstruction(OP_ADDI, tmp2, tmp, 0, diff);
        _fs->AddInstruction(OP_SET, tmp2, obj, key, tmp2 | ((obj == 0 ? 1 : 0) << 8));
        _fs->PopTarget();
        _fs->PopTarget();
        _fs->PopTarget();
        _fs->PopTarget();
        SQInteger dest = _fs->PushTarget();
        if (dest != tmp) _fs->AddInstruction(OP_MOVE, dest, tmp);
        break;
      }
      default: Error("can't '++' or '--' an expression");
    }
    _es.etype = EXPR;
    _es.keylit = -1;
  }

  // The value of the expression is the new one, so no register for the old value is needed. The
  // operand includes its suffixes, so `++a.b` changes the field b.
  void PrefixIncDec(SQInteger diff) {
    SQExpState es = _es;
    _es = SQExpState();
    _es.donot_get = true;
    PrefixedExpr(true);
    switch (_es.etype) {
      case LOCAL: {
        SQInteger src = _fs->TopTarget();
        _fs->AddInstruction(OP_ADDI, src, src, 0, diff);
        break;
      }
      case OUTER: {
        SQInteger t = _fs->TopTarget();
        _fs->AddInstruction(OP_ADDI, t, t, 0, diff);
        _fs->AddInstruction(OP_SETOUTER, SQ_NOREG, t, 0, _es.epos);
        break;
      }
      case OBJECT: {
        if (_es.isbase) Error("can't '++' or '--' an expression");
        MaterializeKey();
        SQInteger key = _fs->_targetstack[_fs->_targetstack.size() - 1];
        SQInteger obj = _fs->_targetstack[_fs->_targetstack.size() - 2];
        SQInteger tmp = _fs->PushTarget();
        _fs->AddInstruction(OP_GET, tmp, obj, key, obj == 0 ? 1 : 0);
        _fs->AddInstruction(OP_ADDI, tmp, tmp, 0, diff);
        _fs->AddInstruction(OP_SET, tmp, obj, key, tmp | ((obj == 0 ? 1 : 0) << 8));
        _fs->PopTarget();
        _fs->PopTarget();
        _fs->PopTarget();
        SQInteger dest = _fs->PushTarget();
        if (dest != tmp) _fs->AddInstruction(OP_MOVE, dest, tmp);
        break;
      }
      default: Error("can't '++' or '--' an expression");
    }
    _es = es;
    _es.etype = EXPR;
    _es.keylit = -1;
    _es.isbase = false;
  }

  // The operand is parsed with its suffixes but without binary operators: `!a.b` is !(a.b), and
  // `-a + b` is (-a) + b.
  void UnaryOP(uint8_t op) {
    InvokeExp(&SQCompiler::PrefixedExpr0);
    SQInteger src = _fs->PopTarget();
    _fs->AddInstruction(op, _fs->PushTarget(), src);
    _es.etype = EXPR;
  }

  // Integers, floats, booleans and null fit into the instruction itself; other constants go into
  // the literal list. BinExp and CondJump recognise the two numeric loads emitted here and fold
  // them into the instruction that uses them.
  void LoadConstant(const SQObjectPtr &c) {
    SQInteger t = _fs->PushTarget();
    switch (sq_type(c)) {
      case OT_INTEGER: _fs->AddInstruction(OP_LOADINT, t, 0, 0, _integer(c)); break;
      case OT_FLOAT: {
        int32_t bits;
        SQFloat f = _float(c);
        // The bits are copied as they are, since a conversion to integer would lose the fraction.
        memcpy(&bits, &f, 4);
        _fs->AddInstruction(OP_LOADFLOAT, t, 0, 0, bits);
        break;
      }
      case OT_BOOL: _fs->AddInstruction(OP_LOADBOOL, t, 0, 0, _integer(c)); break;
      case OT_NULL: _fs->AddInstruction(OP_LOADNULLS, t, 0, 0, 1); break;
      default: _fs->AddInstruction(OP_LOAD, t, 0, 0, _fs->GetConstant(c)); break;
    }
  }

  // Parses a single operand and leaves one target for it. When a field is still pending, that
  // target is the object, and the key is kept in _es.
  void Factor() {
    _es.etype = EXPR;
    switch (_token) {
      case TK_STRING_LITERAL:
        LoadConstant(sqs_str(_st, _lex._svalue.data(), (SQInteger)_lex._svalue.size()));
        Lex();
        break;
      case TK_BASE:
        Lex();
        _fs->AddInstruction(OP_GETBASE, _fs->PushTarget());
        _es.etype = BASE;
        _es.epos = _fs->TopTarget();
        return;
      case TK_IDENTIFIER:
      case TK_CONSTRUCTOR:
      case TK_THIS: {
        SQObjectPtr id;
        if (_token == TK_IDENTIFIER)
          id = sqs_str(_st, _lex._svalue.data(), (SQInteger)_lex._svalue.size());
        else if (_token == TK_THIS)
          id = _st->_thisstr;
        else
          id = _st->_constructorstr;
        Lex();
        SQInteger pos;
        SQObjectPtr constant;
        // A name is looked up as a local, then as a variable of an enclosing function, then as a
        // constant, and finally taken as a field of `this`. A local therefore hides a constant of
        // the same name.
        if ((pos = _fs->GetLocalVariable(id)) != -1) {
          // Reading a local emits no code: its own register is pushed as the operand.
          _fs->PushTarget(pos);
          _es.etype = LOCAL;
          _es.epos = pos;
        } else if ((pos = _fs->GetOuterVariable(id)) != -1) {
          _fs->AddInstruction(OP_GETOUTER, _fs->PushTarget(), 0, 0, pos);
          _es.etype = OUTER;
          _es.epos = pos;
        } else if (_table(_st->_consts)->Get(id, constant)) {
          // The name of an enum is not a value by itself. A member must follow, and a missing one
          // is reported at compile time.
          if (sq_type(constant) == OT_TABLE) {
            Expect('.');
            SQObjectPtr key = Expect(TK_IDENTIFIER);
            SQObjectPtr val;
            if (!_table(constant)->Get(key, val)) Error("invalid constant [%s.%s]", _stringval(id), _stringval(key));
            constant = val;
          }
          LoadConstant(constant);
          _es.etype = EXPR;
        } else {
          // An unknown name is left as a pending access to `this`, so the same path serves reading
          // it, assigning to it, calling it and creating it with <-.
          _fs->PushTarget(0);
          _es.etype = OBJECT;
          _es.keylit = _fs->GetConstant(id);
        }
        return;
      }
      case TK_DOUBLE_COLON: {
        Lex();
        _fs->AddInstruction(OP_LOADROOT, _fs->PushTarget());
        SQObjectPtr id = Expect(TK_IDENTIFIER);
        _es.etype = OBJECT;
        _es.keylit = _fs->GetConstant(id);
        return;
      }
      case TK_NULL:
        LoadConstant(SQObjectPtr());
        Lex();
        break;
      case TK_INTEGER:
        LoadConstant(SQObjectPtr(_lex._nvalue));
        Lex();
        break;
      case TK_FLOAT:
        LoadConstant(SQObjectPtr(_lex._fvalue));
        Lex();
        break;
      case TK_TRUE:
      case TK_FALSE:
        LoadConstant(SQObjectPtr(_token == TK_TRUE));
        Lex();
        break;
      case '[': {
        _fs->AddInstruction(OP_NEWARRAY, _fs->PushTarget());
        Lex();
        while (_token != ']') {
          Expression();
          if (_token == ',') Lex();
          // The value is released in every round and the array stays on top, so a long literal
          // needs no more registers than a short one. The comma between elements is optional.
          SQInteger val = _fs->PopTarget();
          SQInteger array = _fs->TopTarget();
          _fs->AddInstruction(OP_APPENDARRAY, array, val);
        }
        Lex();
        break;
      }
      case '{':
        _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget());
        Lex();
        ParseTableOrClass(',', '}');
        break;
      case TK_FUNCTION:
        Lex();
        Expect('(');
        CreateFunction(SQObjectPtr(), false);
        // CreateFunction has just added the prototype at the end of the list, so its index is the
        // size minus 1.
        _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), 0, 0, (SQInteger)_fs->_functions.size() - 1);
        break;
      case '@':
        Lex();
        Expect('(');
        CreateFunction(SQObjectPtr(), true);
        _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), 0, 0, (SQInteger)_fs->_functions.size() - 1);
        break;
      case TK_CLASS:
        Lex();
        ClassExp();
        break;
      case '-':
        Lex();
        switch (_token) {
          case TK_INTEGER:
            // The sign becomes part of the literal, which lets BinExp use a negative number as an
            // immediate operand.
            LoadConstant(SQObjectPtr((SQInteger)(0u - (uint32_t)_lex._nvalue)));
            Lex();
            break;
          case TK_FLOAT:
            LoadConstant(SQObjectPtr(-_lex._fvalue));
            Lex();
            break;
          default: UnaryOP(OP_NEG);
        }
        break;
      case '!':
        Lex();
        UnaryOP(OP_NOT);
        break;
      case '~':
        Lex();
        UnaryOP(OP_BWNOT);
        break;
      case TK_TYPEOF:
        Lex();
        UnaryOP(OP_TYPEOF);
        break;
      case TK_RESUME:
        Lex();
        UnaryOP(OP_RESUME);
        break;
      case TK_CLONE:
        Lex();
        UnaryOP(OP_CLONE);
        break;
      case TK_MINUSMINUS:
      case TK_PLUSPLUS: {
        SQInteger diff = _token == TK_MINUSMINUS ? -1 : 1;
        Lex();
        PrefixIncDec(diff);
        break;
      }
      case TK_DELETE: {
        Lex();
        SQExpState es = _es;
        _es = SQExpState();
        _es.donot_get = true;
        // Keeps the access unread, because deleting needs the object and the key, not the value of
        // the field.
        PrefixedExpr(true);
        if (_es.etype == EXPR || _es.etype == BASE || _es.isbase) Error("can't delete an expression");
        if (_es.etype == LOCAL || _es.etype == OUTER) Error("cannot delete an (outer) local");
        MaterializeKey();
        SQInteger key = _fs->PopTarget();
        SQInteger obj = _fs->PopTarget();
        _fs->AddInstruction(OP_DELETE, _fs->PushTarget(), obj, key);
        _es = es;
        _es.etype = EXPR;
        break;
      }
      case '(':
        Lex();
        // Expression restores the state set at the top of this method, so the result is a plain
        // value: `(x) = 1` is refused.
        CommaExpr();
        Expect(')');
        break;
      case ')': Error("expression expected, found ')'");
      default: Error("expression expected");
    }
  }

  // Serves table literals and attribute lists, separated by ',', and class bodies, separated by
  // ';'. The new table or class must be on top of the target stack and is still there at the end.
  // Separators may be left out.
  void ParseTableOrClass(SQInteger separator, SQInteger terminator) {
    while (_token != terminator) {
      bool hasattrs = false;
      bool isstatic = false;
      if (separator == ';') {
        if (_token == TK_ATTR_OPEN) {
          // The attribute table is pushed before the key and the value, so it has to be popped
          // after them below.
          _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget());
          Lex();
          ParseTableOrClass(',', TK_ATTR_CLOSE);
          hasattrs = true;
        }
        if (_token == TK_STATIC) {
          isstatic = true;
          Lex();
        }
      }
      switch (_token) {
        case TK_FUNCTION:
        case TK_CONSTRUCTOR: {
          SQInteger tk = _token;
          Lex();
          SQObjectPtr id = tk == TK_FUNCTION ? Expect(TK_IDENTIFIER) : _st->_constructorstr;
          Expect('(');
          _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), 0, 0, _fs->GetConstant(id));
          CreateFunction(id, false);
          _fs->AddInstruction(OP_CLOSURE, _fs->PushTarget(), 0, 0, (SQInteger)_fs->_functions.size() - 1);
          break;
        }
        case '[':
          Lex();
          CommaExpr();
          Expect(']');
          Expect('=');
          Expression();
          break;
        case TK_STRING_LITERAL:
          // A string as a key, written "a": 1, is accepted in tables. In a class body it goes on
          // to the default case and fails there, because an identifier is expected.
          if (separator == ',') {
            SQObjectPtr key = Expect(TK_STRING_LITERAL);
            _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), 0, 0, _fs->GetConstant(key));
            Expect(':');
            Expression();
            break;
          }
          /* fall through */
        default: {
          SQObjectPtr key = Expect(TK_IDENTIFIER);
          _fs->AddInstruction(OP_LOAD, _fs->PushTarget(), 0, 0, _fs->GetConstant(key));
          Expect('=');
          Expression();
        }
      }
      if (_token == separator) Lex();
      SQInteger val = _fs->PopTarget();
      SQInteger key = _fs->PopTarget();
      SQInteger attrs = hasattrs ? _fs->PopTarget() : SQ_NOREG;
      SQInteger table = _fs->TopTarget();
      if (separator == ',') {
        _fs->AddInstruction(OP_NEWSLOT, SQ_NOREG, table, key, val);
      } else {
        // Three things share the last operand: the value register in bits 0 to 7, the attribute
        // register in bits 8 to 15 and the static flag in bit 16. Value 7, attributes 5 and static
        // give 7 + 1280 + 65536 = 66823.
        _fs->AddInstruction(OP_NEWSLOTA, 0, table, key, val | (attrs << 8) | ((isstatic ? 1 : 0) << 16));
      }
    }
    Lex();
  }

  // Expects the word class and any name to be consumed already, and leaves the new class on the
  // target stack. SQ_NOREG stands for a missing base or missing attributes.
  void ClassExp() {
    SQInteger base = SQ_NOREG;
    SQInteger attrs = SQ_NOREG;
    if (_token == TK_EXTENDS) {
      Lex();
      Expression();
      base = _fs->TopTarget();
    }
    if (_token == TK_ATTR_OPEN) {
      Lex();
      _fs->AddInstruction(OP_NEWTABLE, _fs->PushTarget());
      ParseTableOrClass(',', TK_ATTR_CLOSE);
      attrs = _fs->TopTarget();
    }
    Expect('{');
    // Released in reverse order, and before the target for the class is pushed, so the class can
    // take over the register of a temporary base.
    if (attrs != SQ_NOREG) _fs->PopTarget();
    if (base != SQ_NOREG) _fs->PopTarget();
    _fs->AddInstruction(OP_NEWCLASS, _fs->PushTarget(), base, attrs);
    ParseTableOrClass(';', '}');
    _es.etype = EXPR;
  }

  // Compiles a function whose opening parenthesis has been consumed and adds its prototype to the
  // enclosing function. It does not create the closure: the callers emit OP_CLOSURE right
  // afterwards.
  void CreateFunction(const SQObjectPtr &name, bool lambda) {
    SQFuncState *funcstate = _fs->PushChildState(_st);
    funcstate->_name = name;
    funcstate->AddParameter(_st->_thisstr);
    funcstate->_sourcename = _sourcename;
    SQInteger defparams = 0;
    while (_token != ')') {
      if (_token == TK_VARPARAMS) {
        if (defparams > 0) Error("function with default parameters cannot have variable number of parameters");
        funcstate->AddParameter(_st->_vargvstr);
        funcstate->_varparams = true;
        Lex();
        if (_token != ')') Error("expected ')'");
        break;
      }
      SQObjectPtr paramname = Expect(TK_IDENTIFIER);
      funcstate->AddParameter(paramname);
      if (_token == '=') {
        Lex();
        // _fs is still the enclosing function here, so the default value is computed by its code
        // at the point where the closure is created. The child just records in which register of
        // the parent the value is.
        Expression();
        funcstate->_defaultparams.push_back(_fs->TopTarget());
        defparams++;
      } else if (defparams > 0) {
        Error("expected '='");
      }
      if (_token == ',')
        Lex();
      else if (_token != ')')
        Error("expected ')' or ','");
    }
    Expect(')');
    // The values were kept on the stack so that each had its own register. They are released here
    // but still needed by OP_CLOSURE, so no other instruction may be emitted in between.
    for (SQInteger n = 0; n < defparams; n++) _fs->PopTarget();
    SQFuncState *currchunk = _fs;
    // From here on code goes to the child, until _fs is set back below.
    _fs = funcstate;
    SQExpState es = _es;
    _es = SQExpState();
    if (lambda) {
      // A lambda is a single expression, and its value is returned.
      Expression();
      _fs->AddInstruction(OP_RETURN, _fs->PopTarget());
    } else {
      Statement();
    }
    _es = es;
    // If the next token is on a new line, the line of the last token read is used, so that the
    // final return belongs to the function and not to the code after it.
    funcstate->AddLineInfos(_lex._newline ? _lex._lasttokenline : _lex._currentline, _lineinfo, true);
    // Reached when the body runs to its end without a return; the function then gives back no
    // value.
    funcstate->AddInstruction(OP_RETURN, SQ_NOREG);
    funcstate->SetStackSize(0);
    // The prototype is built while the child state still exists. Taking the child off the parent
    // comes last.
    SQFunctionProto *func = funcstate->BuildProto();
    _fs = currchunk;
    _fs->_functions.push_back(SQObjectPtr(func));
    _fs->PopChildState();
  }

  SQLexer _lex;
  // The parser looks one token ahead: this is the token to be handled next.
  SQInteger _token = 0;
  // The function that receives the emitted code; CreateFunction switches it for the length of a
  // nested body.
  SQFuncState *_fs = nullptr;
  SQExpState _es;
  SQVM *_vm;
  SQSharedState *_st;
  SQObjectPtr _sourcename;
  bool _lineinfo;
  bool _raiseerror = false;
  int _depth = 0;
};

// Returns true with the prototype in out. On false out is not written and the message is in
// vm->_lasterror; raiseerror decides only whether the error handler is called too.
bool sqc_compile(SQVM *vm, SQLEXREADFUNC rg, SQUserPointer up, const char *sourcename, SQObjectPtr &out,
                 bool raiseerror, bool lineinfo) {
  SQCompiler p(vm, rg, up, sourcename, lineinfo);
  p._raiseerror = raiseerror;
  return p.Compile(out);
}
