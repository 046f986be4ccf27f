// Feeds arbitrary datagrams into the peer's receive path: each input is a
// series of chunks (a length byte, then that many bytes) arriving from one
// address, after a valid open-connection request, connection request and
// new-incoming-connection message have made that address a connected slot.
#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <mutex>

#include "RakPeer.h"
#include "RakWire.h"
#include "ReliabilityLayer.h"

namespace {

// Sends nowhere, receives nothing; wakes at once on Wake.
class NullSocket : public RakSocketLayer {
 public:
  bool Bind(const char *, unsigned short) override { return true; }
  bool SendTo(const char *, unsigned, const SystemAddress &) override { return true; }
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RakPeer peer;
  peer.SetSocketLayerFactory([] { return std::unique_ptr<RakSocketLayer>(new NullSocket); });
  SocketDescriptor sd(50000, "");
  if (!peer.Startup(4, 10, &sd, 1)) return 0;
  peer.SetMaximumIncomingConnections(4);
  peer.SetSplitMessageProgressInterval(2);
  SystemAddress from("10.1.2.3", 4000);
  int protocol = size > 0 ? 11 + data[0] % 3 : 13;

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
  RakWire::ConnectionAccepted a;
  d.clear();
  RakWire::WriteNewIncomingConnection(d, protocol, a);
  client.Send(d.data(), (uint32_t)d.size() * 8, 0, 3, 0, 0);
  std::vector<std::vector<uint8_t>> out;
  client.Update(1, out);
  for (auto &x : out) Feed(peer, x, from);

  size_t at = 1;
  while (at < size) {
    size_t n = data[at++];
    if (n > size - at) n = size - at;
    // Chunks of length 255 come from a second, unknown address.
    SystemAddress sender = n == 255 ? SystemAddress("10.9.9.9", 1) : from;
    peer.ProcessDatagramForTesting((const char *)data + at, (unsigned)n, sender);
    at += n;
  }
  while (Packet *p = peer.Receive()) peer.DeallocatePacket(p);
  peer.Shutdown(0);
  return 0;
}
