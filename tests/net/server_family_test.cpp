// The packet loop and the server family against a recording peer: the join
// checks and refusal codes, the acceptance messages in order, the join gate,
// chat and actions, departures, the periodic messages, hostile frames, and
// sends from several threads while the peer is replaced.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/ban_list.h"
#include "core/settings.h"
#include "MessageIdentifiers.h"
#include "net/framing.h"
#include "net/network.h"
#include "net/server_handlers.h"
#include "net/server_messages.h"
#include "net_test_support.h"
#include "tests/core/core_test_support.h"
#include "world/player.h"
#include "world/pools.h"
#include "world/surface_data.h"
#include "world/bridge.h"
#include "world/vehicle.h"
#include "world/spawn_class.h"
#include "world/car_colours.h"
#include "world/handling_data.h"
#include "world/weapon_data.h"

namespace {

using net_test::RecordingPeer;

// The defaults make up a request the server accepts, so a test changes just the field it is about.
// The record is turned into a message by Encode, which fixes the order of the fields.
struct JoinRequest {
  std::string name = "Bob";
  // The last three appear in the version text of a refusal: with fourth = 17 the console shows
  // 0.1.0.17. The first is checked apart from them, as the game id.
  uint8_t game = 1, second = 1, third = 0, fourth = 16;
  uint32_t netVersion = 49;
  // When false, Encode still writes the flag bit but leaves the string out, so the message ends at
  // that bit.
  bool hasQNID = true;
  std::string qnid = "QN-1234";
};

// Copies the written bytes out, so the result outlives the writer. A last byte that is only partly
// used is copied whole, with its padding bits.
std::vector<unsigned char> Bytes(const CNetWriter& w) {
  const unsigned char* data = w.Stream().GetData();
  return std::vector<unsigned char>(data, data + w.Stream().GetNumberOfBytesUsed());
}

// Order and encoding must match what the join handler reads, since nothing in the message marks
// where a field begins. A new or moved field has to change here and in the handler together.
std::vector<unsigned char> Encode(const JoinRequest& r) {
  CNetWriter w(MSG_SERVER, 0);
  w.String(r.name.c_str(), 64);
  w.CompressedU8(r.game);
  w.CompressedU8(r.second);
  w.CompressedU8(r.third);
  w.CompressedU8(r.fourth);
  w.CompactU32(r.netVersion);
  w.Bit(r.hasQNID);
  if (r.hasQNID) w.String(r.qnid.c_str(), 42);
  return Bytes(w);
}

// Drives the packet loop by hand on the test's own thread: Deliver and Notice queue input on a
// recording peer, a call of Net_ProcessPackets handles it, and the peer's records show what was
// sent and closed. The settings, bans, log path, clock and player pool are global, so SetUp and
// TearDown put them in a known state around each test.
class ServerFamily : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the server log into this test's scratch folder, where Log() reads it back. It comes
    // first so that the calls below already find the path set.
    snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "%s/ServerLog.log", m_folder.Path().c_str());
    g_iLogMinLevel = 1;
    Config_ResetSettings();
    Ban_Load();
    Net_SetPeerForTesting(&m_peer);
    Ban_ApplyToPeer();
    // The fake clock counts microseconds: 1000000 is 1000 ms, the join time and the time of the
    // first heartbeat in the tests below. It stands still unless a test moves it, so no interval
    // runs out by chance.
    core_test::FakeNowUS() = 1000000;
    Data_LoadSurfaceData();  // no file: the built-in table, and the flag set
  }
  void TearDown() override {
    Pool_DeleteAllPlayers();
    // m_peer is destroyed with the fixture right after TearDown, so the network code must let go
    // of its pointer here.
    Net_SetPeerForTesting(nullptr);
    Ban_Free();
    g_szServerLogPath[0] = '\0';
    g_iLogMinLevel = 7;
  }

  static RakNetGUID Guid(uint8_t slot) {
    RakNetGUID guid(0x1000 + slot);
    guid.systemIndex = slot;
    return guid;
  }
  static SystemAddress Address(uint8_t slot) {
    SystemAddress address((uint32_t)(0x0100000A + (slot << 24)), (unsigned short)(5000 + slot));
    address.systemIndex = slot;
    return address;
  }
  // Only queues the message. Nothing reacts until the next Net_ProcessPackets, which lets a test
  // line up several messages and have them handled in one turn.
  void Deliver(uint8_t slot, const std::vector<unsigned char>& bytes) {
    m_peer.Push(Guid(slot), Address(slot), bytes.data(), (unsigned)bytes.size());
  }
  void Notice(uint8_t slot, unsigned char id) { Deliver(slot, {id}); }
  // Runs the loop past its periodic messages, which are then forgotten.
  void Run() {
    Net_ProcessPackets();
    // Drops the record of closed connections only; what was sent stays recorded until the next
    // TakeSent.
    m_peer.TakeClosed();
  }
  // Leaves out the heartbeat (server sub-id 3) and the ping list (7), which depend on the clock
  // and not on the input, so that a test can count the replies exactly. A test about those two has
  // to call TakeSent itself.
  std::vector<RecordingPeer::Sent> RunAndTake() {
    Net_ProcessPackets();
    std::vector<RecordingPeer::Sent> sent = m_peer.TakeSent();
    std::vector<RecordingPeer::Sent> out;
    for (auto& s : sent)
      if (!(s.Family() == MSG_SERVER && (s.SubId() == 3 || s.SubId() == 7))) out.push_back(s);
    return out;
  }
  // Goes through a whole join and throws away the replies and closes it caused, so the test starts
  // with empty records. The returned record alone does not prove acceptance; Net_IsAccepted tells
  // that. Players joined this way share one QNID, which the server allows.
  CPlayerPool* Join(uint8_t slot, const std::string& name) {
    Notice(slot, ID_NEW_INCOMING_CONNECTION);
    JoinRequest request;
    request.name = name;
    Deliver(slot, Encode(request));
    RunAndTake();
    m_peer.TakeClosed();
    return Pool_GetPlayer(slot);
  }
  // Reads the whole file again on each call, so a search also finds lines written earlier in the
  // same test.
  std::string Log() { return core_test::ReadFile(g_szServerLogPath); }

  core_test::ScratchFolder m_folder;
  core_test::ConsoleCapture m_console;
  RecordingPeer m_peer;
};

