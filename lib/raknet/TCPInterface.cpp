// The TCP interface: a slot table of sockets served by one update thread that
// polls them (and a wake pipe, so Send, CloseConnection and Stop take effect
// at once), and locked queues of packets and events for the consumer.
// Sockets closed by the consumer are only shut down there; the update thread
// closes them after its poll, so a descriptor number is never reused while a
// poll still watches it.
#include "TCPInterface.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <system_error>

namespace {

// Bytes read by one receive call, and the most received data held for the
// consumer before the update thread stops reading (the kernel then holds the
// rest and TCP slows the sender down; nothing is lost).
const size_t kReceiveChunk = 65536;
const size_t kMaxQueuedInput = 8u * 1024u * 1024u;
// Upper bound on one poll, so a missed wake-up costs at most this long.
const int kPollTimeoutMs = 200;

bool SetNonBlocking(int fd) {
  int flags = fcntl(fd, F_GETFL, 0);
  return flags != -1 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// The first IPv4 address of host (a dotted address or a name), network order.
bool ResolveIPv4(const char* host, uint32_t* address) {
  if (host == nullptr || host[0] == '\0') return false;
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr) return false;
  *address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
  freeaddrinfo(result);
  return true;
}

sockaddr_in ToSockaddr(const SystemAddress& address) {
  sockaddr_in sa;
  memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = address.binaryAddress;
  sa.sin_port = htons(address.port);
  return sa;
}

}  // namespace

TCPInterface::TCPInterface() {}

TCPInterface::~TCPInterface() {
  Stop();
  for (Packet* packet : packets_) DeallocatePacket(packet);
  packets_.clear();
}

bool TCPInterface::Start(unsigned short port, unsigned short maxIncomingConnections, unsigned short maxConnections,
                         int threadPriority) {
  (void)threadPriority;
  std::lock_guard<std::mutex> startStop(startStopLock_);
  if (started_.load()) return false;

  unsigned short slotCount = maxConnections ? maxConnections : maxIncomingConnections;
  if (slotCount == 0) slotCount = 1;

  int listenSocket = -1;
  if (maxIncomingConnections > 0) {
    listenSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenSocket < 0) return false;
    // Lets a restarted listener take its port while the connections it has
    // just closed linger in TIME_WAIT; two live listeners still conflict.
    int on = 1;
    setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sa;
    memset(&sa, 0, sizeof(sa));
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    sa.sin_port = htons(port);
    if (bind(listenSocket, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
        listen(listenSocket, maxIncomingConnections) != 0) {
      close(listenSocket);
      return false;
    }
  }

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0) {
    if (listenSocket >= 0) close(listenSocket);
    return false;
  }

  {
    std::lock_guard<std::mutex> guard(lock_);
    listenSocket_ = listenSocket;
    wakePipe_[0] = pipeEnds[0];
    wakePipe_[1] = pipeEnds[1];
    slots_.assign(slotCount, Slot());
    retiredSockets_.clear();
    receiveBuffer_.resize(kReceiveChunk);
    ++generation_;
    stopping_ = false;
  }
  try {
    thread_ = std::thread(&TCPInterface::UpdateLoop, this);
  } catch (const std::system_error&) {
    // No thread to be had (too many already): left stopped, nothing open.
    std::lock_guard<std::mutex> guard(lock_);
    ReleaseSockets();
    return false;
  }
  started_.store(true);
  return true;
}

void TCPInterface::Stop() {
  std::lock_guard<std::mutex> startStop(startStopLock_);
  if (!started_.load()) return;
  started_.store(false);
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    Wake();
  }
  thread_.join();

  std::lock_guard<std::mutex> guard(lock_);
  ReleaseSockets();
}

void TCPInterface::ReleaseSockets() {
  if (listenSocket_ >= 0) close(listenSocket_);
  listenSocket_ = -1;
  for (Slot& slot : slots_) {
    if (slot.fd >= 0) close(slot.fd);
  }
  slots_.clear();
  for (int fd : retiredSockets_) close(fd);
  retiredSockets_.clear();
  close(wakePipe_[0]);
  close(wakePipe_[1]);
  wakePipe_[0] = wakePipe_[1] = -1;
  ++generation_;
}

