// Benchmark (a program, not a test): one connection on loopback. A client
// keeps reliable-ordered 100-byte messages queued; the server counts what it
// receives a second. Beside it, the server's acknowledgement delay as the
// client sees it: from a data datagram leaving the client to the ACK that
// names it arriving, under that full stream and under a light one (100
// messages a second).
//   raknet_throughput_bench [seconds per run] [runs]
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>

#include "RakWire.h"
#include "bench_support.h"

namespace {

// The client's socket: notes when each data datagram left, and how long the
// ACK naming it took.
class AckTimingSocket : public UdpSocketLayer {
 public:
  bool SendTo(const char *data, unsigned length, const SystemAddress &target) override {
    const uint8_t *d = (const uint8_t *)data;
    // The top three bits of the first byte pick out data datagrams: 0x84 & 0xE0 is 0x80 and
    // passes, 0xC0 does not. Four bytes are needed because the number sits in bytes 1 to 3, low
    // byte first, so 01 02 00 reads as 513.
    if (length >= 4 && (d[0] & 0xE0) == 0x80) {
      uint32_t number = d[1] | d[2] << 8 | (uint32_t)d[3] << 16;
      std::lock_guard<std::mutex> lock(mutex_);
      // Stamped before the datagram goes out, so that even a very quick ACK finds its entry. The
      // lock is released before the send itself. A number sent again gets the later time.
      sentUs_[number] = RakNet::GetTimeUS();
    }
    return UdpSocketLayer::SendTo(data, length, target);
  }
  int ReceiveFrom(char *buffer, unsigned size, SystemAddress *sender, unsigned waitMs) override {
    int n = UdpSocketLayer::ReceiveFrom(buffer, size, sender, waitMs);
    if (n > 0 && ((uint8_t)buffer[0] & 0xE0) == 0xC0) {
      std::vector<RakWire::Range> ranges;
      if (RakWire::ReadAckDatagram((const uint8_t *)buffer, (size_t)n, 13, &ranges)) {
        uint64_t now = RakNet::GetTimeUS();
        std::lock_guard<std::mutex> lock(mutex_);
        // Ranges include both ends. The cap of 100000 numbers bounds the work for one range, and
        // it also ends the loop when max is 4294967295, where k would wrap to 0 and k <= r.max
        // would stay true.
        for (const RakWire::Range &r : ranges)
          for (uint32_t k = r.min; k <= r.max && k - r.min < 100000; k++) {
            auto it = sentUs_.find(k);
            // A number acknowledged before has already been erased, so a repeated ACK adds no
            // second sample.
            if (it == sentUs_.end()) continue;
            if (recording_) delaysMs_.push_back((now - it->second) / 1000.0);
            // Erased whether or not a sample was recorded, so acknowledged numbers don't pile up
            // in the map.
            sentUs_.erase(it);
          }
      }
    }
    return n;
  }
  // Starts a new sample set.
  void Record(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    recording_ = on;
    // Only the samples are cleared. sentUs_ stays, so a datagram sent before this call and
    // acknowledged after it counts in the new set.
    if (on) delaysMs_.clear();
  }
  // Returns a copy made under the lock, so the caller can work on it while ReceiveFrom goes on
  // adding samples.
  std::vector<double> Delays() {
    std::lock_guard<std::mutex> lock(mutex_);
    return delaysMs_;
  }

 private:
  std::mutex mutex_;
  std::map<uint32_t, uint64_t> sentUs_;
  std::vector<double> delaysMs_;
  bool recording_ = false;
};

// Takes its own copy to sort. The index is q times the size, cut to a whole number: with 4 values,
// q = 0.5 gives index 2, the upper of the middle two. The min keeps q = 1 inside the vector; no
// samples give -1.
double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, (size_t)(q * v.size()))];
}

struct Run {
  double messagesPerSecond = 0;
  double bulkAckMedianMs = -1, lightAckMedianMs = -1, lightAckP90Ms = -1;
};

