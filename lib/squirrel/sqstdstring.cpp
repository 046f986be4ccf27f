// The string library: format (printf over script values), strip, lstrip,
// rstrip, split (strtok semantics: empty pieces never appear) and the regexp
// class over the engine of sqstdrex.cpp.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "sqstdstring.h"
#include "sqstdutil.h"

namespace {

// Runs of flags have no limit of their own, so this total is what bounds them.
const SQInteger MAX_FORMAT_LEN = 20;
// Digits are refused once their count reaches 3, so width and precision stop at 99: "%99d" passes
// and "%100d" throws.
const SQInteger MAX_WFORMAT_LEN = 3;

// One conversion of printf into out; spec is a complete C directive.
template <typename T>
void AppendFormatted(std::string &out, const char *spec, T value) {
  int n = snprintf(nullptr, 0, spec, value);
  if (n <= 0) return;
  size_t at = out.size();
  out.resize(at + (size_t)n + 1);
  snprintf(&out[at], (size_t)n + 1, spec, value);
  out.resize(at + (size_t)n);
}

// Reads the flags, width and precision of the directive at fmt[n] (just
// after the '%') into spec; returns the index of the conversion character.
SQRESULT ParseDirective(HSQUIRRELVM v, const SQChar *fmt, SQInteger n, std::string &spec, SQInteger *conv) {
  // The zero test in the flag loop is needed because strchr also finds the terminating NUL. A '*'
  // or a length modifier is not skipped here; it ends up as the conversion character, which
  // FormatInto rejects.
  SQInteger start = n;
  spec = "%";
  while (fmt[n] != 0 && strchr("-+ #0", fmt[n])) n++;
  SQInteger digits = 0;
  while (isdigit((unsigned char)fmt[n])) {
    n++;
    if (++digits >= MAX_WFORMAT_LEN) return sq_throwerror(v, "width format too long");
  }
  if (fmt[n] == '.') {
    n++;
    digits = 0;
    while (isdigit((unsigned char)fmt[n])) {
      n++;
      if (++digits >= MAX_WFORMAT_LEN) return sq_throwerror(v, "precision format too long");
    }
  }
  // The whole directive, '%' and conversion character included.
  if (n - start + 2 > MAX_FORMAT_LEN) return sq_throwerror(v, "format too long");
  // For "%-5.2f" this makes spec "%-5.2"; the caller adds the 'f' once it has fetched a matching
  // argument.
  spec.append(fmt + start, (size_t)(n - start));
  *conv = n;
  return SQ_OK;
}

// Walks the format once, each directive taking the next stack slot; surplus arguments are ignored.
// On failure out may hold partial text, which both callers discard.
SQRESULT FormatInto(HSQUIRRELVM v, SQInteger nformatstringidx, std::string &out) {
  const SQChar *fmt = nullptr;
  if (SQ_FAILED(sq_getstring(v, nformatstringidx, &fmt))) return SQ_ERROR;
  SQInteger nparam = nformatstringidx + 1;
  SQInteger top = sq_gettop(v);
  out.clear();
  for (SQInteger n = 0; fmt[n] != 0;) {
    if (fmt[n] != '%') {
      out += fmt[n++];
      continue;
    }
    if (fmt[n + 1] == '%') {
      out += '%';
      n += 2;
      continue;
    }
    n++;
    if (nparam > top) return sq_throwerror(v, "not enough paramters for the given format string");
    std::string spec;
    SQInteger conv = 0;
    if (SQ_FAILED(ParseDirective(v, fmt, n, spec, &conv))) return SQ_ERROR;
    SQChar c = fmt[conv];
    switch (c) {
      case 's': {
        const SQChar *s = nullptr;
        if (sq_gettype(v, nparam) != OT_STRING || SQ_FAILED(sq_getstring(v, nparam, &s)))
          return sq_throwerror(v, "string expected for the specified format");
        spec += 's';
        AppendFormatted(out, spec.c_str(), s);
        break;
      }
      case 'd':
      case 'i':
      case 'o':
      case 'u':
      case 'x':
      case 'X':
      case 'c': {
        SQInteger i = 0;
        if (SQ_FAILED(sq_getinteger(v, nparam, &i)))
          return sq_throwerror(v, "integer expected for the specified format");
        spec += c;
        // The directive has no length modifier, so C reads an int or unsigned int here and the
        // casts make the argument match. With a 32-bit int, -1 under 'x' prints ffffffff.
        if (c == 'd' || c == 'i' || c == 'c')
          AppendFormatted(out, spec.c_str(), (int)i);
        else
          AppendFormatted(out, spec.c_str(), (unsigned int)i);
        break;
      }
      case 'f':
      case 'g':
      case 'G':
      case 'e':
      case 'E': {
        SQFloat f = 0;
        if (SQ_FAILED(sq_getfloat(v, nparam, &f))) return sq_throwerror(v, "float expected for the specified format");
        spec += c;
        AppendFormatted(out, spec.c_str(), (double)f);
        break;
      }
      default: return sq_throwerror(v, "invalid format");
    }
    n = conv + 1;
    nparam++;
  }
  return SQ_OK;
}

SQInteger StringFormat(HSQUIRRELVM v) {
  std::string out;
  if (SQ_FAILED(FormatInto(v, 2, out))) return SQ_ERROR;
  // The explicit length keeps a NUL that "%c" with 0 puts into the text.
  sq_pushstring(v, out.data(), (SQInteger)out.size());
  return 1;
}

// Yields a half-open range: "  ab " gives 2 and 4. The right scan stops at b, so text made only of
// spaces gives an empty range. The casts are needed because isspace is undefined for a negative
// char.
void StripRange(const SQChar *s, SQInteger len, bool left, bool right, SQInteger *begin, SQInteger *end) {
  SQInteger b = 0, e = len;
  if (left)
    while (b < e && isspace((unsigned char)s[b])) b++;
  if (right)
    while (e > b && isspace((unsigned char)s[e - 1])) e--;
  *begin = b;
  *end = e;
}

SQInteger StripWith(HSQUIRRELVM v, bool left, bool right) {
  const SQChar *s = nullptr;
  sq_getstring(v, 2, &s);
  SQInteger b, e;
  // The length comes from sq_getsize and not from the terminator, so NULs inside the text survive.
  StripRange(s, sq_getsize(v, 2), left, right, &b, &e);
  sq_pushstring(v, s + b, e - b);
  return 1;
}

SQInteger StringStrip(HSQUIRRELVM v) { return StripWith(v, true, true); }
SQInteger StringLstrip(HSQUIRRELVM v) { return StripWith(v, true, false); }
SQInteger StringRstrip(HSQUIRRELVM v) { return StripWith(v, false, true); }

// Like strtok: any character of seps separates, and empty pieces are dropped.
// The text ends at its first NUL, as strtok sees it.
SQInteger StringSplit(HSQUIRRELVM v) {
  const SQChar *s = nullptr, *seps = nullptr;
  sq_getstring(v, 2, &s);
  sq_getstring(v, 3, &seps);
  if (!*seps) return sq_throwerror(v, "empty separators string");
  sq_newarray(v, 0);
  // With "," as separator, ",a,,b" gives "a" and "b"; empty text, or text of separators only,
  // gives an empty array. The *p tests in the inner loops keep strchr from matching the final NUL.
  const SQChar *p = s;
  while (*p) {
    while (*p && strchr(seps, *p)) p++;
    if (!*p) break;
    const SQChar *start = p;
    while (*p && !strchr(seps, *p)) p++;
    sq_pushstring(v, start, (SQInteger)(p - start));
    sq_arrayappend(v, -2);
  }
  return 1;
}

// ---- the regexp class -------------------------------------------------------

int regexp_type_tag;

// Frees the compiled expression when the VM releases the instance that owns it.
SQInteger RexReleaseHook(SQUserPointer p, SQInteger) {
  sqstd_rex_free((SQRex *)p);
  return 1;
}

// Gives null for an instance of another class and for one whose pointer was never set, such as a
// subclass that skips the base constructor. Callers turn null into a script error.
SQRex *GetRex(HSQUIRRELVM v) {
  SQUserPointer p = nullptr;
  if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &regexp_type_tag)) || !p) return nullptr;
  return (SQRex *)p;
}

