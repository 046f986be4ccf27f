// The peer's message handlers: offline messages (pings, open-connection
// exchange, refusals), the connected handshake with password and the secure
// exchange, connected pings and disconnection notices. One function per
// message kind; all run on the network thread with the peer's lock held.
// An incoming handshake waits in a small table, without a slot, until its
// sender has shown that it receives at its address.
#include <arpa/inet.h>
#include <string.h>

#include <algorithm>

#include "MessageIdentifiers.h"
#include "RakPeer.h"

namespace {

uint64_t NowMs() { return RakNet::GetTime(); }
uint64_t NowUs() { return RakNet::GetTimeUS(); }

constexpr unsigned kMtuSizes[3] = {1492, 1200, 576};
constexpr unsigned kMinPendingPerAddress = 4;
// Unfinished handshakes held at once, and how long each may take. They hold
// no slot, so the table can be large; its entries are small.
constexpr size_t kMaxPendingHandshakes = 8192;
constexpr uint64_t kPendingLimitMs = 5000;

unsigned ClampMtu(size_t length) {
  size_t mtu = length + RakWire::kUdpHeaderSize;
  if (mtu < RakWire::kMinimumMtu) mtu = RakWire::kMinimumMtu;
  if (mtu > RakWire::kMaximumMtu) mtu = RakWire::kMaximumMtu;
  return (unsigned)mtu;
}

// Remote messages whose ids only ever stand for local notices.
bool IsLocalNoticeId(uint8_t id) {
  switch (id) {
    case ID_CONNECTION_ATTEMPT_FAILED:
    case ID_ALREADY_CONNECTED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_CONNECTION_LOST:
    case ID_RSA_PUBLIC_KEY_MISMATCH:
    case ID_CONNECTION_BANNED:
    case ID_INVALID_PASSWORD:
    case ID_INCOMPATIBLE_PROTOCOL_VERSION:
    case ID_IP_RECENTLY_CONNECTED:
    case ID_MODIFIED_PACKET:
    case ID_DOWNLOAD_PROGRESS: return true;
    default: return false;
  }
}

}  // namespace

// --- Offline messages ---

void RakPeer::HandleOffline(const uint8_t *data, size_t length, const SystemAddress &sender) {
  if (length <= 2) return;
  switch (data[0]) {
    case ID_PING:
    case ID_PING_OPEN_CONNECTIONS: HandleUnconnectedPing(data, length, sender); break;
    case ID_OPEN_CONNECTION_REQUEST: HandleOpenConnectionRequest(data, length, sender); break;
    case ID_OPEN_CONNECTION_REPLY: HandleOpenConnectionReply(data, length, sender); break;
    case ID_ALREADY_CONNECTED:
    case ID_NO_FREE_INCOMING_CONNECTIONS:
    case ID_CONNECTION_BANNED:
    case ID_INCOMPATIBLE_PROTOCOL_VERSION:
    case ID_IP_RECENTLY_CONNECTED: HandleOfflineRefusal(data[0], sender); break;
    case ID_PONG: HandlePong(data, length, sender); break;
    case ID_OUT_OF_BAND_INTERNAL: HandleOutOfBand(data, length, sender); break;
    default: break;  // 4 and 15 in offline form are relics
  }
}

void RakPeer::HandleUnconnectedPing(const uint8_t *data, size_t, const SystemAddress &sender) {
  bool openOnly = data[0] == ID_PING_OPEN_CONNECTIONS;
  if (!openOnly || IncomingConnectedCount() < maxIncoming_) {
    RakWire::Reader r(data + 1, 8);
    std::vector<uint8_t> out;
    RakWire::WritePong(out, r.Time(), myGuid_.g, offlinePingResponse_);
    SendToSocket(out, sender);
  }
  PushOfflineNotice(sender, data, 1);
}

