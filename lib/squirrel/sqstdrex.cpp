// The regular-expression engine behind the string library's regexp class.
// Patterns compile to a tree of nodes; matching follows the library's own
// non-backtracking rules: a repetition stops at the first point where what
// follows it can match, and never gives characters back.
#include <ctype.h>
#include <string.h>

#include <new>
#include <vector>

#include "sqstdstring.h"

namespace {

enum RexOp {
  REX_CHAR,  // one literal byte
  REX_DOT,  // any byte
  REX_CLASS,  // \d, \w, ... (the class letter is in value)
  REX_SET,  // [...] or [^...]; items chained through left
  REX_RANGE,  // a set item: value..value2
  REX_BOL,  // ^
  REX_EOL,  // $
  REX_WORDB,  // \b (value 'b') or \B (value 'B')
  REX_GROUP,  // ( ) when capture >= 0, (?: ) otherwise; body in left
  REX_ALT,  // left | right, each a sequence
  REX_REPEAT,  // left repeated min..max times
};

const unsigned REX_UNBOUNDED = 0xFFFF;
const int REX_MAX_DEPTH = 1000;  // nested groups plus alternatives
// Matching recurses through groups, alternatives and the look-ahead of each
// repetition at what follows it, so a long run of quantified items (a+a+a+...)
// recurses once per item; past this depth the match is abandoned.
const int REX_MAX_MATCH_DEPTH = 6000;

struct RexNode {
  RexOp op;
  int value = 0;  // the byte, the class letter, the low end of a range
  int value2 = 0;  // the high end of a range
  bool negated = false;
  int capture = -1;
  unsigned min = 0, max = 0;
  int left = -1, right = -1;
  int next = -1;  // the following item of the same sequence
};

struct RexError {
  const char *message;
};

bool RexIsClassLetter(int c) { return strchr("aAwWsSdDxXcCpPlu", c) != nullptr && c != 0; }

bool RexClassMatches(int cls, int c) {
  int u = (unsigned char)c;
  switch (cls) {
    case 'a': return isalpha(u) != 0;
    case 'A': return !isalpha(u);
    case 'w': return isalnum(u) || c == '_';
    case 'W': return !(isalnum(u) || c == '_');
    case 's': return isspace(u) != 0;
    case 'S': return !isspace(u);
    case 'd': return isdigit(u) != 0;
    case 'D': return !isdigit(u);
    case 'x': return isxdigit(u) != 0;
    case 'X': return !isxdigit(u);
    case 'c': return iscntrl(u) != 0;
    case 'C': return !iscntrl(u);
    case 'p': return ispunct(u) != 0;
    case 'P': return !ispunct(u);
    case 'l': return islower(u) != 0;
    case 'u': return isupper(u) != 0;
  }
  return false;
}

int RexControlEscape(int c) {
  switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case 'r': return '\r';
    case 'f': return '\f';
    case 'v': return '\v';
  }
  return -1;
}

}  // namespace

struct SQRex {
  std::vector<RexNode> nodes;
  int root = -1;
  int groups = 0;  // capturing groups, group 0 included
  std::vector<SQRexMatch> matches;
  const SQChar *bol = nullptr;
  const SQChar *eol = nullptr;
  int current = 0;  // the capture counter of the running match
  int matchdepth = 0;  // MatchNode calls in progress
  bool abandoned = false;  // the match went deeper than REX_MAX_MATCH_DEPTH

  // ---- compilation -------------------------------------------------------
  const SQChar *p = nullptr;
  int depth = 0;

  int NewNode(RexOp op) {
    RexNode n;
    n.op = op;
    nodes.push_back(n);
    return (int)nodes.size() - 1;
  }

  [[noreturn]] static void Fail(const char *message) { throw RexError{message}; }

