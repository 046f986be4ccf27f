// The regexp engine on its own: tables of patterns and subjects with the
// expected search results, captures and compile errors.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "sqstdstring.h"

namespace {

struct Rex {
  SQRex *exp = nullptr;
  const SQChar *error = nullptr;
  explicit Rex(const char *pattern) { exp = sqstd_rex_compile(pattern, &error); }
  ~Rex() { sqstd_rex_free(exp); }
};

// "begin-end" of the first match, or "null".
std::string Search(const char *pattern, const char *text, int start = 0) {
  Rex r(pattern);
  if (!r.exp) return std::string("error: ") + r.error;
  const SQChar *b = nullptr, *e = nullptr;
  if (!sqstd_rex_searchrange(r.exp, text + start, text + strlen(text), &b, &e)) return "null";
  return std::to_string(b - text) + "-" + std::to_string(e - text);
}

// Every group as "begin-end" after a search, the way the regexp class
// reports them (a group with no length reads 0-0).
std::string Captures(const char *pattern, const char *text) {
  Rex r(pattern);
  if (!r.exp) return std::string("error: ") + r.error;
  const SQChar *b = nullptr, *e = nullptr;
  if (!sqstd_rex_search(r.exp, text, &b, &e)) return "null";
  std::string out;
  for (SQInteger i = 0; i < sqstd_rex_getsubexpcount(r.exp); i++) {
    SQRexMatch m;
    sqstd_rex_getsubexp(r.exp, i, &m);
    long begin = m.len > 0 ? (long)(m.begin - text) : 0;
    long end = m.len > 0 ? begin + (long)m.len : 0;
    out += (i ? " " : "") + std::to_string(begin) + "-" + std::to_string(end);
  }
  return out;
}

struct SearchCase {
  const char *pattern, *text;
  int start;
  const char *expected;
};

TEST(SqstdRex, SearchTable) {
  const SearchCase cases[] = {
      {"\\d+", "ab123c", 0, "2-5"},
      {"a.*b", "axbyb", 0, "0-3"},  // repetition stops where the rest first matches
      {"a.*b", "ab", 0, "null"},  // and never gives the b back
      {"o", "foo", 2, "2-3"},
      {"^b", "ab", 1, "1-2"},  // ^ matches at the start offset
      {"^b", "ab", 0, "null"},
      {"[^0-9]+", "12ab3", 0, "2-4"},
      {"cat|dog", "hotdog", 0, "3-6"},
      {"a{2,3}", "caaaab", 0, "1-4"},
      {"a{2}", "ca", 0, "null"},
      {"colou?r", "my color", 0, "3-8"},
      {"(?:ab)+", "xababab", 0, "1-7"},
      {"a*", "bbb", 0, "0-0"},
      {"^abc$", "abc", 0, "0-3"},
      {"x$", "xyx", 0, "2-3"},
      {"(a|b)*c", "ababc", 0, "0-5"},
      {"a+?", "aaa", 0, "null"},  // ? after a quantifier is a literal
      {"\\.", "a.b", 0, "1-2"},
      {"[.]", "a.b", 0, "1-2"},
      {"\\d{3}", "12345", 0, "0-3"},
      {"[a-z]+@[a-z]+", "mail me@host now", 0, "5-12"},
      {"\\s+", "a \t b", 0, "1-4"},
      {"o\\b", "foo bar", 0, "1-2"},
      {"\\bbar", "foo bar", 0, "null"},
      {"\\bfoo", "foo bar", 0, "0-3"},
      {"r\\b", "foo bar", 0, "6-7"},
      {"\\Bo", "foo", 0, "1-2"},
      {"\\bfoo\\b", "a foo b", 0, "null"},
      {"a*", "", 0, "null"},  // an empty text never matches
      {"[a-c-e]", "x-y", 0, "1-2"},  // '-' right after a range is literal
      {"[-a]", "x-", 0, "1-2"},
      {"\\x+", "zz0fF9g", 0, "2-6"},
      {"\\W", "ab", 0, "null"},
      {"a\\W", "a", 0, "0-2"},  // a class may consume the terminator
      {"\\n\\t", "a\n\tb", 0, "1-3"},
      {"(x?)*y", "zy", 0, "1-2"},  // a repetition that consumes nothing ends
      {"a{0}b", "ab", 0, "1-2"},
      {"\\[\\]", "x[]", 0, "1-3"},
  };
  for (const SearchCase &c : cases)
    EXPECT_EQ(Search(c.pattern, c.text, c.start), c.expected) << "pattern " << c.pattern << " on '" << c.text << "'";
}

TEST(SqstdRex, WholeMatch) {
  const struct {
    const char *pattern, *text;
    bool expected;
  } cases[] = {
      {"\\d+", "123", true}, {"\\d+", "123a", false},   {"a.*b", "ab", false},     {"a.*b", "axb", true},
      {"^b", "b", true},     {"[a-c]+x", "abcx", true}, {"[a-c]+x", "adx", false}, {"a", "", false},
  };
  for (const auto &c : cases) {
    Rex r(c.pattern);
    ASSERT_NE(r.exp, nullptr) << c.pattern;
    EXPECT_EQ(sqstd_rex_match(r.exp, c.text) != 0, c.expected) << c.pattern << " on '" << c.text << "'";
  }
}

TEST(SqstdRex, CaptureTable) {
  const struct {
    const char *pattern, *text, *expected;
  } cases[] = {
      {"(\\w+)=(\\d+)", "key=42", "0-6 0-3 4-6"},
      {"(\\w+)=(\\d+)", "???", "null"},
      {"((a)b)(c)", "abc", "0-3 0-2 0-1 0-0"},  // a group after nested groups is not recorded
      {"(a)|(b)", "b", "0-1 0-0 0-1"},
      {"(\\w)+", "abc", "0-3 0-1"},  // a repeated group records its first iteration
      {"(x)(y)?", "x", "0-1 0-1 0-0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Captures(c.pattern, c.text), c.expected) << c.pattern << " on '" << c.text << "'";
}

TEST(SqstdRex, GroupCount) {
  Rex a("abc"), b("(a)(b(c))"), c("(?:a)(b)");
  EXPECT_EQ(sqstd_rex_getsubexpcount(a.exp), 1);
  EXPECT_EQ(sqstd_rex_getsubexpcount(b.exp), 4);
  EXPECT_EQ(sqstd_rex_getsubexpcount(c.exp), 2);
}

TEST(SqstdRex, CompileErrors) {
  const struct {
    const char *pattern, *message;
  } cases[] = {
      {"(", "letter expected"},
      {"a)", "unexpected character"},
      {"[]", "empty class"},
      {"[^]", "empty class"},
      {"a{", "number expected"},
      {"a|", "letter expected"},
      {"[a-", "invalid range"},
      {"[ab", "letter expected"},
      {"(?a)", "expected paren"},
      {"a{1", ", or } expected"},
      {"a{1,2", "expected paren"},
      {"[b-a]", "invalid range"},
      {"[\\d-z]", "invalid range"},
      {"a**", "unexpected character"},
      {"[a-]", "invalid range"},
      {"()", "expected paren"},
      {"", "letter expected"},
      {"a\\", "letter expected"},
      {"a{1234567890}", "overflow in numeric constant"},
      {"\x01", "letter expected"},
  };
  for (const auto &c : cases) {
    Rex r(c.pattern);
    EXPECT_EQ(r.exp, nullptr) << c.pattern;
    EXPECT_STREQ(r.error ? r.error : "(none)", c.message) << c.pattern;
  }
}

TEST(SqstdRex, NestingIsBounded) {
  std::string deep = std::string(900, '(') + "a" + std::string(900, ')');
  EXPECT_EQ(Search(deep.c_str(), "xa"), "1-2");
  std::string too_deep = std::string(1001, '(') + "a" + std::string(1001, ')');
  EXPECT_EQ(Search(too_deep.c_str(), "xa"), "error: pattern nested too deeply");
  std::string alternatives;
  for (int i = 0; i < 1500; i++) alternatives += "b|";
  EXPECT_EQ(Search((alternatives + "a").c_str(), "xa"), "error: pattern nested too deeply");
  EXPECT_EQ(Search((alternatives.substr(0, 1000) + "a").c_str(), "xa"), "1-2");
}

// Each repetition looks ahead at what follows it, so a run of quantified
// items recurses once per item while matching: a long run gives up (no
// match) instead of exhausting the stack; a moderate one still matches.
TEST(SqstdRex, LongRunsOfRepetitionsAreBounded) {
  std::string subject(200001, 'a');
  std::string run;
  for (int i = 0; i < 200000; i++) run += "a+";
  EXPECT_EQ(Search(run.c_str(), subject.c_str()), "null");
  Rex whole(run.c_str());
  ASSERT_NE(whole.exp, nullptr);
  EXPECT_FALSE(whole.exp && sqstd_rex_match(whole.exp, subject.c_str()));

  std::string moderate;
  for (int i = 0; i < 500; i++) moderate += "a+";
  EXPECT_EQ(Search(moderate.c_str(), ("x" + std::string(600, 'a')).c_str()), "1-601");
  Rex again(moderate.c_str());
  ASSERT_NE(again.exp, nullptr);
  EXPECT_TRUE(sqstd_rex_match(again.exp, std::string(600, 'a').c_str()));
}

}  // namespace
