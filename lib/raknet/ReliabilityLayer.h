// The reliability layer of one connection: turns queued messages into
// datagrams (numbers, splitting, resends, ACK/NAK, congestion window) and
// incoming datagrams into delivered messages (duplicate filter, ordering,
// sequencing, reassembly). It knows neither the socket nor the handshake,
// nor encryption: the peer hands it plaintext datagrams and sends what it
// produces.
#ifndef RAKNET_RELIABILITYLAYER_H
#define RAKNET_RELIABILITYLAYER_H

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "RakWire.h"

struct ReceivedMessage {
  std::vector<uint8_t> data;
  uint32_t bits = 0;
  // A local ID_DOWNLOAD_PROGRESS notice rather than a remote message.
  bool progressNotice = false;
};

// Bounds on what a remote system can make us hold. Held data is counted
// with a per-record allowance for bookkeeping, so that many tiny pieces
// cost what they really take. Past a bound the layer stops holding and says
// so (BrokeLimits); the peer then closes the connection.
struct ReliabilityLimits {
  uint32_t maxSplitCount = 8192;  // pieces of one message
  size_t maxMessageBytes = 12u * 1024 * 1024;  // bytes of one split message
  size_t maxOpenSplits = 64;  // incomplete messages at once
  size_t maxHeldOrdered = 8192;  // out-of-order messages held (a sender has at most 512 in flight)
  size_t maxHeldBytes = 16u * 1024 * 1024;  // split pieces and out-of-order messages together
  size_t maxQueuedBytes = 64u * 1024 * 1024;  // outgoing: queued and unacknowledged
  uint32_t maxDuplicateWindow = 1u << 17;  // reliable numbers ahead of the base
};

// Datagrams produced by an update, in buffers kept for reuse.
struct DatagramList {
  std::vector<std::vector<uint8_t>> buffers;
  size_t count = 0;
  std::vector<uint8_t> &Next() {
    if (count == buffers.size()) buffers.emplace_back();
    std::vector<uint8_t> &b = buffers[count++];
    b.clear();
    return b;
  }
};

class ReliabilityLayer {
 public:
  ReliabilityLayer(int protocol, unsigned mtu, uint64_t nowUs);
  ~ReliabilityLayer();

  int Protocol() const { return protocol_; }
  unsigned Mtu() const { return mtu_; }
  // Keeps 15 bytes per datagram free for the encryption framing.
  void SetEncryptionAllowance(bool on) { encryptionAllowance_ = on; }
  void SetSplitProgressInterval(int n) { progressInterval_ = n; }
  void SetLimits(const ReliabilityLimits &l) { limits_ = l; }
  void SetUnreliableTimeout(uint64_t ms) { unreliableTimeoutUs_ = ms * 1000; }
  // The round-trip time from a ping sample: the resend time-out until ACKs
  // have been timed.
  void SetRoundTripTime(uint32_t ms);

  // Takes over a handshake the peer began without a layer: the remote
  // system's next datagram number, a reliable message number of its that was
  // already handled (when `delivered`), and our next datagram number.
  void ContinueHandshake(uint32_t remoteNextDatagram, bool delivered, uint32_t deliveredMessageNumber,
                         uint32_t ownNextDatagram);

  // Queues a message of `bits` bits. Priority 0..3, reliability 0..7
  // (receipt kinds travel as their plain kinds), channel 0..31.
  void Send(const uint8_t *data, uint32_t bits, int priority, int reliability, int channel, uint64_t nowUs);

  enum Result { kHandled, kIgnored, kBroken };
  // One plaintext datagram from the remote system. Delivered messages are
  // appended to `out`. kBroken: a broken ACK/NAK list.
  Result HandleDatagram(const uint8_t *data, size_t length, uint64_t nowUs, std::vector<ReceivedMessage> &out);

  // Produces the datagrams due now: ACKs, one NAK, resends, new messages.
  // Pending ACKs go out in every update.
  void Update(uint64_t nowUs, DatagramList &datagrams);
  void Update(uint64_t nowUs, std::vector<std::vector<uint8_t>> &datagrams);
  // Only the pending ACKs and NAKs.
  void UpdateAcks(DatagramList &datagrams);

  bool HasUnackedReliable() const { return unackedCount_ > 0; }
  // Nothing queued, nothing waiting for an ACK.
  bool IsOutgoingIdle() const { return QueuedCount() == 0 && unackedCount_ == 0; }
  bool HasPendingAcks() const { return !pendingAcks_.empty(); }
  // Pending ACKs that should leave within a few milliseconds (some datagram
  // among them carried reliable messages).
  bool HasPromptAcks() const { return promptAcks_; }
  // What arrived should not wait for the next regular update: ACKs owed for
  // many datagrams or for a rebuilt message, a window reopened for messages
  // that waited on it, or resends made due by a NAK.
  bool WantsUpdateNow() const { return updateNow_; }
  // The resend time-out now in use.
  uint64_t RetransmissionTimeoutUs() const;
  uint64_t LastReliableSendUs() const { return lastReliableSendUs_; }
  uint64_t LastReceiveUs() const { return lastReceiveUs_; }
  // Since when reliable data has waited without any of it being
  // acknowledged (meaningful while HasUnackedReliable).
  uint64_t UnackedSinceUs() const { return ackProgressUs_; }
  size_t QueuedCount() const;
  // What this connection makes us hold, counted as the limits count it.
  size_t HeldIncomingBytes() const { return splitBytes_ + heldBytes_; }
  size_t QueuedOutgoingBytes() const { return queuedBytes_ + unackedBytes_ + unackedCount_ * kRecordAllowance; }
  // An incoming bound was passed: something was not held that should have
  // been, so the connection cannot go on.
  bool BrokeLimits() const { return limitsBroken_; }
  static constexpr size_t kRecordAllowance = 64;

