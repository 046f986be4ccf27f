// Console output and log files. Console lines carry a tag and a level whose
// colour is an ANSI sequence; file lines are stamped with the local time and
// appended to ./Logs/ServerLog.log or ./Logs/ScriptLog.log, one open-append-
// close per line. Console and file are separate calls.
#ifndef CORE_LOG_H
#define CORE_LOG_H

#include <stdio.h>
#include <time.h>

// Minimum level of file lines: 7 until Log_Start, then 1.
extern int g_iLogMinLevel;
// Paths of the two log files (set by start-up).
extern char g_szServerLogPath[260];
extern char g_szScriptLogPath[260];

// The colour sequence of a console level (levels above 8 use level 0's).
const char* Log_GetLevelColour(int level);

// "<tag>: " in the level's colour, then the message and a newline in the
// level-0 colour. The formatted message is printed as text, never reused as a
// format.
void Log_Print(const char* tag, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
// As Log_Print for a text that is already formatted.
void Log_PrintText(const char* tag, int level, const char* text);
// Prints one character at a time in the level's colour, sleeping delayMs
// after each, then a newline in the level-0 colour.
void Log_PrintSlow(const char* format, int level, unsigned int delayMs, ...) __attribute__((format(printf, 1, 4)));
// The level's colour sequence, then the formatted text.
void Log_PrintColoured(const char* format, int level, ...) __attribute__((format(printf, 1, 3)));
void Log_PrintColouredText(const char* text, int level);
// The text as it is: no tag, colour or newline.
void Log_PrintPlain(const char* text);

// Appends "<dd/mm/yyyy - hh:mm:ss> message\n" when level >= g_iLogMinLevel.
void Log_WriteServerLog(const char* format, int level, ...) __attribute__((format(printf, 1, 3)));
void Log_WriteScriptLog(const char* format, int level, ...) __attribute__((format(printf, 1, 3)));
// The tagged form "<dd/mm/yyyy - hh:mm:ss> [tag] message\n".
void Log_WriteServerLogTagged(const char* tag, const char* format, int level, ...)
    __attribute__((format(printf, 2, 4)));
void Log_WriteScriptLogTagged(const char* tag, const char* format, int level, ...)
    __attribute__((format(printf, 2, 4)));

// Sets the minimum level to 1 and writes the banner to the server log.
void Log_Start();
// Writes the footer to the server log.
void Log_Stop();

// Test seams: where console text goes (null: standard output) and where the
// local time comes from (null: the system's local time).
typedef void (*LogLocalTimeSource)(struct tm* out);
void Log_SetConsoleStreamForTesting(FILE* stream);
void Log_SetLocalTimeForTesting(LogLocalTimeSource source);

#endif
