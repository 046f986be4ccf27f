// Benchmark (a program, not a test): a 300 KB reliable-ordered message from
// a server to a client over loopback through the lossy socket layer, which
// drops 10% of the datagrams each way (data and acknowledgements alike).
// Prints the time from Send to the client holding the whole message, for a
// protocol 13 client and a protocol 11 one, over several seeds.
//   raknet_loss_bench [runs] [loss]
#include <stdlib.h>

#include <memory>

#include "bench_support.h"

namespace {

// Seconds for one transfer, or -1 when it did not finish within 30 s.
double OneTransfer(int protocol, double loss, unsigned seed) {
  RakPeer server, client;
  server.SetSocketLayerFactory(
      [loss, seed] { return std::unique_ptr<RakSocketLayer>(new LossySocketLayer(loss, 0, 0, seed)); });
  client.SetSocketLayerFactory(
      [loss, seed] { return std::unique_ptr<RakSocketLayer>(new LossySocketLayer(loss, 0, 0, seed * 7919 + 1)); });
  client.SetClientProtocol(protocol);
  SocketDescriptor sd(0, "127.0.0.1");
  if (!server.Startup(1, 10, &sd, 1) || !client.Startup(1, 10, &sd, 1)) return -1;
  server.SetMaximumIncomingConnections(1);
  server.SetOccasionalPing(true);
  SystemAddress target = Bench::ConnectPair(server, client, 10000);
  if (target == UNASSIGNED_SYSTEM_ADDRESS) return -1;
  // A joined player: pings have been exchanged for a moment.
  for (int i = 0; i < 150; i++) {
    while (Packet *p = client.Receive()) client.DeallocatePacket(p);
    while (Packet *p = server.Receive()) server.DeallocatePacket(p);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<uint8_t> big(300 * 1024);
  for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 13 + 5);
  big[0] = ID_USER_PACKET_ENUM;
  auto t0 = Bench::Clock::now();
  server.Send((const char *)big.data(), (int)big.size(), MEDIUM_PRIORITY, RELIABLE_ORDERED, 0, target, false);
  double seconds = -1;
  while (Bench::Clock::now() - t0 < std::chrono::seconds(30) && seconds < 0) {
    while (Packet *p = client.Receive()) {
      if (p->data[0] == ID_USER_PACKET_ENUM) {
        seconds = std::chrono::duration<double>(Bench::Clock::now() - t0).count();
        if (p->length != big.size() || memcmp(p->data, big.data(), big.size()) != 0) {
          fprintf(stderr, "the message arrived damaged\n");
          seconds = -1;
        }
      }
      client.DeallocatePacket(p);
    }
    while (Packet *p = server.Receive()) server.DeallocatePacket(p);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  client.Shutdown(0);
  server.Shutdown(0);
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? atoi(argv[1]) : 7;
  double loss = argc > 2 ? atof(argv[2]) : 0.1;
  if (runs <= 0) runs = 7;
  if (loss < 0 || loss >= 1) loss = 0.1;
  setvbuf(stdout, nullptr, _IONBF, 0);
  for (int protocol : {13, 11}) {
    std::vector<double> times;
    printf("protocol %d, %.0f%% loss each way:", protocol, loss * 100);
    for (int i = 0; i < runs; i++) {
      double s = OneTransfer(protocol, loss, 1000 + (unsigned)i);
      printf(" %.3f", s);
      if (s >= 0) times.push_back(s);
    }
    printf(" s\n");
    char label[96];
    snprintf(label, sizeof label, "300 KB under %.0f%% loss, protocol %d", loss * 100, protocol);
    Bench::PrintSummary(label, times, "s", false, "%.3f");
  }
  return 0;
}