void RakPeer::HandleOpenConnectionRequest(const uint8_t *data, size_t length, const SystemAddress &sender) {
  RakWire::OpenConnectionRequest q;
  if (!RakWire::ReadOpenConnectionRequest(data, length, &q)) return;
  std::vector<uint8_t> out;
  // Protocols 11, 12 and 13 are spoken; the connection keeps the client's.
  if (q.protocol < 11 || q.protocol > RakWire::kProtocolVersion) {
    RakWire::WriteIncompatibleProtocol(out, myGuid_.g);
    SendToSocket(out, sender);
    return;
  }
  int byAddress = FindSlotByAddress(sender);
  int byGuid = FindSlotByGuid(RakNetGUID(q.guid));
  if (byAddress >= 0 && byAddress == byGuid && slots_[byAddress]->mode == UNVERIFIED_SENDER) {
    // A late repeat (the client tried again, maybe at a smaller MTU): answer again.
    RakWire::WriteOpenConnectionReply(out, myGuid_.g, sender, length);
    SendToSocket(out, sender);
    return;
  }
  if (byAddress >= 0 || byGuid >= 0) {
    RakWire::WriteOfflineRefusal(out, ID_ALREADY_CONNECTED, q.guid);
    SendToSocket(out, sender);
    return;
  }
  const uint64_t key = PendingKey(sender);
  auto known = pending_.find(key);
  if (known != pending_.end() && known->second.guid == q.guid) {
    // A repeat while the handshake is pending: the reply again, nothing else.
    RakWire::WriteOpenConnectionReply(out, myGuid_.g, sender, length);
    SendToSocket(out, sender);
    return;
  }
  if (IncomingConnectedCount() >= maxIncoming_ || !HasFreeSlot()) {
    RakWire::WriteOfflineRefusal(out, ID_NO_FREE_INCOMING_CONNECTIONS, q.guid);
    SendToSocket(out, sender);
    return;
  }
  // The same port with a new GUID: the client restarted; start again.
  if (known != pending_.end()) ForgetPending(key);
  // One address may hold at most a quarter of the slots (at least 4) in
  // unfinished handshakes, so that one host cannot push every other out of
  // the table, while players behind one NAT can still join together.
  unsigned maxPending = std::max<unsigned>(kMinPendingPerAddress, (unsigned)slots_.size() / 4);
  auto perIp = pendingPerIp_.find(sender.binaryAddress);
  if (perIp != pendingPerIp_.end() && perIp->second >= maxPending) {
    RakWire::WriteOfflineRefusal(out, ID_IP_RECENTLY_CONNECTED, q.guid);
    SendToSocket(out, sender);
    return;
  }
  // A full table gives up its oldest entry: a flood of spoofed requests then
  // only shortens how long a handshake may take, and refuses nobody.
  while (pending_.size() >= kMaxPendingHandshakes && !pendingOrder_.empty()) {
    auto oldest = pendingOrder_.front();
    pendingOrder_.pop_front();
    if (IsCurrentPending(oldest)) ForgetPending(oldest.first);
  }
  // Entries that left the table early (promoted, restarted) stay in the order
  // list until they reach its front; it is compacted before they can pile up.
  if (pendingOrder_.size() > 2 * kMaxPendingHandshakes) {
    std::deque<std::pair<uint64_t, uint64_t>> current;
    for (auto &o : pendingOrder_)
      if (IsCurrentPending(o)) current.push_back(o);
    pendingOrder_.swap(current);
  }
  PendingHandshake &p = pending_[key];
  p = PendingHandshake();
  p.address = sender;
  p.guid = q.guid;
  p.protocol = q.protocol;
  p.mtu = ClampMtu(length);
  p.createdMs = NowMs();
  p.serial = ++pendingSerial_;
  pendingOrder_.push_back(std::make_pair(key, p.serial));
  pendingPerIp_[sender.binaryAddress]++;
  RakWire::WriteOpenConnectionReply(out, myGuid_.g, sender, length);
  SendToSocket(out, sender);
}

