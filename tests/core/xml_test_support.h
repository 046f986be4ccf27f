// Shared by the XML file tests and fuzzer: TinyXML's own parse of a text and
// the depth of the tree it built, to hold the nesting walk against.
#ifndef TESTS_CORE_XML_TEST_SUPPORT_H
#define TESTS_CORE_XML_TEST_SUPPORT_H

#include <tinyxml.h>

#include <string>
#include <utility>
#include <vector>

namespace core_test {

// The deepest element level of a tree, walked without recursion.
inline int TreeDepth(const TiXmlNode* root) {
  std::vector<std::pair<const TiXmlNode*, int>> pending{{root, 0}};
  int deepest = 0;
  while (!pending.empty()) {
    std::pair<const TiXmlNode*, int> node = pending.back();
    pending.pop_back();
    for (const TiXmlNode* child = node.first->FirstChild(); child; child = child->NextSibling()) {
      int depth = node.second + (child->ToElement() ? 1 : 0);
      if (depth > deepest) deepest = depth;
      pending.emplace_back(child, depth);
    }
  }
  return deepest;
}

// Parses text as the file reader hands it to TinyXML (zero bytes after the
// end); the depth of what was built, error or not. *parsed tells whether
// TinyXML accepted it.
inline int ParsedDepth(const std::string& text, bool* parsed) {
  std::string padded = text;
  padded.append(4, '\0');
  TiXmlDocument document;
  document.Parse(padded.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  *parsed = !document.Error();
  return TreeDepth(&document);
}

}  // namespace core_test

#endif
