// Writes the peer fuzzer's seed corpus from a real session: a client and a
// server of our library talk over loopback (plain, protocols 11 to 13), and
// every datagram the server receives from the client is captured, in the
// fuzzer's input form (a mode byte, then length-prefixed chunks).
// Usage: raknet_peer_corpus_capture <output directory>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeer.h"

namespace {

// The server's socket, keeping what arrives from one client.
class CapturingSocket : public UdpSocketLayer {
 public:
  int ReceiveFrom(char *buffer, unsigned size, SystemAddress *sender, unsigned waitMs) override {
    int n = UdpSocketLayer::ReceiveFrom(buffer, size, sender, waitMs);
    if (n > 0 && sender->port != BoundPort()) {
      std::lock_guard<std::mutex> lock(mutex);
      captured.emplace_back(buffer, buffer + n);
    }
    return n;
  }
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> captured;
};

void Drain(RakPeer &peer, int ms) {
  for (int waited = 0; waited < ms; waited += 5) {
    while (Packet *p = peer.Receive()) peer.DeallocatePacket(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The fuzzer's form: a chunk holds at most 254 bytes (255 stands for
// another sender), so longer datagrams (the open-connection request) are
// left out; the fuzzer makes its own handshake first.
bool Write(const std::string &path, uint8_t mode, const std::vector<std::vector<uint8_t>> &datagrams, size_t from,
           size_t count) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  fputc(mode, f);
  for (size_t k = from; k < datagrams.size() && k < from + count; k++) {
    if (datagrams[k].size() > 254) continue;
    fputc((int)datagrams[k].size(), f);
    fwrite(datagrams[k].data(), 1, datagrams[k].size(), f);
  }
  fclose(f);
  return true;
}

bool Capture(int protocol, const std::string &directory) {
  RakPeer server, client;
  CapturingSocket *socket = nullptr;
  server.SetSocketLayerFactory([&socket] {
    socket = new CapturingSocket;
    return std::unique_ptr<RakSocketLayer>(socket);
  });
  SocketDescriptor sd(0, "127.0.0.1");
  if (!server.Startup(2, 10, &sd, 1)) return false;
  server.SetMaximumIncomingConnections(2);
  client.SetClientProtocol(protocol);
  if (!client.Startup(1, 10, &sd, 1)) return false;
  SystemAddress at("127.0.0.1", server.GetBoundPort());
  client.Connect("127.0.0.1", server.GetBoundPort(), nullptr, 0, 0, 12, 50);
  Drain(client, 300);
  Drain(server, 50);
  // Every kind of message, on several channels, with answers that the
  // client acknowledges; a timestamped one and a ping.
  for (int k = 0; k < 40; k++) {
    uint8_t m[6] = {ID_USER_PACKET_ENUM, (uint8_t)k, 1, 2, 3, 4};
    client.Send((const char *)m, 2 + k % 5, HIGH_PRIORITY, (PacketReliability)(k % 5), (char)(k % 3), at, false);
    uint8_t reply[3] = {ID_USER_PACKET_ENUM + 1, (uint8_t)k, 9};
    server.Send((const char *)reply, 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0, UNASSIGNED_SYSTEM_ADDRESS, true);
    if (k % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  uint8_t stamped[10] = {ID_TIMESTAMP, 1, 2, 3, 4, 5, 6, 7, 8, ID_USER_PACKET_ENUM};
  client.Send((const char *)stamped, 10, HIGH_PRIORITY, RELIABLE_ORDERED, 0, at, false);
  std::string medium(200, 'm');
  medium[0] = (char)ID_USER_PACKET_ENUM;
  client.Send(medium.data(), (int)medium.size(), HIGH_PRIORITY, RELIABLE, 0, at, false);
  client.Ping(at);
  Drain(client, 200);
  client.CloseConnection(at, true);
  Drain(client, 200);
  Drain(server, 50);
  client.Shutdown(0);
  std::vector<std::vector<uint8_t>> captured;
  {
    std::lock_guard<std::mutex> lock(socket->mutex);
    captured = socket->captured;
  }
  server.Shutdown(0);  // the socket goes with it

  uint8_t mode = (uint8_t)(protocol - 11);  // plain, this protocol
  std::string base = directory + "/protocol" + std::to_string(protocol);
  bool ok = Write(base + "-handshake", mode, captured, 0, 6) && Write(base + "-session", mode, captured, 0, 400);
  printf("protocol %d: %zu datagrams captured\n", protocol, captured.size());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  for (int protocol : {11, 12, 13})
    if (!Capture(protocol, argv[1])) return 1;
  return 0;
}
