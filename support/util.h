// Small services of the whole system: the checked file open and close, the
// files a run reads, plain file names, the machine epsilon, the process-time
// stopwatch and the console progress bar.
//
// Owns `mach_eps` and `two_mach_eps` (set once at start-up), the list of the
// files the run reads and the state of the progress bar. Invariant: no output
// is opened over a file of that list, and no output is closed without the
// check that everything written to it arrived.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Opens or ends the run with message 28 ("'%s' %s": path and reason). A mode
// that writes is refused first when the path is a file the run reads.
FILE* myfopen(const char* path, const char* mode);

// A file the run reads, or will read later; `what` says which ("ist die
// Eingabedatei") in the message that refuses an output over it.
void ReadsFile(const char* path, const char* what);
// The run is over: its files are read no more.
void ForgetReadFiles();
// Message 28 naming `path` when it is, by device and inode (so through any
// path or link), a regular file the run reads; an output opened there would
// truncate it. Nothing when the path does not exist yet.
void GuardOutput(const char* path);

// An output the run will write, named before any output is written: the
// error file, standard output, the files the options name, the model files
// and the table files. `what` says which ("die Ergebnisdatei") in the
// message that refuses another output onto the same file. Outputs of one
// kind may share a file (the later model file of one name remains).
void WillWrite(const char* path, const char* what);
// Standard output as one of those outputs, when the run writes to it.
void WillWriteStandardOutput(const char* what);
// Message 28 when two of the outputs named so far are one file: the same
// path by any spelling, a link, or the same device and inode. Only regular
// files count: a terminal, /dev/null or a pipe takes the writes of both in
// turn and loses none. From this call on every further WillWrite is
// checked at once.
void CheckOutputsApart();
// The run is over: its outputs are written.
void ForgetOutputs();

// Message 28 for an output whose write failed: the path and the system's
// text of `error` (EIO when the system gave none).
[[noreturn]] void OutputFailed(const char* path, int error);

// After a read of a file the run reads came back short: when the stream
// failed, message 28 with the path and the system's reason ends the run.
// Taken for the end of the file, a read error would leave the rest of the
// file unread without a word.
void CheckRead(FILE* f, const char* path);

// Flushes the stream: 0 when everything written so far arrived, else the
// system's error number (EIO when a write failed and left no other).
int FlushStream(FILE* f);
// FlushStream and close, with the same result.
int CloseStream(FILE* f);
// Closes an output; when a write failed, message 28 with the path and the
// system's reason ends the run.
void CloseOutput(FILE* f, const char* path);
// Flushes standard output, so that it stays in step with the console text;
// a failure is kept for CheckStandardOutput, which a later flush would hide.
void FlushStandardOutput();
// Message 28 ("Standardausgabe") when a write to standard output failed.
void CheckStandardOutput();

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f != nullptr)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// An output owned with its name, closed through CloseOutput.
struct OutputCloser {
    std::string path;
    void operator()(FILE* f) const
    {
        if (f != nullptr)
            CloseOutput(f, path.c_str());
    }
};
using OutputPtr = std::unique_ptr<FILE, OutputCloser>;
// myfopen with a writing mode, the stream owned for its checked close.
OutputPtr OpenOutput(const char* path, const char* mode = "wt");

// A file name built from names of the input made a plain name in the working
// directory: '/', '\\' and NUL become '_', and a name of nothing but dots
// (or of nothing) gets a '_' in front. Other names stay as they are.
std::string PlainFileName(const std::string& name);
// PlainFileName of the name, made one that no other file of this run was
// given: a name given before gets "-2", "-3", ... in front of its last
// extension, so that two names of the input that come out alike (a '/' and
// a '_', or two names joined by '_') keep a file each. The console names
// the file a renamed one went to.
std::string UniqueFileName(const std::string& name);
// The run is over: its file names may be given again.
void ForgetFileNames();

extern double mach_eps;
extern double two_mach_eps;
double masch();
void InitMachEps();

double microTime();
void TimeStart(double* watch);
double TimeStop(double* watch);

void InitCount(int steps);
void Count();
void SetCounterLength(int length);
void ProzentAnzeige(int done, int total);
