// The server's network code end to end: the real servercore with the real
// peer on loopback and test clients on the network library. Joins, every
// refusal (join codes, address ban, full server, password), chat both ways,
// a client that skips the join request, disconnect and time-out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ban_list.h"
#include "core/log.h"
#include "core/settings.h"
#include "GetTime.h"
#include "MessageIdentifiers.h"
#include "RakSleep.h"
#include "net/network.h"
#include "net/server_messages.h"
#include "script/packages.h"
#include "script/script.h"
#include "tests/core/core_test_support.h"
#include "tests/net/net_test_support.h"
#include "tools/testclient/test_client.h"
#include "world/player.h"
#include "world/pools.h"
#include "world/surface_data.h"
#include "world/handling_data.h"
#include "world/pickup.h"
#include "world/vehicle.h"

namespace {

// The real clock plus an offset the test may move forward, so a time-out
// needs no real waiting.
std::atomic<uint64_t> g_offsetUS{0};
RakNetTimeUS OffsetClock() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (RakNetTimeUS)ts.tv_sec * 1000000u + (RakNetTimeUS)ts.tv_nsec / 1000u + g_offsetUS.load();
}
void RealSleep(unsigned int ms) { usleep(ms * 1000u); }

class Loopback : public ::testing::Test {
 protected:
  void SetUp() override {
    RakNet::SetClockForTesting(OffsetClock, RealSleep);
    snprintf(g_szServerLogPath, sizeof g_szServerLogPath, "%s/ServerLog.log", m_folder.Path().c_str());
    g_iLogMinLevel = 1;
    Config_ResetSettings();
    g_ServerSettings.m_usPort = net_test::FreeUdpPort();
    g_ServerSettings.m_ucMaxPlayers = 8;
    Data_LoadSurfaceData();
    Ban_Load();
  }
  void TearDown() override {
    m_clients.clear();
    Pool_DeleteAllPlayers();
    Pool_DeleteAllVehicles();
    Pool_DeleteAllPickups();
    Net_Shutdown();
    Ban_Free();
    g_szServerLogPath[0] = '\0';
    g_iLogMinLevel = 7;
    RakNet::SetClockForTesting(nullptr, nullptr);
  }
  void StartServer() { ASSERT_EQ(Net_Startup(), 1); }

  CTestClient& Client(const std::string& name, std::function<void(CTestClient::Options&)> change = nullptr) {
    CTestClient::Options options;
    options.name = name;
    options.qnid = "QN-" + name;
    if (change) change(options);
    m_clients.emplace_back(new CTestClient(options));
    EXPECT_TRUE(m_clients.back()->Start("127.0.0.1", g_ServerSettings.m_usPort));
    return *m_clients.back();
  }
  // Runs the server's packet loop and every client until done() or 5 s.
  bool Pump(std::function<bool()> done, int ms = 5000) {
    uint64_t end = RakNet::GetTime() + (uint64_t)ms;
    while (RakNet::GetTime() < end) {
      Net_ProcessPackets();
      for (auto& c : m_clients) c->Poll();
      if (done()) return true;
      RakSleep(2);
    }
    return false;
  }
  std::string Log() { return core_test::ReadFile(g_szServerLogPath); }
  static bool Has(const std::vector<int>& v, int x) {
    for (int e : v)
      if (e == x) return true;
    return false;
  }

  core_test::ScratchFolder m_folder;
  core_test::ConsoleCapture m_console;
  std::vector<std::unique_ptr<CTestClient>> m_clients;
};

