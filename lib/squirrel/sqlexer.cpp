/* sqlexer.cpp - tokenizer: numbers (decimal, hex, octal, char constants,
 * floats through strtod of the swallowed text), strings with escapes,
 * verbatim strings, the three comment forms and the operator set. */
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include "sqlexer.h"

// Source bytes are pulled one at a time through the read callback, with _currdata as the single
// character of lookahead. Lex skips blanks and comments, then picks a token from that character,
// handing longer ones to ReadString, ReadNumber or ReadID. These leave the value in _svalue,
// _nvalue or _fvalue, where a later token may overwrite it, so the caller must use it before
// lexing on. Each path stops on the first character it did not consume, which is where the next
// call begins. Errors are thrown as SQCompileError.
#define CUR_CHAR (_currdata)
#define NEXT() Next()
// Returning through SetToken keeps _prevtoken and _curtoken in step with what Lex reports.
#define RETURN_TOKEN(t) return SetToken(t)

// Searched in both directions: ReadID goes from text to token, Tok2Str from token to text.
static const struct {
  const char *name;
  SQInteger tok;
} g_keywords[] = {{"while", TK_WHILE},
                  {"do", TK_DO},
                  {"if", TK_IF},
                  {"else", TK_ELSE},
                  {"break", TK_BREAK},
                  {"continue", TK_CONTINUE},
                  {"return", TK_RETURN},
                  {"null", TK_NULL},
                  {"function", TK_FUNCTION},
                  {"local", TK_LOCAL},
                  {"for", TK_FOR},
                  {"foreach", TK_FOREACH},
                  {"in", TK_IN},
                  {"typeof", TK_TYPEOF},
                  {"base", TK_BASE},
                  {"delete", TK_DELETE},
                  {"try", TK_TRY},
                  {"catch", TK_CATCH},
                  {"throw", TK_THROW},
                  {"clone", TK_CLONE},
                  {"yield", TK_YIELD},
                  {"resume", TK_RESUME},
                  {"switch", TK_SWITCH},
                  {"case", TK_CASE},
                  {"default", TK_DEFAULT},
                  {"this", TK_THIS},
                  {"class", TK_CLASS},
                  {"extends", TK_EXTENDS},
                  {"constructor", TK_CONSTRUCTOR},
                  {"instanceof", TK_INSTANCEOF},
                  {"true", TK_TRUE},
                  {"false", TK_FALSE},
                  {"static", TK_STATIC},
                  {"enum", TK_ENUM},
                  {"const", TK_CONST}};

SQLexer::SQLexer(SQLEXREADFUNC rg, SQUserPointer up) : _readf(rg), _up(up) {
  _currdata = 0;
  // Lex expects the lookahead to be loaded already. Next counts a column, hence the reset after
  // it.
  Next();
  _currentcolumn = 0;
}

void SQLexer::Error(const char *fmt, ...) {
  SQCompileError e;
  va_list vl;
  va_start(vl, fmt);
  // Messages longer than 255 characters are cut to fit the buffer.
  vsnprintf(e.msg, sizeof(e.msg), fmt, vl);
  va_end(vl);
  throw e;
}

void SQLexer::Next() {
  // Once the end has been seen the callback is not called again, so further reads keep yielding
  // SQ_EOB.
  if (_reached_eof) {
    _currdata = SQ_EOB;
    return;
  }
  SQInteger t = _readf(_up);
  if (t > 255) Error("Invalid character");
  // Folds negative values into the byte range: a signed byte of -61 becomes 195. This also keeps
  // the character valid for the ctype calls.
  t &= 0xFF;
  _currdata = t;
  // A zero byte in the source ends it just as the callback's end signal does.
  if (t == SQ_EOB) _reached_eof = true;
  _currentcolumn++;
}

// Returns null for a token that is not a keyword.
const char *SQLexer::Tok2Str(SQInteger tok) {
  for (auto &k : g_keywords)
    if (k.tok == tok) return k.name;
  return nullptr;
}

// Entered just past the opening marker. Comments do not nest; the first closing marker ends them.
void SQLexer::LexBlockComment() {
  for (;;) {
    switch (CUR_CHAR) {
      case '*':
        NEXT();
        if (CUR_CHAR == '/') {
          NEXT();
          return;
        }
        // The character after the star is examined again rather than skipped, so a comment ending
        // in two stars and a slash still closes.
        continue;
      case '\n':
        // Only the line count changes here; _newline stays as it was, so a line break inside a
        // block comment is not reported as one between tokens.
        _currentline++;
        NEXT();
        continue;
      case SQ_EOB: Error("missing \"*/\" in comment");
      default: NEXT();
    }
  }
}

