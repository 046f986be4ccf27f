// Start-up, the worker threads and shutdown. The process ends in one place:
// main returns once the console reader sees the running flag clear, and the
// exit handler Server_Shutdown waits for the worker threads to leave before it
// frees anything.
#include "core/server.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include "RakSleep.h"
#include "RakThread.h"

#include "core/ban_list.h"
#include "core/console.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/util_string.h"
#include "net/downloads.h"
#include "net/masterlist.h"
#include "net/network.h"
#include "net/streamer.h"
#include "script/events.h"
#include "script/packages.h"
#include "script/sockets.h"
#include "script/timers.h"
#include "world/bridge.h"
#include "world/car_colours.h"
#include "world/content.h"
#include "world/handling_data.h"
#include "world/pools.h"
#include "world/resource_files.h"
#include "world/surface_data.h"
#include "world/weapon_data.h"
#include "world/world_clock.h"

std::atomic<uint8_t> g_bRunning{1};
std::atomic<uint8_t> g_bReloadScripts{0};
uint8_t g_bNoInput = 0;
uint8_t g_ucCmdMaxPlayers = 128;
uint16_t g_usCmdPort = 0;
char g_szCmdBindAddress[16];
char g_szCmdAppendName[32];
char g_szConfigPath[260];
char** g_ppArgv = nullptr;

namespace {

std::mutex g_consoleLineMutex;
char g_szConsoleLine[256];

// Worker threads are started detached through the network library's thread
// start-up; each clears its flag as its very last step, and shutdown waits
// for both flags before it frees anything.
std::atomic<bool> g_bMainLoopActive{false};
std::atomic<bool> g_bStreamerActive{false};
// The flag of the worker thread this is, on a worker thread.
thread_local const std::atomic<bool>* t_pOwnActiveFlag = nullptr;

// Set by start-up; Server_Shutdown runs once for each start-up.
bool g_bShutdownPending = false;

// Stop signals received; the first asks for the normal shutdown, a second
// ends the process at once. Lock-free, so the handler may touch it.
std::atomic<int> g_iStopSignals{0};

ServerThreadStarter g_pThreadStarter = nullptr;

// A -maxplayers value outside the pool's range, reported once the logs run.
const char* g_szCmdMaxPlayersOutOfRange = nullptr;

void OnStopSignal(int signalNumber) {
  if (g_iStopSignals.fetch_add(1) > 0) {
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    return;
  }
  g_bRunning = 0;
}

uint8_t ClampToPlayerSlots(long long value) {
  if (value < 0) return 0;
  return (uint8_t)(value > SERVER_PLAYER_SLOTS ? SERVER_PLAYER_SLOTS : value);
}

bool StartThread(std::atomic<bool>* active, void* (*body)(void*)) {
  active->store(true);
  int result = g_pThreadStarter ? g_pThreadStarter(body, nullptr) : RakNet::RakThread::Create(body, nullptr);
  if (result == 0) return true;
  active->store(false);
  return false;
}

void ReportThreadFailure(const char* name) {
  Log_Print("WARNING", 2, "The %s thread could not be started; the server stops.", name);
  Log_WriteServerLog("The %s thread could not be started; the server stops.", 3, name);
}

// Waits until a worker thread has left its body; a worker that runs the
// shutdown itself (an exit from inside it) does not wait for itself.
void WaitForThread(const std::atomic<bool>& active) {
  while (active.load() && t_pOwnActiveFlag != &active) RakSleep(1);
}

// A decimal number from the command line; text that is not a number reads
// as 0, and the caller keeps only the low bits it stores.
long long ReadCommandLineNumber(const char* text) { return strtoll(text, nullptr, 10); }

void ShutdownAtExit() { Server_Shutdown(); }

}  // namespace

void Server_SetConsoleLine(const char* line) {
  std::lock_guard<std::mutex> lock(g_consoleLineMutex);
  Util_StrCopy(g_szConsoleLine, line, sizeof g_szConsoleLine);
}

bool Server_TakeConsoleLine(char* out) {
  std::lock_guard<std::mutex> lock(g_consoleLineMutex);
  if (g_szConsoleLine[0] == '\0') return false;
  memcpy(out, g_szConsoleLine, sizeof g_szConsoleLine);
  g_szConsoleLine[0] = '\0';
  return true;
}

bool Server_HasConsoleLine() {
  std::lock_guard<std::mutex> lock(g_consoleLineMutex);
  return g_szConsoleLine[0] != '\0';
}

