// The command table, the line parser and the reading of server.conf.
#include "core/console.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "core/log.h"
#include "core/util_string.h"
#include "script/events.h"

CConsoleCommand* g_pConsoleCommands[MAX_CONSOLE_COMMANDS];
int g_iConsoleCommandCount = 0;

namespace {

FILE* g_pConfigFile = nullptr;
char g_szConfigFileName[260];

// Reads one line of the file, newline kept, into line (at most size - 1
// characters, terminated). The rest of a longer line is read past and
// *cut is set when it held more than a line end. False at the end of the
// file. A byte 0 inside a line ends the command there, as it ends the text.
bool ReadConfigLine(FILE* file, char* line, size_t size, bool* cut) {
  size_t used = 0;
  *cut = false;
  int c;
  while ((c = fgetc(file)) != EOF) {
    if (used + 1 < size) {
      line[used++] = (char)c;
    } else if (c != '\r' && c != '\n') {
      *cut = true;
    }
    if (c == '\n') break;
  }
  line[used] = '\0';
  return used > 0 || c != EOF;
}

}  // namespace

bool Console_RegisterCommand(const char* name, ConsoleCommandHandler handler, const char* help, uint8_t flag) {
  for (int i = 0; i < MAX_CONSOLE_COMMANDS; ++i) {
    if (g_pConsoleCommands[i]) continue;
    CConsoleCommand* command = new (std::nothrow) CConsoleCommand();
    if (!command) return false;
    command->handler = handler;
    Util_StrCopy(command->name, name, sizeof command->name);
    Util_StrCopy(command->help, help, sizeof command->help);
    command->flag = flag;
    g_pConsoleCommands[i] = command;
    ++g_iConsoleCommandCount;
    return true;
  }
  return false;
}

ConsoleCommandHandler Console_FindCommand(const char* word) {
  int seen = 0;
  for (int i = 0; i < MAX_CONSOLE_COMMANDS && seen < g_iConsoleCommandCount; ++i) {
    CConsoleCommand* command = g_pConsoleCommands[i];
    if (!command) continue;
    ++seen;
    if (Util_StrEqual(command->name, word)) return command->handler;
  }
  return nullptr;
}

void Console_FreeCommands() {
  for (int i = 0; i < MAX_CONSOLE_COMMANDS; ++i) {
    delete g_pConsoleCommands[i];
    g_pConsoleCommands[i] = nullptr;
  }
  g_iConsoleCommandCount = 0;
}

void Console_ExecuteLine(char* line, uint8_t runtime) {
  if (!line) return;
  while (*line == ' ' || *line == '\t') ++line;
  if (*line == '\0' || *line == '\n' || *line == '\r' || *line == '#') return;

  char* word = line;
  char* end = word;
  while (*end && *end != ' ' && *end != '\r' && *end != '\n') ++end;
  if (end - word > 32) return;

  char* arguments;
  if (*end == ' ') {
    *end = '\0';
    arguments = end + 1;
  } else {
    *end = '\0';
    arguments = end;  // the terminator: an empty argument text
  }

  int argc;
  if (*arguments == '\0' || *arguments == '\n' || *arguments == '\r') {
    *arguments = '\0';
    argc = 1;
  } else {
    argc = 2;
    char* p = arguments;
    for (; *p && *p != '\n' && *p != '\r'; ++p)
      if (*p == ' ') ++argc;
    *p = '\0';
  }

  if (ConsoleCommandHandler handler = Console_FindCommand(word)) {
    handler(argc, arguments, runtime);
    return;
  }
  Script_BeginEvent("onConsoleInput");
  Script_PushString(word);
  Script_PushString(arguments);
  Script_CallEvent();
}

void Config_Open(const char* path) {
  Config_Close();
  g_pConfigFile = fopen(path, "r");
  Util_StrCopy(g_szConfigFileName, path, sizeof g_szConfigFileName);
}

void Config_ReadLines(uint8_t runtime) {
  if (!g_pConfigFile) return;
  char line[255];
  int lineNumber = 0;
  bool cut = false;
  while (ReadConfigLine(g_pConfigFile, line, sizeof line, &cut)) {
    ++lineNumber;
    // A line longer than the buffer runs cut at 254 characters; its rest is
    // discarded, never run as further commands.
    if (cut) {
      Log_Print("WARNING", 2, "Line %d of %s is longer than %d characters; the rest of it is ignored.", lineNumber,
                g_szConfigFileName, (int)sizeof line - 1);
      Log_WriteServerLog("Line %d of %s is longer than %d characters; the rest of it is ignored.", 3, lineNumber,
                         g_szConfigFileName, (int)sizeof line - 1);
    }
    if (line[0] == '\0' || line[0] == '\n') continue;
    Console_ExecuteLine(line, runtime);
  }
}

void Config_Close() {
  if (g_pConfigFile) fclose(g_pConfigFile);
  g_pConfigFile = nullptr;
}