// Leaves the table on top of the stack, for the caller to return or append. The end offset is one
// past the last character.
void PushMatchTable(HSQUIRRELVM v, SQInteger begin, SQInteger end) {
  sq_newtable(v);
  sq_pushstring(v, "begin", -1);
  sq_pushinteger(v, begin);
  sq_newslot(v, -3, SQFalse);
  sq_pushstring(v, "end", -1);
  sq_pushinteger(v, end);
  sq_newslot(v, -3, SQFalse);
}

// The text and start offset of search and capture. A start outside the
// text gives no match rather than reading outside it.
bool SearchArgs(HSQUIRRELVM v, const SQChar **str, SQInteger *start) {
  sq_getstring(v, 2, str);
  *start = 0;
  if (sq_gettop(v) > 2) sq_getinteger(v, 3, start);
  SQInteger len = (SQInteger)strlen(*str);
  // A start equal to the length is allowed: for "abc", 0 to 3 pass, while -1 and 4 do not.
  return *start >= 0 && *start <= len;
}

SQInteger RegexpConstructor(HSQUIRRELVM v) {
  const SQChar *pattern = nullptr, *error = nullptr;
  sq_getstring(v, 2, &pattern);
  SQRex *rex = sqstd_rex_compile(pattern, &error);
  if (!rex) return sq_throwerror(v, error);
  // Until this succeeds the expression belongs to this function, which must free it on failure.
  // The release hook is set only afterwards, so the expression has one owner at a time.
  if (SQ_FAILED(sq_setinstanceup(v, 1, rex))) {
    sqstd_rex_free(rex);
    return sq_throwerror(v, "invalid type tag");
  }
  sq_setreleasehook(v, 1, RexReleaseHook);
  return 0;
}

