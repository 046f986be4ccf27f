// BitStream bodies: growth and the bit copy routines that every typed write
// and read goes through, the compressed forms and the special types.
#include "BitStream.h"

#include <math.h>
#include <stdlib.h>

#include <vector>

namespace RakNet {
namespace {

// Packs numbers, flags, addresses, vectors and rotations into a growing buffer with separate write
// and read positions, both counted in bits. Values go in through WriteBits, which asks Reserve for
// room, and come out through ReadBits or ReadBitChecked, which leave the read position alone when
// too few bits remain. The stream holds no type marks, so a reader must repeat the writer's order,
// widths and alignment exactly. The buffer is the inline array, an owned heap block or the
// caller's memory; ownsHeap_ and writable_ record whether it must be freed and whether it may be
// changed in place.
constexpr bool HostLittleEndian() {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return false;
#else
  return true;
#endif
}

// Rounds to single precision (the x87 unit of an i386 build keeps more).
inline float Single(float v) {
#if defined(__i386__) && !defined(__SSE2_MATH__)
  // The volatile forces a store to memory as a 32-bit float, which drops the register's extra
  // bits.
  volatile float stored = v;
  return stored;
#else
  return v;
#endif
}

}  // namespace

BitStream::BitStream()
    : data_(stackData_),
      numberOfBitsUsed_(0),
      numberOfBitsAllocated_(BITSTREAM_STACK_ALLOCATION_SIZE * 8),
      readOffset_(0),
      ownsHeap_(false),
      writable_(true) {
  memset(stackData_, 0, sizeof(stackData_));
}

BitStream::BitStream(unsigned int initialBytesToAllocate) : BitStream() {
  // Sizes that fit the inline array need no allocation, and sizes above the limit are ignored: the
  // stream then starts with the inline array and grows on demand.
  if (initialBytesToAllocate > BITSTREAM_STACK_ALLOCATION_SIZE && initialBytesToAllocate <= kMaxBits / 8)
    Reserve(BYTES_TO_BITS((BitSize_t)initialBytesToAllocate));
}

BitStream::BitStream(unsigned char* data, unsigned int lengthInBytes, bool copyData)
    : BitStream(static_cast<const unsigned char*>(data), lengthInBytes, copyData) {
  // The const constructor marks borrowed memory read-only. Here the caller gave a mutable buffer,
  // so writes that fit go straight into it.
  if (!copyData) writable_ = true;
}

BitStream::BitStream(const unsigned char* data, unsigned int lengthInBytes, bool copyData) : BitStream() {
  if (data == nullptr) lengthInBytes = 0;
  if (lengthInBytes > kMaxBits / 8) lengthInBytes = kMaxBits / 8;
  BitSize_t bits = BYTES_TO_BITS((BitSize_t)lengthInBytes);
  if (copyData) {
    if (lengthInBytes > 0 && Reserve(bits)) {
      memcpy(data_, data, lengthInBytes);
      numberOfBitsUsed_ = bits;
    }
  } else if (lengthInBytes > 0) {
    // Borrowed memory is neither copied nor freed, so it must outlive its use here. The const_cast
    // is covered by writable_ being false: the first Reserve moves the bytes to storage of the
    // stream's own before anything is written.
    data_ = const_cast<unsigned char*>(data);
    numberOfBitsAllocated_ = bits;
    numberOfBitsUsed_ = bits;
    writable_ = false;
  }
}

BitStream::~BitStream() {
  if (ownsHeap_) free(data_);
}

void BitStream::Reset() {
  // Only the positions go back; the buffer and its size stay for reuse.
  numberOfBitsUsed_ = 0;
  readOffset_ = 0;
}

bool BitStream::Reserve(BitSize_t numberOfBits) {
  // Compared by subtraction, so the sum on the next line is known to stay within kMaxBits.
  if (numberOfBits > kMaxBits - numberOfBitsUsed_) return false;
  BitSize_t needed = numberOfBitsUsed_ + numberOfBits;
  if (needed <= numberOfBitsAllocated_ && writable_) return true;
  // Grow to twice the need, but never more than 1 MiB of bits beyond it.
  BitSize_t target = needed;
  if (needed <= numberOfBitsAllocated_) target = numberOfBitsAllocated_;  // borrowed, read-only: copy as is
  // If 3000 bits are needed and do not fit, the target becomes 6000 bits, or 750 bytes. From
  // 1048576 bits up the extra stays fixed, and near kMaxBits it shrinks to what is left.
  BitSize_t extra = target < 1048576u ? target : 1048576u;
  if (extra > kMaxBits - target) extra = kMaxBits - target;
  target += extra;
  size_t newBytes = BITS_TO_BYTES(target);
  size_t oldBytes = BITS_TO_BYTES(numberOfBitsAllocated_);
  unsigned char* grown;
  if (ownsHeap_) {
    grown = static_cast<unsigned char*>(realloc(data_, newBytes));
    // A failed realloc leaves the old block valid, so the stream keeps its contents and its old
    // size.
    if (!grown) return false;
  } else {
    // Borrowed bytes can move into the inline array when the target fits. A stream already using
    // that array has to go to the heap.
    if (newBytes <= sizeof(stackData_) && data_ != stackData_) {
      grown = stackData_;
    } else {
      grown = static_cast<unsigned char*>(malloc(newBytes));
      if (!grown) return false;
    }
    if (grown != data_) memcpy(grown, data_, oldBytes < newBytes ? oldBytes : newBytes);
  }
  if (newBytes > oldBytes && grown != stackData_) memset(grown + oldBytes, 0, newBytes - oldBytes);
  ownsHeap_ = grown != stackData_;
  data_ = grown;
  // The whole inline array counts as room, even when the target was smaller.
  numberOfBitsAllocated_ = grown == stackData_ ? (BitSize_t)sizeof(stackData_) * 8 : (BitSize_t)(newBytes * 8);
  writable_ = true;
  return true;
}

// Every write ends here. A write that starts a byte stores that whole byte
// (so the bits after it are 0); a write into a partly filled byte replaces
// just its own bits.
void BitStream::WriteBits(const unsigned char* input, BitSize_t numberOfBits, bool rightAlignedBits) {
  if (numberOfBits == 0 || input == nullptr) return;
  if (input >= data_ && input < data_ + BITS_TO_BYTES(numberOfBitsAllocated_)) {
    // Bytes of this very stream: growing may move them, so copy them first.
    std::vector<unsigned char> copy(input, input + BITS_TO_BYTES(numberOfBits));
    WriteBits(copy.data(), numberOfBits, rightAlignedBits);
    return;
  }
  // A write that finds no room is dropped whole: the write position stays and the caller gets no
  // sign of it.
  if (!Reserve(numberOfBits)) return;
  BitSize_t offset = numberOfBitsUsed_;
  // The shift holds for the whole loop, because each step but the last advances by a full 8 bits.
  unsigned int shift = offset & 7;
  if (shift == 0 && (numberOfBits & 7) == 0) {
    memcpy(data_ + (offset >> 3), input, numberOfBits >> 3);
    numberOfBitsUsed_ += numberOfBits;
    return;
  }
  BitSize_t left = numberOfBits;
  while (left > 0) {
    unsigned int take = left >= 8 ? 8 : (unsigned int)left;
    unsigned char byte = *input++;
    // A last partial byte is brought to the top bits, where the code below expects it. With
    // rightAlignedBits, 4 bits given as 0x0A become 0xA0; otherwise the unused low bits are
    // cleared.
    if (take < 8) {
      if (rightAlignedBits)
        byte = (unsigned char)(byte << (8 - take));
      else
        byte = (unsigned char)(byte & (0xFF << (8 - take)));
    }
    unsigned char* dest = data_ + (offset >> 3);
    if (shift == 0) {
      *dest = byte;
    } else {
      // The mask covers the bits this byte receives. With shift 6 and take 4 it is 0xF0 >> 6 =
      // 0x03: two bits land here, and the other two go to the top of dest[1].
      unsigned char mask = (unsigned char)((unsigned char)(0xFF << (8 - take)) >> shift);
      *dest = (unsigned char)((*dest & ~mask) | (byte >> shift));
      // The next byte is touched only when bits spill into it, as it may lie outside the reserved
      // room.
      if (take > 8 - shift) dest[1] = (unsigned char)(byte << (8 - shift));
    }
    offset += take;
    left -= take;
  }
  numberOfBitsUsed_ = offset;
}

bool BitStream::ReadBits(unsigned char* output, BitSize_t numberOfBits, bool alignBitsToRight) {
  // A request for zero bits counts as a failure too. On failure neither output nor the read
  // position changes.
  if (numberOfBits == 0 || numberOfBits > GetNumberOfUnreadBits()) return false;
  unsigned int shift = readOffset_ & 7;
  if (shift == 0 && (numberOfBits & 7) == 0) {
    memcpy(output, data_ + (readOffset_ >> 3), numberOfBits >> 3);
    readOffset_ += numberOfBits;
    return true;
  }
  BitSize_t left = numberOfBits;
  while (left > 0) {
    unsigned int take = left >= 8 ? 8 : (unsigned int)left;
    const unsigned char* src = data_ + (readOffset_ >> 3);
    unsigned char byte = (unsigned char)(src[0] << shift);
    // src[1] is read only when the wanted bits cross into it; at the end of the data there may be
    // no such byte.
    if (shift != 0 && take > 8 - shift) byte = (unsigned char)(byte | (src[1] >> (8 - shift)));
    byte = (unsigned char)(byte & (0xFF << (8 - take)));
    if (take < 8 && alignBitsToRight) byte = (unsigned char)(byte >> (8 - take));
    *output++ = byte;
    readOffset_ += take;
    left -= take;
  }
  return true;
}

void BitStream::WriteBit(bool bit) {
  // WriteBits takes a left-aligned partial byte here, so the flag sits in the top bit.
  unsigned char byte = bit ? 0x80 : 0;
  WriteBits(&byte, 1, false);
}

void BitStream::Write0() { WriteBit(false); }
void BitStream::Write1() { WriteBit(true); }

bool BitStream::ReadBitChecked(bool& bit) {
  if (readOffset_ >= numberOfBitsUsed_) return false;
  bit = (data_[readOffset_ >> 3] & (0x80 >> (readOffset_ & 7))) != 0;
  ++readOffset_;
  return true;
}

bool BitStream::ReadBit() {
  // Past the end this returns false, just like a stored 0 bit; callers that must tell them apart
  // use ReadBitChecked.
  bool bit = false;
  ReadBitChecked(bit);
  return bit;
}

void BitStream::ToWireOrder(const void* in, void* out, unsigned int size) {
  const unsigned char* from = static_cast<const unsigned char*>(in);
  unsigned char* to = static_cast<unsigned char*>(out);
  // Reversing the bytes undoes itself, so the same routine serves both writing and reading.
  if (kWireLittleEndian == HostLittleEndian()) {
    memcpy(to, from, size);
  } else {
    for (unsigned int i = 0; i < size; ++i) to[i] = from[size - 1 - i];
  }
}

void BitStream::WriteScalar(const void* value, unsigned int size) {
  unsigned char bytes[16];
  ToWireOrder(value, bytes, size);
  WriteBits(bytes, size * 8);
}

bool BitStream::ReadScalar(void* value, unsigned int size) {
  // The buffer limits size to 16 bytes.
  unsigned char bytes[16];
  if (!ReadBits(bytes, size * 8)) return false;
  ToWireOrder(bytes, value, size);
  return true;
}

void BitStream::WriteCompressedBytes(const unsigned char* bytes, unsigned int size) {
  // From the last byte down, each zero byte costs a single 1 bit, and the first nonzero one ends
  // the run with a 0 bit and the remaining bytes in full. 2C 01 00 00 becomes 1, 1, 0 and 16 bits,
  // 19 in all. 05 00 00 00 becomes three 1 bits, a fourth for the empty high half, and 4 bits, 8
  // in all.
  for (unsigned int i = size - 1; i >= 1; --i) {
    if (bytes[i] != 0) {
      Write0();
      WriteBits(bytes, (i + 1) * 8);
      return;
    }
    Write1();
  }
  if ((bytes[0] & 0xF0) == 0) {
    Write1();
    WriteBits(bytes, 4, true);
  } else {
    Write0();
    WriteBits(bytes, 8);
  }
}

bool BitStream::ReadCompressedBytes(unsigned char* bytes, unsigned int size) {
  bool bit;
  for (unsigned int i = size - 1; i >= 1; --i) {
    if (!ReadBitChecked(bit)) return false;
    // A 0 flag means bytes 0 to i follow in full; those above i have been zeroed already. If the
    // data ends early, the flags read so far stay consumed.
    if (!bit) return ReadBits(bytes, (i + 1) * 8);
    bytes[i] = 0;
  }
  if (!ReadBitChecked(bit)) return false;
  return bit ? ReadBits(bytes, 4, true) : ReadBits(bytes, 8);
}

void BitStream::Write(const char* input, unsigned int numberOfBytes) {
  if (numberOfBytes == 0 || numberOfBytes > kMaxBits / 8) return;
  WriteBits(reinterpret_cast<const unsigned char*>(input), BYTES_TO_BITS((BitSize_t)numberOfBytes));
}

bool BitStream::Read(char* output, unsigned int numberOfBytes) {
  if (numberOfBytes > kMaxBits / 8) return false;
  // Zero bytes succeed on a byte boundary; off one, ReadBits returns false for them.
  if ((readOffset_ & 7) == 0) {
    if (BYTES_TO_BITS((BitSize_t)numberOfBytes) > GetNumberOfUnreadBits()) return false;
    if (numberOfBytes == 0) return true;
  }
  return ReadBits(reinterpret_cast<unsigned char*>(output), BYTES_TO_BITS((BitSize_t)numberOfBytes));
}

bool BitStream::Write(BitStream* other, BitSize_t numberOfBits) {
  if (other == nullptr || numberOfBits > other->GetNumberOfUnreadBits()) return false;
  if (numberOfBits == 0) return true;
  if (other == this) {
    // Copying a stream into itself: go through a copy of the source bits.
    BitStream copy(data_, GetNumberOfBytesUsed(), true);
    // The copy was built from whole bytes, so the exact bit count and read position are set by
    // hand.
    copy.numberOfBitsUsed_ = numberOfBitsUsed_;
    copy.readOffset_ = readOffset_;
    readOffset_ += numberOfBits;
    return Write(&copy, numberOfBits);
  }
  if (!Reserve(numberOfBits)) return false;
  // With both positions on byte boundaries whole bytes are copied at once: of 21 bits, 2 bytes go
  // this way and 5 bits are left for the end.
  if ((other->readOffset_ & 7) == 0 && (numberOfBitsUsed_ & 7) == 0) {
    BitSize_t whole = numberOfBits >> 3;
    memcpy(data_ + (numberOfBitsUsed_ >> 3), other->data_ + (other->readOffset_ >> 3), whole);
    numberOfBitsUsed_ += whole * 8;
    other->readOffset_ += whole * 8;
    numberOfBits &= 7;
  }
  while (numberOfBits >= 8) {
    unsigned char byte;
    other->ReadBits(&byte, 8);
    WriteBits(&byte, 8);
    numberOfBits -= 8;
  }
  if (numberOfBits > 0) {
    unsigned char byte;
    // Both calls treat the leftover bits as left-aligned; mixing the two forms would shift them.
    other->ReadBits(&byte, numberOfBits, false);
    WriteBits(&byte, numberOfBits, false);
  }
  return true;
}

bool BitStream::Write(BitStream* other) {
  if (other == nullptr) return false;
  return Write(other, other->GetNumberOfUnreadBits());
}

bool BitStream::Read(BitStream* other, BitSize_t numberOfBits) {
  if (other == nullptr || numberOfBits > GetNumberOfUnreadBits()) return false;
  return other->Write(this, numberOfBits);
}

void BitStream::WriteAlignedBytes(const unsigned char* input, unsigned int numberOfBytes) {
  AlignWriteToByteBoundary();
  Write(reinterpret_cast<const char*>(input), numberOfBytes);
}

bool BitStream::ReadAlignedBytes(unsigned char* output, unsigned int numberOfBytes) {
  // Tested before aligning, so a zero-length request does not move the read position.
  if (numberOfBytes == 0) return false;
  AlignReadToByteBoundary();
  return Read(reinterpret_cast<char*>(output), numberOfBytes);
}

void BitStream::AlignWriteToByteBoundary() {
  // The outer & 7 turns a pad of 8 into 0 on a boundary. With 13 bits used the pad is 3, and the
  // mask below keeps the top 5 bits.
  BitSize_t pad = (8 - (numberOfBitsUsed_ & 7)) & 7;
  if (pad == 0 || !Reserve(pad)) return;
  // The skipped bits of the current byte are cleared, so the stream stays clean.
  unsigned char* byte = data_ + (numberOfBitsUsed_ >> 3);
  *byte = (unsigned char)(*byte & (0xFF << pad));
  numberOfBitsUsed_ += pad;
}

void BitStream::AlignReadToByteBoundary() {
  BitSize_t aligned = (readOffset_ + 7) & ~(BitSize_t)7;
  // Rounding up may pass the end: with 13 bits used and position 10 it gives 16, so the position
  // stops at 13.
  readOffset_ = aligned < numberOfBitsUsed_ ? aligned : numberOfBitsUsed_;
}

void BitStream::IgnoreBits(BitSize_t numberOfBits) {
  if (numberOfBits < GetNumberOfUnreadBits())
    readOffset_ += numberOfBits;
  else if (readOffset_ < numberOfBitsUsed_)
    readOffset_ = numberOfBitsUsed_;
}

void BitStream::IgnoreBytes(unsigned int numberOfBytes) {
  // Capped before the conversion to bits, which could overflow for a large count.
  IgnoreBits(numberOfBytes > kMaxBits / 8 ? kMaxBits : BYTES_TO_BITS((BitSize_t)numberOfBytes));
}

void BitStream::SetWriteOffset(BitSize_t offset) {
  // Moving forward only makes room; the skipped bits keep whatever the buffer held.
  if (offset > numberOfBitsUsed_ && !Reserve(offset - numberOfBitsUsed_)) return;
  numberOfBitsUsed_ = offset;
}

void BitStream::WriteValue(const SystemAddress& value) {
  // The address travels with its bits inverted and in memory order, without ToWireOrder; ReadValue
  // inverts it back.
  uint32_t complement = ~value.binaryAddress;
  WriteBits(reinterpret_cast<const unsigned char*>(&complement), 32);
  Write(value.port);
}

bool BitStream::ReadValue(SystemAddress& value) {
  // Address and port take 32 + 16 bits. Testing for both first means a short stream loses nothing
  // and leaves value unchanged.
  if (GetNumberOfUnreadBits() < 48) return false;
  uint32_t complement;
  ReadBits(reinterpret_cast<unsigned char*>(&complement), 32);
  Read(value.port);
  value.binaryAddress = ~complement;
  return true;
}

void BitStream::WriteValue(const RakNetGUID& value) { Write(value.g); }
bool BitStream::ReadValue(RakNetGUID& value) { return Read(value.g); }

void BitStream::WriteValue(const uint24_t& value) {
  // The padding is part of the format, so the reader aligns as well. The low byte goes first on
  // any host: 0x123456 is stored as 56 34 12, and bits above 24 are dropped.
  AlignWriteToByteBoundary();
  unsigned char bytes[3] = {(unsigned char)value.val, (unsigned char)(value.val >> 8),
                            (unsigned char)(value.val >> 16)};
  WriteBits(bytes, 24);
}

bool BitStream::ReadValue(uint24_t& value) {
  AlignReadToByteBoundary();
  unsigned char bytes[3];
  if (!ReadBits(bytes, 24)) return false;
  value.val = (uint32_t)bytes[0] | ((uint32_t)bytes[1] << 8) | ((uint32_t)bytes[2] << 16);
  return true;
}

void BitStream::WriteCompressedValue(float value) {
  // NaN compares false with both bounds; it is sent as -1.
  if (!(value >= -1.0f)) value = -1.0f;
  if (value > 1.0f) value = 1.0f;
  // The clamping keeps the product within 0 to 65535, so the cast cannot overflow. 1 becomes 65535
  // and comes back as 1; 0 becomes 32767 and comes back slightly below 0.
  uint16_t scaled = (uint16_t)Single(Single(value + 1.0f) * 32767.5f);
  Write(scaled);
}

bool BitStream::ReadCompressedValue(float& value) {
  uint16_t scaled;
  if (!Read(scaled)) return false;
  value = Single(Single((float)scaled / 32767.5f) - 1.0f);
  return true;
}

void BitStream::WriteCompressedValue(double value) {
  if (!(value >= -1.0)) value = -1.0;
  if (value > 1.0) value = 1.0;
  double scaled = (value + 1.0) * 2147483648.0;
  // A value of 1 scales to 4294967296, one more than 32 bits hold, so it is sent as the largest
  // number and comes back just under 1. 0 survives exactly.
  uint32_t bits = scaled >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)scaled;
  Write(bits);
}

