// Small services of the whole system: the checked file open, plain file
// names, the machine epsilon, the process-time stopwatch and the console
// progress bar.
//
// Owns `mach_eps` and `two_mach_eps` (set once at start-up) and the state of
// the progress bar.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

// Opens or ends the run with message 28 ("'%s' %s": path and reason).
FILE* myfopen(const char* path, const char* mode);

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f != nullptr)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// A file name built from names of the input made a plain name in the working
// directory: '/', '\\' and NUL become '_', and a name of nothing but dots
// (or of nothing) gets a '_' in front. Other names stay as they are.
std::string PlainFileName(const std::string& name);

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
