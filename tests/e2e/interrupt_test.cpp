// Runs stopped in the middle and runs that share an error file, with real
// processes: a run killed (kill -9) leaves a lock file that stops no later
// run; Ctrl-C and SIGTERM end a run with exit code 128 + signal, its error
// file keeping every message so far and a line naming the signal, its lock
// file removed; a lock file that cannot be opened refuses the run; runs in
// other folders that name one error file never tear it: one run has it, the
// others end with message 28 naming that run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/approx/netgen.h"
#include "tests/e2e/run_gelvo.h"

namespace {

using e2e::Sandbox;

// A network whose adjustment runs long enough to be stopped in the middle
// and no longer than some seconds when nothing stops it: 300 points, each
// iteration some milliseconds, and a threshold no norm falls below, so that
// every one of the iterations runs.
std::string LongNetwork()
{
    netgen::Options o;
    o.kind = netgen::Kind::Field;
    o.size = 300;
    o.noise = true;
    return netgen::Generate(o).truth;
}
const std::vector<std::string> kLongRun = {"net.nvk", "-a", "-i1000,1000", "-I-1,-1", "-oout.lst"};

// A run of the program in `dir`, standard output and error into files
// there, started without waiting for it.
pid_t Start(const std::string& dir, const std::vector<std::string>& args, const std::string& errorFile = "",
            uid_t user = 0)
{
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (chdir(dir.c_str()) != 0)
        _exit(126);
    const int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || in < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || dup2(in, 0) < 0)
        _exit(126);
    if (errorFile.empty())
        unsetenv("GELVOERR");
    else
        setenv("GELVOERR", errorFile.c_str(), 1);
    if (user != 0 && (setgid(user) != 0 || setuid(user) != 0))
        _exit(126);
    std::vector<char*> argv = {const_cast<char*>(GELVO_BIN)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GELVO_BIN, argv.data());
    _exit(127);
}

// How a started run ended: its exit code, or 128 + the signal that killed
// it unhandled (as a shell reports it), with `killed` set.
struct End {
    int code;
    bool killed;
};

End Wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return {-1, false};
    if (WIFSIGNALED(status))
        return {128 + WTERMSIG(status), true};
    return {WEXITSTATUS(status), false};
}

// Waits until `path` holds `marker` (the run has reached that point), at
// most a minute; false when the marker did not come, the run then killed.
bool AwaitMarker(pid_t pid, const std::string& path, const std::string& marker)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        if (e2e::read_file(path).find(marker) != std::string::npos)
            return true;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return false;  // ended before it got there
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    Wait(pid);
    return false;
}

