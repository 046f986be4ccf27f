// One connection's reliability layer (see ReliabilityLayer.h). Outgoing
// reliable messages get gapless numbers when they first go on the wire and
// stay in a 512-slot resend store until a datagram that carried them is
// acknowledged; the window in bytes grows on ACKs and shrinks on loss.
#include "ReliabilityLayer.h"

#include <string.h>

#include <math.h>

#include <algorithm>

using RakWire::MessageHeader;
using RakWire::Range;

namespace {

constexpr uint32_t kNumberMask = 0xFFFFFF;
constexpr uint32_t kHalfRange = 0x800000;
constexpr size_t kMaxPendingRanges = 4096;
constexpr uint32_t kMaxCountedSkip = 1000;
constexpr uint32_t kMaxSkip = 50000;
// ACKs owed for this many datagrams go out at once rather than at the next
// update, so that a sender with a full window is not held for a whole tick.
constexpr size_t kAckAtOnceDatagrams = 16;
constexpr uint64_t kMinimumRtoUs = 100000, kMaximumRtoUs = 1000000;
constexpr uint64_t kMinimumProbeUs = 10000;
// ACKs owed only for unreliable messages: a protocol 13 sender ignores them,
// and at a busy server they are a tenth of all datagrams sent when they
// leave every 100 ms, so they wait this long unless a prompt one takes them.
constexpr uint64_t kLazyAckUs = 400000;
constexpr double kLossFloorDatagrams = 4;

// a is newer than b in the 24-bit wrapping sense.
bool Newer(uint32_t a, uint32_t b) {
  uint32_t d = (a - b) & kNumberMask;
  return d != 0 && d < kHalfRange;
}

size_t BytesOf(uint32_t bits) { return (bits + 7) / 8; }

}  // namespace

// A message's bytes: small ones (nearly every game message) inside the
// record itself, so that queuing, packing and freeing one touches no second
// allocation; larger ones (split pieces) in a vector.
class OutgoingPayload {
 public:
  static constexpr size_t kInline = 240;
  void Assign(const uint8_t *p, size_t n) {
    size_ = n;
    if (n <= kInline)
      memcpy(inline_, p, n);
    else
      large_.assign(p, p + n);
  }
  const uint8_t *Data() const { return size_ <= kInline ? inline_ : large_.data(); }
  size_t Size() const { return size_; }
  size_t Capacity() const { return large_.capacity(); }

 private:
  size_t size_ = 0;
  uint8_t inline_[kInline];
  std::vector<uint8_t> large_;
};

struct ReliabilityLayer::Outgoing {
  OutgoingPayload data;
  MessageHeader header;
  uint8_t priority = 0;
  uint64_t queuedUs = 0;
  uint64_t nextResendUs = 0;
  uint32_t sendCount = 0;
  size_t WireSize() const { return RakWire::MessageHeaderSize(header) + data.Size(); }
};

struct ReliabilityLayer::SplitState {
  uint32_t count = 0;
  uint8_t reliability = 0;
  uint8_t channel = 0;
  uint32_t orderingIndex = 0;
  size_t bytes = 0;  // counted with the record allowance
  size_t payload = 0;
  std::map<uint32_t, std::pair<std::vector<uint8_t>, uint32_t>> pieces;  // index -> (bytes, bits)
};

bool InsertRange(std::vector<Range> &ranges, uint32_t n, size_t maxRanges) {
  // Common case: appending at the end.
  if (ranges.empty() || ranges.back().max < n) {
    if (!ranges.empty() && ranges.back().max + 1 == n) {
      ranges.back().max = n;
      return true;
    }
    if (ranges.size() >= maxRanges) return false;
    ranges.push_back(Range{n, n});
    return true;
  }
  // First range whose max is >= n.
  auto it = std::lower_bound(ranges.begin(), ranges.end(), n, [](const Range &r, uint32_t v) { return r.max < v; });
  if (it->min <= n) return true;  // already inside
  bool joinsNext = it->min == n + 1;
  bool joinsPrevious = it != ranges.begin() && (it - 1)->max + 1 == n;
  if (joinsNext && joinsPrevious) {
    (it - 1)->max = it->max;
    ranges.erase(it);
  } else if (joinsNext) {
    it->min = n;
  } else if (joinsPrevious) {
    (it - 1)->max = n;
  } else {
    if (ranges.size() >= maxRanges) return false;
    ranges.insert(it, Range{n, n});
  }
  return true;
}