// A datagram from an address with a pending handshake. Only its first
// message is looked at: the connection request, then (security on) the
// confirmation carrying our cookie. Anything else is dropped.
void RakPeer::HandlePendingDatagram(PendingHandshake &p, const uint8_t *data, size_t length) {
  if (RakWire::ClassifyDatagram(data[0]) != RakWire::kDatagramData) return;  // ACKs of our answers
  RakWire::Reader r(data, length);
  uint8_t flags;
  uint32_t theirTime, number;
  RakWire::MessageHeader h;
  if (!RakWire::ReadDataDatagramHeader(r, p.protocol, &flags, &theirTime, &number)) return;
  if (!RakWire::ReadMessageHeader(r, &h) || h.split) return;
  size_t bytes = (h.bitLength + 7) / 8;
  if (r.Remaining() < bytes || bytes == 0) return;
  const uint8_t *m = r.Current();
  if (m[0] == ID_CONNECTION_REQUEST) {
    RakWire::ConnectionRequest q;
    if (!RakWire::ReadConnectionRequest(m, bytes, p.protocol, &q)) return;
    if (!IsSecureFor(p.address)) {
      // Security off: the request, sent after our reply, is the proof.
      PromotePending(p, number, data, length);
      return;
    }
    if (p.requestAccepted || q.password == password_) {
      // The secure response carries the cookie; it goes again for a repeated
      // request (our ACK was lost).
      if (!p.requestAccepted) {
        p.requestAccepted = true;
        p.requestNumber = h.messageNumber;
      }
      uint8_t cookie[20], modulus[64];
      CurrentCookie(p.address, cookie, false);
      rsaKey_->ModulusBytes(modulus);
      std::vector<uint8_t> response;
      RakWire::WriteSecuredResponse(response, cookie, rsaKey_->E(), modulus);
      AnswerPending(p, number, theirTime, response.data(), (uint32_t)response.size() * 8, false);
      return;
    }
    // ID_INVALID_PASSWORD as the library sends it: 9 bits, the id and the
    // low byte of our GUID. Answered to each request until the entry expires.
    uint8_t refusal[2] = {ID_INVALID_PASSWORD, (uint8_t)myGuid_.g};
    AnswerPending(p, number, theirTime, refusal, 9, true);
    return;
  }
  if (m[0] != ID_SECURED_CONNECTION_CONFIRMATION || !p.requestAccepted) return;
  uint8_t cookie[20], c[64], expected[20];
  uint64_t time;
  if (!RakWire::ReadSecuredConfirmation(m, bytes, p.protocol, cookie, c, &time)) return;
  CurrentCookie(p.address, expected, false);
  if (memcmp(expected, cookie, 20) != 0) {
    CurrentCookie(p.address, expected, true);
    if (memcmp(expected, cookie, 20) != 0) return;
  }
  // The cookie came back: the sender receives at its address.
  PromotePending(p, number, data, length);
}

// Our ACK of their datagram and one message in a datagram of our own, sent
// straight to the socket.
void RakPeer::AnswerPending(PendingHandshake &p, uint32_t theirNumber, uint32_t theirTime, const uint8_t *message,
                            uint32_t bits, bool reliable) {
  std::vector<uint8_t> out;
  std::vector<RakWire::Range> ack(1, RakWire::Range{theirNumber, theirNumber});
  RakWire::WriteAckDatagram(out, p.protocol, false, theirTime, ack, 0, p.mtu - RakWire::kUdpHeaderSize);
  SendToSocket(out, p.address);
  out.clear();
  RakWire::WriteDataDatagramHeader(out, p.protocol, RakWire::kFlagNeedsBAndAs, (uint32_t)NowUs(), p.ownNextDatagram);
  p.ownNextDatagram = (p.ownNextDatagram + 1) & 0xFFFFFF;
  RakWire::MessageHeader h;
  h.reliability = reliable ? 2 : 0;
  h.bitLength = (uint16_t)bits;
  RakWire::WriteMessageHeader(out, h);
  out.insert(out.end(), message, message + (bits + 7) / 8);
  SendToSocket(out, p.address);
}