void Server_ParseCommandLine(int argc, char** argv) {
  g_ucCmdMaxPlayers = 128;
  g_szCmdMaxPlayersOutOfRange = nullptr;
  g_usCmdPort = 0;
  g_szCmdBindAddress[0] = '\0';
  g_ppArgv = argv;
  for (int i = 1; i < argc; ++i) {
    const char* word = argv[i];
    bool hasValue = i + 1 < argc;
    if (Util_StrEqual(word, "-noinput")) {
      g_bNoInput = 1;
    } else if (Util_StrEqual(word, "-maxplayers")) {
      if (hasValue) {
        const char* text = argv[++i];
        long long value = ReadCommandLineNumber(text);
        g_ucCmdMaxPlayers = ClampToPlayerSlots(value);
        g_szCmdMaxPlayersOutOfRange = value != g_ucCmdMaxPlayers ? text : nullptr;
      }
    } else if (Util_StrEqual(word, "-port")) {
      if (hasValue) g_usCmdPort = (uint16_t)ReadCommandLineNumber(argv[++i]);
    } else if (Util_StrEqual(word, "-bindip")) {
      if (hasValue) Util_StrCopy(g_szCmdBindAddress, argv[++i], sizeof g_szCmdBindAddress);
    } else if (Util_StrEqual(word, "-appendname")) {
      if (hasValue) Util_StrCopy(g_szCmdAppendName, argv[++i], sizeof g_szCmdAppendName);
    } else {
      Util_StrCopy(g_szConfigPath, word, sizeof g_szConfigPath);
    }
  }
}

uint8_t Server_ClampPlayerLimit(const char* source, const char* text) {
  long long value = ReadCommandLineNumber(text);
  uint8_t limit = ClampToPlayerSlots(value);
  if (value != limit) {
    Log_Print("WARNING", 2, "%s %s is out of range (0 to %lld); the player limit is %d.", source, text,
              SERVER_PLAYER_SLOTS, limit);
    Log_WriteServerLog("%s %s is out of range (0 to %lld); the player limit is %d.", 3, source, text,
                       SERVER_PLAYER_SLOTS, limit);
  }
  return limit;
}

void Server_InstallSignalHandlers() {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void Server_StartUp() {
  // A stop signal that came before start-up is not forgotten.
  g_bRunning = g_iStopSignals.load() == 0 ? 1 : 0;
  mkdir("./Logs", 0744);
  Util_StrCopy(g_szServerLogPath, "./Logs/ServerLog.log", sizeof g_szServerLogPath);
  Util_StrCopy(g_szScriptLogPath, "./Logs/ScriptLog.log", sizeof g_szScriptLogPath);
  Log_Start();
  if (g_szCmdMaxPlayersOutOfRange) Server_ClampPlayerLimit("-maxplayers", g_szCmdMaxPlayersOutOfRange);

  if (g_szConfigPath[0] == '\0') Util_StrCopy(g_szConfigPath, "./server.conf", sizeof g_szConfigPath);
  if (FILE* config = fopen(g_szConfigPath, "r")) {
    fclose(config);
  } else {
    Log_Print("WARNING", 2, "Config file not found (%s), Starting with default options...", g_szConfigPath);
    Log_WriteServerLog("Config file not found (%s), Starting with default options...", 3, g_szConfigPath);
    RakSleep(1000);
  }

  static bool registeredAtExit = false;
  if (!registeredAtExit) registeredAtExit = atexit(ShutdownAtExit) == 0;
  g_bShutdownPending = true;
  srand((unsigned int)time(nullptr));

  Console_RegisterCommands();
  CServerSettings& settings = g_ServerSettings;
  if (g_usCmdPort != 0) settings.m_usPort = g_usCmdPort;
  if (g_szCmdBindAddress[0])
    Util_StrCopy(settings.m_szBindAddress, g_szCmdBindAddress, sizeof settings.m_szBindAddress);

  Ban_Load();
  Config_Open(g_szConfigPath);
  Config_ReadLines(0);
  Content_Load();
  Data_LoadCarColours();
  Data_LoadSurfaceData();
  Config_PrintSummary();

  if (g_ucCmdMaxPlayers < settings.m_ucMaxPlayers) settings.m_ucMaxPlayers = g_ucCmdMaxPlayers;
  World_ResetWeatherCycle();
  World_InitClock();
  if (settings.m_bTrains) Pool_CreateDefaultTrains();
}

bool Server_StartThreads() {
  const char* failed = nullptr;
  if (!StartThread(&g_bMainLoopActive, Server_MainLoopThread))
    failed = "main loop";
  else if (!StartThread(&g_bStreamerActive, Server_StreamerThread))
    failed = "streamer";
  if (!failed) return true;
  ReportThreadFailure(failed);
  g_bRunning = 0;  // a thread that did start leaves its loop
  return false;
}

void Server_SetThreadStarterForTesting(ServerThreadStarter starter) { g_pThreadStarter = starter; }

bool Server_WorkerThreadsActive() { return g_bMainLoopActive.load() || g_bStreamerActive.load(); }

void Server_RunConsoleReader() {
  // Bytes of a line still being typed; a line is handed over at its newline
  // or once it holds 255 characters, as a 256-byte line read would cut it.
  // The rest of a longer line is discarded up to its newline, with a
  // warning, so that it never runs as further commands.
  char pending[256];
  size_t used = 0;
  bool inputOpen = !g_bNoInput;
  bool discarding = false, warned = false;
  auto handOver = [&]() {
    pending[used] = '\0';
    // Wait until the main loop has taken the previous line, so that lines
    // that arrive together (pasted, piped) are all executed in order.
    while (g_bRunning && Server_HasConsoleLine()) RakSleep(1);
    if (g_bRunning) Server_SetConsoleLine(pending);
    used = 0;
  };
  while (g_bRunning) {
    if (!inputOpen) {
      RakSleep(100);
      continue;
    }
    pollfd input = {STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, 100);
    if (ready <= 0) continue;  // timeout (re-test the flag) or a signal
    char chunk[256];
    ssize_t count = read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // Standard input has ended: run on as with -noinput.
      if (used) handOver();
      inputOpen = false;
      continue;
    }
    for (ssize_t i = 0; i < count && g_bRunning; ++i) {
      char c = chunk[i];
      if (discarding) {
        if (c == '\n') {
          discarding = false;
        } else if (!warned && c != '\r') {
          Log_Print("WARNING", 2, "A console line is longer than %d characters; the rest of it is ignored.",
                    (int)sizeof pending - 1);
          Log_WriteServerLog("A console line is longer than %d characters; the rest of it is ignored.", 3,
                             (int)sizeof pending - 1);
          warned = true;
        }
        continue;
      }
      pending[used++] = c;
      if (c == '\n') {
        handOver();
      } else if (used == sizeof pending - 1) {
        handOver();
        discarding = true;
        warned = false;
      }
    }
  }
}

