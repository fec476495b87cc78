// Tables on disk and in memory give the same run: a network adjusted with
// every large table on disk (-C1) lists exactly what it lists with every
// table in memory, whatever the record cache (-c) and the block buffer
// beneath the table files (GELVOBLOCK); and the table files a run leaves are
// the same bytes with the block buffer as when every write goes straight to
// the file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace {

// A side x side grid, 400 m apart, every point a station observing
// directions and distances to its eight neighbours; two corners fixed, the
// others new with approximate values off by up to 5 cm, the observations
// off the true values by a few tenths of a mgon and mm (a fixed pattern).
std::string Grid(int side)
{
    const double rho = 200.0 / M_PI;
    auto name = [](int i, int j) { return "G" + std::to_string(i) + "_" + std::to_string(j); };
    char line[160];
    std::string t = "s H 0.0005\ns S 0.003\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            const bool fixed = (i == 0 && j == 0) || (i == side - 1 && j == side - 1);
            const double dx = fixed ? 0.0 : 0.05 * std::sin(7.0 * i + 3.0 * j);
            const double dy = fixed ? 0.0 : 0.05 * std::cos(5.0 * i - 2.0 * j);
            std::snprintf(line, sizeof line, "P %s %s %.4f %.4f\n", name(i, j).c_str(), fixed ? "00" : "11",
                          1000.0 + 400.0 * i + dx, 2000.0 + 400.0 * j + dy);
            t += line;
        }
    t += ".Beobachtungen\n";
    int k = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            t += "S " + name(i, j) + " 10 0.0\n";
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    const int a = i + di, b = j + dj;
                    if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= side || b >= side)
                        continue;
                    ++k;
                    double r = std::atan2(400.0 * dj, 400.0 * di) * rho + 0.0004 * std::sin(1.3 * k);
                    if (r < 0.0)
                        r += 400.0;
                    const double s = std::hypot(400.0 * di, 400.0 * dj) + 0.003 * std::cos(0.7 * k);
                    std::snprintf(line, sizeof line, "M %s H %.5f\nM %s S %.4f\n", name(a, b).c_str(), r,
                                  name(a, b).c_str(), s);
                    t += line;
                }
        }
    return t + ".End\n";
}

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

std::string Grid9() { return Grid(9); }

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

}  // namespace