bool BitStream::ReadCompressedValue(double& value) {
  uint32_t bits;
  if (!Read(bits)) return false;
  value = (double)bits / 2147483648.0 - 1.0;
  return true;
}

void BitStream::WriteVector(float x, float y, float z) {
  // Sent as length and direction: (3, 0, 4) goes out as 5 and then 0.6, 0, 0.8. A length at or
  // below the threshold is sent alone, so ReadVector must test the same threshold to know whether
  // components follow.
  float magnitude = Single(sqrtf(Single(Single(Single(x * x) + Single(y * y)) + Single(z * z))));
  Write(magnitude);
  if (magnitude > 0.00001f) {
    WriteCompressed(Single(x / magnitude));
    WriteCompressed(Single(y / magnitude));
    WriteCompressed(Single(z / magnitude));
  }
}

bool BitStream::ReadVector(float& x, float& y, float& z) {
  float magnitude;
  if (!Read(magnitude)) return false;
  if (magnitude > 0.00001f) {
    float cx, cy, cz;
    ReadCompressed(cx);
    ReadCompressed(cy);
    // Checking the last read is enough: a failed read does not advance, so the reads of equal size
    // after it fail too.
    if (!ReadCompressed(cz)) return false;
    x = cx * magnitude;
    y = cy * magnitude;
    z = cz * magnitude;
  } else {
    x = y = z = 0.0f;
  }
  return true;
}

