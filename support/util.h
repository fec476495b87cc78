// Small services of the whole system: the checked file open, the machine
// epsilon, the process-time stopwatch and the console progress bar.
//
// Owns `mach_eps` and `two_mach_eps` (set once at start-up) and the state of
// the progress bar.
#pragma once

#include <cstdio>
#include <memory>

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
