// Two peers in one process over loopback: the handshake (plain, with
// password, secure, older protocols), refusals, every reliability, ordering
// per channel, splitting, disconnection and the dead-connection time-out
// (on the fake clock), and delivery through a lossy socket layer.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "BitStream.h"
#include "GetTime.h"
#include "MessageIdentifiers.h"
#include "PluginInterface2.h"
#include "RakNetworkFactory.h"
#include "RakPeer.h"
#include "RakWire.h"
#include "ReliabilityLayer.h"

namespace {

// A copy of a packet that stays valid after the packet has gone back to its peer. The bytes start
// with the message id, as they do in Packet.
struct Received {
  std::vector<uint8_t> data;
  SystemAddress address;
  RakNetGUID guid;
  // An empty or default-constructed record gives 255, an id that the tests do not wait for, so
  // "nothing arrived" cannot pass for a match.
  uint8_t Id() const { return data.empty() ? 255 : data[0]; }
};

// Polls a peer (really waiting, a few ms at a time) until a packet with `id`
// arrives; every packet seen is appended to `log`.
bool WaitFor(RakPeerInterface &peer, uint8_t id, std::vector<Received> *log, int ms = 3000, Received *found = nullptr) {
  // The time is counted in sleeps and not read from a clock, so the wait also ends while the fake
  // clock stands still. Each round sleeps at least 2 ms: the default of 3000 means 1500 rounds and
  // at least 3 real seconds.
  for (int waited = 0; waited < ms; waited += 2) {
    while (Packet *p = peer.Receive()) {
      Received r{std::vector<uint8_t>(p->data, p->data + p->length), p->systemAddress, p->guid};
      // The record was filled first, since the packet's bytes may not be read after this call.
      peer.DeallocatePacket(p);
      // Logging comes before the comparison, so the match is itself the last entry of the log.
      // With no log, the packets that came before the match are dropped for good.
      if (log) log->push_back(r);
      if (r.Id() == id) {
        if (found) *found = r;
        // Returns at the first match and leaves later packets queued in the peer for the next
        // call.
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// Collects packets for a while.
std::vector<Received> Collect(RakPeerInterface &peer, int ms) {
  std::vector<Received> log;
  // No test here sends a message with id 254, so the wait runs its full length and the log gets
  // whatever came in that time.
  WaitFor(peer, 254, &log, ms);
  return log;
}

bool Has(const std::vector<Received> &log, uint8_t id) {
  for (auto &r : log)
    if (r.Id() == id) return true;
  return false;
}

// A socket layer that records the lengths of what it sends.
class RecordingSocket : public UdpSocketLayer {
 public:
  // The length is noted before the datagram goes out, whether or not the send succeeds. The inner
  // block releases the lock first, so it is not held during the system call.
  bool SendTo(const char *data, unsigned length, const SystemAddress &target) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      lengths.push_back(length);
    }
    return UdpSocketLayer::SendTo(data, length, target);
  }
  // Guards lengths, which the peer adds to while a test reads it. A test must take it before it
  // touches the vector.
  std::mutex mutex;
  std::vector<unsigned> lengths;
};

// One server and a growing list of clients, real peers on loopback UDP. StartServer has to run
// first, because the clients connect to the port it stores. Connected then leaves the server's
// view of the newest client, with its address, slot index and GUID, in lastIncoming.
class PeerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The peers stop before the real clock comes back, so none of them sees time jump while it
    // runs. Without the reset a fake clock would stay in force for the tests that follow in the
    // same process.
    for (auto &c : clients) c->Shutdown(0);
    server.Shutdown(0);
    RakNet::SetClockForTesting(nullptr, nullptr);
  }

  // slots is the size of the connection table, incoming the number of connections accepted from
  // outside; a test can set the second lower to reach that limit with slots still free.
  void StartServer(unsigned short slots = 4, unsigned short incoming = 4) {
    SocketDescriptor sd(0, "127.0.0.1");
    // A failed ASSERT in a helper returns from the helper alone; the test that called it goes on.
    ASSERT_TRUE(server.Startup(slots, 10, &sd, 1));
    server.SetMaximumIncomingConnections(incoming);
    // Port 0 let the system choose a free port, so the number is known only once the socket is
    // bound.
    port = server.GetBoundPort();
  }

  RakPeer &NewClient(int protocol = 13) {
    // The vector holds pointers, so the references handed out here stay valid when a later client
    // makes it grow.
    clients.emplace_back(new RakPeer);
    RakPeer &c = *clients.back();
    c.SetClientProtocol(protocol);
    return c;
  }

  void StartClient(RakPeer &c) {
    SocketDescriptor sd(0, "127.0.0.1");
    ASSERT_TRUE(c.Startup(1, 10, &sd, 1));
  }

  // Connects a new client and waits for both sides' notices.
  RakPeer &Connected(int protocol = 13, const char *password = nullptr) {
    RakPeer &c = NewClient(protocol);
    StartClient(c);
    EXPECT_TRUE(c.Connect("127.0.0.1", port, password, password ? (int)strlen(password) : 0, 0, 12, 50));
    Received accepted, incoming;
    // EXPECT and not ASSERT, as ASSERT needs a function that returns void. The client is waited
    // for first: the server's notice follows from the message that the client sends after it has
    // been accepted.
    EXPECT_TRUE(WaitFor(c, ID_CONNECTION_REQUEST_ACCEPTED, nullptr, 3000, &accepted));
    EXPECT_TRUE(WaitFor(server, ID_NEW_INCOMING_CONNECTION, nullptr, 3000, &incoming));
    // Overwritten by the next Connected call, so a test with several clients copies the address
    // before it connects another.
    lastIncoming = incoming;
    return c;
  }

  SystemAddress ServerAddress() const { return SystemAddress("127.0.0.1", port); }

  RakPeer server;
  std::vector<std::unique_ptr<RakPeer>> clients;
  unsigned short port = 0;
  Received lastIncoming;
};

TEST_F(PeerTest, ConnectsAndReportsTheSlot) {
  StartServer();
  RakPeer &c = Connected();
  // The size for protocol 13; OlderProtocolsConnect expects 16 bytes fewer for protocol 11.
  EXPECT_EQ(lastIncoming.data.size(), 83u);
  EXPECT_EQ(lastIncoming.guid.systemIndex, 0);
  EXPECT_EQ(lastIncoming.address.systemIndex, 0);
  EXPECT_EQ(lastIncoming.guid, c.GetMyGUID());
  EXPECT_EQ(lastIncoming.address.port, c.GetBoundPort());
  EXPECT_EQ(server.NumberOfConnections(), 1);
  EXPECT_EQ(server.GetMTUSize(lastIncoming.address), 1492);
  // The unassigned address stands for the peer itself: here it gives the full MTU, and in the next
  // check the server's own GUID.
  EXPECT_EQ(server.GetMTUSize(UNASSIGNED_SYSTEM_ADDRESS), 1492);
  EXPECT_EQ(server.GetGuidFromSystemAddress(UNASSIGNED_SYSTEM_ADDRESS), server.GetMyGUID());
  // The handshake gave the first ping sample.
  EXPECT_LT(server.GetLastPing(lastIncoming.address), 1000);
  // The host is the client's but the port is not, so this shows that a connection is looked up by
  // both.
  EXPECT_EQ(server.GetLastPing(SystemAddress("127.0.0.1", 1)), -1);
  server.Ping(lastIncoming.address);
}

TEST_F(PeerTest, EveryReliabilityAndOrderingPerChannel) {
  StartServer();
  RakPeer &c = Connected();
  // Must stay below 256, because the running number travels in one byte. Each round sends four
  // ordered messages and one of each other kind, 480 in all.
  const int kPerChannel = 60;
  for (int i = 0; i < kPerChannel; i++) {
    for (int ch = 0; ch < 4; ch++) {
      uint8_t m[3] = {ID_USER_PACKET_ENUM, (uint8_t)ch, (uint8_t)i};
      ASSERT_NE(c.Send((const char *)m, 3, HIGH_PRIORITY, RELIABLE_ORDERED, (char)ch, ServerAddress(), false), 0u);
    }
    // These four kinds share channel 5, apart from the ordered channels 0 to 3, so their numbering
    // cannot disturb the order checked there. The priority changes with i, which lets a later
    // message overtake an earlier one.
    uint8_t kinds[4] = {UNRELIABLE, UNRELIABLE_SEQUENCED, RELIABLE, RELIABLE_SEQUENCED};
    for (uint8_t k : kinds) {
      uint8_t m[3] = {ID_USER_PACKET_ENUM + 1, k, (uint8_t)i};
      c.Send((const char *)m, 3, (PacketPriority)(i % 4), (PacketReliability)k, 5, ServerAddress(), false);
    }
  }
  std::map<int, int> nextOrdered, lastSequenced, count;
  std::vector<Received> log;
  // Indexing a map adds a missing key with the value 0, so the counts can be read before anything
  // has arrived. The loop ends when the kinds it tests are complete, or after 100 collections of
  // 50 ms.
  for (int waited = 0; waited < 5000 && (count[RELIABLE] < kPerChannel || count[UNRELIABLE] < kPerChannel ||
                                         nextOrdered[3] < kPerChannel);
       waited += 50) {
    std::vector<Received> part = Collect(server, 50);
    for (auto &r : part) {
      if (r.Id() == ID_USER_PACKET_ENUM) {
        // The next number expected on a channel starts at 0 and becomes the received number plus
        // one. After 0 it is 1, so a gap, a repeat or a swap fails at the message where it
        // happens.
        EXPECT_EQ(r.data[2], nextOrdered[r.data[1]]) << "channel " << (int)r.data[1];
        nextOrdered[r.data[1]] = r.data[2] + 1;
      } else if (r.Id() == ID_USER_PACKET_ENUM + 1) {
        int kind = r.data[1];
        count[kind]++;
        if (kind == UNRELIABLE_SEQUENCED || kind == RELIABLE_SEQUENCED) {
          // Numbers are stored plus one so that the map's initial 0 means "none yet": message 0
          // gives 1 > 0 and passes, a repeat of it gives 1 > 1 and fails. Gaps are allowed, as
          // sequenced messages may be skipped but may not go backwards.
          EXPECT_GT(r.data[2] + 1, lastSequenced[kind]);
          lastSequenced[kind] = r.data[2] + 1;
        }
      }
    }
  }
  for (int ch = 0; ch < 4; ch++) EXPECT_EQ(nextOrdered[ch], kPerChannel) << "channel " << ch;
  EXPECT_EQ(count[RELIABLE], kPerChannel);
  // Loopback loses nothing here, so the rest arrives as well.
  EXPECT_EQ(count[UNRELIABLE], kPerChannel);
  // A sequenced message that was overtaken by a newer one is dropped on arrival, even on a link
  // without loss, so how many get through depends on timing.
  EXPECT_GE(count[UNRELIABLE_SEQUENCED], 1);
  EXPECT_GE(count[RELIABLE_SEQUENCED], 1);
}

TEST_F(PeerTest, LargeMessagesAreSplitAndRebuilt) {
  StartServer();
  RakPeer &c = Connected();
  // Set on the receiver, which makes the notices. At an MTU of 1492 the 200000 bytes need at least
  // 135 datagrams, far more than the interval of 10.
  c.SetSplitMessageProgressInterval(10);
  std::vector<uint8_t> big(200000);
  // The pattern repeats every 256 bytes and neighbours differ, so pieces joined in the wrong order
  // or at a shifted offset are very likely to show in the comparison.
  for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i * 31 + 7);
  // Comes after the fill, which would otherwise overwrite the message id with 7.
  big[0] = ID_USER_PACKET_ENUM;
  ASSERT_NE(server.Send((const char *)big.data(), (int)big.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0,
                        lastIncoming.address, false),
            0u);
  std::vector<Received> log;
  Received got;
  ASSERT_TRUE(WaitFor(c, ID_USER_PACKET_ENUM, &log, 5000, &got));
  EXPECT_EQ(got.data, big);
  // The notices arrive before the finished message, so they are found in the log and no longer in
  // the peer's queue.
  EXPECT_TRUE(Has(log, ID_DOWNLOAD_PROGRESS));
}

