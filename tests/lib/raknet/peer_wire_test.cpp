// The peer's wire layouts, crypto and reliability layer against the captured
// vectors of a native-order RakNet 3.902 session, plus hostile inputs.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "BanList.h"
#include "RakCrypto.h"
#include "RakWire.h"
#include "ReliabilityLayer.h"

namespace {

std::vector<uint8_t> Hex(const std::string &text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text)
    if (isxdigit((unsigned char)c)) digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) out.push_back((uint8_t)std::stoi(digits.substr(i, 2), nullptr, 16));
  return out;
}

std::string ToHex(const std::vector<uint8_t> &v) {
  static const char *d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : v) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

const char *kMagicHex = "00FFFF00FEFEFEFEFDFDFDFD12345678";

SystemAddress Addr(const char *ip, unsigned short port) { return SystemAddress(ip, port); }

// Runs rounds of updates between two layers; returns the sender's data
// datagrams in send order and the receiver's deliveries.
std::vector<std::vector<uint8_t>> Pump(ReliabilityLayer &sender, ReliabilityLayer &receiver,
                                       std::vector<ReceivedMessage> &delivered, int rounds) {
  std::vector<std::vector<uint8_t>> data;
  for (int t = 0; t < rounds; t++) {
    uint64_t now = 1000 + (uint64_t)t * 20000;
    std::vector<std::vector<uint8_t>> out, acks;
    sender.Update(now, out);
    for (auto &d : out) {
      receiver.HandleDatagram(d.data(), d.size(), now, delivered);
      if (RakWire::ClassifyDatagram(d[0]) == RakWire::kDatagramData) data.push_back(d);
    }
    receiver.Update(now, acks);
    for (auto &d : acks) sender.HandleDatagram(d.data(), d.size(), now, delivered);
  }
  return data;
}

std::vector<uint8_t> Prefix(const std::vector<uint8_t> &v, size_t n) {
  return std::vector<uint8_t>(v.begin(), v.begin() + std::min(n, v.size()));
}

TEST(PeerWire, CapturedOfflineHandshake) {
  std::vector<uint8_t> request;
  RakWire::WriteOpenConnectionRequest(request, 13, 0x000662F1ECD7FC13ull, Addr("127.0.0.1", 50001), 1464);
  EXPECT_EQ(request.size(), 1464u);
  EXPECT_EQ(ToHex(Prefix(request, 32)), ToHex(Hex(std::string("090D13FCD7ECF1620600") + kMagicHex + "80FFFFFE51C3")));
  EXPECT_TRUE(RakWire::IsOfflineMessage(request.data(), request.size()));
  RakWire::OpenConnectionRequest q;
  ASSERT_TRUE(RakWire::ReadOpenConnectionRequest(request.data(), request.size(), &q));
  EXPECT_EQ(q.protocol, 13);
  EXPECT_EQ(q.guid, 0x000662F1ECD7FC13ull);
  EXPECT_EQ(q.target, Addr("127.0.0.1", 50001));

  std::vector<uint8_t> reply;
  RakWire::WriteOpenConnectionReply(reply, 0x000662F1ECD7FC0Full, Addr("127.0.0.1", 50003), request.size());
  EXPECT_EQ(reply.size(), 1464u);
  EXPECT_EQ(ToHex(Prefix(reply, 31)), ToHex(Hex(std::string("0A") + kMagicHex + "0FFCD7ECF1620600 80FFFFFE53C3")));
}

TEST(PeerWire, CapturedOfflineAnswers) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::string expected;
  };
  std::vector<Case> cases;
  std::vector<uint8_t> b;
  RakWire::WritePong(b, 0x0102030405060708ull, 0x000662F1F06951BAull, "");
  cases.push_back({b, std::string("1C 0807060504030201 BA5169F0F1620600") + kMagicHex});
  b.clear();
  RakWire::WriteIncompatibleProtocol(b, 0x000662F1F06951BAull);
  cases.push_back({b, std::string("18 0D") + kMagicHex + "BA5169F0F1620600"});
  b.clear();
  RakWire::WriteOfflineRefusal(b, 22, 0x000662F1F06951BAull);
  cases.push_back({b, std::string("16") + kMagicHex + "BA5169F0F1620600"});
  b.clear();
  RakWire::WriteOfflineRefusal(b, 16, 0x1122334455667788ull);
  cases.push_back({b, std::string("10") + kMagicHex + "8877665544332211"});
  for (const Case &c : cases) {
    EXPECT_EQ(ToHex(c.bytes), ToHex(Hex(c.expected)));
    EXPECT_TRUE(RakWire::IsOfflineMessage(c.bytes.data(), c.bytes.size())) << ToHex(c.bytes);
  }
  // A 21-byte ping (32-bit time) is not an offline message of ours.
  std::vector<uint8_t> shortPing = Hex(std::string("01 04030201") + kMagicHex);
  EXPECT_FALSE(RakWire::IsOfflineMessage(shortPing.data(), shortPing.size()));
}

