// File opening and closing, the files a run reads, machine epsilon,
// stopwatch and progress bar.
#include "support/util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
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

// Where an output lands: a regular file by device and inode, a file not
// there yet by its directory's real path and its own name, anything else
// (terminal, /dev/null, pipe, other device) as no place two outputs can
// overwrite each other.
struct Place {
    enum Kind { shared, file, missing } kind = shared;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string canonical;
};

bool same(const Place& a, const Place& b)
{
    if (a.kind != b.kind || a.kind == Place::shared)
        return false;
    if (a.kind == Place::file)
        return a.dev == b.dev && a.ino == b.ino;
    return a.canonical == b.canonical;
}

Place FromStat(const struct stat& st)
{
    Place p;
    if (S_ISREG(st.st_mode)) {
        p.kind = Place::file;
        p.dev = st.st_dev;
        p.ino = st.st_ino;
    }
    return p;
}

Place Locate(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return FromStat(st);
    Place p;
    p.kind = Place::missing;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    char real[PATH_MAX];
    p.canonical = realpath(dir.c_str(), real) != nullptr ? std::string(real) + "/" + base : path;
    return p;
}

struct PlannedOutput {
    std::string path;  // empty: standard output
    std::string what;
};
std::vector<PlannedOutput> planned;
bool outputsChecked = false;

Place PlaceOf(const PlannedOutput& o)
{
    if (!o.path.empty())
        return Locate(o.path);
    struct stat st;
    return fstat(STDOUT_FILENO, &st) == 0 ? FromStat(st) : Place{};
}

// Message 28 when planned output k is one file with an earlier one of
// another kind.
void CheckPlanned(std::size_t k)
{
    const PlannedOutput& o = planned[k];
    const Place here = PlaceOf(o);
    for (std::size_t i = 0; i < k; ++i) {
        if (planned[i].what == o.what || !same(PlaceOf(planned[i]), here))
            continue;
        const std::string reason = "ist auch " + planned[i].what;
        ExitError(28, o.path.empty() ? "Standardausgabe" : o.path.c_str(), reason.c_str());
    }
}

void Plan(const std::string& path, const char* what)
{
    for (const PlannedOutput& o : planned)
        if (o.path == path && o.what == what)
            return;
    planned.push_back({path, what});
    if (outputsChecked)
        CheckPlanned(planned.size() - 1);
}

}  // namespace

void WillWrite(const char* path, const char* what) { Plan(path, what); }

void WillWriteStandardOutput(const char* what) { Plan("", what); }

void CheckOutputsApart()
{
    for (std::size_t k = 0; k < planned.size(); ++k)
        CheckPlanned(k);
    outputsChecked = true;
}

void ForgetOutputs()
{
    planned.clear();
    outputsChecked = false;
}

[[noreturn]] void OutputFailed(const char* path, int error)
{
    ExitError(28, path, std::strerror(error != 0 ? error : EIO));
}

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
        OutputFailed(path, failed);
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

namespace {

// The names UniqueFileName gave in this run.
std::set<std::string> given_names;

}  // namespace

std::string UniqueFileName(const std::string& name)
{
    const std::string plain = PlainFileName(name);
    if (given_names.insert(plain).second)
        return plain;
    // The number goes before the extension, so the file keeps its kind.
    std::size_t dot = plain.rfind('.');
    if (dot == 0 || dot == std::string::npos || dot + 1 == plain.size())
        dot = plain.size();
    for (int n = 2;; ++n) {
        const std::string other = plain.substr(0, dot) + "-" + std::to_string(n) + plain.substr(dot);
        if (given_names.insert(other).second) {
            Meldung("\n'%s' -> '%s'", plain.c_str(), other.c_str());
            return other;
        }
    }
}

void ForgetFileNames() { given_names.clear(); }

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
