// Feeds arbitrary datagrams into the peer's receive path: each input is a
// series of chunks (a length byte, then that many bytes) arriving from one
// address, after a valid open-connection request, connection request and
// new-incoming-connection message have made that address a connected slot
// (with the secure exchange when the first byte's top bit is set; then half
// of the chunks arrive encrypted with the session key).
#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include <openssl/bn.h>

#include "RakCrypto.h"
#include "RakPeer.h"
#include "RakWire.h"
#include "ReliabilityLayer.h"

namespace {

// Keeps what the peer sends, receives nothing; wakes at once on Wake.
class NullSocket : public RakSocketLayer {
 public:
  bool Bind(const char *, unsigned short) override { return true; }
  bool SendTo(const char *data, unsigned length, const SystemAddress &) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (sent.size() < 64) sent.emplace_back(data, data + length);
    return true;
  }
  std::vector<std::vector<uint8_t>> Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::vector<uint8_t>> out;
    out.swap(sent);
    return out;
  }
  std::vector<std::vector<uint8_t>> sent;
  int ReceiveFrom(char *, unsigned, SystemAddress *, unsigned waitMs) override {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return woken_; });
    woken_ = false;
    return 0;
  }
  void Wake() override {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    cv_.notify_all();
  }
  unsigned short BoundPort() const override { return 50000; }
  unsigned int BoundAddress() const override { return 0; }
  int Descriptor() const override { return -1; }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool woken_ = false;
};

void Feed(RakPeer &peer, const std::vector<uint8_t> &d, const SystemAddress &from) {
  peer.ProcessDatagramForTesting((const char *)d.data(), (unsigned)d.size(), from);
}

}  // namespace

// One key pair for every run (making one costs milliseconds).
struct Factors {
  uint8_t p[32], q[32];
  Factors() {
    RakCrypto::RsaKey key;
    do {
      Prime(p);
      Prime(q);
    } while (!key.SetFactors(p, q));
  }
  static void Prime(uint8_t b[32]) {
    BIGNUM *x = BN_new();
    BN_generate_prime_ex(x, 256, 0, nullptr, nullptr, nullptr);
    BN_bn2lebinpad(x, b, 32);
    BN_free(x);
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Factors factors;
  RakPeer peer;
  NullSocket *socket = nullptr;
  peer.SetSocketLayerFactory([&socket] {
    socket = new NullSocket;
    return std::unique_ptr<RakSocketLayer>(socket);
  });
  bool secure = size > 0 && (data[0] & 0x80);
  if (secure) peer.InitializeSecurity(nullptr, nullptr, (const char *)factors.p, (const char *)factors.q);
  SocketDescriptor sd(50000, "");
  if (!peer.Startup(4, 10, &sd, 1)) return 0;
  peer.SetMaximumIncomingConnections(4);
  peer.SetSplitMessageProgressInterval(2);
  SystemAddress from("10.1.2.3", 4000);
  int protocol = size > 0 ? 11 + (data[0] & 0x7F) % 3 : 13;

  std::vector<uint8_t> d;
  RakWire::WriteOpenConnectionRequest(d, (uint8_t)protocol, 0x1234, SystemAddress("10.0.0.1", 50000), 1464);
  Feed(peer, d, from);
  // The client side of the handshake, made by a real layer.
  ReliabilityLayer client(protocol, 1492, 0);
  RakWire::ConnectionRequest q;
  q.guid = 0x1234;
  d.clear();
  RakWire::WriteConnectionRequest(d, protocol, q);
  client.Send(d.data(), (uint32_t)d.size() * 8, 0, 2, 0, 0);
  std::vector<std::vector<uint8_t>> out;
  client.Update(1, out);
  for (auto &x : out) Feed(peer, x, from);
  out.clear();
  RakCrypto::DatagramCipher cipher;
  if (secure) {
    // Answer the server's secured response as a library client would.
    std::vector<ReceivedMessage> got;
    for (auto &x : socket->Take()) client.HandleDatagram(x.data(), x.size(), 2, got);
    for (auto &m : got) {
      uint8_t cookie[20], n[64], r[64] = {0}, c[64];
      uint32_t e;
      if (!RakWire::ReadSecuredResponse(m.data.data(), m.data.size(), cookie, &e, n)) continue;
      RakCrypto::RsaKey key;
      key.SetPublic(e, n);
      RakCrypto::RandomBytes(r, 20);
      if (!key.Encrypt(r, c)) continue;
      uint8_t k[16];
      for (int i = 0; i < 16; i++) k[i] = cookie[i] ^ r[i];
      cipher.SetKey(k);
      d.clear();
      RakWire::WriteSecuredConfirmation(d, protocol, cookie, c, 3);
      client.Send(d.data(), (uint32_t)d.size() * 8, 0, 0, 0, 2);
    }
    client.Update(3, out);
    for (auto &x : out) Feed(peer, x, from);
    out.clear();
  }
  RakWire::ConnectionAccepted a;
  d.clear();
  RakWire::WriteNewIncomingConnection(d, protocol, a);
  client.Send(d.data(), (uint32_t)d.size() * 8, 0, 3, 0, 0);
  client.Update(4, out);
  for (auto &x : out) {
    if (cipher.HasKey()) {
      std::vector<uint8_t> sealed;
      cipher.Encrypt(x.data(), x.size(), sealed);
      Feed(peer, sealed, from);
    } else {
      Feed(peer, x, from);
    }
  }

  size_t at = 1;
  while (at < size) {
    size_t n = data[at++];
    if (n > size - at) n = size - at;
    // Chunks of length 255 come from a second, unknown address.
    SystemAddress sender = n == 255 ? SystemAddress("10.9.9.9", 1) : from;
    if (cipher.HasKey() && n > 0 && (data[at] & 1)) {
      // Half of the chunks arrive sealed with the session key.
      std::vector<uint8_t> sealed;
      cipher.Encrypt(data + at, n, sealed);
      peer.ProcessDatagramForTesting((const char *)sealed.data(), (unsigned)sealed.size(), sender);
    } else {
      peer.ProcessDatagramForTesting((const char *)data + at, (unsigned)n, sender);
    }
    at += n;
  }
  while (Packet *p = peer.Receive()) peer.DeallocatePacket(p);
  peer.Shutdown(0);
  return 0;
}
