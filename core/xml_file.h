// Reading the XML files the server and its scripts use (banlist.xml,
// content.xml, Script.xml, script XML documents): one entry point, so every
// file gets the same checks before TinyXML's recursive parser sees it.
#ifndef CORE_XML_FILE_H
#define CORE_XML_FILE_H

#include <string>

class TiXmlDocument;

// Elements nested deeper than this are refused before parsing: TinyXML
// parses each level with a recursive call, so a hostile file could
// otherwise exhaust the stack.
constexpr int XML_MAX_DEPTH = 256;

// Why a file did not load.
enum XmlFileProblem {
  XML_FILE_OK,
  XML_FILE_MISSING,  // cannot be opened
  XML_FILE_EMPTY,  // no bytes, or only blanks and line ends
  XML_FILE_BINARY,  // holds a byte 0 or other control bytes
  XML_FILE_TOO_DEEP,  // elements nested deeper than XML_MAX_DEPTH
  XML_FILE_NOT_XML,  // TinyXML refused it (its error is in the document)
};

// Loads path into document (whose value becomes the path, as TinyXML's own
// LoadFile does); false when the file cannot be read, is refused or does
// not parse, with the reason in *problem when given. A file nested too deep
// is reported on the console and in the server log here.
bool Xml_LoadFile(TiXmlDocument* document, const char* path, XmlFileProblem* problem = nullptr);

// A short text for a problem, for the callers' reports ("binary data", the
// parser's error with its row ...).
std::string Xml_DescribeProblem(XmlFileProblem problem, const TiXmlDocument* document);

// The nesting of an XML text as TinyXML would parse it: the deepest level
// its parse reaches (counting stops once past limit), whether that walk
// went to the end without meeting an error, and how many positions of the
// text could start an element at all (a bound on any parse's depth).
struct XmlNesting {
  int depth;
  bool complete;
  int possibleStarts;
};
XmlNesting Xml_MeasureNesting(const char* text, int limit);

#endif
