// The frame and the compact encodings every game message shares. Bits follow
// each other without alignment; multi-byte raw fields are little-endian, which
// is the byte order of our BitStream, so raw fields are plain BitStream
// writes. Every read checks the bits that remain before it takes them.
#include "net/framing.h"

#include <math.h>
#include <string.h>
#include <zlib.h>

#include <new>

#include "GetTime.h"
#include "StringCompressor.h"

namespace {

// Rounds to single precision even where the compiler keeps wider values
// (the i386 build), so both builds truncate the same product.
float Single(float value) {
  // The volatile store and reload forces the value through a 32-bit float, which drops any extra
  // precision held in a register.
  volatile float stored = value;
  return stored;
}

// At the end of the data this yields false and clears complete, which may be null. The helpers
// only ever clear the flag, so a caller sets it to true once and tests it after a whole series of
// reads.
bool TakeBit(RakNet::BitStream* stream, bool* complete) {
  if (stream->GetNumberOfUnreadBits() == 0) {
    if (complete) *complete = false;
    return false;
  }
  return stream->ReadBit();
}

template <class T>
T TakeRaw(RakNet::BitStream* stream, bool* complete) {
  T value = 0;
  if (!stream->Read(value)) {
    if (complete) *complete = false;
    return 0;
  }
  return value;
}

template <class T>
T TakeCompressed(RakNet::BitStream* stream, bool* complete) {
  T value = 0;
  if (!stream->ReadCompressed(value)) {
    if (complete) *complete = false;
  }
  return value;
}

// Steps over a prefix bit whose value doesn't matter in the form at hand, to keep the reader in
// step with the writer.
void SkipBit(RakNet::BitStream* stream, bool* complete) { TakeBit(stream, complete); }

}  // namespace

// A time stamp goes before the family. Families up to MSG_VEHICLE carry a raw subId, later ones a
// compressed one; CNetReader::ReadFrame makes the same split, so both have to change together.
void Net_WriteHeader(uint8_t family, uint8_t subId, RakNet::BitStream* stream, bool timeStamp) {
  if (timeStamp) {
    stream->Write((uint8_t)MSG_TIMESTAMP);
    // The cast fixes the field at eight bytes whatever type GetTime returns; the reader takes it
    // back with U64.
    stream->Write((uint64_t)RakNet::GetTime());
  }
  stream->Write(family);
  if (family <= MSG_VEHICLE)
    stream->Write(subId);
  else
    stream->WriteCompressed(subId);
}

// This and the wrappers below only fix the family. Those without a timeStamp parameter always
// write an unstamped frame.
void Net_WriteGeneralHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp) {
  Net_WriteHeader(MSG_SERVER, subId, stream, timeStamp);
}
void Net_WritePlayerHeader(uint8_t subId, RakNet::BitStream* stream) {
  Net_WriteHeader(MSG_PLAYER, subId, stream, false);
}
void Net_WriteVehicleHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp) {
  Net_WriteHeader(MSG_VEHICLE, subId, stream, timeStamp);
}
void Net_WriteObjectHeader(uint8_t subId, RakNet::BitStream* stream) {
  Net_WriteHeader(MSG_OBJECT, subId, stream, false);
}
void Net_WritePickupHeader(uint8_t subId, RakNet::BitStream* stream) {
  Net_WriteHeader(MSG_PICKUP, subId, stream, false);
}
void Net_WriteCheckpointHeader(uint8_t subId, RakNet::BitStream* stream) {
  Net_WriteHeader(MSG_CHECKPOINT, subId, stream, false);
}
void Net_WriteSphereHeader(uint8_t subId, RakNet::BitStream* stream) {
  Net_WriteHeader(MSG_SPHERE, subId, stream, false);
}
void Net_WriteCameraHeader(uint8_t subId, RakNet::BitStream* stream) {
  Net_WriteHeader(MSG_CAMERA, subId, stream, false);
}
void Net_WriteWorldHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp) {
  Net_WriteHeader(MSG_WORLD, subId, stream, timeStamp);
}
void Net_WriteClientScriptHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp) {
  Net_WriteHeader(MSG_SCRIPT, subId, stream, timeStamp);
}
void Net_WriteDownloadHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp) {
  Net_WriteHeader(MSG_DOWNLOAD, subId, stream, timeStamp);
}
void Net_WriteSpawnClassHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp) {
  Net_WriteHeader(MSG_SPAWNCLASS, subId, stream, timeStamp);
}
void Net_WriteSoundHeader(uint8_t subId, RakNet::BitStream* stream) {
  Net_WriteHeader(MSG_SOUND, subId, stream, false);
}
void Net_WriteBlipHeader(uint8_t subId, RakNet::BitStream* stream) { Net_WriteHeader(MSG_BLIP, subId, stream, false); }

