// The UDP socket layer: one non-blocking IPv4 socket, poll for the wait,
// batched reads and writes; and the lossy layer over it.
#include "RakSocket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

// One allocation serves all reads: kBatch slots of kSlotSize bytes, with slot i starting at i *
// kSlotSize.
UdpSocketLayer::UdpSocketLayer() : receiveBuffer_(new char[kBatch * kSlotSize]) {}

UdpSocketLayer::~UdpSocketLayer() {
  if (fd_ >= 0) close(fd_);
}

bool UdpSocketLayer::Bind(const char *hostAddress, unsigned short port) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = INADDR_ANY;
  if (hostAddress && hostAddress[0]) {
    // Only a numeric IPv4 address is accepted, as names are not resolved; failing here leaves no
    // socket to close.
    if (inet_pton(AF_INET, hostAddress, &a.sin_addr) != 1) return false;
  }
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) return false;
  int size = 256 * 1024;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  size = 256 * 1024;
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  if (bind(fd_, (sockaddr *)&a, sizeof a) != 0) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  socklen_t len = sizeof a;
  // Reads back what the system bound, so that a request for port 0 leaves the port it picked in
  // port_.
  getsockname(fd_, (sockaddr *)&a, &len);
  port_ = ntohs(a.sin_port);
  address_ = a.sin_addr.s_addr;
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  return true;
}

// While a batch is open, the datagram is copied into the next slot, so the caller may reuse its
// buffer at once; true then means queued, not sent. A datagram larger than a slot skips the queue
// and so leaves ahead of those already waiting.
bool UdpSocketLayer::SendTo(const char *data, unsigned length, const SystemAddress &target) {
  if (fd_ < 0) return false;
  std::unique_lock<std::mutex> lock(batchMutex_);
  if (batching_ && length <= kSlotSize) {
    if (batched_ == kMaximumGathered) FlushBatch();
    // The three arrays grow together, one slot at a time, and a flush resets only batched_, so
    // later batches reuse the slots.
    if (sendLength_.size() <= batched_) {
      sendBuffer_.resize((size_t)(batched_ + 1) * kSlotSize);
      sendLength_.resize(batched_ + 1);
      sendTarget_.resize(batched_ + 1);
    }
    memcpy(&sendBuffer_[(size_t)batched_ * kSlotSize], data, length);
    sendLength_[batched_] = length;
    sendTarget_[batched_] = target;
    batched_++;
    return true;
  }
  // SendNow can wait on a full buffer, so the lock is released first to keep other senders from
  // waiting with it.
  lock.unlock();
  return SendNow(data, length, target);
}

void UdpSocketLayer::BeginBatch() {
  std::lock_guard<std::mutex> lock(batchMutex_);
  batching_ = true;
}

// Flushing and switching off happen under one lock, so no datagram can be queued in between and
// left behind.
void UdpSocketLayer::EndBatch() {
  std::lock_guard<std::mutex> lock(batchMutex_);
  FlushBatch();
  batching_ = false;
}

// The caller must hold batchMutex_. sendmmsg may accept fewer than n datagrams; done moves on by
// the number taken, and the next round starts at the first one left. With 5 queued and 3 taken,
// the next round begins at index 3.
void UdpSocketLayer::FlushBatch() {
  unsigned done = 0;
  while (done < batched_) {
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    sockaddr_in to[kBatch];
    unsigned n = std::min(batched_ - done, kBatch);
    for (unsigned i = 0; i < n; i++) {
      unsigned k = done + i;
      memset(&to[i], 0, sizeof to[i]);
      to[i].sin_family = AF_INET;
      to[i].sin_port = htons(sendTarget_[k].port);
      to[i].sin_addr.s_addr = sendTarget_[k].binaryAddress;
      iov[i].iov_base = &sendBuffer_[(size_t)k * kSlotSize];
      iov[i].iov_len = sendLength_[k];
      memset(&msgs[i], 0, sizeof msgs[i]);
      msgs[i].msg_hdr.msg_name = &to[i];
      msgs[i].msg_hdr.msg_namelen = sizeof to[i];
      msgs[i].msg_hdr.msg_iov = &iov[i];
      msgs[i].msg_hdr.msg_iovlen = 1;
    }
    int sent = sendmmsg(fd_, msgs, n, 0);
    counters_.sendCalls++;
    if (sent > 0) counters_.datagramsSent += (unsigned)sent;
    if (sent <= 0) {
      // Fall back to single sends (they wait briefly on a full buffer).
      SendNow(&sendBuffer_[(size_t)done * kSlotSize], sendLength_[done], sendTarget_[done]);
      // Counted as done even when SendNow failed: the datagram is lost, but the loop moves on to
      // the rest.
      sent = 1;
    }
    done += (unsigned)sent;
  }
  batched_ = 0;
}

