// File opening and closing, the files a run reads, machine epsilon,
// stopwatch and progress bar.
#include "support/util.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "support/messages.h"

double mach_eps = 2.220446049250313e-16;
double two_mach_eps = 2 * 2.220446049250313e-16;

namespace {

struct ReadFile {
    std::string path;
    std::string what;
};
std::vector<ReadFile> read_files;

// The first failed write to standard output: a later flush succeeds on an
// emptied buffer and would hide it.
int stdout_failure = 0;

bool writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

}  // namespace

void ReadsFile(const char* path, const char* what)
{
    for (const ReadFile& f : read_files)
        if (f.path == path)
            return;
    read_files.push_back({path, what});
}

void ForgetReadFiles() { read_files.clear(); }

void GuardOutput(const char* path)
{
    // Compared when the output opens, not when the input was named: a file
    // that does not exist then holds nothing to lose.
    struct stat out;
    if (stat(path, &out) != 0)
        return;
    for (const ReadFile& f : read_files) {
        struct stat in;
        if (stat(f.path.c_str(), &in) == 0 && S_ISREG(in.st_mode) && in.st_dev == out.st_dev &&
            in.st_ino == out.st_ino)
            ExitError(28, path, f.what.c_str());
    }
}

int FlushStream(FILE* f)
{
    errno = 0;
    if (std::fflush(f) != 0)
        return errno != 0 ? errno : EIO;
    // A write that failed earlier may have dropped its bytes and left this
    // flush nothing to fail on.
    return std::ferror(f) ? EIO : 0;
}

int CloseStream(FILE* f)
{
    const int failed = FlushStream(f);
    errno = 0;
    if (std::fclose(f) != 0 && failed == 0)
        return errno != 0 ? errno : EIO;
    return failed;
}

void CloseOutput(FILE* f, const char* path)
{
    const int failed = CloseStream(f);
    if (failed != 0)
        ExitError(28, path, std::strerror(failed));
}

void FlushStandardOutput()
{
    const int failed = FlushStream(stdout);
    if (stdout_failure == 0)
        stdout_failure = failed;
}

void CheckStandardOutput()
{
    FlushStandardOutput();
    if (stdout_failure != 0)
        ExitError(28, "Standardausgabe", std::strerror(stdout_failure));
}

OutputPtr OpenOutput(const char* path, const char* mode)
{
    return OutputPtr(myfopen(path, mode), OutputCloser{path});
}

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
    if (writes(mode))
        GuardOutput(path);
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

void CheckRead(FILE* f, const char* path)
{
    if (!std::ferror(f))
        return;
    const int e = errno != 0 ? errno : EIO;
    ExitError(28, path, std::strerror(e));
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
