// TCPInterface over loopback: listening, connecting, data both ways, closing
// from either side, refused and surplus connections, Stop with connections
// open. Waits are short polls of real loopback exchanges.
#include "TCPInterface.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Polls until done() holds or two seconds pass.
bool WaitFor(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A port that nothing listens on right now.
unsigned short UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = kLoopback;
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  socklen_t length = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
  close(fd);
  return ntohs(sa.sin_port);
}

// Starts a listener on some free port and returns the port.
unsigned short Listen(TCPInterface& server, unsigned short maxIncoming) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    unsigned short port = UnusedPort();
    if (server.Start(port, maxIncoming)) return port;
  }
  ADD_FAILURE() << "no port to listen on";
  return 0;
}

SystemAddress WaitEvent(const std::function<SystemAddress()>& pop) {
  SystemAddress address;
  WaitFor([&] {
    address = pop();
    return address != UNASSIGNED_SYSTEM_ADDRESS;
  });
  return address;
}

// Reads packets until `length` bytes came from `from`.
std::string ReceiveBytes(TCPInterface& tcp, size_t length, SystemAddress* from = nullptr) {
  std::string bytes;
  WaitFor([&] {
    while (Packet* packet = tcp.Receive()) {
      EXPECT_EQ(0, packet->data[packet->length]) << "packet data is not zero-terminated";
      bytes.append(reinterpret_cast<char*>(packet->data), packet->length);
      if (from) *from = packet->systemAddress;
      tcp.DeallocatePacket(packet);
    }
    return bytes.size() >= length;
  });
  return bytes;
}

// A listener and a client with one connection established between them.
struct Pair {
  TCPInterface server, client;
  unsigned short port = 0;
  SystemAddress atServer, atClient;  // the other side as each side knows it

  explicit Pair(bool blocking = false, unsigned short maxIncoming = 4) {
    port = Listen(server, maxIncoming);
    EXPECT_TRUE(client.Start(0, 0));
    SystemAddress returned = client.Connect("127.0.0.1", port, blocking);
    atClient = WaitEvent([&] { return client.HasCompletedConnectionAttempt(); });
    atServer = WaitEvent([&] { return server.HasNewIncomingConnection(); });
    EXPECT_EQ(blocking ? atClient : UNASSIGNED_SYSTEM_ADDRESS, returned);
  }
};

TEST(TCPInterface, ConnectsAndExchangesDataBothWays) {
  for (bool blocking : {false, true}) {
    SCOPED_TRACE(blocking ? "blocking connect" : "non-blocking connect");
    Pair pair(blocking);
    EXPECT_EQ(kLoopback, pair.atClient.binaryAddress);
    EXPECT_EQ(pair.port, pair.atClient.port);
    EXPECT_EQ(0, pair.atClient.systemIndex);
    EXPECT_EQ(kLoopback, pair.atServer.binaryAddress);
    EXPECT_EQ(0, pair.atServer.systemIndex);
    EXPECT_EQ(1, pair.server.GetConnectionCount());
    EXPECT_EQ(1, pair.client.GetConnectionCount());

    pair.client.Send("hello server", 12, pair.atClient, false);
    SystemAddress from;
    EXPECT_EQ("hello server", ReceiveBytes(pair.server, 12, &from));
    EXPECT_EQ(pair.atServer, from);
    EXPECT_EQ(0, from.systemIndex);

    pair.server.Send("hi client", 9, pair.atServer, false);
    EXPECT_EQ("hi client", ReceiveBytes(pair.client, 9));
  }
}