// Ctrl-C, SIGTERM and kill -9 in the middle of the adjustment. The
// handled signals end the run with 128 + signal; the error file keeps the
// banner and every iteration so far, then names the signal, and so does the
// console unless -v; the lock file is gone. kill -9 cannot be handled: the
// lock file stays, but its lock died with the process. Either way the
// messages written so far are in the error file, and the next run in the
// folder runs, and removes the lock file at its end.
TEST(Interrupt, ARunStoppedMidwayKeepsItsMessagesAndFreesTheFolder)
{
    const std::string network = LongNetwork();
    struct Case {
        int sig;
        const char* quiet;
        const char* line;  // the error file's last line
    };
    const Case cases[] = {
        {SIGINT, "", "Error: Abbruch durch Signal 2 (SIGINT)"},
        {SIGTERM, "-v", "Error: Abbruch durch Signal 15 (SIGTERM)"},
        {SIGKILL, "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sig);
        Sandbox box;
        box.write("net.nvk", network);
        std::vector<std::string> args = kLongRun;
        if (*c.quiet)
            args.push_back(c.quiet);
        const pid_t pid = Start(box.dir, args);
        ASSERT_TRUE(AwaitMarker(pid, box.path("gelvo.err"), "W0052 :   1.Iteration")) << box.read("gelvo.err");
        // The lock file names the run that holds it.
        EXPECT_EQ(box.read("gelvo.lock"), std::to_string(pid) + "\n");
        ASSERT_EQ(kill(pid, c.sig), 0);
        const End end = Wait(pid);
        EXPECT_EQ(end.code, 128 + c.sig);
        EXPECT_EQ(end.killed, c.line == nullptr);
        const std::string err = box.read("gelvo.err");
        const std::vector<std::string> lines = e2e::Lines(err);
        ASSERT_GE(lines.size(), 4u) << err;
        EXPECT_EQ(lines[0].rfind("W0073 :   Gelvo 1.8.39", 0), 0u) << err;
        EXPECT_NE(err.find("W0052 :   1.Iteration in End-Ausgleichung"), std::string::npos) << err;
        EXPECT_EQ(err.find("W0030"), std::string::npos) << err;
        if (c.line != nullptr) {
            EXPECT_EQ(lines.back(), c.line) << err;
            EXPECT_EQ(e2e::count_of(err, "Abbruch"), 1) << err;
            EXPECT_EQ(e2e::count_of(box.read("stderr.txt"), c.line), *c.quiet ? 0 : 1) << box.read("stderr.txt");
            EXPECT_FALSE(e2e::exists(box.path("gelvo.lock")));
        } else {
            EXPECT_TRUE(e2e::exists(box.path("gelvo.lock")));
        }
        const Sandbox::Result next = box.run({"net.nvk", "-a", "-v", "-oout.lst"});
        EXPECT_EQ(next.code, 0) << next.err;
        EXPECT_EQ(next.err, "");
        EXPECT_NE(box.read("gelvo.err").find("W0030"), std::string::npos);
        EXPECT_NE(box.read("out.lst").find("Standpunkt"), std::string::npos);
        EXPECT_FALSE(e2e::exists(box.path("gelvo.lock")));
    }
}

// A lock file that cannot be opened, so that the run could not keep a
// second one out: a folder of that name, a link (the process number would
// overwrite what it points to), a file the user may not write. The run ends
// with message 28 naming it and the system's reason, on standard error,
// before it writes anything. An input of that name is refused as an output
// over it would be, and keeps its bytes.
TEST(FolderLock, ALockFileThatCannotBeOpenedRefusesTheRun)
{
    // Root opens any file: the run then goes as another user.
    const uid_t nobody = geteuid() == 0 ? 65534 : 0;
    struct Case {
        const char* make;
        const char* reason;
    };
    const Case cases[] = {
        {"mkdir gelvo.lock", "Is a directory"},
        {"ln -s no/such/dir/lock gelvo.lock", "Too many levels of symbolic links"},
        {"echo keep > kept.txt && ln -s kept.txt gelvo.lock", "Too many levels of symbolic links"},
        {"touch gelvo.lock && chmod 0400 gelvo.lock", "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        Sandbox box;
        box.write("net.nvk", e2e::Example());
        const std::string make = "cd '" + box.dir + "' && chmod 0777 . && chmod 0644 net.nvk && " + c.make;
        ASSERT_EQ(std::system(make.c_str()), 0);
        const uid_t user = std::string(c.reason) == "Permission denied" ? nobody : 0;
        const End end = Wait(Start(box.dir, {"net.nvk", "-a", "-v", "-oout.lst"}, "", user));
        EXPECT_EQ(end.code, 28);
        const std::string err = box.read("stderr.txt");
        EXPECT_NE(err.find(std::string("E0028 : 'gelvo.lock' kann nicht gesperrt werden: ") + c.reason + ".  "),
                  std::string::npos)
            << err;
        EXPECT_FALSE(e2e::exists(box.path("gelvo.err")));
        EXPECT_FALSE(e2e::exists(box.path("out.lst")));
        if (e2e::exists(box.path("kept.txt"))) {
            EXPECT_EQ(box.read("kept.txt"), "keep\n");
        }
    }
    Sandbox box;
    box.write("gelvo.lock", e2e::Example());
    const Sandbox::Result r = box.run({"gelvo.lock", "-a", "-v", "-oout.lst"});
    EXPECT_EQ(r.code, 28);
    EXPECT_NE(r.err.find("E0028 : 'gelvo.lock' ist die Eingabedatei.  "), std::string::npos) << r.err;
    EXPECT_EQ(box.read("gelvo.lock"), e2e::Example());
    EXPECT_FALSE(e2e::exists(box.path("gelvo.err")));
}

// Runs in eight folders that name one error file. While one run has it,
// the seven others end with message 28 naming the file and that run, on
// standard error, and write nothing; the file keeps the first run's
// messages alone, and after its interrupt the line naming the signal. Eight
// runs started together: each either ran or was refused so, and the file is
// afterwards the whole record of one run that ran, with its listing.
TEST(SharedErrorFile, RunsInEightFoldersNeverTearIt)
{
    Sandbox shared;
    const std::string errorFile = shared.path("runs.err");
    std::vector<Sandbox> folders(8);
    folders[0].write("net.nvk", LongNetwork());
    for (std::size_t k = 1; k < folders.size(); ++k)
        folders[k].write("net.nvk", e2e::Example());

    const pid_t first = Start(folders[0].dir, kLongRun, errorFile);
    ASSERT_TRUE(AwaitMarker(first, errorFile, "W0052 :   1.Iteration")) << e2e::read_file(errorFile);
    std::vector<pid_t> others;
    for (std::size_t k = 1; k < folders.size(); ++k)
        others.push_back(Start(folders[k].dir, {"net.nvk", "-a", "-oout.lst"}, errorFile));
    for (std::size_t k = 1; k < folders.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(Wait(others[k - 1]).code, 28);
        const std::string err = folders[k].read("stderr.txt");
        EXPECT_NE(err.find("E0028 : '" + errorFile +
                           "' ist gesperrt: in diese Fehlerdatei schreibt der Lauf mit der Prozessnummer " +
                           std::to_string(first) + ".  "),
                  std::string::npos)
            << err;
        EXPECT_FALSE(e2e::exists(folders[k].path("out.lst")));
        EXPECT_FALSE(e2e::exists(folders[k].path("gelvo.lock")));
    }
    ASSERT_EQ(kill(first, SIGTERM), 0);
    EXPECT_EQ(Wait(first).code, 128 + SIGTERM);
    const std::string held = e2e::read_file(errorFile);
    EXPECT_EQ(held.rfind("W0073 :   Gelvo", 0), 0u) << held;
    EXPECT_EQ(e2e::count_of(held, "W0073"), 2) << held;
    EXPECT_EQ(e2e::count_of(held, "E0028"), 0) << held;
    EXPECT_EQ(e2e::Lines(held).back(), "Error: Abbruch durch Signal 15 (SIGTERM)") << held;

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<pid_t> runs;
        for (std::size_t k = 0; k < folders.size(); ++k) {
            folders[k].write("net.nvk", e2e::Example());
            unlink(folders[k].path("out" + std::to_string(k) + ".lst").c_str());
            runs.push_back(Start(folders[k].dir, {"net.nvk", "-a", "-v", "-oout" + std::to_string(k) + ".lst"},
                                 errorFile));
        }
        std::vector<int> codes;
        for (pid_t pid : runs)
            codes.push_back(Wait(pid).code);
        const std::string err = e2e::read_file(errorFile);
        EXPECT_EQ(err.rfind("W0073 :   Gelvo", 0), 0u) << err;
        EXPECT_EQ(e2e::count_of(err, "W0073"), 2) << err;
        EXPECT_EQ(e2e::count_of(err, "W0030"), 1) << err;
        EXPECT_EQ(err.find("E00"), std::string::npos) << err;
        int writer = -1;
        for (std::size_t k = 0; k < folders.size(); ++k) {
            SCOPED_TRACE(k);
            const std::string listing = "out" + std::to_string(k) + ".lst";
            if (codes[k] == 0) {
                EXPECT_NE(folders[k].read(listing).find("Standpunkt"), std::string::npos);
                if (err.find(" -o" + listing + " ") != std::string::npos)
                    writer = static_cast<int>(k);
            } else {
                EXPECT_EQ(codes[k], 28);
                EXPECT_NE(folders[k].read("stderr.txt").find("E0028 : '" + errorFile + "' ist gesperrt: in diese "
                                                             "Fehlerdatei schreibt der Lauf mit der Prozessnummer "),
                          std::string::npos)
                    << folders[k].read("stderr.txt");
                EXPECT_FALSE(e2e::exists(folders[k].path(listing)));
            }
            EXPECT_FALSE(e2e::exists(folders[k].path("gelvo.lock")));
        }
        EXPECT_GE(writer, 0) << err;
    }
}

}  // namespace
