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
#include "MessageIdentifiers.h"
#include "RakSleep.h"
#include "tests/core/core_test_support.h"
#include "tests/net/net_test_support.h"
#include "tools/testclient/test_client.h"

namespace {

// Until the program has opened its port (which takes longer on a loaded
// machine than one round of connection attempts), a client's attempt fails:
// it starts again.
void PollRetrying(CTestClient& client, uint16_t port) {
  client.Poll();
  if (client.GetState() == CTestClient::FAILED && client.GetFailureId() == ID_CONNECTION_ATTEMPT_FAILED)
    client.Start("127.0.0.1", port);
}

bool PumpUntil(CTestClient& a, CTestClient& b, uint16_t port, bool (*done)(CTestClient&, CTestClient&)) {
  uint64_t end = RakNet::GetTime() + 20000;
  while (RakNet::GetTime() < end) {
    PollRetrying(a, port);
    PollRetrying(b, port);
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
  ASSERT_TRUE(alice.Start("127.0.0.1", port));
  ASSERT_TRUE(bob.Start("127.0.0.1", port));
  EXPECT_TRUE(PumpUntil(alice, bob, port, [](CTestClient& a, CTestClient& b) {
    return a.GetState() == CTestClient::ACCEPTED && b.GetState() == CTestClient::ACCEPTED;
  }));
  alice.SendChat("hello from the program test");
  EXPECT_TRUE(PumpUntil(alice, bob, port, [](CTestClient&, CTestClient& b) { return !b.GetChats().empty(); }));
  bob.Stop();
  EXPECT_TRUE(PumpUntil(alice, bob, port, [](CTestClient& a, CTestClient&) { return !a.GetPartNotices().empty(); }));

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
