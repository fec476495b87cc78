// Append, walk and find over memory and disk tables of 10^5 and 10^6 records.
// Disk tables are written in a fresh temporary directory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "ndx/table.h"

namespace {

// Each benchmark enters its own temporary directory, lets Fill build the one global table from the
// global record, and reports items per second. BM_Append times filling and closing together, while
// BM_Walk and BM_Find fill before the timed loop and close after it. Table and record are shared
// by all runs, so Fill resets the table first, and each run closes it before its directory is
// removed.
struct Rec {
    int32_t nr;
    int32_t flags;
    double xyz[6];
    char name[8];
};

Rec REC;
db Tab;

struct BenchDir {
    BenchDir()
    {
        char templ[] = "/tmp/gelvo_ndx_bench_XXXXXX";
        // mkdtemp writes the generated name into templ itself, so the array must be writable and
        // dir is set only afterwards.
        if (mkdtemp(templ) == nullptr || chdir(templ) != 0)
            std::abort();
        dir = templ;
    }
    ~BenchDir()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        // The process leaves the directory before deleting it; if that step fails, rm is not run.
        if (chdir("/tmp") != 0 || std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
    std::string dir;
};

void Fill(long count, unsigned kind)
{
    Tab = db{};
    Tab.buffer = &REC;
    Create(&Tab, sizeof(Rec), "BENCH", nullptr, kind);
    char key[32];
    for (long i = 1; i <= count; ++i) {
        REC.nr = static_cast<int32_t>(i);
        REC.xyz[0] = static_cast<double>(i);
        // Padding to ten columns makes string order equal numeric order: "         2" sorts before
        // "        10", which unpadded "2" and "10" would not.
        std::snprintf(key, sizeof key, "%10ld", i);
        Append(&Tab, key, &REC);
    }
}

unsigned Kind(const benchmark::State& state)
{
    return state.range(1) != 0 ? kDiskTable : kMemoryTable;
}

void BM_Append(benchmark::State& state)
{
    BenchDir dir;
    long count = state.range(0);
    for (auto _ : state) {
        Fill(count, Kind(state));
        Close(&Tab); // a disk table is complete only once closed
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Walk(benchmark::State& state)
{
    BenchDir dir;
    long count = state.range(0);
    Fill(count, Kind(state));
    for (auto _ : state) {
        long sum = 0;
        for (int ok = FirstRec(&Tab); ok; ok = NextRec(&Tab))
            sum += ReadRec(&Tab);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
    Close(&Tab);
}

void BM_Find(benchmark::State& state)
{
    BenchDir dir;
    long count = state.range(0);
    Fill(count, Kind(state));
    // The fixed seed gives the same keys in every run, and drawing them here keeps the generator
    // out of the timing.
    std::mt19937 rng(42);
    std::uniform_int_distribution<long> pick(1, count);
    const long finds = 100000;
    std::vector<long> keys(finds);
    for (long& k : keys)
        k = pick(rng);
    for (auto _ : state) {
        for (long k : keys)
            benchmark::DoNotOptimize(findRec(&Tab, k));
    }
    state.SetItemsProcessed(state.iterations() * finds);
    Close(&Tab);
}

// range(0): records, range(1): 0 memory, 1 disk
void Sizes(benchmark::internal::Benchmark* b)
{
    for (int disk : {0, 1})
        for (long count : {100000L, 1000000L})
            b->Args({count, disk});
    b->Unit(benchmark::kMillisecond)->Iterations(1);
}

} // namespace

BENCHMARK(BM_Append)->Apply(Sizes);
BENCHMARK(BM_Walk)->Apply(Sizes);
BENCHMARK(BM_Find)->Apply(Sizes);

BENCHMARK_MAIN();