TEST(TCPInterface, LargeDataArrivesWholeInOrder) {
  Pair pair;
  // More than the interface holds unread: it stops reading until the
  // consumer catches up, and nothing is lost.
  std::string big(12 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = (char)(i * 131 + i / 977);
  pair.client.Send(big.data(), (unsigned int)big.size(), pair.atClient, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(big == ReceiveBytes(pair.server, big.size())) << "stream corrupted";
  EXPECT_EQ(0u, pair.client.GetOutgoingDataBufferSize(pair.atClient));
}

TEST(TCPInterface, CloseFromTheServerSide) {
  // The address as the interface reported it, and rebuilt from IP and port
  // (no slot index), must both close that connection and no other.
  for (bool rebuilt : {false, true}) {
    SCOPED_TRACE(rebuilt ? "rebuilt address" : "reported address");
    Pair pair;
    TCPInterface other;
    ASSERT_TRUE(other.Start(0, 0));
    other.Connect("127.0.0.1", pair.port, false);
    WaitEvent([&] { return other.HasCompletedConnectionAttempt(); });
    SystemAddress second = WaitEvent([&] { return pair.server.HasNewIncomingConnection(); });
    EXPECT_EQ(1, second.systemIndex);

    SystemAddress target = pair.atServer;
    if (rebuilt) target = SystemAddress(pair.atServer.binaryAddress, pair.atServer.port);
    pair.server.CloseConnection(target);
    EXPECT_EQ(1, pair.server.GetConnectionCount());

    // The client's outgoing connection ended: reported as a failed attempt.
    EXPECT_EQ(pair.atClient, WaitEvent([&] { return pair.client.HasFailedConnectionAttempt(); }));
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, pair.client.HasLostConnection());
    EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, pair.server.HasLostConnection());

    // The other connection is untouched.
    pair.server.Send("still here", 10, second, false);
    EXPECT_EQ("still here", ReceiveBytes(other, 10));
  }
}

TEST(TCPInterface, CloseFromTheClientSide) {
  Pair pair;
  pair.client.Send("bye", 3, pair.atClient, false);
  pair.client.CloseConnection(pair.atClient);
  EXPECT_EQ(0, pair.client.GetConnectionCount());
  EXPECT_EQ("bye", ReceiveBytes(pair.server, 3)) << "data sent before the close was lost";
  EXPECT_EQ(pair.atServer, WaitEvent([&] { return pair.server.HasLostConnection(); }));
  EXPECT_EQ(0, pair.server.GetConnectionCount());
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, pair.client.HasFailedConnectionAttempt());
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, pair.client.HasLostConnection());

  // The freed slot serves the next client.
  pair.client.Connect("127.0.0.1", pair.port, false);
  EXPECT_EQ(0, WaitEvent([&] { return pair.server.HasNewIncomingConnection(); }).systemIndex);
}

// A peer that never reads: once its unsent output passes the bound, the
// connection is closed and reported lost; a reading connection carries on.
TEST(TCPInterface, NeverReadingPeerIsClosedPastTheOutputBound) {
  Pair pair;
  const size_t kBound = 256 * 1024;
  pair.server.SetMaximumOutputBytes(kBound);
  int stuck = socket(AF_INET, SOCK_STREAM, 0);
  int small = 4096;
  setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(pair.port);
  ASSERT_EQ(0, connect(stuck, reinterpret_cast<sockaddr*>(&to), sizeof to));
  SystemAddress victim = WaitEvent([&] { return pair.server.HasNewIncomingConnection(); });
  ASSERT_NE(UNASSIGNED_SYSTEM_ADDRESS, victim);

  std::string chunk(64 * 1024, 'x');
  SystemAddress lost;
  size_t sent = 0, mostWaiting = 0;
  for (; sent < 256u * 1024 * 1024 && lost == UNASSIGNED_SYSTEM_ADDRESS; sent += chunk.size()) {
    pair.server.Send(chunk.data(), (unsigned int)chunk.size(), victim, false);
    mostWaiting = std::max<size_t>(mostWaiting, pair.server.GetOutgoingDataBufferSize(victim));
    lost = pair.server.HasLostConnection();
    if (sent % (4 * 1024 * 1024) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(victim, lost) << "still open after " << sent << " bytes";
  EXPECT_LE(mostWaiting, kBound);
  EXPECT_EQ(1, pair.server.GetConnectionCount());
  pair.server.Send("still here", 10, pair.atServer, false);
  EXPECT_EQ("still here", ReceiveBytes(pair.client, 10));
  close(stuck);
}

TEST(TCPInterface, RefusedOrImpossibleConnectionsFail) {
  TCPInterface client;
  ASSERT_TRUE(client.Start(0, 0, 2));
  unsigned short closedPort = UnusedPort();

  SystemAddress returned = client.Connect("127.0.0.1", closedPort, false);
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, returned);
  SystemAddress failed = WaitEvent([&] { return client.HasFailedConnectionAttempt(); });
  EXPECT_EQ(kLoopback, failed.binaryAddress);
  EXPECT_EQ(closedPort, failed.port);

  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, client.Connect("127.0.0.1", closedPort, true));
  EXPECT_EQ(closedPort, client.HasFailedConnectionAttempt().port);

  client.Connect("", 80, false);  // no address can be formed
  SystemAddress unformed = WaitEvent([&] { return client.HasFailedConnectionAttempt(); });
  EXPECT_EQ(0xFFFFFFFFu, unformed.binaryAddress);
  EXPECT_EQ(80, unformed.port);

  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, client.HasCompletedConnectionAttempt());
  EXPECT_EQ(0, client.GetConnectionCount());
}

