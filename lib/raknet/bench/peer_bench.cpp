// Loopback benchmark of the peer (not a test): 128 clients (in a child
// process) each send 30 unreliable-sequenced 60-byte messages a second; the
// server relays each to 16 others (about 61,000 messages a second out) plus
// a reliable-ordered stream of small messages to everyone. Reports the
// server process's CPU time per second of traffic, then the all-to-127 worst
// case, then the messages a second one connection sustains.
//   raknet_peer_bench [seconds]
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <memory>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeer.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds(bool userOnly = false) {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  double user = u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6;
  return userOnly ? user : user + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Relayed messages the clients received, shared with the parent.
std::atomic<long> *g_delivered;

// The child: `count` clients that connect, then send `rate` messages a
// second each until killed, counting the relayed messages they receive.
void RunClients(unsigned short port, int count, int rate) {
  std::vector<std::unique_ptr<RakPeer>> clients;
  for (int i = 0; i < count; i++) {
    clients.emplace_back(new RakPeer);
    SocketDescriptor sd(0, "127.0.0.1");
    clients.back()->Startup(1, 10, &sd, 1);
    clients.back()->Connect("127.0.0.1", port, nullptr, 0, 0, 12, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  SystemAddress server("127.0.0.1", port);
  uint8_t message[60];
  memset(message, 0x55, sizeof message);
  message[0] = ID_USER_PACKET_ENUM;
  auto start = Clock::now();
  long sent = 0;
  for (;;) {
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    long due = (long)(elapsed * rate);
    for (; sent < due; sent++)
      for (int i = 0; i < count; i++) {
        message[1] = (uint8_t)i;
        clients[i]->Send((const char *)message, sizeof message, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0, server, false);
      }
    long got = 0;
    for (auto &c : clients)
      while (Packet *p = c->Receive()) {
        if (p->data[0] == ID_USER_PACKET_ENUM && p->length == 60) got++;
        c->DeallocatePacket(p);
      }
    g_delivered->fetch_add(got);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

struct Figures {
  double cpuPerSecond;
  double userPerSecond;
  double outPerSecond;
  double deliveredPerSecond;
  int connected;
};

// The server side of one scenario: relays each client message to `fanout`
// others for `seconds`, measuring from the moment all clients are in.
Figures RunServer(int clients, int fanout, int seconds) {
  RakPeer server;
  SocketDescriptor sd(0, "127.0.0.1");
  server.Startup((unsigned short)clients, 10, &sd, 1);
  server.SetMaximumIncomingConnections((unsigned short)clients);
  server.SetOccasionalPing(true);
  pid_t child = fork();
  if (child == 0) {
    RunClients(server.GetBoundPort(), clients, 30);
    _exit(0);
  }
  std::vector<SystemAddress> address(clients, UNASSIGNED_SYSTEM_ADDRESS);
  int connected = 0;
  auto deadline = Clock::now() + std::chrono::seconds(30);
  while (connected < clients && Clock::now() < deadline) {
    while (Packet *p = server.Receive()) {
      if (p->data[0] == ID_NEW_INCOMING_CONNECTION && p->guid.systemIndex < clients) {
        address[p->guid.systemIndex] = p->systemAddress;
        connected++;
      }
      server.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  fprintf(stderr, "%d of %d clients connected\n", connected, clients);
  double cpu0 = CpuSeconds(), user0 = CpuSeconds(true);
  long delivered0 = g_delivered->load();
  auto t0 = Clock::now();
  long out = 0;
  auto nextStream = t0;
  uint8_t small[8] = {ID_USER_PACKET_ENUM + 1, 1, 2, 3, 4, 5, 6, 7};
  auto end = t0 + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    // Bounded turns, so that an overloaded run still ends on time.
    for (int n = 0; n < 4096 && Clock::now() < end; n++) {
      Packet *p = server.Receive();
      if (!p) break;
      if (p->data[0] == ID_USER_PACKET_ENUM && p->length == 60) {
        int from = p->guid.systemIndex;
        for (int k = 1; k <= fanout; k++) {
          int to = (from + k) % clients;
          if (address[to] == UNASSIGNED_SYSTEM_ADDRESS) continue;
          server.Send((const char *)p->data, (int)p->length, HIGH_PRIORITY, UNRELIABLE_SEQUENCED, 0, address[to], false);
          out++;
        }
      }
      server.DeallocatePacket(p);
    }
    // The reliable-ordered stream: 10 small messages a second to everyone.
    if (Clock::now() >= nextStream) {
      server.Send((const char *)small, sizeof small, MEDIUM_PRIORITY, RELIABLE_ORDERED, 1, UNASSIGNED_SYSTEM_ADDRESS, true);
      out += connected;
      nextStream += std::chrono::milliseconds(100);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  double cpu = CpuSeconds() - cpu0, user = CpuSeconds(true) - user0;
  double delivered = (double)(g_delivered->load() - delivered0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  server.Shutdown(0);
  return Figures{cpu / wall, user / wall, out / wall, delivered / wall, connected};
}

// One connection: a client sends 60-byte messages of one reliability as fast
// as the window takes them; the server counts deliveries.
double SingleConnectionRate(int seconds, PacketReliability reliability) {
  RakPeer server, client;
  SocketDescriptor sd(0, "127.0.0.1");
  server.Startup(1, 10, &sd, 1);
  server.SetMaximumIncomingConnections(1);
  client.Startup(1, 10, &sd, 1);
  client.Connect("127.0.0.1", server.GetBoundPort(), nullptr, 0);
  bool up = false;
  for (int i = 0; i < 500 && !up; i++) {
    while (Packet *p = client.Receive()) {
      up |= p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED;
      client.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  SystemAddress target("127.0.0.1", server.GetBoundPort());
  uint8_t message[60];
  memset(message, 0x33, sizeof message);
  message[0] = ID_USER_PACKET_ENUM;
  long received = 0, sent = 0;
  auto t0 = Clock::now();
  while (Clock::now() - t0 < std::chrono::seconds(seconds)) {
    // Keep a bounded backlog in front of the window (unreliable ones that
    // wait too long are dropped by the sender, so offer those at a fixed rate).
    bool reliable = reliability == RELIABLE_ORDERED;
    if (!reliable || sent - received < 20000)
      for (int i = 0; i < (reliable ? 2000 : 300); i++, sent++)
        client.Send((const char *)message, sizeof message, HIGH_PRIORITY, reliability, 0, target, false);
    while (Packet *p = server.Receive()) {
      if (p->data[0] == ID_USER_PACKET_ENUM) received++;
      server.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double wall = std::chrono::duration<double>(Clock::now() - t0).count();
  client.Shutdown(0);
  server.Shutdown(0);
  return received / wall;
}

}  // namespace

int main(int argc, char **argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 10;
  if (seconds <= 0) seconds = 10;
  int clients = argc > 2 ? atoi(argv[2]) : 128;
  if (clients <= 16 || clients > 1000) clients = 128;
  setvbuf(stdout, nullptr, _IONBF, 0);
  void *shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return 1;
  g_delivered = new (shared) std::atomic<long>(0);
  Figures f = RunServer(clients, 16, seconds);
  printf("%d clients, fan-out 16: %d connected, %.0f msgs/s out, %.0f relayed msgs/s delivered, server CPU %.1f%% of one core (%.1f%% in user space)\n",
         clients, f.connected, f.outPerSecond, f.deliveredPerSecond, f.cpuPerSecond * 100, f.userPerSecond * 100);
  Figures w = RunServer(clients, clients - 1, seconds);
  printf("%d clients, fan-out %d: %d connected, %.0f msgs/s out, %.0f relayed msgs/s delivered, server CPU %.1f%% of one core (%.1f%% in user space)\n",
         clients, clients - 1, w.connected, w.outPerSecond, w.deliveredPerSecond, w.cpuPerSecond * 100, w.userPerSecond * 100);
  printf("one connection, reliable ordered 60-byte messages: %.0f msgs/s delivered\n",
         SingleConnectionRate(seconds / 2 + 1, RELIABLE_ORDERED));
  printf("one connection, unreliable sequenced 60-byte messages: %.0f msgs/s delivered\n",
         SingleConnectionRate(seconds / 2 + 1, UNRELIABLE_SEQUENCED));
  return 0;
}
