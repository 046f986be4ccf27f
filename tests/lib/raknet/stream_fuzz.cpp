// Feeds arbitrary bytes to the BitStream readers and the string decoder: the
// first byte picks a read sequence, the rest is the message. Every read must
// stay inside the message, and every value read must survive a round trip.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "BitStream.h"
#include "StringCompressor.h"

using RakNet::BitStream;

namespace {

void Check(bool condition) {
  if (!condition) abort();
}

template <class T>
void RoundTripCompressed(const T& value) {
  BitStream out;
  out.WriteCompressed(value);
  T back{};
  Check(out.ReadCompressed(back) && back == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  uint32_t program = data[0];
  BitStream bs(data + 1, (unsigned int)(size - 1), false);
  const BitSize_t used = bs.GetNumberOfBitsUsed();
  for (int step = 0; step < 64 && bs.GetNumberOfUnreadBits() > 0; ++step) {
    switch ((program + (uint32_t)step * 7u) % 12u) {
      case 0: {
        char text[64];
        int max = 1 + (int)(bs.GetReadOffset() % 64);
        if (StringCompressor::Instance()->DecodeString(text, max, &bs)) Check(strlen(text) < (size_t)max);
        break;
      }
      case 1: {
        uint32_t v = 0;
        if (bs.ReadCompressed(v)) RoundTripCompressed(v);
        break;
      }
      case 2: {
        uint16_t v = 0;
        if (bs.ReadCompressed(v)) RoundTripCompressed(v);
        break;
      }
      case 3: {
        uint8_t v = 0;
        if (bs.ReadCompressed(v)) RoundTripCompressed(v);
        break;
      }
      case 4: {
        float w = 0, x = 0, y = 0, z = 0;
        bs.ReadVector(x, y, z);
        bs.ReadNormVector(x, y, z);
        bs.ReadNormQuat(w, x, y, z);
        break;
      }
      case 5: {
        unsigned char bits[5];
        bs.ReadBits(bits, 1 + bs.GetReadOffset() % 40, (program & 1) != 0);
        break;
      }
      case 6: {
        SystemAddress a;
        uint24_t n;
        bs.Read(a);
        bs.Read(n);
        break;
      }
      case 7: {
        char bytes[32];
        bs.Read(bytes, bs.GetReadOffset() % 33);
        break;
      }
      case 8: {
        BitStream copy;
        copy.Write(&bs, bs.GetReadOffset() % 100);
        break;
      }
      case 9: bs.IgnoreBits(bs.GetReadOffset() % 13); break;
      case 10: {
        // A count off the wire, as a hostile length field would give it: a
        // read succeeds only within the message, so a message-sized buffer
        // always holds it.
        uint32_t count = 0;
        bs.Read(count);
        std::vector<unsigned char> room(size);
        BitStream copy;
        switch ((program >> 4) & 3) {
          case 0: bs.ReadBits(room.data(), count); break;
          case 1: bs.Read(reinterpret_cast<char*>(room.data()), count); break;
          case 2: copy.Write(&bs, count); break;
          default: bs.IgnoreBytes(count); break;
        }
        break;
      }
      default: {
        uint64_t v;
        bool bit;
        bs.Read(v);
        bs.Read(bit);
        bs.ReadBit();
        break;
      }
    }
    Check(bs.GetReadOffset() <= used);
  }

  // Whatever the bytes, a decoded string re-encodes to a string that decodes
  // to the same text.
  BitStream again(data, (unsigned int)size, false);
  char text[256];
  if (StringCompressor::Instance()->DecodeString(text, sizeof(text), &again)) {
    BitStream out;
    StringCompressor::Instance()->EncodeString(text, sizeof(text), &out);
    char back[256];
    Check(StringCompressor::Instance()->DecodeString(back, sizeof(back), &out) && strcmp(text, back) == 0);
  }
  return 0;
}