ReliabilityLayer::ReliabilityLayer(int protocol, unsigned mtu, uint64_t nowUs)
    : protocol_(protocol), mtu_(mtu), lastReliableSendUs_(nowUs), ackProgressUs_(nowUs), lastReceiveUs_(nowUs) {
  cwnd_ = mtu_ - RakWire::kUdpHeaderSize;
  for (int k = 0; k < 4; k++) nextWeight_[k] = ((uint64_t)1 << k) * k + k;
}

ReliabilityLayer::~ReliabilityLayer() = default;

// Message records are reused: a busy connection then sends without
// allocating.
std::unique_ptr<ReliabilityLayer::Outgoing> ReliabilityLayer::NewOutgoing() {
  if (free_.empty()) return std::unique_ptr<Outgoing>(new Outgoing);
  std::unique_ptr<Outgoing> m = std::move(free_.back());
  free_.pop_back();
  m->header = MessageHeader();
  m->nextResendUs = 0;
  m->sendCount = 0;
  return m;
}

void ReliabilityLayer::Recycle(std::unique_ptr<Outgoing> m) {
  if (free_.size() < kMaxFreeRecords && m->data.Capacity() <= 2048) free_.push_back(std::move(m));
}

void ReliabilityLayer::ContinueHandshake(uint32_t remoteNextDatagram, bool delivered, uint32_t deliveredMessageNumber,
                                         uint32_t ownNextDatagram) {
  expectedDatagram_ = remoteNextDatagram & kNumberMask;
  nextDatagramNumber_ = ownNextDatagram & kNumberMask;
  if (delivered) AcceptMessageNumber(deliveredMessageNumber & kNumberMask);
}

void ReliabilityLayer::SetRoundTripTime(uint32_t ms) {
  rttMs_ = ms;
  rttKnown_ = true;
}

unsigned ReliabilityLayer::MessageBudget() const {
  return mtu_ - RakWire::kUdpHeaderSize - RakWire::DatagramHeaderAllowance(protocol_) -
         (encryptionAllowance_ ? RakWire::kEncryptionAllowance : 0);
}

size_t ReliabilityLayer::QueuedCount() const {
  return queue_[0].size() + queue_[1].size() + queue_[2].size() + queue_[3].size();
}

uint64_t ReliabilityLayer::RetransmissionTimeoutUs() const {
  // The timed ACK round trips (they include the receiver's ACK delay), else
  // three ping round trips, else one second; within 100 ms and 1 s. The
  // receiver does not care, so every protocol gets the same rule.
  double rto;
  if (ackRttKnown_)
    rto = ackRttUs_ + 4 * ackRttVarianceUs_;
  else if (rttKnown_)
    rto = 3000.0 * rttMs_;
  else
    return kMaximumRtoUs;
  return (uint64_t)std::max<double>((double)kMinimumRtoUs, std::min<double>((double)kMaximumRtoUs, rto));
}

// --- Sending ---

void ReliabilityLayer::Enqueue(std::unique_ptr<Outgoing> m) {
  // A weighted queue: each level's weight steps up per message, so lower
  // priorities still get a share while higher ones are busy.
  int k = m->priority;
  uint64_t lowest = UINT64_MAX;
  for (int i = 0; i < 4; i++)
    if (!queue_[i].empty()) lowest = std::min(lowest, queue_[i].front().weight);
  if (lowest == UINT64_MAX) {
    for (int i = 0; i < 4; i++) nextWeight_[i] = ((uint64_t)1 << i) * i + i;
  } else {
    uint64_t floor = lowest + ((uint64_t)1 << k) * k + k;
    if (nextWeight_[k] < floor) nextWeight_[k] = floor;
  }
  uint64_t weight = nextWeight_[k];
  nextWeight_[k] += ((uint64_t)1 << k) * (k + 1) + k;
  queuedBytes_ += m->data.Size() + kRecordAllowance;
  queue_[k].push_back(Queued{weight, std::move(m)});
}

ReliabilityLayer::Outgoing *ReliabilityLayer::PeekQueue(int *level) {
  const Queued *best = nullptr;
  for (int i = 0; i < 4; i++) {
    if (queue_[i].empty()) continue;
    if (!best || queue_[i].front().weight < best->weight) {
      best = &queue_[i].front();
      *level = i;
    }
  }
  return best ? best->message.get() : nullptr;
}