  // A single character or escape; \b and \B are word boundaries outside a
  // set and plain letters inside one.
  int CharNode(bool inSet) {
    if (*p == '\\') {
      p++;
      int c = (unsigned char)*p;
      if (c == 0) Fail("letter expected");
      p++;
      int control = RexControlEscape(c);
      if (control >= 0) {
        int n = NewNode(REX_CHAR);
        nodes[n].value = control;
        return n;
      }
      if (!inSet && (c == 'b' || c == 'B')) {
        int n = NewNode(REX_WORDB);
        nodes[n].value = c;
        return n;
      }
      if (RexIsClassLetter(c)) {
        int n = NewNode(REX_CLASS);
        nodes[n].value = c;
        return n;
      }
      int n = NewNode(REX_CHAR);
      nodes[n].value = (SQChar)c;
      return n;
    }
    if (!isprint((unsigned char)*p)) Fail("letter expected");
    int n = NewNode(REX_CHAR);
    nodes[n].value = *p++;
    return n;
  }

  // After '[' (and '^'): items until ']'. A '-' after an item makes a range
  // whose high end is the next raw character; a '-' with no item pending
  // (at the start, or right after a range) is a literal.
  void ParseSet(int set) {
    if (*p == ']') Fail("empty class");
    int pending = -1;
    int last = -1;
    auto append = [&](int item) {
      if (last < 0)
        nodes[set].left = item;
      else
        nodes[last].next = item;
      last = item;
    };
    while (*p != ']') {
      if (*p == '-' && pending >= 0) {
        p++;
        int high = *p++;
        if (nodes[pending].op != REX_CHAR || nodes[pending].value > (SQChar)high) Fail("invalid range");
        nodes[pending].op = REX_RANGE;
        nodes[pending].value2 = (SQChar)high;
        append(pending);
        pending = -1;
        if (high == 0) Fail("letter expected");
        continue;
      }
      if (*p == '-') {
        int n = NewNode(REX_CHAR);
        nodes[n].value = '-';
        p++;
        pending = n;
        continue;
      }
      int item = CharNode(true);
      if (pending >= 0) append(pending);
      pending = item;
    }
    if (pending >= 0) append(pending);
    p++;
  }

  unsigned ParseNumber() {
    if (!isdigit((unsigned char)*p)) Fail("number expected");
    unsigned long value = 0;
    int digits = 0;
    while (isdigit((unsigned char)*p)) {
      if (++digits > 9) Fail("overflow in numeric constant");
      value = value * 10 + (unsigned)(*p++ - '0');
    }
    return (unsigned)(value & 0xFFFF);
  }

  // A primary item and an optional quantifier.
  int Element() {
    int ret;
    switch (*p) {
      case '(': {
        p++;
        if (*p == '?') {
          p++;
          if (*p != ':') Fail("expected paren");
          p++;
          ret = NewNode(REX_GROUP);
        } else {
          ret = NewNode(REX_GROUP);
          nodes[ret].capture = groups++;
        }
        int body = List();
        nodes[ret].left = body;
        if (*p != ')') Fail("expected paren");
        p++;
        break;
      }
      case '[': {
        p++;
        ret = NewNode(REX_SET);
        if (*p == '^') {
          nodes[ret].negated = true;
          p++;
        }
        ParseSet(ret);
        break;
      }
      case '$':
        p++;
        ret = NewNode(REX_EOL);
        break;
      case '.':
        p++;
        ret = NewNode(REX_DOT);
        break;
      default: ret = CharNode(false); break;
    }

    bool quantified = true;
    unsigned min = 0, max = 0;
    switch (*p) {
      case '*':
        min = 0;
        max = REX_UNBOUNDED;
        p++;
        break;
      case '+':
        min = 1;
        max = REX_UNBOUNDED;
        p++;
        break;
      case '?':
        min = 0;
        max = 1;
        p++;
        break;
      case '{':
        p++;
        min = ParseNumber();
        if (*p == '}') {
          max = min;
        } else if (*p == ',') {
          p++;
          max = isdigit((unsigned char)*p) ? ParseNumber() : REX_UNBOUNDED;
          if (*p != '}') Fail("expected paren");
        } else {
          Fail(", or } expected");
        }
        p++;
        break;
      default: quantified = false; break;
    }
    if (quantified) {
      int repeat = NewNode(REX_REPEAT);
      nodes[repeat].left = ret;
      nodes[repeat].min = min;
      nodes[repeat].max = max;
      ret = repeat;
    }
    return ret;
  }