// Moves a proven handshake into a slot and lets the slot's layer handle the
// datagram that proved it. Without a free slot the datagram is dropped
// unacknowledged, so the client sends it again.
void RakPeer::PromotePending(PendingHandshake &p, uint32_t theirNumber, const uint8_t *data, size_t length) {
  if (IncomingConnectedCount() >= maxIncoming_ || FindSlotByGuid(RakNetGUID(p.guid)) >= 0) return;
  int slot = TakeSlot(p.address, p.guid, p.protocol, p.mtu, true);
  if (slot < 0) return;
  RemoteSystem &s = *slots_[slot];
  bool secure = p.requestAccepted;
  s.mode = secure ? HANDLING_CONNECTION_REQUEST : UNVERIFIED_SENDER;
  if (IsSecureFor(p.address)) s.layer->SetEncryptionAllowance(true);
  s.layer->ContinueHandshake(theirNumber, secure, p.requestNumber, p.ownNextDatagram);
  ForgetPending(PendingKey(p.address));
  std::vector<ReceivedMessage> messages;
  s.layer->HandleDatagram(data, length, NowUs(), messages);
  for (ReceivedMessage &m : messages) {
    if (!slots_[slot]->active || slots_[slot]->closeSilently) break;
    HandleConnectedMessage(slot, m);
  }
}

void RakPeer::ForgetPending(uint64_t key) {
  auto it = pending_.find(key);
  if (it == pending_.end()) return;
  auto perIp = pendingPerIp_.find(it->second.address.binaryAddress);
  if (perIp != pendingPerIp_.end() && --perIp->second == 0) pendingPerIp_.erase(perIp);
  pending_.erase(it);
}

bool RakPeer::IsCurrentPending(const std::pair<uint64_t, uint64_t> &order) const {
  auto it = pending_.find(order.first);
  return it != pending_.end() && it->second.serial == order.second;
}

// Entries are created in order, so the expired ones lead the order list.
void RakPeer::ExpirePending(uint64_t nowMs) {
  while (!pendingOrder_.empty()) {
    auto oldest = pendingOrder_.front();
    if (IsCurrentPending(oldest)) {
      if (nowMs - pending_.find(oldest.first)->second.createdMs <= kPendingLimitMs) break;
      ForgetPending(oldest.first);
    }
    pendingOrder_.pop_front();
  }
}

bool RakPeer::HasFreeSlot() const {
  for (auto &s : slots_)
    if (!s->active) return true;
  return false;
}

void RakPeer::HandleOpenConnectionReply(const uint8_t *data, size_t length, const SystemAddress &sender) {
  for (size_t k = 0; k < attempts_.size(); k++) {
    if (attempts_[k].target != sender) continue;
    RakWire::Reader r(data, length);
    r.U8();
    r.MagicMatches();
    uint64_t serverGuid = r.Guid();
    SystemAddress external = r.Address();
    if (!r.ok()) return;
    ConnectAttempt a = attempts_[k];
    attempts_.erase(attempts_.begin() + k);
    if (FindSlotByAddress(sender) >= 0) return;
    int slot = TakeSlot(sender, serverGuid, clientProtocol_, ClampMtu(length), false);
    if (slot < 0) {
      uint8_t b = ID_CONNECTION_ATTEMPT_FAILED;
      PushOfflineNotice(sender, &b, 1);
      return;
    }
    RemoteSystem &s = *slots_[slot];
    s.mode = REQUESTED_CONNECTION;
    s.externalId = external;
    s.timeoutMs = a.timeoutMs;
    RakWire::ConnectionRequest q;
    q.guid = myGuid_.g;
    q.time = NowMs();
    q.password = a.password;
    std::vector<uint8_t> out;
    RakWire::WriteConnectionRequest(out, s.protocol, q);
    SendInternal(slot, out, IMMEDIATE_PRIORITY, RELIABLE, 0);
    return;
  }
}

