// The network peer (see RakPeer.h): start-up, the application's calls, the
// network thread's receive path and update, and the slot table. The offline
// messages and the handshake are in RakPeerHandshake.cpp.
#include "RakPeer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <string.h>

#include <chrono>
#include <new>

#include "BitStream.h"
#include "MessageIdentifiers.h"
#include "PluginInterface2.h"
#include "RakSleep.h"

namespace {

// The tick: Update runs about every 10 ms.
constexpr uint64_t kUpdateIntervalUs = 10000;
constexpr uint64_t kCoalesceUs = 1000;
// An ACK waits for the next tick, but never longer than this.
constexpr uint64_t kAckDelayUs = 5000;
// Checked in PushOfflineNotice against the length of the whole packet queue.
constexpr size_t kMaxQueuedOfflineNotices = 4096;
constexpr uint64_t kPingIntervalMs = 5000;
constexpr uint64_t kHandshakeLimitMs = 10000;  // a slot taken by a handshake that never finishes
// Update replaces the current secret at this interval and keeps the one before it, so a secret
// stays stored for about two intervals.
constexpr uint64_t kCookieSecretLifeMs = 10000;

uint64_t NowMs() { return RakNet::GetTime(); }
uint64_t NowUs() { return RakNet::GetTimeUS(); }

// Tries the cheapest forms first: localhost, then a dotted address, then the system resolver. The
// resolver can block for a long time, so the callers run this before they take mutex_.
bool ResolveHost(const char *host, unsigned int *binaryAddress) {
  if (!host || !host[0]) return false;
  if (strncasecmp(host, "localhost", 9) == 0) {
    *binaryAddress = htonl(INADDR_LOOPBACK);
    return true;
  }
  in_addr a;
  if (inet_pton(AF_INET, host, &a) == 1) {
    *binaryAddress = a.s_addr;
    return true;
  }
  addrinfo hints, *res = nullptr;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
  *binaryAddress = ((sockaddr_in *)res->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(res);
  return true;
}

}  // namespace

RakPeer::RakPeer() {
  uint64_t g;
  // UINT64_MAX is drawn again, so a peer cannot end up with that value as its own GUID.
  do { RakCrypto::RandomBytes(&g, sizeof g); } while (g == UINT64_MAX);
  myGuid_ = RakNetGUID(g);
  RakCrypto::RandomBytes(cookieSecret_, sizeof cookieSecret_);
  // Both secrets start out equal, so the old one holds random bytes even before the first
  // rotation.
  memcpy(oldCookieSecret_, cookieSecret_, sizeof cookieSecret_);
}

// A block duration of zero closes without notifying the remote systems. The plug-ins are not owned
// here; they just lose their pointer to the peer that is going away.
RakPeer::~RakPeer() {
  Shutdown(0);
  for (PluginInterface2 *p : plugins_) p->SetRakPeerInterface(nullptr);
}

// --- Start-up and shutdown ---

bool RakPeer::Startup(unsigned short maxConnections, int, SocketDescriptor *descriptors, unsigned count, int) {
  // A running peer cannot be started again; it must go through Shutdown first.
  if (active_ || maxConnections == 0 || !descriptors || count == 0) return false;
  std::unique_ptr<RakSocketLayer> socket =
      socketFactory_ ? socketFactory_() : std::unique_ptr<RakSocketLayer>(new UdpSocketLayer);
  // Binding comes before any state is touched, so a port that is taken leaves the peer as it was.
  // Just the first descriptor is used.
  if (!socket || !socket->Bind(descriptors[0].hostAddress, descriptors[0].port)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a fixed key from InitializeSecurity, each start makes a new key pair.
    if (securityOn_ && !fixedKey_) {
      rsaKey_.reset(new RakCrypto::RsaKey);
      if (!rsaKey_->Generate()) return false;
    }
    socket_ = std::move(socket);
    slots_.clear();
    urgentSlots_.clear();
    ackDeadlines_.clear();
    // The table gets its full size here and keeps it until Shutdown, so a slot index stays in
    // range while the peer runs. Free slots hold an inactive RemoteSystem, not null.
    for (unsigned i = 0; i < maxConnections; i++) slots_.emplace_back(new RemoteSystem);
    attempts_.clear();
    pending_.clear();
    pendingOrder_.clear();
    pendingPerIp_.clear();
    // Our own interface addresses, as 14 and 17 list them.
    for (auto &a : ownAddresses_) a = UNASSIGNED_SYSTEM_ADDRESS;
    unsigned n = 0;
    // A socket bound to one address lists just that one. Bound to zero it listens on all
    // interfaces, so the interfaces are enumerated, up to the size of the list.
    if (socket_->BoundAddress() != 0) {
      ownAddresses_[n++] = SystemAddress(socket_->BoundAddress(), socket_->BoundPort());
    } else {
      ifaddrs *list = nullptr;
      if (getifaddrs(&list) == 0) {
        for (ifaddrs *i = list; i && n < RakWire::kServerAddressCount; i = i->ifa_next) {
          if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
          unsigned int a = ((sockaddr_in *)i->ifa_addr)->sin_addr.s_addr;
          // Loopback is left out because another machine cannot reach us by it.
          if (a == htonl(INADDR_LOOPBACK)) continue;
          ownAddresses_[n++] = SystemAddress(a, socket_->BoundPort());
        }
        freeifaddrs(list);
      }
    }
    cookieSecretExpiryMs_ = NowMs() + kCookieSecretLifeMs;
  }
  // Set before the thread starts, because the thread's loop ends as soon as it reads false.
  running_ = true;
  active_ = true;
  thread_ = std::thread(&RakPeer::RunNetworkThread, this);
  // Called without mutex_, which is not recursive: a plug-in may call back into methods that lock
  // it.
  for (PluginInterface2 *p : plugins_) p->OnStartup();
  return true;
}

// The keys are raw little-endian bytes, not C strings: 4 for e, 64 for n, 32 for each factor. With
// both factors the server key is fixed; without them security is still on and Startup generates a
// key. The public pair is the key of the server we connect to.
bool RakPeer::InitializeSecurity(const char *pubKeyE, const char *pubKeyN, const char *privKeyP, const char *privKeyQ) {
  if (active_) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  securityOn_ = true;
  fixedKey_ = false;
  serverKey_.reset();
  if (privKeyP && privKeyQ) {
    rsaKey_.reset(new RakCrypto::RsaKey);
    // Unusable factors switch security off again, so a later Startup does not quietly run with a
    // generated key.
    if (!rsaKey_->SetFactors((const uint8_t *)privKeyP, (const uint8_t *)privKeyQ)) {
      rsaKey_.reset();
      securityOn_ = false;
      return false;
    }
    fixedKey_ = true;
  }
  if (pubKeyE && pubKeyN) {
    uint32_t e;
    // Copied bytewise because the caller's pointer need not be aligned for a 32-bit read.
    memcpy(&e, pubKeyE, 4);
    serverKey_.reset(new RakCrypto::RsaKey);
    serverKey_->SetPublic(e, (const uint8_t *)pubKeyN);
  }
  return true;
}

void RakPeer::DisableSecurity() {
  if (active_) return;
  std::lock_guard<std::mutex> lock(mutex_);
  securityOn_ = false;
  rsaKey_.reset();
  serverKey_.reset();
  fixedKey_ = false;
}

void RakPeer::AddToSecurityExceptionList(const char *ip) { securityExceptions_.Add(ip, 0, 0); }
void RakPeer::RemoveFromSecurityExceptionList(const char *ip) { securityExceptions_.Remove(ip); }
bool RakPeer::IsInSecurityExceptionList(const char *ip) { return securityExceptions_.IsBanned(ip, 0); }

void RakPeer::SetMaximumIncomingConnections(unsigned short n) {
  std::lock_guard<std::mutex> lock(mutex_);
  maxIncoming_ = n;
}

unsigned short RakPeer::GetMaximumIncomingConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return maxIncoming_;
}

