// The server program's process-wide state and its life: the command line,
// the start-up sequence, the main loop and streamer threads, the console
// reader on the first thread, and the shutdown that runs at process exit.
#ifndef CORE_SERVER_H
#define CORE_SERVER_H

#include <stdint.h>

#include <atomic>

// The player pool's size: the highest player limit there can be.
constexpr long long SERVER_PLAYER_SLOTS = 128;

// The server runs while this is non-zero; cleared by `quit`, by the updater
// before it restarts the program and by Server_Shutdown.
extern std::atomic<uint8_t> g_bRunning;
// Script reload request, served by the main loop.
extern std::atomic<uint8_t> g_bReloadScripts;
extern uint8_t g_bNoInput;
extern uint8_t g_ucCmdMaxPlayers;
extern uint16_t g_usCmdPort;
extern char g_szCmdBindAddress[16];
extern char g_szCmdAppendName[32];
extern char g_szConfigPath[260];
extern char** g_ppArgv;

// The console line slot (one line of at most 255 characters plus the
// terminator). The reader stores a line once the previous one has been
// taken; the main loop takes it whole, so a line never changes while it runs.
void Server_SetConsoleLine(const char* line);
// Copies the pending line into out (256 bytes) and empties the slot; false
// when no line is pending.
bool Server_TakeConsoleLine(char* out);
bool Server_HasConsoleLine();

// Reads the switches; any other word is the configuration path.
void Server_ParseCommandLine(int argc, char** argv);
// A player limit read from text (a decimal number) and clamped to
// 0..SERVER_PLAYER_SLOTS; a value outside is reported (console and server
// log) with the switch or command it was given to.
uint8_t Server_ClampPlayerLimit(const char* source, const char* text);
// SIGTERM and SIGINT ask the main loop to stop, so that the normal shutdown
// runs as after `quit`; a second signal ends the process at once.
void Server_InstallSignalHandlers();
// Start-up up to the worker threads: logs, configuration, bans, content,
// game data, the summary, the player limit, the clock and the trains.
void Server_StartUp();
// Starts the main loop thread, then the streamer thread (not when the main
// loop could not start). A failure is reported and clears the running flag,
// so that what did start stops again.
bool Server_StartThreads();
// Test seam: the routine that starts a detached worker thread (0 on
// success, as the network library's; null restores it).
typedef int (*ServerThreadStarter)(void* (*body)(void*), void* argument);
void Server_SetThreadStarterForTesting(ServerThreadStarter starter);
// True while the main loop or the streamer thread has not left its body.
bool Server_WorkerThreadsActive();
// Reads console lines until the running flag clears (sleeps with -noinput
// or once standard input has ended).
void Server_RunConsoleReader();
// One turn of the main loop, without its 5 ms sleep.
void Server_MainLoopTurn();
// Download manifest to all, all packages removed, the content's packages
// loaded again.
void Server_ReloadScripts();

void* Server_MainLoopThread(void*);
void* Server_StreamerThread(void*);
// Stops the worker threads and waits for them, then frees everything in order. Runs
// once per start-up (registered at process exit).
void Server_Shutdown();

// After start-up: the worker threads, "onServerStart", then the console
// reader. Returns the exit status: 0, or 1 when a worker thread could not
// start.
int Server_Run();
// The whole program: command line, start-up, then Server_Run.
int Server_Main(int argc, char** argv);

#endif