TEST_F(PeerTest, CloseWithAndWithoutNotification) {
  StartServer();
  RakPeer &a = Connected();
  // Copied now, because the next Connected call replaces lastIncoming.
  SystemAddress first = lastIncoming.address;
  RakPeer &b = Connected();
  SystemAddress second = lastIncoming.address;
  EXPECT_EQ(second.systemIndex, 1);

  // With notification: the client hears 19, the server reports 19 once the
  // client has acknowledged it.
  server.CloseConnection(first, true, 0, LOW_PRIORITY);
  EXPECT_EQ(server.Send("\x7f", 1, HIGH_PRIORITY, RELIABLE, 0, first, false), 0u);  // disconnecting
  EXPECT_TRUE(WaitFor(a, ID_DISCONNECTION_NOTIFICATION, nullptr));
  Received closed;
  EXPECT_TRUE(WaitFor(server, ID_DISCONNECTION_NOTIFICATION, nullptr, 3000, &closed));
  // The notice still names the slot that the connection had, which is how a user of the peer knows
  // who left.
  EXPECT_EQ(closed.guid.systemIndex, 0);

  // Without: 20 at once, on the calling thread.
  server.CloseConnection(second, false, 0, LOW_PRIORITY);
  // Receive is called once without a wait. WaitFor would also accept a notice that another thread
  // queued later.
  Packet *p = server.Receive();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->data[0], ID_CONNECTION_LOST);
  EXPECT_EQ(p->guid.systemIndex, 1);
  server.DeallocatePacket(p);
  (void)b;

  // The client side says goodbye: the server reports 19; the slot is reused.
  RakPeer &c = Connected();
  // Slots 0 and 1 are both free by now, and the newcomer gets the lower one.
  EXPECT_EQ(lastIncoming.address.systemIndex, 0);
  c.CloseConnection(ServerAddress(), true);
  EXPECT_TRUE(WaitFor(server, ID_DISCONNECTION_NOTIFICATION, nullptr));
}

// Atomic because the test moves the time while running peers may read it from threads of their
// own. It is shared by the tests in this file that fake the clock, and each of them sets it anew
// before use.
std::atomic<uint64_t> g_fakeUs{0};
RakNetTimeUS FakeClock() { return g_fakeUs.load(); }

TEST_F(PeerTest, DeadConnectionIsLostAfterTheTimeOut) {
  // One second ahead of the real clock, so that time does not step back when the fake one takes
  // over. TearDown restores the real one.
  g_fakeUs = RakNet::GetTimeUS() + 1000000;
  RakNet::SetClockForTesting(FakeClock, nullptr);
  StartServer();
  // The fake clock stands still during the handshake; move it in small steps.
  RakPeer &c = NewClient();
  StartClient(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 50));
  std::vector<Received> log;
  // Each round moves the fake time by 20 ms and gives the peers about 10 ms of real time to act on
  // it. The limit of 200 rounds is 4 s of fake time, less than the 5 s after which a keep-alive is
  // due.
  for (int i = 0; i < 200 && !Has(log, ID_NEW_INCOMING_CONNECTION); i++) {
    g_fakeUs += 20000;
    std::vector<Received> part = Collect(server, 10);
    log.insert(log.end(), part.begin(), part.end());
  }
  ASSERT_TRUE(Has(log, ID_NEW_INCOMING_CONNECTION));
  // The client vanishes without a word.
  c.Shutdown(0);
  // Keep-alive after 5 s, then 10 s without an answer.
  std::vector<Received> after;
  // 40 steps of half a second make 20 s, enough for the 15 s that the loss needs. The real pause
  // in each step lets the server notice the new time.
  for (int step = 0; step < 40 && !Has(after, ID_CONNECTION_LOST); step++) {
    g_fakeUs += 500000;
    std::vector<Received> part = Collect(server, 15);
    after.insert(after.end(), part.begin(), part.end());
  }
  EXPECT_TRUE(Has(after, ID_CONNECTION_LOST));
  // The loss report and the freeing of the slot belong together: once the notice has been read,
  // the connection no longer counts.
  EXPECT_EQ(server.NumberOfConnections(), 0);
}

TEST_F(PeerTest, PasswordIsChecked) {
  server.SetIncomingPassword("secret", 6);
  StartServer();
  RakPeer &wrong = NewClient();
  StartClient(wrong);
  ASSERT_TRUE(wrong.Connect("127.0.0.1", port, "guess", 5, 0, 12, 50));
  Received refusal;
  ASSERT_TRUE(WaitFor(wrong, ID_INVALID_PASSWORD, nullptr, 3000, &refusal));
  // The refusal is 9 bits long, which takes two bytes: the id, then the low byte of the server's
  // GUID.
  EXPECT_EQ(refusal.data.size(), 2u);
  EXPECT_EQ(refusal.data[1], (uint8_t)server.GetMyGUID().g);
  // Proving that nothing comes takes a wait. Without the 100 ms the check could run before a wrong
  // notice had time to arrive.
  std::vector<Received> log = Collect(server, 100);
  EXPECT_FALSE(Has(log, ID_NEW_INCOMING_CONNECTION));
  // No password at all is wrong too; the right one gets in.
  RakPeer &none = NewClient();
  StartClient(none);
  ASSERT_TRUE(none.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 50));
  EXPECT_TRUE(WaitFor(none, ID_INVALID_PASSWORD, nullptr));
  // The two refused clients are still running, so this also shows that their failed attempts do
  // not keep a third one out.
  Connected(13, "secret");
}

TEST_F(PeerTest, BannedAndFullServersRefuse) {
  // Four slots but one incoming connection, so the later refusal comes from the incoming limit
  // while the table still has room.
  StartServer(4, 1);
  server.AddToBanList("127.0.*");
  RakPeer &banned = NewClient();
  StartClient(banned);
  ASSERT_TRUE(banned.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 50));
  EXPECT_TRUE(WaitFor(banned, ID_CONNECTION_BANNED, nullptr));
  // Removal takes the same text that was added, wildcard included. Without it the next Connected
  // call would be refused as well.
  server.RemoveFromBanList("127.0.*");

  Connected();
  RakPeer &late = NewClient();
  StartClient(late);
  ASSERT_TRUE(late.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 50));
  EXPECT_TRUE(WaitFor(late, ID_NO_FREE_INCOMING_CONNECTIONS, nullptr));
}

