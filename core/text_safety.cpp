// Control-character replacement for client text and the path-component test
// for names that become file or folder names.
#include "core/text_safety.h"

#include <string.h>

char* Text_ReplaceControlChars(char* text, size_t len) {
  for (size_t i = 0; i < len; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c < 0x20 || c == 0x7F) text[i] = '?';
  }
  return text;
}

char* Text_ReplaceControlChars(char* text) { return Text_ReplaceControlChars(text, strlen(text)); }

bool Text_IsSinglePathComponent(const char* name) {
  if (!name || !name[0]) return false;
  if (strchr(name, '/')) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}