void ReliabilityLayer::Send(const uint8_t *data, uint32_t bits, int priority, int reliability, int channel,
                            uint64_t nowUs) {
  if (bits == 0) return;
  if (priority < 0 || priority > 3) priority = 1;  // out of range: HIGH
  if (reliability == 5) reliability = 0;  // receipt kinds travel plain
  if (reliability == 6) reliability = 2;
  if (reliability == 7) reliability = 3;
  if (reliability < 0 || reliability > 4) reliability = 2;
  if (channel < 0 || channel >= (int)RakWire::kNumberOfChannels) channel = 0;

  size_t bytes = BytesOf(bits);
  size_t maxData = MessageBudget() - RakWire::kMaximumMessageHeader;
  bool split = bytes > maxData;
  // Every piece of a split message must arrive.
  if (split && reliability == 0) reliability = 2;
  if (split && reliability == 1) reliability = 4;

  MessageHeader h;
  h.reliability = (uint8_t)reliability;
  h.orderingChannel = (uint8_t)channel;
  if (reliability == 3) h.orderingIndex = orderingOut_[channel]++ & kNumberMask;
  if (reliability == 1 || reliability == 4) h.orderingIndex = sequencingOut_[channel]++ & kNumberMask;
  orderingOut_[channel] &= kNumberMask;
  sequencingOut_[channel] &= kNumberMask;

  if (!split) {
    std::unique_ptr<Outgoing> m = NewOutgoing();
    m->header = h;
    m->header.bitLength = (uint16_t)bits;
    m->data.Assign(data, bytes);
    m->priority = (uint8_t)priority;
    m->queuedUs = nowUs;
    Enqueue(std::move(m));
    return;
  }
  uint32_t count = (uint32_t)((bytes + maxData - 1) / maxData);
  uint16_t id = nextSplitId_++;
  for (uint32_t i = 0; i < count; i++) {
    std::unique_ptr<Outgoing> m = NewOutgoing();
    m->header = h;
    m->header.split = true;
    m->header.splitCount = count;
    m->header.splitId = id;
    m->header.splitIndex = i;
    size_t offset = (size_t)i * maxData;
    size_t n = std::min(maxData, bytes - offset);
    uint32_t pieceBits = (i + 1 < count) ? (uint32_t)(n * 8) : (uint32_t)(bits - offset * 8);
    m->header.bitLength = (uint16_t)pieceBits;
    m->data.Assign(data + offset, n);
    m->priority = (uint8_t)priority;
    m->queuedUs = nowUs;
    Enqueue(std::move(m));
  }
}

void ReliabilityLayer::OnLoss(bool timeout) {
  // Once per block of datagrams: halve the threshold; a time-out restarts
  // from one datagram, a reported loss continues from the threshold but
  // never below a few datagrams (a lossy link would otherwise hold the
  // window at one or two).
  if (congestionBlockSet_ && !Newer(nextDatagramNumber_, congestionBlockEnd_)) return;
  double one = mtu_ - RakWire::kUdpHeaderSize;
  if (timeout && cwnd_ > 2 * one) {
    ssthresh_ = std::max(cwnd_ / 2, one);
    cwnd_ = one;
  } else if (!timeout && cwnd_ > kLossFloorDatagrams * one) {
    ssthresh_ = std::max(cwnd_ / 2, kLossFloorDatagrams * one);
    cwnd_ = ssthresh_;
  }
  congestionBlockEnd_ = nextDatagramNumber_;
  congestionBlockSet_ = true;
}

void ReliabilityLayer::AckDatagram(uint32_t number, uint64_t nowUs) {
  SentDatagram &d = history_[number % kWindow];
  if (!d.valid || d.number != number) return;
  d.valid = false;
  // Only datagrams with reliable messages are timed: a receiver may hold
  // the ACKs of the others.
  double sample = (double)(nowUs - d.sentUs);
  if (nowUs >= d.sentUs && !d.messages.empty()) {
    if (!ackRttKnown_) {
      ackRttUs_ = sample;
      ackRttVarianceUs_ = sample / 2;
      ackRttKnown_ = true;
    } else {
      ackRttVarianceUs_ = 0.75 * ackRttVarianceUs_ + 0.25 * fabs(ackRttUs_ - sample);
      ackRttUs_ = 0.875 * ackRttUs_ + 0.125 * sample;
    }
  }
  bool freed = false;
  for (uint32_t msg : d.messages) {
    std::unique_ptr<Outgoing> &slot = resend_[msg % kWindow];
    if (slot && slot->header.messageNumber == msg) {
      unackedBytes_ -= slot->WireSize();
      unackedCount_--;
      Recycle(std::move(slot));
      freed = true;
    }
  }
  d.messages.clear();
  if (freed) {
    lastProgressUs_ = nowUs;
    probes_ = 0;
  }
  if (freed && blocked_) updateNow_ = true;
  // Every acknowledged datagram opens the window while messages wait, so
  // that unreliable streams are not held to one datagram per update.
  if (QueuedCount() > 0) {
    double one = mtu_ - RakWire::kUdpHeaderSize;
    if (ssthresh_ == 0 || cwnd_ < ssthresh_)
      cwnd_ = std::min(cwnd_ + one, 10000000.0);
    else
      cwnd_ += one * one / cwnd_;
  }
}