TEST_F(ServerFamily, AcceptedJoinSendsTheFiveMessagesInOrder) {
  Notice(3, ID_NEW_INCOMING_CONNECTION);
  JoinRequest request;
  // The colour code separates the two forms of the name: the acceptance message carries the text
  // as it was sent, while the player's name and the log have it without the code.
  request.name = "[#FF0000]Bob";
  Deliver(3, Encode(request));
  std::vector<RecordingPeer::Sent> sent = RunAndTake();
  ASSERT_EQ(sent.size(), 5u);
  // In turn: server information, switches, the acceptance itself, the counts and the traction
  // values. The checks below pick messages by their place in this list.
  const uint8_t order[] = {4, 6, 1, 16, 53};
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(sent[i].Family(), MSG_SERVER);
    EXPECT_EQ(sent[i].SubId(), order[i]) << "message " << i;
    EXPECT_EQ(sent[i].target.systemAddress, Address(3));
    EXPECT_FALSE(sent[i].broadcast);
  }
  EXPECT_EQ(sent[0].bytes[0], 27) << "server information is time-stamped";
  EXPECT_EQ(sent[1].bytes[0], 27) << "switches are time-stamped";
  // A time-stamped header takes 11 bytes: the byte 27, eight bytes of time, the family and the
  // sub-id. The eight switches of one bit each bring it to 96 bits.
  EXPECT_EQ(sent[1].bits, 11u * 8 + 8) << "eight switch bits";
  EXPECT_EQ(sent[4].bytes.size(), 2u + 15 * 4) << "fifteen traction values";
  EXPECT_EQ(sent[2].priority, HIGH_PRIORITY);
  EXPECT_EQ(sent[3].reliability, RELIABLE_ORDERED);

  CNetReader accepted = sent[2].Reader();
  accepted.SkipBytes(2);
  // The message has no markers between fields, so the two values after the index are read without
  // a check just to reach the name.
  EXPECT_EQ(accepted.CompressedU8(), 3);
  accepted.U32();
  accepted.CompactU32();
  char coloured[129];
  accepted.String(coloured, sizeof coloured);
  EXPECT_STREQ(coloured, "[#FF0000]Bob");
  EXPECT_TRUE(accepted.IsComplete());

  CPlayerPool* player = Pool_GetPlayer(3);
  ASSERT_NE(player, nullptr);
  EXPECT_STREQ(player->GetName(), "Bob");
  EXPECT_STREQ(player->m_szQNID, "QN-1234");
  EXPECT_EQ(player->m_ullJoinTime, 1000u);
  EXPECT_TRUE(Net_IsAccepted(player));
  EXPECT_NE(Log().find("[CONNECTION] Accepted [10.0.0.4] | Index [3] | Name [Bob] | QNID [QN-1234]"), std::string::npos)
      << Log();

  // A second request from the accepted player is ignored.
  Deliver(3, Encode(request));
  EXPECT_TRUE(RunAndTake().empty());
}