// Counts finished handshakes only: slots that are still connecting or already disconnecting are
// left out.
unsigned short RakPeer::NumberOfConnections() const {
  std::lock_guard<std::mutex> lock(mutex_);
  unsigned short n = 0;
  for (auto &s : slots_)
    if (s->active && s->mode == CONNECTED) n++;
  return n;
}

void RakPeer::SetIncomingPassword(const char *data, int length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!data || length <= 0)
    password_.clear();
  else
    password_.assign(data, std::min<size_t>((size_t)length, RakWire::kMaximumPassword));
}

// length is both input and output: the buffer's capacity goes in, the number of bytes copied comes
// out. A capacity of 4 with a 10-byte password copies 4 bytes. No terminator is added.
void RakPeer::GetIncomingPassword(char *data, int *length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!length) return;
  int n = std::min<int>(*length, (int)password_.size());
  if (data && n > 0) memcpy(data, password_.data(), n);
  *length = n;
}

bool RakPeer::Connect(const char *host, unsigned short port, const char *password, int passwordLength, unsigned,
                      unsigned attemptCount, unsigned intervalMs, RakNetTime timeoutTime) {
  // A true result means that the attempt is queued, not that the connection exists. The network
  // thread carries it on from UpdateConnectAttempts.
  if (!active_ || port == 0) return false;
  unsigned int address;
  if (!ResolveHost(host, &address)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  SystemAddress target(address, port);
  // An address can have one slot or one attempt at a time, so a second Connect to it is refused.
  if (FindSlotByAddress(target) >= 0) return false;
  for (auto &a : attempts_)
    if (a.target == target) return false;
  ConnectAttempt a;
  a.target = target;
  if (password && passwordLength > 0)
    a.password.assign(password, std::min<size_t>((size_t)passwordLength, RakWire::kMaximumPassword));
  // Fewer than three tries are raised to three.
  a.count = attemptCount < 3 ? 3 : attemptCount;
  a.intervalMs = intervalMs;
  // Zero lies before any present clock reading, so the first request is not held back by the
  // interval.
  a.nextSendMs = 0;
  a.timeoutMs = timeoutTime ? timeoutTime : defaultTimeoutMs_;
  attempts_.push_back(a);
  return true;
}

// Closes in a fixed order: notify the remotes and wait, tell the plug-ins, stop the thread, then
// clear the state it was using. Each step relies on the one before it.
void RakPeer::Shutdown(unsigned int blockDuration, unsigned char orderingChannel, PacketPriority priority) {
  if (!active_) return;
  if (blockDuration > 0) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (size_t i = 0; i < slots_.size(); i++) {
        RemoteSystem &s = *slots_[i];
        // Slots that are already disconnecting get no second notice.
        if (!s.active || s.mode == DISCONNECT_ASAP || s.mode == DISCONNECT_ASAP_SILENTLY) continue;
        uint8_t b = ID_DISCONNECTION_NOTIFICATION;
        s.layer->Send(&b, 8, priority, RELIABLE_ORDERED, orderingChannel, NowUs());
        s.mode = DISCONNECT_ASAP;
      }
    }
    // Wait (a bounded number of sleeps, whatever the clock does) until the
    // notices are delivered.
    for (unsigned waited = 0; waited < blockDuration; waited += 10) {
      // A layer is idle once nothing is left to send or be acknowledged, so the wait can end
      // early. The lock is dropped for each sleep, otherwise the network thread could not send the
      // notices.
      bool any = false;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto &s : slots_)
          if (s->active && !s->layer->IsOutgoingIdle()) any = true;
      }
      if (!any) break;
      RakSleep(10);
    }
  }
  // The plug-ins hear of the shutdown while the socket and the slots still exist.
  for (PluginInterface2 *p : plugins_) p->OnShutdown();
  // The flag is cleared before the wake-up; the other way round the thread could wake, still read
  // true and go back to waiting.
  running_ = false;
  if (socket_) socket_->Wake();
  // Joined without holding mutex_: the thread takes that lock itself, so waiting for it under the
  // lock would deadlock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = false;
  slots_.clear();
  urgentSlots_.clear();
  ackDeadlines_.clear();
  attempts_.clear();
  pending_.clear();
  pendingOrder_.clear();
  pendingPerIp_.clear();
  socket_.reset();
  // Where both locks are held, mutex_ is taken first and packetMutex_ second, as when a notice is
  // pushed under mutex_. The reverse order could deadlock.
  std::lock_guard<std::mutex> plock(packetMutex_);
  // Packets that were not fetched are freed here; those already handed out by Receive stay with
  // the application.
  for (Packet *p : packets_) DeallocatePacket(p);
  packets_.clear();
}

bool RakPeer::IsActive() const { return active_; }

// count is the capacity on entry and the number of connections on return. A null list just counts,
// without looking at the capacity.
bool RakPeer::GetConnectionList(SystemAddress *list, unsigned short *count) const {
  if (!count) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  unsigned short n = 0;
  for (auto &s : slots_) {
    if (!s->active || s->mode != CONNECTED) continue;
    if (list) {
      if (n >= *count) break;
      list[n] = s->address;
    }
    n++;
  }
  *count = n;
  return true;
}

// --- Sending and receiving ---

uint32_t RakPeer::Send(const RakNet::BitStream *bs, PacketPriority priority, PacketReliability reliability,
                       char channel, const AddressOrGUID target, bool broadcast, uint32_t receipt) {
  // A result of 0 means that nothing was sent; otherwise it is the receipt number, the caller's
  // own or the next from the counter.
  if (!bs) return 0;
  uint32_t bits = bs->GetNumberOfBitsUsed();
  if (bits == 0) return 0;
  // Sent with its exact bit length.
  std::lock_guard<std::mutex> lock(mutex_);
  // Checked under the lock because Shutdown clears the flag and the socket under the same lock;
  // the code below uses the socket.
  if (!active_) return 0;
  const uint8_t *data = (const uint8_t *)bs->GetData();
  uint32_t r = receipt ? receipt : nextReceipt_++;
  // The counter skips 0 when it wraps, since 0 is the failure result.
  if (nextReceipt_ == 0) nextReceipt_ = 1;
  bool undefined = target.rakNetGuid == UNASSIGNED_RAKNET_GUID && target.systemAddress == UNASSIGNED_SYSTEM_ADDRESS;
  if (!broadcast) {
    if (undefined) return 0;
    // The target is ourselves if it has our GUID, or our bound port together with loopback or the
    // bound address.
    if (target.rakNetGuid == myGuid_ || (target.systemAddress.port == GetBoundPort() &&
                                         (target.systemAddress.binaryAddress == htonl(INADDR_LOOPBACK) ||
                                          target.systemAddress.binaryAddress == socket_->BoundAddress()))) {
      // Addressed to ourselves: straight to our own application.
      Packet *p = AllocatePacket((bits + 7) / 8);
      // A partly used last byte is copied whole: 9 bits take 2 bytes, and bitSize keeps the exact
      // length.
      memcpy(p->data, data, (bits + 7) / 8);
      p->bitSize = bits;
      // With no sender address, Receive leaves a timestamp in this packet alone: it is already on
      // our clock.
      p->systemAddress = UNASSIGNED_SYSTEM_ADDRESS;
      p->guid = myGuid_;
      PushPacket(p);
      return r;
    }
    int i = FindSlot(target);
    if (i < 0) return 0;
    RemoteSystem &s = *slots_[i];
    if (s.mode == DISCONNECT_ASAP || s.mode == DISCONNECT_ASAP_SILENTLY || s.mode == DISCONNECT_ON_NO_ACK ||
        s.closeSilently)
      return 0;
    // A queue over its limit closes the connection instead of dropping one message, which would
    // leave a hole in a reliable stream.
    if (!PassesOutgoingLimit(i, bits)) {
      CloseForBudget(i);
      return 0;
    }
    SendInternalBits(i, data, bits, priority, reliability, channel);
    // The send may have grown the queue, so this slot's share is measured again before the total
    // is compared.
    Account(i);
    if (heldBytes_ > totalBudget_) EnforceTotalBudget();
    return r;
  }
  // In a broadcast the target is the one system to leave out. An undefined or unknown target gives
  // -1, which matches no slot.
  int except = undefined ? -1 : FindSlot(target);
  for (size_t i = 0; i < slots_.size(); i++) {
    if ((int)i == except || !slots_[i]->active || slots_[i]->closeSilently) continue;
    if (!PassesOutgoingLimit((int)i, bits)) {
      CloseForBudget((int)i);
      // A receiver that cannot keep up loses its own connection; the others still get the message.
      continue;
    }
    SendInternalBits((int)i, data, bits, priority, reliability, channel);
    Account((int)i);
  }
  if (heldBytes_ > totalBudget_) EnforceTotalBudget();
  return r;
}

