// Reading the XML files the server and its scripts use (banlist.xml,
// content.xml, Script.xml, script XML documents): one entry point, so every
// file gets the same checks before TinyXML's recursive parser sees it.
#ifndef CORE_XML_FILE_H
#define CORE_XML_FILE_H

class TiXmlDocument;

// Loads path into document; false when the file cannot be read or parsed.
bool Xml_LoadFile(TiXmlDocument* document, const char* path);

#endif
