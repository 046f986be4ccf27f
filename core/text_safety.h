// Makes outside text safe: control characters from a peer never reach the
// console or the log files, and a name that becomes a path stays one path
// component.
#ifndef CORE_TEXT_SAFETY_H
#define CORE_TEXT_SAFETY_H

#include <stddef.h>

// Replaces every control character (0x00-0x1F and 0x7F) in the
// first len bytes of text with '?'. Returns text.
char* Text_ReplaceControlChars(char* text, size_t len);
// The same for a NUL-terminated string.
char* Text_ReplaceControlChars(char* text);

// True when name is one path component: not empty, no '/', not "." or "..".
bool Text_IsSinglePathComponent(const char* name);

#endif