uint32_t RakPeer::Send(const char *data, const int length, PacketPriority priority, PacketReliability reliability,
                       char channel, const AddressOrGUID target, bool broadcast, uint32_t receipt) {
  if (!data || length <= 0) return 0;
  RakNet::BitStream bs((unsigned char *)data, (unsigned)length, false);
  return Send(&bs, priority, reliability, channel, target, broadcast, receipt);
}

// Runs on the application's thread. Each call updates the plug-ins once, even with an empty queue,
// then takes packets until one is not consumed by a plug-in. The caller owns the returned packet
// and gives it back through DeallocatePacket.
Packet *RakPeer::Receive() {
  if (!active_) return nullptr;
  for (PluginInterface2 *p : plugins_) p->Update();
  for (;;) {
    Packet *p = nullptr;
    {
      // Held just for taking the packet off the queue, so plug-ins called below can push packets
      // themselves.
      std::lock_guard<std::mutex> lock(packetMutex_);
      if (packets_.empty()) return nullptr;
      p = packets_.front();
      packets_.pop_front();
    }
    // An empty packet has no message id to look at, so it is dropped here.
    if (p->length == 0) {
      DeallocatePacket(p);
      continue;
    }
    uint8_t id = p->data[0];
    // Nine bytes are the id and a 64-bit time.
    if (id == ID_TIMESTAMP && p->length >= 9 && p->systemAddress != UNASSIGNED_SYSTEM_ADDRESS) {
      // Move the sender's time onto our clock.
      uint64_t differential = 0;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        int i = FindSlotByAddress(p->systemAddress);
        // If the sender's slot is gone, the differential stays 0 and the time is passed on as
        // sent.
        if (i >= 0) differential = BestClockDifferential(*slots_[i]);
      }
      RakWire::Reader r(p->data + 1, 8);
      // The differential is their clock minus ours: a sent time of 5000 with a differential of
      // 3000 becomes 2000 here.
      uint64_t t = r.U64n() - differential;
      std::vector<uint8_t> bytes;
      RakWire::Writer(bytes).U64n(t);
      memcpy(p->data + 1, bytes.data(), 8);
    }
    // Connection events go to every plug-in before any plug-in sees the packet in OnReceive. One
    // that consumes the packet can thus not hide the event from the others.
    for (PluginInterface2 *plugin : plugins_) {
      if (id == ID_NEW_INCOMING_CONNECTION) plugin->OnNewConnection(p->systemAddress, p->guid, true);
      if (id == ID_CONNECTION_REQUEST_ACCEPTED) plugin->OnNewConnection(p->systemAddress, p->guid, false);
      if (id == ID_DISCONNECTION_NOTIFICATION)
        plugin->OnClosedConnection(p->systemAddress, p->guid, LCR_DISCONNECTION_NOTIFICATION);
      if (id == ID_CONNECTION_LOST) plugin->OnClosedConnection(p->systemAddress, p->guid, LCR_CONNECTION_LOST);
      if (id == ID_CONNECTION_ATTEMPT_FAILED)
        plugin->OnFailedConnectionAttempt(p->systemAddress, FCAR_CONNECTION_ATTEMPT_FAILED);
    }
    bool consumed = false;
    for (PluginInterface2 *plugin : plugins_) {
      PluginReceiveResult r = plugin->OnReceive(p);
      if (r == RR_STOP_PROCESSING_AND_DEALLOCATE) {
        DeallocatePacket(p);
        consumed = true;
        break;
      }
      // Here the plug-in keeps the packet and becomes responsible for freeing it, so it is neither
      // freed nor returned.
      if (r == RR_STOP_PROCESSING) {
        consumed = true;
        break;
      }
    }
    if (!consumed) return p;
  }
}

// Undoes either of two layouts. With deleteData set, packet and data are separate allocations;
// otherwise both lie in one char array, so the destructor is called by hand and the array is freed
// as chars.
void RakPeer::DeallocatePacket(Packet *p) {
  if (!p) return;
  if (p->deleteData) {
    delete[] p->data;
    delete p;
  } else {
    p->~Packet();
    delete[](unsigned char *) p;
  }
}

// A packet and its data in one allocation (deleteData false).
static Packet *AllocateCombinedPacket(size_t size) {
  // At least one data byte is reserved, so the data pointer stays inside the block even for size
  // 0.
  unsigned char *block = new unsigned char[sizeof(Packet) + (size ? size : 1)];
  Packet *p = new (block) Packet;
  p->data = block + sizeof(Packet);
  p->length = (unsigned)size;
  p->bitSize = (BitSize_t)size * 8;
  p->deleteData = false;
  return p;
}

Packet *RakPeer::AllocatePacket(unsigned size) {
  Packet *p = new Packet;
  p->data = new unsigned char[size ? size : 1];
  p->length = size;
  p->bitSize = size * 8;
  p->deleteData = true;
  p->systemAddress = UNASSIGNED_SYSTEM_ADDRESS;
  p->guid = UNASSIGNED_RAKNET_GUID;
  return p;
}

// A packet put at the head is the next one Receive takes. Only packetMutex_ is locked, so this may
// be called with mutex_ held.
void RakPeer::PushBackPacket(Packet *p, bool head) {
  if (!p) return;
  std::lock_guard<std::mutex> lock(packetMutex_);
  if (head)
    packets_.push_front(p);
  else
    packets_.push_back(p);
}

void RakPeer::PushPacket(Packet *p) { PushBackPacket(p, false); }

// This is the size of the slot table, so it is 0 while the peer is not running.
unsigned short RakPeer::GetMaximumNumberOfPeers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return (unsigned short)slots_.size();
}

// --- Connections ---

