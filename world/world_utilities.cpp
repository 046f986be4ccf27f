// Text and geometry helpers over plain C strings and floats.
#include "world/world_utilities.h"

#include <ctype.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// The random-string alphabet: 61 characters, no digit 0.
const char kRandomAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ123456789";
static_assert(sizeof(kRandomAlphabet) - 1 == 61, "61 characters");

// Upper bound on the stripped text without its terminator; a buffer of 257 bytes holds the longest
// result.
const size_t kMaxStrippedLength = 256;

// Length of the colour code at s, or 0 when none starts there. Every
// character of a code lies inside the text.
size_t ColourCodeLength(const char* s) {
  if (s[0] != '[' || s[1] != '#') return 0;
  // Stops at the terminator, so reaching 8 proves that s[2] to s[7] are text and s[8] may be read.
  // The characters between '#' and ']' are not checked for being hex digits.
  size_t i = 2;
  while (i < 8 && s[i] != '\0') ++i;
  if (i == 8 && s[8] == ']') return 9;
  if (s[2] != '\0' && s[3] == ']') return 4;
  return 0;
}

bool StartsWithNoCase(const char* szText, const char* szPart) {
  for (; *szPart; ++szPart, ++szText) {
    // The casts matter because tolower is undefined for negative char values other than EOF.
    if (*szText == '\0' || tolower((unsigned char)*szText) != tolower((unsigned char)*szPart)) return false;
  }
  return true;
}

}  // namespace

bool Util_ContainsNoCase(const char* szText, const char* szPart) {
  if (!szText || !szPart) return false;
  for (const char* p = szText;; ++p) {
    // Tested before the end check, so an empty part is found even in an empty text.
    if (StartsWithNoCase(p, szPart)) return true;
    if (*p == '\0') return false;
  }
}

void Util_StripColourCodes(const char* szInput, char* szOutput, size_t outputSize) {
  if (!szOutput || outputSize == 0) return;
  // An output size of 25 gives a limit of 24, a size of 1000 gives 256. Codes that are skipped do
  // not count towards it.
  size_t limit = outputSize - 1 < kMaxStrippedLength ? outputSize - 1 : kMaxStrippedLength;
  size_t n = 0;
  if (szInput) {
    for (const char* p = szInput; *p && n < limit;) {
      size_t code = ColourCodeLength(p);
      if (code) {
        p += code;
      } else {
        szOutput[n++] = *p++;
      }
    }
  }
  szOutput[n] = '\0';
}

void Util_SanitiseText(char* szText) {
  if (!szText) return;
  for (unsigned char* p = (unsigned char*)szText; *p; ++p) {
    if (*p == '%' || *p < 32 || *p > 127) *p = '?';
  }
}

// Counts the edges at or above the point in its column; an odd count means inside. For the square
// (0,0) (10,0) (10,10) (0,10) and the point (5,5), only the edge at y 10 counts, so the result is
// true.
bool Util_IsPointInPolygon(float fX, float fY, int iCount, const float* pPoints) {
  if (iCount <= 0 || !pPoints) return false;
  int iCrossings = 0;
  for (int i = 0; i < iCount; ++i) {
    int j = (i + 1) % iCount;
    float x1 = pPoints[2 * i], y1 = pPoints[2 * i + 1];
    float x2 = pPoints[2 * j], y2 = pPoints[2 * j + 1];
    float lo = x1 < x2 ? x1 : x2;
    float hi = x1 < x2 ? x2 : x1;
    // Open at the low end and closed at the high end, so a corner shared by two edges running on
    // in x is counted once. Vertical edges never pass.
    if (!(lo < fX && fX <= hi)) continue;
    if (fY >= y1 && fY > y2) continue;
    // A nearly vertical edge gets a fixed steep slope instead of a division by a tiny difference.
    float slope = fabsf(x2 - x1) >= 0.000001f ? (y2 - y1) / (x2 - x1) : 4294967296.0f;
    if (fY <= y1 - x1 * slope + slope * fX) ++iCrossings;
  }
  return (iCrossings % 2) == 1;
}

void Util_RandomString(char* szBuffer, uint8_t ucMax, uint8_t ucMin) {
  // Without min < max no length could be drawn (and max 0 would divide by 0).
  if (!szBuffer || ucMin >= ucMax) return;
  int iLength;
  // Lengths below the minimum are drawn again: with max 8 and min 4, a 2 is rejected and a 5 is
  // kept. The buffer needs room for ucMax - 1 characters, plus one if the caller adds a
  // terminator.
  do { iLength = rand() % ucMax; } while (iLength < ucMin);
  for (int i = 0; i < iLength; ++i) szBuffer[i] = kRandomAlphabet[rand() % 61];
}

bool Util_FileExists(const char* szPath) {
  if (!szPath) return false;
  // Tests by opening for reading, so a file that exists but cannot be opened counts as missing.
  FILE* f = fopen(szPath, "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

void Util_WrapAngles(Vector3& vecAngles) {
  // Rounding down also handles negative angles: -90 gives floor(-0.25) = -1 and so 270, while 725
  // gives 5.
  for (int i = 0; i < 3; ++i) vecAngles[i] -= 360.0f * floorf(vecAngles[i] / 360.0f);
}

// Counts at the first character of each run, so "a,,b" split at ',' gives 2, and empty fields add
// nothing.
int Util_CountTokens(const char* szText, char cSeparator) {
  if (!szText) return 0;
  int iCount = 0;
  bool bInToken = false;
  for (const char* p = szText; *p; ++p) {
    if (*p == cSeparator) {
      bInToken = false;
    } else if (!bInToken) {
      bInToken = true;
      ++iCount;
    }
  }
  return iCount;
}

bool Util_IsPrefix(const char* szPrefix, const char* szText) {
  if (!szPrefix || !szText || szPrefix[0] == '\0') return false;
  return strncmp(szPrefix, szText, strlen(szPrefix)) == 0;
}

bool Util_IsNumeric(const char* szText) {
  if (!szText) return false;
  const char* p = szText;
  if (*p == '-') ++p;
  // Rejects both an empty text and a lone '-'. The value's size is not checked, so a true result
  // does not mean that it fits an int.
  if (*p == '\0') return false;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

char* Util_ToLower(char* szText) {
  if (!szText) return szText;
  for (char* p = szText; *p; ++p) *p = (char)tolower((unsigned char)*p);
  return szText;
}