TEST_F(ServerFamily, ServerInformationAndCountsReflectTheWorld) {
  CServerSettings& s = g_ServerSettings;
  snprintf(s.m_szServerName, sizeof s.m_szServerName, "Test Server");
  s.m_ucMaxPlayers = 16;
  s.m_ucWeather = 3;
  s.m_ucHour = 12;
  s.m_ucMinute = 30;
  s.m_bTimeLock = 1;
  s.m_usSyncRadius = 300;
  g_BridgeState.ucState = 2;
  // These two vehicles and Alice, who joins below, give the counts message values other than zero
  // to report.
  ASSERT_TRUE(Pool_NewVehicle() && Pool_NewVehicle());
  Join(1, "Alice");
  Notice(2, ID_NEW_INCOMING_CONNECTION);
  Deliver(2, Encode(JoinRequest()));
  std::vector<RecordingPeer::Sent> sent = RunAndTake();
  ASSERT_EQ(sent.size(), 5u);

  CNetReader info = sent[0].Reader();
  // Skips the time-stamped header: the byte 27, eight bytes of time, family and sub-id. The counts
  // message further down has no stamp, so there two bytes are enough.
  info.SkipBytes(11);
  char text[129];
  info.String(text, sizeof text);
  EXPECT_STREQ(text, "Test Server");
  info.String(text, 50);
  // The test never sets this text, nor the two floats and the byte after the minute; they are
  // expected to hold the values SetUp left.
  EXPECT_STREQ(text, "Nobody");
  EXPECT_EQ(info.CompressedU8(), 16);
  EXPECT_EQ(info.CompressedU8(), 3);
  EXPECT_EQ(info.CompressedU8(), 12);
  EXPECT_EQ(info.CompressedU8(), 30);
  EXPECT_FLOAT_EQ(info.F32(), 0.008f);
  EXPECT_FLOAT_EQ(info.F32(), 1.0f);
  EXPECT_EQ(info.U8(), 0);
  EXPECT_EQ(info.CompactU16(), 300);
  for (int i = 0; i < 3; i++) info.CompactU16();
  // The two reads in this declaration run from left to right, so the upper corner comes first in
  // the message. Swapping the names would swap the corners.
  Vector3 upper = info.Vector(), lower = info.Vector();
  EXPECT_NEAR(upper.x, 2500.0f, 0.5f);
  EXPECT_NEAR(lower.z, -2500.0f, 0.5f);
  EXPECT_FALSE(info.Bit()) << "no seconds";
  EXPECT_TRUE(info.Bit()) << "time lock";
  EXPECT_FALSE(info.Bit()) << "friendly fire";
  // The bridge state goes out as a single bit; state 2, set above, counts as up.
  EXPECT_TRUE(info.Bit()) << "bridge up";
  EXPECT_TRUE(info.IsComplete());

  CNetReader counts = sent[3].Reader();
  counts.SkipBytes(2);
  counts.CompressedU8();
  counts.CompressedU8();
  EXPECT_EQ(counts.CompressedU8(), 1) << "players other than the requester";
  EXPECT_EQ(counts.CompactU16(), 2) << "vehicles";
  // Four more counts of 16 bits, zero because the test created nothing that they count.
  for (int i = 0; i < 4; i++) EXPECT_EQ(counts.CompactU16(), 0);
  EXPECT_EQ(counts.CompressedU8(), 0) << "blips";
  EXPECT_EQ(counts.CompactU16(), g_uiCarPaletteCount) << "colours";
  EXPECT_EQ(counts.CompactU32(), 0u) << "script data";
  EXPECT_EQ(counts.CompressedU8(), g_ucWeaponInfoCount);
  EXPECT_EQ(counts.CompactU16(), g_usCustomHandlingCount + g_usDefaultHandlingCount);
  EXPECT_EQ(counts.CompactU16(), 0) << "client files";
  EXPECT_EQ(counts.CompressedU8(), 0) << "trains";
  EXPECT_TRUE(counts.IsComplete());
  // SetUp resets the settings, and TearDown deletes players but not vehicles. The bridge state and
  // the vehicles would therefore leak into later tests if they were not put back here.
  g_BridgeState.ucState = 0;
  Pool_DeleteAllVehicles();
}

// Runs the table on slot 5 again and again. A refusal must send exactly one message with sub-id 2
// and its code, close the connection with notification and print its line on the console. The slot
// has to be empty again before the next case, which is why each round ends with the peer's close
// notice.
TEST_F(ServerFamily, EveryRefusalCodeClosesTheConnection) {
  struct Case {
    const char* what;
    JoinRequest request;
    uint8_t code;
    const char* console;
  };
  // Builds a request from the sound defaults and one change, so that a case fails for the reason
  // it names and no other.
  auto with = [](auto change) {
    JoinRequest r;
    change(r);
    return r;
  };
  Ban_Add("QN-BANNED", false);
  // A ban by name: the address given with it matches no slot, as those are all 10.0.0.x, so the
  // name alone can cause the refusal.
  Ban_AddPlayer("1.2.3.4", "0", "Mallory", BANTYPE_NAME);
  const Case cases[] = {
      {"no QNID before a wrong game id", with([](JoinRequest& r) {
         // Both the QNID and the game id are wrong here. The code expected is the one for the
         // missing QNID, which fixes the order of the two checks.
         r.hasQNID = false;
         r.game = 2;
       }),
       JOINFAIL_NOQNID, "Client did not send their QNID (Bob)"},
      {"game id", with([](JoinRequest& r) { r.game = 2; }), JOINFAIL_GAME, "Incorrect Game ID (2)"},
      {"0.2.0.16", with([](JoinRequest& r) { r.second = 2; }), JOINFAIL_VER, "Incorrect Version (2)"},
      {"0.1.0.17", with([](JoinRequest& r) { r.fourth = 17; }), JOINFAIL_BUILD, "Incorrect Version (0.1.0.17)"},
      {"0.1.0.15", with([](JoinRequest& r) { r.fourth = 15; }), JOINFAIL_BUILD, "Incorrect Version (0.1.0.15)"},
      {"network version", with([](JoinRequest& r) { r.netVersion = 48; }), JOINFAIL_NETVERSION,
       "Incorrect Net Version (48)"},
      {"the default name", with([](JoinRequest& r) { r.name = "Player"; }), JOINFAIL_DUPNICK,
       "Duplicate Nickname (Player)"},
      {"a name in use behind a colour code", with([](JoinRequest& r) { r.name = "[#b]Alice"; }), JOINFAIL_DUPNICK,
       "Duplicate Nickname ([#b]Alice)"},
      {"a name empty after cleaning", with([](JoinRequest& r) { r.name = "[#FF0000]"; }), JOINFAIL_DUPNICK,
       "Duplicate Nickname ([#FF0000])"},
      {"a banned QNID", with([](JoinRequest& r) { r.qnid = "QN-BANNED"; }), JOINFAIL_BANNED,
       "This QNID/Nick is banned (Bob)"},
      {"a banned name", with([](JoinRequest& r) { r.name = "Mallory"; }), JOINFAIL_BANNED,
       "This QNID/Nick is banned (Mallory)"},
      {"a control character", with([](JoinRequest& r) {
         // The newline and the percent sign must both reach the console as question marks, giving
         // Al?ice?s. The missing QNID is there just to bring about a refusal that prints the name.
         r.name = "Al\nice%s";
         r.hasQNID = false;
       }),
       JOINFAIL_NOQNID, "Client did not send their QNID (Al?ice?s)"},
  };
  // Alice has to be in the game before the loop: the case with [#b]Alice is refused because the
  // name without its colour code equals hers.
  Join(1, "Alice");
  // Empties the capture, so that each Take in the loop returns the output of one case.
  m_console.Take();
  for (const Case& c : cases) {
    Notice(5, ID_NEW_INCOMING_CONNECTION);
    Deliver(5, Encode(c.request));
    std::vector<RecordingPeer::Sent> sent = RunAndTake();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].SubId(), 2) << c.what;
    CNetReader reader = sent[0].Reader();
    reader.SkipBytes(2);
    EXPECT_EQ(reader.CompressedU8(), c.code) << c.what;
    EXPECT_EQ(sent[0].target.systemAddress, Address(5));
    std::vector<RecordingPeer::Closed> closed = m_peer.TakeClosed();
    ASSERT_EQ(closed.size(), 1u) << c.what;
    EXPECT_TRUE(closed[0].notify);
    std::string console = m_console.Take();
    EXPECT_NE(console.find(c.console), std::string::npos) << c.what << ": " << console;
    EXPECT_FALSE(Net_IsAccepted(Pool_GetPlayer(5))) << c.what;
    // The peer reports the close; the record goes without a part event.
    Notice(5, ID_DISCONNECTION_NOTIFICATION);
    RunAndTake();
    EXPECT_EQ(Pool_GetPlayer(5), nullptr) << c.what;
  }
  EXPECT_EQ(Log().find("Duplicate"), std::string::npos) << "refusals are not logged";
}

