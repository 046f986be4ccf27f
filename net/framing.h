// The one framing and encoding layer of the game protocol: the message
// families, the header writers, the compact integer, scaled vector, string and
// zlib block forms in both directions, and the writer/reader pair that every
// sender and handler uses. Readers never read past their message: a missing
// field reads as zero and marks the message as short.
#ifndef NET_FRAMING_H
#define NET_FRAMING_H

#include <stdint.h>

#include "core/vector.h"
#include "BitStream.h"
#include "PacketPriority.h"

enum : uint8_t {
  MSG_TIMESTAMP = 27,
  MSG_SERVER = 127,
  MSG_PLAYER = 128,
  MSG_VEHICLE = 129,
  MSG_OBJECT = 130,
  MSG_PICKUP = 131,
  MSG_CHECKPOINT = 132,
  MSG_SPHERE = 133,
  MSG_CAMERA = 134,
  MSG_WORLD = 135,
  MSG_SCRIPT = 136,
  MSG_DOWNLOAD = 137,
  MSG_SPAWNCLASS = 138,
  MSG_SOUND = 140,
  MSG_BLIP = 141,
};

// Bytes before the family byte of a time-stamped message.
constexpr unsigned NET_TIMESTAMP_BYTES = 9;

// Header writers: optional time stamp (27 and GetTime as u64), the family
// byte, then the sub-id raw (127-129) or compressed (the other families).
void Net_WriteGeneralHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp = false);
void Net_WritePlayerHeader(uint8_t subId, RakNet::BitStream* stream);
void Net_WriteVehicleHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp = false);
void Net_WriteObjectHeader(uint8_t subId, RakNet::BitStream* stream);
void Net_WritePickupHeader(uint8_t subId, RakNet::BitStream* stream);
void Net_WriteCheckpointHeader(uint8_t subId, RakNet::BitStream* stream);
void Net_WriteSphereHeader(uint8_t subId, RakNet::BitStream* stream);
void Net_WriteCameraHeader(uint8_t subId, RakNet::BitStream* stream);
void Net_WriteWorldHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp = true);
void Net_WriteClientScriptHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp = false);
void Net_WriteDownloadHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp = false);
void Net_WriteSpawnClassHeader(uint8_t subId, RakNet::BitStream* stream, bool timeStamp = false);
void Net_WriteSoundHeader(uint8_t subId, RakNet::BitStream* stream);
void Net_WriteBlipHeader(uint8_t subId, RakNet::BitStream* stream);
// The header of any family, as the writers above write it.
void Net_WriteHeader(uint8_t family, uint8_t subId, RakNet::BitStream* stream, bool timeStamp);

// Compact integers and scaled vectors. Each reader starts from zero; when the
// stream runs out it returns what it has (zero for the missing bits) and, when
// `complete` is given, stores false in it.
void Net_WriteCompactU16(uint16_t value, RakNet::BitStream* stream);
void Net_WriteCompactU32(uint32_t value, RakNet::BitStream* stream);
void Net_WriteCompactI16(int16_t value, RakNet::BitStream* stream);
void Net_WriteCompactI32(int32_t value, RakNet::BitStream* stream);
uint16_t Net_ReadCompactU16(RakNet::BitStream* stream, bool* complete = nullptr);
uint32_t Net_ReadCompactU32(RakNet::BitStream* stream, bool* complete = nullptr);
int16_t Net_ReadCompactI16(RakNet::BitStream* stream, bool* complete = nullptr);
int32_t Net_ReadCompactI32(RakNet::BitStream* stream, bool* complete = nullptr);
// Components inside +-327.67 travel in hundredths, others in tenths; a value
// beyond +-3276.7 saturates to the largest raw value and NaN travels as 0.
void Net_WriteScaledVector(const Vector3& vector, RakNet::BitStream* stream);
void Net_ReadScaledVector(Vector3& vector, RakNet::BitStream* stream, bool* complete = nullptr);
// Appends the source's bytes as u32 length, u32 compressed length and the
// zlib-compressed bytes. False, and nothing written, when compression fails.
bool Net_WriteZlibBlock(RakNet::BitStream* source, RakNet::BitStream* destination);