TEST(PeerWire, OfflineClassificationTable) {
  struct Case {
    std::string hex;
    bool offline;
  } cases[] = {
      {"0102", true},  // 2 bytes or less: junk
      {std::string("01 0000000000000000") + kMagicHex, true},  // ping, 25 bytes
      {std::string("01 0000000000000000") + kMagicHex + "00", false},  // ping of 26 bytes
      {std::string("02 0000000000000000") + "00112233445566778899AABBCCDDEEFF", false},  // wrong magic
      {std::string("84 000000 4000080000000000000000000000000000"), false},  // connected data
      {std::string("18 0D") + kMagicHex + "0000000000000000", true},  // 24, exactly 26
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> v = Hex(c.hex);
    EXPECT_EQ(RakWire::IsOfflineMessage(v.data(), v.size()), c.offline) << c.hex;
  }
}

// The connection request datagram of the captured handshake, then the ACK and
// the accept that answer it.
TEST(PeerWire, CapturedConnectedHandshake) {
  ReliabilityLayer client(13, 1492, 0);
  RakWire::ConnectionRequest q;
  q.guid = 0x000662F1ECD7FC13ull;
  q.time = 31;
  q.password = "pw";
  std::vector<uint8_t> message;
  RakWire::WriteConnectionRequest(message, 13, q);
  client.Send(message.data(), (uint32_t)message.size() * 8, 0, 2, 0, 0);
  std::vector<std::vector<uint8_t>> out;
  client.Update(1000, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ToHex(out[0]), ToHex(Hex(std::string("84 000000 40 1801 000000 04") + kMagicHex +
                                     "13FCD7ECF1620600 1F00000000000000 7077")));

  ReliabilityLayer server(13, 1492, 0);
  std::vector<ReceivedMessage> delivered;
  EXPECT_EQ(server.HandleDatagram(out[0].data(), out[0].size(), 2000, delivered), ReliabilityLayer::kHandled);
  ASSERT_EQ(delivered.size(), 1u);
  RakWire::ConnectionRequest parsed;
  ASSERT_TRUE(RakWire::ReadConnectionRequest(delivered[0].data.data(), delivered[0].data.size(), 13, &parsed));
  EXPECT_EQ(parsed.password, "pw");
  EXPECT_EQ(parsed.time, 31u);

  RakWire::ConnectionAccepted a;
  a.externalAddress = Addr("127.0.0.1", 50003);
  a.systemIndex = 0;
  a.ownAddresses[0] = Addr("192.0.2.2", 50000);
  a.echoedTime = 31;
  a.ownTime = 31;
  message.clear();
  RakWire::WriteConnectionRequestAccepted(message, 13, a);
  EXPECT_EQ(message.size(), 85u);
  server.Send(message.data(), (uint32_t)message.size() * 8, 0, 3, 0, 2000);
  std::vector<std::vector<uint8_t>> answer;
  server.Update(3000, answer);
  ASSERT_EQ(answer.size(), 2u);
  EXPECT_EQ(ToHex(answer[0]), "C0010001000000");
  std::string unassigned9;
  for (int i = 0; i < 9; i++) unassigned9 += "00000000FFFF";
  EXPECT_EQ(ToHex(answer[1]), ToHex(Hex("84 000000 60 A802 000000 000000 00 0E 80FFFFFE53C3 0000 3FFFFDFD50C3" +
                                        unassigned9 + "1F00000000000000 1F00000000000000")));
  RakWire::ConnectionAccepted back;
  ASSERT_TRUE(RakWire::ReadConnectionRequestAccepted(message.data(), message.size(), 13, &back));
  EXPECT_EQ(back.ownAddresses[0], Addr("192.0.2.2", 50000));
  EXPECT_EQ(back.ownAddresses[1], UNASSIGNED_SYSTEM_ADDRESS);
}