TEST_F(Loopback, JoinAndChatBothWays) {
  // A small world: two vehicles and a pickup, and the built-in handling.
  ASSERT_TRUE(Pool_NewVehicle() && Pool_NewVehicle() && Pool_NewPickup());
  Data_LoadDefaultHandling();
  StartServer();
  CTestClient& alice = Client("Alice");
  CTestClient& bob = Client("Bob");
  ASSERT_TRUE(
      Pump([&] { return alice.GetState() == CTestClient::ACCEPTED && bob.GetState() == CTestClient::ACCEPTED; }));
  EXPECT_EQ(alice.GetServerName(), "Unknown Server");
  // The five acceptance messages arrive (their priorities differ, so the
  // library may deliver them in another order than they were sent).
  ASSERT_TRUE(Pump([&] {
    for (int sub : {4, 6, 1, 16, 53})
      if (!Has(alice.GetServerSubIds(), sub)) return false;
    return true;
  }));
  EXPECT_NE(Log().find("Name [Alice] | QNID [QN-Alice]"), std::string::npos);
  // Every list comes, the handling list one message per record; a second
  // request in the same join is not answered.
  ASSERT_TRUE(Pump([&] { return alice.HasAllLists() && bob.HasAllLists(); }));
  EXPECT_EQ(alice.GetHandlingRecords(), (uint32_t)g_usDefaultHandlingCount);
  size_t replies = alice.GetServerSubIds().size();
  alice.RequestLists();
  Pump([] { return false; }, 300);
  for (size_t i = replies; i < alice.GetServerSubIds().size(); i++) {
    int sub = alice.GetServerSubIds()[i];
    EXPECT_TRUE(sub == 3 || sub == 7) << "sub-id " << sub << " answered twice";
  }

  alice.SendJoined();
  ASSERT_TRUE(Pump([&] { return Has(bob.GetJoinNotices(), alice.GetPlayerId()); }));

  alice.SendChat("hello\tthere");
  ASSERT_TRUE(Pump([&] { return !alice.GetChats().empty() && !bob.GetChats().empty(); }));
  EXPECT_EQ(bob.GetChats()[0].sender, alice.GetPlayerId());
  EXPECT_EQ(bob.GetChats()[0].text, "hello?there");
  EXPECT_NE(Log().find("[CHAT] Alice: hello?there"), std::string::npos);

  bob.SendCommand("me waves");
  ASSERT_TRUE(Pump([&] { return !alice.GetMessages().empty(); }));
  EXPECT_EQ(alice.GetMessages()[0], "* Bob waves");

  // And from the server to the clients.
  Net_SendMessageToAll("Server restarts soon", COLOUR_RED);
  ASSERT_TRUE(Pump([&] { return alice.GetMessages().size() == 2 && bob.GetMessages().size() == 2; }));
  EXPECT_EQ(bob.GetMessages()[1], "Server restarts soon");
}

TEST_F(Loopback, AScriptVetoStopsTheChatRelayAndTheActionLine) {
  // The real script host loads a game mode from the server folder.
  std::filesystem::copy(SERVER_TEST_DATA "/net", m_folder.Path(), std::filesystem::copy_options::recursive);
  CScriptPackage* package = Script_CreatePackage("veto");
  ASSERT_NE(package, nullptr);
  ASSERT_TRUE(Script_LoadPackage(package));
  StartServer();
  CTestClient& alice = Client("Alice");
  CTestClient& bob = Client("Bob");
  ASSERT_TRUE(
      Pump([&] { return alice.GetState() == CTestClient::ACCEPTED && bob.GetState() == CTestClient::ACCEPTED; }));
  // Vetoed lines first, then allowed ones: a vetoed line would arrive first.
  alice.SendChat("the secret plan");
  alice.SendCommand("me whispers a secret");
  alice.SendChat("hello");
  alice.SendCommand("me waves");
  ASSERT_TRUE(Pump([&] { return !bob.GetChats().empty() && !bob.GetMessages().empty(); }));
  Pump([] { return false; }, 200);
  ASSERT_EQ(bob.GetChats().size(), 1u);
  EXPECT_EQ(bob.GetChats()[0].text, "hello");
  ASSERT_EQ(bob.GetMessages().size(), 1u);
  EXPECT_EQ(bob.GetMessages()[0], "* Alice waves");
  ASSERT_EQ(alice.GetChats().size(), 1u);
  // A vetoed chat line is still logged.
  EXPECT_NE(Log().find("[CHAT] Alice: the secret plan"), std::string::npos);
  Script_RemoveAllPackages();
  Script_CollectUnloaded();
  EXPECT_EQ(Script_GetList().Count(), 0u);
}

