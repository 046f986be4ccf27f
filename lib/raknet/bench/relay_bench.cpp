// Benchmark (a program, not a test): a server relaying for 128 clients on
// loopback. Each client sends 30 unreliable-sequenced 60-byte messages a
// second, which the server relays to 16 others, and one reliable-ordered
// 200-byte message a second, which it relays to all others. Prints the
// server process's CPU (share of one core), its datagrams sent (ACK and NAK
// datagrams among them) and received a second, and whether every relayed
// message reached its client. The clients run in a child process that is
// forked before the server starts, so none of its work is counted.
//   raknet_relay_bench [seconds per run] [runs] [clients] [fan-out]
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/wait.h>

#include <atomic>
#include <memory>
#include <new>

#include "RakWire.h"
#include "bench_support.h"

namespace {

constexpr int kUnreliableBytes = 60, kReliableBytes = 200;
constexpr uint8_t kUnreliableId = ID_USER_PACKET_ENUM, kReliableId = ID_USER_PACKET_ENUM + 1;

// The server's socket, counting its ACK and NAK datagrams apart from the
// rest (byte 0 of a connected datagram says which it is).
class CountingSocket : public UdpSocketLayer {
 public:
  bool SendTo(const char *data, unsigned length, const SystemAddress &target) override {
    RakWire::DatagramKind kind = length > 0 ? RakWire::ClassifyDatagram((uint8_t)data[0]) : RakWire::kDatagramInvalid;
    if (kind == RakWire::kDatagramAck || kind == RakWire::kDatagramNak) acks++;
    return UdpSocketLayer::SendTo(data, length, target);
  }
  std::atomic<uint64_t> acks{0};
};

// Shared between the server and the client process.
struct Shared {
  std::atomic<int> sending{1};
  std::atomic<long> unreliableDelivered{0}, reliableDelivered{0};
};

// The child: `count` clients connect, send their load while `sending` is
// set, and count the relayed messages they receive until killed.
void RunClients(unsigned short port, int count, Shared *shared) {
  std::vector<std::unique_ptr<RakPeer>> clients;
  for (int i = 0; i < count; i++) {
    clients.emplace_back(new RakPeer);
    SocketDescriptor sd(0, "127.0.0.1");
    clients.back()->Startup(1, 10, &sd, 1);
    clients.back()->Connect("127.0.0.1", port, nullptr, 0, 0, 12, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  SystemAddress server("127.0.0.1", port);
  uint8_t small[kUnreliableBytes], large[kReliableBytes];
  memset(small, 0x55, sizeof small);
  memset(large, 0x66, sizeof large);
  small[0] = kUnreliableId;
  large[0] = kReliableId;
  std::vector<long> sentSmall(count, 0), sentLarge(count, 0);
  auto start = Bench::Clock::now();
  for (;;) {
    // Each client on its own phase, as players' clocks are.
    double elapsed = std::chrono::duration<double>(Bench::Clock::now() - start).count();
    for (int i = 0; i < count && shared->sending.load(); i++) {
      double t = elapsed + (double)i / count;
      for (; sentSmall[i] < (long)(t * 30); sentSmall[i]++)
        clients[i]->Send((const char *)small, sizeof small, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0, server, false);
      for (; sentLarge[i] < (long)t; sentLarge[i]++)
        clients[i]->Send((const char *)large, sizeof large, MEDIUM_PRIORITY, RELIABLE_ORDERED, 1, server, false);
    }
    long gotSmall = 0, gotLarge = 0;
    for (auto &c : clients)
      while (Packet *p = c->Receive()) {
        if (p->data[0] == kUnreliableId && p->length == kUnreliableBytes) gotSmall++;
        if (p->data[0] == kReliableId && p->length == kReliableBytes) gotLarge++;
        c->DeallocatePacket(p);
      }
    shared->unreliableDelivered += gotSmall;
    shared->reliableDelivered += gotLarge;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

struct Figures {
  int connected = 0;
  double cpu = 0, user = 0;
  double datagramsOut = 0, acksOut = 0, datagramsIn = 0, sendCalls = 0, receiveCalls = 0;
  long unreliableRelayed = 0, reliableRelayed = 0, unreliableDelivered = 0, reliableDelivered = 0;
};

Figures OneRun(int clients, int fanout, int seconds) {
  Figures f;
  Shared *shared =
      new (mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0)) Shared;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return f;
  pid_t child = fork();
  if (child == 0) {
    unsigned short port = 0;
    if (read(pipeFds[0], &port, sizeof port) == (ssize_t)sizeof port) RunClients(port, clients, shared);
    _exit(0);
  }
  RakPeer server;
  CountingSocket *socket = nullptr;
  server.SetSocketLayerFactory([&socket] {
    socket = new CountingSocket;
    return std::unique_ptr<RakSocketLayer>(socket);
  });
  SocketDescriptor sd(0, "127.0.0.1");
  server.Startup((unsigned short)clients, 10, &sd, 1);
  server.SetMaximumIncomingConnections((unsigned short)clients);
  server.SetOccasionalPing(true);
  unsigned short port = server.GetBoundPort();
  if (write(pipeFds[1], &port, sizeof port) != (ssize_t)sizeof port) return f;

  std::vector<SystemAddress> address(clients, UNASSIGNED_SYSTEM_ADDRESS);
  auto deadline = Bench::Clock::now() + std::chrono::seconds(30);
  while (f.connected < clients && Bench::Clock::now() < deadline) {
    while (Packet *p = server.Receive()) {
      if (p->data[0] == ID_NEW_INCOMING_CONNECTION && p->guid.systemIndex < clients) {
        address[p->guid.systemIndex] = p->systemAddress;
        f.connected++;
      }
      server.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The server's loop: relay what came, then sleep 5 ms, as the game
  // server's main loop does.
  auto relay = [&]() {
    while (Packet *p = server.Receive()) {
      int from = p->guid.systemIndex;
      if (p->data[0] == kUnreliableId && p->length == kUnreliableBytes) {
        for (int k = 1; k <= fanout; k++) {
          int to = (from + k) % clients;
          if (address[to] == UNASSIGNED_SYSTEM_ADDRESS) continue;
          server.Send((const char *)p->data, (int)p->length, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0, address[to],
                      false);
          f.unreliableRelayed++;
        }
      } else if (p->data[0] == kReliableId && p->length == kReliableBytes) {
        server.Send((const char *)p->data, (int)p->length, MEDIUM_PRIORITY, RELIABLE_ORDERED, 1, p->systemAddress,
                    true);
        f.reliableRelayed += f.connected - 1;
      }
      server.DeallocatePacket(p);
    }
  };
  // A second to settle, then the measured window.
  auto settle = Bench::Clock::now() + std::chrono::seconds(1);
  while (Bench::Clock::now() < settle) {
    relay();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double cpu0 = Bench::CpuSeconds(), user0 = Bench::CpuSeconds(true);
  const UdpSocketLayer::Counters &c = socket->GetCounters();
  double out0 = (double)c.datagramsSent, acks0 = (double)socket->acks, in0 = (double)c.datagramsReceived;
  double sendCalls0 = (double)c.sendCalls, receiveCalls0 = (double)c.receiveCalls;
  auto t0 = Bench::Clock::now(), end = t0 + std::chrono::seconds(seconds);
  while (Bench::Clock::now() < end) {
    relay();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double wall = std::chrono::duration<double>(Bench::Clock::now() - t0).count();
  f.cpu = (Bench::CpuSeconds() - cpu0) / wall;
  f.user = (Bench::CpuSeconds(true) - user0) / wall;
  f.datagramsOut = ((double)c.datagramsSent - out0) / wall;
  f.acksOut = ((double)socket->acks - acks0) / wall;
  f.datagramsIn = ((double)c.datagramsReceived - in0) / wall;
  f.sendCalls = ((double)c.sendCalls - sendCalls0) / wall;
  f.receiveCalls = ((double)c.receiveCalls - receiveCalls0) / wall;
  // The clients stop sending; what is on its way is relayed and delivered.
  shared->sending = 0;
  auto drain = Bench::Clock::now() + std::chrono::seconds(2);
  while (Bench::Clock::now() < drain) {
    relay();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Everything relayed from the first relay to the end of the drain
  // against everything the clients received.
  f.unreliableDelivered = shared->unreliableDelivered;
  f.reliableDelivered = shared->reliableDelivered;
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  server.Shutdown(0);
  close(pipeFds[0]);
  close(pipeFds[1]);
  munmap(shared, sizeof(Shared));
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 5;
  int runs = argc > 2 ? atoi(argv[2]) : 3;
  int clients = argc > 3 ? atoi(argv[3]) : 128;
  int fanout = argc > 4 ? atoi(argv[4]) : 16;
  if (seconds <= 0) seconds = 5;
  if (runs <= 0) runs = 3;
  if (clients < 2 || clients > 1000) clients = 128;
  if (fanout < 1 || fanout >= clients) fanout = std::min(16, clients - 1);
  setvbuf(stdout, nullptr, _IONBF, 0);
  std::vector<double> cpu, out;
  for (int i = 0; i < runs; i++) {
    Figures f = OneRun(clients, fanout, seconds);
    printf(
        "run %d: %d of %d connected; server CPU %.1f%% of one core (%.1f%% user); "
        "datagrams %.0f/s out (%.0f of them ACK/NAK) in %.0f calls/s, %.0f/s in in %.0f calls/s\n",
        i + 1, f.connected, clients, f.cpu * 100, f.user * 100, f.datagramsOut, f.acksOut, f.sendCalls, f.datagramsIn,
        f.receiveCalls);
    printf("       delivered %ld of %ld unreliable, %ld of %ld reliable relayed messages%s\n", f.unreliableDelivered,
           f.unreliableRelayed, f.reliableDelivered, f.reliableRelayed,
           f.unreliableDelivered == f.unreliableRelayed && f.reliableDelivered == f.reliableRelayed ? " (all)" : "");
    cpu.push_back(f.cpu * 100);
    out.push_back(f.datagramsOut);
  }
  Bench::PrintSummary("server CPU", cpu, "% of one core", false, "%.1f");
  Bench::PrintSummary("server datagrams sent", out, "/s", false, "%.0f");
  return 0;
}
