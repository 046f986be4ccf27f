// Benchmark of raising one event (a program that prints figures, not a test):
// a player and an integer raised into 1 and 8 loaded scripts, whose handler
// returns at once or which have no handler for the event, as ns per event.
// With --one=SCRIPTS,handler|none it raises one batch of that case only,
// untimed, for instruction counts (callgrind --toggle-collect=RaiseBatch*).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "script/events.h"
#include "script/script.h"
#include "world/player.h"

namespace {

constexpr int EVENTS = 20000;

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

__attribute__((noinline)) void RaiseBatch(CPlayerPool* player, int events) {
  for (int i = 0; i < events; ++i) {
    Script_BeginEvent("onPlayerUpdate");
    Script_PushPlayer(player);
    Script_PushInteger(i);
    Script_CallEvent();
  }
}

std::vector<CScript*> LoadScripts(int count, bool handler) {
  Write(handler ? "with.nut" : "without.nut",
        handler ? "function onPlayerUpdate(player, i) {}\nfunction onPlayerChat(player, text) {}\n"
                : "function onPlayerChat(player, text) {}\n");
  std::vector<CScript*> scripts;
  for (int i = 0; i < count; ++i) scripts.push_back(Script_Create(handler ? "with.nut" : "without.nut"));
  return scripts;
}

void Unload(std::vector<CScript*>& scripts) {
  for (CScript* script : scripts) Script_Unload(script);
  scripts.clear();
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/event_bench_XXXXXX";
  std::string folder = mkdtemp(pattern);
  if (chdir(folder.c_str()) != 0) return 1;
  FILE* quiet = fopen("/dev/null", "w");
  Log_SetConsoleStreamForTesting(quiet);
  CPlayerPool* player = Pool_NewPlayerAt(0);

  if (argc > 1 && strncmp(argv[1], "--one=", 6) == 0) {
    int count = atoi(argv[1] + 6);
    bool handler = strstr(argv[1], "handler") != nullptr;
    std::vector<CScript*> scripts = LoadScripts(count, handler);
    RaiseBatch(player, EVENTS);
    printf("raised %d events into %d scripts %s a handler\n", EVENTS, count, handler ? "with" : "without");
    Unload(scripts);
  } else {
    for (int count : {1, 8}) {
      for (bool handler : {false, true}) {
        std::vector<CScript*> scripts = LoadScripts(count, handler);
        std::vector<double> ns;
        for (int run = 0; run < 9; ++run) {
          auto start = std::chrono::steady_clock::now();
          RaiseBatch(player, EVENTS);
          ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                       EVENTS);
        }
        std::sort(ns.begin(), ns.end());
        printf("%d script(s), %-10s best %8.0f ns/event  median %8.0f  worst %8.0f  (%zu runs of %d)\n", count,
               handler ? "handler" : "no handler", ns.front(), ns[ns.size() / 2], ns.back(), ns.size(), EVENTS);
        Unload(scripts);
      }
    }
  }

  Pool_DeletePlayer(player);
  Log_SetConsoleStreamForTesting(nullptr);
  fclose(quiet);
  std::filesystem::remove_all(folder);
  return 0;
}
