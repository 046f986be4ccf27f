// Addresses, GUIDs and their text forms; the message-id and priority values;
// SuperFastHash vectors; thread start-up.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "MessageIdentifiers.h"
#include "PacketPriority.h"
#include "RakNetTypes.h"
#include "RakThread.h"
#include "SuperFastHash.h"

// Pins numeric ids, text forms, comparison rules and hash values of the RakNet library, first at
// compile time with static_assert and then in GoogleTest cases. The message ids are the first byte
// of a packet, so a shifted enum would break talk with peers built from the other numbering. The
// cases build their own objects and do not depend on one another. The thread case is the one that
// shares state: a worker writes g_ran while the test polls it.
static_assert(ID_INTERNAL_PING == 0 && ID_OPEN_CONNECTION_REQUEST == 9 && ID_NEW_INCOMING_CONNECTION == 17 &&
                  ID_DISCONNECTION_NOTIFICATION == 19 && ID_CONNECTION_LOST == 20 && ID_TIMESTAMP == 27 &&
                  ID_PONG == 28 && ID_DOWNLOAD_PROGRESS == 33 && ID_FILE_LIST_TRANSFER_FILE == 35 &&
                  ID_FILE_LIST_REFERENCE_PUSH == 90 && ID_SND_RECEIPT_LOSS == 121 && ID_USER_PACKET_ENUM == 127,
              "message ids of 3.731-3.902");
// IMMEDIATE_PRIORITY and SYSTEM_PRIORITY share the value 0, so the two cannot be told apart once
// stored as a number.
static_assert(IMMEDIATE_PRIORITY == 0 && SYSTEM_PRIORITY == 0 && LOW_PRIORITY == 3 && RELIABLE_SEQUENCED == 4 &&
                  RELIABLE_ORDERED_WITH_ACK_RECEIPT == 7,
              "priorities and reliabilities");