TEST_F(PeerTest, OfflinePingAndRawHandlerSkipBannedSenders) {
  // Static because the handler is passed as a plain function pointer, so its lambda may not
  // capture. A static keeps its value if the test is repeated in one process, hence the reset on
  // the next line.
  static std::atomic<int> seen{0};
  seen = 0;
  server.SetRawDatagramHandler(
      [](const SystemAddress &, const char *, unsigned, int socket, void *) {
        // Counts a call only when it comes with a real descriptor, so the count of 1 below also
        // shows that the socket was passed on.
        if (socket >= 0) seen++;
      },
      nullptr);
  StartServer();
  RakPeer &c = NewClient();
  StartClient(c);
  ASSERT_TRUE(c.Ping("127.0.0.1", port, false));
  Received pong;
  ASSERT_TRUE(WaitFor(c, ID_PONG, nullptr, 3000, &pong));
  EXPECT_GE(pong.data.size(), 9u);
  EXPECT_EQ(seen.load(), 1);
  server.AddToBanList("127.0.0.1");
  ASSERT_TRUE(c.Ping("127.0.0.1", port, false));
  // Gives the second ping time to arrive. Read at once, the count would be 1 even if the banned
  // sender had reached the handler.
  Collect(c, 50);
  EXPECT_EQ(seen.load(), 1);
}

// The query protocol's path: a raw datagram reaches the handler with its
// sender, the handler answers through the peer's own socket, and the peer
// still handles the datagram (here: ignores it as junk).
TEST_F(PeerTest, RawHandlerCanAnswerThroughTheGameSocket) {
  // Static for the handler's sake: the lambda captures nothing and gets null as its user pointer,
  // so this is its way to the server.
  static RakPeer *peer;
  peer = &server;
  server.SetRawDatagramHandler(
      [](const SystemAddress &from, const char *data, unsigned length, int, void *) {
        // The length is tested first so that memcmp does not read past a short datagram. The
        // reply's length is written out as 8 because the text holds a zero byte, at which strlen
        // would stop after 5.
        if (length >= 6 && memcmp(data, "\xFF\xFFQGP", 5) == 0) peer->SendRawDatagram("\xFF\xFFQGP\0\x01\x80", 8, from);
      },
      nullptr);
  StartServer();
  // A bare UDP socket plays the asking side, as a second peer would add its own handshake traffic
  // to what is received here.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in to;
  memset(&to, 0, sizeof to);
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // An array of exactly 8 characters without a terminator, so sizeof gives the length to send.
  const char ping[8] = {'\xFF', '\xFF', 'Q', 'G', 'P', 0, 1, 0};
  ASSERT_EQ(sendto(fd, ping, sizeof ping, 0, (sockaddr *)&to, sizeof to), 8);
  // With no answer, recvfrom fails after 3 s, and the check on n reports it where the test would
  // otherwise hang.
  timeval tv = {3, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char reply[64];
  sockaddr_in from;
  socklen_t len = sizeof from;
  ssize_t n = recvfrom(fd, reply, sizeof reply, 0, (sockaddr *)&from, &len);
  // Closed before the checks, because a failing ASSERT leaves the test at once.
  close(fd);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(memcmp(reply, "\xFF\xFFQGP\0\x01\x80", 8), 0);
  // The answer's source port is the server's own, which proves that it left through the peer's
  // socket and not through a new one.
  EXPECT_EQ(ntohs(from.sin_port), port);
  // The peer carries on as usual.
  Connected();
}

TEST_F(PeerTest, SecureHandshakeEncryptsEveryDatagram) {
  ASSERT_TRUE(server.InitializeSecurity(nullptr, nullptr, nullptr, nullptr));
  StartServer();
  RecordingSocket *recorder = nullptr;
  RakPeer &c = NewClient();
  // The factory runs inside Startup. The peer owns the socket it gets; recorder is a borrowed
  // pointer, null until StartClient has run and valid until the client shuts down.
  c.SetSocketLayerFactory([&recorder]() {
    recorder = new RecordingSocket;
    return std::unique_ptr<RakSocketLayer>(recorder);
  });
  StartClient(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 50));
  ASSERT_TRUE(WaitFor(c, ID_CONNECTION_REQUEST_ACCEPTED, nullptr));
  // Both sides have to be finished before the starting mark is taken, since the opening datagrams
  // of the handshake travel unencrypted and would fail the length check.
  ASSERT_TRUE(WaitFor(server, ID_NEW_INCOMING_CONNECTION, nullptr, 3000, &lastIncoming));
  size_t from;
  {
    std::lock_guard<std::mutex> lock(recorder->mutex);
    // Marks the first datagram to be checked. Sending goes on in the meantime, so the size is read
    // under the lock.
    from = recorder->lengths.size();
  }
  // More than one datagram can carry, so the check covers full datagrams of a split message as
  // well as small ones.
  std::string text(3000, 'x');
  text[0] = (char)ID_USER_PACKET_ENUM;
  c.Send(text.data(), (int)text.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
  Received got;
  ASSERT_TRUE(WaitFor(server, ID_USER_PACKET_ENUM, nullptr, 3000, &got));
  EXPECT_EQ(got.data.size(), text.size());
  server.Send("\x80\x01", 2, HIGH_PRIORITY, RELIABLE, 0, lastIncoming.address, false);
  ASSERT_TRUE(WaitFor(c, 0x80, nullptr));
  // Held to the end of the test body and released before TearDown, where the client's shutdown may
  // send and so needs the same mutex.
  std::lock_guard<std::mutex> lock(recorder->mutex);
  ASSERT_GT(recorder->lengths.size(), from);
  for (size_t i = from; i < recorder->lengths.size(); i++) {
    // Encrypted datagrams are whole blocks of 16 bytes. As 1464 is not a multiple of 16, the
    // largest one that passes both checks has 1456 bytes, or 91 blocks.
    EXPECT_EQ(recorder->lengths[i] % 16, 0u) << "datagram " << i;
    EXPECT_LE(recorder->lengths[i], 1464u);
  }
}

// The accept message lists the server's own addresses: with 127.0.0.1 (and
// the server's port) first for protocols 11 and 12, without it for 13.
TEST_F(PeerTest, AcceptListsLoopbackFirstForOlderProtocols) {
  SocketDescriptor sd(0, "");  // every address, as a server binds
  ASSERT_TRUE(server.Startup(4, 10, &sd, 1));
  server.SetMaximumIncomingConnections(4);
  port = server.GetBoundPort();
  const uint8_t loopback[6] = {0x80, 0xFF, 0xFF, 0xFE, (uint8_t)port, (uint8_t)(port >> 8)};
  // The clients stay connected from round to round, so the server needs room for three at once.
  for (int protocol : {11, 12, 13}) {
    RakPeer &c = NewClient(protocol);
    StartClient(c);
    ASSERT_TRUE(c.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 50));
    Received accepted;
    ASSERT_TRUE(WaitFor(c, ID_CONNECTION_REQUEST_ACCEPTED, nullptr, 3000, &accepted)) << protocol;
    // One id byte, 6 for the client's address, 2 for its index and ten own addresses of 6 bytes: 1
    // + 6 + 2 + 60 = 69. The list therefore starts at offset 9, and the reads below stay inside
    // the message.
    ASSERT_GE(accepted.data.size(), 69u);
    // 14, the client's address, its index, then the first own address.
    bool first = memcmp(&accepted.data[9], loopback, 6) == 0;
    EXPECT_EQ(first, protocol < 13) << protocol;
    if (protocol < 13) {
      // The entries after the first start at 9 + 6k; for k = 9 that is 63, which ends exactly at
      // byte 69.
      for (int k = 1; k < 10; k++)
        EXPECT_NE(memcmp(&accepted.data[9 + 6 * k], loopback, 6), 0) << "listed twice, protocol " << protocol;
    }
  }
}

