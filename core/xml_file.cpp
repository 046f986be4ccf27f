// Reading XML files through TinyXML. The file is read once into memory and
// its element nesting measured before TinyXML parses it: TinyXML descends one
// recursive call per level, so a deeply nested file would exhaust the stack.
// The measuring walk follows TinyXML's own parse step for step, without
// recursion, through TinyXML's own reading primitives (white space, names,
// text with its entities and UTF-8 sequences), so it meets every element at
// the depth where the parser will. Where the walk meets an error it falls
// back to a bound that holds for any reading: the count of possible element
// starts.
#include "core/xml_file.h"

#include <stdio.h>
#include <string.h>
#include <tinyxml.h>

#include <vector>

#include "core/log.h"

namespace {

// The walk: one static member per parse routine of TinyXML, each returning
// where that routine would stop (null where it reports an error).
class XmlNestingWalk : public TiXmlBase {
 public:
  enum NodeKind { NODE_NONE, NODE_DECLARATION, NODE_COMMENT, NODE_CDATA, NODE_UNKNOWN, NODE_ELEMENT };

  // The deepest nesting the parser reaches; *stopped is set when the walk
  // met an error before the end of the text.
  static int Walk(const char* p, int limit, bool* stopped);
  // Positions where an element could start, however the text is read.
  static int CountPossibleElementStarts(const char* p);

