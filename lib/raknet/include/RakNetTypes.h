// The library's value types: system addresses, GUIDs, the recipient of a send,
// received packets, socket descriptors and the small integer types, with the
// unassigned constants and the text forms of addresses and GUIDs.
#ifndef RAKNET_RAKNETTYPES_H
#define RAKNET_RAKNETTYPES_H

#include <stddef.h>
#include <stdint.h>

typedef unsigned char MessageID;
typedef uint32_t BitSize_t;
// Slot of a remote system in the local peer; 65535 = none.
typedef unsigned short SystemIndex;

#define BITS_TO_BYTES(x) (((x) + 7) >> 3)
#define BYTES_TO_BITS(x) ((x) << 3)

const SystemIndex UNASSIGNED_PLAYER_INDEX = 65535;

// An IPv4 address and UDP port. binaryAddress holds the address as inet_addr
// stores it (network byte order in memory: 127.0.0.1 is the bytes 7F 00 00 01),
// port is in host order. Equality and ordering look at address and port only;
// systemIndex is a look-up hint of the local peer and never travels.
struct SystemAddress {
  uint32_t binaryAddress;
  unsigned short port;
  SystemIndex systemIndex;

  // The unassigned address 255.255.255.255:65535.
  constexpr SystemAddress() : binaryAddress(0xFFFFFFFFu), port(0xFFFF), systemIndex(UNASSIGNED_PLAYER_INDEX) {}
  constexpr SystemAddress(uint32_t address, unsigned short portNumber)
      : binaryAddress(address), port(portNumber), systemIndex(UNASSIGNED_PLAYER_INDEX) {}
  // Parses the text as SetBinaryAddress does, then sets the port.
  SystemAddress(const char* text, unsigned short portNumber);

  // "a.b.c.d" or "a.b.c.d:port"; "UNASSIGNED_SYSTEM_ADDRESS" for the unassigned
  // address in both forms. The one-argument form returns one of 8 buffers of
  // the calling thread, reused in rotation; the other writes into dest, which
  // must hold at least 30 bytes.
  const char* ToString(bool writePort = true) const;
  void ToString(bool writePort, char* dest) const;

  // "a.b.c.d" with an optional ":port" (an invalid address gives
  // 255.255.255.255); "localhost" (any case) means 127.0.0.1; another name is
  // resolved to its first IPv4 address and, when it cannot be, the address is
  // left unchanged. A non-empty text after the first ':' sets the port.
  void SetBinaryAddress(const char* text);

  // Bytes on the wire: 4 address bytes and the port.
  static int size() { return 6; }
  static unsigned int ToInteger(const SystemAddress& address);

  bool operator==(const SystemAddress& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
  bool operator!=(const SystemAddress& o) const { return !(*this == o); }
  bool operator<(const SystemAddress& o) const {
    return binaryAddress < o.binaryAddress || (binaryAddress == o.binaryAddress && port < o.port);
  }
  bool operator>(const SystemAddress& o) const { return o < *this; }
};

// The 64-bit id of a peer instance. Equality and ordering look at the value
// only; systemIndex is the slot of the remote system in the local peer.
struct RakNetGUID {
  uint64_t g;
  SystemIndex systemIndex;

  // The unassigned GUID (all bits set).
  constexpr RakNetGUID() : g(~(uint64_t)0), systemIndex(UNASSIGNED_PLAYER_INDEX) {}
  constexpr explicit RakNetGUID(uint64_t value) : g(value), systemIndex(UNASSIGNED_PLAYER_INDEX) {}

  // The value in unsigned decimal (the unassigned GUID prints as
  // 18446744073709551615). Buffers as for SystemAddress::ToString; dest must
  // hold at least 21 bytes.
  const char* ToString() const;
  void ToString(char* dest) const;
  // Unsigned decimal; false for a null text.
  bool FromString(const char* text);

  static int size() { return 8; }
  static unsigned int ToUint32(const RakNetGUID& guid) { return (unsigned int)(guid.g >> 32) ^ (unsigned int)guid.g; }

  bool operator==(const RakNetGUID& o) const { return g == o.g; }
  bool operator!=(const RakNetGUID& o) const { return g != o.g; }
  bool operator<(const RakNetGUID& o) const { return g < o.g; }
  bool operator>(const RakNetGUID& o) const { return g > o.g; }
};

inline constexpr SystemAddress UNASSIGNED_SYSTEM_ADDRESS{};
inline constexpr RakNetGUID UNASSIGNED_RAKNET_GUID{};

struct Packet;

// The recipient of a send: a GUID or an address (the other unassigned).
struct AddressOrGUID {
  RakNetGUID rakNetGuid;
  SystemAddress systemAddress;

  AddressOrGUID() {}
  AddressOrGUID(const SystemAddress& address) : systemAddress(address) {}
  AddressOrGUID(const RakNetGUID& guid) : rakNetGuid(guid) {}
  // The packet's sender: its GUID and address.
  AddressOrGUID(const Packet* packet);

  // The GUID's index when the GUID is assigned, else the address's.
  SystemIndex GetSystemIndex() const {
    return rakNetGuid != UNASSIGNED_RAKNET_GUID ? rakNetGuid.systemIndex : systemAddress.systemIndex;
  }
  bool IsUndefined() const {
    return rakNetGuid == UNASSIGNED_RAKNET_GUID && systemAddress == UNASSIGNED_SYSTEM_ADDRESS;
  }
  void SetUndefined() {
    rakNetGuid = UNASSIGNED_RAKNET_GUID;
    systemAddress = UNASSIGNED_SYSTEM_ADDRESS;
  }
  // The GUID's text when it is assigned, else the address's.
  const char* ToString(bool writePort = true) const;
  // Compares the GUIDs when either is assigned, else the addresses.
  bool operator==(const AddressOrGUID& o) const;
};

// A message handed to the application by RakPeerInterface::Receive, with its
// sender (both carrying the sender's slot as system index).
struct Packet {
  SystemAddress systemAddress;
  RakNetGUID guid;
  unsigned int length;  // bytes of data
  BitSize_t bitSize;  // bits of data
  unsigned char* data;
  // True when data was allocated apart from the Packet and is freed with it;
  // false when it lives in the same allocation.
  bool deleteData;
};

// The socket a peer binds: a port and a local address text ("" = all local
// addresses).
struct SocketDescriptor {
  unsigned short port;
  char hostAddress[32];

  SocketDescriptor() : port(0) { hostAddress[0] = 0; }
  // Copies at most 31 characters of the address text; null means "".
  SocketDescriptor(unsigned short portNumber, const char* address);
};

// A 24-bit unsigned value (datagram and message numbers). In a BitStream it
// is byte-aligned and travels as 3 bytes, least significant first.
struct uint24_t {
  uint32_t val;

  uint24_t() : val(0) {}
  uint24_t(uint32_t value) : val(value & 0xFFFFFF) {}
  operator uint32_t() const { return val; }
  uint24_t& operator++() {
    val = (val + 1) & 0xFFFFFF;
    return *this;
  }
  uint24_t& operator--() {
    val = (val - 1) & 0xFFFFFF;
    return *this;
  }
  uint24_t operator++(int) {
    uint24_t old = *this;
    ++*this;
    return old;
  }
  uint24_t operator--(int) {
    uint24_t old = *this;
    --*this;
    return old;
  }
  uint24_t& operator+=(uint32_t n) {
    val = (val + n) & 0xFFFFFF;
    return *this;
  }
  uint24_t& operator-=(uint32_t n) {
    val = (val - n) & 0xFFFFFF;
    return *this;
  }
};

#endif