Run OneRun(int seconds) {
  Run run;
  RakPeer server, client;
  // Borrowed pointer: the factory sets it and hands ownership to the client through the
  // unique_ptr, so it is used only between the client's startup and its shutdown.
  AckTimingSocket *timing = nullptr;
  client.SetSocketLayerFactory([&timing] {
    timing = new AckTimingSocket;
    return std::unique_ptr<RakSocketLayer>(timing);
  });
  SocketDescriptor sd(0, "127.0.0.1");
  if (!server.Startup(1, 10, &sd, 1) || !client.Startup(1, 10, &sd, 1)) return run;
  server.SetMaximumIncomingConnections(1);
  if (Bench::ConnectPair(server, client) == UNASSIGNED_SYSTEM_ADDRESS) {
    fprintf(stderr, "no connection\n");
    return run;
  }
  SystemAddress target("127.0.0.1", server.GetBoundPort());
  uint8_t message[100];
  memset(message, 0x33, sizeof message);
  message[0] = ID_USER_PACKET_ENUM;

  // Full stream: a bounded backlog in front of the window.
  timing->Record(true);
  long sent = 0, received = 0;
  auto t0 = Bench::Clock::now();
  while (Bench::Clock::now() - t0 < std::chrono::seconds(seconds)) {
    // Tops the backlog up to 4000 messages not yet received: if the server took 600 since the last
    // turn, 600 more are queued.
    for (; sent - received < 4000; sent++)
      client.Send((const char *)message, sizeof message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
    while (Packet *p = server.Receive()) {
      if (p->data[0] == ID_USER_PACKET_ENUM) received++;
      server.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  double wall = std::chrono::duration<double>(Bench::Clock::now() - t0).count();
  // Divides by the measured time, since the last turn can run past the requested seconds.
  run.messagesPerSecond = received / wall;
  run.bulkAckMedianMs = Quantile(timing->Delays(), 0.5);
  // Let the backlog drain, then a light stream.
  for (int i = 0; i < 2000 && received < sent; i++) {
    while (Packet *p = server.Receive()) {
      if (p->data[0] == ID_USER_PACKET_ENUM) received++;
      server.DeallocatePacket(p);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Drops the samples gathered while the backlog drained, which would otherwise count towards the
  // light stream.
  timing->Record(true);
  t0 = Bench::Clock::now();
  auto next = t0;
  while (Bench::Clock::now() - t0 < std::chrono::seconds(seconds)) {
    if (Bench::Clock::now() >= next) {
      client.Send((const char *)message, sizeof message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, target, false);
      // Steps from the planned time, not from now, so a late turn doesn't lower the rate: a
      // message sent at 12 ms is still followed by one due at 20 ms.
      next += std::chrono::milliseconds(10);
    }
    while (Packet *p = server.Receive()) server.DeallocatePacket(p);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  std::vector<double> light = timing->Delays();
  run.lightAckMedianMs = Quantile(light, 0.5);
  run.lightAckP90Ms = Quantile(light, 0.9);
  client.Shutdown(0);
  server.Shutdown(0);
  return run;
}

}  // namespace

int main(int argc, char **argv) {
  int seconds = argc > 1 ? atoi(argv[1]) : 3;
  int runs = argc > 2 ? atoi(argv[2]) : 5;
  // atoi gives 0 for text that is not a number, so such arguments also end up at the defaults.
  if (seconds <= 0) seconds = 3;
  if (runs <= 0) runs = 5;
  setvbuf(stdout, nullptr, _IONBF, 0);
  std::vector<double> rate, bulkAck, lightAck, lightP90;
  for (int i = 0; i < runs; i++) {
    Run r = OneRun(seconds);
    printf(
        "run %d: %.0f reliable-ordered 100-byte msgs/s; ACK delay median %.2f ms under the full stream, "
        "%.2f ms (90%% %.2f ms) under a light one\n",
        i + 1, r.messagesPerSecond, r.bulkAckMedianMs, r.lightAckMedianMs, r.lightAckP90Ms);
    rate.push_back(r.messagesPerSecond);
    bulkAck.push_back(r.bulkAckMedianMs);
    lightAck.push_back(r.lightAckMedianMs);
    lightP90.push_back(r.lightAckP90Ms);
  }
  Bench::PrintSummary("one connection, reliable ordered 100-byte messages", rate, "msgs/s", true);
  Bench::PrintSummary("ACK delay median, full stream", bulkAck, "ms", false, "%.2f");
  Bench::PrintSummary("ACK delay median, light stream", lightAck, "ms", false, "%.2f");
  Bench::PrintSummary("ACK delay 90th percentile, light stream", lightP90, "ms", false, "%.2f");
  return 0;
}