namespace {

TEST(SystemAddress, TextForms) {
  EXPECT_STREQ(UNASSIGNED_SYSTEM_ADDRESS.ToString(true), "UNASSIGNED_SYSTEM_ADDRESS");
  EXPECT_STREQ(UNASSIGNED_SYSTEM_ADDRESS.ToString(false), "UNASSIGNED_SYSTEM_ADDRESS");
  SystemAddress a("10.0.0.5", 2301);
  EXPECT_STREQ(a.ToString(), "10.0.0.5:2301");
  EXPECT_STREQ(a.ToString(false), "10.0.0.5");
  char dest[30];
  // The longest text here has 15 + 1 + 5 = 21 characters and needs 22 bytes with its terminator,
  // which fits the 30 in dest.
  SystemAddress("255.255.255.254", 65535).ToString(true, dest);
  EXPECT_STREQ(dest, "255.255.255.254:65535");
  // The rotating buffers keep several results alive at once.
  const char* first = SystemAddress("1.2.3.4", 1).ToString();
  const char* second = SystemAddress("5.6.7.8", 2).ToString();
  EXPECT_STREQ(first, "1.2.3.4:1");
  EXPECT_STREQ(second, "5.6.7.8:2");
}

TEST(SystemAddress, Parsing) {
  const struct {
    const char* text;
    uint32_t address;  // as stored
    unsigned short port;
  } cases[] = {
      {"127.0.0.1", 0x0100007Fu, 7},     {"10.0.0.5:2301", 0x0500000Au, 2301}, {"localhost", 0x0100007Fu, 7},
      {"LocalHost:80", 0x0100007Fu, 80}, {"300.1.1.1", 0xFFFFFFFFu, 7},        {"1.2.3.4:", 0x04030201u, 7},
  };
  for (const auto& c : cases) {
    SystemAddress a(0x12345678u, 7);
    a.SetBinaryAddress(c.text);
    EXPECT_EQ(a.binaryAddress, c.address) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
  SystemAddress unresolved(0x12345678u, 7);
  unresolved.SetBinaryAddress("no-such-host.invalid");
  EXPECT_EQ(unresolved.binaryAddress, 0x12345678u);
}

TEST(SystemAddress, IdentityIgnoresTheSystemIndex) {
  SystemAddress a("1.2.3.4", 5), b("1.2.3.4", 5);
  a.systemIndex = 3;
  EXPECT_EQ(a, b);
  EXPECT_NE(a, SystemAddress("1.2.3.4", 6));
  // The address is compared before the port, so (1, 9) sorts below (2, 0); the port decides when
  // the addresses are equal.
  EXPECT_LT(SystemAddress(1u, 9), SystemAddress(2u, 0));
  EXPECT_LT(SystemAddress(1u, 1), SystemAddress(1u, 2));
  // Six bytes are four of address and two of port, without the system index.
  EXPECT_EQ(SystemAddress::size(), 6);
  EXPECT_EQ(SystemAddress().systemIndex, 65535);
}

TEST(RakNetGUID, TextAndIdentity) {
  EXPECT_STREQ(UNASSIGNED_RAKNET_GUID.ToString(), "18446744073709551615");
  RakNetGUID g;
  EXPECT_EQ(g, UNASSIGNED_RAKNET_GUID) << "a default GUID is the unassigned one";
  EXPECT_EQ(g.systemIndex, 65535);
  ASSERT_TRUE(g.FromString("12345678901234567890"));
  // This value is above the signed 64-bit maximum of 9223372036854775807, so parsing has to be
  // unsigned.
  EXPECT_EQ(g.g, 12345678901234567890ull);
  EXPECT_STREQ(g.ToString(), "12345678901234567890");
  EXPECT_FALSE(g.FromString(nullptr));
  RakNetGUID h(12345678901234567890ull);
  h.systemIndex = 4;
  EXPECT_EQ(g, h);
}

TEST(AddressOrGUID, PicksTheAssignedHalf) {
  AddressOrGUID none;
  EXPECT_TRUE(none.IsUndefined());
  SystemAddress address("1.2.3.4", 5);
  address.systemIndex = 9;
  AddressOrGUID byAddress(address);
  EXPECT_FALSE(byAddress.IsUndefined());
  EXPECT_EQ(byAddress.GetSystemIndex(), 9);
  EXPECT_EQ(byAddress.rakNetGuid, UNASSIGNED_RAKNET_GUID);
  RakNetGUID guid(77);
  guid.systemIndex = 2;
  AddressOrGUID byGuid(guid);
  EXPECT_EQ(byGuid.GetSystemIndex(), 2);
  EXPECT_EQ(byGuid.systemAddress, UNASSIGNED_SYSTEM_ADDRESS);
  EXPECT_STREQ(byGuid.ToString(), "77");
  EXPECT_STREQ(byAddress.ToString(false), "1.2.3.4");
}

TEST(SocketDescriptor, CopiesAtMost31Characters) {
  std::string longText(100, '7');
  SocketDescriptor d(2301, longText.c_str());
  EXPECT_EQ(d.port, 2301);
  // Reading the field as a C string stops after 31 of the 100 characters, so the shortened text
  // must also be terminated.
  EXPECT_EQ(std::string(d.hostAddress), std::string(31, '7'));
  SocketDescriptor empty(1, nullptr);
  EXPECT_STREQ(empty.hostAddress, "");
}

TEST(SuperFastHash, Vectors) {
  const struct {
    std::string data;
    // The hash starts from the length and adds a lone last byte as signed, so "\xFF" gives 1 +
    // (-1) = 0.
    uint32_t hash;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0x115EA782u},
      {"abc", 0xD2BE198Au},
      {"abcd", 0xDAD8B8DBu},
      {"abcde", 0x51ED072Eu},
      {"hello world", 0xA68C6882u},
      {"Hello World!", 1774740540u},
      {"\xFF", 0x00000000u},
      {"ab\xFF", 0xC25F0954u},
      {"\x80", 0xF30533C4u},
      {std::string(65536, '\0'), 0x0B04DB6Cu},
      {std::string(65537, '\0'), 0x150EBEADu},
      {std::string(131072, '\0'), 0x894911C1u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SuperFastHash(c.data.data(), (int)c.data.size()), c.hash) << "length " << c.data.size();
}

TEST(SuperFastHash, Files) {
  // mkstemp replaces the X characters in place, so this must be a writable array and not a pointer
  // to a literal.
  char path[] = "/tmp/sfh_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::vector<char> zeros(65537, 0);
  ASSERT_EQ(write(fd, zeros.data(), zeros.size()), (ssize_t)zeros.size());
  close(fd);
  // The same 65537 zero bytes are hashed from memory above, so reading through a file must not
  // change the result.
  EXPECT_EQ(SuperFastHashFile(path), 0x150EBEADu);
  // Opening with "wb" cuts the existing file to zero length.
  FILE* empty = fopen(path, "wb");
  fclose(empty);
  EXPECT_EQ(SuperFastHashFile(path), 0u);
  unlink(path);
  EXPECT_EQ(SuperFastHashFile(path), 0u) << "missing file";
}

// Zero means the worker has not run yet, so the value handed to it must be nonzero.
std::atomic<int> g_ran{0};
void* Worker(void* arg) {
  g_ran.store(*static_cast<int*>(arg));
  return nullptr;
}

TEST(RakThread, StartsADetachedThread) {
  // The thread is detached and may still read this after the wait below gives up, hence static
  // storage.
  static int value = 42;
  ASSERT_EQ(RakNet::RakThread::Create(Worker, &value), 0);
  // Waits about two seconds at the longest, in steps of 1 ms, and stops once the worker has stored
  // its value.
  for (int i = 0; i < 2000 && g_ran.load() == 0; ++i) usleep(1000);
  EXPECT_EQ(g_ran.load(), 42);
}

}  // namespace