// One prefix bit selects the width: 200 takes 9 bits, 300 takes 17.
void Net_WriteCompactU16(uint16_t value, RakNet::BitStream* stream) {
  if (value <= 255) {
    stream->Write1();
    stream->Write((uint8_t)value);
  } else {
    stream->Write0();
    stream->Write(value);
  }
}

uint16_t Net_ReadCompactU16(RakNet::BitStream* stream, bool* complete) {
  if (TakeBit(stream, complete)) return TakeRaw<uint8_t>(stream, complete);
  return TakeRaw<uint16_t>(stream, complete);
}

// Two prefix bits select the form: 10 is a byte, 01 a 16-bit value, 11 a 16-bit value less 255,
// and 00 the full 32 bits.
void Net_WriteCompactU32(uint32_t value, RakNet::BitStream* stream) {
  if (value <= 255) {
    stream->Write1();
    stream->Write0();
    stream->Write((uint8_t)value);
  } else if (value <= 65535) {
    stream->Write0();
    stream->Write1();
    stream->Write((uint16_t)value);
  } else if (value <= 65790) {
    stream->Write1();
    stream->Write1();
    // The offset stretches 16 bits a little further: 65536 is sent as 65281, and 65790 as 65535,
    // the largest that fits.
    stream->Write((uint16_t)(value - 255));
  } else {
    stream->Write0();
    stream->Write0();
    stream->Write(value);
  }
}

// Both prefix bits are read before branching, since every form has two; the 11 form gets back the
// 255 that the writer took off.
uint32_t Net_ReadCompactU32(RakNet::BitStream* stream, bool* complete) {
  bool first = TakeBit(stream, complete);
  bool second = TakeBit(stream, complete);
  if (first) {
    if (!second) return TakeRaw<uint8_t>(stream, complete);
    return (uint32_t)TakeRaw<uint16_t>(stream, complete) + 255;
  }
  if (second) return TakeRaw<uint16_t>(stream, complete);
  return TakeRaw<uint32_t>(stream, complete);
}

// The second bit gives the sign of a short value: -5 goes out as 10 and 0xFB, 251 as 11 and the
// same 0xFB. Everything else, -128 included, takes 00 and the full 16 bits.
void Net_WriteCompactI16(int16_t value, RakNet::BitStream* stream) {
  if (value >= -127 && value <= -1) {
    stream->Write1();
    stream->Write0();
    stream->Write((uint8_t)value);
  } else if (value >= 0 && value <= 255) {
    stream->Write1();
    stream->Write1();
    stream->Write((uint8_t)value);
  } else {
    stream->Write0();
    stream->Write0();
    stream->Write(value);
  }
}

int16_t Net_ReadCompactI16(RakNet::BitStream* stream, bool* complete) {
  if (!TakeBit(stream, complete)) {
    SkipBit(stream, complete);
    return TakeRaw<int16_t>(stream, complete);
  }
  // Unsigned or signed widening is the whole difference between these two forms: 0xFB becomes 251
  // here and -5 below.
  if (TakeBit(stream, complete)) return (int16_t)TakeRaw<uint8_t>(stream, complete);
  return (int16_t)TakeRaw<int8_t>(stream, complete);
}

// Three prefix bits: 100 and 101 are a negative and a non-negative byte, 010 and 011 the same in
// 16 bits, 000 the full value. Thus 300 takes 19 bits, while 70000 and -32767 take 35.
void Net_WriteCompactI32(int32_t value, RakNet::BitStream* stream) {
  if (value >= -127 && value <= -1) {
    stream->Write1();
    stream->Write0();
    stream->Write0();
    stream->Write((uint8_t)value);
  } else if (value >= 0 && value <= 255) {
    stream->Write1();
    stream->Write0();
    stream->Write1();
    stream->Write((uint8_t)value);
  } else if (value >= -32766 && value <= -128) {
    stream->Write0();
    stream->Write1();
    stream->Write0();
    stream->Write((uint16_t)value);
  } else if (value >= 256 && value <= 65535) {
    stream->Write0();
    stream->Write1();
    stream->Write1();
    stream->Write((uint16_t)value);
  } else {
    stream->Write0();
    stream->Write0();
    stream->Write0();
    stream->Write(value);
  }
}

int32_t Net_ReadCompactI32(RakNet::BitStream* stream, bool* complete) {
  if (TakeBit(stream, complete)) {
    // The middle bit carries nothing in the byte forms; the third one tells the sign.
    SkipBit(stream, complete);
    if (TakeBit(stream, complete)) return TakeRaw<uint8_t>(stream, complete);
    return TakeRaw<int8_t>(stream, complete);
  }
  if (!TakeBit(stream, complete)) {
    SkipBit(stream, complete);
    return TakeRaw<int32_t>(stream, complete);
  }
  if (TakeBit(stream, complete)) return TakeRaw<uint16_t>(stream, complete);
  return TakeRaw<int16_t>(stream, complete);
}