void RakPeer::HandleOfflineRefusal(uint8_t id, const SystemAddress &sender) {
  for (size_t k = 0; k < attempts_.size(); k++) {
    if (attempts_[k].target != sender) continue;
    attempts_.erase(attempts_.begin() + k);
    PushOfflineNotice(sender, &id, 1);
    return;
  }
}

void RakPeer::HandlePong(const uint8_t *data, size_t length, const SystemAddress &sender) {
  std::vector<uint8_t> notice(data, data + 9);  // 28 and the echoed time
  notice.insert(notice.end(), data + 33, data + length);
  PushOfflineNotice(sender, notice.data(), notice.size());
}

void RakPeer::HandleOutOfBand(const uint8_t *data, size_t length, const SystemAddress &sender) {
  std::vector<uint8_t> notice;
  notice.push_back(length > 25 && data[25] == ID_ADVERTISE_SYSTEM ? ID_ADVERTISE_SYSTEM : ID_OUT_OF_BAND_INTERNAL);
  notice.insert(notice.end(), data + 25, data + length);
  PushOfflineNotice(sender, notice.data(), notice.size());
}

void RakPeer::UpdateConnectAttempts(uint64_t nowMs) {
  for (size_t k = 0; k < attempts_.size();) {
    ConnectAttempt &a = attempts_[k];
    if (nowMs < a.nextSendMs) {
      k++;
      continue;
    }
    if (a.sent > a.count) {
      SystemAddress target = a.target;
      attempts_.erase(attempts_.begin() + k);
      uint8_t b = ID_CONNECTION_ATTEMPT_FAILED;
      PushOfflineNotice(target, &b, 1);
      continue;
    }
    unsigned index = a.sent / (a.count / 3);
    if (index > 2) index = 2;
    std::vector<uint8_t> out;
    RakWire::WriteOpenConnectionRequest(out, (uint8_t)clientProtocol_, myGuid_.g, a.target,
                                        kMtuSizes[index] - RakWire::kUdpHeaderSize);
    SendToSocket(out, a.target);
    a.sent++;
    a.nextSendMs = nowMs + a.intervalMs;
    k++;
  }
}

// --- Connected messages ---

void RakPeer::HandleConnectedMessage(int i, ReceivedMessage &m) {
  RemoteSystem &s = *slots_[i];
  if (m.progressNotice) {
    PushNotice(i, m.data.data(), m.data.size());
    return;
  }
  const uint8_t *d = m.data.data();
  size_t n = m.data.size();
  if (n == 0) return;
  uint8_t id = d[0];
  if (s.mode == UNVERIFIED_SENDER) {
    // Only the connection request may open a connection; anything else
    // closes the slot. The address is not banned: it has proven nothing, and
    // may be someone else's.
    if (id == ID_CONNECTION_REQUEST) {
      HandleConnectionRequest(i, d, n);
      return;
    }
    CloseSlot(i, 0);
    return;
  }
  switch (id) {
    case ID_INTERNAL_PING: HandleInternalPing(i, d, n); return;
    case ID_CONNECTED_PONG: HandleConnectedPong(i, d, n); return;
    case ID_CONNECTION_REQUEST:
      // A repeat: answered once any secure exchange is done; the password
      // was checked the first time.
      if (!s.isIncoming || !s.secureDone) return;
      if (s.mode == CONNECTED || s.mode == HANDLING_CONNECTION_REQUEST ||
          s.mode == SET_ENCRYPTION_ON_MULTIPLE_16_BYTE_PACKET) {
        RakWire::ConnectionRequest q;
        if (RakWire::ReadConnectionRequest(d, n, s.protocol, &q)) SendAccepted(i, q.time);
      }
      return;
    case ID_SECURED_CONNECTION_RESPONSE: HandleSecuredResponse(i, d, n); return;
    case ID_SECURED_CONNECTION_CONFIRMATION: HandleSecuredConfirmation(i, d, n); return;
    case ID_CONNECTION_REQUEST_ACCEPTED: HandleConnectionAccepted(i, d, n); return;
    case ID_NEW_INCOMING_CONNECTION: HandleNewIncomingConnection(i, d, n); return;
    case ID_DISCONNECTION_NOTIFICATION: HandleDisconnectionNotification(i); return;
    case ID_INVALID_PASSWORD:
      // The server refused our password: tell the application and give up
      // at once rather than after the handshake time-out.
      if (!s.isIncoming && s.mode == REQUESTED_CONNECTION) {
        PushNotice(i, d, n, m.bits);
        CloseSlot(i, 0);
      }
      return;
    default: break;
  }
  if (id < ID_RPC || id == ID_RPC || id == ID_RPC_REPLY || IsLocalNoticeId(id)) return;
  PushNotice(i, d, n, m.bits);
}