bool UdpSocketLayer::SendNow(const char *data, unsigned length, const SystemAddress &target) {
  sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons(target.port);
  a.sin_addr.s_addr = target.binaryAddress;
  // At most three tries, each waiting up to 5 ms for buffer space, so a call blocks for about 15
  // ms at worst; an interrupted call is retried without waiting.
  for (int tries = 0; tries < 3; tries++) {
    ssize_t n = sendto(fd_, data, length, 0, (sockaddr *)&a, sizeof a);
    counters_.sendCalls++;
    if (n >= 0) {
      counters_.datagramsSent++;
      return true;
    }
    if (errno != EINTR && errno != EAGAIN && errno != ENOBUFS) return false;
    if (errno != EINTR) {
      pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, 5);
    }
  }
  return false;
}

// Takes what is waiting in one call; false when nothing came (error set on a
// real failure).
bool UdpSocketLayer::Fill(bool *error) {
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  sockaddr_in from[kBatch];
  for (unsigned i = 0; i < kBatch; i++) {
    iov[i].iov_base = &receiveBuffer_[i * kSlotSize];
    iov[i].iov_len = kSlotSize;
    memset(&msgs[i], 0, sizeof msgs[i]);
    msgs[i].msg_hdr.msg_name = &from[i];
    msgs[i].msg_hdr.msg_namelen = sizeof from[i];
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  // This forgets the previous batch, so Fill may run only once ReceiveFrom has handed out all of
  // it.
  received_ = receiveNext_ = 0;
  int got = recvmmsg(fd_, msgs, kBatch, MSG_DONTWAIT, nullptr);
  counters_.receiveCalls++;
  if (got > 0) counters_.datagramsReceived += (unsigned)got;
  // ECONNREFUSED on a UDP socket reports that an earlier send found no listener; one absent peer
  // must not count as a failure of the socket.
  if (got < 0) {
    *error = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNREFUSED;
    return false;
  }
  for (int i = 0; i < got; i++) {
    // Empty datagrams and other families are skipped.
    if (msgs[i].msg_len == 0 || from[i].sin_family != AF_INET) continue;
    // Kept datagrams move down over skipped ones: if the first of three is empty, slots 1 and 2
    // move to 0 and 1. received_ never exceeds i, so no unread slot is overwritten.
    if (received_ != (unsigned)i)
      memmove(&receiveBuffer_[received_ * kSlotSize], &receiveBuffer_[i * kSlotSize], msgs[i].msg_len);
    receiveLength_[received_] = msgs[i].msg_len;
    receiveSender_[received_] = SystemAddress(from[i].sin_addr.s_addr, ntohs(from[i].sin_port));
    received_++;
  }
  return received_ > 0;
}

// Hands out one datagram per call and reads the socket again only when the last batch is used up.
// Returns its length, 0 when nothing came, or -1 on a failure or without a socket. 0 can come
// before waitMs has passed, for instance when only an empty datagram arrived.
int UdpSocketLayer::ReceiveFrom(char *buffer, unsigned size, SystemAddress *sender, unsigned waitMs) {
  if (fd_ < 0) return -1;
  if (receiveNext_ == received_) {
    bool error = false;
    if (!Fill(&error)) {
      if (error) return -1;
      if (waitMs == 0) return 0;
      pollfd p = {fd_, POLLIN, 0};
      poll(&p, 1, (int)waitMs);
      if (!Fill(&error)) return error ? -1 : 0;
    }
  }
  // A datagram longer than the read size is cut, as recvfrom would.
  unsigned k = receiveNext_++;
  unsigned n = receiveLength_[k] < size ? receiveLength_[k] : size;
  memcpy(buffer, &receiveBuffer_[k * kSlotSize], n);
  *sender = receiveSender_[k];
  return (int)n;
}

void UdpSocketLayer::Wake() {
  // As the library does at shutdown: one byte to our own port, which wakes
  // the waiting thread (and is then ignored as junk).
  SendNow("", 1, SystemAddress(address_ ? address_ : htonl(INADDR_LOOPBACK), port_));
}

// A dropped datagram still returns true, since a real sender would not learn of the loss either.
// One datagram at most is held back, and it goes out behind the next one that is not dropped: A
// held, then B sent, arrives as B, A. While one is held, no other can be, so that next datagram
// always passes through.
bool LossySocketLayer::SendTo(const char *data, unsigned length, const SystemAddress &target) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uniform_real_distribution<double> u(0, 1);
  if (u(random_) < drop_) {
    dropped_++;
    return true;
  }
  if (u(random_) < reorder_ && held_.empty()) {
    held_.assign(data, data + length);
    heldTarget_ = target;
    return true;
  }
  UdpSocketLayer::SendTo(data, length, target);
  if (u(random_) < duplicate_) UdpSocketLayer::SendTo(data, length, target);
  if (!held_.empty()) {
    UdpSocketLayer::SendTo(held_.data(), (unsigned)held_.size(), heldTarget_);
    held_.clear();
  }
  return true;
}
