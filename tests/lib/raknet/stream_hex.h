// Test helper of the stream tests: the bytes of a buffer or of a BitStream as
// upper-case hex pairs separated by spaces ("E1 07 C2 20").
#ifndef TESTS_LIB_RAKNET_STREAM_HEX_H
#define TESTS_LIB_RAKNET_STREAM_HEX_H

#include <stdio.h>

#include <string>

#include "BitStream.h"

inline std::string Hex(const unsigned char* data, unsigned int n) {
  std::string out;
  char byte[4];
  for (unsigned int i = 0; i < n; ++i) {
    snprintf(byte, sizeof(byte), i ? " %02X" : "%02X", data[i]);
    out += byte;
  }
  return out;
}

inline std::string Hex(const RakNet::BitStream& bs) { return Hex(bs.GetData(), bs.GetNumberOfBytesUsed()); }

#endif