TEST_F(Loopback, EveryRefusal) {
  StartServer();
  ASSERT_TRUE(Ban_AddPlayer("10.9.8.7", "0", "Mallory", BANTYPE_NAME));
  ASSERT_TRUE(Ban_AddPlayer("10.9.8.7", "QN-EVIL", "0", BANTYPE_QNID));
  CTestClient& first = Client("Alice");
  ASSERT_TRUE(Pump([&] { return first.GetState() == CTestClient::ACCEPTED; }));
  const struct {
    const char* what;
    std::function<void(CTestClient::Options&)> change;
    int code;
  } cases[] = {
      {"version", [](CTestClient::Options& o) { o.version[0] = 2; }, JOINFAIL_VER},
      {"build", [](CTestClient::Options& o) { o.version[2] = 17; }, JOINFAIL_BUILD},
      {"game", [](CTestClient::Options& o) { o.gameId = 3; }, JOINFAIL_GAME},
      {"network version", [](CTestClient::Options& o) { o.netVersion = 50; }, JOINFAIL_NETVERSION},
      {"no QNID", [](CTestClient::Options& o) { o.sendQNID = false; }, JOINFAIL_NOQNID},
      {"name in use", [](CTestClient::Options& o) { o.name = "Alice"; }, JOINFAIL_DUPNICK},
      {"banned name", [](CTestClient::Options& o) { o.name = "Mallory"; }, JOINFAIL_BANNED},
      {"banned id", [](CTestClient::Options& o) { o.qnid = "QN-EVIL"; }, JOINFAIL_BANNED},
  };
  for (const auto& c : cases) {
    CTestClient& client = Client("Newcomer", c.change);
    ASSERT_TRUE(Pump([&] { return client.GetState() == CTestClient::REFUSED; })) << c.what;
    EXPECT_EQ(client.GetRefusalCode(), c.code) << c.what;
    // The server closes the connection, and the record goes once the close
    // is reported.
    ASSERT_TRUE(Pump([&] { return Pool_GetPlayerCount() == 1; })) << c.what;
  }
  // The others hear of each refused connection's departure.
  EXPECT_TRUE(Pump([&] { return first.GetPartNotices().size() == 8u; }));
  EXPECT_EQ(first.GetState(), CTestClient::ACCEPTED);
}

TEST_F(Loopback, AddressBanFullServerAndPassword) {
  g_ServerSettings.m_ucMaxPlayers = 2;
  g_ServerSettings.m_bPassworded = 1;
  snprintf(g_ServerSettings.m_szPassword, sizeof g_ServerSettings.m_szPassword, "secret");
  StartServer();
  auto withPassword = [](CTestClient::Options& o) { o.password = "secret"; };
  CTestClient& alice = Client("Alice", withPassword);
  ASSERT_TRUE(Pump([&] { return alice.GetState() == CTestClient::ACCEPTED; }))
      << CTestClient::StateName(alice.GetState()) << " " << alice.GetFailureId();
  CTestClient& bob = Client("Bob", withPassword);
  ASSERT_TRUE(Pump([&] { return bob.GetState() == CTestClient::ACCEPTED; }));
  CTestClient& late = Client("Carol", withPassword);
  ASSERT_TRUE(Pump([&] { return late.GetState() == CTestClient::FAILED; }));
  EXPECT_EQ(late.GetFailureId(), ID_NO_FREE_INCOMING_CONNECTIONS);

  // A free slot again: now only the password stands in the way.
  bob.Stop();
  ASSERT_TRUE(Pump([&] { return Pool_GetPlayerCount() == 1; }));
  CTestClient& noPassword = Client("Eve");
  ASSERT_TRUE(Pump([&] { return noPassword.GetState() == CTestClient::FAILED; }));
  EXPECT_EQ(noPassword.GetFailureId(), ID_INVALID_PASSWORD);
  EXPECT_EQ(Log().find("secret"), std::string::npos);
  EXPECT_EQ(m_console.Take().find("secret"), std::string::npos);

  // An address ban reaches the running peer at once.
  Ban_Add("127.0.0.1", true);
  CTestClient& banned = Client("Dave", withPassword);
  ASSERT_TRUE(Pump([&] { return banned.GetState() == CTestClient::FAILED; }));
  EXPECT_EQ(banned.GetFailureId(), ID_CONNECTION_BANNED);
}

TEST_F(Loopback, NothingReachesAHandlerBeforeTheJoinRequest) {
  StartServer();
  CTestClient& watcher = Client("Watcher");
  CTestClient& sneak = Client("Sneak", [](CTestClient::Options& o) { o.autoJoin = false; });
  ASSERT_TRUE(Pump([&] {
    return watcher.GetState() == CTestClient::ACCEPTED && sneak.GetState() == CTestClient::CONNECTED &&
           Pool_GetPlayerCount() == 2;
  }));
  size_t before = sneak.GetServerSubIds().size();
  sneak.SendChat("spam");
  sneak.SendCommand("me spams");
  sneak.RequestLists();
  sneak.SendJoined();
  sneak.SendOnFootSync(Vector3(1, 2, 3), 100);
  sneak.SendRaw({127, 15});
  sneak.SendRaw({137, 0x80});
  // Give everything time to arrive and be dropped.
  Pump([] { return false; }, 400);
  EXPECT_TRUE(watcher.GetChats().empty());
  EXPECT_TRUE(watcher.GetMessages().empty());
  EXPECT_TRUE(watcher.GetJoinNotices().empty());
  EXPECT_TRUE(watcher.GetPartNotices().empty());
  EXPECT_EQ(Log().find("[CHAT]"), std::string::npos);
  // What the sneak got is only the periodic messages (heartbeat, ping list).
  for (size_t i = before; i < sneak.GetServerSubIds().size(); i++) {
    int sub = sneak.GetServerSubIds()[i];
    EXPECT_TRUE(sub == 3 || sub == 7) << "sub-id " << sub;
  }
  // It can still join.
  sneak.SendJoinRequest();
  ASSERT_TRUE(Pump([&] { return sneak.GetState() == CTestClient::ACCEPTED; }));
}