SystemAddress TCPInterface::Connect(const char* host, unsigned short remotePort, bool block) {
  int index;
  unsigned generation;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_.load() || stopping_) return UNASSIGNED_SYSTEM_ADDRESS;
    index = FirstFreeSlot();
    if (index < 0) return UNASSIGNED_SYSTEM_ADDRESS;
    slots_[index].state = SlotState::kReserved;
    slots_[index].outgoing = true;
    generation = generation_;
  }

  // Resolving and a blocking connect run without the lock.
  SystemAddress address;
  address.port = remotePort;
  address.systemIndex = (unsigned short)index;
  int fd = -1;
  int connectResult = -1;
  int connectError = 0;
  if (ResolveIPv4(host, &address.binaryAddress)) {
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (block ? 0 : SOCK_NONBLOCK), 0);
    if (fd >= 0) {
      sockaddr_in sa = ToSockaddr(address);
      do {
        connectResult = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
      } while (connectResult != 0 && errno == EINTR && block);
      if (connectResult != 0) connectError = errno;
    }
  } else {
    address.binaryAddress = 0xFFFFFFFFu;  // as an unresolvable name reads
  }

  std::lock_guard<std::mutex> guard(lock_);
  if (generation != generation_ || stopping_) {  // stopped meanwhile
    if (fd >= 0) close(fd);
    return UNASSIGNED_SYSTEM_ADDRESS;
  }
  Slot& slot = slots_[index];
  bool pending = !block && connectResult != 0 && connectError == EINPROGRESS;
  if (fd < 0 || (connectResult != 0 && !pending) || (block && !SetNonBlocking(fd))) {
    if (fd >= 0) close(fd);
    FreeSlot(index);
    failed_.push_back(address);
    return UNASSIGNED_SYSTEM_ADDRESS;
  }
  slot.fd = fd;
  slot.address = address;
  if (pending) {
    slot.state = SlotState::kConnecting;
    Wake();
    return UNASSIGNED_SYSTEM_ADDRESS;
  }
  slot.state = SlotState::kActive;
  completed_.push_back(address);
  Wake();
  return block ? address : UNASSIGNED_SYSTEM_ADDRESS;
}

void TCPInterface::Send(const char* data, unsigned int length, const SystemAddress& systemAddress, bool broadcast) {
  if (data == nullptr || length == 0) return;
  std::lock_guard<std::mutex> guard(lock_);
  if (!started_.load() || stopping_) return;
  if (!broadcast && systemAddress == UNASSIGNED_SYSTEM_ADDRESS) return;
  bool queued = false;
  // A peer that never reads must not make us hold its output without end:
  // past the bound its connection is closed and reported as it breaks.
  auto append = [&](size_t index) {
    Slot& slot = slots_[index];
    if (!slot.output.empty() && slot.output.size() + length > maxOutputBytes_) {
      (slot.outgoing ? failed_ : lost_).push_back(SlotAddress(index));
      shutdown(slot.fd, SHUT_RDWR);
      RetireSocket(slot.fd);
      FreeSlot(index);
    } else {
      slot.output.append(data, length);
    }
    queued = true;
  };
  if (broadcast) {
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].state == SlotState::kActive && slots_[i].address != systemAddress) append(i);
    }
  } else if (systemAddress.systemIndex < slots_.size() &&
             slots_[systemAddress.systemIndex].state == SlotState::kActive &&
             slots_[systemAddress.systemIndex].address == systemAddress) {
    append(systemAddress.systemIndex);
  } else {
    for (size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].state == SlotState::kActive && slots_[i].address == systemAddress) append(i);
    }
  }
  if (queued) Wake();
}

bool TCPInterface::ReceiveHasPackets() {
  std::lock_guard<std::mutex> guard(lock_);
  return !packets_.empty();
}

Packet* TCPInterface::Receive() {
  std::lock_guard<std::mutex> guard(lock_);
  if (packets_.empty()) return nullptr;
  Packet* packet = packets_.front();
  packets_.pop_front();
  bool wasThrottled = queuedInputBytes_ >= kMaxQueuedInput;
  queuedInputBytes_ -= packet->length;
  if (wasThrottled && queuedInputBytes_ < kMaxQueuedInput) Wake();
  return packet;
}

void TCPInterface::DeallocatePacket(Packet* packet) {
  if (packet == nullptr) return;
  delete[] packet->data;
  delete packet;
}

void TCPInterface::CloseConnection(const SystemAddress& systemAddress) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!started_.load() || stopping_) return;
  int index = FindSlot(systemAddress);
  if (index < 0) return;
  Slot& slot = slots_[index];
  if (slot.state == SlotState::kActive) WriteOutput(slot);  // best effort, never blocks
  shutdown(slot.fd, SHUT_RDWR);
  RetireSocket(slot.fd);
  FreeSlot(index);
  Wake();
}

