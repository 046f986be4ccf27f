// Every layout the peer puts on the wire, in one place: primitive fields,
// offline messages, handshake messages, datagram and message headers, and
// ACK/NAK range lists. Multi-byte library fields use the library's native
// order (least significant byte first), switchable with kLibraryOrderLE.
#ifndef RAKNET_RAKWIRE_H
#define RAKNET_RAKWIRE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "RakNetTypes.h"

namespace RakWire {

// The byte order of library-written integers: true for the native-order
// build the game's clients speak; false would give the stock big-endian form.
constexpr bool kLibraryOrderLE = true;

constexpr unsigned char kProtocolVersion = 13;
constexpr unsigned kMaximumMtu = 1492;
constexpr unsigned kMinimumMtu = 576;
constexpr unsigned kUdpHeaderSize = 28;
constexpr unsigned kMaximumDatagram = kMaximumMtu;  // receive buffer
constexpr unsigned kNumberOfChannels = 32;
constexpr unsigned kMaximumPassword = 255;
constexpr unsigned kMaximumOfflineResponse = 399;
constexpr unsigned kServerAddressCount = 10;  // own addresses in 14 and 17
constexpr unsigned kRsaBytes = 64;  // 16 limbs of 32 bits
constexpr unsigned kCookieBytes = 20;
constexpr unsigned kRandomBytes = 20;
extern const unsigned char kMagic[16];

// --- Primitive writer and bounded reader ---

class Writer {
 public:
  explicit Writer(std::vector<uint8_t> &out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16n(uint16_t v) { Library(v, 2); }
  void U32n(uint32_t v) { Library(v, 4); }
  void U64n(uint64_t v) { Library(v, 8); }
  void U24le(uint32_t v) {
    U8((uint8_t)v);
    U8((uint8_t)(v >> 8));
    U8((uint8_t)(v >> 16));
  }
  void Bytes(const void *data, size_t n) {
    const uint8_t *p = (const uint8_t *)data;
    out_.insert(out_.end(), p, p + n);
  }
  void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
  void Magic() { Bytes(kMagic, sizeof kMagic); }
  void Address(const SystemAddress &a);  // addr6
  void Guid(uint64_t g) { U64n(g); }
  void Time(uint64_t t) { U64n(t); }
  size_t Size() const { return out_.size(); }

 private:
  void Library(uint64_t v, int n);
  std::vector<uint8_t> &out_;
};

// Reads fields from a byte range; a read past the end yields zero and
// clears ok() for good.
class Reader {
 public:
  Reader(const uint8_t *data, size_t length) : p_(data), n_(length) {}
  uint8_t U8();
  uint16_t U16n() { return (uint16_t)Library(2); }
  uint32_t U32n() { return (uint32_t)Library(4); }
  uint64_t U64n() { return Library(8); }
  uint32_t U24le();
  bool Bytes(void *dest, size_t n);
  bool Skip(size_t n);
  bool MagicMatches();
  SystemAddress Address();
  uint64_t Guid() { return U64n(); }
  uint64_t Time() { return U64n(); }
  size_t Position() const { return pos_; }
  size_t Remaining() const { return n_ - pos_; }
  const uint8_t *Current() const { return p_ + pos_; }
  bool ok() const { return ok_; }