SQInteger RegexpMatch(HSQUIRRELVM v) {
  SQRex *rex = GetRex(v);
  if (!rex) return sq_throwerror(v, "invalid type tag");
  const SQChar *str = nullptr;
  sq_getstring(v, 2, &str);
  sq_pushbool(v, sqstd_rex_match(rex, str));
  return 1;
}

SQInteger RegexpSearch(HSQUIRRELVM v) {
  SQRex *rex = GetRex(v);
  if (!rex) return sq_throwerror(v, "invalid type tag");
  const SQChar *str = nullptr, *begin = nullptr, *end = nullptr;
  SQInteger start = 0;
  if (!SearchArgs(v, &str, &start) || !sqstd_rex_searchrange(rex, str + start, str + strlen(str), &begin, &end))
    return 0;
  // Offsets count from the start of the whole text, not from the start argument: "b" found in
  // "aab" from 1 gives begin 2 and end 3. No match returns null to the script and is not an error.
  PushMatchTable(v, (SQInteger)(begin - str), (SQInteger)(end - str));
  return 1;
}

SQInteger RegexpCapture(HSQUIRRELVM v) {
  SQRex *rex = GetRex(v);
  if (!rex) return sq_throwerror(v, "invalid type tag");
  const SQChar *str = nullptr, *begin = nullptr, *end = nullptr;
  SQInteger start = 0;
  if (!SearchArgs(v, &str, &start) || !sqstd_rex_searchrange(rex, str + start, str + strlen(str), &begin, &end))
    return 0;
  // The groups are read from the same rex that ran the search, so this must follow a successful
  // one.
  SQInteger n = sqstd_rex_getsubexpcount(rex);
  sq_newarray(v, 0);
  for (SQInteger i = 0; i < n; i++) {
    SQRexMatch match;
    sqstd_rex_getsubexp(rex, i, &match);
    if (match.len > 0) {
      SQInteger b = (SQInteger)(match.begin - str);
      PushMatchTable(v, b, b + match.len);
    } else {
      // A group with no text still gets an entry, with begin and end 0, so that array positions
      // stay equal to group indexes.
      PushMatchTable(v, 0, 0);
    }
    sq_arrayappend(v, -2);
  }
  return 1;
}

SQInteger RegexpSubexpcount(HSQUIRRELVM v) {
  SQRex *rex = GetRex(v);
  if (!rex) return sq_throwerror(v, "invalid type tag");
  sq_pushinteger(v, sqstd_rex_getsubexpcount(rex));
  return 1;
}

SQInteger RegexpTypeof(HSQUIRRELVM v) {
  sq_pushstring(v, "regexp", -1);
  return 1;
}

const SQRegFunction regexp_methods[] = {
    {"constructor", RegexpConstructor, 2, ".s"},
    {"search", RegexpSearch, -2, "xsn"},
    {"match", RegexpMatch, 2, "xs"},
    {"capture", RegexpCapture, -2, "xsn"},
    {"subexpcount", RegexpSubexpcount, 1, "x"},
    {"_typeof", RegexpTypeof, 1, "x"},
    {nullptr, nullptr, 0, nullptr},
};

// The mask of format covers only the format string; FormatInto checks the arguments after it,
// directive by directive.
const SQRegFunction string_funcs[] = {
    {"format", StringFormat, -2, ".s"}, {"strip", StringStrip, 2, ".s"},  {"lstrip", StringLstrip, 2, ".s"},
    {"rstrip", StringRstrip, 2, ".s"},  {"split", StringSplit, 3, ".ss"}, {nullptr, nullptr, 0, nullptr},
};

}  // namespace

extern "C" {

SQRESULT sqstd_format(HSQUIRRELVM v, SQInteger nformatstringidx, SQInteger *outlen, SQChar **output) {
  std::string out;
  if (SQ_FAILED(FormatInto(v, nformatstringidx, out))) return SQ_ERROR;
  // The result lives in the VM's scratchpad: the caller must not free it, and must copy it before
  // the scratchpad is used again. The added byte holds the NUL, which outlen does not count.
  SQChar *dest = sq_getscratchpad(v, (SQInteger)out.size() + 1);
  memcpy(dest, out.data(), out.size());
  dest[out.size()] = 0;
  *outlen = (SQInteger)out.size();
  *output = dest;
  return SQ_OK;
}

// Expects the target table on top of the stack. Creating the class slot pops the name and class,
// so the table is on top again when the functions are added.
SQRESULT sqstd_register_stringlib(HSQUIRRELVM v) {
  sq_pushstring(v, "regexp", -1);
  sq_newclass(v, SQFalse);
  sq_settypetag(v, -1, &regexp_type_tag);
  sqstd_addfuncs(v, regexp_methods);
  sq_newslot(v, -3, SQFalse);
  sqstd_addfuncs(v, string_funcs);
  return 1;
}

}  // extern "C"
