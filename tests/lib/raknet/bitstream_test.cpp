// BitStream against the library's golden vectors: bit order, scalars,
// compressed integers and floats, vectors, the special types, and every way a
// read can run out of bits.
#include "BitStream.h"

#include <gtest/gtest.h>

#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "stream_hex.h"

using RakNet::BitStream;

namespace {

// A golden vector in both directions. The write function fills an empty stream, which must then
// hold exactly the given bits and bytes. The read function must use up all of those bits and
// return false when even one is missing; the two tests that walk the list rely on both.
struct WireCase {
  const char* name;
  std::function<void(BitStream&)> write;
  // Reads the same fields back; true when every read succeeded and matched.
  std::function<bool(BitStream&)> read;
  BitSize_t bits;
  const char* bytes;
};

// The type argument sets the width and so the wire form: 5 takes 5 bits as uint8_t, 6 as uint16_t.
template <class T>
std::function<void(BitStream&)> Compressed(T v) {
  return [v](BitStream& bs) { bs.WriteCompressed(v); };
}
// The value is compared only after a successful read, so a failed read gives false whatever it
// left behind.
template <class T>
std::function<bool(BitStream&)> ReadsCompressed(T v) {
  return [v](BitStream& bs) {
    T got{};
    return bs.ReadCompressed(got) && got == v;
  };
}

const std::vector<WireCase>& WireCases() {
  // Compressed integers send one flag per high byte, 1 for a zero byte. The first 0 flag is
  // followed by all remaining bytes, low byte first. The lowest byte has a flag of its own: 1 and
  // four bits if its high nibble is zero, else 0 and eight bits. So 40 as u32 is 1 1 1 0 00101000,
  // or E2 80, and 300 as u16 is 0, then 2C 01.
  static const std::vector<WireCase> cases = {
      {"compressed u8 5", Compressed<uint8_t>(5), ReadsCompressed<uint8_t>(5), 5, "A8"},
      {"compressed u8 16", Compressed<uint8_t>(16), ReadsCompressed<uint8_t>(16), 9, "08 00"},
      {"compressed u8 15", Compressed<uint8_t>(15), ReadsCompressed<uint8_t>(15), 5, "F8"},
      {"compressed u16 5", Compressed<uint16_t>(5), ReadsCompressed<uint16_t>(5), 6, "D4"},
      {"compressed u16 300", Compressed<uint16_t>(300), ReadsCompressed<uint16_t>(300), 17, "16 00 80"},
      {"compressed u32 40", Compressed<uint32_t>(40), ReadsCompressed<uint32_t>(40), 12, "E2 80"},
      {"compressed u32 256", Compressed<uint32_t>(256), ReadsCompressed<uint32_t>(256), 19, "C0 00 20"},
      {"compressed u32 70000", Compressed<uint32_t>(70000), ReadsCompressed<uint32_t>(70000), 26, "9C 04 40 40"},
      {"compressed u32 0", Compressed<uint32_t>(0), ReadsCompressed<uint32_t>(0), 8, "F0"},
      {"compressed u32 4095", Compressed<uint32_t>(4095), ReadsCompressed<uint32_t>(4095), 19, "DF E1 E0"},
      {"compressed u64 1", Compressed<uint64_t>(1), ReadsCompressed<uint64_t>(1), 12, "FF 10"},
      {"compressed i16 -1", Compressed<int16_t>(-1), ReadsCompressed<int16_t>(-1), 17, "7F FF 80"},
      {"compressed i32 -1", Compressed<int32_t>(-1), ReadsCompressed<int32_t>(-1), 33, "7F FF FF FF 80"},
      {"compressed u32 max", Compressed<uint32_t>(0xFFFFFFFFu), ReadsCompressed<uint32_t>(0xFFFFFFFFu), 33,
       "7F FF FF FF 80"},
      {"bits 1 0 1, u8 FF, 4 bits of 0A",
       [](BitStream& bs) {
         bs.Write(true);
         bs.Write(false);
         bs.Write1();
         bs.Write((uint8_t)0xFF);
         unsigned char nibble = 0x0A;
         // The four bits are taken from the low end of the byte. The stream is then 101 11111111
         // 1010, which fills up to BF F4.
         bs.WriteBits(&nibble, 4);
       },
       [](BitStream& bs) {
         bool a, b, c;
         uint8_t byte;
         unsigned char nibble;
         // The reads stand before the comparisons, so && never looks at a variable that a failed
         // read left unset. The other readers follow the same order.
         return bs.Read(a) && bs.Read(b) && bs.Read(c) && bs.Read(byte) && bs.ReadBits(&nibble, 4) && a && !b && c &&
                byte == 0xFF && nibble == 0x0A;
       },
       15, "BF F4"},
      {"12 bits of u16 0ABC",
       [](BitStream& bs) {
         // On a little-endian host the bytes in memory are BC 0A. The first goes whole and the
         // second gives its low four bits, hence BC A0.
         uint16_t v = 0x0ABC;
         bs.WriteBits(reinterpret_cast<unsigned char*>(&v), 12);
       },
       [](BitStream& bs) {
         // Only 12 of the 16 bits are read, so the top four must be zero beforehand.
         uint16_t v = 0;
         return bs.ReadBits(reinterpret_cast<unsigned char*>(&v), 12) && v == 0x0ABC;
       },
       12, "BC A0"},
      {"bit, u16 1234",
       [](BitStream& bs) {
         // Nothing is aligned here: 1, then 34 and 12, are packed as 1 00110100 00010010, which
         // reads 9A 09 00.
         bs.Write1();
         bs.Write((uint16_t)0x1234);
       },
       [](BitStream& bs) {
         bool b;
         uint16_t v;
         return bs.Read(b) && bs.Read(v) && b && v == 0x1234;
       },
       17, "9A 09 00"},
      {"bit, align, u8 AB",
       [](BitStream& bs) {
         bs.Write1();
         bs.AlignWriteToByteBoundary();
         bs.Write((uint8_t)0xAB);
       },
       [](BitStream& bs) {
         bool b;
         uint8_t v;
         if (!bs.Read(b)) return false;
         // On a copy cut inside the first byte the alignment must not go past the cut, because the
         // truncation test checks the read offset after the failure.
         bs.AlignReadToByteBoundary();
         return bs.Read(v) && b && v == 0xAB;
       },
       16, "80 AB"},
      {"u64", [](BitStream& bs) { bs.Write((uint64_t)0x0102030405060708ull); },
       [](BitStream& bs) {
         uint64_t v;
         return bs.Read(v) && v == 0x0102030405060708ull;
       },
       64, "08 07 06 05 04 03 02 01"},
      {"float 1.0", [](BitStream& bs) { bs.Write(1.0f); },
       [](BitStream& bs) {
         float v;
         return bs.Read(v) && v == 1.0f;
       },
       32, "00 00 80 3F"},
      {"bit, 24-bit 123456",
       [](BitStream& bs) {
         // The 24-bit type aligns first: one bit, seven bits of padding and three bytes make 32
         // bits, where packing would give 25.
         bs.Write1();
         bs.Write(uint24_t(0x123456));
       },
       [](BitStream& bs) {
         bool b;
         uint24_t v;
         return bs.Read(b) && bs.Read(v) && b && v.val == 0x123456u;
       },
       32, "80 56 34 12"},
      {"system address 127.0.0.1:2301", [](BitStream& bs) { bs.Write(SystemAddress("127.0.0.1", 2301)); },
       [](BitStream& bs) {
         // The address bytes go inverted, 7F 00 00 01 as 80 FF FF FE, and the port 2301, 0x08FD,
         // goes low byte first.
         SystemAddress a;
         return bs.Read(a) && a == SystemAddress("127.0.0.1", 2301);
       },
       48, "80 FF FF FE FD 08"},
      {"guid", [](BitStream& bs) { bs.Write(RakNetGUID(0x1122334455667788ull)); },
       [](BitStream& bs) {
         RakNetGUID g;
         return bs.Read(g) && g.g == 0x1122334455667788ull;
       },
       64, "88 77 66 55 44 33 22 11"},
      {"compressed float -1, 1, 0",
       [](BitStream& bs) {
         bs.WriteCompressed(-1.0f);
         bs.WriteCompressed(1.0f);
         bs.WriteCompressed(0.0f);
       },
       [](BitStream& bs) {
         // Read as plain integers to see the stored form, (f + 1) * 32767.5 cut to 16 bits: -1
         // gives 0, 1 gives 65535 and 0 gives 32767.
         uint16_t a, b, c;
         return bs.Read(a) && bs.Read(b) && bs.Read(c) && a == 0 && b == 65535 && c == 32767;
       },
       48, "00 00 FF FF FF 7F"},
      {"vector (1, 0, 0)", [](BitStream& bs) { bs.WriteVector(1, 0, 0); },
       [](BitStream& bs) {
         float x, y, z;
         // Zero has no exact 16-bit form. It is stored as 32767 and comes back as about -0.000015,
         // so y and z are compared with that value.
         return bs.ReadVector(x, y, z) && x == 1.0f && y == 32767 / 32767.5f - 1.0f && z == y;
       },
       80, "00 00 80 3F FF FF FF 7F FF 7F"},
      {"vector (3, 4, 0)", [](BitStream& bs) { bs.WriteVector(3, 4, 0); },
       [](BitStream& bs) {
         float x, y, z;
         // The length 5 goes as a float, then each component divided by it: 0.6 is stored as
         // 52428, or CC CC. One step is worth about 0.00015 after scaling by 5, well inside the
         // tolerance.
         return bs.ReadVector(x, y, z) && fabsf(x - 3) < 0.001f && fabsf(y - 4) < 0.001f && fabsf(z) < 0.001f;
       },
       80, "00 00 A0 40 CC CC 65 E6 FF 7F"},
      {"vector (0, 0, -2)", [](BitStream& bs) { bs.WriteVector(0, 0, -2); },
       [](BitStream& bs) {
         float x, y, z;
         return bs.ReadVector(x, y, z) && fabsf(z + 2) < 0.001f;
       },
       80, "00 00 00 40 FF 7F FF 7F 00 00"},
      {"vector (0, 0, 0)", [](BitStream& bs) { bs.WriteVector(0, 0, 0); },
       [](BitStream& bs) {
         // The variables start at 1 so that the zeros must come from the read. A zero length is
         // sent with no components after it.
         float x = 1, y = 1, z = 1;
         return bs.ReadVector(x, y, z) && x == 0 && y == 0 && z == 0;
       },
       32, "00 00 00 00"},
      {"tiny vector sends its magnitude alone", [](BitStream& bs) { bs.WriteVector(0.000001f, 0, 0); },
       [](BitStream& bs) {
         // The length sent is not zero, yet the reader must treat it as too small to have
         // components. Writer and reader need the same threshold, or the reader would take the
         // next field for them.
         float x = 1, y = 1, z = 1;
         return bs.ReadVector(x, y, z) && x == 0 && y == 0 && z == 0;
       },
       32, "BD 37 86 35"},
      {"norm vector (1, 0, 0)", [](BitStream& bs) { bs.WriteNormVector(1, 0, 0); },
       [](BitStream& bs) {
         float x, y, z;
         return bs.ReadNormVector(x, y, z) && x == 1.0f && fabsf(y) < 0.0001f && fabsf(z) < 0.0001f;
       },
       48, "FF FF FF 7F FF 7F"},
      {"norm quaternion (-0.5, 0.5, -0.5, 0.5)", [](BitStream& bs) { bs.WriteNormQuat(-0.5f, 0.5f, -0.5f, 0.5f); },
       [](BitStream& bs) {
         // The 52 bits are four sign bits and three 16-bit magnitudes. The signs - + - + make the
         // leading A, and each 0.5 is stored as 32767. The fourth magnitude follows from the unit
         // length.
         float w, x, y, z;
         return bs.ReadNormQuat(w, x, y, z) && fabsf(w + 0.5f) < 0.001f && fabsf(x - 0.5f) < 0.001f &&
                fabsf(y + 0.5f) < 0.001f && fabsf(z - 0.5f) < 0.001f;
       },
       52, "AF F7 FF F7 FF F7 F0"},
      {"bytes after a bit are bit-packed",
       [](BitStream& bs) {
         bs.Write1();
         bs.Write("\x01\x02", 2);
       },
       [](BitStream& bs) {
         bool b;
         char bytes[2];
         return bs.Read(b) && bs.Read(bytes, 2) && bytes[0] == 1 && bytes[1] == 2;
       },
       17, "80 81 00"},
  };
  return cases;
}

// The offset check at the end shows that the reader takes exactly the bits written, so a field put
// after it would start in the right place.
TEST(BitStream, GoldenVectorsWriteAndReadBack) {
  for (const WireCase& c : WireCases()) {
    BitStream bs;
    c.write(bs);
    EXPECT_EQ(bs.GetNumberOfBitsUsed(), c.bits) << c.name;
    EXPECT_EQ(Hex(bs), c.bytes) << c.name;
    EXPECT_TRUE(c.read(bs)) << c.name << ": read back";
    EXPECT_EQ(bs.GetReadOffset(), c.bits) << c.name;
  }
}

TEST(BitStream, EveryGoldenCaseFailsOnATruncatedCopy) {
  for (const WireCase& c : WireCases()) {
    BitStream full;
    c.write(full);
    for (BitSize_t keep = 0; keep < c.bits; ++keep) {
      // The copy still holds every byte in memory and only the write offset marks the end. A read
      // that ignored the offset would find the right data and return true, which is what this test
      // catches.
      BitStream cut(full.GetData(), full.GetNumberOfBytesUsed(), true);
      cut.SetWriteOffset(keep);
      EXPECT_FALSE(c.read(cut)) << c.name << " cut to " << keep << " bits";
      EXPECT_LE(cut.GetReadOffset(), keep) << c.name;
    }
  }
}

TEST(BitStream, CompressedSizesFollowTheHighestNonZeroByte) {
  struct Size {
    uint32_t value;
    // Expected bits for each width. For 256 as u32 the flags 1 1 0 and 16 bits make 19; for 0
    // three flags, one more and a nibble make 8.
    BitSize_t u8, u16, u32;  // 0: not representable
  };
  const Size sizes[] = {{0, 5, 6, 8},         {15, 5, 6, 8},          {16, 9, 10, 12},   {255, 9, 10, 12},
                        {256, 0, 17, 19},     {65535, 0, 17, 19},     {65536, 0, 0, 26}, {16777215, 0, 0, 26},
                        {16777216, 0, 0, 33}, {0xFFFFFFFFu, 0, 0, 33}};
  for (const Size& s : sizes) {
    // A value too big for the narrow type is skipped, as the cast would cut it and test another
    // number.
    if (s.u8) {
      BitStream bs;
      bs.WriteCompressed((uint8_t)s.value);
      EXPECT_EQ(bs.GetNumberOfBitsUsed(), s.u8) << "u8 " << s.value;
    }
    if (s.u16) {
      BitStream bs;
      bs.WriteCompressed((uint16_t)s.value);
      EXPECT_EQ(bs.GetNumberOfBitsUsed(), s.u16) << "u16 " << s.value;
    }
    BitStream bs;
    bs.WriteCompressed(s.value);
    EXPECT_EQ(bs.GetNumberOfBitsUsed(), s.u32) << "u32 " << s.value;
    uint32_t back = 0;
    EXPECT_TRUE(bs.ReadCompressed(back));
    EXPECT_EQ(back, s.value);
  }
}

TEST(BitStream, CompressedFloatsClampAndQuantise) {
  BitStream bs;
  // Values outside -1 to 1 are clamped before scaling, so 5 is stored like 1 and -7 like -1.
  bs.WriteCompressed(5.0f);
  bs.WriteCompressed(-7.0f);
  bs.WriteCompressed(0.5f);
  uint16_t hi, lo, half;
  ASSERT_TRUE(bs.Read(hi) && bs.Read(lo) && bs.Read(half));
  EXPECT_EQ(hi, 65535);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(half, 49151);  // 1.5 * 32767.5 = 49151.25

  BitStream odd;
  // Every ordered comparison with NaN is false, so a clamp made of plain comparisons may let it
  // through. The last four bytes are 0x80000000, the middle of the 32-bit range, for 0.0.
  odd.WriteCompressed(nanf(""));
  odd.WriteCompressed(0.0);
  EXPECT_EQ(Hex(odd), "00 00 00 00 00 80") << "NaN goes as -1; a double is 4 bytes on every host";

  BitStream mid;
  mid.Write((uint16_t)32767);
  float back = 1;
  ASSERT_TRUE(mid.ReadCompressed(back));
  // The quotient 32767 / 32767.5 is rounded to a float before 1 is subtracted, which gives 2 to
  // the power -16.
  EXPECT_FLOAT_EQ(back, -0.0000152587891f);
}

TEST(BitStream, ReadsPastTheEndFailAndLeaveTheValue) {
  unsigned char one = 0xA5;
  BitStream bs(&one, 1, false);
  // A recognisable value in each output shows that a failed read leaves it alone. Here 16 bits are
  // asked of 8.
  uint16_t wide = 0x1234;
  EXPECT_FALSE(bs.Read(wide));
  EXPECT_EQ(wide, 0x1234);
  EXPECT_EQ(bs.GetReadOffset(), 0u);

  unsigned char out = 0x77;
  EXPECT_FALSE(bs.ReadBits(&out, 0)) << "0 bits is a failure";
  EXPECT_FALSE(bs.ReadBits(&out, 9));
  EXPECT_EQ(out, 0x77);

  char bytes[2] = {9, 9};
  // Asking for nothing differs by call: Read accepts 0 bytes here, while ReadBits and
  // ReadAlignedBytes report failure.
  EXPECT_TRUE(bs.Read(bytes, 0)) << "0 bytes on a byte boundary";
  EXPECT_FALSE(bs.Read(bytes, 2));
  EXPECT_FALSE(bs.ReadAlignedBytes(reinterpret_cast<unsigned char*>(bytes), 0));
  EXPECT_EQ(bytes[0], 9);

  bs.IgnoreBits(100);
  EXPECT_EQ(bs.GetReadOffset(), 8u) << "IgnoreBits stops at the end";
  EXPECT_EQ(bs.GetNumberOfUnreadBits(), 0u);
  bool bit = true;
  EXPECT_FALSE(bs.Read(bit));
  EXPECT_TRUE(bit);
  EXPECT_FALSE(bs.ReadBit()) << "ReadBit past the end reads 0";
  EXPECT_EQ(bs.GetReadOffset(), 8u);

  bs.SetReadOffset(1000);
  EXPECT_EQ(bs.GetReadOffset(), 8u);
  bs.SetReadOffset(4);
  // Eight times this count does not fit in 32 bits, so the skip must stop at the end without
  // relying on the product.
  bs.IgnoreBytes(0xFFFFFFFFu);
  EXPECT_EQ(bs.GetNumberOfUnreadBits(), 0u);
  uint8_t byte = 3;
  EXPECT_FALSE(bs.Read(byte));
  EXPECT_EQ(byte, 3);
}

TEST(BitStream, HostileCountsNeverWrapPastTheEnd) {
  // Counts chosen so that offset + count, or count * 8, wraps in 32 bits.
  unsigned char three[3] = {1, 2, 3};
  BitStream bs(three, 3, false);
  // An offset of 5 makes the sum wrap: 5 + 0xFFFFFFFC is 1 in 32 bits, which a check of offset +
  // count against 24 would accept.
  bs.IgnoreBits(5);
  unsigned char out[4] = {7, 7, 7, 7};
  EXPECT_FALSE(bs.ReadBits(out, 0xFFFFFFFFu));
  EXPECT_FALSE(bs.ReadBits(out, 0xFFFFFFFCu)) << "5 + count wraps to 1";
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(bs.GetReadOffset(), 5u);

  bs.AlignReadToByteBoundary();
  char bytes[4] = {7, 7, 7, 7};
  EXPECT_FALSE(bs.Read(bytes, 0x20000000u)) << "8 * count wraps to 0";
  EXPECT_FALSE(bs.Read(bytes, 0x20000001u)) << "8 * count wraps to 8";
  EXPECT_FALSE(bs.ReadAlignedBytes(reinterpret_cast<unsigned char*>(bytes), 0x20000001u));
  EXPECT_EQ(bytes[0], 7);
  EXPECT_EQ(bs.GetReadOffset(), 8u);

  // A refused copy between streams must leave both as they were: nothing written to one, nothing
  // consumed from the other.
  BitStream copy;
  EXPECT_FALSE(copy.Write(&bs, 0xFFFFFFFFu));
  EXPECT_FALSE(bs.Read(&copy, 0xFFFFFFF9u)) << "8 + count wraps to 1";
  EXPECT_EQ(copy.GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(bs.GetReadOffset(), 8u);

  bs.IgnoreBits(0xFFFFFFFFu);
  EXPECT_EQ(bs.GetReadOffset(), 24u);
  bs.SetReadOffset(8);
  bs.IgnoreBytes(0x20000001u);
  EXPECT_EQ(bs.GetReadOffset(), 24u) << "8 * count would wrap to one byte";
}

TEST(BitStream, WritesReplaceOnlyTheirOwnBits) {
  // Left-aligned bits of a byte whose low bits are set: only the high bits go.
  BitStream left;
  const unsigned char ones = 0xFF;
  // With false the bits come from the top of the byte. Three ones and the 0 after them give 1110
  // 0000; a 1 left over from the source byte would show as F0 or more.
  left.WriteBits(&ones, 3, false);
  left.Write0();
  EXPECT_EQ(Hex(left), "E0");
  EXPECT_EQ(left.GetNumberOfBitsUsed(), 4u);

  // Rewriting a bit inside a written byte clears it (a plain OR would not).
  BitStream rewrite;
  rewrite.Write((uint8_t)0xFF);
  rewrite.Write((uint8_t)0xFF);
  rewrite.SetWriteOffset(3);
  rewrite.Write0();
  // Moves the end back to 16 bits, since the rewrite left it at 4 and the second byte must be
  // checked too.
  rewrite.SetWriteOffset(16);
  EXPECT_EQ(Hex(rewrite), "EF FF");

  // Aligning after moving back clears the skipped bits of that byte.
  BitStream align;
  align.Write((uint8_t)0xFF);
  align.SetWriteOffset(3);
  align.AlignWriteToByteBoundary();
  EXPECT_EQ(align.GetNumberOfBitsUsed(), 8u);
  EXPECT_EQ(Hex(align), "E0");
}

TEST(BitStream, CompressedReadStoppingHalfwayKeepsConsumedBits) {
  // u32 with bits "1 1 0" then only one byte where three are announced.
  BitStream bs;
  // The flags say that the two high bytes are zero and that 16 bits follow, but only 8 are there.
  bs.Write1();
  bs.Write1();
  bs.Write0();
  bs.Write((uint8_t)0xFF);
  uint32_t v = 0xAABBCCDD;
  EXPECT_FALSE(bs.ReadCompressed(v));
  // The three flags stay consumed after the failure, so a caller cannot simply try again from the
  // same place.
  EXPECT_EQ(bs.GetReadOffset(), 3u);
  EXPECT_EQ(v, 0x0000CCDDu) << "the two high bytes decided before the gap are zero";

  BitStream vector;
  // A length and two of the three components. The outputs must be set only once all parts are
  // read, so none of them changes.
  vector.Write(2.0f);
  vector.Write((uint16_t)1);
  vector.Write((uint16_t)2);
  float x = 7, y = 7, z = 7;
  EXPECT_FALSE(vector.ReadVector(x, y, z));
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(z, 7);
}

TEST(BitStream, BorrowedBufferIsReadAndRewrittenInPlaceButNeverOverrun) {
  // The stream is told of three bytes. The fourth is a guard that shows any write beyond them.
  unsigned char buffer[4] = {27, 1, 2, 0xEE};
  {
    BitStream bs(buffer, 3, false);
    EXPECT_EQ(bs.GetData(), buffer);
    EXPECT_EQ(bs.GetNumberOfBitsUsed(), 24u);
    // Going back to bit 8 makes the next write replace bytes 1 and 2 in the caller's own array.
    bs.SetWriteOffset(8);
    bs.Write((uint16_t)0x0605);
    EXPECT_EQ(buffer[1], 5);
    EXPECT_EQ(buffer[2], 6);
    bs.Write((uint16_t)0x0807);  // beyond the 3 bytes: the stream moves to its own memory
    EXPECT_NE(bs.GetData(), buffer);
    EXPECT_EQ(Hex(bs), "1B 05 06 07 08");
  }
  // Checked after the block, so that the stream's destructor has run as well.
  EXPECT_EQ(buffer[3], 0xEE);

  const unsigned char constant[2] = {1, 2};
  BitStream ro(constant, 2, false);
  ro.SetWriteOffset(0);
  ro.Write((uint8_t)9);
  EXPECT_EQ(constant[0], 1) << "const data is copied on first write";
  EXPECT_EQ(Hex(ro), "09");

  unsigned char copied[2] = {3, 4};
  BitStream copy(copied, 2, true);
  // Changing the original after construction shows that the stream holds its own copy.
  copied[0] = 0;
  uint8_t first;
  ASSERT_TRUE(copy.Read(first));
  EXPECT_EQ(first, 3);
}

TEST(BitStream, GrowsPastTheInternalBufferAndKeepsPaddingClean) {
  BitStream bs;
  // Each round writes 33 bits, so the values start at every possible bit position within a byte
  // while the buffer grows.
  for (int i = 0; i < 1000; ++i) {
    bs.Write1();
    bs.Write((uint32_t)i);
  }
  EXPECT_EQ(bs.GetNumberOfBitsUsed(), 33000u);
  for (int i = 0; i < 1000; ++i) {
    bool b;
    uint32_t v;
    ASSERT_TRUE(bs.Read(b) && bs.Read(v));
    ASSERT_EQ(v, (uint32_t)i);
  }
  // Reset and rewrite fewer bits: the last byte's unused bits are 0.
  bs.Reset();
  bs.Write1();
  EXPECT_EQ(Hex(bs), "80");
  bs.Write1();
  bs.AlignWriteToByteBoundary();
  EXPECT_EQ(Hex(bs), "C0");
}

TEST(BitStream, CopyFromAnotherStreamTakesItsUnreadBits) {
  BitStream src;
  src.Write((uint8_t)0x11);
  src.Write1();
  src.Write((uint16_t)0x3322);
  uint8_t skip;
  ASSERT_TRUE(src.Read(skip));

  BitStream dst;
  // One bit in the target puts the 17 unread bits of the source at an odd position: 1 + 17 = 18.
  dst.Write0();
  EXPECT_TRUE(dst.Write(&src));
  EXPECT_EQ(dst.GetNumberOfBitsUsed(), 18u);
  EXPECT_EQ(src.GetNumberOfUnreadBits(), 0u);
  bool zero, one;
  uint16_t v;
  ASSERT_TRUE(dst.Read(zero) && dst.Read(one) && dst.Read(v));
  EXPECT_FALSE(zero);
  EXPECT_TRUE(one);
  EXPECT_EQ(v, 0x3322);

  // Rewinds to all 25 bits. Asking for 26 must then fail as a whole, without copying the 25 that
  // exist.
  src.ResetReadPointer();
  BitStream short_dst;
  EXPECT_FALSE(short_dst.Write(src, 26)) << "the source holds 25 bits";
  EXPECT_EQ(short_dst.GetNumberOfBitsUsed(), 0u);
  EXPECT_EQ(src.GetReadOffset(), 0u);
  EXPECT_TRUE(short_dst.Write(src, 8));
  EXPECT_EQ(Hex(short_dst), "11");

  // A stream copied into itself, across the growth of its buffer, gives what
  // a copy from a second stream gives.
  BitStream self, want, source;
  for (int i = 0; i < 200; ++i) {
    self.Write((uint16_t)(0x0101 * i));
    source.Write((uint16_t)(0x0101 * i));
  }
  // Skipping 3 of the 3200 bits leaves 3197 to copy, at a position out of step with the source:
  // 3200 + 3197 = 6397.
  self.IgnoreBits(3);
  EXPECT_TRUE(self.Write(self));
  // Reading stops at the old end. The bits just appended are not taken as more input, or the copy
  // would feed on itself.
  EXPECT_EQ(self.GetReadOffset(), 3200u);
  ASSERT_TRUE(want.Write(source));
  // The first copy used up the source, so it is set back to bit 3 to repeat what the self-copy
  // read.
  source.SetReadOffset(3);
  ASSERT_TRUE(want.Write(source));
  EXPECT_EQ(self.GetNumberOfBitsUsed(), 6397u);
  EXPECT_EQ(Hex(self), Hex(want));
}

}  // namespace