void Server_ReloadScripts() {
  Net_SendDownloadListToAll();
  Script_RemoveAllPackages();
  Content_LoadScripts();
}

void Server_MainLoopTurn() {
  Net_ProcessPackets();
  World_WeatherTick();
  World_ClockTick();
  World_CheckRespawns();
  World_BridgeTick();
  Timer_PulseAll();
  Socket_PulseAll();
  char line[256];
  if (Server_TakeConsoleLine(line)) Console_ExecuteLine(line, 1);
  if (g_bReloadScripts) {
    Server_ReloadScripts();
    g_bReloadScripts = 0;
  }
  Script_PulseModules();
}

void* Server_MainLoopThread(void*) {
  t_pOwnActiveFlag = &g_bMainLoopActive;
  Net_Startup();
  while (g_bRunning) {
    Server_MainLoopTurn();
    RakSleep(5);
  }
  // The first thread ends the process once it sees the flag clear.
  Net_Shutdown();
  g_bMainLoopActive = false;
  return nullptr;
}

void* Server_StreamerThread(void*) {
  t_pOwnActiveFlag = &g_bStreamerActive;
  while (g_bRunning) {
    Net_StreamTick();
    RakSleep(50);
  }
  g_bStreamerActive = false;
  return nullptr;
}

void Server_Shutdown() {
  if (!g_bShutdownPending) return;
  g_bShutdownPending = false;

  if (g_ServerSettings.m_bAnnounce) MasterList_Stop();
  g_bRunning = 0;
  // Nothing is freed while a worker thread may still use it.
  WaitForThread(g_bMainLoopActive);
  WaitForThread(g_bStreamerActive);

  Log_PrintSlow("*** Server shutting down... ***", 1, 25);
  Log_Stop();
  RakSleep(50);
  Ban_Free();
  Config_Close();
  // Also frees spawn classes and screens, custom colours, pickups, objects.
  Content_Unload();
  Data_FreeHandling();
  Pool_DeleteAllSounds();
  Pool_DeleteAllClientScripts();
  Pool_DeleteAllSprites();
  Pool_DeleteAllVehicles();
  Pool_DeleteAllTrains();
  Pool_DeleteAllCheckpoints();
  Pool_DeleteAllSpheres();
  Data_FreeWeapons();
  Pool_DeleteAllBlips();
  Pool_DeleteAllClientCheckpoints();
  Pool_DeleteAllClientSpheres();
  Pool_DeleteAllClientBlips();
  Pool_DeleteAllPlayers();
  Console_FreeCommands();
  RakSleep(50);
}

int Server_Run() {
  // On a failure the exit handler's shutdown waits for what did start.
  if (!Server_StartThreads()) return 1;
  Script_BeginEvent("onServerStart");
  Script_CallEvent();
  Server_RunConsoleReader();
  return 0;
}

int Server_Main(int argc, char** argv) {
  Server_InstallSignalHandlers();
  Server_ParseCommandLine(argc, argv);
  Server_StartUp();
  return Server_Run();
}