void RakPeer::CloseConnection(const AddressOrGUID target, bool notify, unsigned char channel, PacketPriority priority) {
  // A target without a slot may still be an attempt, which is just forgotten. A slot closed with
  // notification stays until the notice is acknowledged; one closed without it goes at the next
  // update.
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlot(target);
  if (i < 0) {
    // An attempt still in its offline phase is dropped.
    for (size_t k = 0; k < attempts_.size(); k++)
      if (attempts_[k].target == target.systemAddress) {
        attempts_.erase(attempts_.begin() + k);
        break;
      }
    return;
  }
  RemoteSystem &s = *slots_[i];
  // Already closing without notice: a second call must not push a second notice.
  if (s.closeSilently) return;
  if (notify) {
    if (s.mode == DISCONNECT_ASAP || s.mode == DISCONNECT_ASAP_SILENTLY) return;
    uint8_t b = ID_DISCONNECTION_NOTIFICATION;
    // Sent reliably and ordered, so it is not delivered ahead of earlier ordered messages on the
    // same channel.
    s.layer->Send(&b, 8, priority, RELIABLE_ORDERED, channel, NowUs());
    // From here UpdateSlot watches the queue and frees the slot once it is idle.
    s.mode = DISCONNECT_ASAP;
    return;
  }
  // Without notification: 20 at once (only for a finished handshake); the
  // slot is freed at the next update.
  if (s.mode == CONNECTED) {
    uint8_t b = ID_CONNECTION_LOST;
    PushNotice(i, &b, 1);
  }
  s.closeSilently = true;
}

bool RakPeer::IsConnected(const AddressOrGUID target, bool includeInProgress, bool includeDisconnecting) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlot(target);
  // An attempt has no GUID yet, so it can only be matched by address.
  if (i < 0) {
    if (includeInProgress)
      for (auto &a : attempts_)
        if (a.target == target.systemAddress) return true;
    return false;
  }
  const RemoteSystem &s = *slots_[i];
  // A slot waiting to be freed counts as gone, whatever its mode still says.
  if (s.closeSilently) return false;
  switch (s.mode) {
    case CONNECTED: return true;
    case DISCONNECT_ASAP:
    case DISCONNECT_ASAP_SILENTLY:
    case DISCONNECT_ON_NO_ACK: return includeDisconnecting;
    default: return includeInProgress;
  }
}

int RakPeer::GetIndexFromSystemAddress(const SystemAddress a) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return FindSlotByAddress(a);
}

SystemAddress RakPeer::GetSystemAddressFromIndex(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Closed slots keep their old address until they are reused, so the active flag has to be
  // checked as well.
  if (index < 0 || index >= (int)slots_.size() || !slots_[index]->active) return UNASSIGNED_SYSTEM_ADDRESS;
  return slots_[index]->address;
}

RakNetGUID RakPeer::GetGUIDFromIndex(int index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= (int)slots_.size() || !slots_[index]->active) return UNASSIGNED_RAKNET_GUID;
  return slots_[index]->guid;
}

const RakNetGUID &RakPeer::GetGuidFromSystemAddress(const SystemAddress input) const {
  // The unassigned address stands for this peer itself.
  if (input == UNASSIGNED_SYSTEM_ADDRESS) return myGuid_;
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlotByAddress(input);
  return i >= 0 ? slots_[i]->guid : UNASSIGNED_RAKNET_GUID;
}

SystemAddress RakPeer::GetSystemAddressFromGuid(const RakNetGUID input) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlotByGuid(input);
  return i >= 0 ? slots_[i]->address : UNASSIGNED_SYSTEM_ADDRESS;
}

SystemAddress RakPeer::GetInternalID(const SystemAddress target, const int index) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || index >= (int)RakWire::kServerAddressCount) return UNASSIGNED_SYSTEM_ADDRESS;
  // An unassigned target asks for our own addresses, as collected in Startup.
  if (target == UNASSIGNED_SYSTEM_ADDRESS) {
    if (!socket_) return UNASSIGNED_SYSTEM_ADDRESS;
    // If no interface was found, the first entry falls back to loopback with the bound port.
    if (index == 0 && ownAddresses_[0] == UNASSIGNED_SYSTEM_ADDRESS)
      return SystemAddress(htonl(INADDR_LOOPBACK), socket_->BoundPort());
    return ownAddresses_[index];
  }
  int i = FindSlotByAddress(target);
  return i >= 0 ? slots_[i]->remoteInternal[index] : UNASSIGNED_SYSTEM_ADDRESS;
}

SystemAddress RakPeer::GetExternalID(const SystemAddress target) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlotByAddress(target);
  return i >= 0 ? slots_[i]->externalId : UNASSIGNED_SYSTEM_ADDRESS;
}

void RakPeer::SetTimeoutTime(RakNetTime ms, const SystemAddress target) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Without a target the value becomes the default for new slots and replaces the time-out of
  // every existing one, including those set singly before.
  if (target == UNASSIGNED_SYSTEM_ADDRESS) {
    defaultTimeoutMs_ = ms;
    for (auto &s : slots_) s->timeoutMs = ms;
    return;
  }
  int i = FindSlotByAddress(target);
  if (i >= 0) slots_[i]->timeoutMs = ms;
}

// An unassigned or unknown target gets the largest MTU, not an error value.
int RakPeer::GetMTUSize(const SystemAddress target) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (target != UNASSIGNED_SYSTEM_ADDRESS) {
    int i = FindSlotByAddress(target);
    if (i >= 0) return (int)slots_[i]->mtu;
  }
  return (int)RakWire::kMaximumMtu;
}

// --- Ban list ---

void RakPeer::AddToBanList(const char *ip, RakNetTime ms) { banList_.Add(ip, ms, NowMs()); }
void RakPeer::RemoveFromBanList(const char *ip) { banList_.Remove(ip); }
void RakPeer::ClearBanList() { banList_.Clear(); }
bool RakPeer::IsBanned(const char *ip) { return banList_.IsBanned(ip, NowMs()); }

// --- Pings ---

void RakPeer::Ping(const SystemAddress target) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlotByAddress(target);
  // No slot, no ping: this form needs a connection. The overload with a host works without one.
  if (i < 0) return;
  ConnectMode m = slots_[i]->mode;
  if (m == DISCONNECT_ASAP || m == DISCONNECT_ASAP_SILENTLY || m == DISCONNECT_ON_NO_ACK) return;
  SendPing(i, false);
}

bool RakPeer::Ping(const char *host, unsigned short port, bool onlyOpen, unsigned) {
  unsigned int address;
  // A true result says that the ping was handed on, not that anyone answered. The name is resolved
  // before the lock, as in Connect.
  if (!active_ || !ResolveHost(host, &address)) return false;
  std::vector<uint8_t> out;
  RakWire::WriteUnconnectedPing(out, onlyOpen, NowMs());
  std::lock_guard<std::mutex> lock(mutex_);
  SendToSocket(out, SystemAddress(address, port));
  return true;
}

int RakPeer::GetAveragePing(const AddressOrGUID target) {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlot(target);
  if (i < 0) return -1;
  const RemoteSystem &s = *slots_[i];
  int sum = 0, n = 0;
  for (int k = 0; k < 5; k++) {
    // 65535 marks a sample that has not been measured, and samples fill from the front, so the
    // first one ends the sum. Samples 40, 60, 65535 give 50.
    if (s.samples[k].ping == 65535) break;
    sum += s.samples[k].ping;
    n++;
  }
  return n ? sum / n : -1;
}

int RakPeer::GetLastPing(const AddressOrGUID target) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlot(target);
  if (i < 0) return -1;
  const RemoteSystem &s = *slots_[i];
  // nextSample is where the next result goes, so the latest one is a step back in the ring of
  // five: adding 4 turns 0 into 4 and 3 into 2.
  return s.samples[(s.nextSample + 4) % 5].ping;
}

int RakPeer::GetLowestPing(const AddressOrGUID target) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int i = FindSlot(target);
  return i < 0 ? -1 : slots_[i]->lowestPing;
}

void RakPeer::SetOccasionalPing(bool doPing) {
  std::lock_guard<std::mutex> lock(mutex_);
  occasionalPing_ = doPing;
}