void ReliabilityLayer::NakDatagram(uint32_t number) {
  SentDatagram &d = history_[number % kWindow];
  if (!d.valid || d.number != number) return;
  for (uint32_t msg : d.messages) {
    Outgoing *m = resend_[msg % kWindow].get();
    if (m && m->header.messageNumber == msg && m->nextResendUs != 0) {
      m->nextResendUs = 0;  // due at once
      m->sendCount++;
      resendOrder_.push_front({msg, m->sendCount});
      updateNow_ = true;
    }
  }
  OnLoss(false);
}

// Datagrams sent before `newestAcked` and still unacknowledged are lost when
// they went out in an earlier update, or three or more numbers before it
// (within one update's burst a little reordering is allowed).
void ReliabilityLayer::DetectLosses(uint32_t newestAcked, uint64_t newestAckedSentUs) {
  while (!inFlight_.empty()) {
    uint32_t n = inFlight_.front();
    const SentDatagram &d = history_[n % kWindow];
    if (!d.valid || d.number != n) {
      inFlight_.pop_front();  // acknowledged, or out of the remembered window
      continue;
    }
    if (!Newer(newestAcked, n)) break;
    if (d.sentUs >= newestAckedSentUs && ((newestAcked - n) & kNumberMask) < 3) break;
    inFlight_.pop_front();
    NakDatagram(n);
  }
}

// A sender that hears nothing while messages wait for their ACKs resends the
// newest one after this long: its ACK then shows what else was lost, well
// before the resend time-out. Under loss this wait is what a transfer
// spends most on (a lost last datagram or a lost ACK stalls the window), so
// it is one and a half ACK round trips, at least one update tick; a probe
// that was not needed costs one duplicate message.
uint64_t ReliabilityLayer::ProbeTimeoutUs() const {
  return std::max<uint64_t>(kMinimumProbeUs, (uint64_t)(1.5 * ackRttUs_));
}

void ReliabilityLayer::Update(uint64_t nowUs, std::vector<std::vector<uint8_t>> &datagrams) {
  DatagramList list;
  Update(nowUs, list);
  for (size_t i = 0; i < list.count; i++) datagrams.push_back(std::move(list.buffers[i]));
}

void ReliabilityLayer::EmitAcks(DatagramList &datagrams, bool nak) {
  std::vector<Range> &list = nak ? pendingNaks_ : pendingAcks_;
  size_t maxLength = mtu_ - RakWire::kUdpHeaderSize - (encryptionAllowance_ ? RakWire::kEncryptionAllowance : 0);
  size_t first = 0;
  while (first < list.size()) {
    size_t n = RakWire::WriteAckDatagram(datagrams.Next(), protocol_, nak, lastRemoteTime_, list, first, maxLength);
    if (n == 0) break;
    first += n;
    if (nak) break;  // one NAK datagram per update
  }
  list.erase(list.begin(), list.begin() + std::min(first, list.size()));
  if (!nak) {
    pendingAckDatagrams_ = 0;
    promptAcks_ = false;
  }
}

void ReliabilityLayer::UpdateAcks(DatagramList &datagrams) {
  if (promptAcks_) EmitAcks(datagrams, false);
  if (!pendingNaks_.empty()) EmitAcks(datagrams, true);
}

