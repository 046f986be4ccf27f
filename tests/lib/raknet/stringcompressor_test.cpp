// StringCompressor against the library's vectors, and its Huffman tree
// against the whole code table (through its CRC) and the published codes.
#include "StringCompressor.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <string>

#include "BitStream.h"
#include "stream_hex.h"

using RakNet::BitStream;

namespace {

// Pins the exact bits that the string compressor writes, since a reader with other codes could not
// decode them. The Huffman codes are checked first, as text of ones and zeros, then whole encoded
// strings: a compressed bit count, the codes, and padding up to a whole byte. The remaining tests
// cover cut text, truncated input and an unknown language. All of them go through the shared
// StringCompressor instance, while the read position lives in each stream, so decoding a stream
// twice needs a rewind.
std::string CodeText(const HuffmanCode& code) {
  std::string bits;
  // Codes are stored from the highest bit of each byte down: bit 9 is mask 0x40 of byte 1.
  for (unsigned i = 0; i < code.length; ++i) bits += (code.bits[i >> 3] & (0x80 >> (i & 7))) ? '1' : '0';
  return bits;
}

const HuffmanEncodingTree& Tree() { return *StringCompressor::Instance()->GetTree(0); }

TEST(HuffmanTree, WholeTableMatchesTheLibrary) {
  std::string table;
  std::map<unsigned, int> lengths;
  unsigned total = 0;
  for (int value = 0; value < 256; ++value) {
    const HuffmanCode& code = Tree().GetCode((unsigned char)value);
    // Each entry has the form "3:111" plus a newline, in byte order, so one changed bit or two
    // swapped codes alter the CRC. The length counts and the total below help tell a changed tree
    // shape from changed bits.
    table += std::to_string(code.length) + ":" + CodeText(code) + "\n";
    ++lengths[code.length];
    total += code.length;
  }
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(table.data()), (uInt)table.size()), 0xF19D0E43u);
  EXPECT_EQ(total, 3515u);
  const std::map<unsigned, int> expected = {{3, 2},   {4, 5},  {5, 6},  {6, 10}, {7, 4},  {8, 4},  {9, 11},
                                            {10, 18}, {11, 6}, {12, 6}, {13, 4}, {14, 2}, {15, 6}, {16, 172}};
  EXPECT_EQ(lengths, expected);
}

// Bytes 0 and 1 differ only in their last bit, so they pin which of two sibling leaves gets the 1;
// swapping them would leave every code length as it was.
TEST(HuffmanTree, SampleCodes) {
  const struct {
    unsigned char value;
    const char* code;
  } codes[] = {{' ', "111"},
               {'e', "000"},
               {10, "001101"},
               {13, "101010110110000"},
               {'H', "011111000"},
               {'i', "0100"},
               {'~', "1010101101101"},
               {0, "0101011110001101"},
               {1, "0101011110001100"},
               {128, "0111110010100001"},
               {255, "1001110100110110"}};
  for (const auto& c : codes) EXPECT_EQ(CodeText(Tree().GetCode(c.value)), c.code) << "byte " << (int)c.value;
}

TEST(StringCompressor, GoldenVectors) {
  const struct {
    const char* text;
    // Counts the terminating zero: 4 keeps "abc", 1 keeps nothing, and 0 sets no limit.
    int max;
    // Prefix and padded codes together. "Hi" has a 12-bit prefix holding 16, then 9 + 4 code bits
    // and 3 of padding, which makes 28.
    BitSize_t bits;
    const char* bytes;
    const char* decoded;
  } cases[] = {
      {"Hi", 128, 28, "E1 07 C2 20", "Hi"},
      {"", 128, 8, "F0", ""},
      {nullptr, 128, 8, "F0", ""},
      {"hello world", 128, 68, "E3 8C 09 4A 3D 31 99 39 50", "hello world"},
      {"abcdef", 4, 28, "E1 06 3E 80", "abc"},
      {"abcdef", 0, 44, "E2 06 3E 87 03 90", "abcdef"},
      {"0-7-client.nut", 512, 108, "E6 0A 89 5F 55 D6 AF D1 24 05 6F 12 ED 50", "0-7-client.nut"},
      {"abcdef", 1, 8, "F0", ""},
      {"e", 128, 16, "F8 0A", "e"},
  };
  for (const auto& c : cases) {
    const char* name = c.text ? c.text : "(null)";
    BitStream bs;
    StringCompressor::Instance()->EncodeString(c.text, c.max, &bs);
    EXPECT_EQ(bs.GetNumberOfBitsUsed(), c.bits) << name << " max " << c.max;
    EXPECT_EQ(Hex(bs), c.bytes) << name << " max " << c.max;
    // Larger than any text here, so a shortened result comes from the encoder's limit.
    char out[600];
    EXPECT_TRUE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &bs)) << name;
    EXPECT_STREQ(out, c.decoded) << name;
    EXPECT_EQ(bs.GetReadOffset(), c.bits) << name;
  }
}