TEST(PeerWire, CapturedTwoMessageDatagramAndAckRange) {
  // Datagram 3 of the capture: a reliable-ordered message on channel 1 and
  // an unreliable-sequenced time-stamped one on channel 0.
  std::vector<uint8_t> d =
      Hex("84 030000 60 2000 020000 000000 01 80 42 3412 20 5800 000000 00 1B F105000000000000 80 07");
  ReliabilityLayer layer(13, 1492, 0);
  std::vector<ReceivedMessage> delivered;
  layer.HandleDatagram(d.data(), d.size(), 0, delivered);
  // Ordering index 0 of channel 1 comes at once; reliable number 2 is
  // accepted although 0 and 1 never came (they are not ordered ones).
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(ToHex(delivered[0].data), "80423412");
  EXPECT_EQ(ToHex(delivered[1].data),
            "1BF10500000000000080"
            "07");
  // Datagrams 0-2 were skipped: the next update NAKs them and ACKs 3.
  std::vector<std::vector<uint8_t>> out;
  layer.Update(1000, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(ToHex(out[0]), "C0010001030000");
  EXPECT_EQ(ToHex(out[1]), "A0010000000000020000");

  std::vector<RakWire::Range> ranges;
  std::vector<uint8_t> ack = Hex("C0 0100 00 010000 020000");
  ASSERT_TRUE(RakWire::ReadAckDatagram(ack.data(), ack.size(), 13, &ranges));
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0].min, 1u);
  EXPECT_EQ(ranges[0].max, 2u);
}

TEST(PeerWire, SplitPiecesHaveTheCapturedSizes) {
  ReliabilityLayer layer(13, 1492, 0);
  std::vector<uint8_t> big(3001);
  for (size_t i = 0; i < big.size(); i++) big[i] = (uint8_t)(i + 0x7F);
  layer.Send(big.data(), (uint32_t)big.size() * 8, 1, 3, 0, 0);
  ReliabilityLayer sink(13, 1492, 0);
  std::vector<ReceivedMessage> ignored;
  std::vector<std::vector<uint8_t>> out = Pump(layer, sink, ignored, 10);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].size(), 1459u);
  EXPECT_EQ(ToHex(Prefix(out[0], 25)), ToHex(Hex("84 000000 70 D82C 000000 000000 00 03000000 0000 00000000 7F")));
  EXPECT_EQ(ToHex(Prefix(out[2], 7)), "84020000701804");  // 131 bytes in the last piece

  // Reassembly on the other side, in any order.
  ReliabilityLayer receiver(13, 1492, 0);
  std::vector<ReceivedMessage> delivered;
  for (int k : {2, 0, 1}) receiver.HandleDatagram(out[k].data(), out[k].size(), 0, delivered);
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].data, big);
  EXPECT_EQ(delivered[0].bits, 3001u * 8);
}