  // Elements chained into a sequence. The chain also ends at a '*' or '+'
  // (possible only right after a quantifier), which the caller rejects.
  int Sequence() {
    int first = Element();
    int last = first;
    while (*p != '|' && *p != ')' && *p != '*' && *p != '+' && *p != 0) {
      int n = Element();
      nodes[last].next = n;
      last = n;
    }
    return first;
  }

  // A sequence: an optional leading '^', at least one element, then an
  // optional '|' with another sequence (which takes the whole right side).
  int List() {
    // Groups and alternatives nest by recursion, here and when matching;
    // bound the depth so that no pattern can exhaust the stack.
    struct DepthGuard {
      int &depth;
      explicit DepthGuard(int &d) : depth(d) {
        if (++depth > REX_MAX_DEPTH) Fail("pattern nested too deeply");
      }
      ~DepthGuard() { depth--; }
    } guard(depth);
    int ret = -1;
    if (*p == '^') {
      p++;
      ret = NewNode(REX_BOL);
    }
    int e = Sequence();
    if (ret >= 0)
      nodes[ret].next = e;
    else
      ret = e;
    if (*p == '|') {
      p++;
      int alt = NewNode(REX_ALT);
      nodes[alt].left = ret;
      int right = List();
      nodes[alt].right = right;
      ret = alt;
    }
    return ret;
  }

  void Compile(const SQChar *pattern) {
    p = pattern;
    root = NewNode(REX_GROUP);
    nodes[root].capture = groups++;
    int body = List();
    nodes[root].left = body;
    if (*p != 0) Fail("unexpected character");
    matches.assign((size_t)groups, SQRexMatch{nullptr, 0});
  }

  // ---- matching ----------------------------------------------------------
  // The byte at s, where the terminator itself may be tested but nothing
  // beyond it is ever read.
  int At(const SQChar *s) const { return s > eol ? 0 : *s; }

  bool SetMatches(const RexNode &set, int c) const {
    for (int i = set.left; i >= 0; i = nodes[i].next) {
      const RexNode &item = nodes[i];
      switch (item.op) {
        case REX_RANGE:
          if (c >= item.value && c <= item.value2) return !set.negated;
          break;
        case REX_CLASS:
          if (RexClassMatches(item.value, c)) return !set.negated;
          break;
        default:
          if (c == item.value) return !set.negated;
          break;
      }
    }
    return set.negated;
  }

  static bool Space(int c) { return isspace((unsigned char)c) != 0; }

  // The end of what the item at index matches from s, or null. Once the
  // depth bound is hit every call fails, so the match ends without a result.
  const SQChar *MatchNode(int index, const SQChar *s, int follow) {
    if (abandoned || matchdepth >= REX_MAX_MATCH_DEPTH) {
      abandoned = true;
      return nullptr;
    }
    matchdepth++;
    const SQChar *r = MatchItem(index, s, follow);
    matchdepth--;
    return r;
  }

