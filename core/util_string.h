// Bounded C-string helpers and the configuration word parser. Every copy and
// append keeps its destination terminated within the size it is given.
#ifndef CORE_UTIL_STRING_H
#define CORE_UTIL_STRING_H

#include <stddef.h>
#include <wchar.h>

// Exact, case-sensitive equality of two terminated strings.
bool Util_StrEqual(const char* a, const char* b);
// Copies at most size - 1 characters and always terminates; a null source
// gives an empty destination.
void Util_StrCopy(char* destination, const char* source, size_t size);
// Appends so that the result holds at most size - 2 characters plus the
// terminator; a null source empties the destination.
void Util_StrAppend(char* destination, const char* source, size_t size);
// Lower-cases text in place (ASCII), then: true for text starting with 'y'
// or '1', or equal to "on", "yes" or "true".
bool Util_ParseBool(char* text);

// In-place ASCII case changes.
char* Util_StrLowerAscii(char* text);
char* Util_StrUpperAscii(char* text);

// The same rules for strings of wide characters.
bool Util_WStrEqual(const wchar_t* a, const wchar_t* b);
void Util_WStrCopy(wchar_t* destination, const wchar_t* source, size_t size);
void Util_WStrAppend(wchar_t* destination, const wchar_t* source, size_t size);

#endif