TEST(PeerWire, ProtocolTwelveHeadersCarryTime) {
  ReliabilityLayer layer(12, 1492, 0);
  uint8_t m = 0x7F;
  layer.Send(&m, 8, 1, 0, 0, 0);
  std::vector<std::vector<uint8_t>> out;
  layer.Update(0x5558, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(ToHex(out[0]),
            "84585500000000000000000000"
            "08007F");
  ReliabilityLayer peer(12, 1492, 0);
  std::vector<ReceivedMessage> delivered;
  peer.HandleDatagram(out[0].data(), out[0].size(), 0, delivered);
  std::vector<std::vector<uint8_t>> ack;
  peer.Update(10, ack);
  ASSERT_EQ(ack.size(), 1u);
  EXPECT_EQ(ToHex(ack[0]),
            "C05855000000000000"
            "0100"
            "01000000");  // echoes the time
}

TEST(PeerCrypto, ChecksumAesAndKeyTruncation) {
  const char *digits = "123456789";
  EXPECT_EQ(RakCrypto::Checksum((const uint8_t *)digits, 9), 1103u);

  RakCrypto::DatagramCipher cipher;
  cipher.SetKey(Hex("2B7E151628AED2A6ABF7158809CF4F3C").data());
  std::vector<uint8_t> block = Hex("3243F6A8885A308D313198A2E0370734"), out(16);
  cipher.EncryptBlock(block.data(), out.data());
  EXPECT_EQ(ToHex(out), "3925841D02DC09FBDC118597196A0B32");

  RakCrypto::DatagramCipher truncated;
  truncated.SetKey(Hex("0102030005060708090A0B0C0D0E0F10").data());
  truncated.EncryptBlock(block.data(), out.data());
  EXPECT_EQ(ToHex(out), "2DC6595D3863C67F4C5B5C85DA4F9EB6");
}

TEST(PeerCrypto, DatagramEncryptionVectors) {
  RakCrypto::DatagramCipher cipher;
  cipher.SetKey(Hex("2B7E151628AED2A6ABF7158809CF4F3C").data());
  struct Case {
    std::vector<uint8_t> plain, random;
    std::string expected;
  };
  std::vector<uint8_t> thirty(30);
  for (int i = 0; i < 30; i++) thirty[i] = (uint8_t)(7 * i + 1);
  Case cases[] = {
      {Hex("C0000101050000"), Hex("5A C0 112233"), "F5BD66A0FFB9108515754C7C46443E4B"},
      {thirty, Hex("A5 30 445566778899AABBCCDDEEFF"),
       "68E48EBBB41426C3C11977E82842DC58E90D95744C81AF74EE2926E86457E428F3DE953B5EC939074700E8871975C0A3"},
  };
  for (Case &c : cases) {
    c.random.resize(17, 0);
    std::vector<uint8_t> sealed, opened;
    cipher.Encrypt(c.plain.data(), c.plain.size(), sealed, c.random.data());
    EXPECT_EQ(ToHex(sealed), c.expected);
    ASSERT_TRUE(cipher.Decrypt(sealed.data(), sealed.size(), opened));
    EXPECT_EQ(opened, c.plain);
    sealed[sealed.size() - 1] ^= 1;
    EXPECT_FALSE(cipher.Decrypt(sealed.data(), sealed.size(), opened));
  }
  // The captured first encrypted server datagram of a secure session.
  RakCrypto::DatagramCipher captured;
  captured.SetKey(Hex("44A5D119FB45CEE6EE7C15CE5C462B3F").data());
  std::vector<uint8_t> c = Hex("8E3FA7FA3ADFDFA4388DA5565C04A27F"), opened;
  ASSERT_TRUE(captured.Decrypt(c.data(), c.size(), opened));
  EXPECT_EQ(ToHex(opened), "C0010001020000");
  EXPECT_FALSE(captured.Decrypt(c.data(), 15, opened));
}

TEST(PeerCrypto, RsaVector) {
  RakCrypto::RsaKey key;
  std::vector<uint8_t> n = Hex(
      "CBFC6159B2ED50090C9190C89223C46453FADFB88A99731B02DAA0E39F78A62E1C8CB19F74F7F186735009861467278EBE7B45AF250CD396"
      "8B579273305A4878");
  ASSERT_TRUE(key.SetPublic(65537, n.data()));
  uint8_t m[64] = {0}, c[64];
  std::vector<uint8_t> r = Hex("101112131415161718191A1B1C1D1E1F20212223");
  memcpy(m, r.data(), r.size());
  ASSERT_TRUE(key.Encrypt(m, c));
  EXPECT_EQ(ToHex(std::vector<uint8_t>(c, c + 64)),
            "978873FB4A57795BDE4A0A04837CB107F28C301DCFC8E258F3998830D5C4121F5E0AC6669F4A2329901CBC1183D97998C60BC9F3"
            "2D177AF11C22AB4A49A4DC51");
  EXPECT_FALSE(key.Decrypt(c, m));  // no private key

  RakCrypto::RsaKey generated;
  ASSERT_TRUE(generated.Generate());
  EXPECT_EQ(generated.E(), 65537u);
  ASSERT_TRUE(generated.Encrypt(m, c));
  uint8_t back[64];
  ASSERT_TRUE(generated.Decrypt(c, back));
  EXPECT_EQ(memcmp(back, m, 64), 0);
}

TEST(PeerBanList, PatternsAndExpiry) {
  struct Case {
    const char *pattern, *ip;
    bool banned;
  } cases[] = {
      {"10.0.*", "10.0.3.4", true},   {"*", "1.2.3.4", true},
      {"10.*.0.1", "10.9.9.9", true}, {"1.2.3.4", "1.2.3.45", false},
      {"1.2.3.4", "1.2.3.4", true},   {"1.2.3.45", "1.2.3.4", false},
      {"10.0.*", "10.0.", false},     {"127.0.0.1", "127.0.0.2", false},
  };
  for (const Case &c : cases) EXPECT_EQ(BanPatternMatches(c.pattern, c.ip), c.banned) << c.pattern << " " << c.ip;

  BanList list;
  list.Add("1.2.3.4", 1000, 5000);
  list.Add("5.6.7.8", 0, 5000);
  list.Add("", 0, 0);
  list.Add("1234567890123456", 0, 0);  // 16 characters: ignored
  EXPECT_TRUE(list.IsBanned("1.2.3.4", 5999));
  EXPECT_FALSE(list.IsBanned("1.2.3.4", 6000));
  EXPECT_FALSE(list.IsBanned("1.2.3.4", 0));  // the expired entry is gone
  EXPECT_TRUE(list.IsBanned("5.6.7.8", 1u << 30));
  EXPECT_FALSE(list.IsBanned("1234567890123456", 0));
  list.Add("5.6.7.8", 10, 0);  // a listed text only gets a new expiry
  EXPECT_FALSE(list.IsBanned("5.6.7.8", 20));
  list.Add("9.*", 0, 0);
  list.Remove("9.9.9.9");  // removal is by exact text
  EXPECT_TRUE(list.IsBanned("9.9.9.9", 0));
  list.Remove("9.*");
  EXPECT_FALSE(list.IsBanned("9.9.9.9", 0));
}

// Hostile datagrams: none may crash, and broken lists are reported.
TEST(PeerReliability, HostileDatagrams) {
  struct Case {
    std::string hex;
    ReliabilityLayer::Result result;
    size_t delivered;
  } cases[] = {
      {"C0 FFFF", ReliabilityLayer::kBroken, 0},  // count beyond the datagram
      {"C0 0100 00 020000 010000", ReliabilityLayer::kBroken, 0},  // min > max
      {"C0 0100 00 000000 FFFFFF", ReliabilityLayer::kHandled, 0},  // a huge range is bounded
      {"A0 0100 00 000000 FFFFFF", ReliabilityLayer::kHandled, 0},
      {"84 000000 50 0800 000000 000000 00 02000000 0000 05000000 41", ReliabilityLayer::kHandled,
       0},  // index >= count
      {"84 000000 50 0800 000000 000000 00 FFFFFFFF 0000 00000000 41", ReliabilityLayer::kHandled, 0},  // count too big
      {"84 000000 60 0800 000000 000000 20 41", ReliabilityLayer::kHandled, 0},  // channel 32
      {"84 000000 00 0000 41", ReliabilityLayer::kHandled, 0},  // length 0 ends the parse
      {"84 000000 00 FFFF 41", ReliabilityLayer::kHandled, 0},  // data beyond the datagram
      {"84 000000 40 0800 FFFF7F 41", ReliabilityLayer::kHandled, 0},  // far ahead of the base
      {"84 000000 00 0800 41 00 0800 42", ReliabilityLayer::kHandled, 2},
      {"84 000000 50 0800 000000 02000000 0000 00000000 41 50 0800 010000 02000000 0000 01000000 42",
       ReliabilityLayer::kHandled, 1},  // two pieces rebuilt
      {"84 000000 50 0800 000000 02000000 0000 00000000 41 70 0800 010000 000000 00 02000000 0000 01000000 42",
       ReliabilityLayer::kHandled, 0},  // a piece of another kind under the same id
      {"84 FFFF7F 00 0800 41", ReliabilityLayer::kIgnored, 0},  // skips too many datagrams
      {"04 000000 00 0800 41", ReliabilityLayer::kIgnored, 0},  // not valid
  };
  for (const Case &c : cases) {
    ReliabilityLayer layer(13, 1492, 0);
    std::vector<uint8_t> d = Hex(c.hex);
    std::vector<ReceivedMessage> delivered;
    EXPECT_EQ(layer.HandleDatagram(d.data(), d.size(), 0, delivered), c.result) << c.hex;
    EXPECT_EQ(delivered.size(), c.delivered) << c.hex;
    std::vector<std::vector<uint8_t>> out;
    layer.Update(100000, out);
  }
}

// An ACK list that repeats a huge range still acknowledges what it names
// (the remembered window is near the 24-bit wrap right after the start).
TEST(PeerReliability, RepeatedHugeAckRangesStillAcknowledge) {
  for (int repeats : {1, 300}) {
    ReliabilityLayer layer(13, 1492, 0);
    uint8_t byte = 0x41;
    layer.Send(&byte, 8, 1, 2, 0, 0);
    std::vector<std::vector<uint8_t>> out;
    layer.Update(0, out);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_TRUE(layer.HasUnackedReliable());
    std::vector<uint8_t> ack = {0xC0, (uint8_t)repeats, (uint8_t)(repeats >> 8)};
    for (int k = 0; k < repeats; k++)
      for (uint8_t b : Hex("00 000000 FFFFFF")) ack.push_back(b);
    std::vector<ReceivedMessage> delivered;
    EXPECT_EQ(layer.HandleDatagram(ack.data(), ack.size(), 0, delivered), ReliabilityLayer::kHandled);
    EXPECT_FALSE(layer.HasUnackedReliable()) << repeats;
  }
}

// Out-of-order ordered messages are held up to a byte bound; the ones past
// it are dropped, the held ones delivered once the gap fills.
TEST(PeerReliability, HeldOrderedMessagesAreBoundedInBytes) {
  ReliabilityLayer layer(13, 1492, 0);
  ReliabilityLimits limits;
  limits.maxHeldBytes = 2500;
  layer.SetLimits(limits);
  auto datagram = [](uint32_t n, uint8_t fill) {
    std::vector<uint8_t> d = {0x84, (uint8_t)n, 0, 0, 0x60, 0x40, 0x1F, (uint8_t)n, 0, 0, (uint8_t)n, 0, 0, 0};
    d.insert(d.end(), 1000, fill);  // 8000 bits
    return d;
  };
  std::vector<ReceivedMessage> delivered;
  for (uint32_t n : {1u, 2u, 3u, 0u}) {
    std::vector<uint8_t> d = datagram(n, (uint8_t)n);
    layer.HandleDatagram(d.data(), d.size(), 0, delivered);
  }
  ASSERT_EQ(delivered.size(), 3u);
  for (uint8_t k = 0; k < 3; k++) EXPECT_EQ(delivered[k].data[0], k);
  EXPECT_TRUE(layer.BrokeLimits()) << "a dropped reliable message went unreported";
}

TEST(PeerReliability, SplitLimitsAndProgressNotices) {
  ReliabilityLayer sender(13, 576, 0);
  std::vector<uint8_t> big(5000, 0xAB);
  sender.Send(big.data(), (uint32_t)big.size() * 8, 1, 3, 0, 0);
  ReliabilityLayer sink(13, 576, 0);
  std::vector<ReceivedMessage> ignored;
  std::vector<std::vector<uint8_t>> out = Pump(sender, sink, ignored, 20);
  ASSERT_EQ(out.size(), 10u);

  ReliabilityLayer receiver(13, 576, 0);
  receiver.SetSplitProgressInterval(4);
  std::vector<ReceivedMessage> delivered;
  for (auto &d : out) receiver.HandleDatagram(d.data(), d.size(), 0, delivered);
  ASSERT_GE(delivered.size(), 2u);
  EXPECT_TRUE(delivered[0].progressNotice);
  EXPECT_EQ(ToHex(Prefix(delivered[0].data, 13)), ToHex(Hex("21 04000000 0A000000 07020000")));
  EXPECT_EQ(delivered.back().data, big);
  EXPECT_FALSE(receiver.BrokeLimits());
  EXPECT_EQ(receiver.HeldIncomingBytes(), 0u);

  // Past the piece count or the message's bytes, nothing is held and the
  // layer says so.
  struct Case {
    uint32_t maxSplitCount;
    size_t maxMessageBytes;
    bool broken;
  } cases[] = {{5, 1u << 20, true}, {100, 4999, true}, {10, 5000, false}};
  for (const Case &c : cases) {
    ReliabilityLayer limited(13, 576, 0);
    ReliabilityLimits limits;
    limits.maxSplitCount = c.maxSplitCount;
    limits.maxMessageBytes = c.maxMessageBytes;
    limited.SetLimits(limits);
    delivered.clear();
    for (auto &d : out) limited.HandleDatagram(d.data(), d.size(), 0, delivered);
    EXPECT_EQ(limited.BrokeLimits(), c.broken) << c.maxSplitCount << " " << c.maxMessageBytes;
    EXPECT_EQ(delivered.empty(), c.broken);
    EXPECT_LE(limited.HeldIncomingBytes(), 5000u + 10 * ReliabilityLayer::kRecordAllowance);
  }
}

TEST(PeerReliability, InsertRangeMergesAndBounds) {
  std::vector<RakWire::Range> r;
  for (uint32_t n : {5u, 7u, 6u, 1u, 2u, 9u, 3u}) InsertRange(r, n, 16);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].min, 1u);
  EXPECT_EQ(r[0].max, 3u);
  EXPECT_EQ(r[1].min, 5u);
  EXPECT_EQ(r[1].max, 7u);
  EXPECT_EQ(r[2].min, 9u);
  EXPECT_FALSE(InsertRange(r, 20, 3));
  EXPECT_TRUE(InsertRange(r, 4, 3));  // a merge needs no room
  EXPECT_EQ(r.size(), 2u);
}

}  // namespace