void ReliabilityLayer::Update(uint64_t nowUs, DatagramList &datagrams) {
  if (unackedCount_ == 0) ackProgressUs_ = nowUs;  // what goes out now starts the wait
  // ACKs in every update: the regular tick gathers what arrived since the
  // last one, so an ACK waits half a tick on average and at most one. ACKs
  // owed only for unreliable messages (which a protocol 13 sender neither
  // resends nor counts in its window) wait longer, to ride with others.
  updateNow_ = false;
  if (!pendingAcks_.empty() && (promptAcks_ || nowUs - oldestAckUs_ >= kLazyAckUs)) EmitAcks(datagrams, false);
  if (!pendingNaks_.empty()) EmitAcks(datagrams, true);

  const unsigned budget = MessageBudget();
  std::vector<uint8_t> *current = nullptr;
  SentDatagram *record = nullptr;
  size_t used = 0;
  int inThisUpdate = 0;
  bool slowStart = ssthresh_ == 0 || cwnd_ < ssthresh_;

  auto place = [&](Outgoing *m) {
    size_t size = m->WireSize();
    if (!current || used + size > budget) {
      current = &datagrams.Next();
      current->reserve(budget + 32);
      uint8_t flags =
          (inThisUpdate > 0 ? RakWire::kFlagContinuousSend : 0) | (slowStart ? RakWire::kFlagNeedsBAndAs : 0);
      uint32_t number = nextDatagramNumber_;
      nextDatagramNumber_ = (nextDatagramNumber_ + 1) & kNumberMask;
      RakWire::WriteDataDatagramHeader(*current, protocol_, flags, (uint32_t)nowUs, number);
      record = &history_[number % kWindow];
      record->number = number;
      record->valid = true;
      record->sentUs = nowUs;
      record->messages.clear();
      used = 0;
      inThisUpdate++;
      datagramsSent++;
    }
    RakWire::WriteMessageHeader(*current, m->header);
    size_t at = current->size();
    current->resize(at + m->data.Size());
    memcpy(current->data() + at, m->data.Data(), m->data.Size());
    used += size;
    if (RakWire::IsReliableKind(m->header.reliability)) {
      if (record->messages.empty()) {
        // Older entries than the remembered window can only be stale.
        if (inFlight_.size() >= kWindow) inFlight_.pop_front();
        inFlight_.push_back(record->number);
      }
      record->messages.push_back(m->header.messageNumber);
      lastReliableSendUs_ = nowUs;
    }
  };

  // Resends whose time has come, up to one window's worth per update.
  const uint64_t rto = RetransmissionTimeoutUs();
  double resendAllowance = std::max(cwnd_, (double)(mtu_ - RakWire::kUdpHeaderSize));
  double resent = 0;
  bool timedOut = false;
  while (!resendOrder_.empty() && resent < resendAllowance) {
    auto entry = resendOrder_.front();
    Outgoing *m = resend_[entry.first % kWindow].get();
    if (!m || m->header.messageNumber != entry.first || m->sendCount != entry.second) {
      resendOrder_.pop_front();  // acknowledged or rescheduled since
      continue;
    }
    if (m->nextResendUs > nowUs) break;
    resendOrder_.pop_front();
    if (m->nextResendUs != 0) timedOut = true;
    place(m);
    resent += m->WireSize();
    resentMessages++;
    m->nextResendUs = nowUs + rto;
    m->sendCount++;
    resendOrder_.push_back({entry.first, m->sendCount});
  }
  if (timedOut) OnLoss(true);

  // The probe: nothing heard and nothing new or resent sent for a while,
  // though messages wait for their ACKs. Each further probe waits twice as
  // long; the time-out stays the backstop.
  if (unackedCount_ > 0 && resent == 0 && probes_ < 4 && ackRttKnown_ &&
      nowUs - lastProgressUs_ >= (ProbeTimeoutUs() << probes_)) {
    // The newest message still unacknowledged (probes are rare, so a scan).
    Outgoing *m = nullptr;
    for (uint32_t k = 1; k <= kWindow && !m; k++) {
      uint32_t n = (nextMessageNumber_ - k) & kNumberMask;
      Outgoing *c = resend_[n % kWindow].get();
      if (c && c->header.messageNumber == n) m = c;
    }
    if (m) {
      place(m);
      resentMessages++;
      m->nextResendUs = nowUs + rto;
      m->sendCount++;
      resendOrder_.push_back({m->header.messageNumber, m->sendCount});
      probes_++;
    }
  }

  // New messages, highest weight first, while the window allows.
  double allowance = cwnd_ - (double)unackedBytes_;
  double sent = 0;
  int level = 0;
  blocked_ = false;
  while (Outgoing *m = PeekQueue(&level)) {
    bool reliable = RakWire::IsReliableKind(m->header.reliability);
    if (!reliable && nowUs - m->queuedUs > unreliableTimeoutUs_) {
      queuedBytes_ -= m->data.Size() + kRecordAllowance;
      Recycle(std::move(queue_[level].front().message));
      queue_[level].pop_front();  // waited too long
      continue;
    }
    if (sent >= allowance || (reliable && resend_[nextMessageNumber_ % kWindow])) {
      blocked_ = true;  // the window, or the resend store, is full
      break;
    }
    queuedBytes_ -= m->data.Size() + kRecordAllowance;
    std::unique_ptr<Outgoing> owned = std::move(queue_[level].front().message);
    queue_[level].pop_front();
    if (reliable) {
      owned->header.messageNumber = nextMessageNumber_;
      nextMessageNumber_ = (nextMessageNumber_ + 1) & kNumberMask;
    }
    place(owned.get());
    sent += owned->WireSize();
    if (reliable) {
      lastProgressUs_ = nowUs;
      owned->nextResendUs = nowUs + rto;
      owned->sendCount = 1;
      resendOrder_.push_back({owned->header.messageNumber, 1});
      unackedBytes_ += owned->WireSize();
      unackedCount_++;
      resend_[owned->header.messageNumber % kWindow] = std::move(owned);
    } else {
      Recycle(std::move(owned));
    }
  }
}

