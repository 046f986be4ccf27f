// Small text and geometry routines shared by the server: case-insensitive
// search, colour-code stripping and sanitising of player names, token and
// number tests, point-in-polygon, random strings and file tests.
#ifndef WORLD_WORLD_UTILITIES_H
#define WORLD_WORLD_UTILITIES_H

#include <stddef.h>
#include <stdint.h>

#include "core/vector.h"

// True when part occurs in text, ignoring letter case; an empty part occurs
// in every text.
bool Util_ContainsNoCase(const char* szText, const char* szPart);

// Copies the input without its colour codes ("[#rrggbb]" and "[#x]") into
// the output, at most 256 characters and never more than outputSize - 1,
// always terminated.
void Util_StripColourCodes(const char* szInput, char* szOutput, size_t outputSize);

// Replaces '%' and every byte below 32 or above 127 by '?', in place.
void Util_SanitiseText(char* szText);

// Even-odd test of the point against the polygon of iCount points, given as
// x, y pairs in pPoints (2 * iCount floats).
bool Util_IsPointInPolygon(float fX, float fY, int iCount, const float* pPoints);

// Writes a random run of letters and digits (no '0') of a length in
// [ucMin, ucMax) from the start of the buffer; no terminator. Writes nothing
// unless ucMin < ucMax.
void Util_RandomString(char* szBuffer, uint8_t ucMax, uint8_t ucMin);

bool Util_FileExists(const char* szPath);

// Brings each angle into [0, 360): a - 360 * floor(a / 360).
void Util_WrapAngles(Vector3& vecAngles);

// Number of maximal runs of characters other than the separator.
int Util_CountTokens(const char* szText, char cSeparator);
// True when the prefix is not empty and the text starts with it.
bool Util_IsPrefix(const char* szPrefix, const char* szText);
// True for an optional '-' followed by one or more decimal digits, only.
bool Util_IsNumeric(const char* szText);
// Lower-cases the text in place; returns it.
char* Util_ToLower(char* szText);

#endif