 private:
  static NodeKind Identify(const char* p, TiXmlEncoding encoding);
  static const char* ReadAttribute(const char* p, TiXmlEncoding encoding, TIXML_STRING* value);
  static const char* ReadStartTag(const char* p, TiXmlEncoding encoding, TIXML_STRING* name, bool* opens);
  static const char* ReadDeclaration(const char* p, TiXmlEncoding encoding, TIXML_STRING* declared);
  static const char* ReadComment(const char* p, TiXmlEncoding encoding);
  static const char* ReadCData(const char* p, TiXmlEncoding encoding);
  static const char* ReadUnknown(const char* p, TiXmlEncoding encoding);
  static const char* ReadTextNode(const char* p, TiXmlEncoding encoding);
  static const char* ReadNode(NodeKind kind, const char* p, TiXmlEncoding encoding, TIXML_STRING* declared);
};

XmlNestingWalk::NodeKind XmlNestingWalk::Identify(const char* p, TiXmlEncoding encoding) {
  p = SkipWhiteSpace(p, encoding);
  if (!p || *p != '<') return NODE_NONE;
  if (StringEqual(p, "<?xml", true, encoding)) return NODE_DECLARATION;
  if (StringEqual(p, "<!--", false, encoding)) return NODE_COMMENT;
  if (StringEqual(p, "<![CDATA[", false, encoding)) return NODE_CDATA;
  if (StringEqual(p, "<!", false, encoding)) return NODE_UNKNOWN;
  if (IsAlpha((unsigned char)p[1], encoding) || p[1] == '_') return NODE_ELEMENT;
  return NODE_UNKNOWN;
}

const char* XmlNestingWalk::ReadAttribute(const char* p, TiXmlEncoding encoding, TIXML_STRING* value) {
  p = SkipWhiteSpace(p, encoding);
  if (!p || !*p) return nullptr;
  TIXML_STRING name;
  p = ReadName(p, &name, encoding);
  if (!p || !*p) return nullptr;
  p = SkipWhiteSpace(p, encoding);
  if (!p || *p != '=') return nullptr;
  p = SkipWhiteSpace(p + 1, encoding);
  if (!p || !*p) return nullptr;
  if (*p == '\'') return ReadText(p + 1, value, false, "\'", false, encoding);
  if (*p == '"') return ReadText(p + 1, value, false, "\"", false, encoding);
  *value = "";
  while (*p && !IsWhiteSpace(*p) && *p != '/' && *p != '>') {
    if (*p == '\'' || *p == '"') return nullptr;
    *value += *p++;
  }
  return p;
}

const char* XmlNestingWalk::ReadStartTag(const char* p, TiXmlEncoding encoding, TIXML_STRING* name, bool* opens) {
  *opens = false;
  p = SkipWhiteSpace(p, encoding);
  if (!p || *p != '<') return nullptr;
  p = SkipWhiteSpace(p + 1, encoding);
  p = ReadName(p, name, encoding);
  if (!p || !*p) return nullptr;
  while (p && *p) {
    p = SkipWhiteSpace(p, encoding);
    if (!p || !*p) return nullptr;
    if (*p == '/') return p[1] == '>' ? p + 2 : nullptr;
    if (*p == '>') {
      *opens = true;
      return p + 1;
    }
    // A repeated attribute name is not treated as an error here: if the
    // parser refuses it, it reads no further anyway.
    TIXML_STRING value;
    p = ReadAttribute(p, encoding, &value);
    if (!p || !*p) return nullptr;
  }
  return p;
}

const char* XmlNestingWalk::ReadDeclaration(const char* p, TiXmlEncoding encoding, TIXML_STRING* declared) {
  p = SkipWhiteSpace(p, encoding);
  if (!p || !StringEqual(p, "<?xml", true, encoding)) return nullptr;
  p += 5;
  while (p && *p) {
    if (*p == '>') return p + 1;
    p = SkipWhiteSpace(p, encoding);
    // Cut off inside the declaration: the parse ends here (TinyXML's
    // StringEqual must not be asked about the end of the text).
    if (!p || !*p) return nullptr;
    TIXML_STRING value;
    if (StringEqual(p, "version", true, encoding) || StringEqual(p, "standalone", true, encoding)) {
      p = ReadAttribute(p, encoding, &value);
    } else if (StringEqual(p, "encoding", true, encoding)) {
      p = ReadAttribute(p, encoding, &value);
      *declared = value;
    } else {
      while (p && *p && *p != '>' && !IsWhiteSpace(*p)) ++p;
    }
  }
  return nullptr;
}

const char* XmlNestingWalk::ReadComment(const char* p, TiXmlEncoding encoding) {
  p = SkipWhiteSpace(p, encoding);
  if (!p || !StringEqual(p, "<!--", false, encoding)) return nullptr;
  p += 4;
  while (*p && !StringEqual(p, "-->", false, encoding)) ++p;
  return *p ? p + 3 : p;
}

const char* XmlNestingWalk::ReadCData(const char* p, TiXmlEncoding encoding) {
  p = SkipWhiteSpace(p, encoding);
  if (!p || !StringEqual(p, "<![CDATA[", false, encoding)) return nullptr;
  p += 9;
  while (*p && !StringEqual(p, "]]>", false, encoding)) ++p;
  TIXML_STRING ignored;
  return ReadText(p, &ignored, false, "]]>", false, encoding);
}

const char* XmlNestingWalk::ReadUnknown(const char* p, TiXmlEncoding encoding) {
  p = SkipWhiteSpace(p, encoding);
  if (!p || *p != '<') return nullptr;
  ++p;
  while (*p && *p != '>') ++p;
  return *p == '>' ? p + 1 : p;
}

const char* XmlNestingWalk::ReadTextNode(const char* p, TiXmlEncoding encoding) {
  TIXML_STRING ignored;
  p = ReadText(p, &ignored, true, "<", false, encoding);
  return p && *p ? p - 1 : nullptr;
}

const char* XmlNestingWalk::ReadNode(NodeKind kind, const char* p, TiXmlEncoding encoding, TIXML_STRING* declared) {
  switch (kind) {
    case NODE_DECLARATION: return ReadDeclaration(p, encoding, declared);
    case NODE_COMMENT: return ReadComment(p, encoding);
    case NODE_CDATA: return ReadCData(p, encoding);
    case NODE_UNKNOWN: return ReadUnknown(p, encoding);
    default: return nullptr;
  }
}

int XmlNestingWalk::Walk(const char* p, int limit, bool* stopped) {
  *stopped = true;
  TiXmlEncoding encoding = TIXML_ENCODING_UNKNOWN;
  const unsigned char* u = (const unsigned char*)p;
  if (u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) encoding = TIXML_ENCODING_UTF8;
  // The end tags of the open elements, innermost last.
  std::vector<TIXML_STRING> open;
  int deepest = 0;
  p = SkipWhiteSpace(p, encoding);
  const char* withWhiteSpace = p;
  while (p && *p) {
    if (!open.empty() && *p != '<') {
      p = ReadTextNode(IsWhiteSpaceCondensed() ? p : withWhiteSpace, encoding);
    } else if (!open.empty() && StringEqual(p, "</", false, encoding)) {
      if (!StringEqual(p, open.back().c_str(), false, encoding)) return deepest;
      p = SkipWhiteSpace(p + open.back().size(), encoding);
      if (!p || *p != '>') return deepest;
      ++p;
      open.pop_back();
    } else {
      NodeKind kind = Identify(p, encoding);
      if (kind == NODE_NONE) {
        // Text outside the root ends the document; inside an element the
        // parser reports an error.
        if (open.empty()) *stopped = false;
        return deepest;
      }
      if (kind == NODE_ELEMENT) {
        // The element's level counts from its start, as the parser has
        // descended into it by then, even if its tag turns out broken.
        if ((int)open.size() + 1 > deepest) deepest = (int)open.size() + 1;
        if (deepest > limit) return deepest;
        TIXML_STRING name;
        bool opens = false;
        p = ReadStartTag(p, encoding, &name, &opens);
        if (p && opens) open.push_back("</" + name);
      } else {
        TIXML_STRING declared;
        bool topLevel = open.empty();
        p = ReadNode(kind, p, encoding, &declared);
        // A broken declaration at the top ends the document without an
        // error: the parser goes no further.
        if (!p && kind == NODE_DECLARATION && topLevel) {
          *stopped = false;
          return deepest;
        }
        // The first declaration at the top sets how the rest is read.
        if (kind == NODE_DECLARATION && topLevel && encoding == TIXML_ENCODING_UNKNOWN) {
          if (declared.empty() || StringEqual(declared.c_str(), "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
              StringEqual(declared.c_str(), "UTF8", true, TIXML_ENCODING_UNKNOWN))
            encoding = TIXML_ENCODING_UTF8;
          else
            encoding = TIXML_ENCODING_LEGACY;
        }
      }
    }
    if (!p) return deepest;
    withWhiteSpace = p;
    p = SkipWhiteSpace(p, encoding);
  }
  // The end of the text: complete, unless an element is still open.
  *stopped = !open.empty();
  return deepest;
}

int XmlNestingWalk::CountPossibleElementStarts(const char* p) {
  int count = 0;
  for (; *p; ++p)
    if (p[0] == '<' && (IsAlpha((unsigned char)p[1], TIXML_ENCODING_UNKNOWN) || p[1] == '_')) ++count;
  return count;
}

bool IsBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Line ends as TinyXML's LoadFile leaves them: CR LF and a lone CR become LF.
std::string NormaliseLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool OnlyBlanks(const std::string& text) {
  for (char c : text)
    if (!IsBlank((unsigned char)c)) return false;
  return true;
}

bool HoldsControlBytes(const std::string& text) {
  for (char c : text) {
    unsigned char u = (unsigned char)c;
    if (u < 0x20 && !IsBlank(u)) return true;
  }
  return false;
}

bool ReadWholeFile(FILE* file, std::string* text) {
  char buffer[8192];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  return !ferror(file);
}

}  // namespace

XmlNesting Xml_MeasureNesting(const char* text, int limit) {
  // TinyXML's reading of a UTF-8 sequence may step up to three bytes past
  // a cut-off end before it tests for it: the walk reads a padded copy.
  std::string padded(text);
  padded.append(4, '\0');
  XmlNesting nesting;
  bool stopped = false;
  nesting.depth = XmlNestingWalk::Walk(padded.c_str(), limit, &stopped);
  nesting.complete = !stopped;
  nesting.possibleStarts = XmlNestingWalk::CountPossibleElementStarts(padded.c_str());
  return nesting;
}

bool Xml_LoadFile(TiXmlDocument* document, const char* path, XmlFileProblem* problem) {
  XmlFileProblem ignored;
  if (!problem) problem = &ignored;
  *problem = XML_FILE_OK;
  document->Clear();
  document->ClearError();
  document->SetValue(path);

  FILE* file = fopen(path, "rb");
  if (!file) {
    *problem = XML_FILE_MISSING;
    document->SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  std::string raw;
  bool read = ReadWholeFile(file, &raw);
  fclose(file);
  if (!read) {
    *problem = XML_FILE_MISSING;
    document->SetError(TiXmlBase::TIXML_ERROR_OPENING_FILE, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  if (OnlyBlanks(raw)) {
    *problem = XML_FILE_EMPTY;
    document->SetError(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  // TinyXML would stop at a byte 0 and silently drop the rest of the file.
  if (raw.find('\0') != std::string::npos) {
    *problem = XML_FILE_BINARY;
    document->SetError(TiXmlBase::TIXML_ERROR_EMBEDDED_NULL, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  std::string text = NormaliseLineEnds(raw);
  // TinyXML may step up to three bytes past the end inside a cut UTF-8
  // sequence before it tests for the end: the text ends in zero bytes.
  text.append(4, '\0');
  XmlNesting nesting = Xml_MeasureNesting(text.c_str(), XML_MAX_DEPTH);
  if (nesting.depth > XML_MAX_DEPTH) {
    *problem = XML_FILE_TOO_DEEP;
    document->SetError(TiXmlBase::TIXML_ERROR, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    Log_Print("WARNING", 2, "%s nests its elements deeper than %d levels; it is not read.", path, XML_MAX_DEPTH);
    Log_WriteServerLog("%s nests its elements deeper than %d levels; it is not read.", 3, path, XML_MAX_DEPTH);
    return false;
  }
  if (!nesting.complete && nesting.possibleStarts > XML_MAX_DEPTH) {
    // The walk met an error: the parser stops there too, but it is not
    // handed a text whose nesting is not known to be bounded.
    *problem = HoldsControlBytes(raw) ? XML_FILE_BINARY : XML_FILE_NOT_XML;
    document->SetError(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, nullptr, nullptr, TIXML_ENCODING_UNKNOWN);
    return false;
  }
  document->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  if (!document->Error()) return true;
  *problem = HoldsControlBytes(raw) ? XML_FILE_BINARY : XML_FILE_NOT_XML;
  return false;
}

std::string Xml_DescribeProblem(XmlFileProblem problem, const TiXmlDocument* document) {
  switch (problem) {
    case XML_FILE_OK: return "no problem";
    case XML_FILE_MISSING: return "it cannot be opened";
    case XML_FILE_EMPTY: return "it is empty";
    case XML_FILE_BINARY: return "it holds binary data";
    case XML_FILE_TOO_DEEP: return "its elements nest deeper than " + std::to_string(XML_MAX_DEPTH) + " levels";
    case XML_FILE_NOT_XML: break;
  }
  std::string text = "it is not XML";
  if (document && document->ErrorId() == TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY) {
    text += " (no element in it)";
  } else if (document && document->Error()) {
    text += " (";
    text += document->ErrorDesc() ? document->ErrorDesc() : "error";
    if (document->ErrorRow() > 0) text += " at line " + std::to_string(document->ErrorRow());
    text += ")";
  }
  return text;
}
