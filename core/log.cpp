// Console printing and the two log files. Buffer limits: console messages
// are cut at 254 characters (253 for preformatted text), file messages at
// 1023 and file lines at 1279. Every console line is formatted whole and then
// written once under the console lock, and every file line likewise under the
// file lock, so that lines printed by several threads never mix.
#include "core/log.h"

#include <stdarg.h>
#include <string.h>

#include <mutex>
#include <string>

#include "RakSleep.h"

#include "core/util_string.h"

int g_iLogMinLevel = 7;
char g_szServerLogPath[260];
char g_szScriptLogPath[260];

namespace {

FILE* g_pConsoleStream = nullptr;
LogLocalTimeSource g_pLocalTimeSource = nullptr;
std::mutex g_consoleMutex;
std::mutex g_logFileMutex;

const char* const kLevelColours[9] = {
    "\033[0;1m",  "\033[37;22m", "\033[31;1m", "\033[32;1m",  "\033[34;1m",
    "\033[33;1m", "\033[36;1m",  "\033[34;1m", "\033[32;22m",
};

FILE* Console() { return g_pConsoleStream ? g_pConsoleStream : stdout; }

void LocalTime(struct tm* out) {
  if (g_pLocalTimeSource) {
    g_pLocalTimeSource(out);
    return;
  }
  time_t now = time(nullptr);
  localtime_r(&now, out);
}

// Formats into a console buffer (at most 254 characters).
void FormatConsole(char (&buffer)[255], const char* format, va_list args) {
  vsnprintf(buffer, sizeof buffer, format, args);
}

// Appends text to a line being built, cutting it at the line's end.
void Append(char* line, size_t size, size_t* used, const char* text) {
  while (*text && *used + 1 < size) line[(*used)++] = *text++;
  line[*used] = '\0';
}

// Writes a whole console text in one call under the console lock.
void WriteConsole(const char* text, size_t length) {
  std::lock_guard<std::mutex> lock(g_consoleMutex);
  FILE* out = Console();
  fwrite(text, 1, length, out);
  fflush(out);
}

// A tagged console line: "<colour>tag: <colour 0>message\n", written once.
void PrintTaggedLine(const char* tag, int level, const char* message) {
  char line[64 + 300 + 300];
  size_t used = 0;
  line[0] = '\0';
  Append(line, sizeof line, &used, Log_GetLevelColour(level));
  Append(line, sizeof line, &used, tag ? tag : "");
  Append(line, sizeof line, &used, ": ");
  Append(line, sizeof line, &used, Log_GetLevelColour(0));
  Append(line, sizeof line, &used, message);
  Append(line, sizeof line, &used, "\n");
  WriteConsole(line, used);
}

void WriteLine(const char* path, const char* tag, const char* format, int level, va_list args) {
  if (level < g_iLogMinLevel) return;
  char message[1024];
  vsnprintf(message, sizeof message, format, args);
  struct tm now;
  LocalTime(&now);
  char line[1280];
  if (tag)
    snprintf(line, sizeof line, "<%.2d/%.2d/%.2d - %.2d:%.2d:%.2d> [%s] %s\n", now.tm_mday, now.tm_mon + 1,
             now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec, tag, message);
  else
    snprintf(line, sizeof line, "<%.2d/%.2d/%.2d - %.2d:%.2d:%.2d> %s\n", now.tm_mday, now.tm_mon + 1,
             now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec, message);
  std::lock_guard<std::mutex> lock(g_logFileMutex);
  FILE* file = fopen(path, "a+");
  if (!file) return;  // a missing directory or no permission drops the line
  fputs(line, file);
  fclose(file);
}

}  // namespace

const char* Log_GetLevelColour(int level) {
  if (level < 0 || level > 8) level = 0;
  return kLevelColours[level];
}

void Log_Print(const char* tag, int level, const char* format, ...) {
  char message[255];
  va_list args;
  va_start(args, format);
  FormatConsole(message, format, args);
  va_end(args);
  PrintTaggedLine(tag, level, message);
}

void Log_PrintText(const char* tag, int level, const char* text) {
  char message[254];
  Util_StrCopy(message, text ? text : "", sizeof message);
  PrintTaggedLine(tag, level, message);
}

void Log_PrintSlow(const char* format, int level, unsigned int delayMs, ...) {
  char message[255];
  va_list args;
  va_start(args, delayMs);
  FormatConsole(message, format, args);
  va_end(args);
  // The console lock is held for the whole slow line, so that nothing is
  // printed into the middle of it.
  std::lock_guard<std::mutex> lock(g_consoleMutex);
  FILE* out = Console();
  const char* colour = Log_GetLevelColour(level);
  for (const char* p = message; *p; ++p) {
    fputs(colour, out);
    fputc(*p, out);
    fflush(out);  // a line-buffered terminal would otherwise show it at once
    RakSleep(delayMs);
  }
  fputs(Log_GetLevelColour(0), out);
  fputc('\n', out);
  fflush(out);
}

void Log_PrintColoured(const char* format, int level, ...) {
  char text[255];
  va_list args;
  va_start(args, level);
  FormatConsole(text, format, args);
  va_end(args);
  Log_PrintColouredText(text, level);
}

void Log_PrintColouredText(const char* text, int level) {
  std::string line = Log_GetLevelColour(level);
  line += text ? text : "";
  WriteConsole(line.data(), line.size());
}

void Log_PrintPlain(const char* text) { WriteConsole(text ? text : "", text ? strlen(text) : 0); }

void Log_WriteServerLog(const char* format, int level, ...) {
  va_list args;
  va_start(args, level);
  WriteLine(g_szServerLogPath, nullptr, format, level, args);
  va_end(args);
}

void Log_WriteScriptLog(const char* format, int level, ...) {
  va_list args;
  va_start(args, level);
  WriteLine(g_szScriptLogPath, nullptr, format, level, args);
  va_end(args);
}

void Log_WriteServerLogTagged(const char* tag, const char* format, int level, ...) {
  va_list args;
  va_start(args, level);
  WriteLine(g_szServerLogPath, tag ? tag : "", format, level, args);
  va_end(args);
}

void Log_WriteScriptLogTagged(const char* tag, const char* format, int level, ...) {
  va_list args;
  va_start(args, level);
  WriteLine(g_szScriptLogPath, tag ? tag : "", format, level, args);
  va_end(args);
}

static const char kDashes[] = "------------------------------------------------------------";

void Log_Start() {
  g_iLogMinLevel = 1;
  struct tm now;
  LocalTime(&now);
  Log_WriteServerLog("%s", 6, kDashes);
  Log_WriteServerLog("%s", 6, "-------------------- Quarrin ---------------------");
  Log_WriteServerLog("--------- Logging Started on %.2d/%.2d/%.2d at %.2d:%.2d:%.2d ----------", 6, now.tm_mday,
                     now.tm_mon + 1, now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
  Log_WriteServerLog("%s\n", 6, kDashes);
}

void Log_Stop() {
  struct tm now;
  LocalTime(&now);
  Log_WriteServerLog("---------- Logging Ended on %.2d/%.2d/%.2d at %.2d:%.2d:%.2d -----------\n\n", 6, now.tm_mday,
                     now.tm_mon + 1, now.tm_year + 1900, now.tm_hour, now.tm_min, now.tm_sec);
}

void Log_SetConsoleStreamForTesting(FILE* stream) { g_pConsoleStream = stream; }
void Log_SetLocalTimeForTesting(LogLocalTimeSource source) { g_pLocalTimeSource = source; }
