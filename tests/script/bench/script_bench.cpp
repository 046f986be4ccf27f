// Benchmark of the script host (a program that prints figures, not a test):
// events dispatched to 10 loaded scripts with three arguments whose handlers
// return at once, as handler calls per second; the same with a player as
// one argument; and the cost of loading a 5,000-line script. Each figure is
// measured several times; best and spread are printed.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "script/events.h"
#include "script/packages.h"
#include "script/script.h"
#include "world/player.h"

namespace {

using Clock = std::chrono::steady_clock;

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before a script is loaded from it.
void Write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// For rates, where higher is better, so the best run is the last after sorting. The runs arrive by
// value and are sorted as a copy; there must be at least one.
void Report(const char* what, const char* unit, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  printf("%-48s best %12.0f %s   worst %12.0f   median %12.0f   (%zu runs)\n", what, runs.back(), unit, runs.front(),
         runs[runs.size() / 2], runs.size());
}

// For times, where lower is better, so best and worst swap ends compared with Report.
void ReportCost(const char* what, std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  printf("%-48s best %9.2f ms   worst %9.2f ms   median %9.2f ms   (%zu runs)\n", what, runs.front(), runs.back(),
         runs[runs.size() / 2], runs.size());
}

}  // namespace

int main() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/script_bench_XXXXXX";
  std::string folder = mkdtemp(pattern);
  if (chdir(folder.c_str()) != 0) return 1;
  // Log output goes to the null device, which keeps terminal writing out of the timings and log
  // lines out of the printed figures.
  FILE* quiet = fopen("/dev/null", "w");
  Log_SetConsoleStreamForTesting(quiet);

  const int scripts = 10;
  for (int i = 0; i < scripts; ++i) {
    std::string name = "bench" + std::to_string(i);
    Write("Scripts/" + name + "/Script.xml", "<script file=\"main.nut\"/>");
    Write("Scripts/" + name + "/main.nut", "function onBench(a, b, c) {}\nfunction onBenchPlayer(player, b, c) {}\n");
    CScriptPackage* package = Script_CreatePackage(name.c_str());
    if (!package || !Script_LoadPackage(package)) return 1;
  }
  CPlayerPool* player = Pool_NewPlayerAt(0);

  const int events = 100000;
  std::vector<double> plain, withPlayer;
  // Both kinds of event are measured in each round, so a slow spell of the machine tends to affect
  // both and not just one.
  for (int run = 0; run < 7; ++run) {
    Clock::time_point start = Clock::now();
    for (int i = 0; i < events; ++i) {
      Script_BeginEvent("onBench");
      Script_PushInteger(i);
      Script_PushString("some chat text");
      Script_PushFloat(1.5f);
      Script_CallEvent();
    }
    // Counts handler calls, not events: 100,000 events into 10 scripts make 1,000,000 calls,
    // divided by the seconds taken.
    plain.push_back(events * scripts / Seconds(start));
    start = Clock::now();
    for (int i = 0; i < events; ++i) {
      Script_BeginEvent("onBenchPlayer");
      Script_PushPlayer(player);
      Script_PushInteger(i);
      Script_PushString("some chat text");
      Script_CallEvent();
    }
    withPlayer.push_back(events * scripts / Seconds(start));
  }
  Report("handler calls/s, 10 scripts, int+string+float", "calls/s", plain);
  Report("handler calls/s, 10 scripts, player+int+string", "calls/s", withPlayer);
  Pool_DeletePlayer(player);
  // The ten packages are removed before the load measurement, so they are not there while the big
  // script is timed.
  Script_RemoveAllPackages();

  // A 5,000-line script: functions, tables, loops and expressions.
  std::string source;
  // Each pass writes five lines, so the step of 5 gives 1,000 functions in 5,000 lines. Naming
  // them by line number, f0 to f4995, keeps them distinct.
  for (int line = 0; line < 5000; line += 5) {
    std::string n = std::to_string(line);
    source += "function f" + n + "(a, b) {\n";
    source += "  local t = { x = a, y = b, name = \"f" + n + "\" };\n";
    source += "  for (local i = 0; i < 3; ++i) t.x += i * b;\n";
    source += "  return t.x + t.y;\n";
    source += "}\n";
  }
  Write("Scripts/big/main.nut", source);
  std::vector<double> loads;
  for (int run = 0; run < 9; ++run) {
    Clock::time_point start = Clock::now();
    CScript* script = Script_Create("Scripts/big/main.nut");
    // The time is taken before unloading, so only creation counts; the factor turns seconds into
    // milliseconds.
    loads.push_back(Seconds(start) * 1000.0);
    Script_Unload(script);
  }
  ReportCost("load of a 5,000-line script (VM, API, compile, run)", loads);

  // The log lets go of the stream before it is closed, so nothing is written to a closed file.
  Log_SetConsoleStreamForTesting(nullptr);
  fclose(quiet);
  std::filesystem::remove_all(folder);
  return 0;
}