TEST_F(Loopback, DisconnectAndTimeOutTellTheOthers) {
  StartServer();
  CTestClient& stays = Client("Stays");
  CTestClient& leaves = Client("Leaves");
  CTestClient& vanishes = Client("Vanishes");
  ASSERT_TRUE(Pump([&] {
    return stays.GetState() == CTestClient::ACCEPTED && leaves.GetState() == CTestClient::ACCEPTED &&
           vanishes.GetState() == CTestClient::ACCEPTED;
  }));
  int leavesId = leaves.GetPlayerId(), vanishesId = vanishes.GetPlayerId();
  leaves.Stop();
  ASSERT_TRUE(Pump([&] { return Has(stays.GetPartNotices(), leavesId * 256 + PARTREASON_DISCONNECTED); }));
  EXPECT_NE(Log().find("[CONNECTION] Closed [127.0.0.1]"), std::string::npos);

  vanishes.Vanish();
  // Move the clock on in steps, so the live connection keeps talking while
  // the silent one times out.
  ASSERT_TRUE(Pump(
      [&] {
        g_offsetUS += 200000;
        return Has(stays.GetPartNotices(), vanishesId * 256 + PARTREASON_TIMEOUT);
      },
      60000));
  EXPECT_NE(Log().find("[CONNECTION] Lost [127.0.0.1]"), std::string::npos);
  EXPECT_EQ(stays.GetState(), CTestClient::ACCEPTED);
  EXPECT_EQ(Pool_GetPlayerCount(), 1u);
}

TEST_F(Loopback, APortInUseIsReportedAndARestartRecovers) {
  // Another program holds the game port on every address.
  int holder = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(g_ServerSettings.m_usPort);
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(Net_Startup(), 0);
  std::string expected = "Unable to start the network on port " + std::to_string(g_ServerSettings.m_usPort) +
                         " (all addresses); no client can connect.";
  EXPECT_NE(m_console.Take().find(expected), std::string::npos);
  EXPECT_NE(Log().find(expected), std::string::npos);
  close(holder);
  // The operator frees the port and restarts the network: clients get in.
  Net_Restart();
  CTestClient& alice = Client("Alice");
  ASSERT_TRUE(Pump([&] { return alice.GetState() == CTestClient::ACCEPTED; }));
}

TEST_F(Loopback, RestartWhileOtherThreadsSend) {
  StartServer();
  CTestClient& alice = Client("Alice");
  ASSERT_TRUE(Pump([&] { return alice.GetState() == CTestClient::ACCEPTED; }));
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 2; t++) {
    senders.emplace_back([&stop] {
      while (!stop) {
        Net_SendMessageToAll("from another thread", COLOUR_RED);
        std::this_thread::yield();
      }
    });
  }
  // A new port each time, as listen_port typed at run time does.
  for (int i = 0; i < 5; i++) {
    g_ServerSettings.m_usPort = net_test::FreeUdpPort();
    Net_Restart();
    EXPECT_TRUE(Net_IsRunning());
  }
  stop = true;
  for (auto& t : senders) t.join();
  // The old connections went with the old peer, and so did their players;
  // the new port takes new clients in the freed slots.
  EXPECT_EQ(Pool_GetPlayerCount(), 0u);
  CTestClient& bob = Client("Bob");
  ASSERT_TRUE(Pump([&] { return bob.GetState() == CTestClient::ACCEPTED; }));
}

}  // namespace

TEST_F(Loopback, AClientMessageTooLargeForAGameClientClosesItsConnection) {
  StartServer();
  CTestClient& stays = Client("Stays");
  CTestClient& flooder = Client("Flooder");
  ASSERT_TRUE(
      Pump([&] { return stays.GetState() == CTestClient::ACCEPTED && flooder.GetState() == CTestClient::ACCEPTED; }));
  // Game clients send small messages; 300 KB in one message is past what the
  // server lets a connection hold.
  std::vector<unsigned char> huge(300 * 1024, 0x41);
  huge[0] = 127;
  huge[1] = 8;
  flooder.SendRaw(huge);
  ASSERT_TRUE(Pump([&] { return Pool_GetPlayerCount() == 1u; }, 10000));
  EXPECT_EQ(stays.GetState(), CTestClient::ACCEPTED);
}