  // Statistics for tests and the benchmark.
  uint64_t resentMessages = 0;
  uint64_t datagramsSent = 0;

 private:
  struct Outgoing;
  struct SplitState;
  struct SentDatagram {
    uint32_t number = 0;
    bool valid = false;
    uint64_t sentUs = 0;
    std::vector<uint32_t> messages;
  };
  static constexpr uint32_t kWindow = 512;

  // Sending.
  unsigned MessageBudget() const;
  void Enqueue(std::unique_ptr<Outgoing> m);
  Outgoing *PeekQueue(int *level);
  void AckDatagram(uint32_t number, uint64_t nowUs);
  void NakDatagram(uint32_t number);
  void DetectLosses(uint32_t newestAcked, uint64_t newestAckedSentUs);
  uint64_t ProbeTimeoutUs() const;
  void OnLoss(bool timeout);
  void EmitAcks(DatagramList &datagrams, bool nak);
  std::unique_ptr<Outgoing> NewOutgoing();
  void Recycle(std::unique_ptr<Outgoing> m);
  static constexpr size_t kMaxFreeRecords = 1024;
  std::vector<std::unique_ptr<Outgoing>> free_;

  // Receiving.
  bool AcceptMessageNumber(uint32_t number);
  void HandleMessage(const RakWire::MessageHeader &h, const uint8_t *data, std::vector<ReceivedMessage> &out);
  void Deliver(const RakWire::MessageHeader &h, ReceivedMessage &&m, std::vector<ReceivedMessage> &out);
  bool StoreSplit(const RakWire::MessageHeader &h, const uint8_t *data, ReceivedMessage *complete,
                  std::vector<ReceivedMessage> &out);
  void DropSplitsBefore(int channel, uint32_t sequencingIndex);

  int protocol_;
  unsigned mtu_;
  bool encryptionAllowance_ = false;
  int progressInterval_ = 0;
  ReliabilityLimits limits_;
  uint64_t unreliableTimeoutUs_ = 1000000;
  // What every send and every budget check reads, kept together at the
  // front: a server sending to many connections then misses the cache once
  // per connection rather than once per field.
  size_t queuedBytes_ = 0;
  size_t unackedCount_ = 0;
  size_t unackedBytes_ = 0;
  size_t heldBytes_ = 0;
  size_t splitBytes_ = 0;

  // Send state.
  // A queued message with its weight beside it, so that choosing the next
  // level reads the queues and not every level's front record.
  struct Queued {
    uint64_t weight;
    std::unique_ptr<Outgoing> message;
  };
  std::deque<Queued> queue_[4];
  uint64_t nextWeight_[4];
  uint32_t orderingOut_[RakWire::kNumberOfChannels] = {};
  uint32_t sequencingOut_[RakWire::kNumberOfChannels] = {};
  uint16_t nextSplitId_ = 0;
  uint32_t nextMessageNumber_ = 0;
  uint32_t nextDatagramNumber_ = 0;
  std::unique_ptr<Outgoing> resend_[kWindow];
  std::deque<std::pair<uint32_t, uint32_t>> resendOrder_;  // (message number, send count)
  SentDatagram history_[kWindow];
  double cwnd_;
  double ssthresh_ = 0;  // 0: still in slow start
  uint32_t congestionBlockEnd_ = 0;
  bool congestionBlockSet_ = false;
  uint32_t rttMs_ = 0;
  bool rttKnown_ = false;
  // Round trips of our datagrams to their ACKs (each number is sent once,
  // so every sample is exact), smoothed as TCP does.
  double ackRttUs_ = 0, ackRttVarianceUs_ = 0;
  bool ackRttKnown_ = false;
  bool blocked_ = false;  // messages waited on the window in the last update
  // Data datagrams with reliable messages, in send order, until ACKed or
  // found lost: an ACK of a later datagram shows an earlier one lost (or
  // its ACK lost) long before the time-out would.
  std::deque<uint32_t> inFlight_;
  uint64_t lastProgressUs_ = 0;  // last ACK that freed messages, or new reliable send
  unsigned probes_ = 0;  // probes sent since then
  bool updateNow_ = false;
  uint64_t lastReliableSendUs_;
  uint64_t ackProgressUs_;  // last ACK that freed a message, or when the first went out

  // Receive state.
  uint32_t expectedDatagram_ = 0;
  std::vector<RakWire::Range> pendingAcks_;
  std::vector<RakWire::Range> pendingNaks_;
  std::vector<RakWire::Range> ackScratch_;
  size_t pendingAckDatagrams_ = 0;
  uint64_t oldestAckUs_ = 0;
  bool promptAcks_ = false;
  uint32_t lastRemoteTime_ = 0;
  uint64_t lastReceiveUs_;
  uint32_t duplicateBase_ = 0;
  std::deque<uint8_t> duplicateFlags_;
  uint32_t sequencingIn_[RakWire::kNumberOfChannels] = {};
  uint32_t orderingIn_[RakWire::kNumberOfChannels] = {};
  std::map<uint32_t, ReceivedMessage> held_[RakWire::kNumberOfChannels];
  size_t heldCount_ = 0;
  bool limitsBroken_ = false;
  std::map<uint16_t, std::unique_ptr<SplitState>> splits_;
};

// Inserts a number into a sorted list of disjoint ranges, merging neighbours
// (plain comparison: no range spans the 24-bit wrap). False when the list
// is at its bound.
bool InsertRange(std::vector<RakWire::Range> &ranges, uint32_t number, size_t maxRanges);

#endif
