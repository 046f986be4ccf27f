// Fuzzes the regexp engine: the input is a pattern and a subject separated by
// the first NUL; compiling, matching, searching and reading every capture
// must stay inside the subject.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "sqstdstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string input((const char *)data, size);
  size_t split = input.find('\0');
  std::string pattern = input.substr(0, split);
  std::string subject = split == std::string::npos ? std::string() : input.substr(split + 1);
  if (pattern.size() > 256) return 0;
  const SQChar *error = nullptr;
  SQRex *rex = sqstd_rex_compile(pattern.c_str(), &error);
  if (!rex) return 0;
  const char *text = subject.c_str();
  size_t len = strlen(text);
  sqstd_rex_match(rex, text);
  const SQChar *b = nullptr, *e = nullptr;
  if (sqstd_rex_search(rex, text, &b, &e)) {
    if (b < text || b > text + len || e < b || e > text + len + 1) __builtin_trap();
    for (SQInteger i = 0; i < sqstd_rex_getsubexpcount(rex); i++) {
      SQRexMatch m;
      sqstd_rex_getsubexp(rex, i, &m);
      if (m.len > 0 && (m.begin < text || m.begin + m.len > text + len + 1)) __builtin_trap();
    }
  }
  sqstd_rex_free(rex);
  return 0;
}
