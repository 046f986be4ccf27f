// Text forms and parsing of addresses and GUIDs, and the small constructors
// of the value types.
#include "RakNetTypes.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>

namespace {

const char kUnassignedAddressText[] = "UNASSIGNED_SYSTEM_ADDRESS";

// Per-thread rotation of result buffers for the one-argument ToString forms.
char* NextTextBuffer() {
  // Each thread has eight buffers, so a returned pointer keeps its text until the eighth later
  // call on the same thread. Thirty bytes fit the longest text: the unassigned name takes 26 with
  // its terminator, a full address with port 22, a 64-bit GUID 21.
  static thread_local char buffers[8][30];
  static thread_local unsigned int next = 0;
  char* buffer = buffers[next];
  // The mask wraps 7 back to 0 and works because the buffer count is a power of two.
  next = (next + 1) & 7;
  return buffer;
}

}  // namespace

SystemAddress::SystemAddress(const char* text, unsigned short portNumber) : SystemAddress() {
  SetBinaryAddress(text);
  port = portNumber;
}

// The caller's buffer must hold 30 bytes, the bound passed to snprintf below.
void SystemAddress::ToString(bool writePort, char* dest) const {
  if (dest == nullptr) return;
  if (*this == SystemAddress()) {
    memcpy(dest, kUnassignedAddressText, sizeof(kUnassignedAddressText));
    return;
  }
  // The address is kept in network order, so its bytes in memory are already in dotted order on
  // any host.
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&binaryAddress);
  if (writePort)
    snprintf(dest, 30, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], (unsigned)port);
  else
    snprintf(dest, 30, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
}

const char* SystemAddress::ToString(bool writePort) const {
  char* buffer = NextTextBuffer();
  ToString(writePort, buffer);
  return buffer;
}

// Splits the text at the first colon into host and port. A failed lookup or an empty host leaves
// the address as it was, and the port changes only when something follows the colon.
void SystemAddress::SetBinaryAddress(const char* text) {
  if (text == nullptr) return;
  const char* colon = strchr(text, ':');
  size_t hostLength = colon ? (size_t)(colon - text) : strlen(text);
  char host[256];
  if (hostLength >= sizeof(host)) hostLength = sizeof(host) - 1;
  memcpy(host, text, hostLength);
  host[hostLength] = 0;

  // Text that starts with a digit, or a minus and a digit, goes to inet_addr and does not reach
  // the resolver.
  bool numeric = (host[0] >= '0' && host[0] <= '9') || (host[0] == '-' && host[1] >= '0' && host[1] <= '9');
  if (numeric) {
    binaryAddress = inet_addr(host);
  } else if (strncasecmp(host, "localhost", 9) == 0) {
    binaryAddress = htonl(INADDR_LOOPBACK);
  } else if (host[0] != 0) {
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
      binaryAddress = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    }
    if (found) freeaddrinfo(found);
  }
  if (colon && colon[1] != 0) {
    long value = strtol(colon + 1, nullptr, 10);
    port = (unsigned short)value;
  }
}

// Mixes address and port only, so two addresses that differ just in their slot index hash alike.
unsigned int SystemAddress::ToInteger(const SystemAddress& address) {
  unsigned int h = address.binaryAddress * 2654435761u;
  return h ^ ((unsigned int)address.port * 40503u);
}

void RakNetGUID::ToString(char* dest) const {
  if (dest == nullptr) return;
  snprintf(dest, 21, "%llu", (unsigned long long)g);
}

const char* RakNetGUID::ToString() const {
  char* buffer = NextTextBuffer();
  ToString(buffer);
  return buffer;
}

bool RakNetGUID::FromString(const char* text) {
  if (text == nullptr) return false;
  g = (uint64_t)strtoull(text, nullptr, 10);
  return true;
}

AddressOrGUID::AddressOrGUID(const Packet* packet) {
  if (packet) {
    rakNetGuid = packet->guid;
    systemAddress = packet->systemAddress;
  }
}

const char* AddressOrGUID::ToString(bool writePort) const {
  return rakNetGuid != UNASSIGNED_RAKNET_GUID ? rakNetGuid.ToString() : systemAddress.ToString(writePort);
}

// As soon as one side has a GUID, the GUIDs decide: an address-only value does not equal one with
// a GUID, even at the same address.
bool AddressOrGUID::operator==(const AddressOrGUID& o) const {
  if (rakNetGuid != UNASSIGNED_RAKNET_GUID || o.rakNetGuid != UNASSIGNED_RAKNET_GUID) return rakNetGuid == o.rakNetGuid;
  return systemAddress == o.systemAddress;
}

SocketDescriptor::SocketDescriptor(unsigned short portNumber, const char* address) : port(portNumber) {
  hostAddress[0] = 0;
  if (address) {
    // strncpy adds no terminator when the source fills the space, so the last byte is set by hand.
    strncpy(hostAddress, address, sizeof(hostAddress) - 1);
    hostAddress[sizeof(hostAddress) - 1] = 0;
  }
}
