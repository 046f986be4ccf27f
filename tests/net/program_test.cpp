// The server program itself on loopback: started as an operator starts it,
// it takes clients on its port, logs their join and chat, and stops on
// "quit" typed at its console.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "GetTime.h"
#include "RakSleep.h"
#include "tests/core/core_test_support.h"
#include "tests/net/net_test_support.h"
#include "tools/testclient/test_client.h"

namespace {

bool PumpUntil(CTestClient& a, CTestClient& b, bool (*done)(CTestClient&, CTestClient&)) {
  uint64_t end = RakNet::GetTime() + 10000;
  while (RakNet::GetTime() < end) {
    a.Poll();
    b.Poll();
    if (done(a, b)) return true;
    RakSleep(5);
  }
  return false;
}

TEST(ServerProgram, ClientsJoinAndChatOnItsPort) {
  char pattern[] = "/tmp/net_program_XXXXXX";
  std::string folder = mkdtemp(pattern);
  core_test::WriteFile(folder + "/server.conf", "max_players 4\nannounce off\nupdate off\n");
  uint16_t port = net_test::FreeUdpPort();
  std::string command = "cd '" + folder + "' && exec '" SERVER_BINARY_DIR "/server' -port " + std::to_string(port) +
                        " > console.txt 2>&1";
  FILE* console = popen(command.c_str(), "w");
  ASSERT_NE(console, nullptr);

  CTestClient::Options options;
  options.name = "Alice";
  CTestClient alice(options);
  options.name = "Bob";
  CTestClient bob(options);
  // The program needs a moment to open its port; the clients keep trying.
  ASSERT_TRUE(alice.Start("127.0.0.1", port));
  ASSERT_TRUE(bob.Start("127.0.0.1", port));
  EXPECT_TRUE(PumpUntil(alice, bob, [](CTestClient& a, CTestClient& b) {
    return a.GetState() == CTestClient::ACCEPTED && b.GetState() == CTestClient::ACCEPTED;
  }));
  alice.SendChat("hello from the program test");
  EXPECT_TRUE(PumpUntil(alice, bob, [](CTestClient&, CTestClient& b) { return !b.GetChats().empty(); }));
  bob.Stop();
  EXPECT_TRUE(PumpUntil(alice, bob, [](CTestClient& a, CTestClient&) { return !a.GetPartNotices().empty(); }));

  fputs("quit\n", console);
  fflush(console);
  EXPECT_EQ(pclose(console), 0);
  std::string log = core_test::ReadFile(folder + "/Logs/ServerLog.log");
  EXPECT_NE(log.find("[CONNECTION] Accepted [127.0.0.1]"), std::string::npos) << log;
  EXPECT_NE(log.find("Name [Alice]"), std::string::npos) << log;
  EXPECT_NE(log.find("[CHAT] Alice: hello from the program test"), std::string::npos) << log;
  EXPECT_NE(log.find("[CONNECTION] Closed [127.0.0.1]"), std::string::npos) << log;
  std::string cleanup = "rm -rf '" + folder + "'";
  EXPECT_EQ(system(cleanup.c_str()), 0);
}

}  // namespace