void SQLexer::LexLineComment() {
  // The newline is left unread so that Lex counts the line and sets _newline. The first step drops
  // the character that introduced the comment.
  do { NEXT(); } while (CUR_CHAR != '\n' && CUR_CHAR != SQ_EOB);
}

SQInteger SQLexer::Lex() {
  // Saved before blanks are skipped, so it holds the line on which the previous token ended.
  _lasttokenline = _currentline;
  _newline = false;
  while (CUR_CHAR != SQ_EOB) {
    switch (CUR_CHAR) {
      case '\t':
      case '\r':
      case ' ': NEXT(); continue;
      case '\n':
        _currentline++;
        _newline = true;
        NEXT();
        // Set after NEXT, which has already moved to the first character of the new line and
        // incremented the column.
        _currentcolumn = 1;
        continue;
      case '#': LexLineComment(); continue;
      case '/':
        NEXT();
        switch (CUR_CHAR) {
          case '*':
            NEXT();
            LexBlockComment();
            continue;
          case '/': LexLineComment(); continue;
          case '=': NEXT(); RETURN_TOKEN(TK_DIVEQ);
          case '>': NEXT(); RETURN_TOKEN(TK_ATTR_CLOSE);
          default: RETURN_TOKEN('/');
        }
      case '=':
        NEXT();
        if (CUR_CHAR != '=') RETURN_TOKEN('=');
        NEXT();
        RETURN_TOKEN(TK_EQ);
      case '<':
        NEXT();
        switch (CUR_CHAR) {
          case '=':
            NEXT();
            // The longest operator wins: "<=>" is one token, while "<=5" gives TK_LE and leaves
            // the 5 as lookahead.
            if (CUR_CHAR == '>') {
              NEXT();
              RETURN_TOKEN(TK_3WAYSCMP);
            }
            RETURN_TOKEN(TK_LE);
          case '-': NEXT(); RETURN_TOKEN(TK_NEWSLOT);
          case '<': NEXT(); RETURN_TOKEN(TK_SHIFTL);
          case '/': NEXT(); RETURN_TOKEN(TK_ATTR_OPEN);
        }
        // Reached when no two-character operator matched; the character after '<' is still unread.
        RETURN_TOKEN('<');
      case '>':
        NEXT();
        if (CUR_CHAR == '=') {
          NEXT();
          RETURN_TOKEN(TK_GE);
        }
        if (CUR_CHAR == '>') {
          NEXT();
          if (CUR_CHAR == '>') {
            NEXT();
            RETURN_TOKEN(TK_USHIFTR);
          }
          RETURN_TOKEN(TK_SHIFTR);
        }
        RETURN_TOKEN('>');
      case '!':
        NEXT();
        if (CUR_CHAR != '=') RETURN_TOKEN('!');
        NEXT();
        RETURN_TOKEN(TK_NE);
      case '@': {
        NEXT();
        // Only a double quote directly after '@' starts a verbatim string; otherwise '@' is a
        // token by itself.
        if (CUR_CHAR != '"') RETURN_TOKEN('@');
        SQInteger stype = ReadString('"', true);
        RETURN_TOKEN(stype);
      }
      case '"':
      case '\'': {
        // The opening quote doubles as the delimiter to look for. Single quotes come back as
        // TK_INTEGER, double quotes as TK_STRING_LITERAL.
        SQInteger stype = ReadString((int)CUR_CHAR, false);
        RETURN_TOKEN(stype);
      }
      case '{':
      case '}':
      case '(':
      case ')':
      case '[':
      case ']':
      case ';':
      case ',':
      case '?':
      case '^':
      case '~': {
        // Saved first because NEXT overwrites the lookahead. Single-character tokens use their own
        // byte value, which cannot collide with the named tokens starting at 258.
        SQInteger ret = CUR_CHAR;
        NEXT();
        RETURN_TOKEN(ret);
      }
      case '.':
        NEXT();
        if (CUR_CHAR != '.') RETURN_TOKEN('.');
        NEXT();
        // One dot or three are accepted. With one character of lookahead the second dot cannot be
        // given back.
        if (CUR_CHAR != '.') Error("invalid token '..'");
        NEXT();
        RETURN_TOKEN(TK_VARPARAMS);
      case '&':
        NEXT();
        if (CUR_CHAR != '&') RETURN_TOKEN('&');
        NEXT();
        RETURN_TOKEN(TK_AND);
      case '|':
        NEXT();
        if (CUR_CHAR != '|') RETURN_TOKEN('|');
        NEXT();
        RETURN_TOKEN(TK_OR);
      case ':':
        NEXT();
        if (CUR_CHAR != ':') RETURN_TOKEN(':');
        NEXT();
        RETURN_TOKEN(TK_DOUBLE_COLON);
      case '*':
        NEXT();
        if (CUR_CHAR == '=') {
          NEXT();
          RETURN_TOKEN(TK_MULEQ);
        }
        RETURN_TOKEN('*');
      case '%':
        NEXT();
        if (CUR_CHAR == '=') {
          NEXT();
          RETURN_TOKEN(TK_MODEQ);
        }
        RETURN_TOKEN('%');
      case '-':
        NEXT();
        if (CUR_CHAR == '=') {
          NEXT();
          RETURN_TOKEN(TK_MINUSEQ);
        }
        if (CUR_CHAR == '-') {
          NEXT();
          RETURN_TOKEN(TK_MINUSMINUS);
        }
        RETURN_TOKEN('-');
      case '+':
        NEXT();
        if (CUR_CHAR == '=') {
          NEXT();
          RETURN_TOKEN(TK_PLUSEQ);
        }
        if (CUR_CHAR == '+') {
          NEXT();
          RETURN_TOKEN(TK_PLUSPLUS);
        }
        RETURN_TOKEN('+');
      default: {
        if (isdigit((int)CUR_CHAR)) {
          SQInteger ret = ReadNumber();
          RETURN_TOKEN(ret);
        } else if (isalpha((int)CUR_CHAR) || CUR_CHAR == '_') {
          SQInteger t = ReadID();
          RETURN_TOKEN(t);
        } else {
          SQInteger c = CUR_CHAR;
          // Other bytes, including those from 128 up, are returned as tokens of their own value.
          if (c < 32 || c == 127) Error("unexpected character(control)");
          NEXT();
          RETURN_TOKEN(c);
        }
      }
    }
  }
  RETURN_TOKEN(SQ_EOB);
}

