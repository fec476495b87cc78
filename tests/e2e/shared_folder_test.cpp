// Runs that share a working directory, and the files of one run that would
// be one file: a run has the table files and the error file of its folder
// to itself or refuses to start, naming the run that has them; the table
// files are outputs like the others; two outputs of one run that are one
// file end the run before anything is written; a failed write of a table
// file and an input that cannot be read twice are reported as such.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

using e2e::Example;
using e2e::RunIn;
using e2e::Sandbox;

// The exit code, standard error and listing of a run started in the
// background of a shell that starts two.
struct Both {
    int code[2];
    std::string err[2];
    std::string listing[2];
};

// Two runs of the example, each with its own listing, started together in
// one folder.
Both StartTogether(const Sandbox& box, const std::string& options)
{
    const std::string cmd = "cd '" + box.dir + "' && for k in 0 1; do ('" GELVO_BIN "' netz.nvk -v -oout$k.lst " +
                            options + " 2> err$k.txt > /dev/null < /dev/null; echo $? > code$k.txt) & done; wait";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    Both b;
    for (int k = 0; k < 2; ++k) {
        const std::string n = std::to_string(k);
        b.code[k] = std::stoi(box.read("code" + n + ".txt"));
        b.err[k] = box.read("err" + n + ".txt");
        b.listing[k] = box.read("out" + n + ".lst");
    }
    return b;
}

// Two runs started together in one folder: either one refuses, naming the
// other, and writes nothing, or both list what one lists alone (the second
// started after the first had ended). The error file is the whole file of
// one run, never a mixture of two.
TEST(SharedFolder, TwoRunsStartedTogetherNeverMixTheirTables)
{
    for (const char* options : {"-a -i -C1", "-a -i"}) {
        SCOPED_TRACE(options);
        Sandbox alone;
        alone.write("netz.nvk", Example());
        std::vector<std::string> args = {"netz.nvk", "-v", "-oout.lst"};
        for (const std::string& w : e2e::Words(options))
            args.push_back(w);
        ASSERT_EQ(alone.run(args).code, 0);
        const std::string listing = e2e::Body(alone.read("out.lst"));
        ASSERT_NE(listing.find("Standpunkt"), std::string::npos);
        for (int round = 0; round < 5; ++round) {
            Sandbox box;
            box.write("netz.nvk", Example());
            const Both b = StartTogether(box, options);
            int listed = 0;
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE(k);
                if (b.code[k] == 0) {
                    ++listed;
                    EXPECT_EQ(e2e::Body(b.listing[k]), listing);
                } else {
                    EXPECT_EQ(b.code[k], 28);
                    EXPECT_NE(b.err[k].find("E0028 : 'gelvo.lock' ist gesperrt: in diesem Verzeichnis rechnet der "
                                            "Lauf mit der Prozessnummer "),
                              std::string::npos)
                        << b.err[k];
                    EXPECT_FALSE(e2e::exists(box.path("out" + std::to_string(k) + ".lst")));
                }
            }
            EXPECT_GE(listed, 1);
            const std::string err = box.read("gelvo.err");
            EXPECT_EQ(e2e::count_of(err, "W0030"), 1) << err;
            EXPECT_EQ(e2e::count_of(err, "W0073"), 2) << err;
            EXPECT_EQ(err.find("E00"), std::string::npos) << err;
            EXPECT_FALSE(e2e::exists(box.path("gelvo.lock")));
        }
    }
}

