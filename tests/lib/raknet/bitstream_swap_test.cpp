// The same bit-stream sources built with the most-significant-byte-first wire
// (the library's default build): the forms a wrongly built peer would send.
#include <gtest/gtest.h>

#include <string>

#include "BitStream.h"
#include "StringCompressor.h"
#include "stream_hex.h"

// Writes fixed values and compares the bit count and the hex dump with golden bytes, then decodes
// one string again. The assertion stops the build if the wire-order setting is not 0, since the
// expected bytes hold for that order only.
static_assert(RAKNET_BITSTREAM_LITTLE_ENDIAN_WIRE == 0, "this test builds the other byte order");

using RakNet::BitStream;

namespace {

TEST(BitStreamSwapOrder, GoldenVectors) {
  // Compression drops zero bytes from the other end here. The value 5 goes as a 0 flag and both
  // bytes, 17 bits, while 0x0500 goes as flags 1 1 and the nibble 0101, which is D4.
  const struct {
    const char* name;
    void (*write)(BitStream&);
    BitSize_t bits;
    const char* bytes;
  } cases[] = {
      {"compressed u16 5", [](BitStream& bs) { bs.WriteCompressed((uint16_t)5); }, 17, "00 02 80"},
      {"compressed u16 0x0500", [](BitStream& bs) { bs.WriteCompressed((uint16_t)0x0500); }, 6, "D4"},
      {"compressed u32 40", [](BitStream& bs) { bs.WriteCompressed((uint32_t)40); }, 33, "00 00 00 14 00"},
      {"u64", [](BitStream& bs) { bs.Write((uint64_t)0x0102030405060708ull); }, 64, "01 02 03 04 05 06 07 08"},
      {"vector (1, 0, 0)", [](BitStream& bs) { bs.WriteVector(1, 0, 0); }, 80, "3F 80 00 00 FF FF 7F FF 7F FF"},
      {"system address", [](BitStream& bs) { bs.Write(SystemAddress("127.0.0.1", 2301)); }, 48, "80 FF FF FE 08 FD"},
      {"24-bit value is the same in both orders",
       [](BitStream& bs) {
         bs.Write1();
         bs.Write(uint24_t(0x123456));
       },
       32, "80 56 34 12"},
      {"string Hi", [](BitStream& bs) { StringCompressor::Instance()->EncodeString("Hi", 128, &bs); }, 49,
       "00 00 00 08 3E 11 00"},
  };
  for (const auto& c : cases) {
    BitStream bs;
    c.write(bs);
    EXPECT_EQ(bs.GetNumberOfBitsUsed(), c.bits) << c.name;
    EXPECT_EQ(Hex(bs), c.bytes) << c.name;
  }
  // Encoder and decoder must agree in this order too, so the string is read back.
  BitStream hi;
  StringCompressor::Instance()->EncodeString("Hi", 128, &hi);
  char out[8];
  EXPECT_TRUE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &hi));
  EXPECT_STREQ(out, "Hi");
}

}  // namespace