SystemAddress TCPInterface::PopEvent(std::deque<SystemAddress>& queue) {
  std::lock_guard<std::mutex> guard(lock_);
  if (queue.empty()) return UNASSIGNED_SYSTEM_ADDRESS;
  SystemAddress address = queue.front();
  queue.pop_front();
  return address;
}

SystemAddress TCPInterface::HasCompletedConnectionAttempt() { return PopEvent(completed_); }
SystemAddress TCPInterface::HasFailedConnectionAttempt() { return PopEvent(failed_); }
SystemAddress TCPInterface::HasNewIncomingConnection() { return PopEvent(incoming_); }
SystemAddress TCPInterface::HasLostConnection() { return PopEvent(lost_); }

unsigned short TCPInterface::GetConnectionCount() const {
  std::lock_guard<std::mutex> guard(lock_);
  unsigned short count = 0;
  for (const Slot& slot : slots_) {
    if (slot.state == SlotState::kActive) ++count;
  }
  return count;
}

void TCPInterface::GetConnectionList(SystemAddress* remoteSystems, unsigned short* numberOfSystems) const {
  if (numberOfSystems == nullptr) return;
  std::lock_guard<std::mutex> guard(lock_);
  unsigned short written = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].state != SlotState::kActive) continue;
    if (remoteSystems != nullptr) {
      if (written >= *numberOfSystems) break;
      remoteSystems[written] = SlotAddress(i);
    }
    ++written;
  }
  *numberOfSystems = written;
}

void TCPInterface::SetMaximumOutputBytes(size_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  maxOutputBytes_ = bytes;
}

unsigned int TCPInterface::GetOutgoingDataBufferSize(const SystemAddress& systemAddress) const {
  std::lock_guard<std::mutex> guard(lock_);
  int index = FindSlot(systemAddress);
  return index < 0 ? 0u : (unsigned int)slots_[index].output.size();
}

// ---- update thread --------------------------------------------------------

void TCPInterface::UpdateLoop() {
  std::vector<pollfd> polled;
  std::vector<int> polledSlot;  // slot index per entry; -1 pipe, -2 listener
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (stopping_) return;
      polled.clear();
      polledSlot.clear();
      polled.push_back({wakePipe_[0], POLLIN, 0});
      polledSlot.push_back(-1);
      if (listenSocket_ >= 0 && !acceptPaused_) {
        polled.push_back({listenSocket_, POLLIN, 0});
        polledSlot.push_back(-2);
      }
      bool reading = queuedInputBytes_ < kMaxQueuedInput;
      for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        short events = 0;
        if (slot.state == SlotState::kConnecting) {
          events = POLLOUT;
        } else if (slot.state == SlotState::kActive && reading) {
          events = POLLIN;
          if (!slot.output.empty()) events |= POLLOUT;
        }
        if (events == 0) continue;  // while throttled, not even hang-ups are watched
        polled.push_back({slot.fd, events, 0});
        polledSlot.push_back((int)i);
      }
    }

    int ready = poll(polled.data(), polled.size(), kPollTimeoutMs);

    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    acceptPaused_ = false;
    if (ready > 0) {
      for (size_t k = 0; k < polled.size(); ++k) {
        short revents = polled[k].revents;
        if (revents == 0) continue;
        int index = polledSlot[k];
        if (index == -1) {
          char drain[64];
          while (read(wakePipe_[0], drain, sizeof(drain)) > 0) {}
        } else if (index == -2) {
          AcceptClients();
        } else if (slots_[index].fd == polled[k].fd) {
          // The slot may have been closed, or closed and reused, meanwhile;
          // a retired descriptor is still open, so fd equality is reliable.
          ServiceSlot((size_t)index, revents);
        }
      }
    }
    for (int fd : retiredSockets_) close(fd);
    retiredSockets_.clear();
  }
}