// A folder whose lock another process holds: the run ends with message 28
// naming that process, on standard error only, before it opens anything;
// the other run's error file, listing and tables keep every byte.
TEST(SharedFolder, ARunRefusesAFolderAnotherRunHolds)
{
    Sandbox box;
    box.write("netz.nvk", Example());
    box.write("gelvo.err", "the other run's messages\n");
    box.write("MWERT.DAT", "the other run's table\n");
    const int fd = open(box.path("gelvo.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(fd, F_SETLK, &lock), 0);
    for (const char* quiet : {"-v", "-n"}) {
        const Sandbox::Result r = box.run({"netz.nvk", quiet, "-a", "-C1", "-oout.lst"});
        EXPECT_EQ(r.code, 28);
        EXPECT_NE(r.err.find("E0028 : 'gelvo.lock' ist gesperrt: in diesem Verzeichnis rechnet der Lauf mit der "
                             "Prozessnummer " +
                             std::to_string(getpid()) + ".  "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(box.read("gelvo.err"), "the other run's messages\n");
        EXPECT_EQ(box.read("MWERT.DAT"), "the other run's table\n");
        EXPECT_FALSE(e2e::exists(box.path("out.lst")));
        EXPECT_FALSE(e2e::exists(box.path("PUNKT.DAT")));
    }
    close(fd);
    // The lock released, the folder is free; the run that took the lock
    // removes the file at its end, whoever made it.
    const Sandbox::Result r = box.run({"netz.nvk", "-v", "-a", "-C1", "-oout.lst"});
    EXPECT_EQ(r.code, 0) << box.read("gelvo.err");
    EXPECT_FALSE(e2e::exists(box.path("gelvo.lock")));
}

// An input, a template or another output named like a table file is
// refused once the run knows its tables go to disk, before any table file
// is made and before the listing; every file keeps its bytes. With the
// tables in memory the same names are plain files.
TEST(TableFiles, ATableFileIsNeverOpenedOverAFileTheRunReadsOrWrites)
{
    struct Case {
        const char* input;  // the example's name
        std::vector<std::string> options;
        const char* env;
        const char* modelTemplate;
        const char* message;
    };
    const Case cases[] = {
        {"PUNKT.DAT", {}, "", "t.tpl", "E0028 : 'PUNKT.DAT' ist die Eingabedatei"},
        {"NAMENX.IDX", {}, "", "t.tpl", "E0028 : 'NAMENX.IDX' ist die Eingabedatei"},
        {"in.nvk", {}, "", "MWERT.DAT", "E0028 : 'MWERT.DAT' ist die Vorlage eines Modells"},
        {"in.nvk", {"-oMWERT.DAT"}, "", "t.tpl", "E0028 : 'MWERT.DAT' ist auch die Ergebnisdatei"},
        {"in.nvk", {"-oout.lst,STDPKTE.IDX"}, "", "t.tpl", "E0028 : 'STDPKTE.IDX' ist auch die Protokolldatei"},
        {"in.nvk", {"-XHOEHEN.DAT"}, "", "t.tpl", "E0028 : 'HOEHEN.DAT' ist auch die XML-Datei"},
        {"in.nvk", {}, "GELVOERR=NAMEN.DAT", "t.tpl", "E0028 : 'NAMEN.DAT' ist auch die Fehlerdatei"},
    };
    const std::string kTemplate = "C $(P(C).re)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        for (const char* tables : {"-C1", "-C100000000"}) {
            SCOPED_TRACE(tables);
            Sandbox box;
            const std::string input = ".Modell File=" + std::string(c.modelTemplate) + " Output=m.out\n" + Example();
            box.write(c.input, input);
            box.write(c.modelTemplate, kTemplate);
            std::vector<std::string> args = {c.input, "-a", "-v", tables};
            if (c.options.empty() || c.options[0].rfind("-o", 0) != 0)
                args.push_back("-oout.lst");
            args.insert(args.end(), c.options.begin(), c.options.end());
            const Sandbox::Result r = box.run(args, c.env);
            const std::string err = std::string(c.env).empty() ? box.read("gelvo.err") : box.read("NAMEN.DAT");
            EXPECT_EQ(box.read(c.input), input);
            EXPECT_EQ(box.read(c.modelTemplate), kTemplate);
            if (std::string(tables) == "-C1") {
                EXPECT_EQ(r.code, 28);
                EXPECT_NE(err.find(c.message), std::string::npos) << err;
                for (const char* table : {"PUNKT.DAT", "PUNKT.IDX", "MWERT.IDX"}) {
                    if (std::string(table) != c.input) {
                        EXPECT_FALSE(e2e::exists(box.path(table))) << table;
                    }
                }
                EXPECT_FALSE(e2e::exists(box.path("m.out")));
                EXPECT_TRUE(!e2e::exists(box.path("out.lst")) || box.read("out.lst").empty());
            } else {
                EXPECT_EQ(r.code, 0) << err;
                EXPECT_EQ(box.read("m.out").rfind("C 1", 0), 0u);
            }
        }
    }
}

// Two outputs of one run that are one file, by the same name, another
// spelling, a link, or standard output in a file: message 28 naming the
// second before anything is written; the input keeps its bytes and no
// listing line is written anywhere. Devices where writes take turns
// (/dev/null) and two models of one output are no clash.
TEST(Outputs, TwoOutputsThatAreOneFileEndTheRunBeforeAnyWrite)
{
    struct Case {
        std::vector<std::string> options;
        const char* env;
        const char* shell;  // redirections
        const char* errorFile;
        const char* message;
    };
    const Case cases[] = {
        {{"-olx.txt", "-Xlx.txt"}, "", "", "gelvo.err", "E0028 : 'lx.txt' ist auch die Ergebnisdatei"},
        {{"-osame.txt,same.txt"}, "", "", "gelvo.err", "E0028 : 'same.txt' ist auch die Ergebnisdatei"},
        {{"-oall.txt"}, "GELVOERR=all.txt", "", "all.txt", "E0028 : 'all.txt' ist auch die Fehlerdatei"},
        {{}, "GELVOERR=/dev/stdout", "> out.txt", "out.txt", "E0028 : 'Standardausgabe' ist auch die Fehlerdatei"},
        {{"-oout.lst"}, "", "> out.lst", "gelvo.err", "E0028 : 'Standardausgabe' ist auch die Ergebnisdatei"},
        {{"-ox.lst", "-X./x.lst"}, "", "", "gelvo.err", "E0028 : './x.lst' ist auch die Ergebnisdatei"},
        {{"-olink.lst", "-pold.lst"}, "", "", "gelvo.err", "E0028 : 'old.lst' ist auch die Ergebnisdatei"},
        {{"-oout.lst", "-pp.out", "-3p.out"}, "", "", "gelvo.err", "E0028 : 'p.out' ist auch das 2D-Netzbild"},
        {{"-om.out"}, "", "", "gelvo.err", "E0028 : 'm.out' ist auch die Modelldatei"},
        {{"-oout.lst", "-3qxx.txt"}, "", "", "gelvo.err", "E0028 : 'qxx.txt' ist auch die 3D-Grafik"},
        {{"-ogelvo.err"}, "", "", "gelvo.err", "E0028 : 'gelvo.err' ist auch die Fehlerdatei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Sandbox box;
        const std::string input = ".Modell File=t.tpl Output=m.out\n" + Example();
        box.write("in.nvk", input);
        box.write("t.tpl", "C $(P(C).re)\n");
        box.write("old.lst", "an older listing\n");
        box.write("control.skel", e2e::Skeleton());
        ASSERT_EQ(symlink("old.lst", box.path("link.lst").c_str()), 0);
        std::vector<std::string> args = {"in.nvk", "-a", "-v"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const std::string shell = std::string(*c.shell ? c.shell : "> stdout.txt") + " 2> stderr.txt";
        EXPECT_EQ(RunIn(box.dir, args, shell, c.env), 28);
        const std::string err = box.read(c.errorFile);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // Nothing was written before the refusal: not the banner, no line
        // of a listing, no model file.
        EXPECT_EQ(err.find("W0073"), std::string::npos) << err;
        EXPECT_EQ(box.read("in.nvk"), input);
        EXPECT_EQ(box.read("old.lst"), "an older listing\n");
        for (const char* file : {"lx.txt", "same.txt", "all.txt", "x.lst", "out.lst", "p.out", "stdout.txt"})
            EXPECT_EQ(box.read(file).find("Standpunkt"), std::string::npos) << file;
        EXPECT_FALSE(e2e::exists(box.path("m.out")));
    }
    Sandbox box;
    box.write("in.nvk", ".Modell File=t.tpl Output=m.out\n.Modell File=t.tpl Output=./m.out\n" + Example());
    box.write("t.tpl", "C $(P(C).re)\n");
    const Sandbox::Result r = box.run({"in.nvk", "-a", "-v", "-o/dev/null,/dev/null", "-X/dev/null"},
                                      "GELVOERR=/dev/null");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(box.read("m.out").rfind("C 1", 0), 0u);
}

// The files the run names after the world, the input or the network (the
// layers of the scene, the camera distortion files) are outputs like those
// the options name: a model file of such a name ends the run with message
// 28 before anything is written, the model file included; without the
// option that makes the other file the model file is written.
TEST(Outputs, AModelFileNamedLikeALayerOrAnotherFileOfTheRunEndsItBeforeAnyWrite)
{
    struct Case {
        const char* output;  // of the model
        std::vector<std::string> options;
        const char* message;  // empty: no clash
    };
    const Case cases[] = {
        {"toc_kachsen.wrl", {"-3"}, "E0028 : 'toc_kachsen.wrl' ist auch die Modelldatei"},
        {"toc_beob_H.wrl", {"-3"}, "E0028 : 'toc_beob_H.wrl' ist auch die Modelldatei"},
        {"toc_konfellipsoide.wrl", {"-3"}, "E0028 : 'toc_konfellipsoide.wrl' ist auch die Modelldatei"},
        {"second_kachsen.wrl", {"-3second.wrl"}, "E0028 : 'second_kachsen.wrl' ist auch die Modelldatei"},
        {"in.nvk.radial", {"-pp.out"}, "E0028 : 'in.nvk.radial' ist auch die Modelldatei"},
        {"in.nvk.residuum", {"-pp.out"}, "E0028 : 'in.nvk.residuum' ist auch die Modelldatei"},
        {"toc_kachsen.wrl", {"-3second.wrl"}, ""},
        {"in.nvk.radial", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + std::string(c.options.empty() ? "" : " " + c.options[0]));
        Sandbox box;
        const std::string input = ".Modell File=t.tpl Output=" + std::string(c.output) + "\n" + Example();
        box.write("in.nvk", input);
        box.write("t.tpl", "C $(P(C).re)\n");
        box.write("control.skel", e2e::Skeleton());
        std::vector<std::string> args = {"in.nvk", "-a", "-v", "-oout.lst"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Sandbox::Result r = box.run(args);
        const std::string err = box.read("gelvo.err");
        if (*c.message == '\0') {
            EXPECT_EQ(r.code, 0) << err;
            EXPECT_EQ(box.read(c.output).rfind("C 1", 0), 0u);
            continue;
        }
        EXPECT_EQ(r.code, 28);
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(box.read("in.nvk"), input);
        EXPECT_FALSE(e2e::exists(box.path(c.output)));
        EXPECT_EQ(box.read("out.lst").find("Standpunkt"), std::string::npos);
        for (const char* file : {"toc.wrl", "second.wrl", "p.out", "toc_kachsen.wrl", "in.nvk.radial"})
            EXPECT_TRUE(!e2e::exists(box.path(file)) || file == std::string(c.output)) << file;
    }
}

// The files of the working directory that are matrix files: MATLAB files and
// the temporary matrix of the L1 run.
std::vector<std::string> MatrixFiles(const Sandbox& box)
{
    std::vector<std::string> files;
    DIR* d = opendir(box.dir.c_str());
    if (d == nullptr)
        return files;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if ((name.size() > 2 && name.compare(name.size() - 2, 2, ".m") == 0) || name == "a.tmp")
            files.push_back(name);
    }
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

// The matrix files that debug mode writes, the closing check's kl.m, the L1
// run's a.tmp and the results file xerg.m are outputs like the others: each
// one that a run writes, named as the listing (or, for some of them, given
// as the input), ends that run with message 28 before anything is written.
TEST(Outputs, MatrixFilesOfDebugModeTheClosingCheckAndTheL1RunAreOutputsToo)
{
    const std::string bedingt = Example() + "p L 0 357.10\n.Bedingungsgleichungen\nB E L C D\n.End\n";
    struct Case {
        std::string input;
        std::vector<std::string> options;
        std::vector<std::string> expected;  // among the files written
    };
    const Case cases[] = {
        {bedingt, {"-a", "-f", "-D"}, {"B.m", "BtBn.m", "a2.m", "qxx.m", "w2.m"}},
        {Example(), {"-i", "-l", "-a", "-D"}, {"a.tmp", "aut.m", "qlluu.m", "ph.m"}},
        {Example(), {"-a", "-S"}, {"kl.m"}},
        {Example(), {"-D"}, {"xerg.m"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> options = {"-v"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        Sandbox alone;
        alone.write("in.nvk", c.input);
        std::vector<std::string> args = {"in.nvk", "-oout.lst"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_EQ(alone.run(args).code, 0) << alone.read("gelvo.err");
        const std::vector<std::string> written = MatrixFiles(alone);
        for (const std::string& f : c.expected)
            EXPECT_NE(std::find(written.begin(), written.end(), f), written.end()) << f << " of " << written.size();
        for (const std::string& f : written) {
            SCOPED_TRACE(f + " " + c.options.back());
            const bool expected = std::find(c.expected.begin(), c.expected.end(), f) != c.expected.end();
            for (bool asInput : {false, true}) {
                if (asInput && !expected)
                    continue;
                Sandbox box;
                const std::string name = asInput ? f : "in.nvk";
                box.write(name, c.input);
                std::vector<std::string> again = {name, asInput ? "-oout.lst" : "-o" + f};
                again.insert(again.end(), options.begin(), options.end());
                EXPECT_EQ(box.run(again).code, 28);
                const std::string err = box.read("gelvo.err");
                const std::string message =
                    "E0028 : '" + f + (asInput ? "' ist die Eingabedatei" : "' ist auch die Ergebnisdatei");
                EXPECT_NE(err.find(message), std::string::npos) << err;
                EXPECT_EQ(err.find("W0073"), std::string::npos) << err;
                EXPECT_EQ(box.read(name), c.input);
                EXPECT_EQ(MatrixFiles(box), (asInput ? std::vector<std::string>{f} : std::vector<std::string>{}));
                EXPECT_EQ(box.read("out.lst").find("Standpunkt"), std::string::npos);
            }
        }
    }
}

// A table file whose write fails ends the run with message 28 naming it and
// the system's reason, as every other output does.
TEST(TableFiles, AFailedWriteOfATableFileIsMessage28)
{
    for (const char* file : {"MWERT.DAT", "PUNKT.IDX", "NAMEN.DAT"}) {
        SCOPED_TRACE(file);
        Sandbox box;
        box.write("netz.nvk", Example());
        ASSERT_EQ(symlink("/dev/full", box.path(file).c_str()), 0);
        const Sandbox::Result r = box.run({"netz.nvk", "-a", "-v", "-C1", "-oout.lst"});
        EXPECT_EQ(r.code, 28);
        const std::string err = box.read("gelvo.err");
        // The message names the input line whose record did not fit.
        EXPECT_NE(err.find(std::string("E0028 : '") + file + "' No space left on device"), std::string::npos)
            << err;
        EXPECT_EQ(err.find("Success"), std::string::npos);
        EXPECT_EQ(r.err.find("Success"), std::string::npos);
    }
}

// The input is read twice (its lines are counted before the records are
// read): a FIFO, a pipe or a directory is refused as no regular file, with
// message 28, and nothing blocks on it.
TEST(Input, AnInputThatIsNoRegularFileIsRefused)
{
    Sandbox box;
    box.write("netz.nvk", Example());
    ASSERT_EQ(mkfifo(box.path("fifo.nvk").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(box.path("dir.nvk").c_str(), 0700), 0);
    for (const char* input : {"fifo.nvk", "dir.nvk"}) {
        SCOPED_TRACE(input);
        const Sandbox::Result r = box.run({input, "-a", "-v"});
        EXPECT_EQ(r.code, 28);
        EXPECT_NE(box.read("gelvo.err").find(std::string("E0028 : '") + input +
                                              "' ist keine regulaere Datei: die Eingabe wird zweimal gelesen"),
                  std::string::npos)
            << box.read("gelvo.err");
    }
    const std::string run = "cd '" + box.dir + "' && ";
    const std::string pipe = run + "cat netz.nvk | '" GELVO_BIN "' /dev/stdin -a -v -oout.lst 2> err.txt";
    EXPECT_EQ(WEXITSTATUS(std::system(pipe.c_str())), 28);
    EXPECT_NE(box.read("gelvo.err").find("E0028 : '/dev/stdin' ist keine regulaere Datei"), std::string::npos)
        << box.read("gelvo.err");
    EXPECT_FALSE(e2e::exists(box.path("out.lst")));
    // Standard input from a file is a regular file and is read twice.
    const std::string file = run + "'" GELVO_BIN "' /dev/stdin -a -v -oout.lst < netz.nvk";
    EXPECT_EQ(std::system(file.c_str()), 0);
    EXPECT_NE(box.read("out.lst").find("Standpunkt"), std::string::npos);
}

}  // namespace