// --- Receiving ---

ReliabilityLayer::Result ReliabilityLayer::HandleDatagram(const uint8_t *data, size_t length, uint64_t nowUs,
                                                          std::vector<ReceivedMessage> &out) {
  if (length == 0) return kIgnored;
  RakWire::DatagramKind kind = RakWire::ClassifyDatagram(data[0]);
  if (kind == RakWire::kDatagramInvalid) return kIgnored;
  lastReceiveUs_ = nowUs;
  if (kind == RakWire::kDatagramAck || kind == RakWire::kDatagramNak) {
    std::vector<Range> &ranges = ackScratch_;  // kept: most datagrams a sender gets are ACKs
    if (!RakWire::ReadAckDatagram(data, length, protocol_, &ranges)) return kBroken;
    const size_t unackedBefore = unackedCount_;
    // Only the last 512 datagram numbers sent are remembered, so each range
    // is cut to them, and one list does at most a few windows of work
    // however many overlapping ranges it repeats.
    const uint32_t newest = (nextDatagramNumber_ - 1) & kNumberMask;
    const uint32_t oldest = (nextDatagramNumber_ - kWindow) & kNumberMask;
    uint32_t work = 4 * kWindow;
    bool acked = false;
    uint32_t newestAcked = 0;
    uint64_t newestAckedSentUs = 0;
    auto visit = [&](const Range &g, uint32_t lo, uint32_t hi) {
      lo = std::max(lo, g.min);
      hi = std::min(hi, g.max);
      for (uint32_t n = lo; n <= hi && work > 0; n++, work--) {
        if (kind == RakWire::kDatagramNak) {
          NakDatagram(n);
          continue;
        }
        const SentDatagram &d = history_[n % kWindow];
        if (d.valid && d.number == n && (!acked || Newer(n, newestAcked))) {
          acked = true;
          newestAcked = n;
          newestAckedSentUs = d.sentUs;
        }
        AckDatagram(n, nowUs);
      }
    };
    for (const Range &g : ranges) {
      if (oldest <= newest) {
        visit(g, oldest, newest);
      } else {  // the window spans the wrap
        visit(g, oldest, kNumberMask);
        visit(g, 0, newest);
      }
    }
    if (unackedCount_ < unackedBefore) ackProgressUs_ = nowUs;
    if (acked) DetectLosses(newestAcked, newestAckedSentUs);
    return kHandled;
  }

  RakWire::Reader r(data, length);
  uint8_t flags;
  uint32_t remoteTime, number;
  if (!RakWire::ReadDataDatagramHeader(r, protocol_, &flags, &remoteTime, &number)) return kIgnored;
  if (number == expectedDatagram_) {
    expectedDatagram_ = (number + 1) & kNumberMask;
  } else if (Newer(number, expectedDatagram_)) {
    uint32_t skipped = (number - expectedDatagram_) & kNumberMask;
    if (skipped > kMaxSkip) return kIgnored;
    if (skipped > kMaxCountedSkip) skipped = kMaxCountedSkip;
    for (uint32_t i = 1; i <= skipped; i++) InsertRange(pendingNaks_, (number - i) & kNumberMask, kMaxPendingRanges);
    expectedDatagram_ = (number + 1) & kNumberMask;
  }
  if (pendingAcks_.empty()) oldestAckUs_ = nowUs;
  InsertRange(pendingAcks_, number, kMaxPendingRanges);
  if (++pendingAckDatagrams_ >= kAckAtOnceDatagrams) updateNow_ = true;
  lastRemoteTime_ = remoteTime;
  // Protocols 11 and 12 count every datagram in their window, so every ACK
  // is prompt for them.
  if (protocol_ < 13) promptAcks_ = true;

  // Messages until the first bad header or fewer than 32 bits remain.
  while (r.Remaining() >= 4) {
    MessageHeader h;
    if (!RakWire::ReadMessageHeader(r, &h)) break;
    size_t bytes = BytesOf(h.bitLength);
    if (r.Remaining() < bytes) break;
    const uint8_t *payload = r.Current();
    r.Skip(bytes);
    if (RakWire::IsReliableKind(h.reliability) || h.split) promptAcks_ = true;
    HandleMessage(h, payload, out);
  }
  return kHandled;
}