void RakPeer::HandleConnectionRequest(int i, const uint8_t *d, size_t n) {
  RemoteSystem &s = *slots_[i];
  RakWire::ConnectionRequest q;
  if (!RakWire::ReadConnectionRequest(d, n, s.protocol, &q)) {
    CloseSlot(i, 0);
    return;
  }
  if (q.password != password_) {
    // ID_INVALID_PASSWORD as the library sends it: 9 bits, the id and the
    // low byte of our GUID.
    uint8_t refusal[2] = {ID_INVALID_PASSWORD, (uint8_t)myGuid_.g};
    SendInternalBits(i, refusal, 9, IMMEDIATE_PRIORITY, RELIABLE, 0);
    s.mode = DISCONNECT_ASAP_SILENTLY;
    return;
  }
  // Only plain handshakes get here: a secure one takes its slot at the
  // returned cookie, past the request (HandlePendingDatagram).
  s.mode = HANDLING_CONNECTION_REQUEST;
  s.secureDone = true;
  SendAccepted(i, q.time);
}

bool RakPeer::IsSecureFor(const SystemAddress &a) {
  if (!securityOn_ || !rsaKey_) return false;
  char ip[32];
  a.ToString(false, ip);
  return !securityExceptions_.IsBanned(ip, 0);
}

void RakPeer::CurrentCookie(const SystemAddress &a, uint8_t cookie[20], bool old) {
  RakCrypto::MakeCookie(a.binaryAddress, a.port, old ? oldCookieSecret_ : cookieSecret_, cookie);
}

// The own addresses 14 and 17 list: protocols 11 and 12 put 127.0.0.1 (with
// our port) first, as their releases do; protocol 13 leaves it out.
void RakPeer::OwnAddressesFor(int protocol, SystemAddress out[RakWire::kServerAddressCount]) const {
  unsigned n = 0;
  SystemAddress loopback(htonl(0x7F000001), GetBoundPort());
  if (protocol < 13 && GetBoundPort()) out[n++] = loopback;
  for (unsigned k = 0; k < RakWire::kServerAddressCount && n < RakWire::kServerAddressCount; k++)
    if (!(protocol < 13 && ownAddresses_[k] == loopback)) out[n++] = ownAddresses_[k];
  while (n < RakWire::kServerAddressCount) out[n++] = UNASSIGNED_SYSTEM_ADDRESS;
}

void RakPeer::SendAccepted(int i, uint64_t echoedTime) {
  RemoteSystem &s = *slots_[i];
  RakWire::ConnectionAccepted a;
  a.externalAddress = s.address;
  a.systemIndex = (uint16_t)i;
  OwnAddressesFor(s.protocol, a.ownAddresses);
  a.echoedTime = echoedTime;
  a.ownTime = NowMs();
  std::vector<uint8_t> out;
  RakWire::WriteConnectionRequestAccepted(out, s.protocol, a);
  SendInternal(i, out, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0);
}