// Sends a connected but not accepted player's messages of many kinds and expects no reply, no chat
// line and no list to be granted. The same slot then joins, which shows that the dropped messages
// did it no harm.
TEST_F(ServerFamily, TheJoinGateDropsEverythingBeforeAcceptance) {
  Notice(2, ID_NEW_INCOMING_CONNECTION);
  Run();
  m_peer.TakeSent();
  std::vector<std::vector<unsigned char>> messages;
  for (uint8_t sub : {5, 7, 13, 15, 17, 20, 21, 28, 29, 30, 32}) {
    CNetWriter w(MSG_SERVER, sub);
    // Each message gets a text behind its sub-id, so chat and command lines are well formed and
    // acceptance is what they lack.
    w.String("hello", 128);
    messages.push_back(Bytes(w));
  }
  for (uint8_t family : {128, 129, 131, 132, 133, 136, 137}) messages.push_back({family, 0, 0, 0});
  for (const auto& m : messages) Deliver(2, m);
  EXPECT_TRUE(RunAndTake().empty());
  EXPECT_EQ(Log().find("[CHAT]"), std::string::npos);
  EXPECT_FALSE(Net_TakeListRequest(Pool_GetPlayer(2), 21));

  // Once accepted, each list is answered once per join.
  JoinRequest request;
  Deliver(2, Encode(request));
  RunAndTake();
  CPlayerPool* player = Pool_GetPlayer(2);
  // No list request has been delivered since the join: the call itself decides and keeps the mark.
  // The first call for sub-id 21 succeeds and uses it up, the second fails, and sub-id 5 has a
  // mark of its own.
  EXPECT_TRUE(Net_TakeListRequest(player, 21));
  EXPECT_FALSE(Net_TakeListRequest(player, 21));
  EXPECT_TRUE(Net_TakeListRequest(player, 5));
}

// All of the messages are queued before the loop runs, so the sound request is handled while the
// refused connection is still open. A refusal must hold until the slot gets a new connection.
TEST_F(ServerFamily, ARefusedConnectionCannotJoinBeforeItCloses) {
  // The refused request and a sound one behind it, before the close is reported.
  Notice(3, ID_NEW_INCOMING_CONNECTION);
  JoinRequest wrong;
  wrong.netVersion = 48;
  Deliver(3, Encode(wrong));
  Deliver(3, Encode(JoinRequest()));
  CNetWriter chat(MSG_SERVER, 30);
  chat.String("still here", 128);
  Deliver(3, Bytes(chat));
  std::vector<RecordingPeer::Sent> sent = RunAndTake();
  // The one message is the refusal. The second request gets neither an acceptance nor another
  // refusal.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].SubId(), 2);
  EXPECT_FALSE(Net_IsAccepted(Pool_GetPlayer(3)));
  EXPECT_EQ(Log().find("[CHAT]"), std::string::npos);
  // A new connection in the slot starts afresh.
  Notice(3, ID_DISCONNECTION_NOTIFICATION);
  Notice(3, ID_NEW_INCOMING_CONNECTION);
  Deliver(3, Encode(JoinRequest()));
  RunAndTake();
  EXPECT_TRUE(Net_IsAccepted(Pool_GetPlayer(3)));
}

// The player record comes from the notice of a new connection, not from a message. Without it,
// chat, a sound join request and a lost connection must all pass without a reply, and no record
// may appear.
TEST_F(ServerFamily, MessagesWithoutAConnectionNoticeFindNobody) {
  CNetWriter chat(MSG_SERVER, 30);
  chat.String("early", 128);
  Deliver(9, Bytes(chat));
  Deliver(9, Encode(JoinRequest()));
  Notice(9, ID_CONNECTION_LOST);
  EXPECT_TRUE(RunAndTake().empty());
  EXPECT_EQ(Pool_GetPlayer(9), nullptr);
  EXPECT_EQ(Log().find("Lost"), std::string::npos);
}