// Each component becomes a 16-bit fixed-point number, in hundredths when it is small and in tenths
// otherwise, truncated towards zero: 12.345 is sent as 1234 and read as 12.34, 1000.56 is sent as
// 10005 and read as 1000.5. Beyond 3276.7 either way it is clamped.
void Net_WriteScaledVector(const Vector3& vector, RakNet::BitStream* stream) {
  for (int i = 0; i < 3; i++) {
    float component = vector[i];
    bool fine = (double)component > -327.67 && (double)component < 327.67;
    float scaled = Single(component * (fine ? 100.0f : 10.0f));
    int16_t raw;
    // Only NaN differs from itself. This test and the two limits come before the cast because
    // converting NaN or an out-of-range float to an integer is undefined.
    if (!(scaled == scaled))
      raw = 0;  // NaN
    else if (scaled >= 32767.0f)
      raw = 32767;
    else if (scaled <= -32767.0f)
      raw = -32767;
    else
      raw = (int16_t)scaled;
    stream->WriteCompressed((uint16_t)raw);
    // The scale bit follows the number, so Net_ReadScaledVector has to take the raw value first
    // and divide afterwards.
    stream->Write(fine);
  }
}

void Net_ReadScaledVector(Vector3& vector, RakNet::BitStream* stream, bool* complete) {
  for (int i = 0; i < 3; i++) {
    int16_t raw = (int16_t)TakeCompressed<uint16_t>(stream, complete);
    bool fine = TakeBit(stream, complete);
    vector[i] = Single((float)raw / (fine ? 100.0f : 10.0f));
  }
}

// Writes the unpacked length, the packed length and the packed bytes, so that a receiver can size
// its output before unpacking. Nothing reaches destination on failure, because the writes come
// after compress has succeeded.
bool Net_WriteZlibBlock(RakNet::BitStream* source, RakNet::BitStream* destination) {
  uint32_t length = source->GetNumberOfBytesUsed();
  uLongf bound = (uLongf)(length + length * 0.1 + 12);
  // zlib's own bound is never smaller than what compress may need.
  if (bound < compressBound(length)) bound = compressBound(length);
  unsigned char* packed = new (std::nothrow) unsigned char[bound];
  if (!packed) return false;
  // compress reads the buffer capacity from this variable and replaces it with the size produced.
  uLongf packedLength = bound;
  int result = compress(packed, &packedLength, source->GetData(), length);
  if (result != Z_OK) {
    delete[] packed;
    return false;
  }
  destination->Write(length);
  destination->Write((uint32_t)packedLength);
  destination->Write(reinterpret_cast<const char*>(packed), (unsigned)packedLength);
  delete[] packed;
  return true;
}

uint8_t Net_HealthByte(float health) {
  // Written as a negation so that NaN, for which every comparison is false, gives 0 like a
  // negative health.
  if (!(health >= 0.0f)) return 0;
  // The byte holds quarters of the health: 100 becomes 25, and from 1020 up it stays at 255.
  float quarter = Single(health * 0.25f);
  if (quarter >= 255.0f) return 255;
  return (uint8_t)quarter;
}

CNetWriter::CNetWriter(uint8_t family, uint8_t subId, bool timeStamp) {
  Net_WriteHeader(family, subId, &m_stream, timeStamp);
}

// Leaves the stream empty, for content that takes no frame header.
CNetWriter::CNetWriter() {}

void CNetWriter::U8(uint8_t value) { m_stream.Write(value); }
void CNetWriter::U16(uint16_t value) { m_stream.Write(value); }
void CNetWriter::U32(uint32_t value) { m_stream.Write(value); }
void CNetWriter::F32(float value) { m_stream.Write(value); }

void CNetWriter::String(const char* text, int maxChars) {
  // The closing 0 has to match the one in CNetReader::String, so that both sides use the same
  // coding table.
  StringCompressor::Instance()->EncodeString(text ? text : "", maxChars, &m_stream, 0);
}

// Null data counts as length 0, so the first read fails cleanly. The false tells BitStream not to
// copy, so the buffer must outlive the reader.
CNetReader::CNetReader(const unsigned char* data, unsigned int length) : m_stream(data, data ? length : 0, false) {}