// The health byte of every message: health / 4 truncated toward zero, held
// in 0..255 (NaN and negative health give 0).
uint8_t Net_HealthByte(float health);

// Builds one outgoing message: the header at construction, then the fields
// in order.
class CNetWriter {
 public:
  CNetWriter(uint8_t family, uint8_t subId, bool timeStamp = false);
  // A stream without header (the list inside a zlib block).
  CNetWriter();

  void Bit(bool value) { m_stream.Write(value); }
  void U8(uint8_t value);
  void U16(uint16_t value);
  void U32(uint32_t value);
  void F32(float value);
  void CompressedU8(uint8_t value) { m_stream.WriteCompressed(value); }
  void CompressedU16(uint16_t value) { m_stream.WriteCompressed(value); }
  void CompressedU32(uint32_t value) { m_stream.WriteCompressed(value); }
  void CompactU16(uint16_t value) { Net_WriteCompactU16(value, &m_stream); }
  void CompactU32(uint32_t value) { Net_WriteCompactU32(value, &m_stream); }
  void CompactI16(int16_t value) { Net_WriteCompactI16(value, &m_stream); }
  void CompactI32(int32_t value) { Net_WriteCompactI32(value, &m_stream); }
  void ScaledVector(const Vector3& value) { Net_WriteScaledVector(value, &m_stream); }
  void Vector(const Vector3& value) { m_stream.WriteVector(value.x, value.y, value.z); }
  // At most maxChars - 1 characters travel.
  void String(const char* text, int maxChars);
  bool ZlibBlock(CNetWriter& list) { return Net_WriteZlibBlock(&list.m_stream, &m_stream); }
  void HealthByte(float health) { CompressedU8(Net_HealthByte(health)); }

  RakNet::BitStream& Stream() { return m_stream; }
  const RakNet::BitStream& Stream() const { return m_stream; }

 private:
  RakNet::BitStream m_stream;
};

// Reads one incoming message in place. A field that the message does not
// hold whole reads as zero (an empty string) and marks the message short;
// from then on every field reads as zero, so a reader never acts on the bits
// of a cut field.
class CNetReader {
 public:
  CNetReader(const unsigned char* data, unsigned int length);

  bool Bit();
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  float F32();
  uint8_t CompressedU8();
  uint16_t CompressedU16();
  uint32_t CompressedU32();
  uint16_t CompactU16();
  uint32_t CompactU32();
  int16_t CompactI16();
  int32_t CompactI32();
  Vector3 ScaledVector();
  Vector3 Vector();
  // Reads into out (room for size bytes, terminator included); at most
  // size - 1 characters are kept, every announced bit is consumed.
  void String(char* out, int size);

  void SkipBytes(unsigned int count);
  // Reads the frame of a client message: the time stamp (only families 128
  // and 129 may carry one; its time goes to *time), the family byte and the
  // sub-id, raw or compressed as the family has it. False for a message
  // without a whole frame or with a time stamp it may not carry.
  bool ReadFrame(uint8_t* family, uint8_t* subId, uint64_t* time = nullptr);

  // False once a field was missing.
  bool IsComplete() const { return m_bComplete; }
  BitSize_t BitsLeft() const { return m_stream.GetNumberOfUnreadBits(); }
  RakNet::BitStream& Stream() { return m_stream; }

 private:
  RakNet::BitStream m_stream;
  bool m_bComplete = true;
};

// The frame of an incoming message: its family and the offset of its sub-id.
// False for a message too short to hold a frame (a time stamp needs all of its
// 9 bytes and a family byte after them).
struct CNetFrame {
  uint8_t family = 0;
  bool timeStamped = false;
  uint64_t time = 0;
};
bool Net_ReadFrame(const unsigned char* data, unsigned int length, CNetFrame* frame);

#endif
