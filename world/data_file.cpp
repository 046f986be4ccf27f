// The game data folder, bounded line reading and scanf-like column reading.
#include "world/data_file.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Opens game data files and splits their lines into typed columns. A loader opens a file, reads it
// line by line and puts a CDataLineReader over the line buffer, which must outlive the reader. The
// column calls share one position and one success flag, so they can be chained and checked once at
// the end.
const char kDataFolder[] = "QN//data//";

}  // namespace

FILE* Data_OpenFile(const char* szFileName) {
  char szPath[260];
  // snprintf gives the length it needed, so a cut path is refused instead of opening another file.
  // The folder takes 10 characters, which leaves 249 for the name.
  if (snprintf(szPath, sizeof(szPath), "%s%s", kDataFolder, szFileName) >= (int)sizeof(szPath)) return nullptr;
  return fopen(szPath, "r");
}

bool Data_ReadLine(FILE* pFile, char* szLine) { return fgets(szLine, DATA_LINE_SIZE, pFile) != nullptr; }

bool Data_IsBlankLine(const char* szLine) { return szLine[0] == '\0' || szLine[0] == '\n' || szLine[0] == '\r'; }

const char* CDataLineReader::SkipBlanks() {
  while (*m_p && isspace((unsigned char)*m_p)) ++m_p;
  return m_p;
}

CDataLineReader& CDataLineReader::Word(char* szWord, size_t size) {
  if (!m_bOk) return *this;
  const char* p = SkipBlanks();
  if (*p == '\0') {
    m_bOk = false;
    return *this;
  }
  size_t n = 0;
  for (; *p && !isspace((unsigned char)*p); ++p) {
    // Keeps one byte for the terminator but goes on through the whole word, so the next column
    // does not start in its tail.
    if (n + 1 < size) szWord[n++] = *p;
  }
  if (size) szWord[n] = '\0';
  m_p = p;
  return *this;
}

CDataLineReader& CDataLineReader::Float(float& fValue) {
  if (!m_bOk) return *this;
  const char* p = SkipBlanks();
  char* end = nullptr;
  float f = strtof(p, &end);
  // strtof leaves end at the start when it found no number; the position then stays put.
  if (end == p) {
    m_bOk = false;
  } else {
    fValue = f;
    m_p = end;
  }
  return *this;
}

CDataLineReader& CDataLineReader::Int(int32_t& iValue) {
  if (!m_bOk) return *this;
  const char* p = SkipBlanks();
  char* end = nullptr;
  long v = strtol(p, &end, 10);
  if (end == p) {
    m_bOk = false;
  } else {
    iValue = (int32_t)v;
    m_p = end;
  }
  return *this;
}

CDataLineReader& CDataLineReader::Int(uint8_t& ucValue) {
  int32_t i = 0;
  // Goes through a local so that a failed column leaves the target alone. A value of 300 is stored
  // as 44.
  if (Int(i).Ok()) ucValue = (uint8_t)i;
  return *this;
}

CDataLineReader& CDataLineReader::Hex(uint32_t& uiValue) {
  if (!m_bOk) return *this;
  const char* p = SkipBlanks();
  char* end = nullptr;
  unsigned long v = strtoul(p, &end, 16);
  if (end == p) {
    m_bOk = false;
  } else {
    uiValue = (uint32_t)v;
    m_p = end;
  }
  return *this;
}

CDataLineReader& CDataLineReader::Char(int8_t& cValue) {
  if (!m_bOk) return *this;
  const char* p = SkipBlanks();
  if (*p == '\0') {
    m_bOk = false;
  } else {
    cValue = (int8_t)*p;
    // Moves on by one character, so "4D" serves two Char calls just as "4 D" does.
    m_p = p + 1;
  }
  return *this;
}

CDataLineReader& CDataLineReader::Char(uint8_t& ucValue) {
  int8_t c = 0;
  if (Char(c).Ok()) ucValue = (uint8_t)c;
  return *this;
}
