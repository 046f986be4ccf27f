// Holds the nesting walk against TinyXML's own parse on arbitrary text: the
// parser must never reach a level the walk did not count, and a text the
// file reader would hand to the parser must parse without exhausting the
// stack.
#include <stdint.h>
#include <string.h>

#include <string>

#include "core/xml_file.h"
#include "xml_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (char& c : text)
    if (c == '\0') c = ' ';  // the reader refuses a byte 0 before it measures
  XmlNesting nesting = Xml_MeasureNesting(text.c_str(), XML_MAX_DEPTH);
  if (nesting.depth > XML_MAX_DEPTH) return 0;
  if (!nesting.complete && nesting.possibleStarts > XML_MAX_DEPTH) return 0;
  bool parsed = false;
  int depth = core_test::ParsedDepth(text, &parsed);
  int bound = nesting.complete ? nesting.depth
                               : (nesting.depth > nesting.possibleStarts ? nesting.depth : nesting.possibleStarts);
  if (depth > bound) __builtin_trap();
  if (parsed && (!nesting.complete || depth != nesting.depth)) __builtin_trap();
  return 0;
}
