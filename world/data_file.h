// The game data folder and its line reading, shared by the loaders of
// carcols.dat, handling.cfg, weapon.dat and surface.dat.
#ifndef WORLD_DATA_FILE_H
#define WORLD_DATA_FILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

// Holds one line: at most 254 characters and the terminator.
#define DATA_LINE_SIZE 255

// Opens "QN//data//<name>" (relative to the working directory) for reading
// as text; null when it cannot be opened.
FILE* Data_OpenFile(const char* szFileName);

// Reads the next line into szLine (DATA_LINE_SIZE bytes), line feed kept; a
// longer line goes on as the next one. False at the end of the file.
bool Data_ReadLine(FILE* pFile, char* szLine);

// True for an empty line and one that begins with a line end ('\n', or the
// '\r' of a line ended by "\r\n").
bool Data_IsBlankLine(const char* szLine);

// Reads the columns of one data line in turn, the way the C library's scanf
// does: each call converts one whitespace-separated column; from the first
// column that does not convert on nothing more is read, and the targets of
// the later calls keep their values.
class CDataLineReader {
 public:
  explicit CDataLineReader(const char* szLine) : m_p(szLine) {}

  // False once a column has failed to convert.
  bool Ok() const { return m_bOk; }

  // A word, at most size - 1 characters kept (the rest of a longer word is
  // passed over).
  CDataLineReader& Word(char* szWord, size_t size);
  CDataLineReader& Float(float& fValue);
  // Decimal integers; the 8-bit form keeps the low 8 bits.
  CDataLineReader& Int(int32_t& iValue);
  CDataLineReader& Int(uint8_t& ucValue);
  CDataLineReader& Hex(uint32_t& uiValue);
  // One non-blank character, stored as its code.
  CDataLineReader& Char(int8_t& cValue);
  CDataLineReader& Char(uint8_t& ucValue);

 private:
  const char* SkipBlanks();

  const char* m_p;
  bool m_bOk = true;
};

#endif
