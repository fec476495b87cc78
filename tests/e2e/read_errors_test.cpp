// Files the run reads that fail while they are read, and lines longer than
// the reader's line buffer: each ends the run with a message that names the
// file or the line, never with a result of what came before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

// The bundled example with enough lines after its first kilobyte that a
// read failing there loses observations.
std::string LongNetwork()
{
    std::string text = e2e::Example() + ".Beobachtungen\nS A 10 0.0 1.55\n";
    for (int i = 0; i < 60; ++i)
        text += "M B H 99.99990\n";
    return text + ".End\n";
}

// A levelling line with its template and a second run of the same for the
// L1 solution, which reads its design matrix back from "a.tmp".
const char* const kLevelling =
    ".Datumspunkte\n.End\nH A 0 0.0\nH 1 1 1.0\nH 2 1 3.0\ns h 0.001\n.Beobachtungen\n"
    "S A 00 0.0\nM 1 h 1.0003\nM 1 h 0.9998\nM 1 h 1.0002\nM 1 h 0.9997\n"
    "M 2 h 3.0002\nM 2 h 2.9997\nM 2 h 3.0003\nM 2 h 2.9999\n"
    "S 1 00 0.0\nM 2 h 2.0003\nM 2 h 1.9998\nM 2 h 2.0001\nM 2 h 1.9996\n.End\n";

std::string Template()
{
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "Punkt 1 in Zeile " + std::to_string(i) + ": $(H(1).hoe)\n";
    return text;
}

// With the preload library, `file` gives its first `after` bytes, then EIO.
std::string FailingAfter(const std::string& file, long after)
{
    // The sanitizer build would refuse a library loaded before its runtime.
    return "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 LD_PRELOAD='" GELVO_READFAIL_LIB
           "' GELVO_READFAIL_FILE='" +
           file + "' GELVO_READFAIL_AFTER=" + std::to_string(after);
}

TEST(ReadErrors, AReadErrorEndsTheRunNamingTheFileAndTheReason)
{
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> options;
        const char* failing;
        long after;
    };
    const Case cases[] = {
        {"the input, in its first lines", LongNetwork(), {"-a"}, "netz.nvk", 0},
        {"the input, after a kilobyte", LongNetwork(), {"-a"}, "netz.nvk", 1100},
        {"a template", std::string(kLevelling) + ".Modell File=t.tpl Output=t.out\n", {}, "t.tpl", 1000},
        {"the skeleton", e2e::Example(), {"-a", "-3"}, "control.skel", 500},
        {"the design matrix of the L1 solution", kLevelling, {"-i", "-l"}, "a.tmp", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Sandbox box;
        box.write("netz.nvk", c.input);
        box.write("t.tpl", Template());
        box.write("control.skel", e2e::Skeleton());
        std::vector<std::string> args = {"netz.nvk"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // Without the failure the run succeeds, and writes the whole model.
        const e2e::Sandbox::Result good = box.run(args);
        ASSERT_EQ(good.code, 0) << box.read("gelvo.err");
        if (std::string(c.failing) == "t.tpl") {
            ASSERT_EQ(e2e::count_of(box.read("t.out"), "\n"), 400);
        }
        const e2e::Sandbox::Result r = box.run(args, FailingAfter(c.failing, c.after));
        EXPECT_EQ(r.code, 28);
        const std::string err = box.read("gelvo.err");
        EXPECT_NE(err.find(std::string("E0028 : '") + c.failing + "' Input/output error"), std::string::npos)
            << err;
    }
}

// A line that fits the buffer exactly is one line; one longer than it ends
// the run naming it. Its tail, read as a line of its own, would add a 41st
// observation (the case of a remark whose tail was an M line) and spoil s0.
TEST(LongLines, ALineBeyondTheBufferIsRefusedWithItsNumber)
{
    const std::string fits = ";" + std::string(4096, 'x');
    const std::string input = e2e::Example();
    const int lines = e2e::count_of(input, "\n");
    e2e::Sandbox box;
    box.write("netz.nvk", input + fits + "\n" + fits + "M C S 999.0\n");
    const e2e::Sandbox::Result r = box.run({"netz.nvk", "-a"});
    EXPECT_EQ(r.code, 1);
    const std::string err = box.read("gelvo.err");
    std::string number = std::to_string(lines + 2);
    number.resize(4, ' ');
    EXPECT_NE(err.find("Error in Zeile " + number + ": Zeile l\xe4" "nger als 4097 Zeichen"), std::string::npos)
        << err;
    // The same lines with the fitting one only: the network as it stands.
    box.write("netz.nvk", input + fits + "\n" + fits);
    const e2e::Sandbox::Result fitting = box.run({"netz.nvk", "-a"});
    EXPECT_EQ(fitting.code, 0) << box.read("gelvo.err");
}

}  // namespace