// Lex has already checked the first character, so it is taken untested; digits are allowed only
// after it. The whole word is compared, which makes "iffy" an identifier and not the keyword "if".
SQInteger SQLexer::ReadID() {
  _svalue.clear();
  do {
    _svalue.push_back((char)CUR_CHAR);
    NEXT();
  } while (isalnum((int)CUR_CHAR) || CUR_CHAR == '_');
  for (auto &k : g_keywords)
    if (_svalue == k.name) return k.tok;
  return TK_IDENTIFIER;
}

// Entered with the opening quote as lookahead. Text collects in _longstr, and the closing quote is
// consumed before returning.
SQInteger SQLexer::ReadString(int ndelim, bool verbatim) {
  _longstr.clear();
  NEXT();
  if (CUR_CHAR == SQ_EOB) Error("unfinished string");
  // A further pass happens only when a verbatim string continues after a doubled quote.
  for (;;) {
    while (CUR_CHAR != ndelim) {
      switch (CUR_CHAR) {
        case SQ_EOB: Error("unfinished string");
        case '\n':
          // An ordinary string must end on its own line; a verbatim one keeps the newline and
          // counts it.
          if (!verbatim) Error("newline in a constant");
          _longstr.push_back((char)CUR_CHAR);
          NEXT();
          _currentline++;
          break;
        case '\\':
          if (verbatim) {
            // Verbatim text has no escapes: @"a\n" holds three characters.
            _longstr.push_back('\\');
            NEXT();
          } else {
            NEXT();
            switch (CUR_CHAR) {
              case 'x': {
                NEXT();
                if (!isxdigit((int)CUR_CHAR)) Error("hexadecimal number expected");
                char temp[5];
                int n = 0;
                // Takes at most four digits, which with the terminator fill temp exactly.
                while (isxdigit((int)CUR_CHAR) && n < 4) {
                  temp[n++] = (char)CUR_CHAR;
                  NEXT();
                }
                temp[n] = 0;
                // Only the low byte survives: \x41 gives 'A', and so does \x0141.
                _longstr.push_back((char)strtoul(temp, nullptr, 16));
                break;
              }
              case 't':
                _longstr.push_back('\t');
                NEXT();
                break;
              case 'a':
                _longstr.push_back('\a');
                NEXT();
                break;
              case 'b':
                _longstr.push_back('\b');
                NEXT();
                break;
              case 'n':
                _longstr.push_back('\n');
                NEXT();
                break;
              case 'r':
                _longstr.push_back('\r');
                NEXT();
                break;
              case 'v':
                _longstr.push_back('\v');
                NEXT();
                break;
              case 'f':
                _longstr.push_back('\f');
                NEXT();
                break;
              case '0':
                _longstr.push_back('\0');
                NEXT();
                break;
              case '\\':
                _longstr.push_back('\\');
                NEXT();
                break;
              case '"':
                _longstr.push_back('"');
                NEXT();
                break;
              case '\'':
                _longstr.push_back('\'');
                NEXT();
                break;
              default: Error("unrecognised escaper char");
            }
          }
          break;
        default: _longstr.push_back((char)CUR_CHAR); NEXT();
      }
    }
    NEXT();
    // @"a""b" yields a"b: the first inner quote ends the scan, the second is stored, and the outer
    // loop goes on.
    if (verbatim && CUR_CHAR == '"') { /* "" inside a verbatim string */
      _longstr.push_back('"');
      NEXT();
    } else {
      break;
    }
  }
  // A character constant must come to exactly one byte after escapes, so '\n' is accepted but a
  // multi-byte UTF-8 character is not.
  if (ndelim == '\'') {
    if (_longstr.empty()) Error("empty constant");
    if (_longstr.size() > 1) Error("constant too long");
    // The byte is read as signed: 'A' gives 65, while byte 233 gives -23.
    _nvalue = (SQInteger)(signed char)_longstr[0];
    return TK_INTEGER;
  }
  _svalue = _longstr;
  return TK_STRING_LITERAL;
}