void RakPeer::SetOfflinePingResponse(const char *data, unsigned int length) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!data) length = 0;
  // A null pointer clears the response; a longer one is cut at the maximum.
  offlinePingResponse_.assign(data ? data : "", std::min<unsigned>(length, RakWire::kMaximumOfflineResponse));
}

// --- Plug-ins and settings ---

void RakPeer::AttachPlugin(PluginInterface2 *plugin) {
  if (!plugin) return;
  for (PluginInterface2 *p : plugins_)
    if (p == plugin) return;
  // The list holds plain pointers: a plug-in must be detached before it is destroyed.
  plugins_.push_back(plugin);
  // The pointer is set first so that OnAttach can already use the peer.
  plugin->SetRakPeerInterface(this);
  plugin->OnAttach();
  // A plug-in attached to a running peer gets the start-up call it missed.
  if (active_) plugin->OnStartup();
}

void RakPeer::DetachPlugin(PluginInterface2 *plugin) {
  for (size_t i = 0; i < plugins_.size(); i++) {
    if (plugins_[i] != plugin) continue;
    // Taken off the list before OnDetach, so that no later loop calls it; the peer pointer is
    // cleared last, which lets OnDetach still use it.
    plugins_.erase(plugins_.begin() + i);
    plugin->OnDetach();
    plugin->SetRakPeerInterface(nullptr);
    return;
  }
}

void RakPeer::SetSplitMessageProgressInterval(int interval) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The value is kept for slots taken later and also given to the layers that exist now. Free
  // slots have no layer, hence the test below.
  splitProgressInterval_ = interval < 0 ? 0 : interval;
  for (auto &s : slots_)
    if (s->layer) s->layer->SetSplitProgressInterval(splitProgressInterval_);
}

void RakPeer::SetUnreliableTimeout(RakNetTime ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  unreliableTimeoutMs_ = ms;
  for (auto &s : slots_)
    if (s->layer) s->layer->SetUnreliableTimeout(ms);
}

void RakPeer::SetRawDatagramHandler(RawDatagramHandler handler, void *userData) {
  // The data is stored before the handler because the network thread loads the handler first: when
  // it sees the new handler, the matching data is already there.
  rawHandlerData_ = userData;
  rawHandler_ = handler;
}

// Goes straight to the socket, past the reliability layer and the encryption.
bool RakPeer::SendRawDatagram(const char *data, unsigned int length, const SystemAddress target) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!socket_ || !data || length == 0) return false;
  return socket_->SendTo(data, length, target);
}

void RakPeer::SetReliabilityLimits(const ReliabilityLimits &limits) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Slots receive their limits when they are taken, so existing layers keep the old ones. The
  // outgoing queue limit is read from here on each send and therefore applies to all slots at
  // once.
  limits_ = limits;
}

void RakPeer::SetConnectionLimits(const ConnectionLimits &c) {
  // The piece count follows from the message size: 1,000,000 bytes allow 2001 pieces.
  std::lock_guard<std::mutex> lock(mutex_);
  // The smallest piece a library sender makes is about 500 bytes (MTU 576);
  // the count bound lets such a sender reach the byte bound.
  limits_.maxSplitCount = c.maxIncomingMessageBytes / 500 + 1;
  limits_.maxMessageBytes = c.maxIncomingMessageBytes;
  limits_.maxHeldBytes = c.maxHeldIncomingBytes;
  limits_.maxQueuedBytes = c.maxQueuedOutgoingBytes;
  totalBudget_ = c.maxTotalBytes;
}

void RakPeer::SetSocketLayerFactory(std::function<std::unique_ptr<RakSocketLayer>()> factory) {
  // Read by Startup, so a running peer keeps the socket it has.
  socketFactory_ = std::move(factory);
}

void RakPeer::SetClientProtocol(int protocol) {
  // Values outside 11 to 13 are ignored and the earlier choice stays.
  if (protocol >= 11 && protocol <= 13) clientProtocol_ = protocol;
}

unsigned short RakPeer::GetBoundPort() const { return socket_ ? socket_->BoundPort() : 0; }

// Handles one datagram and then runs a full update on the calling thread, without waiting for a
// tick.
void RakPeer::ProcessDatagramForTesting(const char *data, unsigned length, SystemAddress sender) {
  HandleDatagram((const uint8_t *)data, length, sender);
  Update();
}

void RakPeer::UpdateForTesting() { Update(); }

// --- The network thread ---

void RakPeer::RunNetworkThread() {
  std::vector<char> buffer(RakWire::kMaximumDatagram + 16);
  // The tick is measured on two clocks, the steady clock and NowUs, and is due as soon as either
  // has advanced 10 ms.
  auto lastUpdate = std::chrono::steady_clock::now();
  uint64_t lastUpdateUs = NowUs();
  while (running_) {
    // Wait for datagrams until the next tick, or the first ACK that is due
    // before it.
    auto real = std::chrono::steady_clock::now();
    uint64_t sinceUs = (uint64_t)std::chrono::duration_cast<std::chrono::microseconds>(real - lastUpdate).count();
    // With 3000 microseconds gone since the last update, 7000 are left to wait. An update that is
    // overdue gives 0, which avoids an underflow.
    uint64_t waitUs = sinceUs >= kUpdateIntervalUs ? 0 : kUpdateIntervalUs - sinceUs;
    waitUs = std::min(waitUs, UntilFirstAckDeadlineUs());
    SystemAddress sender;
    // The wait is rounded up to whole milliseconds: 1 microsecond becomes 1 ms. Rounding down
    // would turn short waits into zero and make the loop spin.
    int n = socket_->ReceiveFrom(buffer.data(), RakWire::kMaximumDatagram, &sender, (unsigned)((waitUs + 999) / 1000));
    // Drain what is waiting (a bounded batch) before any update.
    int handled = 0;
    // The bound of 256 keeps a constant flood of datagrams from holding off the update.
    for (; n > 0 && handled < 256 && running_; handled++) {
      HandleDatagram((const uint8_t *)buffer.data(), (size_t)n, sender);
      // Nothing is read after the last datagram of a batch: the loop would end before handling it,
      // and it would be lost.
      if (handled + 1 < 256) n = socket_->ReceiveFrom(buffer.data(), RakWire::kMaximumDatagram, &sender, 0);
    }
    real = std::chrono::steady_clock::now();
    uint64_t nowUs = NowUs();
    if (real - lastUpdate >= std::chrono::microseconds(kUpdateIntervalUs) ||
        nowUs - lastUpdateUs >= kUpdateIntervalUs) {
      Update();
      lastUpdate = real;
      lastUpdateUs = nowUs;
    } else if (!UpdateUrgentSlots() && handled > 0) {
      // Nothing to answer at once: let datagrams gather for a moment rather
      // than waking for each one, so a busy peer reads them in batches.
      uint64_t napUs = std::min<uint64_t>(kCoalesceUs, UntilFirstAckDeadlineUs());
      // The nap is at most 1 ms and ends no later than the first ACK is due.
      if (napUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(napUs));
    }
  }
}

// Entries are appended with the same delay added to the current time, so the front one is the
// earliest and no search is needed. With none waiting, the maximum value leaves the caller's own
// wait unchanged.
uint64_t RakPeer::UntilFirstAckDeadlineUs() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (ackDeadlines_.empty()) return UINT64_MAX;
  uint64_t now = NowUs(), due = ackDeadlines_.front().first;
  return due > now ? due - now : 0;
}

