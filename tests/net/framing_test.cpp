// The framing layer against the wire tables: header forms, every compact
// integer form at its boundaries, scaled vectors, strings, the zlib block, the
// health byte, and readers that stop at the end of their message.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>
#include <zlib.h>

#include <limits>
#include <string>
#include <vector>

#include "net/framing.h"
#include "net_test_support.h"

using net_test::Bits;

namespace {

// Writes values with the framing functions, compares the exact bits with a table, and in many
// tests reads them back. A bit stream keeps its read position apart from its write position, so a
// stream just written can be read from the start without a reset. Compact integers begin with flag
// bits that choose a short or a full form, followed by the bytes in little-endian order. Readers
// do not fail hard on short input: they return zeros and report the message as incomplete.
struct CompactCase {
  int64_t value;
  const char* bits;  // expected bits, spaces ignored
};

// Lets the tables set flag bits apart from bytes, while the comparison sees one unbroken run of
// bits.
std::string Strip(const char* text) {
  std::string out;
  for (const char* p = text; *p; p++)
    if (*p != ' ') out += *p;
  return out;
}

TEST(Framing, CompactU16FormsAndRoundTrip) {
  // One flag bit: 1 is followed by a single byte, 0 by two. 256 is 0x0100, so its low byte 00
  // comes first and 01 second.
  const CompactCase cases[] = {
      {0, "1 00000000"},
      {255, "1 11111111"},
      {256, "0 00000000 00000001"},  // little-endian bytes
      {65535, "0 11111111 11111111"},
  };
  for (const CompactCase& c : cases) {
    RakNet::BitStream s;
    Net_WriteCompactU16((uint16_t)c.value, &s);
    EXPECT_EQ(Bits(s), Strip(c.bits)) << "value " << c.value;
    bool complete = true;
    EXPECT_EQ(Net_ReadCompactU16(&s, &complete), (uint16_t)c.value);
    EXPECT_TRUE(complete);
  }
}

TEST(Framing, CompactU32FormsAndRoundTrip) {
  // Two flag bits choose among four forms. The form 11 stores the value minus 255 in two bytes,
  // which stretches them to 65535 + 255 = 65790; 65791 is the first value that needs all four
  // bytes.
  const CompactCase cases[] = {
      {0, "10 00000000"},
      {255, "10 11111111"},
      {256, "01 00000000 00000001"},
      {65535, "01 11111111 11111111"},
      {65536, "11 00000001 11111111"},  // 65536 - 255 = 65281 = 0xFF01
      {65790, "11 11111111 11111111"},
      {65791, "00 11111111 00000000 00000001 00000000"},  // 0x000100FF
      {4294967295LL, "00 11111111 11111111 11111111 11111111"},
  };
  for (const CompactCase& c : cases) {
    RakNet::BitStream s;
    Net_WriteCompactU32((uint32_t)c.value, &s);
    EXPECT_EQ(Bits(s), Strip(c.bits)) << "value " << c.value;
    EXPECT_EQ(Net_ReadCompactU32(&s), (uint32_t)c.value);
  }
}

TEST(Framing, CompactI16FormsAndRoundTrip) {
  // After 10 the byte is a negative number, after 11 an unsigned one, so 11111111 is -1 in one and
  // 255 in the other. -128 would fit a signed byte, but the short negative form ends at -127, so
  // it goes out in full as 0xFF80.
  const CompactCase cases[] = {
      {-1, "10 11111111"},
      {-127, "10 10000001"},
      {0, "11 00000000"},
      {255, "11 11111111"},
      {-128, "00 10000000 11111111"},
      {256, "00 00000000 00000001"},
      {-32768, "00 00000000 10000000"},
      {32767, "00 11111111 01111111"},
  };
  for (const CompactCase& c : cases) {
    RakNet::BitStream s;
    Net_WriteCompactI16((int16_t)c.value, &s);
    EXPECT_EQ(Bits(s), Strip(c.bits)) << "value " << c.value;
    EXPECT_EQ(Net_ReadCompactI16(&s), (int16_t)c.value);
  }
}

TEST(Framing, CompactI32FormsAndRoundTrip) {
  // Three flag bits, with separate short forms for negative and non-negative values, so the reader
  // must extend the sign after 100 and 010 but not after 101 and 011. The two-byte negative form
  // ends at -32766, 0x8002; -32767 already takes four bytes.
  const CompactCase cases[] = {
      {-1, "100 11111111"},
      {-127, "100 10000001"},
      {0, "101 00000000"},
      {255, "101 11111111"},
      {-128, "010 10000000 11111111"},
      {-32766, "010 00000010 10000000"},
      {256, "011 00000000 00000001"},
      {65535, "011 11111111 11111111"},
      {-32767, "000 00000001 10000000 11111111 11111111"},
      {-32768, "000 00000000 10000000 11111111 11111111"},
      {65536, "000 00000000 00000000 00000001 00000000"},
      {INT32_MIN, "000 00000000 00000000 00000000 10000000"},
  };
  for (const CompactCase& c : cases) {
    RakNet::BitStream s;
    Net_WriteCompactI32((int32_t)c.value, &s);
    EXPECT_EQ(Bits(s), Strip(c.bits)) << "value " << c.value;
    EXPECT_EQ(Net_ReadCompactI32(&s), (int32_t)c.value);
  }
}

TEST(Framing, CompressedU8Forms) {
  // Values below 16 take a 1 and four bits, 5 bits in all; from 16 on a 0 and the whole byte take
  // 9.
  const CompactCase cases[] = {{0, "1 0000"}, {15, "1 1111"}, {16, "0 00010000"}, {255, "0 11111111"}};
  for (const CompactCase& c : cases) {
    CNetWriter w;
    w.CompressedU8((uint8_t)c.value);
    EXPECT_EQ(Bits(w.Stream()), Strip(c.bits)) << "value " << c.value;
  }
}

TEST(Framing, ScaledVectorForms) {
  struct Case {
    float value;
    const char* bits;  // one component: compressed u16, then the precision bit
    float readBack;
  };
  // Hundredths are used while the scaled value stays inside 32767, otherwise tenths, and the last
  // bit says which. 500 would be 50000 hundredths, so it is sent as 5000 tenths, 0x1388. In the
  // compressed u16 a leading 1 means the high byte is zero, and a second 1 that the low byte fits
  // four bits. 327.67 falls on the excluded bound and loses its last digit: 3276 tenths read back
  // as 327.6.
  const Case cases[] = {
      {1.5f, "1 0 10010110 1", 1.5f},  // 150 in hundredths
      {500.0f, "0 10001000 00010011 0", 500.0f},  // 5000 in tenths
      {-0.004f, "1 1 0000 1", 0.0f},  // truncates to 0
      {0.15f, "1 1 1111 1", 0.15f},  // 15: 7 bits
      {-1.0f, "0 10011100 11111111 1", -1.0f},  // -100: 18 bits
      {327.67f, "0 11001100 00001100 0", 327.6f},  // bound excluded: tenths
      {1e9f, "0 11111111 01111111 0", 3276.7f},  // saturates
      {-1e9f, "0 00000001 10000000 0", -3276.7f},
      {std::numeric_limits<float>::quiet_NaN(), "1 1 0000 0", 0.0f},
      {std::numeric_limits<float>::infinity(), "0 11111111 01111111 0", 3276.7f},
  };
  for (const Case& c : cases) {
    RakNet::BitStream s;
    Net_WriteScaledVector(Vector3(c.value, 0.0f, 0.0f), &s);
    // A zero component is 1 1 0000 1, 7 bits, so the row for 1.5 totals 11 + 7 + 7 = 25 bits.
    std::string expected = Strip(c.bits) + "1100001" + "1100001";  // y, z = 0
    EXPECT_EQ(Bits(s), expected) << "value " << c.value;
    // Starts away from zero, so a component the reader did not write would show.
    Vector3 back(9, 9, 9);
    bool complete = true;
    Net_ReadScaledVector(back, &s, &complete);
    EXPECT_TRUE(complete);
    EXPECT_FLOAT_EQ(back.x, c.readBack) << "value " << c.value;
    EXPECT_EQ(back.y, 0.0f);
  }
}

TEST(Framing, HeadersOfEveryFamily) {
  struct Case {
    uint8_t family;
    uint8_t subId;
    const char* bits;
  };
  // The server, player and vehicle families send the sub-id as a full byte; the others here
  // compress it, so sub-id 5 of an object takes 5 bits and the payload after it does not start on
  // a byte boundary.
  const Case cases[] = {
      {MSG_SERVER, 30, "01111111 00011110"}, {MSG_PLAYER, 200, "10000000 11001000"},
      {MSG_VEHICLE, 5, "10000001 00000101"}, {MSG_OBJECT, 5, "10000010 1 0101"},
      {MSG_BLIP, 16, "10001101 0 00010000"}, {MSG_DOWNLOAD, 1, "10001001 1 0001"},
  };
  for (const Case& c : cases) {
    CNetWriter w(c.family, c.subId);
    EXPECT_EQ(Bits(w.Stream()), Strip(c.bits)) << "family " << (int)c.family;
  }
}

TEST(Framing, TimeStampedHeaderCarriesTheClock) {
  net_test::FakeClock clock(0x0102030405ull);
  RakNet::BitStream s;
  Net_WriteGeneralHeader(3, &s, true);
  // The stamp adds 9 bytes before the usual two: the marker 27 and a 64-bit time, low byte first,
  // so 1 + 8 + 1 + 1 = 11.
  ASSERT_EQ(s.GetNumberOfBytesUsed(), 11u);
  const unsigned char expected[] = {27, 0x05, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 127, 3};
  EXPECT_EQ(0, memcmp(s.GetData(), expected, sizeof expected));
  CNetFrame frame;
  ASSERT_TRUE(Net_ReadFrame(s.GetData(), s.GetNumberOfBytesUsed(), &frame));
  EXPECT_TRUE(frame.timeStamped);
  EXPECT_EQ(frame.time, 0x0102030405ull);
  EXPECT_EQ(frame.family, MSG_SERVER);
}

TEST(Framing, FrameOfShortMessages) {
  // Ten bytes are the least a stamped message needs: marker, eight of time, family. No sub-id is
  // present, and Net_ReadFrame does not ask for one.
  const unsigned char stamped[10] = {27, 1, 2, 3, 4, 5, 6, 7, 8, 128};
  CNetFrame frame;
  for (unsigned length = 1; length < 10; length++)
    EXPECT_FALSE(Net_ReadFrame(stamped, length, &frame)) << "length " << length;
  EXPECT_TRUE(Net_ReadFrame(stamped, 10, &frame));
  EXPECT_EQ(frame.family, MSG_PLAYER);
  EXPECT_FALSE(Net_ReadFrame(stamped, 0, &frame));
  const unsigned char plain[1] = {127};
  ASSERT_TRUE(Net_ReadFrame(plain, 1, &frame));
  EXPECT_FALSE(frame.timeStamped);
}

TEST(Framing, ReaderFramesOfClientMessages) {
  struct Case {
    std::vector<unsigned char> bytes;
    bool ok;
    uint8_t family, subId;
    uint64_t time;
  };
  // Unlike Net_ReadFrame, this reader needs the sub-id too, so a lone 127 is refused. In 0x88 the
  // first bit marks the compressed form and the next four, 0001, give sub-id 1.
  const Case cases[] = {
      {{128, 10, 0xAA}, true, 128, 10, 0},
      {{27, 8, 7, 6, 5, 4, 3, 2, 1, 128, 10, 0xAA}, true, 128, 10, 0x0102030405060708ull},
      {{27, 1, 0, 0, 0, 0, 0, 0, 0, 129, 3}, true, 129, 3, 1},
      {{27, 1, 0, 0, 0, 0, 0, 0, 0, 127, 30}, false, 0, 0, 0},  // 127 never carries one
      {{131, 0x80}, true, 131, 0, 0},  // compressed sub-id 0
      {{137, 0x88}, true, 137, 1, 0},  // compressed sub-id 1
      {{127}, false, 0, 0, 0},
      {{27, 1, 2, 3}, false, 0, 0, 0},
      {{}, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    CNetReader r(c.bytes.data(), (unsigned)c.bytes.size());
    uint8_t family = 0, subId = 0;
    uint64_t time = 0;
    EXPECT_EQ(r.ReadFrame(&family, &subId, &time), c.ok) << "first byte " << (c.bytes.empty() ? -1 : c.bytes[0]);
    if (!c.ok) continue;
    EXPECT_EQ(family, c.family);
    EXPECT_EQ(subId, c.subId);
    EXPECT_EQ(time, c.time);
  }
  // With and without the stamp, the payload reads the same.
  CNetReader plain(cases[0].bytes.data(), 3), stamped(cases[1].bytes.data(), 12);
  uint8_t f, s;
  ASSERT_TRUE(plain.ReadFrame(&f, &s) && stamped.ReadFrame(&f, &s));
  EXPECT_EQ(plain.U8(), stamped.U8());
}

TEST(Framing, StringsCutToTheirMaximum) {
  CNetWriter w;
  std::string long_text(200, 'a');
  // The maximum counts the terminator, so 200 characters are cut to 127.
  w.String(long_text.c_str(), 128);
  w.String("", 64);
  // A null pointer is written like an empty string.
  w.String(nullptr, 64);
  CNetReader r(w.Stream().GetData(), w.Stream().GetNumberOfBytesUsed());
  char text[129];
  r.String(text, sizeof text);
  EXPECT_EQ(std::string(text), std::string(127, 'a'));
  r.String(text, sizeof text);
  EXPECT_STREQ(text, "");
  r.String(text, sizeof text);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(r.IsComplete());
  // A reader with a smaller buffer keeps what fits.
  CNetReader small(w.Stream().GetData(), w.Stream().GetNumberOfBytesUsed());
  char eight[8];
  small.String(eight, sizeof eight);
  EXPECT_STREQ(eight, "aaaaaaa");
  // Cutting to the caller's buffer is not a short message, so the reader still counts as complete.
  EXPECT_TRUE(small.IsComplete());
}

TEST(Framing, ReaderStopsAtTheEndAndReportsShortMessages) {
  CNetWriter w(MSG_SERVER, 0);
  // 70000 lies above 65790, so it takes the full form: two flag bits and four bytes.
  w.CompactU32(70000);
  w.String("Bob", 64);
  const RakNet::BitStream& s = w.Stream();
  // Every cut of the message reads zeros past the cut and reports it.
  for (unsigned bytes = 0; bytes < s.GetNumberOfBytesUsed(); bytes++) {
    CNetReader r(s.GetData(), bytes);
    r.SkipBytes(2);
    uint32_t value = r.CompactU32();
    char name[64];
    r.String(name, sizeof name);
    EXPECT_FALSE(r.IsComplete()) << "cut at " << bytes;
    // The header fills two bytes, so a cut below 3 leaves no bit of the number. From 3 on the flag
    // bits are there while its bytes may be missing, and the value is not pinned down.
    EXPECT_TRUE(value == 0 || value == 70000 || bytes >= 3) << "cut at " << bytes;
    EXPECT_EQ(r.U8(), 0);
    EXPECT_EQ(r.F32(), 0.0f);
    EXPECT_EQ(r.CompactI32(), 0);
    EXPECT_TRUE(r.Vector().IsZero());
  }
  CNetReader whole(s.GetData(), s.GetNumberOfBytesUsed());
  whole.SkipBytes(2);
  EXPECT_EQ(whole.CompactU32(), 70000u);
  char name[64];
  whole.String(name, sizeof name);
  EXPECT_STREQ(name, "Bob");
  EXPECT_TRUE(whole.IsComplete());
}

TEST(Framing, ZlibBlockInflatesToTheList) {
  CNetWriter list;
  for (int i = 0; i < 300; i++) list.CompactU16((uint16_t)i);
  list.String("end", 16);
  CNetWriter message(MSG_SERVER, 21);
  ASSERT_TRUE(message.ZlibBlock(list));
  CNetReader r(message.Stream().GetData(), message.Stream().GetNumberOfBytesUsed());
  // The server header is two whole bytes, so the block's two lengths follow directly: first the
  // inflated size, then the packed size.
  r.SkipBytes(2);
  uint32_t length = r.U32();
  uint32_t packed = r.U32();
  ASSERT_EQ(length, list.Stream().GetNumberOfBytesUsed());
  ASSERT_EQ(r.BitsLeft(), packed * 8u);  // nothing after the block
  // Sized from the lengths just read, which the asserts above have matched against the list and
  // the rest of the message.
  std::vector<unsigned char> bytes(packed), plain(length);
  ASSERT_TRUE(r.Stream().Read(reinterpret_cast<char*>(bytes.data()), packed));
  uLongf plainLength = length;
  ASSERT_EQ(uncompress(plain.data(), &plainLength, bytes.data(), packed), Z_OK);
  ASSERT_EQ(plainLength, length);
  EXPECT_EQ(0, memcmp(plain.data(), list.Stream().GetData(), length));
  // An empty list is a block too.
  CNetWriter empty, m2(MSG_SERVER, 17);
  EXPECT_TRUE(m2.ZlibBlock(empty));
}

TEST(Framing, HealthByteTruncatesAndSaturates) {
  // The byte is a quarter of the health, cut down: 250 / 4 = 62.5 gives 62, and 999.9 gives 249.
  // 1020 is the last value that fits, 255. Converting NaN or an out-of-range float to an integer
  // is undefined in C++, so such inputs have to be handled before the conversion.
  const struct {
    float health;
    int byte;
  } cases[] = {{1000.0f, 250},
               {3.9f, 0},
               {250.0f, 62},
               {999.9f, 249},
               {1020.0f, 255},
               {5000.0f, 255},
               {-4.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 255}};
  for (const auto& c : cases) EXPECT_EQ(Net_HealthByte(c.health), c.byte) << "health " << c.health;
}

}  // namespace