TEST(TCPInterface, ManyConnectionsAtOnce) {
  const int kClients = 24;
  TCPInterface server, clients, surplus;
  unsigned short port = Listen(server, kClients);
  ASSERT_TRUE(clients.Start(0, 0, kClients));
  for (int i = 0; i < kClients; ++i) clients.Connect("127.0.0.1", port, false);
  // Every client slot is taken: nothing happens, nothing is queued.
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, clients.Connect("127.0.0.1", port, false));

  std::vector<bool> seen(kClients, false);
  for (int i = 0; i < kClients; ++i) {
    SystemAddress at = WaitEvent([&] { return server.HasNewIncomingConnection(); });
    ASSERT_LT(at.systemIndex, kClients);
    EXPECT_FALSE(seen[at.systemIndex]) << "slot reported twice";
    seen[at.systemIndex] = true;
  }
  for (int i = 0; i < kClients; ++i) {
    EXPECT_NE(UNASSIGNED_SYSTEM_ADDRESS, WaitEvent([&] { return clients.HasCompletedConnectionAttempt(); }));
  }
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, clients.HasFailedConnectionAttempt());
  EXPECT_EQ(kClients, server.GetConnectionCount());

  // Broadcast reaches every connection once.
  server.Send("x", 1, UNASSIGNED_SYSTEM_ADDRESS, true);
  std::vector<int> bytesPerSlot(kClients, 0);
  int total = 0;
  WaitFor([&] {
    while (Packet* packet = clients.Receive()) {
      bytesPerSlot[packet->systemAddress.systemIndex] += (int)packet->length;
      total += (int)packet->length;
      clients.DeallocatePacket(packet);
    }
    return total >= kClients;
  });
  for (int i = 0; i < kClients; ++i) EXPECT_EQ(1, bytesPerSlot[i]) << "slot " << i;

  // A client beyond the server's slots is turned away, not held unread.
  ASSERT_TRUE(surplus.Start(0, 0));
  surplus.Connect("127.0.0.1", port, false);
  EXPECT_NE(UNASSIGNED_SYSTEM_ADDRESS, WaitEvent([&] { return surplus.HasFailedConnectionAttempt(); }));
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, server.HasNewIncomingConnection());

  SystemAddress list[kClients + 1];
  unsigned short count = kClients + 1;
  server.GetConnectionList(list, &count);
  EXPECT_EQ(kClients, count);
}