// Alice has joined first, so it is not the join gate that stops these frames; each has to be
// dropped for its own content. She must still be accepted afterwards, as a bad frame does not end
// the session.
TEST_F(ServerFamily, HostileFramesAreDropped) {
  Join(1, "Alice");
  const std::vector<std::vector<unsigned char>> frames = {
      {},
      {27},
      {27, 1, 2, 3, 4, 5, 6, 7, 8},  // a time stamp without its family
      {27, 1, 2, 3, 4, 5, 6, 7, 8, 127, 30, 0},  // the server family never carries one
      {127},  // no sub-id
      {127, 30},  // chat without its text
      {127, 32, 0xFF},  // a cut command line
      {127, 0},  // a join request of nothing
      {127, 0xFF, 0xFF, 0xFF},
      {130, 0},
      {134, 0},
      {138, 0},
      {141, 0},
      {200, 1},
  };
  for (const auto& f : frames) Deliver(1, f);
  EXPECT_TRUE(RunAndTake().empty());
  EXPECT_EQ(Log().find("[CHAT]"), std::string::npos) << "a cut chat line is dropped";
  EXPECT_TRUE(Net_IsAccepted(Pool_GetPlayer(1)));
}

// Chat goes out as a separate message to each player, the sender included, which is what allows
// the server to leave out those who ignore the sender.
TEST_F(ServerFamily, ChatReachesEveryoneButWhoIgnoresTheSender) {
  CPlayerPool* alice = Join(1, "Alice");
  CPlayerPool* bob = Join(2, "Bob");
  CPlayerPool* carol = Join(3, "Carol");
  ASSERT_TRUE(alice && bob && carol);
  // The array belongs to the one who ignores and is indexed by the slot of the one ignored: Carol
  // ignores slot 1, Alice.
  carol->m_ucIgnored[1] = 1;
  CNetWriter chat(MSG_SERVER, 30);
  // The control character must arrive as a question mark. The escape ends before the t, which is
  // not a hex digit.
  chat.String("hi\x01there", 128);
  Deliver(1, Bytes(chat));
  std::vector<RecordingPeer::Sent> sent = RunAndTake();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].target.systemAddress, Address(1));
  EXPECT_EQ(sent[1].target.systemAddress, Address(2));
  EXPECT_EQ(sent[0].channel, 1);
  EXPECT_EQ(sent[0].reliability, RELIABLE_ORDERED);
  CNetReader reader = sent[0].Reader();
  reader.SkipBytes(2);
  EXPECT_EQ(reader.CompressedU8(), 1);
  char text[128];
  reader.String(text, sizeof text);
  EXPECT_STREQ(text, "hi?there");
  EXPECT_NE(Log().find("[CHAT] Alice: hi?there\n"), std::string::npos) << Log();

  // A muted player's line is logged and reaches nobody.
  alice->m_bMuted = 1;
  Deliver(1, Bytes(chat));
  EXPECT_TRUE(RunAndTake().empty());
  std::string log = Log();
  // The first and the last match differ only if the line stands in the log at least twice, once
  // from before the mute and once from after it.
  EXPECT_NE(log.find("[CHAT] Alice: hi?there\n"), log.rfind("[CHAT] Alice: hi?there\n"))
      << "the muted line is logged too";
}

// Leading spaces are skipped and the line is cut at the next space. Just that one space is
// removed, so "kick  5" leaves " 5" as its argument. The case of the command is kept.
TEST_F(ServerFamily, CommandLinesSplitIntoCommandAndArguments) {
  const struct {
    const char* line;
    const char* command;
    const char* arguments;
  } cases[] = {
      {"me waves", "me", "waves"},
      {"Me waves", "Me", "waves"},
      {"me", "me", ""},
      {"kick  5", "kick", " 5"},
      {"help", "help", ""},
      {"", "", ""},
      {"  lead x", "lead", "x"},
      {"word ", "word", ""},
      {"abcdefghijklmnopqrstuvwxyz0123456789 y", "abcdefghijklmnopqrstuvwxyz01234", "y"},
  };
  for (const auto& c : cases) {
    // The command buffer holds 31 characters and the terminator. In the last case the 36-character
    // word is cut to the 26 letters and 01234; the rest of it is dropped and does not slip into
    // the arguments, which are still y.
    char command[32], arguments[128];
    Net_SplitCommandLine(c.line, command, arguments);
    EXPECT_STREQ(command, c.command) << "line '" << c.line << "'";
    EXPECT_STREQ(arguments, c.arguments) << "line '" << c.line << "'";
  }
}

// Four lines go in and one message comes out: "me" without a text, "Me" with a capital and the
// unknown "dance" produce nothing.
TEST_F(ServerFamily, ActionsGoToAllInTheActionColour) {
  Join(1, "Alice");
  Join(2, "Bob");
  for (const char* line : {"me waves", "me", "Me waves", "dance"}) {
    CNetWriter command(MSG_SERVER, 32);
    command.String(line, 128);
    Deliver(1, Bytes(command));
  }
  std::vector<RecordingPeer::Sent> sent = RunAndTake();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].broadcast);
  // In a broadcast the target is the address to leave out. The unassigned address leaves out
  // nobody, so Alice sees her own action too.
  EXPECT_EQ(sent[0].target.systemAddress, UNASSIGNED_SYSTEM_ADDRESS);
  CNetReader reader = sent[0].Reader();
  reader.SkipBytes(2);
  char text[128];
  reader.String(text, sizeof text);
  EXPECT_STREQ(text, "* Alice waves");
  EXPECT_EQ(reader.U8(), 238);
  EXPECT_EQ(reader.U8(), 130);
  EXPECT_EQ(reader.U8(), 238);
  EXPECT_EQ(Log().find("waves"), std::string::npos) << "commands are not logged";
}