namespace {

uint16_t UnitToU16(float v) {
  float scaled = Single(Single(65535.0f * Single(v + 1.0f)) / 2.0f);
  // The negated test also catches NaN, which becomes 0. The range -1 to 1 maps to 0 to 65535, and
  // values outside it are clamped.
  if (!(scaled >= 0.0f)) return 0;
  if (scaled >= 65535.0f) return 65535;
  return (uint16_t)scaled;
}

float U16ToUnit(uint16_t u) {
  float v = Single(-1.0f + Single(Single((float)u / 65535.0f) * 2.0f));
  // Keeps rounding from carrying the result outside -1 to 1.
  return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

uint16_t MagnitudeToU16(float v) {
  // The sign is dropped here; WriteNormQuat sends it as a separate bit.
  float scaled = Single(fabsf(v) * 65535.0f);
  if (!(scaled >= 0.0f)) return 0;
  return scaled >= 65535.0f ? 65535 : (uint16_t)scaled;
}

}  // namespace

void BitStream::WriteNormVector(float x, float y, float z) {
  Write(UnitToU16(x));
  Write(UnitToU16(y));
  Write(UnitToU16(z));
}

bool BitStream::ReadNormVector(float& x, float& y, float& z) {
  // Three 16-bit values are needed, so the reads below cannot run short.
  if (GetNumberOfUnreadBits() < 48) return false;
  uint16_t cx = 0, cy = 0, cz = 0;
  Read(cx);
  Read(cy);
  Read(cz);
  x = U16ToUnit(cx);
  y = U16ToUnit(cy);
  z = U16ToUnit(cz);
  return true;
}

void BitStream::WriteNormQuat(float w, float x, float y, float z) {
  // Four sign bits and three 16-bit magnitudes make 52 bits. The size of w is not sent, so the
  // reader can restore it only for a quaternion of unit length.
  Write(w < 0.0f);
  Write(x < 0.0f);
  Write(y < 0.0f);
  Write(z < 0.0f);
  Write(MagnitudeToU16(x));
  Write(MagnitudeToU16(y));
  Write(MagnitudeToU16(z));
}

bool BitStream::ReadNormQuat(float& w, float& x, float& y, float& z) {
  if (GetNumberOfUnreadBits() < 52) return false;
  bool negW = false, negX = false, negY = false, negZ = false;
  uint16_t cx = 0, cy = 0, cz = 0;
  Read(negW);
  Read(negX);
  Read(negY);
  Read(negZ);
  Read(cx);
  Read(cy);
  Read(cz);
  x = (float)cx / 65535.0f;
  y = (float)cy / 65535.0f;
  z = (float)cz / 65535.0f;
  if (negX) x = -x;
  if (negY) y = -y;
  if (negZ) z = -z;
  float rest = 1.0f - x * x - y * y - z * z;
  // w follows from the unit length: x = 0.6 with y and z 0 leaves 0.64, so w is 0.8. Rounding can
  // push the rest below 0, where sqrtf would give NaN, so w becomes 0 then.
  w = rest > 0.0f ? sqrtf(rest) : 0.0f;
  if (negW) w = -w;
  return true;
}

}  // namespace RakNet