TEST(TCPInterface, StopWithConnectionsOpenKeepsQueuedEvents) {
  Pair pair;
  pair.client.Send("before stop", 11, pair.atClient, false);
  ASSERT_TRUE(WaitFor([&] { return pair.server.ReceiveHasPackets(); }));
  TCPInterface late;
  ASSERT_TRUE(late.Start(0, 0));
  late.Connect("127.0.0.1", pair.port, false);
  ASSERT_NE(UNASSIGNED_SYSTEM_ADDRESS, WaitEvent([&] { return late.HasCompletedConnectionAttempt(); }));
  ASSERT_TRUE(WaitFor([&] { return pair.server.GetConnectionCount() == 2; }));

  auto started = std::chrono::steady_clock::now();
  pair.server.Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(250)) << "Stop blocked";
  EXPECT_FALSE(pair.server.IsStarted());
  EXPECT_EQ(0, pair.server.GetConnectionCount());

  // What arrived before Stop is still there; Stop itself reports nothing.
  EXPECT_EQ("before stop", ReceiveBytes(pair.server, 11));
  EXPECT_EQ(1, pair.server.HasNewIncomingConnection().systemIndex) << "queued event dropped";
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, pair.server.HasNewIncomingConnection());
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, pair.server.HasLostConnection());

  // The clients see their connections end.
  EXPECT_NE(UNASSIGNED_SYSTEM_ADDRESS, WaitEvent([&] { return pair.client.HasFailedConnectionAttempt(); }));
  EXPECT_NE(UNASSIGNED_SYSTEM_ADDRESS, WaitEvent([&] { return late.HasFailedConnectionAttempt(); }));

  // Calls on a stopped interface do nothing; it restarts on the same port.
  pair.server.Send("x", 1, pair.atServer, false);
  pair.server.CloseConnection(pair.atServer);
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, pair.server.Connect("127.0.0.1", pair.port, false));
  EXPECT_TRUE(pair.server.Start(pair.port, 4));
}

TEST(TCPInterface, StartFailureLeavesItStopped) {
  TCPInterface first, second;
  unsigned short port = Listen(first, 2);
  EXPECT_FALSE(first.Start(port, 2)) << "started twice";
  EXPECT_FALSE(second.Start(port, 2)) << "two listeners on one port";
  EXPECT_FALSE(second.IsStarted());
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, second.Connect("127.0.0.1", port, true));
  EXPECT_EQ(UNASSIGNED_SYSTEM_ADDRESS, second.HasFailedConnectionAttempt());
  EXPECT_TRUE(second.Start(0, 0)) << "a failed Start must not block the next one";
  second.Send(nullptr, 5, UNASSIGNED_SYSTEM_ADDRESS, true);
  second.Send("x", 0, UNASSIGNED_SYSTEM_ADDRESS, true);
  EXPECT_EQ(nullptr, second.Receive());
  second.DeallocatePacket(nullptr);
}

TEST(TCPInterface, DestroyedWhileConnectingAndConnected) {
  unsigned short port;
  int plain = -1;
  {
    TCPInterface server;
    port = Listen(server, 4);
    TCPInterface client;
    ASSERT_TRUE(client.Start(0, 0, 2));
    client.Connect("127.0.0.1", port, false);
    client.Connect("127.0.0.1", port, false);
    client.Send("unsent", 6, UNASSIGNED_SYSTEM_ADDRESS, true);
    // A plain socket with a connection the server has accepted, to see the
    // server's end of it closed when the server goes.
    plain = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = kLoopback;
    sa.sin_port = htons(port);
    ASSERT_EQ(0, connect(plain, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)));
    int accepted = 0;
    ASSERT_TRUE(WaitFor([&] {
      while (server.HasNewIncomingConnection() != UNASSIGNED_SYSTEM_ADDRESS) ++accepted;
      return accepted == 3;
    })) << "the server accepted "
        << accepted << " of 3 connections";
  }
  // Everything the two interfaces held is closed: the accepted connection
  // ends (a read sees its end) and the port can be listened on again.
  pollfd readable = {plain, POLLIN, 0};
  ASSERT_EQ(1, poll(&readable, 1, 2000)) << "the server's end of a connection was left open";
  char byte;
  EXPECT_EQ(0, recv(plain, &byte, 1, 0));
  close(plain);
  TCPInterface again;
  EXPECT_TRUE(again.Start(port, 2)) << "the listening socket was left open";
}

}  // namespace