// Covers a connection that never joined, a lost player and a crash report. In each case the others
// get one part message, the record is removed and the log names the reason.
TEST_F(ServerFamily, DeparturesTellTheOthersWithTheirReason) {
  Join(1, "Alice");
  Notice(2, ID_NEW_INCOMING_CONNECTION);  // connected, never joined
  Run();
  Join(3, "Carol");
  Join(4, "Dave");
  // Acceptance alone does not set m_bJoined; this report does. The crash report counts only after
  // it, as the check with Alice near the end shows.
  Deliver(4, {127, 13});  // Dave reports that he joined
  RunAndTake();
  ASSERT_TRUE(Pool_GetPlayer(4)->m_bJoined);
  const struct {
    uint8_t slot;
    std::vector<unsigned char> bytes;
    uint8_t reason;
    const char* log;
  } cases[] = {
      {2, {ID_DISCONNECTION_NOTIFICATION}, PARTREASON_DISCONNECTED, "[CONNECTION] Closed [10.0.0.3] | Index [2]"},
      {3, {ID_CONNECTION_LOST}, PARTREASON_TIMEOUT, "[CONNECTION] Lost [10.0.0.4] | Index [3]"},
      {4, {127, 15}, PARTREASON_CRASHED, "[CONNECTION] Crashed [10.0.0.5] | Index [4]"},
  };
  for (const auto& c : cases) {
    Deliver(c.slot, c.bytes);
    std::vector<RecordingPeer::Sent> sent = RunAndTake();
    ASSERT_EQ(sent.size(), 1u) << "slot " << (int)c.slot;
    EXPECT_EQ(sent[0].SubId(), 14);
    EXPECT_TRUE(sent[0].broadcast);
    // The departed player's address is the one left out of the broadcast.
    EXPECT_EQ(sent[0].target.systemAddress, Address(c.slot));
    // 127, 14, compressed id, compressed reason: byte-exact.
    CNetWriter expected(MSG_SERVER, 14);
    expected.CompressedU8(c.slot);
    expected.CompressedU8(c.reason);
    EXPECT_EQ(sent[0].bytes, Bytes(expected)) << "slot " << (int)c.slot;
    EXPECT_EQ(Pool_GetPlayer(c.slot), nullptr);
    EXPECT_NE(Log().find(c.log), std::string::npos) << Log();
  }
  std::vector<RecordingPeer::Closed> closed = m_peer.TakeClosed();
  // Of the three departures only the crash is closed by the server. The other two began with the
  // peer's own notice that the connection was gone.
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_FALSE(closed[0].notify) << "a crash closes without notification";

  // A crash report from a player who has not joined does nothing.
  Deliver(1, {127, 15});
  EXPECT_TRUE(RunAndTake().empty());
  EXPECT_NE(Pool_GetPlayer(1), nullptr);
  // A second close notice for the emptied slot does nothing.
  Notice(2, ID_DISCONNECTION_NOTIFICATION);
  EXPECT_TRUE(RunAndTake().empty());
}

TEST_F(ServerFamily, HeartbeatAndPingListOnTheirIntervals) {
  // The first turn (at 1000 ms) sends the heartbeat; the ping list goes to
  // nobody, as nobody is connected.
  Net_ProcessPackets();
  // Taken straight from the peer, as RunAndTake would filter out the very messages this test is
  // about.
  std::vector<RecordingPeer::Sent> first = m_peer.TakeSent();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].SubId(), 3);
  EXPECT_EQ(first[0].bytes[0], 27);
  EXPECT_TRUE(first[0].broadcast);
  EXPECT_EQ(first[0].priority, LOW_PRIORITY);
  Join(1, "Alice");
  Join(2, "Bob");
  // Sub-id 7 with a set bit puts Bob in ping-list mode; Alice stays outside it for comparison.
  CNetWriter mode(MSG_SERVER, 7);
  mode.Bit(true);
  Deliver(2, Bytes(mode));
  RunAndTake();
  auto pingLists = [&](std::vector<RecordingPeer::Sent> sent, uint8_t slot) {
    int n = 0;
    for (auto& s : sent)
      if (s.SubId() == 7 && s.target.systemAddress == Address(slot)) n++;
    return n;
  };
  // 1001 ms later: only Bob, in ping-list mode, gets the list of both.
  core_test::FakeNowUS() += 1001000;
  Net_ProcessPackets();
  std::vector<RecordingPeer::Sent> second = m_peer.TakeSent();
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].target.systemAddress, Address(2));
  EXPECT_EQ(second[0].reliability, RELIABLE);
  CNetReader r = second[0].Reader();
  r.SkipBytes(11);
  // The entries are pairs of player index and ping, Alice's first and then Bob's, both with the
  // recording peer's ping of 42.
  EXPECT_EQ(r.CompressedU8(), 1);
  EXPECT_EQ(r.CompactU16(), 42);
  EXPECT_EQ(r.CompressedU8(), 2);
  EXPECT_EQ(r.CompactU16(), 42);
  // The bits read so far must equal the bits sent, so nothing follows the second pair. A reader
  // finds the end of the list by the end of the message.
  EXPECT_EQ(second[0].bytes.size() * 8 - r.BitsLeft(), second[0].bits) << "no count: the list ends with the message";
  // The ping is stored in Alice's record even though no list went to her in this turn.
  EXPECT_EQ(Pool_GetPlayer(1)->m_sPing, 42);
  // Over the next ten intervals Alice gets one (sequenced), Bob every one.
  int alice = 0, bob = 0, heartbeats = 0;
  for (int i = 0; i < 10; i++) {
    // The turns fall at 3002 ms, 4003 ms and so on up to 12011 ms. The heartbeat sent at 1000 ms
    // is due again from 11000 ms, which the ninth turn at 11010 ms is the first to reach, so the
    // loop sees exactly one.
    core_test::FakeNowUS() += 1001000;
    Net_ProcessPackets();
    std::vector<RecordingPeer::Sent> sent = m_peer.TakeSent();
    for (auto& s : sent) {
      if (s.SubId() == 3) heartbeats++;
      if (s.SubId() == 7 && s.target.systemAddress == Address(1)) { EXPECT_EQ(s.reliability, RELIABLE_SEQUENCED); }
    }
    alice += pingLists(sent, 1);
    bob += pingLists(sent, 2);
  }
  EXPECT_EQ(alice, 1);
  EXPECT_EQ(bob, 10);
  EXPECT_EQ(heartbeats, 1) << "one heartbeat every 10 s";
}