// Takes a datagram through the ban list, the raw handler and the offline check, then to its slot
// or a pending handshake. For a slot it is decrypted if need be, split into messages by the
// reliability layer, and counted against the budget before the messages are handled.
void RakPeer::HandleDatagram(const uint8_t *data, size_t length, const SystemAddress &sender) {
  // Our own wake-up datagram is no one's business.
  if (socket_ && sender.port == socket_->BoundPort() &&
      (sender.binaryAddress == socket_->BoundAddress() || sender.binaryAddress == htonl(INADDR_LOOPBACK)))
    return;
  // The ban list first, for every datagram (the address is only written out
  // when there is a list to look it up in).
  if (!banList_.Empty()) {
    char ip[32];
    sender.ToString(false, ip);
    if (banList_.IsBanned(ip, NowMs())) {
      std::vector<uint8_t> out;
      RakWire::WriteOfflineRefusal(out, ID_CONNECTION_BANNED, myGuid_.g);
      // The ban check runs before the main lock below is taken, so the send needs its own.
      std::lock_guard<std::mutex> lock(mutex_);
      SendToSocket(out, sender);
      return;
    }
  }
  // The handler runs before mutex_ is taken, so it can call SendRawDatagram. It sees the bytes as
  // they came in, still encrypted.
  if (RawDatagramHandler h = rawHandler_.load())
    h(sender, (const char *)data, (unsigned)length, socket_ ? socket_->Descriptor() : -1, rawHandlerData_.load());

  std::lock_guard<std::mutex> lock(mutex_);
  // Tested before the slot lookup, so an offline message is treated as one even from an address
  // that has a slot.
  if (RakWire::IsOfflineMessage(data, length)) {
    HandleOffline(data, length, sender);
    return;
  }
  int i = FindSlotByAddress(sender);
  if (i < 0) {
    // A sender without a slot may still be in a pending handshake; otherwise the datagram is
    // dropped without an answer.
    auto pending = pending_.find(PendingKey(sender));
    if (pending != pending_.end()) HandlePendingDatagram(pending->second, data, length);
    return;
  }
  RemoteSystem &s = *slots_[i];
  if (s.closeSilently) return;
  // A rejected datagram is reported, unless it looks like a stray offline
  // message (the library's own exceptions).
  uint8_t first = data[0];
  bool report = first != ID_CONNECTION_BANNED && first != ID_OPEN_CONNECTION_REQUEST &&
                first != ID_OPEN_CONNECTION_REPLY && first != ID_CONNECTION_ATTEMPT_FAILED &&
                first != ID_IP_RECENTLY_CONNECTED && first != ID_INCOMPATIBLE_PROTOCOL_VERSION;
  std::vector<uint8_t> plain;
  if (s.encryptionOn) {
    if (!s.cipher.Decrypt(data, length, plain)) {
      uint8_t b = ID_MODIFIED_PACKET;
      if (report) PushNotice(i, &b, 1);
      return;
    }
    // From here data points into plain, which therefore has to live until the layer has read the
    // datagram.
    data = plain.data();
    length = plain.size();
  } else if (s.mode == SET_ENCRYPTION_ON_MULTIPLE_16_BYTE_PACKET && length % 16 == 0 && s.cipher.HasKey()) {
    // The client's first encrypted datagram switches encryption on.
    if (s.cipher.Decrypt(data, length, plain)) {
      // Set only after a successful decryption. If that fails, the datagram is passed on unchanged
      // and the slot stays in plain mode.
      s.encryptionOn = true;
      data = plain.data();
      length = plain.size();
    }
  }
  std::vector<ReceivedMessage> messages;
  // Remembered so that the end of this method can tell whether this datagram brought the first
  // waiting ACK.
  bool hadAcks = s.layer->HasPromptAcks();
  ReliabilityLayer::Result r = s.layer->HandleDatagram(data, length, NowUs(), messages);
  if (r == ReliabilityLayer::kBroken && report) {
    uint8_t b = ID_MODIFIED_PACKET;
    PushNotice(i, &b, 1);
  }
  if (s.layer->BrokeLimits()) {
    // What the datagram delivered is still handled, then the connection goes.
    for (ReceivedMessage &m : messages) {
      // A message can close its own connection, so the slot is checked again before each one; what
      // follows is dropped.
      if (!slots_[i]->active || slots_[i]->closeSilently) break;
      HandleConnectedMessage(i, m);
    }
    if (slots_[i]->active && !slots_[i]->closeSilently) CloseForBudget(i);
    return;
  }
  Account(i);
  // Enforcing the total may close this very slot, which the loop below then notices.
  if (heldBytes_ > totalBudget_) EnforceTotalBudget();
  for (ReceivedMessage &m : messages) {
    if (!slots_[i]->active || slots_[i]->closeSilently) break;
    HandleConnectedMessage(i, m);
  }
  // The slot is looked up afresh because handling the messages may have closed it and released its
  // layer.
  RemoteSystem &after = *slots_[i];
  if (!after.active || !after.layer) return;
  // The flag keeps a slot from entering the list twice.
  if (after.layer->WantsUpdateNow() && !after.urgent) {
    after.urgent = true;
    urgentSlots_.push_back(i);
  } else if (!hadAcks && after.layer->HasPromptAcks()) {
    // A deadline is added only when ACKs go from none to some, so the first one sets the time for
    // those that join it.
    ackDeadlines_.emplace_back(NowUs() + kAckDelayUs, i);
  }
}

// Serves what cannot wait for the tick: slots flagged as urgent get a full flush, overdue ACKs go
// out alone. Returns false when there was nothing to do, which allows the network thread its nap.
bool RakPeer::UpdateUrgentSlots() {
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t nowUs = NowUs();
  bool acksDue = !ackDeadlines_.empty() && ackDeadlines_.front().first <= nowUs;
  if (urgentSlots_.empty() && !acksDue) return false;
  if (socket_) socket_->BeginBatch();
  for (int i : urgentSlots_) {
    RemoteSystem &s = *slots_[i];
    if (!s.urgent) continue;
    s.urgent = false;
    if (s.active && s.layer && !s.closeSilently) FlushSlot(i, nowUs);
  }
  urgentSlots_.clear();
  // ACKs whose wait is over go out alone; the slot's messages keep the tick.
  while (!ackDeadlines_.empty() && ackDeadlines_.front().first <= nowUs) {
    // The deadline may be stale: the slot may have closed since, or an urgent flush may have sent
    // the ACKs already. The tests below cover both.
    RemoteSystem &s = *slots_[ackDeadlines_.front().second];
    ackDeadlines_.pop_front();
    if (s.active && s.layer && !s.closeSilently && s.layer->HasPromptAcks()) FlushSlot(s, nowUs, true);
  }
  lock.unlock();
  if (socket_) socket_->EndBatch();  // the system calls, after the lock
  return true;
}

// One tick: rotate the cookie secret, advance attempts and pending handshakes, settle the memory
// budget, then update each active slot. The budget comes first so that slots it closes are freed
// in the same tick.
void RakPeer::Update() {
  std::unique_lock<std::mutex> lock(mutex_);
  uint64_t nowMs = NowMs(), nowUs = NowUs();
  if (nowMs >= cookieSecretExpiryMs_) {
    memcpy(oldCookieSecret_, cookieSecret_, sizeof cookieSecret_);
    RakCrypto::RandomBytes(cookieSecret_, sizeof cookieSecret_);
    cookieSecretExpiryMs_ = nowMs + kCookieSecretLifeMs;
  }
  UpdateConnectAttempts(nowMs);
  ExpirePending(nowMs);
  // Layers change what they hold between calls, for example when ACKs arrive, so each share is
  // measured again before the total is judged.
  for (size_t i = 0; i < slots_.size(); i++)
    if (slots_[i]->active && !slots_[i]->closeSilently) Account((int)i);
  if (heldBytes_ > totalBudget_) EnforceTotalBudget();
  // Flags and list are cleared together; a flag left set would keep its slot off the urgent list
  // from then on.
  for (int i : urgentSlots_) slots_[i]->urgent = false;
  urgentSlots_.clear();
  ackDeadlines_.clear();  // this update sends every pending ACK
  // The datagrams of all slots go out together, and after the lock is
  // released: the application's sends need not wait on the system calls.
  if (socket_) socket_->BeginBatch();
  for (size_t i = 0; i < slots_.size(); i++)
    if (slots_[i]->active) UpdateSlot((int)i, nowMs, nowUs);
  lock.unlock();
  if (socket_) socket_->EndBatch();
}

