// Shared fixtures of the network tests: a recording peer that keeps every
// send (safe to call from several threads), a fake clock, bit strings of a
// stream, and a packet builder.
#ifndef TESTS_NET_NET_TEST_SUPPORT_H
#define TESTS_NET_NET_TEST_SUPPORT_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "BitStream.h"
#include "GetTime.h"
#include "net/framing.h"
#include "tests/lib/raknet/null_peer.h"

namespace net_test {

// A UDP port on loopback that nothing holds at the moment of asking.
inline uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The first bits used of a stream as '0'/'1' characters.
inline std::string Bits(const RakNet::BitStream& stream) {
  std::string out;
  const unsigned char* data = stream.GetData();
  for (BitSize_t i = 0; i < stream.GetNumberOfBitsUsed(); i++) out += (data[i >> 3] & (0x80 >> (i & 7))) ? '1' : '0';
  return out;
}

inline std::atomic<uint64_t>& FakeNowUS() {
  static std::atomic<uint64_t> now{0};
  return now;
}
inline RakNetTimeUS FakeSource() { return FakeNowUS().load(); }
inline void FakeSleep(unsigned int ms) { FakeNowUS() += (uint64_t)ms * 1000u; }

// Replaces the library clock for the life of the object.
class FakeClock {
 public:
  explicit FakeClock(uint64_t ms = 1) {
    Set(ms);
    RakNet::SetClockForTesting(FakeSource, FakeSleep);
  }
  ~FakeClock() { RakNet::SetClockForTesting(nullptr, nullptr); }
  void Set(uint64_t ms) { FakeNowUS() = ms * 1000u; }
  void Advance(uint64_t ms) { FakeNowUS() += ms * 1000u; }
};

class RecordingPeer : public NullPeer {
 public:
  struct Sent {
    std::vector<unsigned char> bytes;
    BitSize_t bits;
    PacketPriority priority;
    PacketReliability reliability;
    char channel;
    AddressOrGUID target;
    bool broadcast;
    // The first byte after the frame (the family) and the raw sub-id byte.
    uint8_t Family() const { return bytes[0] == 27 ? bytes[9] : bytes[0]; }
    uint8_t SubId() const { return bytes[0] == 27 ? bytes[10] : bytes[1]; }
    CNetReader Reader() const { return CNetReader(bytes.data(), (unsigned)bytes.size()); }
  };

  uint32_t Send(const char* data, const int length, PacketPriority priority, PacketReliability reliability,
                char channel, const AddressOrGUID target, bool broadcast, uint32_t) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.push_back({std::vector<unsigned char>(data, data + length), (BitSize_t)length * 8, priority, reliability,
                      channel, target, broadcast});
    return 1;
  }
  uint32_t Send(const RakNet::BitStream* stream, PacketPriority priority, PacketReliability reliability, char channel,
                const AddressOrGUID target, bool broadcast, uint32_t receipt) override {
    Send(reinterpret_cast<const char*>(stream->GetData()), (int)stream->GetNumberOfBytesUsed(), priority, reliability,
         channel, target, broadcast, receipt);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sent.back().bits = stream->GetNumberOfBitsUsed();
    return 1;
  }
  void CloseConnection(const AddressOrGUID target, bool notify, unsigned char, PacketPriority) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closed.push_back({target, notify});
  }
  // Packets handed out by Receive, in order.
  void Push(const RakNetGUID& guid, const SystemAddress& address, const unsigned char* data, unsigned length) {
    unsigned char* block = new unsigned char[sizeof(Packet) + (length ? length : 1)];
    Packet* packet = new (block) Packet;
    packet->data = block + sizeof(Packet);
    if (length) memcpy(packet->data, data, length);
    packet->length = length;
    packet->bitSize = length * 8;
    packet->guid = guid;
    packet->systemAddress = address;
    packet->deleteData = false;
    m_packets.push_back(packet);
  }
  Packet* Receive() override {
    if (m_packets.empty()) return nullptr;
    Packet* packet = m_packets.front();
    m_packets.pop_front();
    return packet;
  }
  void DeallocatePacket(Packet* packet) override {
    packet->~Packet();
    delete[] reinterpret_cast<unsigned char*>(packet);
  }
  ~RecordingPeer() override {
    while (Packet* packet = Receive()) DeallocatePacket(packet);
  }

  int GetLastPing(const AddressOrGUID) const override { return m_iPing; }
  void Ping(const SystemAddress) override { m_iPings++; }
  bool IsActive() const override { return m_bActive; }

  std::vector<Sent> TakeSent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Sent> out;
    out.swap(m_sent);
    return out;
  }
  size_t SentCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sent.size();
  }
  struct Closed {
    AddressOrGUID target;
    bool notify;
  };
  std::vector<Closed> TakeClosed() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Closed> out;
    out.swap(m_closed);
    return out;
  }

  int m_iPing = 42;
  int m_iPings = 0;
  bool m_bActive = true;

 private:
  std::mutex m_mutex;
  std::deque<Packet*> m_packets;
  std::vector<Sent> m_sent;
  std::vector<Closed> m_closed;
};

}  // namespace net_test

#endif
