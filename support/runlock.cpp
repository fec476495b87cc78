// Folder lock, error-file lock and the interrupted run.
#include "support/runlock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/messages.h"
#include "support/util.h"

namespace {

// The lock file this process holds. `lockLive` is cleared before the file
// is removed at exit, so that a signal arriving then does not remove it a
// second time: by then another run may have made a new one.
char lockPath[4096] = "";
int lockFd = -1;
volatile sig_atomic_t lockLive = 0;

volatile sig_atomic_t errorFd = -1;
volatile sig_atomic_t echoes = 1;

void RemoveLockFile()
{
    if (lockFd < 0)
        return;
    lockLive = 0;
    unlink(lockPath);
    close(lockFd);
    lockFd = -1;
}

// The outcome of one attempt at an exclusive lock on a whole file.
struct Attempt {
    enum Kind { taken, held, released, failed } kind;
    long holder;  // held: the holder's process id, -1 when the system does not say
    int error;    // failed: why
};

Attempt TryLock(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_SETLK, &lock) == 0)
        return {Attempt::taken, 0, 0};
    if (errno != EAGAIN && errno != EACCES)
        return {Attempt::failed, 0, errno};
    struct flock holder = {};
    holder.l_type = F_WRLCK;
    holder.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &holder) != 0)
        return {Attempt::held, -1, 0};
    if (holder.l_type == F_UNLCK)
        return {Attempt::released, 0, 0};
    return {Attempt::held, holder.l_pid > 0 ? static_cast<long>(holder.l_pid) : -1, 0};
}

// The process id a lock file's holder wrote into it, -1 when there is none
// (the holder has not written it yet).
long PidText(int fd)
{
    char text[32] = "";
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return -1;
    text[n] = '\0';
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 && end != text && *end == '\n' ? pid : -1;
}

[[noreturn]] void Refuse(const char* path, const char* reason)
{
    ExitError(28, path, FormatText("kann nicht gesperrt werden: %s", reason).c_str());
}

[[noreturn]] void Held(const char* path, const char* where, long holder)
{
    const std::string reason =
        holder > 0 ? FormatText("ist gesperrt: %s der Lauf mit der Prozessnummer %ld", where, holder)
                   : FormatText("ist gesperrt: %s ein anderer Lauf", where);
    ExitError(28, path, reason.c_str());
}

constexpr const char* kFolderHeld = "in diesem Verzeichnis rechnet";

// Appends `text` to the line at `end` within `last`; returns the new end.
// No stdio here: used by the handler.
char* Append(char* end, const char* last, const char* text)
{
    while (*text != '\0' && end < last)
        *end++ = *text++;
    return end;
}

void WriteAll(int fd, const char* text, std::size_t left)
{
    while (left > 0) {
        const ssize_t n = write(fd, text, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "?";
    }
}

// The messages written so far are in the error file already (it is line
// buffered); what a signal stops in the middle of a line is lost with it.
void OnInterrupt(int sig)
{
    // The signals handled have one or two digits.
    const char digits[3] = {static_cast<char>('0' + sig / 10 % 10), static_cast<char>('0' + sig % 10), '\0'};
    char line[96];
    const char* last = line + sizeof line;
    char* end = Append(line, last, "\nError: Abbruch durch Signal ");
    end = Append(end, last, sig >= 10 ? digits : digits + 1);
    end = Append(end, last, " (");
    end = Append(end, last, SignalName(sig));
    end = Append(end, last, ")\n");
    const std::size_t size = static_cast<std::size_t>(end - line);
    const int fd = errorFd;
    if (fd >= 0)
        WriteAll(fd, line, size);
    if (fd != STDERR_FILENO && (echoes || fd < 0))
        WriteAll(STDERR_FILENO, line, size);
    if (lockLive)
        unlink(lockPath);
    _exit(128 + sig);
}

}  // namespace

void LockWorkingDirectory(const char* path)
{
    // The lock file is written (its process number): never over a file the
    // run reads, and a read of it would end the lock with its close.
    GuardOutput(path);
    std::snprintf(lockPath, sizeof lockPath, "%s", path);
    // A run that ends removes its lock file; another run may have opened
    // that file just before and then locks a file no longer there. So the
    // lock counts only when the path still names the locked file.
    int error = ENOENT;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Not through a link: the process number would overwrite the file
        // it points to.
        if (fd < 0 && errno == EEXIST)
            fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
            if (error == ENOENT)
                continue;  // removed meanwhile
            Refuse(path, std::strerror(error));
        }
        struct stat locked;
        if (fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode)) {
            close(fd);
            Refuse(path, "keine regulaere Datei");
        }
        const Attempt a = TryLock(fd);
        if (a.kind != Attempt::taken) {
            const long holder = a.kind == Attempt::held && a.holder < 0 ? PidText(fd) : a.holder;
            close(fd);
            if (a.kind == Attempt::failed)
                Refuse(path, std::strerror(a.error));
            if (a.kind == Attempt::held)
                Held(path, kFolderHeld, holder);
            continue;
        }
        struct stat named;
        if (stat(path, &named) != 0 || locked.st_dev != named.st_dev || locked.st_ino != named.st_ino) {
            close(fd);
            continue;
        }
        lockFd = fd;
        lockLive = 1;
        std::atexit(RemoveLockFile);
        // The text only names this run in the message that refuses another;
        // the lock itself is the descriptor's.
        const std::string pid = FormatText("%ld\n", static_cast<long>(getpid()));
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()))
            OutputFailed(path, errno);
        return;
    }
    if (error == ENOENT)
        Refuse(path, std::strerror(error));
    Held(path, kFolderHeld, -1);
}

int OpenLockedErrorFile(const char* path)
{
    GuardOutput(path);
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        ExitError(28, path, std::strerror(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fd;
    Attempt a = TryLock(fd);
    for (int attempt = 0; a.kind == Attempt::released && attempt < 100; ++attempt)
        a = TryLock(fd);
    if (a.kind == Attempt::failed) {
        close(fd);
        Refuse(path, std::strerror(a.error));
    }
    if (a.kind != Attempt::taken) {
        close(fd);
        Held(path, "in diese Fehlerdatei schreibt", a.holder);
    }
    if (ftruncate(fd, 0) != 0)
        OutputFailed(path, errno);
    return fd;
}

void InterruptEndsRun()
{
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigfillset(&action.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old = {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

void InterruptWritesTo(int fd) { errorFd = fd; }

void InterruptEchoes(bool echo) { echoes = echo ? 1 : 0; }
