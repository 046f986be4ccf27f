// Reading XML files through TinyXML.
#include "core/xml_file.h"

#include <tinyxml.h>

bool Xml_LoadFile(TiXmlDocument* document, const char* path) {
  return document->LoadFile(path, TIXML_DEFAULT_ENCODING);
}
