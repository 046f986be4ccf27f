// Bounded string routines: they never fail, they cut.
#include "core/util_string.h"

#include <string.h>

namespace {

// Two nulls are equal, but a null and an empty string are not. The loop stops at the first
// difference or at the end of a, so the last comparison decides: "on" against "one" ends on the
// terminator against 'e' and gives false.
template <typename Char>
bool StrEqual(const Char* a, const Char* b) {
  if (!a || !b) return a == b;
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

// The n + 1 test reserves the terminator's place: size 4 and "abcdef" give "abc". With size 0
// nothing is written, not even a terminator.
template <typename Char>
void StrCopy(Char* destination, const Char* source, size_t size) {
  if (!destination || size == 0) return;
  size_t n = 0;
  if (source) {
    while (n + 1 < size && source[n]) {
      destination[n] = source[n];
      ++n;
    }
  }
  destination[n] = 0;
}

// Stops one character earlier than StrCopy: with size 8, "abc" plus "defgh" becomes "abcdef". A
// destination already holding size - 1 characters is left as it is.
template <typename Char>
void StrAppend(Char* destination, const Char* source, size_t size) {
  if (!destination || size == 0) return;
  if (!source) {
    destination[0] = 0;
    return;
  }
  // The search is bounded by size, so an unterminated destination is not read past its end.
  size_t length = 0;
  while (length < size && destination[length]) ++length;
  if (length >= size) {  // not terminated within size: terminate it
    destination[size - 1] = 0;
    return;
  }
  // The whole keeps at most size - 2 characters.
  while (length + 2 < size && *source) destination[length++] = *source++;
  destination[length] = 0;
}

}  // namespace

bool Util_StrEqual(const char* a, const char* b) { return StrEqual(a, b); }
void Util_StrCopy(char* destination, const char* source, size_t size) { StrCopy(destination, source, size); }
void Util_StrAppend(char* destination, const char* source, size_t size) { StrAppend(destination, source, size); }

bool Util_WStrEqual(const wchar_t* a, const wchar_t* b) { return StrEqual(a, b); }
void Util_WStrCopy(wchar_t* destination, const wchar_t* source, size_t size) { StrCopy(destination, source, size); }
void Util_WStrAppend(wchar_t* destination, const wchar_t* source, size_t size) { StrAppend(destination, source, size); }

char* Util_StrLowerAscii(char* text) {
  if (text)
    for (char* p = text; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
  return text;
}

char* Util_StrUpperAscii(char* text) {
  if (text)
    for (char* p = text; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
  return text;
}

// The caller's buffer is changed, so it must be writable. Only the first character counts for 'y'
// and '1': "10" gives true, while " on" with a leading space gives false.
bool Util_ParseBool(char* text) {
  if (!text) return false;
  Util_StrLowerAscii(text);
  if (text[0] == 'y' || text[0] == '1') return true;
  return Util_StrEqual(text, "on") || Util_StrEqual(text, "yes") || Util_StrEqual(text, "true");
}
