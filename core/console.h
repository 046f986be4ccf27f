// The console command interpreter, shared by server.conf (runtime flag 0:
// a command only stores its value) and typed console lines (runtime flag 1:
// it also applies the value at once). Unknown words go to the scripts as
// "onConsoleInput".
#ifndef CORE_CONSOLE_H
#define CORE_CONSOLE_H

#include <stdint.h>

typedef void (*ConsoleCommandHandler)(int argc, char* arguments, uint8_t runtime);

struct CConsoleCommand {
  ConsoleCommandHandler handler;
  char name[32];
  char help[256];
  uint8_t flag;
};

constexpr int MAX_CONSOLE_COMMANDS = 64;
extern CConsoleCommand* g_pConsoleCommands[MAX_CONSOLE_COMMANDS];
extern int g_iConsoleCommandCount;

bool Console_RegisterCommand(const char* name, ConsoleCommandHandler handler, const char* help, uint8_t flag);
// Registers the server's 45 commands in their fixed order.
void Console_RegisterCommands();
ConsoleCommandHandler Console_FindCommand(const char* word);
void Console_FreeCommands();
// Parses and executes one line; the buffer is modified in place.
void Console_ExecuteLine(char* line, uint8_t runtime);

// The configuration file: opened once, read once, kept open until shutdown.
void Config_Open(const char* path);
void Config_ReadLines(uint8_t runtime);
void Config_Close();

#endif