TEST(StringCompressor, PaddingIsAPrefixOfTheCodeOfByteZero) {
  // 'e' is 3 bits, so 1 to 8 of them leave every gap from 7 bits down to 0.
  const std::string byteZero = CodeText(Tree().GetCode(0));
  for (int n = 1; n <= 8; ++n) {
    BitStream bs;
    StringCompressor::Instance()->EncodeString(std::string((size_t)n, 'e'), 0, &bs);
    uint32_t bits = 0;
    ASSERT_TRUE(bs.ReadCompressed(bits));
    // The outer remainder turns a gap of 8 into 0: 3 characters are 9 bits and leave 7, while 8
    // characters are 24 bits and leave none.
    const unsigned gap = (8 - (3 * n) % 8) % 8;
    ASSERT_EQ(bits, 3u * n + gap) << n;
    bs.IgnoreBits(3 * n);
    std::string pad;
    for (unsigned i = 0; i < gap; ++i) pad += bs.ReadBit() ? '1' : '0';
    // No code is the beginning of another, so a part of byte zero's 16-bit code cannot decode as
    // an extra character.
    EXPECT_EQ(pad, byteZero.substr(0, gap)) << n << " characters";
    EXPECT_EQ(bs.GetNumberOfUnreadBits(), 0u);
  }
}

TEST(StringCompressor, DecodingCutsTextButConsumesEveryBit) {
  BitStream bs;
  StringCompressor::Instance()->EncodeString("abcdef", 0, &bs);
  // This byte starts at bit 44, off a byte boundary, and reads back correctly only if the decoder
  // also consumed the codes of the characters it cut.
  bs.Write((uint8_t)0x5A);
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_TRUE(StringCompressor::Instance()->DecodeString(out, 4, &bs));
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(bs.GetReadOffset(), 44u);
  uint8_t after;
  ASSERT_TRUE(bs.Read(after));
  EXPECT_EQ(after, 0x5A);

  std::string text(130, 'a');
  BitStream longer;
  // A limit of 128 leaves room for 127 characters and the zero, so 3 of the 130 are dropped.
  StringCompressor::Instance()->EncodeString(text.c_str(), 128, &longer);
  std::string back;
  EXPECT_TRUE(StringCompressor::Instance()->DecodeString(&back, 1000, &longer));
  EXPECT_EQ(back, std::string(127, 'a'));
  longer.ResetReadPointer();
  EXPECT_TRUE(StringCompressor::Instance()->DecodeString(&back, 128, &longer)) << "127 characters fit in 128";
  EXPECT_EQ(back.size(), 127u);
  longer.ResetReadPointer();
  EXPECT_TRUE(StringCompressor::Instance()->DecodeString(&back, 127, &longer));
  EXPECT_EQ(back.size(), 126u);
}

TEST(StringCompressor, RejectsAPrefixAnnouncingMissingBits) {
  const unsigned char prefixOnly[] = {0xE1, 0x00};  // compressed 16, 12 bits, then nothing
  BitStream bs(prefixOnly, 2, false);
  // Filled beforehand to show that a failed decode still leaves an empty string.
  char out[8] = "junk";
  EXPECT_FALSE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &bs));
  EXPECT_STREQ(out, "");
  // The prefix stays consumed after the failure, but none of the 4 bits behind it.
  EXPECT_EQ(bs.GetReadOffset(), 12u);

  // A prefix of 2^32 - 8 bits in a short message.
  BitStream huge;
  // Added to a read offset of 8 or more, this count wraps round in 32 bits to a small number,
  // which a plain end-of-data comparison would accept.
  huge.WriteCompressed((uint32_t)0xFFFFFFF8u);
  huge.Write((uint32_t)0);
  EXPECT_FALSE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &huge));

  BitStream empty;
  EXPECT_FALSE(StringCompressor::Instance()->DecodeString(out, 0, &empty));
  EXPECT_FALSE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &empty));
}

TEST(StringCompressor, EveryByteValueRoundTripsAndUnknownLanguagesWriteNothing) {
  std::string all;
  // Starts at 1 because byte 0 ends a string.
  for (int v = 1; v < 256; ++v) all += (char)v;
  BitStream bs;
  StringCompressor::Instance()->EncodeString(all, 0, &bs);
  std::string back;
  EXPECT_TRUE(StringCompressor::Instance()->DecodeString(&back, 300, &bs));
  EXPECT_EQ(back, all);

  BitStream none;
  StringCompressor::Instance()->EncodeString("text", 16, &none, 1);
  // Not even the prefix is written, whereas an empty string in the default language takes 8 bits.
  EXPECT_EQ(none.GetNumberOfBitsUsed(), 0u);
  char out[8];
  EXPECT_FALSE(StringCompressor::Instance()->DecodeString(out, sizeof(out), &bs, 1));
}

}  // namespace