// m_bComplete latches: after the first failed read, this and the other value readers return zero
// or false without touching the stream. A handler can therefore read all its fields and check
// completeness once.
bool CNetReader::Bit() { return m_bComplete && TakeBit(&m_stream, &m_bComplete); }
uint8_t CNetReader::U8() { return m_bComplete ? TakeRaw<uint8_t>(&m_stream, &m_bComplete) : 0; }
uint16_t CNetReader::U16() { return m_bComplete ? TakeRaw<uint16_t>(&m_stream, &m_bComplete) : 0; }
uint32_t CNetReader::U32() { return m_bComplete ? TakeRaw<uint32_t>(&m_stream, &m_bComplete) : 0; }
uint64_t CNetReader::U64() { return m_bComplete ? TakeRaw<uint64_t>(&m_stream, &m_bComplete) : 0; }
float CNetReader::F32() { return m_bComplete ? TakeRaw<float>(&m_stream, &m_bComplete) : 0.0f; }
uint8_t CNetReader::CompressedU8() { return m_bComplete ? TakeCompressed<uint8_t>(&m_stream, &m_bComplete) : 0; }
uint16_t CNetReader::CompressedU16() { return m_bComplete ? TakeCompressed<uint16_t>(&m_stream, &m_bComplete) : 0; }
uint32_t CNetReader::CompressedU32() { return m_bComplete ? TakeCompressed<uint32_t>(&m_stream, &m_bComplete) : 0; }
uint16_t CNetReader::CompactU16() {
  if (!m_bComplete) return 0;
  uint16_t value = Net_ReadCompactU16(&m_stream, &m_bComplete);
  return m_bComplete ? value : 0;
}
uint32_t CNetReader::CompactU32() {
  if (!m_bComplete) return 0;
  uint32_t value = Net_ReadCompactU32(&m_stream, &m_bComplete);
  // A prefix may be read and the value after it missing; without this test the offset form would
  // then return 0 + 255 instead of 0.
  return m_bComplete ? value : 0;
}
int16_t CNetReader::CompactI16() {
  if (!m_bComplete) return 0;
  int16_t value = Net_ReadCompactI16(&m_stream, &m_bComplete);
  return m_bComplete ? value : 0;
}
int32_t CNetReader::CompactI32() {
  if (!m_bComplete) return 0;
  int32_t value = Net_ReadCompactI32(&m_stream, &m_bComplete);
  return m_bComplete ? value : 0;
}

Vector3 CNetReader::ScaledVector() {
  Vector3 vector;
  if (!m_bComplete) return vector;
  Net_ReadScaledVector(vector, &m_stream, &m_bComplete);
  // Components read before the data ran out are dropped too, so a caller never gets half a vector.
  return m_bComplete ? vector : Vector3();
}

Vector3 CNetReader::Vector() {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!m_bComplete || !m_stream.ReadVector(x, y, z)) {
    m_bComplete = false;
    return Vector3();
  }
  return Vector3(x, y, z);
}

void CNetReader::String(char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  if (!m_bComplete || !StringCompressor::Instance()->DecodeString(out, size, &m_stream, 0)) {
    // A failed decode may leave partial text behind; clearing it again gives the caller an empty
    // string.
    out[0] = '\0';
    m_bComplete = false;
  }
}

void CNetReader::SkipBytes(unsigned int count) {
  if (m_stream.GetNumberOfUnreadBits() < BYTES_TO_BITS((BitSize_t)count)) m_bComplete = false;
  m_stream.IgnoreBytes(count);
}

bool CNetReader::ReadFrame(uint8_t* family, uint8_t* subId, uint64_t* time) {
  uint8_t first = U8();
  uint64_t stamp = 0;
  if (first == MSG_TIMESTAMP) {
    stamp = U64();
    first = U8();
    // After a stamp only these two families are accepted; a second stamp is refused as well.
    if (first != MSG_PLAYER && first != MSG_VEHICLE) return false;
  }
  uint8_t sub = first <= MSG_VEHICLE ? U8() : CompressedU8();
  // The outputs are assigned only after this test, so a false return leaves them as they were.
  if (!m_bComplete) return false;
  *family = first;
  *subId = sub;
  if (time) *time = stamp;
  return true;
}

// Looks only at the leading bytes and consumes nothing. Neither the subId nor the range of the
// family is checked, which is left to CNetReader::ReadFrame.
bool Net_ReadFrame(const unsigned char* data, unsigned int length, CNetFrame* frame) {
  if (!data || length == 0) return false;
  *frame = CNetFrame();
  if (data[0] != MSG_TIMESTAMP) {
    frame->family = data[0];
    return true;
  }
  // The extra byte is the family, which has to follow the stamp.
  if (length < NET_TIMESTAMP_BYTES + 1) return false;
  frame->timeStamped = true;
  // Runs from the last stamp byte to the first because the field is little-endian: 2C 01 followed
  // by six zero bytes gives 300.
  for (int i = 8; i >= 1; i--) frame->time = (frame->time << 8) | data[i];
  frame->family = data[NET_TIMESTAMP_BYTES];
  return true;
}
