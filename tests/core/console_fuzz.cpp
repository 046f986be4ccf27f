// Feeds arbitrary bytes to the console command interpreter, as server.conf
// lines (first byte even) or typed lines (odd): no input may crash it or
// overrun a settings field.
#include <stdint.h>
#include <string.h>

#include "core/console.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool registered = false;
  if (!registered) {
    Console_RegisterCommands();
    registered = true;
  }
  if (size == 0) return 0;
  uint8_t runtime = data[0] & 1;
  char line[256];
  size_t length = size - 1 < sizeof line - 1 ? size - 1 : sizeof line - 1;
  memcpy(line, data + 1, length);
  line[length] = '\0';
  Console_ExecuteLine(line, runtime);
  return 0;
}
