// Numbered messages: warnings that continue, fatal errors that end the process
// with the message number as exit code, log lines, free-text errors and console
// progress text.
//
// Owns the message table `ret_msg`, the error stream `fperr`, the log stream
// `_fplog`, the current input line `Znum`, the quiet flag `isQuit`, the debug
// flag `isDebug`, the warning counter and the error-file and temporary-directory
// names.
//
// Invariant: every message is written first to its stream (`fperr`, or `_fplog`
// for log lines); the console copy goes to standard error only when that stream
// is not standard error itself and `isQuit` is false, so nothing is ever shown
// twice on the console. A fatal message that the error file lost on the way
// still reaches standard error.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

constexpr int kMsgCount = 124;
extern const char* const ret_msg[kMsgCount];

extern FILE* fperr;   // error stream: standard error until the error file is open
extern FILE* _fplog;  // log stream: standard output unless -o names a log file
extern int Znum;      // current input line, -1 = none
extern bool isQuit;   // -v: no console copies, no progress text
extern bool isDebug;  // -D: debug mode, the matrices written to their files
extern int anzWarning;

void Warning(int nr, ...);
[[noreturn]] void ExitError(int nr, ...);
// ExitError of a message without arguments whose text is followed by
// `zusatz`: what the run found out about the cause.
[[noreturn]] void ExitErrorMit(int nr, const std::string& zusatz);
void Log(int nr, ...);
[[noreturn]] void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Meldung(const char* format, ...) __attribute__((format(printf, 1, 2)));
void out(const char* text);
// The text as it stands into the error file, without a console copy; nothing
// while the error stream is standard error. A failed write is noted with its
// reason like that of every message.
void ErrorFileText(const char* text);

// Opens the log file (refused like any output when the run reads that file).
void OpenLogFile(const char* path);
// Closes the log file; a write that failed ends the run with message 28.
void CloseLogFile();
// The log file's name, empty while the log goes to standard output.
const char* LogFileName();

const char* GelvoErrName();
void InitGelvoErrName(const char* name);
const char* TMPname();
void InitTMPname(const char* path);

// Formats warning `nr` as the error file would show it, bounded by `size`.
char* GetWarningStr(char* dest, std::size_t size, int nr, ...);
void ProtoMeldung(const char* format, ...) __attribute__((format(printf, 1, 2)));

// printf into a text as long as the result needs: no formatted value is
// ever cut or written beyond a fixed room.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vFormatText(const char* format, va_list ap);

// Opens the error file under GelvoErrName as the error stream: locked
// against every other run that names it, truncated only then, and written
// line by line. Message 28 when another run holds it or it cannot be opened.
void OpenErrorFile();
// Closes the error file (when it is one) so that a fatal stop leaves it whole.
// When a write to it failed, message 28 naming it ends the run on standard
// error, which is then the error stream again.
void CloseErrorFile();
// The same check without closing: whether everything so far reached the file.
void CheckErrorFile();