bool ReliabilityLayer::AcceptMessageNumber(uint32_t x) {
  uint32_t d = (x - duplicateBase_) & kNumberMask;
  if (d == 0) {
    duplicateBase_ = (duplicateBase_ + 1) & kNumberMask;
    if (!duplicateFlags_.empty()) duplicateFlags_.pop_front();
    while (!duplicateFlags_.empty() && duplicateFlags_.front()) {
      duplicateFlags_.pop_front();
      duplicateBase_ = (duplicateBase_ + 1) & kNumberMask;
    }
    return true;
  }
  if (d >= kHalfRange) return false;  // behind the base: a duplicate
  if (d < duplicateFlags_.size()) {
    if (duplicateFlags_[d]) return false;
    duplicateFlags_[d] = 1;
    return true;
  }
  if (d >= limits_.maxDuplicateWindow) return false;
  // Flag 0 stands for the base itself, still missing.
  duplicateFlags_.resize(d + 1, 0);
  duplicateFlags_[d] = 1;
  return true;
}

void ReliabilityLayer::DropSplitsBefore(int channel, uint32_t sequencingIndex) {
  for (auto it = splits_.begin(); it != splits_.end();) {
    SplitState &s = *it->second;
    if ((s.reliability == 1 || s.reliability == 4) && s.channel == channel &&
        !Newer(s.orderingIndex, sequencingIndex) && s.orderingIndex != sequencingIndex) {
      splitBytes_ -= s.bytes;
      it = splits_.erase(it);
    } else {
      ++it;
    }
  }
}