void RakPeer::HandleSecuredResponse(int i, const uint8_t *d, size_t n) {
  RemoteSystem &s = *slots_[i];
  if (s.isIncoming || s.mode != REQUESTED_CONNECTION || s.cipher.HasKey()) return;
  uint8_t cookie[20], modulus[64];
  uint32_t e;
  if (!RakWire::ReadSecuredResponse(d, n, cookie, &e, modulus)) return;
  if (serverKey_) {
    uint8_t expected[64];
    serverKey_->ModulusBytes(expected);
    if (serverKey_->E() != e || memcmp(expected, modulus, 64) != 0) {
      uint8_t b = ID_RSA_PUBLIC_KEY_MISMATCH;
      CloseSlot(i, b);
      return;
    }
  }
  RakCrypto::RsaKey key;
  if (!key.SetPublic(e, modulus)) return;
  uint8_t m[64] = {0}, c[64];
  RakCrypto::RandomBytes(m, RakWire::kRandomBytes);
  if (!key.Encrypt(m, c)) return;
  uint8_t k[16];
  for (int b = 0; b < 16; b++) k[b] = cookie[b] ^ m[b];
  s.cipher.SetKey(k);
  s.layer->SetEncryptionAllowance(true);
  std::vector<uint8_t> out;
  RakWire::WriteSecuredConfirmation(out, s.protocol, cookie, c, NowMs());
  SendInternal(i, out, IMMEDIATE_PRIORITY, UNRELIABLE, 0);
}

void RakPeer::HandleSecuredConfirmation(int i, const uint8_t *d, size_t n) {
  RemoteSystem &s = *slots_[i];
  if (!s.isIncoming || s.mode != HANDLING_CONNECTION_REQUEST || !rsaKey_ || s.secureDone) return;
  uint8_t cookie[20], c[64], m[64];
  uint64_t time;
  if (!RakWire::ReadSecuredConfirmation(d, n, s.protocol, cookie, c, &time)) return;
  uint8_t expected[20];
  CurrentCookie(s.address, expected, false);
  if (memcmp(expected, cookie, 20) != 0) {
    CurrentCookie(s.address, expected, true);
    if (memcmp(expected, cookie, 20) != 0) return;
  }
  if (!rsaKey_->Decrypt(c, m)) return;
  uint8_t k[16];
  for (int b = 0; b < 16; b++) k[b] = cookie[b] ^ m[b];
  s.cipher.SetKey(k);
  s.secureDone = true;
  s.mode = SET_ENCRYPTION_ON_MULTIPLE_16_BYTE_PACKET;
  SendAccepted(i, time);  // in plaintext: the client switches on when it reads it
}

void RakPeer::HandleConnectionAccepted(int i, const uint8_t *d, size_t n) {
  RemoteSystem &s = *slots_[i];
  if (s.isIncoming || s.mode != REQUESTED_CONNECTION) return;
  RakWire::ConnectionAccepted a;
  if (!RakWire::ReadConnectionRequestAccepted(d, n, s.protocol, &a)) return;
  uint64_t now = NowMs();
  s.externalId = a.externalAddress;
  for (unsigned k = 0; k < RakWire::kServerAddressCount; k++) s.remoteInternal[k] = a.ownAddresses[k];
  if (RakWire::HandshakeHasTimes(s.protocol)) OnPingSample(s, a.echoedTime, a.ownTime, now);
  s.mode = CONNECTED;
  s.wasConnected = true;
  if (s.cipher.HasKey()) s.encryptionOn = true;
  PushNotice(i, d, n);

  RakWire::ConnectionAccepted reply;
  reply.externalAddress = s.address;
  SystemAddress local = GetBoundPort() ? SystemAddress(htonl(0x7F000001), GetBoundPort()) : UNASSIGNED_SYSTEM_ADDRESS;
  OwnAddressesFor(s.protocol, reply.ownAddresses);
  if (reply.ownAddresses[0] == UNASSIGNED_SYSTEM_ADDRESS) reply.ownAddresses[0] = local;
  reply.echoedTime = a.ownTime;
  reply.ownTime = now;
  std::vector<uint8_t> out;
  RakWire::WriteNewIncomingConnection(out, s.protocol, reply);
  SendInternal(i, out, IMMEDIATE_PRIORITY, RELIABLE_ORDERED, 0);
  SendPing(i, false);
  s.nextPingMs = now + 5000;
}