void TCPInterface::AcceptClients() {
  // A bounded batch per wake; the rest wait for the next poll.
  for (int n = 0; n < 64; ++n) {
    sockaddr_in sa;
    socklen_t length = sizeof(sa);
    int fd = accept4(listenSocket_, reinterpret_cast<sockaddr*>(&sa), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // Out of descriptors (or another lasting error): leave the waiting
      // client in the backlog for one poll round instead of spinning.
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) { acceptPaused_ = true; }
      return;
    }
    int index = FirstFreeSlot();
    if (index < 0) {
      close(fd);  // no room: refuse rather than hold it unread
      continue;
    }
    Slot& slot = slots_[index];
    slot.state = SlotState::kActive;
    slot.fd = fd;
    slot.outgoing = false;
    slot.address.binaryAddress = sa.sin_addr.s_addr;
    slot.address.port = ntohs(sa.sin_port);
    slot.address.systemIndex = (unsigned short)index;
    slot.output.clear();
    incoming_.push_back(SlotAddress(index));
  }
}

void TCPInterface::ServiceSlot(size_t index, short revents) {
  Slot& slot = slots_[index];
  if (slot.state == SlotState::kConnecting) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == EINPROGRESS || error == EALREADY) return;
    if (error != 0) {
      failed_.push_back(SlotAddress(index));
      close(slot.fd);
      FreeSlot(index);
      return;
    }
    slot.state = SlotState::kActive;
    completed_.push_back(SlotAddress(index));
    return;
  }
  if (slot.state != SlotState::kActive) return;

  if (revents & POLLIN) {
    ssize_t n = recv(slot.fd, receiveBuffer_.data(), receiveBuffer_.size(), 0);
    if (n > 0) {
      Packet* packet = new Packet();
      packet->systemAddress = SlotAddress(index);
      packet->guid = UNASSIGNED_RAKNET_GUID;
      packet->length = (unsigned int)n;
      packet->bitSize = (BitSize_t)n * 8u;
      packet->data = new unsigned char[(size_t)n + 1];
      memcpy(packet->data, receiveBuffer_.data(), (size_t)n);
      packet->data[n] = 0;
      packet->deleteData = true;
      packets_.push_back(packet);
      queuedInputBytes_ += (size_t)n;
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      EndConnection(index);
      return;
    }
  } else if (revents & (POLLERR | POLLHUP | POLLNVAL)) {
    EndConnection(index);
    return;
  }
  if ((revents & POLLOUT) && !WriteOutput(slot)) EndConnection(index);
}

// Writes what the socket takes now, without blocking; false when the socket
// is broken.
bool TCPInterface::WriteOutput(Slot& slot) {
  while (!slot.output.empty()) {
    ssize_t n = send(slot.fd, slot.output.data(), slot.output.size(), MSG_NOSIGNAL);
    if (n > 0) {
      slot.output.erase(0, (size_t)n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

// The remote side closed or the socket broke. An accepted client is reported
// as lost; an outgoing connection as a failed attempt, so that a client-mode
// user learns that its connection is gone.
void TCPInterface::EndConnection(size_t index) {
  Slot& slot = slots_[index];
  (slot.outgoing ? failed_ : lost_).push_back(SlotAddress(index));
  close(slot.fd);
  FreeSlot(index);
}

void TCPInterface::FreeSlot(size_t index) {
  Slot& slot = slots_[index];
  slot.state = SlotState::kFree;
  slot.fd = -1;
  slot.outgoing = false;
  slot.address = UNASSIGNED_SYSTEM_ADDRESS;
  slot.output.clear();
  slot.output.shrink_to_fit();
}

void TCPInterface::RetireSocket(int fd) {
  if (fd >= 0) retiredSockets_.push_back(fd);
}

void TCPInterface::Wake() {
  if (wakePipe_[1] < 0) return;
  char byte = 0;
  ssize_t ignored = write(wakePipe_[1], &byte, 1);  // a full pipe is awake already
  (void)ignored;
}

int TCPInterface::FindSlot(const SystemAddress& address) const {
  auto inUse = [](const Slot& slot) {
    return slot.state == SlotState::kActive || slot.state == SlotState::kConnecting;
  };
  if (address.systemIndex < slots_.size() && inUse(slots_[address.systemIndex]) &&
      slots_[address.systemIndex].address == address) {
    return address.systemIndex;
  }
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (inUse(slots_[i]) && slots_[i].address == address) return (int)i;
  }
  return -1;
}

int TCPInterface::FirstFreeSlot() const {
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].state == SlotState::kFree) return (int)i;
  }
  return -1;
}

SystemAddress TCPInterface::SlotAddress(size_t index) const {
  SystemAddress address = slots_[index].address;
  address.systemIndex = (unsigned short)index;
  return address;
}
