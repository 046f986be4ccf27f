// BitStream: the bit-level buffer every message is built in and parsed from.
// Bits fill each byte from the most significant bit down; multi-byte values
// travel in the byte order of RAKNET_BITSTREAM_LITTLE_ENDIAN_WIRE. Every read
// is bounded by the bits written: a read past the end returns false and
// leaves the value (and the read offset) unchanged, so hostile input can never
// move a reader outside its buffer. (Compressed integers, vectors and strings
// keep the bits they consumed before the gap, as the library does.)
//
// Forms on the wire (little-endian wire):
//   bool                     1 bit
//   integers, float, double  their bytes, least significant first
//   SystemAddress            4 bytes: complement of the address as stored
//                            (never reordered), then the port as u16
//   RakNetGUID               the value as u64
//   uint24_t                 aligned to a byte, then 3 bytes, LSB first
//   WriteCompressed(int)     from the top byte down: bit 1 per zero byte; at
//                            the first non-zero byte bit 0 and the bytes up to
//                            it; the lowest byte is bit 1 + 4 bits when its
//                            high nibble is 0, else bit 0 + 8 bits. Signed
//                            values are compressed like unsigned ones.
//   WriteCompressed(float)   u16 = (clamp(v, -1, 1) + 1) * 32767.5, truncated
//   WriteCompressed(double)  u32 = (clamp(v, -1, 1) + 1) * 2147483648, truncated
//   WriteVector(x, y, z)     float magnitude; above 0.00001 also the three
//                            compressed floats x/m, y/m, z/m
#ifndef RAKNET_BITSTREAM_H
#define RAKNET_BITSTREAM_H

#include <string.h>

#include <type_traits>

#include "RakNetDefines.h"
#include "RakNetTypes.h"

namespace RakNet {

class BitStream {
 public:
  BitStream();
  explicit BitStream(unsigned int initialBytesToAllocate);
  // A stream over existing data: lengthInBytes * 8 bits to read. With copyData
  // false the bytes are read (and overwritten by writes inside the first
  // lengthInBytes bytes) in place, so the caller's buffer must outlive the
  // stream; a write that goes beyond them moves the stream to its own memory.
  // With copyData true the stream keeps a copy. The const form never writes
  // into the caller's bytes: its first write copies them.
  BitStream(unsigned char* data, unsigned int lengthInBytes, bool copyData);
  BitStream(const unsigned char* data, unsigned int lengthInBytes, bool copyData);
  ~BitStream();
  BitStream(const BitStream&) = delete;
  BitStream& operator=(const BitStream&) = delete;

  // Empties the stream (bits used and read offset 0); the memory stays.
  void Reset();

  // Scalars (integers, enums, float, double), bool and the special types.
  template <class T>
  void Write(const T& value);
  template <class T>
  bool Read(T& value);
  template <class T>
  void WriteCompressed(const T& value);
  template <class T>
  bool ReadCompressed(T& value);

  // Bytes: a plain copy on a byte boundary, else bit-packed. Never reordered.
  void Write(const char* input, unsigned int numberOfBytes);
  bool Read(char* output, unsigned int numberOfBytes);

  // Copies numberOfBits bits of other from its read offset on, advancing it;
  // without a count, all of its unread bits. False, and nothing written,
  // when other holds fewer unread bits than asked.
  bool Write(BitStream* other, BitSize_t numberOfBits);
  bool Write(BitStream* other);
  bool Write(BitStream& other, BitSize_t numberOfBits) { return Write(&other, numberOfBits); }
  bool Write(BitStream& other) { return Write(&other); }
  // Moves numberOfBits bits of this stream into other (appended to it).
  bool Read(BitStream* other, BitSize_t numberOfBits);
  bool Read(BitStream& other, BitSize_t numberOfBits) { return Read(&other, numberOfBits); }

  void WriteVector(float x, float y, float z);
  bool ReadVector(float& x, float& y, float& z);
  // A vector of length 1 or less: three u16 of 65535 * (v + 1) / 2, each
  // clamped to [0, 65535].
  void WriteNormVector(float x, float y, float z);
  bool ReadNormVector(float& x, float& y, float& z);
  // A unit quaternion: sign bits of w, x, y, z, then u16 of |x|, |y|, |z| *
  // 65535; the reader rebuilds |w| from the other three.
  void WriteNormQuat(float w, float x, float y, float z);
  bool ReadNormQuat(float& w, float& x, float& y, float& z);

  // Appends numberOfBits bits from the array, each byte from bit 7 down. When
  // the count is not a multiple of 8 the last byte gives its low bits
  // (rightAlignedBits) or its high bits.
  void WriteBits(const unsigned char* input, BitSize_t numberOfBits, bool rightAlignedBits = true);
  // The mirror of WriteBits. False (nothing read, output untouched) for 0 bits
  // or when fewer bits remain.
  bool ReadBits(unsigned char* output, BitSize_t numberOfBits, bool alignBitsToRight = true);

  void Write0();
  void Write1();
  // The next bit; past the end it reads 0 and does not move.
  bool ReadBit();

  // Aligns, then copies the bytes. ReadAlignedBytes of 0 bytes is false.
  void WriteAlignedBytes(const unsigned char* input, unsigned int numberOfBytes);
  bool ReadAlignedBytes(unsigned char* output, unsigned int numberOfBytes);
  void AlignWriteToByteBoundary();
  void AlignReadToByteBoundary();