// Decides whether the slot is closed, timed out or still alive, does what its mode calls for and
// flushes it. After a CloseSlot the method must return at once, since the layer is gone.
void RakPeer::UpdateSlot(int i, uint64_t nowMs, uint64_t nowUs) {
  RemoteSystem &s = *slots_[i];
  if (s.closeSilently) {
    // No notice here: whoever set the flag has already pushed one if it was due.
    CloseSlot(i, 0);
    return;
  }
  ReliabilityLayer &layer = *s.layer;
  // Dead connection: something reliable waits for an ACK, and nothing has
  // come from the peer for the time-out, or none of it has been acknowledged
  // for the time-out (a peer that keeps sending but never acknowledges would
  // otherwise make us queue for it without end).
  uint64_t silentMs = nowUs > layer.LastReceiveUs() ? (nowUs - layer.LastReceiveUs()) / 1000 : 0;
  // A time stamp later than nowUs counts as 0; a plain unsigned subtraction would give a huge
  // value and close a live connection.
  uint64_t unackedMs = nowUs > layer.UnackedSinceUs() ? (nowUs - layer.UnackedSinceUs()) / 1000 : 0;
  // Silence alone does not close a slot: something reliable must be waiting for its ACK. The
  // keep-alive ping below makes sure that this happens on a quiet connection.
  if (layer.HasUnackedReliable() && (silentMs > s.timeoutMs || unackedMs > s.timeoutMs)) {
    // Stays 0 for an incoming handshake, which the application has not been told of.
    uint8_t notice = 0;
    if (s.mode == CONNECTED) notice = ID_CONNECTION_LOST;
    if (s.mode == DISCONNECT_ASAP || s.mode == DISCONNECT_ON_NO_ACK) notice = ID_DISCONNECTION_NOTIFICATION;
    if (s.mode == REQUESTED_CONNECTION) notice = ID_CONNECTION_ATTEMPT_FAILED;
    CloseSlot(i, notice);
    return;
  }
  switch (s.mode) {
    case UNVERIFIED_SENDER:
    case HANDLING_CONNECTION_REQUEST:
    case SET_ENCRYPTION_ON_MULTIPLE_16_BYTE_PACKET:
      // Measured from when the slot was taken, so a sender cannot extend its handshake by sending
      // more.
      if (nowMs - s.connectTimeMs > kHandshakeLimitMs) {
        CloseSlot(i, 0);
        return;
      }
      break;
    case REQUESTED_CONNECTION:
      if (nowMs - s.connectTimeMs > kHandshakeLimitMs) {
        // We asked for this connection, so unlike above the application is told that it failed.
        CloseSlot(i, ID_CONNECTION_ATTEMPT_FAILED);
        return;
      }
      break;
    case DISCONNECT_ASAP:
    case DISCONNECT_ASAP_SILENTLY:
      // A refused handshake (wrong password) keeps the handshake's limit: a
      // sender that never acknowledges the refusal but keeps sending would
      // otherwise hold the slot for good.
      if (s.mode == DISCONNECT_ASAP_SILENTLY && !s.wasConnected && s.isIncoming &&
          nowMs - s.connectTimeMs > kHandshakeLimitMs) {
        CloseSlot(i, 0);
        return;
      }
      // Idle means that the remote system has acknowledged all we had queued, including the
      // notice.
      if (layer.IsOutgoingIdle()) {
        CloseSlot(i, s.mode == DISCONNECT_ASAP ? ID_DISCONNECTION_NOTIFICATION : 0);
        return;
      }
      break;
    case DISCONNECT_ON_NO_ACK:
      // While ACKs are pending, the slot goes on to the flush at the end and is looked at again in
      // the next update. Once none is left, it is flushed one last time and closed.
      if (!layer.HasPendingAcks()) {
        // Our ACK of their notice goes out in this update; close after it.
        FlushSlot(i, nowUs);
        CloseSlot(i, ID_DISCONNECTION_NOTIFICATION);
        return;
      }
      break;
    case CONNECTED:
      // Even with occasional pings off, pings go out every 5 seconds until the first one has been
      // measured.
      if ((occasionalPing_ || s.samples[(s.nextSample + 4) % 5].ping == 65535) && nowMs >= s.nextPingMs) {
        SendPing(i, false);
        s.nextPingMs = nowMs + kPingIntervalMs;
      }
      // Keep-alive: a reliable ping after half the time-out without
      // reliable traffic, so that a dead peer is noticed.
      if ((nowUs - layer.LastReliableSendUs()) / 1000 > s.timeoutMs / 2 && !layer.HasUnackedReliable())
        SendPing(i, true);
      break;
    default: break;
  }
  // Comes after the switch so that a ping queued there leaves in this same update.
  FlushSlot(i, nowUs);
}

void RakPeer::FlushSlot(int i, uint64_t nowUs) { FlushSlot(*slots_[i], nowUs, false); }

// Lets the layer write its datagrams into scratch_, then sends each one, sealed first if
// encryption is on. scratch_ and sealed_ are shared by all slots to reuse their memory, so mutex_
// must be held.
void RakPeer::FlushSlot(RemoteSystem &s, uint64_t nowUs, bool acksOnly) {
  scratch_.count = 0;
  if (acksOnly)
    s.layer->UpdateAcks(scratch_);
  else
    s.layer->Update(nowUs, scratch_);
  for (size_t k = 0; k < scratch_.count; k++) {
    const std::vector<uint8_t> &d = scratch_.buffers[k];
    if (s.encryptionOn) {
      // sealed_ is overwritten by the next datagram, so the socket layer must not keep a pointer
      // to it, even within a batch.
      s.cipher.Encrypt(d.data(), d.size(), sealed_);
      SendToSocket(sealed_, s.address);
    } else {
      SendToSocket(d, s.address);
    }
  }
}

void RakPeer::SendToSocket(const std::vector<uint8_t> &data, const SystemAddress &target) {
  if (socket_ && !data.empty()) socket_->SendTo((const char *)data.data(), (unsigned)data.size(), target);
}

// --- Slots ---

int RakPeer::FindSlotByAddress(const SystemAddress &a) const {
  if (a == UNASSIGNED_SYSTEM_ADDRESS) return -1;
  // The system index is a hint, checked against the stored address.
  if (a.systemIndex < slots_.size() && slots_[a.systemIndex]->active && slots_[a.systemIndex]->address == a)
    return a.systemIndex;
  // A missing or outdated index costs a scan but does not change the result.
  for (size_t i = 0; i < slots_.size(); i++)
    if (slots_[i]->active && slots_[i]->address == a) return (int)i;
  return -1;
}

int RakPeer::FindSlotByGuid(const RakNetGUID &g) const {
  if (g == UNASSIGNED_RAKNET_GUID) return -1;
  if (g.systemIndex < slots_.size() && slots_[g.systemIndex]->active && slots_[g.systemIndex]->guid == g)
    return g.systemIndex;
  for (size_t i = 0; i < slots_.size(); i++)
    if (slots_[i]->active && slots_[i]->guid == g) return (int)i;
  return -1;
}