TEST_F(PeerTest, OlderProtocolsConnect) {
  StartServer();
  for (int protocol : {11, 12}) {
    RakPeer &c = Connected(protocol);
    EXPECT_EQ(lastIncoming.data.size(), protocol == 11 ? 67u : 83u);
    c.Send("\x7f\x05", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
    Received got;
    ASSERT_TRUE(WaitFor(server, ID_USER_PACKET_ENUM, nullptr, 3000, &got));
    EXPECT_EQ(got.data[1], 5);
    // The client leaves before the next round, and the wait for the server's notice makes sure
    // that the slot's connection has ended by then.
    c.CloseConnection(ServerAddress(), true);
    EXPECT_TRUE(WaitFor(server, ID_DISCONNECTION_NOTIFICATION, nullptr));
  }
}

// The secure exchange, which takes the slot only at the returned cookie,
// for every protocol.
TEST_F(PeerTest, SecureHandshakeForEveryProtocol) {
  ASSERT_TRUE(server.InitializeSecurity(nullptr, nullptr, nullptr, nullptr));
  StartServer();
  for (int protocol : {11, 12, 13}) {
    // Adds the protocol to a failure message, also for the checks inside Connected, which do not
    // print it.
    SCOPED_TRACE(protocol);
    RakPeer &c = Connected(protocol);
    c.Send("\x7f\x05", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
    Received got;
    ASSERT_TRUE(WaitFor(server, ID_USER_PACKET_ENUM, nullptr, 3000, &got));
    EXPECT_EQ(got.data[1], 5);
    // The answer goes to the address that Connected stored in this round. With the message before
    // it, encrypted traffic is checked in both directions.
    server.Send("\x80\x06", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, lastIncoming.address, false);
    ASSERT_TRUE(WaitFor(c, 0x80, nullptr, 3000, &got));
    EXPECT_EQ(got.data[1], 6);
    c.CloseConnection(ServerAddress(), true);
    EXPECT_TRUE(WaitFor(server, ID_DISCONNECTION_NOTIFICATION, nullptr));
  }
}

TEST_F(PeerTest, BroadcastsAndPlugins) {
  // The counters are atomic because the peer may call a plug-in from a thread other than the
  // test's.
  struct Counter : PluginInterface2 {
    std::atomic<int> newConnections{0}, closed{0};
    PluginReceiveResult OnReceive(Packet *p) override {
      // One message id is taken out of the stream here, and the rest passes on to Receive. The end
      // of the test relies on the difference.
      return p->data[0] == 0x90 ? RR_STOP_PROCESSING_AND_DEALLOCATE : RR_CONTINUE_PROCESSING;
    }
    void OnNewConnection(SystemAddress, RakNetGUID, bool incoming) override {
      // The flag tells connections made from outside from those that the peer opened itself; both
      // of this server's are incoming.
      if (incoming) newConnections++;
    }
    void OnClosedConnection(SystemAddress, RakNetGUID, PI2_LostConnectionReason) override { closed++; }
  } counter;
  server.AttachPlugin(&counter);
  StartServer();
  RakPeer &a = Connected();
  SystemAddress aAddress = lastIncoming.address;
  RakPeer &b = Connected();
  EXPECT_EQ(counter.newConnections.load(), 2);
  // Everybody, then everybody but a.
  server.Send("\x7f\x01", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, UNASSIGNED_SYSTEM_ADDRESS, true);
  // With the broadcast flag set, the address names who is left out, and the unassigned address
  // leaves out nobody. With the flag clear it names the receiver.
  server.Send("\x7f\x02", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, aAddress, true);
  // By GUID.
  server.Send("\x7f\x03", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, AddressOrGUID(a.GetMyGUID()), false);
  std::vector<int> ga, gb;
  // Ends once each client has two messages, which is the number expected. The further collections
  // after the loop would catch a third one sent to the wrong client.
  for (int waited = 0; waited < 5000 && (ga.size() < 2 || gb.size() < 2); waited += 20) {
    for (auto &r : Collect(a, 10))
      if (r.Id() == ID_USER_PACKET_ENUM) ga.push_back(r.data[1]);
    for (auto &r : Collect(b, 10))
      if (r.Id() == ID_USER_PACKET_ENUM) gb.push_back(r.data[1]);
  }
  // Nothing more comes.
  for (auto &r : Collect(a, 50))
    if (r.Id() == ID_USER_PACKET_ENUM) ga.push_back(r.data[1]);
  for (auto &r : Collect(b, 10))
    if (r.Id() == ID_USER_PACKET_ENUM) gb.push_back(r.data[1]);
  // Client a misses message 2, which left it out, and b misses message 3, which went to a alone.
  // The vectors also fix the order, as the three share an ordered channel.
  EXPECT_EQ(ga, (std::vector<int>{1, 3}));
  EXPECT_EQ(gb, (std::vector<int>{1, 2}));
  // A plug-in may consume a packet.
  b.Send("\x90", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
  // Sent after the 0x90 message on the same ordered channel. Once this one has arrived, the other
  // has already been through the plug-in, so its absence from the log proves that it was consumed.
  b.Send("\x7f\x09", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
  std::vector<Received> ls;
  ASSERT_TRUE(WaitFor(server, ID_USER_PACKET_ENUM, &ls));
  EXPECT_FALSE(Has(ls, 0x90));
  b.CloseConnection(ServerAddress(), true);
  ASSERT_TRUE(WaitFor(server, ID_DISCONNECTION_NOTIFICATION, nullptr));
  EXPECT_EQ(counter.closed.load(), 1);
  // The counter is a local that dies with the test body, before TearDown shuts the server down, so
  // the server has to let go of it here.
  server.DetachPlugin(&counter);
}

TEST_F(PeerTest, RemoteMessagesWithLocalNoticeIdsAreDropped) {
  StartServer();
  RakPeer &c = Connected();
  for (uint8_t id : {ID_CONNECTION_LOST, ID_NEW_INCOMING_CONNECTION, ID_MODIFIED_PACKET, ID_DOWNLOAD_PROGRESS})
    c.Send((const char *)&id, 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
  // A marker on the same ordered channel: when it arrives, the four messages before it have been
  // handled, so no extra waiting is needed to show that they were dropped.
  c.Send("\x7f", 1, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
  std::vector<Received> log;
  ASSERT_TRUE(WaitFor(server, ID_USER_PACKET_ENUM, &log));
  // WaitFor logs the match too, so a size of 1 means the marker and nothing else. The server's
  // notice of the connection itself was already read in Connected.
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(PeerTest, TimestampsMoveOntoTheReceiversClock) {
  StartServer();
  RakPeer &c = Connected();
  uint8_t m[10] = {ID_TIMESTAMP, 0, 0, 0, 0, 0, 0, 0, 0, ID_USER_PACKET_ENUM};
  uint64_t t = RakNet::GetTime();
  memcpy(m + 1, &t, 8);  // little-endian host
  c.Send((const char *)m, 10, HIGH_PRIORITY, RELIABLE_ORDERED, 0, ServerAddress(), false);
  Received got;
  // The packet keeps the timestamp id in front, with the user's own id at byte 9 after the 8 bytes
  // of time, so this is the id to wait for.
  ASSERT_TRUE(WaitFor(server, ID_TIMESTAMP, nullptr, 3000, &got));
  uint64_t shifted;
  memcpy(&shifted, got.data.data() + 1, 8);
  // Both peers share one clock, so the shift is within a round trip (a
  // misread byte order would be off by years).
  EXPECT_LT(shifted > t ? shifted - t : t - shifted, 500u);
  EXPECT_EQ(got.data[9], ID_USER_PACKET_ENUM);
}

// Both directions through 20% loss, some duplication and reordering: every
// reliable message arrives exactly once, ordered ones in order.
TEST_F(PeerTest, LossyLinkDeliversReliableMessagesExactlyOnce) {
  // Fixed seeds, 7 for the server and 8 for the client, give each side its own run of random
  // choices, so the two directions do not lose datagrams in step.
  unsigned seed = 7;
  server.SetSocketLayerFactory(
      [seed]() { return std::unique_ptr<RakSocketLayer>(new LossySocketLayer(0.2, 0.05, 0.1, seed)); });
  StartServer();
  RakPeer &c = NewClient();
  c.SetSocketLayerFactory(
      [seed]() { return std::unique_ptr<RakSocketLayer>(new LossySocketLayer(0.2, 0.05, 0.1, seed + 1)); });
  StartClient(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", port, nullptr, 0, 0, 30, 50));
  // Handshake datagrams get lost like the others and have to be sent again, so the waits are
  // longer than the usual 3 s.
  ASSERT_TRUE(WaitFor(c, ID_CONNECTION_REQUEST_ACCEPTED, nullptr, 8000));
  ASSERT_TRUE(WaitFor(server, ID_NEW_INCOMING_CONNECTION, nullptr, 8000, &lastIncoming));
  const int kCount = 400;
  for (int i = 0; i < kCount; i++) {
    // Even numbers go out as ordered messages and odd ones as merely reliable, 200 of each. The
    // number needs two bytes: 399 is sent as 1 and 143, and read back as 1 * 256 + 143.
    uint8_t m[4] = {ID_USER_PACKET_ENUM, (uint8_t)(i & 1), (uint8_t)(i >> 8), (uint8_t)i};
    c.Send((const char *)m, 4, HIGH_PRIORITY, (i & 1) ? RELIABLE : RELIABLE_ORDERED, 2, ServerAddress(), false);
    uint8_t n[4] = {ID_USER_PACKET_ENUM + 2, 0, (uint8_t)(i >> 8), (uint8_t)i};
    server.Send((const char *)n, 4, LOW_PRIORITY, RELIABLE_ORDERED, 1, lastIncoming.address, false);
  }
  // Counts arrivals per number. Unordered messages may come in any sequence, so a repeat shows as
  // a count of 2 and a loss as a missing key.
  std::map<int, int> seenReliable;
  int nextOrdered = 0, nextBack = 0;
  for (int waited = 0;
       waited < 15000 && (seenReliable.size() < kCount / 2 || nextOrdered < kCount || nextBack < kCount);
       waited += 20) {
    for (auto &r : Collect(server, 10)) {
      if (r.Id() != ID_USER_PACKET_ENUM) continue;
      int i = r.data[2] << 8 | r.data[3];
      if (r.data[1]) {
        seenReliable[i]++;
      } else {
        EXPECT_EQ(i, nextOrdered);
        // The next ordered number is two further on, since the odd ones between travel unordered.
        // The last is 398, which leaves 400 here and so equals kCount. The way back uses every
        // number and steps by one.
        nextOrdered = i + 2;
      }
    }
    for (auto &r : Collect(c, 10)) {
      if (r.Id() != ID_USER_PACKET_ENUM + 2) continue;
      int i = r.data[2] << 8 | r.data[3];
      EXPECT_EQ(i, nextBack);
      nextBack = i + 1;
    }
  }
  EXPECT_EQ(nextOrdered, kCount);
  EXPECT_EQ(nextBack, kCount);
  EXPECT_EQ(seenReliable.size(), (size_t)kCount / 2);
  for (auto &e : seenReliable) EXPECT_EQ(e.second, 1) << "message " << e.first;
}

// A socket layer that only records what is sent; datagrams are fed in by
// hand, so these cases run without any real network traffic.
class MemorySocket : public RakSocketLayer {
 public:
  // Succeeds without opening anything, so tests can share port 50000 with no conflict on the
  // machine.
  bool Bind(const char *, unsigned short) override { return true; }
  bool SendTo(const char *data, unsigned length, const SystemAddress &target) override {
    std::lock_guard<std::mutex> lock(mutex);
    // The target is kept with the bytes, because one server answers many made-up addresses and a
    // test must be able to tell the answers apart.
    sent.push_back(std::make_pair(target, std::vector<uint8_t>(data, data + length)));
    return true;
  }
  int ReceiveFrom(char *, unsigned, SystemAddress *, unsigned waitMs) override {
    // Sleeps at most 2 ms whatever is asked, 10 becoming 2 and 1 staying 1. That is why Wake can
    // be empty: a peer waiting here comes back soon by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs > 2 ? 2 : waitMs));
    return 0;
  }
  void Wake() override {}
  unsigned short BoundPort() const override { return 50000; }
  unsigned int BoundAddress() const override { return 0; }
  int Descriptor() const override { return -1; }
  std::vector<uint8_t> Last() {
    std::lock_guard<std::mutex> lock(mutex);
    // Empty when nothing has been sent, so a caller that reads the first byte must know that there
    // was an answer.
    return sent.empty() ? std::vector<uint8_t>() : sent.back().second;
  }
  std::mutex mutex;
  std::vector<std::pair<SystemAddress, std::vector<uint8_t>>> sent;
};

// A server peer on a MemorySocket, fed datagrams by hand, and clients made of
// a bare reliability layer, so that a test decides what each client sends
// and whether it ever acknowledges.
struct HandFedServer {
  RakPeer peer;
  // Set by the factory during Startup and owned by the peer from then on, so it may be used until
  // the peer shuts down.
  MemorySocket *socket = nullptr;

  explicit HandFedServer(unsigned short slots, bool secure = false, const char *password = nullptr) {
    // The factory captures this object's address, so a HandFedServer must stay where it was built
    // and not be copied or moved.
    peer.SetSocketLayerFactory([this] {
      socket = new MemorySocket;
      return std::unique_ptr<RakSocketLayer>(socket);
    });
    if (secure) peer.InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
    if (password) peer.SetIncomingPassword(password, (int)strlen(password));
    SocketDescriptor sd(50000, "");
    // The factory, the security and the password are in place before this call, so the peer has
    // them from its first datagram on.
    EXPECT_TRUE(peer.Startup(slots, 10, &sd, 1));
    peer.SetMaximumIncomingConnections(slots);
  }
  ~HandFedServer() { peer.Shutdown(0); }

  void Feed(const std::vector<uint8_t> &d, const SystemAddress &from) {
    // The tests look at what was sent and at the slots right after this returns, so they depend on
    // the datagram being handled within the call.
    peer.ProcessDatagramForTesting((const char *)d.data(), (unsigned)d.size(), from);
  }
  // The first byte of the last datagram sent to `to` (0 when none).
  uint8_t LastTo(const SystemAddress &to, std::vector<uint8_t> *datagram = nullptr) {
    std::lock_guard<std::mutex> lock(socket->mutex);
    // Searches from the newest entry back. The test "k-- > 0" compares before it subtracts, so the
    // unsigned index ends the loop at 0 and the body runs for entry 0 too.
    for (size_t k = socket->sent.size(); k-- > 0;)
      if (socket->sent[k].first == to) {
        if (datagram) *datagram = socket->sent[k].second;
        return socket->sent[k].second[0];
      }
    return 0;
  }
  size_t SentCount() {
    std::lock_guard<std::mutex> lock(socket->mutex);
    return socket->sent.size();
  }
  // The request's length tells the server the MTU: 28 bytes of IP and UDP headers come on top, so
  // 1464 stands for 1492 and 548 for 576.
  void OpenRequest(const SystemAddress &from, uint64_t guid, size_t length = 1464, int protocol = 13) {
    std::vector<uint8_t> d;
    RakWire::WriteOpenConnectionRequest(d, (uint8_t)protocol, guid, SystemAddress("10.0.0.1", 50000), length);
    Feed(d, from);
  }
  // Every message the server's datagrams to `to` carry, through a client
  // layer (so it acknowledges them).
  std::vector<ReceivedMessage> ReadAt(ReliabilityLayer &client, const SystemAddress &to, size_t *from) {
    // The caller's read position moves past the entries seen here, those for other addresses
    // included, so a second call returns only what was sent since. The datagrams are copied under
    // the lock and decoded after it is released.
    std::vector<std::vector<uint8_t>> datagrams;
    {
      std::lock_guard<std::mutex> lock(socket->mutex);
      for (; *from < socket->sent.size(); ++*from)
        if (socket->sent[*from].first == to) datagrams.push_back(socket->sent[*from].second);
    }
    std::vector<ReceivedMessage> messages;
    // Offline messages, such as the reply to an open request, are not in the layer's format and
    // are passed over. HandleDatagram gives back no datagrams, so the acknowledgements leave with
    // the layer's next Update, which ClientSends runs.
    for (auto &d : datagrams)
      if (!RakWire::IsOfflineMessage(d.data(), d.size())) client.HandleDatagram(d.data(), d.size(), 0, messages);
    return messages;
  }
};

// What a library client sends: its messages go through `layer`, whose
// datagrams are fed to the server.
void ClientSends(HandFedServer &server, ReliabilityLayer &layer, const SystemAddress &from,
                 const std::vector<uint8_t> &message, int reliability, uint64_t nowUs = 0) {
  // The layer counts lengths in bits, hence the factor of 8. Its time is passed in by the caller
  // and has no link to the server's clock.
  layer.Send(message.data(), (uint32_t)message.size() * 8, 0, reliability, 0, nowUs);
  std::vector<std::vector<uint8_t>> out;
  layer.Update(nowUs, out);
  for (auto &d : out) server.Feed(d, from);
}

std::vector<uint8_t> ConnectionRequestBytes(uint64_t guid, const char *password = "") {
  RakWire::ConnectionRequest q;
  q.guid = guid;
  q.password = password;
  std::vector<uint8_t> d;
  RakWire::WriteConnectionRequest(d, 13, q);
  return d;
}

TEST(PeerOffline, OpenConnectionRequestsAreAnsweredInOrder) {
  HandFedServer server(2);
  RakPeer &peer = server.peer;
  MemorySocket *socket = server.socket;
  SystemAddress a("10.0.0.7", 3000), b("10.0.0.8", 3000), c("10.0.0.9", 1);
  server.OpenRequest(a, 1, 1464, 10);
  EXPECT_EQ(socket->Last().size(), 26u);
  EXPECT_EQ(socket->Last()[0], ID_INCOMPATIBLE_PROTOCOL_VERSION);
  // The short request stands for an MTU of 576, which the slot must still have once it is taken
  // further down.
  server.OpenRequest(a, 1, 548);
  EXPECT_EQ(socket->Last().size(), 548u);  // padded to the request
  EXPECT_EQ(socket->Last()[0], ID_OPEN_CONNECTION_REPLY);
  server.OpenRequest(a, 1, 548);  // a repeat: the reply again
  EXPECT_EQ(socket->Last()[0], ID_OPEN_CONNECTION_REPLY);
  EXPECT_EQ(peer.GetIndexFromSystemAddress(a), -1) << "a slot before the connection request";

  // The connection request after our reply takes the slot (security off),
  // at the MTU of the request that began the handshake.
  ReliabilityLayer clientA(13, 576, 0);
  // The client's layer is built for the same 576 bytes. Its request goes in right after the reply,
  // and the slot appears within this call.
  ClientSends(server, clientA, a, ConnectionRequestBytes(1), RELIABLE);
  EXPECT_EQ(peer.GetIndexFromSystemAddress(a), 0);
  // 548 bytes of payload plus 20 for IP and 8 for UDP.
  EXPECT_EQ(peer.GetMTUSize(a), 576);
  size_t read = 0;
  std::vector<ReceivedMessage> got = server.ReadAt(clientA, a, &read);
  // Exactly one message: the offline replies to this address are skipped by ReadAt, and the
  // request is answered once although the open request came twice.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data[0], ID_CONNECTION_REQUEST_ACCEPTED);

  server.OpenRequest(b, 1);  // the same GUID from elsewhere
  EXPECT_EQ(socket->Last()[0], ID_ALREADY_CONNECTED);
  // The GUID starts at offset 17 with its low byte first, so a GUID of 1 shows as 1 here.
  EXPECT_EQ(socket->Last()[17], 1);  // the requester's GUID
  server.OpenRequest(b, 2);
  ReliabilityLayer clientB(13, 1492, 0);
  ClientSends(server, clientB, b, ConnectionRequestBytes(2), RELIABLE);
  EXPECT_EQ(peer.GetIndexFromSystemAddress(b), 1);
  // Refused already at the open request, so a client learns that the server is full before it
  // sends a connection request.
  server.OpenRequest(c, 3);  // both slots are held
  EXPECT_EQ(socket->Last()[0], ID_NO_FREE_INCOMING_CONNECTIONS);
}

// Datagrams that carry no connection request, from an address whose
// handshake is pending, take no slot and ban nobody (the sender may be
// spoofing someone else); the real request still gets in.
TEST(PeerOffline, NoSlotOrBanForAnUnprovenAddress) {
  HandFedServer server(2);
  SystemAddress a("10.0.0.7", 3000);
  server.OpenRequest(a, 1);
  ReliabilityLayer client(13, 1492, 0);
  std::vector<uint8_t> ping;
  RakWire::WriteInternalPing(ping, 5);
  // The same layer is used for everything from this address, so the real request later on
  // continues its message numbers as a real client's would.
  ClientSends(server, client, a, ping, RELIABLE);
  ClientSends(server, client, a, {ID_USER_PACKET_ENUM, 1}, UNRELIABLE);
  server.Feed({0x84, 0xFF, 0xFF}, a);  // a broken data datagram
  EXPECT_EQ(server.peer.GetIndexFromSystemAddress(a), -1);
  EXPECT_FALSE(server.peer.IsBanned("10.0.0.7"));
  // Asking again still brings the reply, which shows that the junk did not make the server turn
  // the address away.
  server.OpenRequest(a, 1);
  EXPECT_EQ(server.LastTo(a), ID_OPEN_CONNECTION_REPLY);
  ClientSends(server, client, a, ConnectionRequestBytes(1), RELIABLE);
  EXPECT_EQ(server.peer.GetIndexFromSystemAddress(a), 0);

  // A slot whose first message is not the request is closed, without a ban.
  SystemAddress b("10.0.0.8", 3000);
  server.OpenRequest(b, 2);
  ReliabilityLayer other(13, 1492, 0);
  // The ping is queued before the request, so both travel in one datagram with the ping in front.
  // The datagram does carry a request, which is what gets it past the pending stage.
  other.Send(ping.data(), (uint32_t)ping.size() * 8, 0, UNRELIABLE, 0, 0);
  std::vector<uint8_t> request = ConnectionRequestBytes(2);
  other.Send(request.data(), (uint32_t)request.size() * 8, 0, RELIABLE, 0, 0);
  std::vector<std::vector<uint8_t>> out;
  other.Update(0, out);
  // The case depends on both messages sharing a datagram. In two, the ping would be ignored as in
  // the first half of the test, and the request would get its slot.
  ASSERT_EQ(out.size(), 1u);
  server.Feed(out[0], b);
  EXPECT_EQ(server.peer.GetIndexFromSystemAddress(b), -1);
  EXPECT_FALSE(server.peer.IsBanned("10.0.0.8"));
}

// Half-open handshakes from many addresses hold no slot: a good client
// still gets in. A full table gives up its oldest entries, and entries
// expire after a few seconds.
TEST(PeerOffline, HalfOpenHandshakesHoldNoSlot) {
  // The clock is replaced before the server exists, and the inner block ends the server's life
  // before the real clock returns, so the server sees one clock throughout.
  g_fakeUs = RakNet::GetTimeUS() + 1000000;
  RakNet::SetClockForTesting(FakeClock, nullptr);
  {
    HandFedServer server(2);
    const int kHalfOpen = 8192 + 64;  // more than the table holds
    for (int k = 0; k < kHalfOpen; k++) {
      SystemAddress spoofed(htonl(0x0A000000u + (uint32_t)k + 1), 4000);
      server.OpenRequest(spoofed, 1000 + k);
      ASSERT_EQ(server.LastTo(spoofed), ID_OPEN_CONNECTION_REPLY) << k;
    }
    // The first entries were given up: their requests are ignored.
    SystemAddress first(htonl(0x0A000001u), 4000), last(htonl(0x0A000000u + kHalfOpen), 4000);
    ReliabilityLayer late(13, 1492, 0);
    ClientSends(server, late, first, ConnectionRequestBytes(1000), RELIABLE);
    EXPECT_EQ(server.peer.GetIndexFromSystemAddress(first), -1);
    ReliabilityLayer recent(13, 1492, 0);
    // The GUID has to be the one sent in the open request: the last k is kHalfOpen - 1, which
    // gives 1000 + 8255 = 9255.
    ClientSends(server, recent, last, ConnectionRequestBytes(1000 + kHalfOpen - 1), RELIABLE);
    EXPECT_EQ(server.peer.GetIndexFromSystemAddress(last), 0);

    // After the pending limit, a request finds no handshake.
    SystemAddress good("192.168.1.2", 5000), slow("192.168.1.3", 5000);
    server.OpenRequest(slow, 7);
    g_fakeUs += 6000000;
    // Runs the peer's timed work at the new time directly, with no need to wait for a real thread
    // to get to it.
    server.peer.UpdateForTesting();
    ReliabilityLayer slowClient(13, 1492, 0);
    ClientSends(server, slowClient, slow, ConnectionRequestBytes(7), RELIABLE);
    EXPECT_EQ(server.peer.GetIndexFromSystemAddress(slow), -1);
    // Opened after the jump in time, so this entry is fresh while the slow one has expired. Its
    // slot is 1, as the client admitted above still holds 0.
    server.OpenRequest(good, 8);
    ReliabilityLayer goodClient(13, 1492, 0);
    ClientSends(server, goodClient, good, ConnectionRequestBytes(8), RELIABLE);
    EXPECT_EQ(server.peer.GetIndexFromSystemAddress(good), 1);
  }
  RakNet::SetClockForTesting(nullptr, nullptr);
}

// Security on: the connection request gets the secure response (with the
// cookie) and no slot; only a confirmation that returns the cookie takes
// one. A wrong password is refused without a slot.
TEST(PeerOffline, SecureHandshakeTakesASlotOnlyForTheReturnedCookie) {
  HandFedServer server(2, true, "pw");
  SystemAddress a("10.0.0.7", 3000), wrong("10.0.0.9", 3000);
  server.OpenRequest(a, 1);
  ReliabilityLayer client(13, 1492, 0);
  ClientSends(server, client, a, ConnectionRequestBytes(1, "pw"), RELIABLE);
  // The password was right, so the secure exchange is the one thing left that keeps the slot back.
  EXPECT_EQ(server.peer.GetIndexFromSystemAddress(a), -1);
  size_t read = 0;
  std::vector<ReceivedMessage> got = server.ReadAt(client, a, &read);
  ASSERT_EQ(got.size(), 1u);
  uint8_t cookie[20], modulus[64];
  uint32_t e;
  ASSERT_TRUE(RakWire::ReadSecuredResponse(got[0].data.data(), got[0].data.size(), cookie, &e, modulus));

  uint8_t c[64] = {0};
  std::vector<uint8_t> confirmation;
  uint8_t forged[20];
  memcpy(forged, cookie, 20);
  // Changes one bit of the 20 bytes, so a check that compared only part of the cookie and missed
  // byte 3 would let this through.
  forged[3] ^= 1;
  RakWire::WriteSecuredConfirmation(confirmation, 13, forged, c, 77);
  ClientSends(server, client, a, confirmation, UNRELIABLE);
  EXPECT_EQ(server.peer.GetIndexFromSystemAddress(a), -1) << "a forged cookie took a slot";
  confirmation.clear();
  RakWire::WriteSecuredConfirmation(confirmation, 13, cookie, c, 77);
  ClientSends(server, client, a, confirmation, UNRELIABLE);
  EXPECT_EQ(server.peer.GetIndexFromSystemAddress(a), 0);
  // The read position carries on from the first call, so the secured response is not counted again
  // and the accept stands alone.
  got = server.ReadAt(client, a, &read);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data[0], ID_CONNECTION_REQUEST_ACCEPTED);

  server.OpenRequest(wrong, 2);
  ReliabilityLayer guesser(13, 1492, 0);
  ClientSends(server, guesser, wrong, ConnectionRequestBytes(2, "guess"), RELIABLE);
  EXPECT_EQ(server.peer.GetIndexFromSystemAddress(wrong), -1);
  size_t readWrong = 0;
  // The refusal comes as an ordinary message that the client's layer can read, although no slot
  // was taken for this address.
  got = server.ReadAt(guesser, wrong, &readWrong);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data[0], ID_INVALID_PASSWORD);
  // The id and one more bit; PasswordIsChecked sees the same message as two bytes.
  EXPECT_EQ(got[0].bits, 9u);
}

// A hand-made client through the whole plain handshake.
void HandConnect(HandFedServer &server, ReliabilityLayer &client, const SystemAddress &a, uint64_t guid) {
  // The order matters: the server answers a connection request only from an address it has replied
  // to, and the last message is what completes the connection.
  server.OpenRequest(a, guid);
  ClientSends(server, client, a, ConnectionRequestBytes(guid), RELIABLE);
  size_t read = 0;
  // The messages are not needed. The call is made so that the client's layer has the accept and
  // acknowledges it with the datagram sent below; otherwise the server would go on waiting for
  // that.
  server.ReadAt(client, a, &read);
  RakWire::ConnectionAccepted n;
  std::vector<uint8_t> incoming;
  RakWire::WriteNewIncomingConnection(incoming, 13, n);
  ClientSends(server, client, a, incoming, RELIABLE_ORDERED);
}

// One message in a datagram written by hand: no window, no resends.
std::vector<uint8_t> RawDatagram(uint32_t number, RakWire::MessageHeader h, size_t payloadBytes) {
  std::vector<uint8_t> d;
  RakWire::WriteDataDatagramHeader(d, 13, 0, 0, number);
  // The field has 16 bits, so a payload may have at most 8191 bytes; the 1000 used here give 8000.
  // The header is a copy, so the caller's stays unchanged.
  h.bitLength = (uint16_t)(payloadBytes * 8);
  RakWire::WriteMessageHeader(d, h);
  d.push_back(ID_USER_PACKET_ENUM);
  // The id already took one byte of the payload, so payloadBytes must be at least 1; with 0 the
  // subtraction would wrap round to a huge count.
  d.insert(d.end(), payloadBytes - 1, 0x5A);
  return d;
}

// Which of the server's connections were reported lost.
std::vector<int> LostIndexes(RakPeer &peer) {
  // Empties the whole queue and keeps only the losses, in the order they were reported. Tests also
  // call it with the result unused, to clear the handshake's notices before the part they measure.
  std::vector<int> lost;
  while (Packet *p = peer.Receive()) {
    if (p->data[0] == ID_CONNECTION_LOST) lost.push_back(p->guid.systemIndex);
    peer.DeallocatePacket(p);
  }
  return lost;
}

// Bounds small enough to reach with a few hundred datagrams. The total of 600 KB has room for two
// connections at their 256 KB limit but not for three.
ConnectionLimits SmallLimits() {
  ConnectionLimits limits;
  limits.maxIncomingMessageBytes = 64 * 1024;
  limits.maxHeldIncomingBytes = 256 * 1024;
  limits.maxQueuedOutgoingBytes = 256 * 1024;
  limits.maxTotalBytes = 600 * 1024;
  return limits;
}

// Each way of making the server hold incoming data, past the connection's
// bound: the attacker is closed, the bound held, and a good client goes on.
TEST(PeerBudget, HeldIncomingDataPastTheBoundClosesTheConnection) {
  typedef std::vector<std::vector<uint8_t>> Datagrams;
  // 400 messages of 1000 bytes, more than the 262144 bytes that one connection may hold. Channel 3
  // is not used by the handshake, so its index 0 stays missing and nothing can be delivered.
  auto orderingHole = [] {
    Datagrams d;
    for (uint32_t k = 0; k < 400; k++) {
      RakWire::MessageHeader h;
      h.reliability = 3;
      h.orderingChannel = 3;
      h.orderingIndex = k + 1;  // 0 never comes
      // Numbers start at 10, and datagrams at 100, to keep clear of the few that the handshake has
      // used. One already seen would be taken for a duplicate and dropped.
      h.messageNumber = 10 + k;
      d.push_back(RawDatagram(100 + k, h, 1000));
    }
    return d;
  };
  // Takes the number of pieces each message claims, how many messages to start and how many pieces
  // of each to send. The cases send fewer pieces than claimed, so no message is ever completed and
  // released.
  auto split = [](uint32_t count, uint32_t ids, uint32_t piecesPerId) {
    Datagrams d;
    uint32_t n = 0;
    for (uint32_t id = 0; id < ids; id++)
      for (uint32_t piece = 0; piece < piecesPerId; piece++, n++) {
        RakWire::MessageHeader h;
        h.reliability = 2;
        h.messageNumber = 10 + n;
        h.split = true;
        h.splitCount = count;
        h.splitId = (uint16_t)id;
        h.splitIndex = piece;
        d.push_back(RawDatagram(100 + n, h, 1000));
      }
    return d;
  };
  // The split cases each stay under the 256 KB bound, so another limit has to act. 100 pieces of
  // 1000 bytes exceed the 64 KB allowed for one message; a claim of a million pieces is refused on
  // the count, with a single piece sent; 70 messages with one piece each hold about 70 KB but are
  // too many at once.
  struct Case {
    const char *what;
    Datagrams datagrams;
  } cases[] = {
      {"ordering hole", orderingHole()},
      {"message larger than allowed", split(100, 1, 99)},
      {"more pieces than allowed", split(1000000, 1, 1)},
      {"too many open split messages", split(2, 70, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    HandFedServer server(4);
    // Set before anyone connects, so the small bounds apply to both clients from the start.
    server.peer.SetConnectionLimits(SmallLimits());
    SystemAddress good("10.0.0.2", 2000), attacker("10.0.0.3", 3000);
    ReliabilityLayer goodClient(13, 1492, 0), attackerClient(13, 1492, 0);
    HandConnect(server, goodClient, good, 2);
    HandConnect(server, attackerClient, attacker, 3);
    ASSERT_TRUE(server.peer.IsConnected(attacker));
    LostIndexes(server.peer);
    size_t most = 0;
    for (auto &d : c.datagrams) {
      server.Feed(d, attacker);
      // Sampled after every datagram, because closing the connection releases its data and a look
      // at the end would miss the peak.
      most = std::max(most, server.peer.HeldBytesForTesting());
    }
    // The good client connected first and has slot 0. One entry means a single report, even though
    // the remaining datagrams of the case are still fed in after the close.
    EXPECT_EQ(LostIndexes(server.peer), std::vector<int>{1});
    EXPECT_FALSE(server.peer.IsConnected(attacker));
    // The slack of 4096 bytes leaves room for bookkeeping and for the datagram that crosses the
    // bound.
    EXPECT_LE(most, SmallLimits().maxHeldIncomingBytes + 4096);
    ClientSends(server, goodClient, good, {ID_USER_PACKET_ENUM, 7}, RELIABLE_ORDERED);
    std::vector<Received> got;
    EXPECT_TRUE(WaitFor(server.peer, ID_USER_PACKET_ENUM, &got, 100)) << "the good client was cut off";
  }
}

// Several connections, each within its own bound, together past the total:
// the ones holding most are closed until the rest fit; one holding little
// stays.
TEST(PeerBudget, TotalBudgetClosesTheLargestHolders) {
  HandFedServer server(8);
  server.peer.SetConnectionLimits(SmallLimits());
  SystemAddress good("10.0.0.2", 2000);
  ReliabilityLayer goodClient(13, 1492, 0);
  // Connects first and so gets slot 0, which the check on the lost indexes relies on.
  HandConnect(server, goodClient, good, 2);
  std::vector<std::unique_ptr<ReliabilityLayer>> attackers;
  size_t most = 0;
  // Three of these fit the total with about 570 KB; the fourth and the fifth each push it past 600
  // KB. One closing brings it back under every time, so at least two are lost by the end.
  for (uint32_t a = 0; a < 5; a++) {
    SystemAddress from(htonl(0x0A000100u + a), 3000);
    attackers.emplace_back(new ReliabilityLayer(13, 1492, 0));
    HandConnect(server, *attackers.back(), from, 10 + a);
    ASSERT_TRUE(server.peer.IsConnected(from)) << a;
    for (uint32_t k = 0; k < 180; k++) {  // about 190 KB each, under the 256 KB bound
      RakWire::MessageHeader h;
      h.reliability = 3;
      h.orderingChannel = 3;
      h.orderingIndex = k + 1;
      h.messageNumber = 10 + k;
      server.Feed(RawDatagram(100 + k, h, 1000), from);
      // Taken across all connections, so it would show a total that went over the limit for a
      // moment and was then brought down.
      most = std::max(most, server.peer.HeldBytesForTesting());
    }
  }
  std::vector<int> lost = LostIndexes(server.peer);
  // A lower bound, as the exact number depends on how much overhead is counted for each message.
  EXPECT_GE(lost.size(), 2u);
  EXPECT_EQ(std::count(lost.begin(), lost.end(), 0), 0) << "the good client was closed";
  EXPECT_LE(most, SmallLimits().maxTotalBytes + 4096);
  EXPECT_TRUE(server.peer.IsConnected(good));
}

// Output for a connection that never acknowledges piles up only to its bound.
TEST(PeerBudget, QueuedOutgoingDataPastTheBoundClosesTheConnection) {
  HandFedServer server(4);
  server.peer.SetConnectionLimits(SmallLimits());
  SystemAddress a("10.0.0.3", 3000);
  ReliabilityLayer client(13, 1492, 0);
  HandConnect(server, client, a, 3);
  LostIndexes(server.peer);
  // Four of these make 262144 bytes, exactly the bound, so whatever is counted on top of the
  // payload decides which one is the last accepted. The range of 3 to 5 allows for that.
  std::vector<char> big(64 * 1024, 'x');
  big[0] = (char)ID_USER_PACKET_ENUM;
  int accepted = 0;
  for (int k = 0; k < 20; k++)
    if (server.peer.Send(big.data(), (int)big.size(), HIGH_PRIORITY, RELIABLE_ORDERED, 0, a, false) != 0) accepted++;
  EXPECT_GE(accepted, 3);
  EXPECT_LE(accepted, 5);
  // One report, although the loop keeps calling Send after the close; those later calls return 0.
  EXPECT_EQ(LostIndexes(server.peer), std::vector<int>{0});
  EXPECT_LE(server.peer.HeldBytesForTesting(), SmallLimits().maxQueuedOutgoingBytes + 4096);
}

// A connected peer that keeps sending but never acknowledges is lost once
// reliable data has waited unacknowledged for the time-out.
TEST(PeerOffline, NeverAcknowledgingPeerIsLostAfterTheTimeOut) {
  g_fakeUs = RakNet::GetTimeUS() + 1000000;
  RakNet::SetClockForTesting(FakeClock, nullptr);
  {
    HandFedServer server(2);
    SystemAddress a("10.0.0.7", 3000);
    server.OpenRequest(a, 1);
    ReliabilityLayer client(13, 1492, 0);
    ClientSends(server, client, a, ConnectionRequestBytes(1), RELIABLE);
    size_t read = 0;
    // Reading the accept lets the client acknowledge it with its next datagram. Left
    // unacknowledged, it would start the time-out before the part that is measured.
    ASSERT_EQ(server.ReadAt(client, a, &read).size(), 1u);  // acknowledged: the accept
    RakWire::ConnectionAccepted n;
    std::vector<uint8_t> incoming;
    RakWire::WriteNewIncomingConnection(incoming, 13, n);
    ClientSends(server, client, a, incoming, RELIABLE_ORDERED);
    ASSERT_TRUE(server.peer.IsConnected(a));
    std::vector<uint8_t> ping;
    RakWire::WriteInternalPing(ping, 5);
    bool lost = false;
    int step = 0;
    for (; step < 40 && !lost; step++) {
      g_fakeUs += 500000;
      // The server has something for it; it answers with datagrams of its
      // own but acknowledges nothing.
      server.peer.Send("\x80\x01", 2, HIGH_PRIORITY, RELIABLE_ORDERED, 0, a, false);
      // The client's layer is never given the server's datagrams from here on, so what it sends
      // contains no acknowledgement of them. The pings are unreliable and keep the line busy, so
      // silence cannot be the cause of the loss.
      ClientSends(server, client, a, ping, UNRELIABLE, (uint64_t)step * 500000);
      while (Packet *p = server.peer.Receive()) {
        if (p->data[0] == ID_CONNECTION_LOST) lost = true;
        server.peer.DeallocatePacket(p);
      }
    }
    EXPECT_TRUE(lost);
    // step is the number of rounds run, each half a second. The first message goes out in round 1
    // at 0.5 s and has waited 10 s in round 21, at 10.5 s; the limits of 20 and 24 leave a little
    // room on both sides.
    EXPECT_GE(step, 20) << "lost before the time-out";
    EXPECT_LE(step, 24) << "lost long after the time-out";
  }
  RakNet::SetClockForTesting(nullptr, nullptr);
}

TEST(PeerOffline, OneAddressHoldsFewUnfinishedHandshakes) {
  RakPeer peer;
  MemorySocket *socket = nullptr;
  peer.SetSocketLayerFactory([&socket] {
    socket = new MemorySocket;
    return std::unique_ptr<RakSocketLayer>(socket);
  });
  SocketDescriptor sd(50000, "");
  // 32 slots for nine requests, so the refusal of the ninth cannot come from a full table.
  ASSERT_TRUE(peer.Startup(32, 10, &sd, 1));
  peer.SetMaximumIncomingConnections(32);
  for (unsigned short port = 1; port <= 9; port++) {
    std::vector<uint8_t> d;
    // Each port sends its own GUID, from 101 to 109, so none of them is refused as already
    // connected. The address is the same, which shows that the limit of 8 counts hosts and not
    // ports.
    RakWire::WriteOpenConnectionRequest(d, 13, 100 + port, SystemAddress("10.0.0.1", 50000), 548);
    peer.ProcessDatagramForTesting((const char *)d.data(), (unsigned)d.size(), SystemAddress("10.0.0.5", port));
    EXPECT_EQ(socket->Last()[0], port <= 8 ? ID_OPEN_CONNECTION_REPLY : ID_IP_RECENTLY_CONNECTED) << port;
  }
  std::vector<uint8_t> d;
  RakWire::WriteOpenConnectionRequest(d, 13, 99, SystemAddress("10.0.0.1", 50000), 548);
  peer.ProcessDatagramForTesting((const char *)d.data(), (unsigned)d.size(), SystemAddress("10.0.0.6", 1));
  EXPECT_EQ(socket->Last()[0], ID_OPEN_CONNECTION_REPLY);  // another address is not affected
  peer.Shutdown(0);
}

// A client refused for its password that keeps sending but never
// acknowledges the refusal loses its slot at the handshake's time limit.
TEST(PeerOffline, RefusedPasswordSlotIsFreedAtTheHandshakeLimit) {
  g_fakeUs = RakNet::GetTimeUS() + 1000000;
  RakNet::SetClockForTesting(FakeClock, nullptr);
  {
    RakPeer peer;
    MemorySocket *socket = nullptr;
    peer.SetSocketLayerFactory([&socket] {
      socket = new MemorySocket;
      return std::unique_ptr<RakSocketLayer>(socket);
    });
    SocketDescriptor sd(50000, "");
    ASSERT_TRUE(peer.Startup(2, 10, &sd, 1));
    peer.SetMaximumIncomingConnections(2);
    peer.SetIncomingPassword("secret", 6);
    SystemAddress a("10.0.0.7", 3000);
    // Holds references to the peer and the address, so it may be used only inside this block.
    auto feed = [&peer, &a](const std::vector<uint8_t> &d) {
      peer.ProcessDatagramForTesting((const char *)d.data(), (unsigned)d.size(), a);
    };
    std::vector<uint8_t> d;
    RakWire::WriteOpenConnectionRequest(d, 13, 1, SystemAddress("10.0.0.1", 50000), 548);
    feed(d);
    ASSERT_EQ(socket->Last()[0], ID_OPEN_CONNECTION_REPLY);

    ReliabilityLayer client(13, 576, 0);
    RakWire::ConnectionRequest q;
    q.guid = 1;
    q.password = "wrong";
    d.clear();
    RakWire::WriteConnectionRequest(d, 13, q);
    // The request is queued once, before the first round. The refusal is never handed to this
    // layer, so it cannot be acknowledged.
    client.Send(d.data(), (uint32_t)d.size() * 8, 0, 2, 0, 0);
    std::vector<uint8_t> ping;
    RakWire::WriteInternalPing(ping, 5);
    for (int step = 0; step < 30; step++) {
      // Unreliable pings from the second round on: the client is heard in each round, so the slot
      // cannot be freed for silence.
      if (step > 0) client.Send(ping.data(), (uint32_t)ping.size() * 8, 0, 0, 0, 0);
      std::vector<std::vector<uint8_t>> out;
      client.Update((uint64_t)step * 500000, out);
      for (auto &datagram : out) feed(datagram);
      peer.UpdateForTesting();
      // Checked before the clock moves, so round 17 is the last one here, at 8.5 s. The final
      // update comes in round 29 at 14.5 s, and the slot must be gone by then.
      if (step < 18) { EXPECT_GE(peer.GetIndexFromSystemAddress(a), 0) << step; }
      g_fakeUs += 500000;
    }
    EXPECT_EQ(peer.GetIndexFromSystemAddress(a), -1);
    peer.Shutdown(0);
  }
  RakNet::SetClockForTesting(nullptr, nullptr);
}

TEST_F(PeerTest, ClosingASilentPeerWithNotificationEndsAfterTheTimeOut) {
  g_fakeUs = RakNet::GetTimeUS() + 1000000;
  RakNet::SetClockForTesting(FakeClock, nullptr);
  StartServer();
  RakPeer &c = NewClient();
  StartClient(c);
  ASSERT_TRUE(c.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 50));
  std::vector<Received> log;
  Received incoming;
  for (int i = 0; i < 200 && !Has(log, ID_NEW_INCOMING_CONNECTION); i++) {
    g_fakeUs += 20000;
    std::vector<Received> part = Collect(server, 10);
    log.insert(log.end(), part.begin(), part.end());
  }
  // The handshake may bring other packets as well, so the notice is picked out of the log for its
  // address. If it is missing, incoming stays empty and the next check fails on the id 255.
  for (auto &r : log)
    if (r.Id() == ID_NEW_INCOMING_CONNECTION) incoming = r;
  ASSERT_EQ(incoming.Id(), ID_NEW_INCOMING_CONNECTION);
  // The client stops before the server says goodbye, so the goodbye goes to a port where nobody
  // answers.
  c.Shutdown(0);
  server.CloseConnection(incoming.address, true);
  // The fake clock stands still during these 50 real ms, so a notice now could not come from the
  // time-out.
  std::vector<Received> after = Collect(server, 50);
  EXPECT_FALSE(Has(after, ID_DISCONNECTION_NOTIFICATION));  // nobody acknowledges it
  // 30 steps of half a second, up to 15 s of fake time.
  for (int step = 0; step < 30 && !Has(after, ID_DISCONNECTION_NOTIFICATION); step++) {
    g_fakeUs += 500000;
    std::vector<Received> part = Collect(server, 15);
    after.insert(after.end(), part.begin(), part.end());
  }
  EXPECT_TRUE(Has(after, ID_DISCONNECTION_NOTIFICATION));
  // A close that was asked for ends with the notice of a goodbye even when it runs into the
  // time-out, so a user of the peer gets one report and not both.
  EXPECT_FALSE(Has(after, ID_CONNECTION_LOST));
}

TEST(PeerFactory, CreatesAndDestroys) {
  RakPeerInterface *p = RakNetworkFactory::GetRakPeerInterface();
  ASSERT_NE(p, nullptr);
  EXPECT_FALSE(p->IsActive());
  EXPECT_EQ(p->Send("x", 1, HIGH_PRIORITY, RELIABLE, 0, UNASSIGNED_SYSTEM_ADDRESS, true), 0u);
  SocketDescriptor sd(0, "127.0.0.1");
  // Zero slots are refused, and the peer must remain usable: the next call starts the same object.
  EXPECT_FALSE(p->Startup(0, 10, &sd, 1));
  ASSERT_TRUE(p->Startup(2, 10, &sd, 1));
  EXPECT_TRUE(p->IsActive());
  // A running peer refuses a second start and keeps running, as the port taken from it below
  // shows.
  EXPECT_FALSE(p->Startup(2, 10, &sd, 1));
  // A port that is taken, or a host address that is not one, cannot be bound.
  RakPeer other;
  // The cast holds only as long as the factory creates a RakPeer. The peer must be running here,
  // since its bound port is the one to collide with.
  SocketDescriptor taken(((RakPeer *)p)->GetBoundPort(), "127.0.0.1"), bad(0, "not an address");
  EXPECT_FALSE(other.Startup(2, 10, &taken, 1));
  EXPECT_FALSE(other.Startup(2, 10, &bad, 1));
  // After both failures the peer must not count as started, even in part.
  EXPECT_FALSE(other.IsActive());
  p->Shutdown(100);
  // Shutting down a peer that has already stopped must do no harm, as teardown code may call it
  // twice.
  p->Shutdown(100);
  EXPECT_FALSE(p->IsActive());
  // The object came from the factory and goes back to it; it is not deleted directly.
  RakNetworkFactory::DestroyRakPeerInterface(p);
}

}  // namespace