bool ReliabilityLayer::StoreSplit(const MessageHeader &h, const uint8_t *data, ReceivedMessage *complete,
                                  std::vector<ReceivedMessage> &out) {
  if (h.splitCount > limits_.maxSplitCount) {
    limitsBroken_ = true;
    return false;
  }
  size_t bytes = BytesOf(h.bitLength) + kRecordAllowance;
  auto it = splits_.find(h.splitId);
  if (it == splits_.end()) {
    if (splits_.size() >= limits_.maxOpenSplits) {
      limitsBroken_ = true;
      return false;
    }
    std::unique_ptr<SplitState> s(new SplitState);
    s->count = h.splitCount;
    s->reliability = h.reliability;
    s->channel = h.orderingChannel;
    s->orderingIndex = h.orderingIndex;
    it = splits_.emplace(h.splitId, std::move(s)).first;
  }
  SplitState &s = *it->second;
  // Every piece of one message carries the same count, kind, channel and
  // index; a piece that disagrees, or repeats an index, is ignored.
  if (s.count != h.splitCount || s.reliability != h.reliability || s.channel != h.orderingChannel ||
      s.orderingIndex != h.orderingIndex || s.pieces.count(h.splitIndex))
    return false;
  if (HeldIncomingBytes() + bytes > limits_.maxHeldBytes ||
      s.payload + BytesOf(h.bitLength) > limits_.maxMessageBytes) {
    limitsBroken_ = true;
    return false;
  }
  s.pieces[h.splitIndex] =
      std::make_pair(std::vector<uint8_t>(data, data + BytesOf(h.bitLength)), (uint32_t)h.bitLength);
  s.bytes += bytes;
  s.payload += BytesOf(h.bitLength);
  splitBytes_ += bytes;

  if (s.pieces.size() < s.count) {
    auto first = s.pieces.find(0);
    if (progressInterval_ > 0 && first != s.pieces.end() && s.pieces.size() % progressInterval_ == 0) {
      ReceivedMessage p;
      p.progressNotice = true;
      uint32_t fields[3] = {(uint32_t)s.pieces.size(), s.count, (uint32_t)first->second.first.size()};
      p.data.push_back(33);
      for (uint32_t f : fields)
        for (int i = 0; i < 4; i++) p.data.push_back((uint8_t)(f >> (8 * i)));
      p.data.insert(p.data.end(), first->second.first.begin(), first->second.first.end());
      p.bits = (uint32_t)p.data.size() * 8;
      out.push_back(std::move(p));
    }
    return false;
  }

  // Complete: every piece but the last has piece 0's size, the last no more.
  size_t pieceBytes = s.pieces[0].first.size();
  bool sound = pieceBytes > 0;
  uint64_t totalBits = 0;
  for (auto &p : s.pieces) {
    size_t n = p.second.first.size();
    if (p.first + 1 < s.count ? n != pieceBytes : n > pieceBytes) sound = false;
    totalBits += p.second.second;
  }
  if (sound) {
    complete->data.resize((size_t)(s.count - 1) * pieceBytes + s.pieces[s.count - 1].first.size());
    for (auto &p : s.pieces)
      memcpy(&complete->data[(size_t)p.first * pieceBytes], p.second.first.data(), p.second.first.size());
    complete->bits = (uint32_t)std::min<uint64_t>(totalBits, (uint64_t)complete->data.size() * 8);
  }
  splitBytes_ -= s.bytes;
  splits_.erase(it);
  updateNow_ = true;  // the sender hears at once that the message is whole
  return sound;
}

void ReliabilityLayer::HandleMessage(const MessageHeader &h, const uint8_t *data, std::vector<ReceivedMessage> &out) {
  if (RakWire::IsReliableKind(h.reliability) && !AcceptMessageNumber(h.messageNumber)) return;
  int channel = h.orderingChannel;
  bool sequenced = h.reliability == 1 || h.reliability == 4;
  if (sequenced && Newer(sequencingIn_[channel], h.orderingIndex)) return;  // stale

  ReceivedMessage m;
  if (h.split) {
    if (!StoreSplit(h, data, &m, out)) return;
    if (sequenced && Newer(sequencingIn_[channel], h.orderingIndex)) return;
  } else {
    m.data.assign(data, data + BytesOf(h.bitLength));
    m.bits = h.bitLength;
  }
  Deliver(h, std::move(m), out);
}

void ReliabilityLayer::Deliver(const MessageHeader &h, ReceivedMessage &&m, std::vector<ReceivedMessage> &out) {
  int channel = h.orderingChannel;
  if (h.reliability == 1 || h.reliability == 4) {
    sequencingIn_[channel] = (h.orderingIndex + 1) & kNumberMask;
    DropSplitsBefore(channel, sequencingIn_[channel]);
    out.push_back(std::move(m));
    return;
  }
  if (h.reliability != 3) {
    out.push_back(std::move(m));
    return;
  }
  uint32_t &expected = orderingIn_[channel];
  if (h.orderingIndex != expected) {
    // Hold a later one for its turn; an older one cannot be in order any
    // more and is dropped rather than held forever.
    // A completed split message can be megabytes, so the bytes are bounded
    // as well as the count.
    if (!Newer(h.orderingIndex, expected) || held_[channel].count(h.orderingIndex)) return;
    size_t bytes = m.data.size() + kRecordAllowance;
    if (heldCount_ >= limits_.maxHeldOrdered || HeldIncomingBytes() + bytes > limits_.maxHeldBytes) {
      limitsBroken_ = true;
      return;
    }
    heldBytes_ += bytes;
    held_[channel].emplace(h.orderingIndex, std::move(m));
    heldCount_++;
    return;
  }
  out.push_back(std::move(m));
  expected = (expected + 1) & kNumberMask;
  for (auto it = held_[channel].find(expected); it != held_[channel].end(); it = held_[channel].find(expected)) {
    heldBytes_ -= it->second.data.size() + kRecordAllowance;
    out.push_back(std::move(it->second));
    held_[channel].erase(it);
    heldCount_--;
    expected = (expected + 1) & kNumberMask;
  }
}