SQInteger SQLexer::ReadNumber() {
  enum { TINT, TFLOAT, THEX, TOCTAL };
  int type = TINT;
  SQInteger firstchar = CUR_CHAR;
  _longstr.clear();
  NEXT();
  // A leading zero selects octal or hex only if an octal digit or X follows. "0", "0.5" and "08"
  // take the decimal branch, the last giving 8.
  if (firstchar == '0' && (toupper((int)CUR_CHAR) == 'X' || (CUR_CHAR >= '0' && CUR_CHAR <= '7'))) {
    if (CUR_CHAR >= '0' && CUR_CHAR <= '7') {
      type = TOCTAL;
      while (CUR_CHAR >= '0' && CUR_CHAR <= '7') {
        _longstr.push_back((char)CUR_CHAR);
        NEXT();
      }
      // Rejects "0178" as a whole instead of splitting it into 017 and 8.
      if (isdigit((int)CUR_CHAR)) Error("invalid octal number");
    } else {
      NEXT();
      type = THEX;
      while (isxdigit((int)CUR_CHAR)) {
        _longstr.push_back((char)CUR_CHAR);
        NEXT();
      }
      // Eight hex digits are exactly what the 32-bit accumulator below can hold.
      if (_longstr.size() > 8) Error("too many digits for an Hex number");
    }
  } else {
    _longstr.push_back((char)firstchar);
    while (CUR_CHAR == '.' || isdigit((int)CUR_CHAR) || CUR_CHAR == 'e' || CUR_CHAR == 'E') {
      if (CUR_CHAR == '.' || CUR_CHAR == 'e' || CUR_CHAR == 'E') type = TFLOAT;
      if (CUR_CHAR == 'e' || CUR_CHAR == 'E') {
        _longstr.push_back((char)CUR_CHAR);
        NEXT();
        // A sign belongs to the number only directly after the exponent letter, so "1-2" stops at
        // the 1. In "1e-5" the e and the minus are stored here and the 5 by the shared push below.
        if (CUR_CHAR == '+' || CUR_CHAR == '-') {
          _longstr.push_back((char)CUR_CHAR);
          NEXT();
        }
        if (!isdigit((int)CUR_CHAR)) Error("exponent expected");
      }
      _longstr.push_back((char)CUR_CHAR);
      NEXT();
    }
  }
  switch (type) {
    case TFLOAT: _fvalue = (SQFloat)strtod(_longstr.c_str(), nullptr); return TK_FLOAT;
    case TINT: {
      uint32_t n = 0;
      // The sum is unsigned and wraps modulo 2^32, so 4294967297 ends up as 1.
      for (char c : _longstr) n = n * 10 + (uint32_t)(c - '0');
      _nvalue = (SQInteger)n;
      return TK_INTEGER;
    }
    case THEX: {
      uint32_t n = 0;
      // Letters of either case map to 10 through 15: "1f" becomes 1 * 16 + 15 = 31.
      for (char c : _longstr) n = n * 16 + (uint32_t)(isdigit((int)c) ? c - '0' : toupper((int)c) - 'A' + 10);
      _nvalue = (SQInteger)n;
      return TK_INTEGER;
    }
    case TOCTAL: {
      uint32_t n = 0;
      // The leading zero was never stored, so "017" is summed from "17": 1 * 8 + 7 = 15.
      for (char c : _longstr) n = n * 8 + (uint32_t)(c - '0');
      _nvalue = (SQInteger)n;
      return TK_INTEGER;
    }
  }
  return 0;
}