TEST_F(ServerFamily, SettingsMessagesAreByteExact) {
  Net_SendSyncRadius(300);
  Net_SendFriendlyFire(true);
  Net_SendIslands(3);
  std::vector<RecordingPeer::Sent> sent = m_peer.TakeSent();
  ASSERT_EQ(sent.size(), 3u);
  RakNet::BitStream radius(sent[0].bytes.data(), (unsigned)sent[0].bytes.size(), false);
  // Family 127, sub-id 41, a 0 bit, then 300 in full with the low byte first: 0x2C and 0x01. That
  // makes 33 bits in five bytes, so the padding after the last bit is cut off before comparing.
  EXPECT_EQ(net_test::Bits(radius).substr(0, sent[0].bits),
            "01111111"
            "00101001"
            "0"
            "00101100"
            "00000001");
  EXPECT_EQ(sent[1].bits, 17u);
  // The single flag is the 17th bit and so the top bit of the third byte, which gives 0x80 when it
  // is set.
  EXPECT_EQ(sent[1].bytes[2], 0x80);
  EXPECT_EQ(sent[1].priority, MEDIUM_PRIORITY);
  EXPECT_EQ(sent[2].bytes, (std::vector<unsigned char>{127, 38, 3}));
  for (auto& s : sent) EXPECT_TRUE(s.broadcast);

  // Weapon data and a spawn screen: nothing without their record.
  Net_SendWeaponData(255, 12);
  Net_SendWeaponData(7, 0);
  Net_SendSpawnScreen(150);
  Net_SendSpawnScreen(3);
  EXPECT_EQ(m_peer.SentCount(), 0u);
  CSpawnScreen* screen = Pool_NewSpawnScreen();
  ASSERT_NE(screen, nullptr);
  Net_SendSpawnScreen(screen->GetID());
  sent = m_peer.TakeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].channel, 2);
  CNetReader r = sent[0].Reader();
  r.SkipBytes(2);
  EXPECT_EQ(r.CompressedU8(), screen->GetID());
  EXPECT_NEAR(r.Vector().x, screen->m_vecPosition.x, 0.1f);
  EXPECT_FLOAT_EQ(r.F32(), screen->m_fAngle);
  // TearDown deletes players only, so the test removes its own screen.
  Pool_DeleteSpawnScreen(screen);
}

// Three threads keep sending while this one swaps the peer a thousand times. It relies on
// Net_SetPeerForTesting not returning while a send still uses the old peer.
TEST_F(ServerFamily, SendsFromSeveralThreadsWhileThePeerIsReplaced) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 3; t++) {
    senders.emplace_back([&stop] {
      while (!stop) {
        Net_SendMessageToAll("tick", Colour(1, 2, 3));
        std::this_thread::yield();
      }
    });
  }
  // Each replaced peer is destroyed at once: a send still inside it would be
  // a use after free.
  for (int i = 0; i < 1000; i++) {
    RecordingPeer* peer = new RecordingPeer();
    Net_SetPeerForTesting(peer);
    std::this_thread::yield();
    Net_SetPeerForTesting(nullptr);
    delete peer;
  }
  // The senders are joined before m_peer goes back in, so none of their messages reaches it from
  // here on. They also hold a reference to stop, so they must end before this function does.
  stop = true;
  for (auto& t : senders) t.join();
  Net_SetPeerForTesting(&m_peer);
}

}  // namespace

