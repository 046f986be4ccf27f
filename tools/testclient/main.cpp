// testclient: joins a server as one client you type for, or as N bots.
//   testclient [--host H] [--port P] [--name N] [--password W] [--qnid Q]
//              [--bots N [--hold S]] [--chat TEXT] [--seconds S] [--quiet]
// One client: lines typed are chat, lines starting with '/' are commands,
// "/quit" leaves. Bots: N clients join at once from this process; the time
// until all are accepted and until all have their lists is printed, then they
// stay for --hold seconds.
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "GetTime.h"
#include "RakSleep.h"
#include "tools/testclient/test_client.h"

namespace {

struct Arguments {
  std::string host = "127.0.0.1";
  int port = 2301;
  CTestClient::Options options;
  int bots = 0;
  std::string chat;
  double seconds = -1;
  double hold = 0;
};

bool Parse(int argc, char** argv, Arguments* a) {
  a->options.name = "Tester";
  a->options.quiet = false;
  for (int i = 1; i < argc; i++) {
    std::string word = argv[i];
    bool hasValue = i + 1 < argc;
    if (word == "--quiet")
      a->options.quiet = true;
    else if (!hasValue)
      return false;
    else if (word == "--host")
      a->host = argv[++i];
    else if (word == "--port")
      a->port = atoi(argv[++i]);
    else if (word == "--name")
      a->options.name = argv[++i];
    else if (word == "--password")
      a->options.password = argv[++i];
    else if (word == "--qnid")
      a->options.qnid = argv[++i];
    else if (word == "--bots")
      a->bots = atoi(argv[++i]);
    else if (word == "--chat")
      a->chat = argv[++i];
    else if (word == "--seconds")
      a->seconds = atof(argv[++i]);
    else if (word == "--hold")
      a->hold = atof(argv[++i]);
    else
      return false;
  }
  return a->port > 0 && a->port < 65536 && a->bots >= 0;
}

int RunBots(const Arguments& a) {
  std::vector<std::unique_ptr<CTestClient>> bots;
  uint64_t start = RakNet::GetTime();
  for (int i = 0; i < a.bots; i++) {
    CTestClient::Options options = a.options;
    options.name = a.options.name + std::to_string(i);
    options.qnid = "QN-BOT-" + std::to_string(i);
    options.quiet = true;
    // On loopback the bots come from many addresses, as players do.
    if (a.host.compare(0, 4, "127.") == 0)
      options.bindAddress = "127.0." + std::to_string(1 + i / 250) + "." + std::to_string(2 + i % 250);
    bots.emplace_back(new CTestClient(options));
    if (!bots.back()->Start(a.host.c_str(), (uint16_t)a.port)) {
      fprintf(stderr, "bot %d could not start\n", i);
      return 1;
    }
  }
  auto pollAll = [&] {
    for (auto& bot : bots) bot->Poll();
  };
  uint64_t limit = (uint64_t)((a.seconds > 0 ? a.seconds : 30) * 1000);
  uint64_t accepted = 0, listed = 0;
  while (RakNet::GetTime() - start < limit) {
    pollAll();
    int nAccepted = 0, nListed = 0, nDone = 0;
    for (auto& bot : bots) {
      CTestClient::State state = bot->GetState();
      nAccepted += state == CTestClient::ACCEPTED;
      nListed += bot->HasAllLists();
      nDone += state == CTestClient::REFUSED || state == CTestClient::FAILED || state == CTestClient::CLOSED;
    }
    uint64_t now = RakNet::GetTime() - start;
    if (!accepted && nAccepted == a.bots) accepted = now;
    if (!listed && nListed == a.bots) listed = now;
    if (listed) break;
    // Lists that do not come within 2 s of the last acceptance are not
    // answered by this server.
    if (accepted && now > accepted + 2000) break;
    if (nDone && nDone + nAccepted == a.bots) break;
    RakSleep(1);
  }
  int byState[CTestClient::CLOSED + 1] = {};
  for (auto& bot : bots) byState[bot->GetState()]++;
  printf("bots %d accepted %d", a.bots, byState[CTestClient::ACCEPTED]);
  for (int s = 0; s <= CTestClient::CLOSED; s++) {
    if (s != CTestClient::ACCEPTED && byState[s])
      printf(" %s %d", CTestClient::StateName((CTestClient::State)s), byState[s]);
  }
  if (accepted) printf(" all-accepted-ms %llu", (unsigned long long)accepted);
  printf(listed ? " all-lists-ms %llu" : " lists-not-answered", (unsigned long long)listed);
  printf("\n");
  fflush(stdout);
  // Stay connected for --hold seconds (memory can be read meanwhile).
  uint64_t holdUntil = RakNet::GetTime() + (uint64_t)(a.hold * 1000);
  while (RakNet::GetTime() < holdUntil) {
    pollAll();
    RakSleep(5);
  }
  return byState[CTestClient::ACCEPTED] == a.bots ? 0 : 1;
}

int RunOne(const Arguments& a) {
  CTestClient client(a.options);
  if (!client.Start(a.host.c_str(), (uint16_t)a.port)) {
    fprintf(stderr, "could not start the client\n");
    return 1;
  }
  uint64_t start = RakNet::GetTime();
  bool chatted = false, joined = false, inputOpen = true;
  uint64_t acceptedAt = 0;
  std::string pending;
  while (a.seconds < 0 || RakNet::GetTime() - start < (uint64_t)(a.seconds * 1000)) {
    client.Poll();
    CTestClient::State state = client.GetState();
    if (state == CTestClient::REFUSED || state == CTestClient::FAILED || state == CTestClient::CLOSED) {
      client.Poll();
      return state == CTestClient::CLOSED ? 0 : 2;
    }
    // Report the world loaded once the lists are in (or did not come in 2 s).
    if (state == CTestClient::ACCEPTED && !acceptedAt) acceptedAt = RakNet::GetTime();
    if (acceptedAt && !joined && (client.HasAllLists() || RakNet::GetTime() > acceptedAt + 2000)) {
      client.SendJoined();
      joined = true;
    }
    if (state == CTestClient::ACCEPTED && !chatted && !a.chat.empty()) {
      client.SendChat(a.chat.c_str());
      chatted = true;
    }
    if (inputOpen) {
      pollfd fd = {STDIN_FILENO, POLLIN, 0};
      if (poll(&fd, 1, 5) > 0) {
        char chunk[256];
        ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
          inputOpen = false;
          continue;
        }
        pending.append(chunk, (size_t)n);
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
          std::string line = pending.substr(0, end);
          pending.erase(0, end + 1);
          if (line == "/quit") return 0;
          if (!line.empty() && line[0] == '/')
            client.SendCommand(line.c_str() + 1);
          else if (!line.empty())
            client.SendChat(line.c_str());
        }
      }
    } else {
      RakSleep(5);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments a;
  if (!Parse(argc, argv, &a)) {
    fprintf(stderr,
            "usage: testclient [--host H] [--port P] [--name N] [--password W] [--qnid Q]\n"
            "                  [--bots N [--hold S]] [--chat TEXT] [--seconds S] [--quiet]\n");
    return 64;
  }
  return a.bots > 0 ? RunBots(a) : RunOne(a);
}
