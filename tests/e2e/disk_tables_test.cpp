// Tables on disk and in memory give the same run: a network adjusted with
// every large table on disk (-C1) lists exactly what it lists with every
// table in memory, whatever the record cache (-c) and the block buffer
// beneath the table files (GELVOBLOCK); and the table files a run leaves are
// the same bytes with the block buffer as when every write goes straight to
// the file.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/grid_network.h"
#include "tests/e2e/run_gelvo.h"

namespace {

struct Case {
    const char* name;
    std::string (*text)();
    const char* options;
    bool heights;  // the network has height lines: their store goes to disk too
};

// The stores that go to disk with -C1.
std::vector<std::string> Stores(const Case& c)
{
    std::vector<std::string> s = {"PUNKT", "MWERT", "STDPKTE", "NAMEN", "NAMENX"};
    if (c.heights)
        s.push_back("HOEHEN");
    return s;
}

std::string Grid9() { return GitterNetz(9); }

const Case kCases[] = {
    {"example, heights and zenith angles", e2e::Example, "-a -i", true},
    {"grid, data snooping", Grid9, "-a -i -d", false},
};

struct Lauf {
    e2e::Sandbox box;
    e2e::Sandbox::Result result;
};

void Start(Lauf* run, const Case& c, const std::vector<std::string>& extra, const std::string& env)
{
    run->box.write("netz.nvk", c.text());
    std::vector<std::string> args = {"netz.nvk", "-oout.lst", "-v"};
    for (const std::string& w : e2e::Words(c.options))
        args.push_back(w);
    args.insert(args.end(), extra.begin(), extra.end());
    run->result = run->box.run(args, env);
}

class DiskTables : public ::testing::TestWithParam<int> {};

TEST_P(DiskTables, EveryTableOnDiskListsWhatMemoryTablesList)
{
    const Case& c = kCases[GetParam()];
    Lauf memory;
    Start(&memory, c, {"-C100000000"}, "");
    ASSERT_EQ(memory.result.code, 0) << memory.box.read("gelvo.err");
    EXPECT_FALSE(e2e::exists(memory.box.path("MWERT.DAT")));
    const std::string listing = e2e::Body(memory.box.read("out.lst"));
    ASSERT_NE(listing.find("Standpunkt"), std::string::npos);

    struct Disk {
        const char* what;
        std::vector<std::string> options;
        std::string env;
    };
    const Disk disks[] = {
        {"default cache and buffer", {"-C1"}, ""},
        {"one cache entry, two pages of buffer", {"-C1", "-c1"}, "GELVOBLOCK=65536"},
        {"every write straight to the file", {"-C1"}, "GELVOBLOCK=0"},
    };
    for (const Disk& d : disks) {
        SCOPED_TRACE(d.what);
        Lauf disk;
        Start(&disk, c, d.options, d.env);
        ASSERT_EQ(disk.result.code, 0) << disk.box.read("gelvo.err");
        for (const std::string& store : Stores(c))
            EXPECT_TRUE(e2e::exists(disk.box.path(store + ".DAT"))) << store;
        EXPECT_EQ(e2e::Body(disk.box.read("out.lst")), listing);
    }
}

TEST_P(DiskTables, TableFilesAreTheBytesOfWritesStraightToTheFile)
{
    const Case& c = kCases[GetParam()];
    Lauf straight;
    Start(&straight, c, {"-C1"}, "GELVOBLOCK=0");
    ASSERT_EQ(straight.result.code, 0);
    for (const char* env : {"", "GELVOBLOCK=65536"}) {
        SCOPED_TRACE(env);
        Lauf buffered;
        Start(&buffered, c, {"-C1"}, env);
        ASSERT_EQ(buffered.result.code, 0);
        for (const std::string& store : Stores(c))
            for (const char* ext : {".IDX", ".DAT"}) {
                const std::string file = store + ext;
                const std::string bytes = straight.box.read(file);
                EXPECT_GT(bytes.size(), 0u) << file;
                EXPECT_TRUE(buffered.box.read(file) == bytes) << file;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Networks, DiskTables, ::testing::Range(0, static_cast<int>(std::size(kCases))));

// The numbered messages of an error file, without the banner, the argument
// text and the closing time line, which differ from run to run.
std::string Messages(const std::string& err)
{
    std::string kept;
    for (const std::string& line : e2e::Lines(err)) {
        const bool numbered = line.size() > 5 && (line[0] == 'E' || line[0] == 'W') &&
                              std::isdigit(static_cast<unsigned char>(line[1])) != 0;
        if ((numbered && line.rfind("W0073", 0) != 0 && line.rfind("W0030", 0) != 0) || line.rfind("Error", 0) == 0)
            kept += line + "\n";
    }
    return kept;
}

struct Outcome {
    int code;
    std::string messages;
    std::string listing;
    std::vector<std::string> tables;  // the record files on disk
};

Outcome RunWith(const std::string& text, const std::string& options, const char* tables)
{
    e2e::Sandbox box;
    box.write("netz.nvk", text);
    std::vector<std::string> args = {"netz.nvk", "-oout.lst", "-v", tables};
    for (const std::string& w : e2e::Words(options))
        args.push_back(w);
    Outcome o;
    o.code = box.run(args).code;
    o.messages = Messages(box.read("gelvo.err"));
    o.listing = e2e::Body(box.read("out.lst"));
    for (const char* stem : {"PUNKT", "HOEHEN", "PKTXY", "MWERT", "STDPKTE", "NAMEN", "NAMENX"})
        if (e2e::exists(box.path(std::string(stem) + ".DAT")))
            o.tables.push_back(stem);
    return o;
}

// Every end-to-end network, with every large table on disk (-C1) and with
// every table bound for disk (-C0), ends as it ends with memory tables: the
// same exit code, the same messages and the same listing. The record files
// hold six tables at most, so with -C0 one table stays in memory.
TEST(DiskTablesEveryNetwork, OnDiskAsInMemory)
{
    struct Net {
        std::string name;
        std::string text;
        std::string options;
    };
    std::vector<Net> nets = {{"example", e2e::Example(), "-a -i"}, {"grid", GitterNetz(9), "-a -i -d"}};
    for (const auto& entry : std::filesystem::recursive_directory_iterator(GELVO_SOURCE_DIR "/tests/e2e/data")) {
        if (entry.path().extension() != ".nvk")
            continue;
        const bool approx = entry.path().parent_path().filename() == "approx";
        nets.push_back({entry.path().filename().string(), e2e::read_file(entry.path().string()),
                        approx ? "-n -a -i" : "-a -i"});
    }
    ASSERT_GT(nets.size(), 30u);
    for (const Net& n : nets) {
        SCOPED_TRACE(n.name);
        const Outcome memory = RunWith(n.text, n.options, "-C100000000");
        EXPECT_TRUE(memory.tables.empty());
        for (const char* tables : {"-C1", "-C0"}) {
            SCOPED_TRACE(tables);
            const Outcome disk = RunWith(n.text, n.options, tables);
            EXPECT_EQ(disk.code, memory.code) << disk.messages;
            EXPECT_EQ(disk.messages, memory.messages);
            EXPECT_EQ(disk.listing, memory.listing);
            EXPECT_FALSE(disk.tables.empty());
            EXPECT_LE(disk.tables.size(), 6u);
        }
    }
}

// A network with P, H, K, S and M lines and at least ten point lines sends
// all seven large tables to disk with -C1: the six with the most lines go
// there, the one with the fewest (the single K line) stays in memory, and
// the network adjusts as with memory tables.
TEST(DiskTablesEveryNetwork, SevenTablesForDiskKeepTheSmallestInMemory)
{
    const std::string text = "K X1 000 10.0 20.0 30.0\n" + e2e::Example();
    const Outcome memory = RunWith(text, "-a -i", "-C100000000");
    ASSERT_EQ(memory.code, 0) << memory.messages;
    const Outcome disk = RunWith(text, "-a -i", "-C1");
    ASSERT_EQ(disk.code, 0) << disk.messages;
    EXPECT_EQ(disk.listing, memory.listing);
    EXPECT_EQ(disk.tables, (std::vector<std::string>{"PUNKT", "HOEHEN", "MWERT", "STDPKTE", "NAMEN", "NAMENX"}));
}

// A point given twice gives the same message whatever the tables: message
// 4 naming the key and the line of the second one.
TEST(DiskTablesEveryNetwork, ARepeatedPointGivesOneMessageWhateverTheTables)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"H A 0 1.0\nH B 0 2.0\nH A 0 3.0\n", "E0004 : Key '         0' doppelt in AVL-Tree? in Zeile    3 "},
        {"P A 00 1 2\nP A 00 3 4\n", "E0004 : Key '         0' doppelt in AVL-Tree? in Zeile    2 "},
        {"P B 00 1 2\nK A 000 1 2 3\nK A 000 1 2 3\n",
         "E0004 : Key '         1' doppelt in AVL-Tree? in Zeile    3 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        for (const char* tables : {"-C100000000", "-C1", "-C0"}) {
            SCOPED_TRACE(tables);
            const Outcome o = RunWith(c.text, "-a", tables);
            EXPECT_EQ(o.code, 4);
            EXPECT_EQ(o.messages, std::string(c.message) + "\n");
        }
    }
}

// A direction to a point that has a height but no plane coordinates ends
// the design with message 11 naming the observation's line, whatever the
// tables: the design takes the points of each pass from one walk of their
// table, and a point missing there is missing as in the table.
TEST(DiskTablesEveryNetwork, ATargetWithoutPlaneCoordinatesEndsTheDesignWhateverTheTables)
{
    std::string text = "s H 0.0005\ns S 0.003\n.Datumspunkte\n.End\nP A 00 0 0\nP B 11 100 0\nP C 00 0 100\n";
    for (int i = 0; i < 10; ++i)  // enough point lines for -C1 to put them on disk
        text += "P F" + std::to_string(i) + " 00 " + std::to_string(500 + i) + " 500\n";
    text += "H D 1 5\n.Beobachtungen\nS A 10 0\nM B H 100\nM C H 0\nM D H 50\nM B S 100\nM C S 100\n.End\n";
    for (const char* tables : {"-C100000000", "-C1", "-C0"}) {
        SCOPED_TRACE(tables);
        const Outcome o = RunWith(text, "-a", tables);
        EXPECT_EQ(o.code, 11);
        EXPECT_EQ(o.messages, "E0011 : unbekannter Lagepunkt in Zeile   23 \n");
    }
}

}  // namespace
