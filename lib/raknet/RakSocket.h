// The datagram socket under the peer, behind a small interface so that tests
// and benchmarks can put a lossy layer in between. The UDP implementation is
// the default; it counts datagrams and system calls for the benchmarks.
#ifndef RAKNET_RAKSOCKET_H
#define RAKNET_RAKSOCKET_H

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "RakNetTypes.h"

class RakSocketLayer {
 public:
  virtual ~RakSocketLayer() {}
  // hostAddress: dotted text, or empty for all local addresses; port 0 picks
  // a free port.
  virtual bool Bind(const char *hostAddress, unsigned short port) = 0;
  virtual bool SendTo(const char *data, unsigned length, const SystemAddress &target) = 0;
  // Waits up to waitMs for one datagram; its length, 0 when none came, -1 on
  // an error.
  virtual int ReceiveFrom(char *buffer, unsigned size, SystemAddress *sender, unsigned waitMs) = 0;
  // Wakes a ReceiveFrom that is waiting.
  virtual void Wake() = 0;
  // Between these, sends may be gathered and go out together at EndBatch,
  // which may be called on another thread's lock than the sends.
  virtual void BeginBatch() {}
  virtual void EndBatch() {}
  virtual unsigned short BoundPort() const = 0;
  // The bound IPv4 address (network order), 0 for all.
  virtual unsigned int BoundAddress() const = 0;
  virtual int Descriptor() const = 0;
};

class UdpSocketLayer : public RakSocketLayer {
 public:
  UdpSocketLayer();
  ~UdpSocketLayer() override;
  bool Bind(const char *hostAddress, unsigned short port) override;
  bool SendTo(const char *data, unsigned length, const SystemAddress &target) override;
  int ReceiveFrom(char *buffer, unsigned size, SystemAddress *sender, unsigned waitMs) override;
  void Wake() override;
  void BeginBatch() override;
  void EndBatch() override;
  unsigned short BoundPort() const override { return port_; }
  unsigned int BoundAddress() const override { return address_; }
  int Descriptor() const override { return fd_; }

  // What went through the socket (read from any thread).
  struct Counters {
    std::atomic<uint64_t> datagramsSent{0}, datagramsReceived{0}, sendCalls{0}, receiveCalls{0};
  };
  const Counters &GetCounters() const { return counters_; }

 private:
  bool SendNow(const char *data, unsigned length, const SystemAddress &target);
  void FlushBatch();  // batchMutex_ held
  bool Fill(bool *error);

  // Datagrams gathered between BeginBatch and EndBatch (a whole update of
  // every connection, so that its system calls can be made after the peer
  // releases its lock), sent 64 to a sendmmsg; received ones from one
  // recvmmsg.
  static constexpr unsigned kBatch = 64;
  static constexpr unsigned kMaximumGathered = 1024;
  static constexpr unsigned kSlotSize = 1500;
  std::mutex batchMutex_;
  bool batching_ = false;
  unsigned batched_ = 0;
  std::vector<char> sendBuffer_;
  std::vector<unsigned> sendLength_;
  std::vector<SystemAddress> sendTarget_;
  std::unique_ptr<char[]> receiveBuffer_;
  unsigned receiveLength_[kBatch];
  SystemAddress receiveSender_[kBatch];
  unsigned received_ = 0, receiveNext_ = 0;
  int fd_ = -1;
  unsigned short port_ = 0;
  unsigned int address_ = 0;
  Counters counters_;
};

// UDP that loses, repeats and reorders what it sends, each with its own
// chance, from a seeded generator (the same seed gives the same pattern).
class LossySocketLayer : public UdpSocketLayer {
 public:
  LossySocketLayer(double drop, double duplicate, double reorder, unsigned seed)
      : drop_(drop), duplicate_(duplicate), reorder_(reorder), random_(seed) {}
  bool SendTo(const char *data, unsigned length, const SystemAddress &target) override;
  uint64_t Dropped() const { return dropped_; }

 private:
  std::mutex mutex_;
  double drop_, duplicate_, reorder_;
  std::mt19937 random_;
  std::vector<char> held_;  // a datagram that goes out after the next one
  SystemAddress heldTarget_;
  std::atomic<uint64_t> dropped_{0};
};

#endif