namespace {

// One reliable message from `sender`, its data datagram handed to `receiver`
// at `arrivalUs`; returns the receiver's ACK datagrams of an update then.
std::vector<std::vector<uint8_t>> SendOneAndAck(ReliabilityLayer &sender, ReliabilityLayer &receiver,
                                                uint64_t arrivalUs) {
  uint8_t byte = 0x7F;
  sender.Send(&byte, 8, 1, 2, 0, 0);
  std::vector<std::vector<uint8_t>> out, acks;
  sender.Update(0, out);
  std::vector<ReceivedMessage> delivered;
  for (auto &d : out) receiver.HandleDatagram(d.data(), d.size(), arrivalUs, delivered);
  receiver.Update(arrivalUs, acks);
  return acks;
}

// Pending ACKs leave with the very next update, whatever the protocol and
// whether or not a ping has given a round-trip time.
TEST(PeerReliability, AcksLeaveWithTheNextUpdate) {
  for (int protocol : {11, 12, 13})
    for (bool rttKnown : {false, true}) {
      ReliabilityLayer sender(protocol, 1492, 0), receiver(protocol, 1492, 0);
      if (rttKnown) receiver.SetRoundTripTime(40);
      std::vector<std::vector<uint8_t>> acks = SendOneAndAck(sender, receiver, 1000);
      ASSERT_EQ(acks.size(), 1u) << protocol << " " << rttKnown;
      EXPECT_EQ(RakWire::ClassifyDatagram(acks[0][0]), RakWire::kDatagramAck);
      EXPECT_FALSE(receiver.HasPendingAcks());
    }
}

// The resend time-out follows the timed ACK round trips (smoothed, plus four
// times their variation) within 100 ms and 1 s, for every protocol; before
// any ACK, three ping round trips (protocol 13) or one second.
TEST(PeerReliability, ResendTimeOutFollowsAckRoundTrips) {
  struct Case {
    int protocol;
    uint64_t ackAfterUs;
    uint64_t rtoUs;
  } cases[] = {
      {13, 5000, 100000},  // a fast link: the floor
      {13, 60000, 180000},  // first sample s: s + 4 * s/2
      {11, 60000, 180000},  // the older protocols too (they used a fixed second)
      {12, 400000, 1000000},  // the ceiling
  };
  for (const Case &c : cases) {
    ReliabilityLayer sender(c.protocol, 1492, 0), receiver(c.protocol, 1492, 0);
    EXPECT_EQ(sender.RetransmissionTimeoutUs(), 1000000u);
    std::vector<std::vector<uint8_t>> acks = SendOneAndAck(sender, receiver, c.ackAfterUs);
    std::vector<ReceivedMessage> ignored;
    for (auto &a : acks) sender.HandleDatagram(a.data(), a.size(), c.ackAfterUs, ignored);
    EXPECT_FALSE(sender.HasUnackedReliable());
    EXPECT_EQ(sender.RetransmissionTimeoutUs(), c.rtoUs) << c.protocol << " " << c.ackAfterUs;
  }
  ReliabilityLayer pinged(13, 1492, 0);
  pinged.SetRoundTripTime(50);
  EXPECT_EQ(pinged.RetransmissionTimeoutUs(), 150000u);
}

// What may not wait for the next tick: many owed ACKs, a rebuilt split
// message, a window reopened for waiting messages, a NAK's resends.
TEST(PeerReliability, WantsAnUpdateNowOnlyWhenItHelps) {
  std::vector<ReceivedMessage> delivered;
  // 15 datagrams owe ACKs but can wait; the 16th cannot.
  {
    ReliabilityLayer receiver(13, 1492, 0);
    for (uint32_t n = 0; n < 16; n++) {
      std::vector<uint8_t> d = {0x84, (uint8_t)n, 0, 0, 0x00, 0x00, 0x08, 0x41};
      receiver.HandleDatagram(d.data(), d.size(), 0, delivered);
      EXPECT_EQ(receiver.WantsUpdateNow(), n == 15) << n;
    }
    std::vector<std::vector<uint8_t>> out;
    receiver.Update(0, out);
    EXPECT_FALSE(receiver.WantsUpdateNow());
  }
  // A split message made whole.
  {
    ReliabilityLayer receiver(13, 1492, 0);
    std::vector<uint8_t> d =
        Hex("84 000000 50 0800 000000 02000000 0000 00000000 41 50 0800 010000 02000000 0000 01000000 42");
    receiver.HandleDatagram(d.data(), d.size(), 0, delivered);
    EXPECT_TRUE(receiver.WantsUpdateNow());
  }
  // A sender whose window held messages back, then an ACK that frees it;
  // and the same sender's NAK.
  {
    ReliabilityLayer sender(13, 576, 0), receiver(13, 576, 0);
    std::vector<uint8_t> message(400, 0x7F);
    for (int i = 0; i < 8; i++) sender.Send(message.data(), 400 * 8, 1, 2, 0, 0);
    std::vector<std::vector<uint8_t>> out, acks;
    sender.Update(0, out);
    ASSERT_GT(sender.QueuedCount(), 0u);  // the first window is about one datagram
    EXPECT_FALSE(sender.WantsUpdateNow());
    for (auto &d : out) receiver.HandleDatagram(d.data(), d.size(), 1000, delivered);
    receiver.Update(1000, acks);
    ASSERT_EQ(acks.size(), 1u);
    sender.HandleDatagram(acks[0].data(), acks[0].size(), 2000, delivered);
    EXPECT_TRUE(sender.WantsUpdateNow());
    out.clear();
    sender.Update(2000, out);
    ASSERT_FALSE(out.empty());
    EXPECT_FALSE(sender.WantsUpdateNow());
    std::vector<uint8_t> nak = {0xA0, 1, 0, 1, out[0][1], out[0][2], out[0][3]};
    sender.HandleDatagram(nak.data(), nak.size(), 3000, delivered);
    EXPECT_TRUE(sender.WantsUpdateNow());
  }
}

// A datagram whose ACK never comes is resent as soon as an ACK for a later
// one shows it missing, and a sender that hears nothing probes with its
// newest message after one and a half ACK round trips (10 ms at least), both
// long before the 100 ms time-out.
TEST(PeerReliability, LossesAreFoundBeforeTheTimeOut) {
  std::vector<ReceivedMessage> ignored;
  auto messageNumbers = [](const std::vector<std::vector<uint8_t>> &datagrams) {
    std::vector<uint32_t> numbers;
    for (auto &d : datagrams) {
      if (RakWire::ClassifyDatagram(d[0]) != RakWire::kDatagramData) continue;
      RakWire::Reader r(d.data(), d.size());
      uint8_t flags;
      uint32_t time, number;
      RakWire::ReadDataDatagramHeader(r, 13, &flags, &time, &number);
      RakWire::MessageHeader h;
      while (r.Remaining() >= 4 && RakWire::ReadMessageHeader(r, &h)) {
        numbers.push_back(h.messageNumber);
        r.Skip((h.bitLength + 7) / 8);
      }
    }
    return numbers;
  };
  ReliabilityLayer sender(13, 1492, 0), receiver(13, 1492, 0);
  uint8_t byte = 0x7F;
  std::vector<std::vector<uint8_t>> first, second, acks, out;
  // Message 0 in datagram 0 is lost; message 1 in datagram 1 arrives.
  sender.Send(&byte, 8, 1, 2, 0, 0);
  sender.Update(0, first);
  sender.Send(&byte, 8, 1, 2, 0, 10000);
  sender.Update(10000, second);
  ASSERT_EQ(messageNumbers(second), (std::vector<uint32_t>{1}));
  receiver.HandleDatagram(second[0].data(), second[0].size(), 11000, ignored);
  std::vector<uint8_t> ackOfOne = {0xC0, 1, 0, 1, second[0][1], second[0][2], second[0][3]};
  sender.HandleDatagram(ackOfOne.data(), ackOfOne.size(), 12000, ignored);
  EXPECT_TRUE(sender.WantsUpdateNow());
  sender.Update(12000, out);
  EXPECT_EQ(messageNumbers(out), (std::vector<uint32_t>{0}));
  ASSERT_EQ(sender.RetransmissionTimeoutUs(), 100000u);

  // Nothing more is heard: the newest unacknowledged message is probed at
  // 10 ms, again 20 ms after the last word, before the time-out.
  uint64_t sentAt = 12000;
  out.clear();
  sender.Update(sentAt + 9000, out);
  EXPECT_TRUE(messageNumbers(out).empty());
  sender.Update(sentAt + 10000, out);
  EXPECT_EQ(messageNumbers(out), (std::vector<uint32_t>{0}));
  out.clear();
  sender.Update(sentAt + 19000, out);
  EXPECT_TRUE(messageNumbers(out).empty());
  sender.Update(sentAt + 20000, out);
  EXPECT_EQ(messageNumbers(out), (std::vector<uint32_t>{0}));
}

// ACKs owed only for unreliable messages wait up to 400 ms with protocol 13
// (its senders ignore them), or until a reliable one's ACK takes them along;
// the older protocols count every datagram, so theirs leave at once.
TEST(PeerReliability, AcksForUnreliableOnlyDatagramsWait) {
  struct Case {
    int protocol;
    uint64_t updateAtUs;
    bool reliableFollows;
    size_t acks;
  } cases[] = {
      {13, 1000, false, 0}, {13, 399000, false, 0}, {13, 400000, false, 1},
      {13, 1000, true, 1},  {12, 1000, false, 1},   {11, 1000, false, 1},
  };
  for (const Case &c : cases) {
    ReliabilityLayer receiver(c.protocol, 1492, 0);
    std::vector<ReceivedMessage> delivered;
    std::vector<uint8_t> unreliable = Hex(c.protocol < 13 ? "84 0000000000000000 000000 00 0800 41"  // with a time
                                                          : "84 000000 00 0800 41");
    ASSERT_EQ(receiver.HandleDatagram(unreliable.data(), unreliable.size(), 0, delivered), ReliabilityLayer::kHandled);
    ASSERT_EQ(delivered.size(), 1u);
    if (c.reliableFollows) {
      std::vector<uint8_t> reliable = Hex("84 010000 40 0800 000000 42");
      receiver.HandleDatagram(reliable.data(), reliable.size(), 500, delivered);
    }
    EXPECT_EQ(receiver.HasPromptAcks(), c.acks == 1 && c.updateAtUs < 400000) << c.protocol << " " << c.updateAtUs;
    std::vector<std::vector<uint8_t>> out;
    receiver.Update(c.updateAtUs, out);
    EXPECT_EQ(out.size(), c.acks) << c.protocol << " " << c.updateAtUs << " " << c.reliableFollows;
    if (c.reliableFollows && !out.empty()) {
      EXPECT_EQ(ToHex(out[0]), "C0010000000000010000");  // both in one range
    }
  }
}

}  // namespace
