// File opening, machine epsilon, stopwatch and progress bar.
#include "support/util.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "support/messages.h"

double mach_eps = 2.220446049250313e-16;
double two_mach_eps = 2 * 2.220446049250313e-16;

std::string PlainFileName(const std::string& name)
{
    std::string r = name;
    for (char& c : r)
        if (c == '/' || c == '\\' || c == '\0')
            c = '_';
    if (r.find_first_not_of('.') == std::string::npos)
        r.insert(0, "_");
    return r;
}

FILE* myfopen(const char* path, const char* mode)
{
    // C++ streams know no "t"; the text mode letter is a no-op on this platform.
    char m[8];
    std::size_t k = 0;
    for (const char* p = mode; *p != '\0' && k + 1 < sizeof m; ++p)
        if (*p != 't')
            m[k++] = *p;
    m[k] = '\0';
    FILE* f = std::fopen(path, m);
    if (f == nullptr)
        ExitError(28, path, std::strerror(errno));
    return f;
}

double masch()
{
    volatile double e = 1.0;
    volatile double sum = 2.0;
    while (sum > 1.0) {
        e = e / 2.0;
        sum = 1.0 + e;
    }
    return 2.0 * e;
}

void InitMachEps()
{
    mach_eps = masch();
    two_mach_eps = 2.0 * mach_eps;
}

double microTime()
{
    return static_cast<double>(std::clock()) * 1e6 / CLOCKS_PER_SEC;
}

void TimeStart(double* watch) { *watch = microTime(); }

double TimeStop(double* watch)
{
    double now = microTime();
    double elapsed = now - *watch;
    *watch = now;
    return elapsed;
}

namespace {

int bar_length = 40;
float bar_step = 1.0f;
float bar_fraction = 0.0f;
int last_percent = -1;

}  // namespace

void InitCount(int steps)
{
    int m;
    if (steps > bar_length) {
        m = bar_length;
        bar_step = static_cast<float>(bar_length) / static_cast<float>(steps);
    } else {
        m = steps;
        bar_step = 1.0f;
    }
    bar_fraction = 0.0f;
    for (int i = 0; i < m; ++i)
        Meldung(".");
    for (int i = 0; i < m; ++i)
        Meldung("\b");
}

void Count()
{
    bar_fraction += bar_step;
    while (bar_fraction >= 1.0f) {
        Meldung("#");
        bar_fraction -= 1.0f;
    }
}

void SetCounterLength(int length) { bar_length = length; }

void ProzentAnzeige(int done, int total)
{
    if (total == 0)
        return;
    int p = static_cast<int>(static_cast<double>(bar_length) * done / total);
    if (p == last_percent)
        return;
    last_percent = p;
    for (int i = 0; i < bar_length + 16; ++i)
        Meldung("\b");
    for (int i = 0; i < p; ++i)
        Meldung("=");
    for (int i = p; i < bar_length; ++i)
        Meldung(".");
    Meldung(" %6.2lf%%", 100.0 * done / total);
    Meldung(" %6d", total);
}