void RakPeer::HandleNewIncomingConnection(int i, const uint8_t *d, size_t n) {
  RemoteSystem &s = *slots_[i];
  // Only the handshake's own 17 counts; any other is dropped.
  if (!s.isIncoming || n <= RakWire::NewIncomingConnectionMinimum(s.protocol)) return;
  if (s.mode != HANDLING_CONNECTION_REQUEST && s.mode != SET_ENCRYPTION_ON_MULTIPLE_16_BYTE_PACKET) return;
  if (!s.secureDone) return;  // the secure exchange may not be skipped
  RakWire::ConnectionAccepted a;
  RakWire::ReadNewIncomingConnection(d, n, s.protocol, &a);
  uint64_t now = NowMs();
  s.externalId = a.externalAddress;
  for (unsigned k = 0; k < RakWire::kServerAddressCount; k++) s.remoteInternal[k] = a.ownAddresses[k];
  if (RakWire::HandshakeHasTimes(s.protocol)) OnPingSample(s, a.echoedTime, a.ownTime, now);
  s.mode = CONNECTED;
  s.wasConnected = true;
  SendPing(i, false);
  s.nextPingMs = now + 5000;
  PushNotice(i, d, n);
}

void RakPeer::HandleInternalPing(int i, const uint8_t *d, size_t n) {
  if (n != RakWire::kInternalPingLength) return;
  RakWire::Reader r(d + 1, 8);
  std::vector<uint8_t> out;
  RakWire::WriteConnectedPong(out, r.Time(), NowMs());
  SendInternal(i, out, IMMEDIATE_PRIORITY, UNRELIABLE, 0);
}

void RakPeer::HandleConnectedPong(int i, const uint8_t *d, size_t n) {
  if (n != RakWire::kConnectedPongLength) return;
  RakWire::Reader r(d + 1, 16);
  uint64_t sent = r.Time();
  uint64_t remote = r.Time();
  OnPingSample(*slots_[i], sent, remote, NowMs());
}

void RakPeer::HandleDisconnectionNotification(int i) {
  RemoteSystem &s = *slots_[i];
  if (s.mode == DISCONNECT_ON_NO_ACK) return;
  if (!s.wasConnected) {
    // Goodbye during the handshake: close without a notice.
    CloseSlot(i, 0);
    return;
  }
  s.mode = DISCONNECT_ON_NO_ACK;
}

void RakPeer::SendPing(int i, bool reliable) {
  std::vector<uint8_t> out;
  RakWire::WriteInternalPing(out, NowMs());
  SendInternal(i, out, IMMEDIATE_PRIORITY, reliable ? RELIABLE : UNRELIABLE, 0);
}

void RakPeer::OnPingSample(RemoteSystem &s, uint64_t sentTime, uint64_t remoteTime, uint64_t now) {
  uint64_t ping = sentTime > now ? 0 : now - sentTime;
  uint16_t old = s.samples[s.nextSample].ping;
  if (!(old == 0 || (ping < 1200 && ping < 3u * old))) return;
  PingSample &sample = s.samples[s.nextSample];
  sample.ping = (uint16_t)ping;
  sample.clockDifferential = remoteTime - (now / 2 + sentTime / 2);
  if (sample.ping < s.lowestPing) s.lowestPing = sample.ping;
  s.nextSample = (s.nextSample + 1) % 5;
  if (s.protocol >= 13 && s.layer) s.layer->SetRoundTripTime((uint32_t)ping);
}

uint64_t RakPeer::BestClockDifferential(const RemoteSystem &s) const {
  uint16_t best = 65535;
  uint64_t differential = 0;
  for (int k = 0; k < 5; k++) {
    if (s.samples[k].ping == 65535) break;
    if (s.samples[k].ping < best) {
      best = s.samples[k].ping;
      differential = s.samples[k].clockDifferential;
    }
  }
  return differential;
}