  const SQChar *MatchItem(int index, const SQChar *s, int follow) {
    const RexNode &node = nodes[index];
    switch (node.op) {
      case REX_REPEAT: {
        int stop = node.next >= 0 ? node.next : follow;
        int count = 0;
        const SQChar *good = s, *q = s;
        while (count < (int)node.max || node.max == REX_UNBOUNDED) {
          const SQChar *r = MatchNode(node.left, q, stop);
          if (!r) break;
          count++;
          bool progressed = r != q;
          good = q = r;
          // An iteration that consumed nothing would repeat forever: take
          // it as satisfying the remaining minimum and stop.
          if (!progressed) {
            if (count < (int)node.min) count = (int)node.min;
            break;
          }
          if (stop >= 0 && (nodes[stop].op != REX_REPEAT || nodes[stop].min != 0)) {
            int after = nodes[stop].next;
            if (after < 0 && follow >= 0) after = nodes[follow].next;
            if (MatchNode(stop, q, after) && count >= (int)node.min) break;
          }
          if (q >= eol) break;
        }
        if (count >= (int)node.min && (node.max == REX_UNBOUNDED || count <= (int)node.max)) return good;
        return nullptr;
      }
      case REX_ALT: {
        for (int side : {node.left, node.right}) {
          const SQChar *q = s;
          int n = side;
          while (n >= 0 && q) {
            q = MatchNode(n, q, -1);
            n = nodes[n].next;
          }
          if (q) return q;
        }
        return nullptr;
      }
      case REX_GROUP: {
        int g = node.capture;
        bool recorded = false;
        if (g >= 0 && g == current) {
          matches[(size_t)g].begin = s;
          current++;
          recorded = true;
        }
        int saved = current;
        const SQChar *q = s;
        for (int n = node.left; n >= 0; n = nodes[n].next) {
          int f = nodes[n].next >= 0 ? nodes[n].next : follow;
          q = MatchNode(n, q, f);
          if (!q) {
            if (recorded) {
              matches[(size_t)g].begin = nullptr;
              matches[(size_t)g].len = 0;
            }
            return nullptr;
          }
        }
        current = saved;
        if (recorded) matches[(size_t)g].len = (SQInteger)(q - matches[(size_t)g].begin);
        return q;
      }
      case REX_CHAR: return s <= eol && *s == node.value ? s + 1 : nullptr;
      case REX_DOT: return s <= eol ? s + 1 : nullptr;
      case REX_CLASS: return s <= eol && RexClassMatches(node.value, *s) ? s + 1 : nullptr;
      case REX_SET: return s <= eol && SetMatches(node, *s) ? s + 1 : nullptr;
      case REX_BOL: return s == bol ? s : nullptr;
      case REX_EOL: return s == eol ? s : nullptr;
      case REX_WORDB: {
        if (s > eol) return nullptr;
        bool boundary = (s == bol && !Space(At(s))) || (s == eol && s > bol && !Space(s[-1])) ||
                        (!Space(At(s)) && Space(At(s + 1))) || (Space(At(s)) && !Space(At(s + 1)));
        if (node.value == 'B') boundary = !boundary;
        return boundary ? s : nullptr;
      }
      case REX_RANGE: break;
    }
    return nullptr;
  }

  void ResetMatches() {
    abandoned = false;
    matchdepth = 0;
    for (SQRexMatch &m : matches) m = SQRexMatch{nullptr, 0};
  }
};

extern "C" {

SQRex *sqstd_rex_compile(const SQChar *pattern, const SQChar **error) {
  SQRex *exp = new (std::nothrow) SQRex;
  if (!exp) {
    if (error) *error = "out of memory";
    return nullptr;
  }
  try {
    exp->Compile(pattern ? pattern : "");
  } catch (const RexError &e) {
    if (error) *error = e.message;
    delete exp;
    return nullptr;
  } catch (const std::bad_alloc &) {
    if (error) *error = "out of memory";
    delete exp;
    return nullptr;
  }
  return exp;
}

void sqstd_rex_free(SQRex *exp) { delete exp; }

SQBool sqstd_rex_match(SQRex *exp, const SQChar *text) {
  exp->bol = text;
  exp->eol = text + strlen(text);
  exp->current = 0;
  exp->ResetMatches();
  const SQChar *end = exp->MatchNode(exp->root, text, -1);
  return end == exp->eol && !exp->abandoned ? SQTrue : SQFalse;
}

SQBool sqstd_rex_searchrange(SQRex *exp, const SQChar *text_begin, const SQChar *text_end, const SQChar **out_begin,
                             const SQChar **out_end) {
  exp->bol = text_begin;
  exp->eol = text_end;
  exp->ResetMatches();
  for (const SQChar *s = text_begin; s < text_end && !exp->abandoned; s++) {
    exp->current = 0;
    const SQChar *end = exp->MatchNode(exp->root, s, -1);
    if (end && !exp->abandoned) {
      if (out_begin) *out_begin = s;
      if (out_end) *out_end = end;
      return SQTrue;
    }
  }
  return SQFalse;
}

SQBool sqstd_rex_search(SQRex *exp, const SQChar *text, const SQChar **out_begin, const SQChar **out_end) {
  return sqstd_rex_searchrange(exp, text, text + strlen(text), out_begin, out_end);
}

SQInteger sqstd_rex_getsubexpcount(SQRex *exp) { return exp->groups; }

SQBool sqstd_rex_getsubexp(SQRex *exp, SQInteger n, SQRexMatch *subexp) {
  if (n < 0 || n >= exp->groups) return SQFalse;
  *subexp = exp->matches[(size_t)n];
  return SQTrue;
}

}  // extern "C"