 private:
  uint64_t Library(int n);
  const uint8_t *p_;
  size_t n_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// --- Offline messages ---

// True when the datagram is an offline message (the sender's first-match
// table by id, length and magic position).
bool IsOfflineMessage(const uint8_t *data, size_t length);

void WriteUnconnectedPing(std::vector<uint8_t> &out, bool openConnectionsOnly, uint64_t time);
void WritePong(std::vector<uint8_t> &out, uint64_t echoedTime, uint64_t serverGuid, const std::string &response);
void WriteOpenConnectionRequest(std::vector<uint8_t> &out, uint8_t protocol, uint64_t clientGuid,
                                const SystemAddress &target, size_t paddedLength);
void WriteOpenConnectionReply(std::vector<uint8_t> &out, uint64_t serverGuid, const SystemAddress &client,
                              size_t paddedLength);
void WriteIncompatibleProtocol(std::vector<uint8_t> &out, uint64_t serverGuid);
// 16, 18, 22 and 25: the id, the magic and a GUID.
void WriteOfflineRefusal(std::vector<uint8_t> &out, uint8_t id, uint64_t guid);

struct OpenConnectionRequest {
  uint8_t protocol = 0;
  uint64_t guid = 0;
  SystemAddress target;
};
bool ReadOpenConnectionRequest(const uint8_t *data, size_t length, OpenConnectionRequest *out);

// --- Handshake and internal messages (inside the reliability layer) ---

// Protocol 11 carries no times in its handshake messages.
inline bool HandshakeHasTimes(int protocol) { return protocol >= 12; }

struct ConnectionRequest {
  uint64_t guid = 0;
  uint64_t time = 0;
  std::string password;
};
void WriteConnectionRequest(std::vector<uint8_t> &out, int protocol, const ConnectionRequest &r);
bool ReadConnectionRequest(const uint8_t *data, size_t length, int protocol, ConnectionRequest *out);

struct ConnectionAccepted {
  SystemAddress externalAddress;  // the receiver as the sender sees it
  uint16_t systemIndex = 0;  // only in 14
  SystemAddress ownAddresses[kServerAddressCount];
  uint64_t echoedTime = 0;
  uint64_t ownTime = 0;
};
// ID_CONNECTION_REQUEST_ACCEPTED (14): 85 bytes, 69 without times.
void WriteConnectionRequestAccepted(std::vector<uint8_t> &out, int protocol, const ConnectionAccepted &a);
bool ReadConnectionRequestAccepted(const uint8_t *data, size_t length, int protocol, ConnectionAccepted *out);
// ID_NEW_INCOMING_CONNECTION (17): 83 bytes, 67 without times.
void WriteNewIncomingConnection(std::vector<uint8_t> &out, int protocol, const ConnectionAccepted &a);
bool ReadNewIncomingConnection(const uint8_t *data, size_t length, int protocol, ConnectionAccepted *out);
size_t NewIncomingConnectionMinimum(int protocol);  // "more than" this many bytes

// ID_SECURED_CONNECTION_RESPONSE (5): cookie, e, n. Exactly 89 bytes.
constexpr size_t kSecuredResponseLength = 1 + kCookieBytes + 4 + kRsaBytes;
void WriteSecuredResponse(std::vector<uint8_t> &out, const uint8_t cookie[kCookieBytes], uint32_t e,
                          const uint8_t n[kRsaBytes]);
bool ReadSecuredResponse(const uint8_t *data, size_t length, uint8_t cookie[kCookieBytes], uint32_t *e,
                         uint8_t n[kRsaBytes]);
// ID_SECURED_CONNECTION_CONFIRMATION (6): cookie, c, time. 93 bytes (85).
size_t SecuredConfirmationLength(int protocol);
void WriteSecuredConfirmation(std::vector<uint8_t> &out, int protocol, const uint8_t cookie[kCookieBytes],
                              const uint8_t c[kRsaBytes], uint64_t time);
bool ReadSecuredConfirmation(const uint8_t *data, size_t length, int protocol, uint8_t cookie[kCookieBytes],
                             uint8_t c[kRsaBytes], uint64_t *time);

// ID_INTERNAL_PING (0): 9 bytes; ID_CONNECTED_PONG (3): 17 bytes.
constexpr size_t kInternalPingLength = 9;
constexpr size_t kConnectedPongLength = 17;
void WriteInternalPing(std::vector<uint8_t> &out, uint64_t time);
void WriteConnectedPong(std::vector<uint8_t> &out, uint64_t echoedTime, uint64_t ownTime);

// --- Datagrams of a connection ---

// Protocols 11 and 12 put an 8-byte microsecond time in data and ACK headers.
inline bool DatagramHasTime(int protocol) { return protocol < 13; }
// The header allowance the sizes subtract (larger than the real header).
inline unsigned DatagramHeaderAllowance(int protocol) { return protocol < 13 ? 17 : 9; }
constexpr unsigned kEncryptionAllowance = 15;
constexpr unsigned kMaximumMessageHeader = 20;

enum DatagramKind { kDatagramInvalid, kDatagramData, kDatagramAck, kDatagramNak };

constexpr uint8_t kFlagValid = 0x80;
constexpr uint8_t kFlagAck = 0x40;
constexpr uint8_t kFlagNak = 0x20;
constexpr uint8_t kFlagHasRate = 0x20;  // in an ACK of protocols 11 and 12
constexpr uint8_t kFlagContinuousSend = 0x08;
constexpr uint8_t kFlagNeedsBAndAs = 0x04;

DatagramKind ClassifyDatagram(uint8_t firstByte);
void WriteDataDatagramHeader(std::vector<uint8_t> &out, int protocol, uint8_t flags, uint32_t time, uint32_t number);
// Reads flags, time (protocols 11/12) and number; the reader then stands at
// the first message.
bool ReadDataDatagramHeader(Reader &r, int protocol, uint8_t *flags, uint32_t *time, uint32_t *number);

struct MessageHeader {
  uint8_t reliability = 0;  // 0..4 on the wire
  bool split = false;
  uint16_t bitLength = 0;
  uint32_t messageNumber = 0;
  uint32_t orderingIndex = 0;
  uint8_t orderingChannel = 0;
  uint32_t splitCount = 0;
  uint16_t splitId = 0;
  uint32_t splitIndex = 0;
};
inline bool IsReliableKind(int r) { return r == 2 || r == 3 || r == 4; }
inline bool IsOrderedOrSequencedKind(int r) { return r == 1 || r == 3 || r == 4; }
size_t MessageHeaderSize(const MessageHeader &h);
void WriteMessageHeader(std::vector<uint8_t> &out, const MessageHeader &h);
// False on a header that ends the datagram's parse (short, length 0, bad
// channel, split index not below the count).
bool ReadMessageHeader(Reader &r, MessageHeader *h);

// A sorted list of disjoint, non-adjacent ranges of datagram numbers.
struct Range {
  uint32_t min, max;
};
// Bytes one range takes in a list.
inline size_t RangeSize(const Range &r) { return r.min == r.max ? 4 : 7; }
// ACK: flags (0xC0), the echoed time for protocols 11/12, then the list.
// NAK: 0xA0, then the list. Writes ranges from `first` while they fit into
// maxLength bytes; returns how many were written.
size_t WriteAckDatagram(std::vector<uint8_t> &out, int protocol, bool nak, uint32_t echoedTime,
                        const std::vector<Range> &ranges, size_t first, size_t maxLength);
// Reads an ACK or NAK datagram; false on a broken list (min > max, short).
bool ReadAckDatagram(const uint8_t *data, size_t length, int protocol, std::vector<Range> *ranges);

// addr6 alone, for tests and the cookie.
inline SystemAddress UnassignedAddress() { return SystemAddress(0xFFFFFFFFu, 0xFFFF); }

}  // namespace RakWire

#endif
