// Fuzzes the helpers that see text from clients (names at join) and from
// edited data files: none may read or write past its buffers.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "world/handling_data.h"
#include "world/name_tables.h"
#include "world/weapon_data.h"
#include "world/world_utilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t outputSize = 1 + data[0] % 80;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* szText = text.c_str();

  char* pOutput = new char[outputSize];
  Util_StripColourCodes(szText, pOutput, outputSize);
  if (strlen(pOutput) >= outputSize) __builtin_trap();
  delete[] pOutput;

  std::string copy = text;
  Util_SanitiseText(&copy[0]);
  Util_ContainsNoCase(szText, "ab");
  Util_ContainsNoCase("Sniper Rifle", szText);
  Util_GetVehicleModelFromName(szText);
  Util_GetWeaponIdFromName(szText);
  Util_CountTokens(szText, ',');
  Util_IsNumeric(szText);

  // Data lines hold at most 254 characters.
  std::string line = text.substr(0, 254);
  CHandlingData handling;
  handling.ParseLine(line.c_str());
  CWeaponInfo weapon;
  weapon.ParseLine(line.c_str());
  return 0;
}