namespace {

// The text messages scripts show, each read back field by field with its
// sub-id, recipients and send parameters; nothing may follow the last field.
TEST_F(ServerFamily, TextMessagesCarryTheirFieldsToTheirRecipients) {
  CPlayerPool* alice = Join(1, "Alice");
  ASSERT_NE(alice, nullptr);
  m_peer.TakeSent();
  // Kind tells which fields follow the text, and NONE means that the message ends after its
  // sub-id. Target tells who gets it and so how the address is to be read.
  enum Kind { COLOURED, PAGER, TIMED, NONE };
  enum Target { ALL, ONE, ALL_BUT };
  const struct {
    const char* what;
    std::function<void()> send;
    uint8_t subId;
    Kind kind;
    Target target;
  } cases[] = {
      {"message to all", [] { Net_SendMessageToAll("hi", Colour(300, 2, 3)); }, 31, COLOURED, ALL},
      {"message to one", [=] { Net_SendMessageToPlayer(alice, "hi", Colour(300, 2, 3)); }, 31, COLOURED, ONE},
      {"message to the others", [=] { Net_SendMessageToAllExcept(alice, "hi", Colour(300, 2, 3)); }, 31, COLOURED,
       ALL_BUT},
      {"pager to all", [] { Net_SendPagerMessageToAll("hi", 7, 300, 65535); }, 33, PAGER, ALL},
      {"pager to one", [=] { Net_SendPagerMessageToPlayer(alice, "hi", 7, 300, 65535); }, 33, PAGER, ONE},
      {"small to all", [] { Net_SendSmallMessageToAll("hi", 70000, 4); }, 34, TIMED, ALL},
      {"small to one", [=] { Net_SendSmallMessageToPlayer(alice, "hi", 70000, 4); }, 34, TIMED, ONE},
      {"big to all", [] { Net_SendBigMessageToAll("hi", 70000, 4); }, 35, TIMED, ALL},
      {"big to one", [=] { Net_SendBigMessageToPlayer(alice, "hi", 70000, 4); }, 35, TIMED, ONE},
      {"clear all", [] { Net_SendClearMessagesToAll(); }, 36, NONE, ALL},
      {"clear one", [=] { Net_SendClearMessagesToPlayer(alice); }, 36, NONE, ONE},
  };
  for (const auto& c : cases) {
    // The functions are called directly, without a turn of the packet loop, so no periodic message
    // can mix in and the plain TakeSent is enough.
    c.send();
    std::vector<RecordingPeer::Sent> sent = m_peer.TakeSent();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    const RecordingPeer::Sent& s = sent[0];
    EXPECT_EQ(s.Family(), MSG_SERVER) << c.what;
    EXPECT_EQ(s.SubId(), c.subId) << c.what;
    EXPECT_EQ(s.priority, HIGH_PRIORITY) << c.what;
    EXPECT_EQ(s.reliability, RELIABLE) << c.what;
    EXPECT_EQ(s.channel, 0) << c.what;
    EXPECT_EQ(s.broadcast, c.target != ONE) << c.what;
    // The same address has two meanings: for ONE it is the recipient, for ALL_BUT the player the
    // broadcast leaves out.
    if (c.target != ALL)
      EXPECT_EQ(s.target.systemAddress, Address(1)) << c.what;
    else
      EXPECT_EQ(s.target.systemAddress, UNASSIGNED_SYSTEM_ADDRESS) << c.what;
    CNetReader r = s.Reader();
    r.SkipBytes(2);
    if (c.kind != NONE) {
      char text[128];
      r.String(text, sizeof text);
      EXPECT_STREQ(text, "hi") << c.what;
    }
    if (c.kind == COLOURED) {
      // 300 is 0x12C, so 44 is sent.
      EXPECT_EQ(r.U8(), 300 & 0xff) << c.what;  // the low 8 bits of each component
      EXPECT_EQ(r.U8(), 2) << c.what;
      EXPECT_EQ(r.U8(), 3) << c.what;
    } else if (c.kind == PAGER) {
      EXPECT_EQ(r.CompactU16(), 7) << c.what;
      EXPECT_EQ(r.CompactU16(), 300) << c.what;
      EXPECT_EQ(r.CompactU16(), 65535) << c.what;
    } else if (c.kind == TIMED) {
      // 70000 is above 65535, so the value would not survive a field of 16 bits.
      EXPECT_EQ(r.CompactU32(), 70000u) << c.what;
      EXPECT_EQ(r.CompactU16(), 4) << c.what;
    }
    EXPECT_TRUE(r.IsComplete()) << c.what;
    // Messages travel in whole bytes, so up to seven padding bits may be left. Eight or more would
    // mean another field.
    EXPECT_LT(r.BitsLeft(), 8u) << c.what << ": bits beyond the last field";
  }
  // Without the player record the one-player forms send nothing.
  Net_SendMessageToPlayer(nullptr, "hi", Colour(1, 2, 3));
  Net_SendPagerMessageToPlayer(nullptr, "hi", 1, 2, 3);
  Net_SendSmallMessageToPlayer(nullptr, "hi", 1, 2);
  Net_SendBigMessageToPlayer(nullptr, "hi", 1, 2);
  Net_SendClearMessagesToPlayer(nullptr);
  // The record was emptied by the last TakeSent above, so zero means that none of the five calls
  // sent anything, not even a broadcast.
  EXPECT_EQ(m_peer.SentCount(), 0u);
}

}  // namespace

namespace {

// A nickname of 63 characters passes the checks but is too long to be a
// name: the record keeps its default name, and the ban check uses that.
TEST_F(ServerFamily, ANicknameTooLongForANameKeepsTheDefault) {
  JoinRequest request;
  // Together with its terminator the name just fills the 64 bytes that Encode allows for it.
  request.name = std::string(63, 'x');
  Notice(4, ID_NEW_INCOMING_CONNECTION);
  Deliver(4, Encode(request));
  std::vector<RecordingPeer::Sent> sent = RunAndTake();
  CPlayerPool* player = Pool_GetPlayer(4);
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(Net_IsAccepted(player));
  // This is the default name that the refusal test sees rejected when a client asks for it. Here
  // the client asked for something else, so the record may keep it.
  EXPECT_STREQ(player->GetName(), "Player");
  EXPECT_EQ(std::string(player->m_szColouredName), request.name);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0].SubId(), 4);  // server information, not a refusal

  // The ban names "Player", which the client never sends. It matches because the new record has
  // kept its default name, and so the second request is refused as banned.
  Ban_AddPlayer("1.2.3.4", "0", "Player", BANTYPE_NAME);
  Notice(5, ID_NEW_INCOMING_CONNECTION);
  request.qnid = "QN-OTHER";
  Deliver(5, Encode(request));
  sent = RunAndTake();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].SubId(), 2);
  CNetReader r = sent[0].Reader();
  r.SkipBytes(2);
  EXPECT_EQ(r.CompressedU8(), JOINFAIL_BANNED);
}

}  // namespace