  // Offsets. Read positions are kept within the bits used: IgnoreBits and
  // SetReadOffset stop at the end. SetWriteOffset may also move forward (the
  // bytes it skips read as 0 when never written).
  void IgnoreBits(BitSize_t numberOfBits);
  void IgnoreBytes(unsigned int numberOfBytes);
  void ResetReadPointer() { readOffset_ = 0; }
  void ResetWritePointer() { numberOfBitsUsed_ = 0; }
  void SetWriteOffset(BitSize_t offset);
  void SetReadOffset(BitSize_t offset) { readOffset_ = offset < numberOfBitsUsed_ ? offset : numberOfBitsUsed_; }
  BitSize_t GetNumberOfBitsUsed() const { return numberOfBitsUsed_; }
  BitSize_t GetWriteOffset() const { return numberOfBitsUsed_; }
  unsigned int GetNumberOfBytesUsed() const { return BITS_TO_BYTES(numberOfBitsUsed_); }
  BitSize_t GetReadOffset() const { return readOffset_; }
  BitSize_t GetNumberOfUnreadBits() const {
    return readOffset_ < numberOfBitsUsed_ ? numberOfBitsUsed_ - readOffset_ : 0;
  }

  // The buffer; a partial last byte is left-aligned (its first bit is bit 7).
  unsigned char* GetData() const { return data_; }

 private:
  static constexpr bool kWireLittleEndian = RAKNET_BITSTREAM_LITTLE_ENDIAN_WIRE != 0;
  static constexpr BitSize_t kMaxBits = 0xFFFFFFF0u;

  // Makes room for numberOfBits more bits in memory of our own; false when
  // the stream cannot grow that far (the write is then dropped).
  bool Reserve(BitSize_t numberOfBits);
  void WriteBit(bool bit);
  bool ReadBitChecked(bool& bit);
  // Copies size bytes between host order and wire order (either way: the
  // reordering is its own inverse).
  static void ToWireOrder(const void* in, void* out, unsigned int size);
  void WriteScalar(const void* value, unsigned int size);
  bool ReadScalar(void* value, unsigned int size);
  void WriteCompressedBytes(const unsigned char* bytes, unsigned int size);
  bool ReadCompressedBytes(unsigned char* bytes, unsigned int size);

  void WriteValue(const SystemAddress& value);
  void WriteValue(const RakNetGUID& value);
  void WriteValue(const uint24_t& value);
  bool ReadValue(SystemAddress& value);
  bool ReadValue(RakNetGUID& value);
  bool ReadValue(uint24_t& value);
  void WriteCompressedValue(float value);
  void WriteCompressedValue(double value);
  bool ReadCompressedValue(float& value);
  bool ReadCompressedValue(double& value);

  template <class T>
  static constexpr bool IsScalar() {
    return (std::is_arithmetic<T>::value || std::is_enum<T>::value) && !std::is_same<T, bool>::value;
  }

  unsigned char* data_;
  BitSize_t numberOfBitsUsed_;
  BitSize_t numberOfBitsAllocated_;  // capacity of data_ in bits
  BitSize_t readOffset_;
  bool ownsHeap_;  // data_ was allocated by us
  bool writable_;  // writes may go into data_ (false for const borrowed data)
  unsigned char stackData_[BITSTREAM_STACK_ALLOCATION_SIZE];
};

template <class T>
void BitStream::Write(const T& value) {
  if constexpr (std::is_same<T, bool>::value) {
    WriteBit(value);
  } else if constexpr (IsScalar<T>()) {
    WriteScalar(&value, sizeof(T));
  } else {
    WriteValue(value);
  }
}

template <class T>
bool BitStream::Read(T& value) {
  if constexpr (std::is_same<T, bool>::value) {
    return ReadBitChecked(value);
  } else if constexpr (IsScalar<T>()) {
    return ReadScalar(&value, sizeof(T));
  } else {
    return ReadValue(value);
  }
}

template <class T>
void BitStream::WriteCompressed(const T& value) {
  if constexpr (std::is_same<T, bool>::value) {
    WriteBit(value);
  } else if constexpr (std::is_floating_point<T>::value) {
    WriteCompressedValue(value);
  } else if constexpr (IsScalar<T>()) {
    unsigned char bytes[sizeof(T)];
    ToWireOrder(&value, bytes, sizeof(T));
    WriteCompressedBytes(bytes, sizeof(T));
  } else {
    WriteValue(value);
  }
}

template <class T>
bool BitStream::ReadCompressed(T& value) {
  if constexpr (std::is_same<T, bool>::value) {
    return ReadBitChecked(value);
  } else if constexpr (std::is_floating_point<T>::value) {
    return ReadCompressedValue(value);
  } else if constexpr (IsScalar<T>()) {
    // The high bytes decided before a missing bit stay decided (zero), as in
    // the library; a reader that starts from zero reads zero either way.
    unsigned char bytes[sizeof(T)];
    ToWireOrder(&value, bytes, sizeof(T));
    bool ok = ReadCompressedBytes(bytes, sizeof(T));
    ToWireOrder(bytes, &value, sizeof(T));
    return ok;
  } else {
    return ReadValue(value);
  }
}

}  // namespace RakNet

#endif