int RakPeer::FindSlot(const AddressOrGUID &t) const {
  // A GUID decides alone: if it is not found, the address is not tried.
  if (t.rakNetGuid != UNASSIGNED_RAKNET_GUID) return FindSlotByGuid(t.rakNetGuid);
  return FindSlotByAddress(t.systemAddress);
}

// Takes the first free slot and returns its index, or -1 when the table is full. The caller must
// hold mutex_.
int RakPeer::TakeSlot(const SystemAddress &address, uint64_t guid, int protocol, unsigned mtu, bool incoming) {
  for (size_t i = 0; i < slots_.size(); i++) {
    if (slots_[i]->active) continue;
    // A new object clears out whatever the previous connection left. References to the old one
    // become invalid here.
    slots_[i].reset(new RemoteSystem);
    RemoteSystem &s = *slots_[i];
    s.active = true;
    s.address = address;
    // Writing the index into the address and the GUID lets later lookups with them hit the slot
    // directly.
    s.address.systemIndex = (SystemIndex)i;
    s.guid = RakNetGUID(guid);
    s.guid.systemIndex = (SystemIndex)i;
    s.protocol = protocol;
    s.mtu = mtu;
    s.isIncoming = incoming;
    s.connectTimeMs = NowMs();
    s.timeoutMs = defaultTimeoutMs_;
    s.layer.reset(new ReliabilityLayer(protocol, mtu, NowUs()));
    // The limits and settings are copied into the layer now.
    s.layer->SetLimits(limits_);
    s.layer->SetSplitProgressInterval(splitProgressInterval_);
    s.layer->SetUnreliableTimeout(unreliableTimeoutMs_);
    return (int)i;
  }
  return -1;
}

void RakPeer::CloseSlot(int i, uint8_t noticeId) {
  // Pushed before the slot is cleared, since the notice takes its address and GUID from it. An id
  // of 0 closes without telling the application.
  if (noticeId) PushNotice(i, &noticeId, 1);
  RemoteSystem &s = *slots_[i];
  heldBytes_ -= s.accounted;
  // Zeroed along with the subtraction, so the same bytes cannot be taken off the total twice.
  s.accounted = 0;
  s.active = false;
  s.layer.reset();
}

// --- Memory bounds ---

void RakPeer::Account(int i) {
  // The slot must have a layer, so this is called for active slots only.
  RemoteSystem &s = *slots_[i];
  size_t now = s.layer->HeldIncomingBytes() + s.layer->QueuedOutgoingBytes();
  // Replaces the slot's old share in the total: 5000 held with a share going from 1000 to 1500
  // gives 5500.
  heldBytes_ = heldBytes_ - s.accounted + now;
  s.accounted = now;
}

bool RakPeer::PassesOutgoingLimit(int i, uint32_t bits) const {
  size_t queued = slots_[i]->layer->QueuedOutgoingBytes();
  // An empty queue accepts a message of any size. Otherwise the message is rounded up to bytes:
  // with 900 queued and a limit of 1000, 801 bits count as 101 bytes and are refused.
  return queued == 0 || queued + (bits + 7) / 8 <= limits_.maxQueuedBytes;
}

// Closes the connections holding most until the rest fit the total.
void RakPeer::EnforceTotalBudget() {
  // Each pass sets one slot's share to zero, so the loop comes to an end.
  while (heldBytes_ > totalBudget_) {
    int largest = -1;
    for (size_t i = 0; i < slots_.size(); i++) {
      const RemoteSystem &s = *slots_[i];
      if (s.active && !s.closeSilently && (largest < 0 || s.accounted > slots_[largest]->accounted)) largest = (int)i;
    }
    // Nothing is left that could be closed to make room.
    if (largest < 0 || slots_[largest]->accounted == 0) return;
    CloseForBudget(largest);
  }
}

// As a close without notification: ID_CONNECTION_LOST for a finished
// handshake, and the slot (with what it held) is freed at the next update.
// Its bytes stop counting at once.
void RakPeer::CloseForBudget(int i) {
  RemoteSystem &s = *slots_[i];
  if (s.mode == CONNECTED) {
    uint8_t b = ID_CONNECTION_LOST;
    PushNotice(i, &b, 1);
  }
  // The slot is only marked, not freed, because callers may still be holding a reference to it or
  // its layer.
  s.closeSilently = true;
  heldBytes_ -= s.accounted;
  s.accounted = 0;
}

// A slot closed for its budget is left out: what it holds goes at the next
// update.
size_t RakPeer::HeldBytesForTesting() const {
  // Adds up what the layers hold now, independent of the running total in heldBytes_.
  std::lock_guard<std::mutex> lock(mutex_);
  size_t total = 0;
  for (auto &s : slots_)
    if (s->active && s->layer && !s->closeSilently)
      total += s->layer->HeldIncomingBytes() + s->layer->QueuedOutgoingBytes();
  return total;
}

// Takes no lock itself, so the caller must hold mutex_. A connection that is still disconnecting
// counts until its slot is freed, unless it is being closed without notice.
unsigned RakPeer::IncomingConnectedCount() const {
  unsigned n = 0;
  for (auto &s : slots_)
    if (s->active && s->isIncoming && s->wasConnected && !s->closeSilently) n++;
  return n;
}

void RakPeer::SendInternalBits(int i, const uint8_t *data, uint32_t bits, int priority, int reliability, int channel) {
  slots_[i]->layer->Send(data, bits, priority, reliability, channel, NowUs());
}

void RakPeer::SendInternal(int i, const std::vector<uint8_t> &data, int priority, int reliability, int channel) {
  // The layer counts in bits, so whole bytes are multiplied by 8.
  SendInternalBits(i, data.data(), (uint32_t)data.size() * 8, priority, reliability, channel);
}

// Queues a packet for the application that appears to come from slot i. Passing 0 for bits means
// that all bytes are used in full; another value keeps the exact length of a message that ends
// within a byte.
void RakPeer::PushNotice(int i, const uint8_t *data, size_t length, uint32_t bits) {
  Packet *p = AllocateCombinedPacket(length);
  memcpy(p->data, data, length);
  if (bits) p->bitSize = bits;
  p->systemAddress = slots_[i]->address;
  p->guid = slots_[i]->guid;
  // The index is written again here so that the application's replies find the slot without a
  // scan.
  p->systemAddress.systemIndex = (SystemIndex)i;
  p->guid.systemIndex = (SystemIndex)i;
  PushPacket(p);
}

void RakPeer::PushOfflineNotice(const SystemAddress &sender, const uint8_t *data, size_t length) {
  {
    // Anyone can send offline messages: their notices never pile up without
    // bound when the application falls behind.
    std::lock_guard<std::mutex> lock(packetMutex_);
    // Dropped without a report. Notices from connected slots do not pass through this check.
    if (packets_.size() >= kMaxQueuedOfflineNotices) return;
  }
  Packet *p = AllocateCombinedPacket(length);
  memcpy(p->data, data, length);
  p->systemAddress = sender;
  // 0xFFFF stands for no slot, and is replaced below if the sender turns out to have one.
  p->systemAddress.systemIndex = 0xFFFF;
  int i = FindSlotByAddress(sender);
  if (i >= 0) {
    p->systemAddress.systemIndex = (SystemIndex)i;
    p->guid = slots_[i]->guid;
  }
  // packetMutex_ was released at the end of the block above because PushPacket locks it again, and
  // a std::mutex cannot be locked twice by one thread.
  PushPacket(p);
}
