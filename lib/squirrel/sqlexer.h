/* sqlexer.h - the lexer: turns the byte stream of a source into tokens,
 * remembering whether a newline preceded the current token (statement ends
 * depend on it) and the line/column for compile errors. */
#ifndef SQLEXER_H_
#define SQLEXER_H_

#include <string>
#include <unordered_map>
#include "sqobject.h"

enum SQToken {
  TK_IDENTIFIER = 258,
  TK_STRING_LITERAL,
  TK_INTEGER,
  TK_FLOAT,
  TK_BASE,
  TK_DELETE,
  TK_EQ,
  TK_NE,
  TK_LE,
  TK_GE,
  TK_SWITCH,
  TK_ARROW,
  TK_AND,
  TK_OR,
  TK_IF,
  TK_ELSE,
  TK_WHILE,
  TK_BREAK,
  TK_FOR,
  TK_DO,
  TK_NULL,
  TK_FOREACH,
  TK_IN,
  TK_NEWSLOT,
  TK_MODULO,
  TK_LOCAL,
  TK_CLONE,
  TK_FUNCTION,
  TK_RETURN,
  TK_TYPEOF,
  TK_UMINUS,
  TK_PLUSEQ,
  TK_MINUSEQ,
  TK_CONTINUE,
  TK_YIELD,
  TK_TRY,
  TK_CATCH,
  TK_THROW,
  TK_SHIFTL,
  TK_SHIFTR,
  TK_RESUME,
  TK_DOUBLE_COLON,
  TK_CASE,
  TK_DEFAULT,
  TK_THIS,
  TK_PLUSPLUS,
  TK_MINUSMINUS,
  TK_3WAYSCMP,
  TK_USHIFTR,
  TK_CLASS,
  TK_EXTENDS,
  TK_CONSTRUCTOR,
  TK_INSTANCEOF,
  TK_VARPARAMS,
  TK_TRUE,
  TK_FALSE,
  TK_MULEQ,
  TK_DIVEQ,
  TK_MODEQ,
  TK_ATTR_OPEN,
  TK_ATTR_CLOSE,
  TK_STATIC,
  TK_ENUM,
  TK_CONST
};

/* Thrown by the lexer and the compiler; caught at the compile entry. */
struct SQCompileError {
  char msg[256];
};

struct SQLexer {
  SQLexer(SQLEXREADFUNC rg, SQUserPointer up);
  SQInteger Lex();
  const char *Tok2Str(SQInteger tok);
  [[noreturn]] void Error(const char *fmt, ...);

  SQInteger _prevtoken = -1;
  SQInteger _curtoken = -1;
  bool _newline = false; /* a newline came between the previous token and this one */
  SQInteger _currentline = 1;
  SQInteger _currentcolumn = 0;
  SQInteger _lasttokenline = 1;
  std::string _svalue;
  SQInteger _nvalue = 0;
  SQFloat _fvalue = 0;

 private:
  void Next();
  SQInteger ReadString(int ndelim, bool verbatim);
  SQInteger ReadNumber();
  SQInteger ReadID();
  void LexBlockComment();
  void LexLineComment();
  SQInteger SetToken(SQInteger t) {
    _prevtoken = _curtoken;
    _curtoken = t;
    return t;
  }

  SQLEXREADFUNC _readf;
  SQUserPointer _up;
  SQInteger _currdata;
  bool _reached_eof = false;
  std::string _longstr;
};

#define SQ_EOB 0

#endif
