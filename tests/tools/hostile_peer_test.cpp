// The hostile-peer tool against a live peer of our library on loopback: for
// each attack, a good client connects and exchanges messages during and
// after it, and what the server holds stays within its budget. The figures
// (rate, CPU, memory, good-client results) are printed for the record.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeer.h"
#include "TCPInterface.h"

namespace {

// Runs an echoing server inside this process, starts the tool as a child process against it, and
// repeats short client exchanges until the child ends. A parameterised case makes one exchange
// beforehand, exchanges in a loop during the run, waits for a lost connection where the case asks
// for it, makes one more exchange, and then checks. The server's own thread publishes its readings
// through atomics, which the test thread reads. The limits built here feed both the server's setup
// and the final budget check, so the two cannot drift apart. The TCP test follows the same pattern
// with a listener and an echo thread of its own.
const ConnectionLimits &ServerLimits() {
  static ConnectionLimits limits = [] {
    ConnectionLimits l;
    l.maxIncomingMessageBytes = 64 * 1024;
    // Room for eight messages of the largest size (8 * 64 KB). Together with the 1 MB outgoing
    // bound this makes 1.5 MB, which stays below the total of 2 MB.
    l.maxHeldIncomingBytes = 512 * 1024;
    l.maxQueuedOutgoingBytes = 1024 * 1024;
    l.maxTotalBytes = 2 * 1024 * 1024;
    return l;
  }();
  return limits;
}

// User plus system time of this process over its threads, in seconds. RUSAGE_SELF leaves the child
// out, so the tool's own work does not count. Callers subtract two readings.
double CpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Resident memory now, not the peak, and 0 when the status file cannot be opened. A line "VmRSS:
// 5120 kB" gives 5120, since atol skips the blanks and stops at the unit.
long RssKb() {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  long kb = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kb = atol(line + 6);
  fclose(f);
  return kb;
}

// The tool as a child process; its report line is read when it ends.
class Tool {
 public:
  explicit Tool(const std::vector<std::string> &args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // The tool's standard output goes into the pipe, where Output() reads it.
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char *> argv;
      std::string program = SERVER_BINARY_DIR "/tools/hostile_peer/hostile_peer";
      argv.push_back(&program[0]);
      // execv takes pointers to writable characters, so the constant arguments are copied, and the
      // copy has to live until the exec.
      std::vector<std::string> copy = args;
      for (auto &a : copy) argv.push_back(&a[0]);
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      // Reached only when execv failed. _exit skips the exit handlers and buffered output
      // inherited from the test process, and 127 makes the exit code check fail.
      _exit(127);
    }
    // The parent must give up its write end, or Output() would never see the end of the stream.
    close(out[1]);
    out_ = out[0];
  }
  // Polls without blocking. waitpid gives 0 while the child lives and its pid once it has ended,
  // and that call also reaps it, so the status is stored at once.
  bool Running() {
    if (exited_) return false;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) Exited(status);
    return !exited_;
  }
  // Can be called again or after Running() saw the end: a child can be reaped just once, so later
  // calls return the stored code.
  int Wait() {
    if (!exited_) {
      int status;
      waitpid(pid_, &status, 0);
      Exited(status);
    }
    return code_;
  }
  // Reads up to the end of the stream, so it blocks while the child holds the pipe open; call it
  // after Wait(). Nothing drains the pipe before that, so the report has to fit in the pipe's
  // buffer. A second call finds nothing left.
  std::string Output() {
    std::string text;
    char buffer[512];
    ssize_t n;
    while ((n = read(out_, buffer, sizeof buffer)) > 0) text.append(buffer, (size_t)n);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  ~Tool() {
    // Covers a test that leaves early. The pid check matters because kill with -1 would signal
    // every process the user may signal.
    if (!exited_ && pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
    if (out_ >= 0) close(out_);
  }

 private:
  void Exited(int status) {
    exited_ = true;
    // A child ended by a signal has no exit code; 128 stands in, so that it cannot pass for
    // success.
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  }
  pid_t pid_ = -1;
  int out_ = -1;
  bool exited_ = false;
  int code_ = -1;
};

// A server peer that echoes every user message and broadcasts a reliable
// message every 50 ms (so every connection always has data waiting for an
// acknowledgement), watching what it holds.
class EchoServer {
 public:
  explicit EchoServer(bool secure) {
    if (secure) peer.InitializeSecurity(nullptr, nullptr, nullptr, nullptr);
    peer.SetConnectionLimits(ServerLimits());
    // Port 0 lets the system pick a free port, which can be asked for only after Startup.
    SocketDescriptor sd(0, "127.0.0.1");
    EXPECT_TRUE(peer.Startup(32, 10, &sd, 1));
    peer.SetMaximumIncomingConnections(32);
    // With the unassigned address the 2 s time-out applies to connections in general. The test's 3
    // s wait for a lost connection relies on it being shorter.
    peer.SetTimeoutTime(2000, UNASSIGNED_SYSTEM_ADDRESS);
    port = peer.GetBoundPort();
    // Started last, so that the thread finds the peer configured and running.
    thread_ = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    // The thread uses the peer until it is joined, so the shutdown has to come after the join.
    running_ = false;
    thread_.join();
    peer.Shutdown(0);
  }

  RakPeer peer;
  unsigned short port = 0;
  std::atomic<size_t> mostHeld{0};
  std::atomic<int> lost{0};  // attackers' connections closed as lost

 private:
  void Run() {
    auto nextBroadcast = std::chrono::steady_clock::now();
    std::string broadcast(200, 'b');
    // The first byte is the message type. One above the echoed type keeps a client from counting a
    // broadcast as an echo.
    broadcast[0] = (char)(ID_USER_PACKET_ENUM + 1);
    while (running_) {
      while (Packet *p = peer.Receive()) {
        if (p->data[0] == ID_USER_PACKET_ENUM)
          peer.Send((const char *)p->data, (int)p->length, HIGH_PRIORITY, RELIABLE_ORDERED, 0, p->systemAddress, false);
        // Attackers bind 127.x.y.z addresses other than the good client's.
        if (p->data[0] == ID_CONNECTION_LOST && p->systemAddress.binaryAddress != htonl(INADDR_LOOPBACK)) lost++;
        peer.DeallocatePacket(p);
      }
      if (std::chrono::steady_clock::now() >= nextBroadcast) {
        // Ordering channel 1, while echoes use channel 0, so a broadcast still in transit does not
        // hold back an echo.
        peer.Send(broadcast.data(), (int)broadcast.size(), LOW_PRIORITY, RELIABLE_ORDERED, 1, UNASSIGNED_SYSTEM_ADDRESS,
                  true);
        // Steps from the planned time rather than from now, so a late pass catches up instead of
        // stretching the interval.
        nextBroadcast += std::chrono::milliseconds(50);
      }
      // Sampled once a pass, after the echoes and the broadcast were queued. This thread is the
      // only writer, so a separate load and store lose nothing.
      mostHeld = std::max(mostHeld.load(), peer.HeldBytesForTesting());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// A library client: connects, sends three messages, and waits for their echo.
// While retry() holds, a round of connection attempts that ran out starts
// again, as a game client's does: on a loaded machine a flooded server may
// not read its socket in time, and the kernel drops a whole round.
bool GoodClientExchanges(unsigned short port, const std::function<bool()> &retry = nullptr) {
  RakPeer client;
  SocketDescriptor sd(0, "127.0.0.1");
  if (!client.Startup(1, 10, &sd, 1)) return false;
  // Twelve attempts 100 ms apart, so a round without an answer lasts about 1.2 s.
  if (!client.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 100)) return false;
  SystemAddress server("127.0.0.1", port);
  int echoed = 0;
  bool connected = false;
  for (int waited = 0; waited < 4000 && echoed < 3; waited += 2) {
    while (Packet *p = client.Receive()) {
      // A fresh round also restarts the waiting budget. The loop still ends, because once retry()
      // turns false the count is no longer reset.
      if (p->data[0] == ID_CONNECTION_ATTEMPT_FAILED && retry && retry() &&
          client.Connect("127.0.0.1", port, nullptr, 0, 0, 12, 100))
        waited = 0;
      if (p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED) {
        connected = true;
        for (uint8_t k = 0; k < 3; k++) {
          uint8_t m[3] = {ID_USER_PACKET_ENUM, 0x42, k};
          client.Send((const char *)m, 3, HIGH_PRIORITY, RELIABLE_ORDERED, 0, server, false);
        }
      }
      // The length and the 0x42 marker pick out this client's own messages.
      if (p->data[0] == ID_USER_PACKET_ENUM && p->length == 3 && p->data[1] == 0x42) echoed++;
      client.DeallocatePacket(p);
    }
    // The last second of the four is left to clients that did connect and still wait for echoes.
    if (!connected && waited > 3000) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Gives the disconnect notice up to 50 ms to go out, so that the server need not wait for its
  // time-out.
  client.Shutdown(50);
  return echoed == 3;
}

struct AttackCase {
  const char *attack;
  std::vector<std::string> args;
  bool secure;
  bool closesAConnection;  // the attacker's own connection must be closed
  bool goodClientDuring;  // every exchange during the attack must succeed
};

class HostilePeer : public ::testing::TestWithParam<AttackCase> {};

TEST_P(HostilePeer, GoodClientCarriesOnAndMemoryStaysBounded) {
  const AttackCase &c = GetParam();
  EchoServer server(c.secure);
  ASSERT_TRUE(GoodClientExchanges(server.port)) << "no good exchange before the attack";
  long rssBefore = RssKb(), rssMost = rssBefore;
  double cpuBefore = CpuSeconds();
  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> args = {"--port", std::to_string(server.port), "--attack", c.attack};
  args.insert(args.end(), c.args.begin(), c.args.end());
  Tool tool(args);
  int during = 0, duringOk = 0;
  // Let the attack get going, then talk to the server while it lasts.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  while (tool.Running()) {
    during++;
    // The callback runs on this same thread, inside the client's loop, so Tool needs no locking.
    if (GoodClientExchanges(server.port, [&tool] { return tool.Running(); })) duringOk++;
    rssMost = std::max(rssMost, RssKb());
  }
  int code = tool.Wait();
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = CpuSeconds() - cpuBefore;
  std::string report = tool.Output();
  EXPECT_EQ(code, 0) << report;
  // The attacker's connections die by the time-out or their bounds; give it
  // one time-out.
  if (c.closesAConnection)
    for (int waited = 0; waited < 3000 && server.lost == 0; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  bool after = GoodClientExchanges(server.port);

  // The CPU share is CPU time over wall time: 1.5 s spent within 3.0 s prints as 50%.
  printf(
      "[figures] %s | %.0f%% of a core (server and good client, %.1f s) | most held %zu KB (budget %zu KB) | "
      "RSS +%ld KB | good client during %d/%d, after %s\n",
      report.c_str(), 100 * cpu / wall, wall, server.mostHeld.load() / 1024, ServerLimits().maxTotalBytes / 1024,
      rssMost - rssBefore, duringOk, during, after ? "ok" : "FAILED");
  EXPECT_TRUE(after) << "the good client could not exchange after the attack";
  if (c.goodClientDuring) {
    // Without at least one exchange the comparison below would hold as 0 == 0.
    EXPECT_GE(during, 1);
    EXPECT_EQ(duringOk, during) << "the good client was refused during the attack";
  }
  // The slack is one message of the largest size: 2,097,152 + 65,536 = 2,162,688 bytes.
  EXPECT_LE(server.mostHeld.load(), ServerLimits().maxTotalBytes + 64 * 1024);
  if (c.closesAConnection) { EXPECT_GE(server.lost.load(), 1) << "the attacker was never closed"; }
  EXPECT_FALSE(server.peer.IsBanned("127.0.0.1"));
}

// The four cases that expect a closed connection run without security, the other four with it.
// Only the flood excuses failed exchanges while it lasts. Test names may not contain dashes, so
// "half-open" becomes "half_open".
INSTANTIATE_TEST_SUITE_P(
    Attacks, HostilePeer,
    ::testing::Values(
        AttackCase{"half-open", {"--count", "2000", "--rate", "1000", "--seconds", "3"}, true, false, true},
        AttackCase{"flood", {"--seconds", "2"}, true, false, false},
        AttackCase{"spoofed-ban", {"--rate", "200", "--seconds", "2"}, true, false, true},
        AttackCase{"malformed", {"--rate", "20000", "--seconds", "2"}, true, false, true},
        AttackCase{"never-ack", {"--seconds", "4"}, false, true, true},
        AttackCase{"split-bomb", {"--count", "200000", "--seconds", "3"}, false, true, true},
        AttackCase{"ordering-hole", {"--count", "300000", "--seconds", "3"}, false, true, true},
        AttackCase{"many-holders", {"--connections", "8", "--count", "1500", "--seconds", "1"}, false, true, true}),
    [](const ::testing::TestParamInfo<AttackCase> &info) {
      std::string name = info.param.attack;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// TCP: peers that send and never read an echoing listener's answers are
// closed past the output bound; a reading client is served throughout.
TEST(HostileTcpPeer, SlowReadersAreClosedAndAGoodClientIsServed) {
  const size_t kBound = 1024 * 1024;
  TCPInterface server;
  unsigned short port = 0;
  // Takes the first port of 42000 to 42099 on which the listener starts; port stays 0 if none
  // does.
  for (unsigned short p = 42000; p < 42100 && !port; p++)
    if (server.Start(p, 16)) port = p;
  ASSERT_NE(port, 0);
  server.SetMaximumOutputBytes(kBound);
  std::atomic<bool> running{true};
  std::atomic<size_t> mostWaiting{0};
  std::thread echo([&] {
    while (running) {
      while (Packet *p = server.Receive()) {
        server.Send((const char *)p->data, p->length, p->systemAddress, false);
        mostWaiting = std::max<size_t>(mostWaiting, server.GetOutgoingDataBufferSize(p->systemAddress));
        server.DeallocatePacket(p);
      }
      // Both calls hand out one address at a time, so they are repeated until their queues are
      // empty.
      while (server.HasLostConnection() != UNASSIGNED_SYSTEM_ADDRESS) {}
      while (server.HasNewIncomingConnection() != UNASSIGNED_SYSTEM_ADDRESS) {}
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  auto goodClient = [port] {
    TCPInterface client;
    if (!client.Start(0, 0)) return false;
    SystemAddress at = client.Connect("127.0.0.1", port, true);
    if (at == UNASSIGNED_SYSTEM_ADDRESS) return false;
    client.Send("hello", 5, at, false);
    std::string got;
    // TCP keeps no message borders, so "hello" may arrive in pieces and is collected until five
    // bytes are there.
    for (int waited = 0; waited < 2000 && got.size() < 5; waited++) {
      while (Packet *p = client.Receive()) {
        got.append((const char *)p->data, p->length);
        client.DeallocatePacket(p);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return got == "hello";
  };
  long rssBefore = RssKb(), rssMost = rssBefore;
  Tool tool({"--port", std::to_string(port), "--attack", "tcp-slow-reader", "--connections", "4", "--count",
             "104857600", "--seconds", "3"});
  int during = 0, duringOk = 0;
  while (tool.Running()) {
    during++;
    if (goodClient()) duringOk++;
    rssMost = std::max(rssMost, RssKb());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(tool.Wait(), 0);
  std::string report = tool.Output();
  bool after = goodClient();
  // The echo thread holds references to locals of this test, so it must be joined before they go
  // out of scope.
  running = false;
  echo.join();
  printf("[figures] %s | most waiting %zu KB (bound %zu KB) | RSS +%ld KB | good client during %d/%d, after %s\n",
         report.c_str(), mostWaiting.load() / 1024, kBound / 1024, rssMost - rssBefore, duringOk, during,
         after ? "ok" : "FAILED");
  // The number in the text has to match the --connections value passed above.
  EXPECT_NE(report.find("4 of 4 closed by the server"), std::string::npos) << report;
  EXPECT_LE(mostWaiting.load(), kBound + 65536);
  EXPECT_EQ(duringOk, during);
  EXPECT_TRUE(after);
}

}  // namespace
