// Makes outside text (chat, commands, names from clients) safe to print: the
// console and the log files must never receive control characters from a peer.
#ifndef CORE_TEXT_SAFETY_H
#define CORE_TEXT_SAFETY_H

#include <stddef.h>

// Replaces every control character (0x00-0x1F and 0x7F) in the
// first len bytes of text with '?'. Returns text.
char* Text_ReplaceControlChars(char* text, size_t len);
// The same for a NUL-terminated string.
char* Text_ReplaceControlChars(char* text);

#endif
