// Encoders and decoders of the peer's wire layouts (see RakWire.h). Every
// decoder checks lengths before it reads; none trusts a count it reads.
#include "RakWire.h"

#include <string.h>

namespace RakWire {

// Turns the peer's messages into bytes and back. The writers wrap the caller's vector in a Writer
// and append to it, so bytes already there stay in front. The decoders run a Reader over the
// input; its first short read clears ok() for good and later reads yield zeros, so a run of fields
// can be read first and tested once afterwards. Several layouts gain or lose time fields with the
// protocol number, so both ends must pass the same one.
const unsigned char kMagic[16] = {0x00, 0xFF, 0xFF, 0x00, 0xFE, 0xFE, 0xFE, 0xFE,
                                  0xFD, 0xFD, 0xFD, 0xFD, 0x12, 0x34, 0x56, 0x78};

// --- Primitives ---

void Writer::Library(uint64_t v, int n) {
  // For n = 2 the little-endian shifts are 0 then 8, so 0x1234 goes out as 34 12; the other order
  // sends 12 34.
  for (int i = 0; i < n; i++) {
    int shift = kLibraryOrderLE ? i * 8 : (n - 1 - i) * 8;
    out_.push_back((uint8_t)(v >> shift));
  }
}

void Writer::Address(const SystemAddress &a) {
  // The address bytes keep network order and are inverted; the port follows
  // in library order.
  const uint8_t *b = (const uint8_t *)&a.binaryAddress;
  for (int i = 0; i < 4; i++) U8((uint8_t)~b[i]);
  U16n(a.port);
}

uint8_t Reader::U8() {
  if (!ok_ || pos_ >= n_) {
    ok_ = false;
    return 0;
  }
  return p_[pos_++];
}

uint64_t Reader::Library(int n) {
  // The subtraction cannot wrap, because pos_ moves only after a check that enough bytes remain. A
  // failed read leaves pos_ where it was.
  if (!ok_ || n_ - pos_ < (size_t)n) {
    ok_ = false;
    return 0;
  }
  uint64_t v = 0;
  for (int i = 0; i < n; i++) {
    int shift = kLibraryOrderLE ? i * 8 : (n - 1 - i) * 8;
    // The byte is widened before the shift because an 8-byte field needs shifts up to 56, more
    // than an int can take.
    v |= (uint64_t)p_[pos_ + i] << shift;
  }
  pos_ += n;
  return v;
}

// Least significant byte first whatever kLibraryOrderLE says, matching Writer::U24le.
uint32_t Reader::U24le() {
  if (!ok_ || n_ - pos_ < 3) {
    ok_ = false;
    return 0;
  }
  uint32_t v = p_[pos_] | (uint32_t)p_[pos_ + 1] << 8 | (uint32_t)p_[pos_ + 2] << 16;
  pos_ += 3;
  return v;
}

bool Reader::Bytes(void *dest, size_t n) {
  if (!ok_ || n_ - pos_ < n) {
    ok_ = false;
    // Zeroing the destination lets callers read several arrays in a row and test ok() only at the
    // end without leaving uninitialised bytes behind.
    memset(dest, 0, n);
    return false;
  }
  memcpy(dest, p_ + pos_, n);
  pos_ += n;
  return true;
}

bool Reader::Skip(size_t n) {
  if (!ok_ || n_ - pos_ < n) {
    ok_ = false;
    return false;
  }
  pos_ += n;
  return true;
}

// A mismatch returns false but leaves ok() set and the 16 bytes consumed, so callers must test the
// result itself.
bool Reader::MagicMatches() {
  uint8_t m[16];
  return Bytes(m, 16) && memcmp(m, kMagic, 16) == 0;
}

SystemAddress Reader::Address() {
  uint8_t b[4];
  // Past the end U8 gives 0, which inverts to 255, so a truncated address looks like a plausible
  // one; only ok() tells them apart.
  for (int i = 0; i < 4; i++) b[i] = (uint8_t)~U8();
  SystemAddress a;
  memcpy(&a.binaryAddress, b, 4);
  a.port = U16n();
  a.systemIndex = 0xFFFF;
  return a;
}

// --- Offline messages ---

static bool MagicAt(const uint8_t *d, size_t length, size_t at) {
  // The length test has to come first, since it keeps memcmp inside the datagram.
  return length >= at + 16 && memcmp(d + at, kMagic, 16) == 0;
}

bool IsOfflineMessage(const uint8_t *d, size_t length) {
  // Datagrams of up to two bytes count as offline whatever they hold; this also keeps d[0] from
  // being read on empty input.
  if (length <= 2) return true;
  switch (d[0]) {
    case 1:
    case 2:
      // The magic's offset is the size of the fields before it: here the id and an 8-byte time, 1
      // + 8 = 9, and 9 + 16 gives the exact length of 25.
      if (length == 25) return MagicAt(d, length, 9);
      break;
    case 28:
      if (length >= 33) return MagicAt(d, length, 17);
      break;
    case 13:
      if (length >= 25) return MagicAt(d, length, 9);
      break;
    case 9:
      if (length >= 26) return MagicAt(d, length, 10);
      break;
    case 10:
    case 15:
    case 18:
    case 22:
    case 16:
    case 25:
    case 4:
      if (length >= 25) return MagicAt(d, length, 1);
      break;
    case 24:
      if (length == 26) return MagicAt(d, length, 2);
      break;
  }
  return false;
}

void WriteUnconnectedPing(std::vector<uint8_t> &out, bool openConnectionsOnly, uint64_t time) {
  Writer w(out);
  w.U8(openConnectionsOnly ? 2 : 1);
  w.Time(time);
  w.Magic();
}

void WritePong(std::vector<uint8_t> &out, uint64_t echoedTime, uint64_t serverGuid, const std::string &response) {
  Writer w(out);
  w.U8(28);
  w.Time(echoedTime);
  w.Guid(serverGuid);
  w.Magic();
  // The response has no length field; it runs to the end of the datagram, so nothing may be
  // appended after it.
  w.Bytes(response.data(), response.size());
}

void WriteOpenConnectionRequest(std::vector<uint8_t> &out, uint8_t protocol, uint64_t clientGuid,
                                const SystemAddress &target, size_t paddedLength) {
  Writer w(out);
  // The vector may already hold bytes, so the padding is measured from here and not from its
  // beginning.
  size_t start = out.size();
  w.U8(9);
  w.U8(protocol);
  w.Guid(clientGuid);
  w.Magic();
  w.Address(target);
  // The fields take 1 + 1 + 8 + 16 + 6 = 32 bytes, so a paddedLength of 100 adds 68 zeros, and one
  // of 32 or less adds none.
  if (out.size() - start < paddedLength) w.Zeros(paddedLength - (out.size() - start));
}

void WriteOpenConnectionReply(std::vector<uint8_t> &out, uint64_t serverGuid, const SystemAddress &client,
                              size_t paddedLength) {
  Writer w(out);
  size_t start = out.size();
  w.U8(10);
  w.Magic();
  w.Guid(serverGuid);
  w.Address(client);
  if (out.size() - start < paddedLength) w.Zeros(paddedLength - (out.size() - start));
}

void WriteIncompatibleProtocol(std::vector<uint8_t> &out, uint64_t serverGuid) {
  Writer w(out);
  w.U8(24);
  // The version stands between id and magic, which is why IsOfflineMessage looks for this magic at
  // offset 2; the total is 1 + 1 + 16 + 8 = 26 bytes.
  w.U8(kProtocolVersion);
  w.Magic();
  w.Guid(serverGuid);
}

void WriteOfflineRefusal(std::vector<uint8_t> &out, uint8_t id, uint64_t guid) {
  Writer w(out);
  w.U8(id);
  w.Magic();
  w.Guid(guid);
}

// Fields are stored as they are read, so after a false return *out may be partly filled and must
// not be used.
bool ReadOpenConnectionRequest(const uint8_t *data, size_t length, OpenConnectionRequest *out) {
  Reader r(data, length);
  if (r.U8() != 9) return false;
  out->protocol = r.U8();
  out->guid = r.Guid();
  if (!r.MagicMatches()) return false;
  // The target address is missing from a minimal 26-byte request; it is
  // only informative.
  if (r.Remaining() >= 6) out->target = r.Address();
  return r.ok();
}

// --- Handshake messages ---

void WriteConnectionRequest(std::vector<uint8_t> &out, int protocol, const ConnectionRequest &q) {
  Writer w(out);
  w.U8(4);
  w.Magic();
  w.Guid(q.guid);
  if (HandshakeHasTimes(protocol)) w.Time(q.time);
  w.Bytes(q.password.data(), q.password.size());
}

bool ReadConnectionRequest(const uint8_t *data, size_t length, int protocol, ConnectionRequest *out) {
  Reader r(data, length);
  if (r.U8() != 4 || !r.MagicMatches()) return false;
  out->guid = r.Guid();
  if (HandshakeHasTimes(protocol)) out->time = r.Time();
  // This must precede the password: a truncated time leaves its bytes unread, and they would
  // otherwise be taken as password text.
  if (!r.ok()) return false;
  // The password is whatever remains, so it may be empty and keeps embedded zero bytes.
  out->password.assign((const char *)r.Current(), r.Remaining());
  return true;
}

// Messages 14 and 17 share this layout; only 14 carries the system index, so ReadAccepted must
// branch on the same id.
static void WriteAccepted(std::vector<uint8_t> &out, uint8_t id, int protocol, const ConnectionAccepted &a) {
  Writer w(out);
  w.U8(id);
  w.Address(a.externalAddress);
  if (id == 14) w.U16n(a.systemIndex);
  for (unsigned i = 0; i < kServerAddressCount; i++) w.Address(a.ownAddresses[i]);
  if (HandshakeHasTimes(protocol)) {
    w.Time(a.echoedTime);
    w.Time(a.ownTime);
  }
}

static bool ReadAccepted(const uint8_t *data, size_t length, uint8_t id, int protocol, ConnectionAccepted *a) {
  Reader r(data, length);
  if (r.U8() != id) return false;
  a->externalAddress = r.Address();
  if (id == 14) a->systemIndex = r.U16n();
  for (unsigned i = 0; i < kServerAddressCount; i++) a->ownAddresses[i] = r.Address();
  if (HandshakeHasTimes(protocol)) {
    a->echoedTime = r.Time();
    a->ownTime = r.Time();
  }
  return r.ok();
}

void WriteConnectionRequestAccepted(std::vector<uint8_t> &out, int protocol, const ConnectionAccepted &a) {
  WriteAccepted(out, 14, protocol, a);
}
bool ReadConnectionRequestAccepted(const uint8_t *data, size_t length, int protocol, ConnectionAccepted *a) {
  return ReadAccepted(data, length, 14, protocol, a);
}
void WriteNewIncomingConnection(std::vector<uint8_t> &out, int protocol, const ConnectionAccepted &a) {
  WriteAccepted(out, 17, protocol, a);
}
bool ReadNewIncomingConnection(const uint8_t *data, size_t length, int protocol, ConnectionAccepted *a) {
  return ReadAccepted(data, length, 17, protocol, a);
}
// 7 is the id plus one address (1 + 6), and two 8-byte times make 23. The own addresses are not
// counted, so a message above this minimum can still fail in ReadNewIncomingConnection.
size_t NewIncomingConnectionMinimum(int protocol) { return HandshakeHasTimes(protocol) ? 23 : 7; }

void WriteSecuredResponse(std::vector<uint8_t> &out, const uint8_t cookie[kCookieBytes], uint32_t e,
                          const uint8_t n[kRsaBytes]) {
  Writer w(out);
  w.U8(5);
  w.Bytes(cookie, kCookieBytes);
  w.U32n(e);
  w.Bytes(n, kRsaBytes);  // already in wire order (limbs least significant first)
}

bool ReadSecuredResponse(const uint8_t *data, size_t length, uint8_t cookie[kCookieBytes], uint32_t *e,
                         uint8_t n[kRsaBytes]) {
  if (length != kSecuredResponseLength) return false;
  Reader r(data, length);
  // The id is skipped without a check; the caller must already have chosen this decoder by it.
  r.U8();
  r.Bytes(cookie, kCookieBytes);
  *e = r.U32n();
  r.Bytes(n, kRsaBytes);
  return r.ok();
}

size_t SecuredConfirmationLength(int protocol) {
  return 1 + kCookieBytes + kRsaBytes + (HandshakeHasTimes(protocol) ? 8 : 0);
}

void WriteSecuredConfirmation(std::vector<uint8_t> &out, int protocol, const uint8_t cookie[kCookieBytes],
                              const uint8_t c[kRsaBytes], uint64_t time) {
  Writer w(out);
  w.U8(6);
  w.Bytes(cookie, kCookieBytes);
  w.Bytes(c, kRsaBytes);
  if (HandshakeHasTimes(protocol)) w.Time(time);
}

bool ReadSecuredConfirmation(const uint8_t *data, size_t length, int protocol, uint8_t cookie[kCookieBytes],
                             uint8_t c[kRsaBytes], uint64_t *time) {
  // With the exact length settled for this protocol, the reads below cannot run short.
  if (length != SecuredConfirmationLength(protocol)) return false;
  Reader r(data, length);
  r.U8();
  r.Bytes(cookie, kCookieBytes);
  r.Bytes(c, kRsaBytes);
  *time = HandshakeHasTimes(protocol) ? r.Time() : 0;
  return r.ok();
}

void WriteInternalPing(std::vector<uint8_t> &out, uint64_t time) {
  Writer w(out);
  w.U8(0);
  w.Time(time);
}

void WriteConnectedPong(std::vector<uint8_t> &out, uint64_t echoedTime, uint64_t ownTime) {
  Writer w(out);
  w.U8(3);
  w.Time(echoedTime);
  w.Time(ownTime);
}

// --- Datagrams ---

DatagramKind ClassifyDatagram(uint8_t b) {
  if (!(b & kFlagValid)) return kDatagramInvalid;
  // ACK is tested before NAK because 0x20 inside an ACK is kFlagHasRate: 0xE0 is an ACK with a
  // rate, not a NAK.
  if (b & kFlagAck) return kDatagramAck;
  if (b & kFlagNak) return kDatagramNak;
  return kDatagramData;
}

void WriteDataDatagramHeader(std::vector<uint8_t> &out, int protocol, uint8_t flags, uint32_t time, uint32_t number) {
  Writer w(out);
  w.U8(kFlagValid | flags);
  // The time is 32 bits in an 8-byte field, so the upper half is zero; the reader likewise keeps
  // only the low 32 bits.
  if (DatagramHasTime(protocol)) w.U64n(time);
  w.U24le(number);
}

bool ReadDataDatagramHeader(Reader &r, int protocol, uint8_t *flags, uint32_t *time, uint32_t *number) {
  *flags = r.U8();
  *time = DatagramHasTime(protocol) ? (uint32_t)r.U64n() : 0;
  *number = r.U24le();
  return r.ok();
}

// Must agree with WriteMessageHeader, since the sender fills datagrams by this size. A split
// message of kind 3 takes 3 + 3 + 4 + 10 = 20 bytes, which is kMaximumMessageHeader.
size_t MessageHeaderSize(const MessageHeader &h) {
  size_t n = 3;
  if (IsReliableKind(h.reliability)) n += 3;
  if (IsOrderedOrSequencedKind(h.reliability)) n += 4;
  if (h.split) n += 10;
  return n;
}

void WriteMessageHeader(std::vector<uint8_t> &out, const MessageHeader &h) {
  Writer w(out);
  // The kind fills the top three bits and 0x10 marks a split piece, so kind 3 with a split gives
  // 0x70.
  w.U8((uint8_t)(h.reliability << 5 | (h.split ? 0x10 : 0)));
  w.U16n(h.bitLength);
  if (IsReliableKind(h.reliability)) w.U24le(h.messageNumber);
  if (IsOrderedOrSequencedKind(h.reliability)) {
    w.U24le(h.orderingIndex);
    w.U8(h.orderingChannel);
  }
  if (h.split) {
    w.U32n(h.splitCount);
    w.U16n(h.splitId);
    w.U32n(h.splitIndex);
  }
}

bool ReadMessageHeader(Reader &r, MessageHeader *h) {
  uint8_t b = r.U8();
  h->reliability = b >> 5;
  h->split = (b & 0x10) != 0;
  h->bitLength = r.U16n();
  // The receipt kinds 5-7 carry no number or ordering fields.
  if (IsReliableKind(h->reliability)) h->messageNumber = r.U24le();
  if (IsOrderedOrSequencedKind(h->reliability)) {
    h->orderingIndex = r.U24le();
    h->orderingChannel = r.U8();
  }
  if (h->split) {
    h->splitCount = r.U32n();
    h->splitId = r.U16n();
    h->splitIndex = r.U32n();
  }
  if (!r.ok() || h->bitLength == 0) return false;
  // The receiving layer indexes its per-channel state with this value, so a larger one must stop
  // here.
  if (IsOrderedOrSequencedKind(h->reliability) && h->orderingChannel >= kNumberOfChannels) return false;
  // This also rejects a split count of 0, as no index is below it.
  if (h->split && h->splitIndex >= h->splitCount) return false;
  return true;
}

size_t WriteAckDatagram(std::vector<uint8_t> &out, int protocol, bool nak, uint32_t echoedTime,
                        const std::vector<Range> &ranges, size_t first, size_t maxLength) {
  Writer w(out);
  size_t start = out.size();
  w.U8(nak ? (kFlagValid | kFlagNak) : (kFlagValid | kFlagAck));
  if (!nak && DatagramHasTime(protocol)) w.U64n(echoedTime);
  size_t countAt = out.size();
  // How many ranges fit is not known yet, so a zero count holds the place and is overwritten after
  // the loop.
  w.U16n(0);
  size_t count = 0;
  for (size_t i = first; i < ranges.size() && count < 0xFFFF; i++) {
    const Range &g = ranges[i];
    // The header bytes are already included here. With maxLength 1464 and no time, 3 bytes of
    // header leave room for 365 single-number ranges (1463 bytes). The caller continues from first
    // plus the returned count, and 0 means not even one fitted.
    if (out.size() - start + RangeSize(g) > maxLength) break;
    w.U8(g.min == g.max ? 1 : 0);
    w.U24le(g.min);
    if (g.min != g.max) w.U24le(g.max);
    count++;
  }
  for (int i = 0; i < 2; i++) {
    int shift = kLibraryOrderLE ? i * 8 : (1 - i) * 8;
    // Patched in the same byte order as Writer::Library, because the decoder reads the count with
    // U16n.
    out[countAt + i] = (uint8_t)(count >> shift);
  }
  return count;
}

bool ReadAckDatagram(const uint8_t *data, size_t length, int protocol, std::vector<Range> *ranges) {
  Reader r(data, length);
  uint8_t flags = r.U8();
  bool ack = (flags & kFlagAck) != 0;
  if (ack && DatagramHasTime(protocol)) {
    r.U64n();
    // The rate is read only to step over it; the bit has this meaning only in an ACK, hence the
    // test inside this branch.
    if (flags & kFlagHasRate) r.U32n();
  }
  uint16_t count = r.U16n();
  if (!r.ok()) return false;
  // Each range takes at least 4 bytes, so the count is bounded by the length.
  if ((size_t)count * 4 > r.Remaining()) return false;
  ranges->clear();
  ranges->reserve(count);
  for (uint16_t i = 0; i < count; i++) {
    Range g;
    bool single = r.U8() != 0;
    g.min = r.U24le();
    // A single-number range has no max on the wire, so reading one would shift every later range.
    g.max = single ? g.min : r.U24le();
    // On failure the vector may keep the ranges read so far, so callers must drop it.
    if (!r.ok() || g.min > g.max) return false;
    ranges->push_back(g);
  }
  return true;
}

}  // namespace RakWire
