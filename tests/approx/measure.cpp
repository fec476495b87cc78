// measure: how the approximation does on one network, in one line.
//
//   measure [--gelvo BIN] [--keep DIR] [--header] [--snoop] [--adjust OPTS] GENERATOR-OPTIONS
//   measure [--gelvo BIN] [--keep DIR] [--header] --files NET.nvk TRUE.nvk
//
// The network comes from the generator (the options of gelvo_netgen, without
// the prefix) or from two files as gelvo_netgen writes them (the true values
// are the P and H lines of TRUE.nvk, the undetermined points its "; open"
// lines). BIN defaults to the gelvo of this build; with --keep the three runs
// are left in DIR/n, DIR/nai and DIR/truth instead of fresh temporary
// directories that are removed afterwards; --header prints the column names
// first. Three runs of gelvo, each in a directory of its own:
//   gelvo net.nvk -n -v -oform.nvk,log.txt          (the approximation alone)
//   gelvo net.nvk -n -a -i -v -oliste.txt,log.txt   (adjusted from it)
//   gelvo true.nvk -a -i -v -oliste.txt,log.txt     (adjusted from the truth)
// and one line with, in this order: kind, points, known points, layout,
// coordinates, noise, seed; of the first run its exit code, the worst plane
// distance of a new point from the truth [m] (points the log names as open
// left out), the worst height difference [m] ('-' without heights), the
// number of open points, how many of the undetermined points it placed
// anyway (placed/undetermined), its wall time [s] and its warnings; of the
// second and third run the exit code, the iterations of the final L2
// adjustment as the listing states them and the warnings (the numbers of
// gelvo.err other than the run's header, time and iteration lines; NaN for
// the fatal error of a non-finite derivative, which has no number, E? for
// another exit without one); last the largest difference of a coordinate or height between the two adjusted
// results [m] ('-' when one run has no listing, 'missing' when the second
// lacks a point of the third); then the worst plane distance of a new point
// of the first run from the adjustment from the truth [m] ("adjusted"). A generated network with gross errors adds
// how many of them the log of the first run names (named/planted, and in
// brackets those whose station it names with another target) and, with
// --snoop, a fourth run `gelvo net.nvk -n -a -i -d` with its exit code, how
// many of them its data snooping flags (flagged/planted), its wall time [s]
// and its warnings, and in brackets the exit code and flagged count of
// `gelvo true.nvk -a -i -d`.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/approx/netgen.h"
#include "tests/e2e/approx_listing.h"

namespace {

using approx_e2e::XY;

struct Truth {
    std::string label;  // the generator's options, or the file names
    std::string input, truth;
    std::map<std::string, netgen::Point> points;
    std::set<std::string> known, newHeights, open;
    std::vector<std::string> blunders;  // as the generator records them
};

struct Run {
    int code = -1;
    double wall = 0.0;
    std::string err, stderrText, form, listing, log;
};

[[noreturn]] void Usage(const std::string& why)
{
    std::fprintf(stderr,
                 "%s\nusage: measure [--gelvo BIN] [--keep DIR] [--header] GENERATOR-OPTIONS\n"
                 "       measure [--gelvo BIN] [--keep DIR] [--header] --files NET.nvk TRUE.nvk\n",
                 why.c_str());
    std::exit(2);
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

bool Shell(const std::string& cmd)
{
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One run of gelvo on `text` as net.nvk in a fresh directory (DIR/name with
// --keep, else a temporary one that is removed afterwards).
Run RunGelvo(const std::string& bin, const std::string& keep, const std::string& name, const std::string& text,
             const std::string& args)
{
    std::string dir;
    if (!keep.empty()) {
        dir = keep + "/" + name;
        if (!Shell("rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir)))
            Usage("cannot make " + dir);
    } else {
        char tmpl[] = "/tmp/gelvo_measure_XXXXXX";
        if (!mkdtemp(tmpl))
            Usage("cannot make a temporary directory");
        dir = tmpl;
    }
    e2e::write_file(dir + "/net.nvk", text);
    Run r;
    const auto t0 = std::chrono::steady_clock::now();
    const int status = std::system(("cd " + Quote(dir) + " && " + Quote(bin) + " net.nvk " + args +
                                    " > stdout.txt 2> stderr.txt < /dev/null")
                                       .c_str());
    r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = e2e::read_file(dir + "/gelvo.err");
    r.stderrText = e2e::read_file(dir + "/stderr.txt");
    r.form = e2e::read_file(dir + "/form.nvk");
    r.listing = e2e::read_file(dir + "/liste.txt");
    r.log = e2e::read_file(dir + "/log.txt");
    if (keep.empty() && !Shell("rm -rf " + Quote(dir)))
        std::fprintf(stderr, "measure: cannot remove %s\n", dir.c_str());
    return r;
}

// The distinct message numbers of gelvo.err, as W1,E2, without those every
// run writes (its header 73, the iterations 52, the closing time 30).
std::string Warnings(const Run& r)
{
    const std::string& err = r.err;
    static const std::regex number(R"(^([WE])(\d{4}) :)");
    std::set<std::pair<char, int>> seen;
    std::string out;
    for (const std::string& l : e2e::Lines(err)) {
        std::smatch m;
        if (!std::regex_search(l, m, number))
            continue;
        const int n = std::atoi(m[2].str().c_str());
        const char c = m[1].str()[0];
        if ((c == 'W' && (n == 73 || n == 52 || n == 30)) || !seen.insert({c, n}).second)
            continue;
        out += (out.empty() ? "" : ",") + std::string(1, c) + std::to_string(n);
    }
    // Some fatal errors reach only standard error.
    if (r.code != 0 && out.find('E') == std::string::npos)
        out += (out.empty() ? "" : ",") + std::string((r.err + r.stderrText).find("(NaN)") != std::string::npos ? "NaN" : "E?");
    return out.empty() ? "-" : out;
}

std::string Iterations(const Run& r)
{
    static const std::regex done(R"(;\s*(\d+)/\s*\d+ Iterationen fuer L2Norm-Endausgleichung)");
    std::smatch m;
    return std::regex_search(r.listing, m, done) ? m[1].str() : "-";
}

std::string Num(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

Truth FromGenerator(const netgen::Options& o)
{
    const netgen::Network net = netgen::Generate(o);
    Truth t;
    char label[160];
    std::snprintf(label, sizeof label, "%-10s %6d k%d %-8s %-5s %-5s %4llu", netgen::KindName(o.kind),
                  static_cast<int>(net.points.size()), static_cast<int>(net.known.size()),
                  o.layout == netgen::Layout::Spread ? "spread" : "adjacent", o.gaussKrueger ? "gk" : "local",
                  o.noise ? "noisy" : "exact", static_cast<unsigned long long>(o.seed));
    t.label = label;
    t.input = net.input;
    t.truth = net.truth;
    t.points = net.points;
    t.known.insert(net.known.begin(), net.known.end());
    t.open.insert(net.open.begin(), net.open.end());
    t.blunders = net.blunders;
    if (net.heights)
        for (const auto& p : net.points)
            if (!t.known.count(p.first))
                t.newHeights.insert(p.first);
    return t;
}

Truth FromFiles(const std::string& net, const std::string& truth)
{
    Truth t;
    t.label = net;
    t.input = e2e::read_file(net);
    t.truth = e2e::read_file(truth);
    if (t.input.empty() || t.truth.empty())
        Usage("cannot read " + net + " or " + truth);
    for (const std::string& l : e2e::Lines(t.truth)) {
        const std::vector<std::string> w = e2e::Words(l);
        if (w.size() >= 5 && w[0] == "P") {
            netgen::Point& p = t.points[w[1]];
            p.x = std::atof(w[3].c_str());
            p.y = std::atof(w[4].c_str());
            if (w[2] == "00")
                t.known.insert(w[1]);
        } else if (w.size() >= 4 && w[0] == "H") {
            t.points[w[1]].h = std::atof(w[3].c_str());
            if (w[2] != "0" && w[2] != "00")
                t.newHeights.insert(w[1]);
        } else if (w.size() >= 3 && w[0] == ";" && w[1] == "open")
            t.open.insert(w[2]);
    }
    return t;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string bin = GELVO_BIN, keep, adjust;
    bool header = false, snoop = false;
    std::vector<std::string> files, words;
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if ((w == "--gelvo" || w == "--keep" || w == "--adjust") && i + 1 < argc)
            (w == "--gelvo" ? bin : w == "--keep" ? keep : adjust) = argv[++i];
        else if (w == "--header")
            header = true;
        else if (w == "--snoop")
            snoop = true;
        else if (w == "--files" && i + 2 < argc) {
            files = {argv[i + 1], argv[i + 2]};
            i += 2;
        } else
            words.push_back(w);
    }
    Truth t;
    if (!files.empty()) {
        if (!words.empty())
            Usage("--files takes no generator options");
        t = FromFiles(files[0], files[1]);
    } else {
        netgen::Options o;
        std::vector<std::string> rest;
        std::string error;
        if (!netgen::ParseOptions(words, &o, &rest, &error) || !rest.empty())
            Usage(error.empty() ? "unknown word " + rest[0] : error);
        t = FromGenerator(o);
    }
    if (header)
        std::printf("%-10s %6s %2s %-8s %-5s %-5s %4s | %-s\n", "kind", "points", "kn", "layout", "coord", "noise",
                    "seed", "-n: rc xy[m] h[m] open undet-placed time[s] warn | -n -a -i: rc it warn | "
                            "truth -a -i: rc it warn | diff[m]");

    const Run n = RunGelvo(bin, keep, "n", t.input, "-n -v -oform.nvk,log.txt");
    const std::string extra = adjust.empty() ? "" : " " + adjust;
    const Run nai = RunGelvo(bin, keep, "nai", t.input, "-n -a -i -v -oliste.txt,log.txt" + extra);
    const Run tru = RunGelvo(bin, keep, "truth", t.truth, "-a -i -v -oliste.txt,log.txt" + extra);

    const std::map<std::string, XY> form = approx_e2e::FormPoints(n.form);
    const std::map<std::string, double> formH = approx_e2e::FormHeights(n.form);
    const approx_e2e::LogCounts log = approx_e2e::ParseLog(n.log);
    const std::set<std::string> named(log.open.begin(), log.open.end());
    double worst = 0.0, worstH = 0.0;
    int missing = 0, placed = 0;
    for (const auto& [name, p] : t.points) {
        if (t.known.count(name))
            continue;
        const auto f = form.find(name);
        if (f == form.end()) {
            ++missing;
            continue;
        }
        if (t.open.count(name) && (f->second.x != 0.0 || f->second.y != 0.0))
            ++placed;
        if (!named.count(name))
            worst = std::max(worst, std::hypot(f->second.x - p.x, f->second.y - p.y));
        if (t.newHeights.count(name) && !t.open.count(name)) {
            const auto h = formH.find(name);
            worstH = std::max(worstH, h == formH.end() ? HUGE_VAL : std::fabs(h->second - p.h));
        }
    }
    // How far -n lies from the adjustment from the truth: on data without
    // noise that is the end a perfect approximation would reach, where the
    // generator's rounding of the known points leaves the truth itself off.
    std::string fromAdjusted = "-";
    if (!n.form.empty() && !tru.listing.empty()) {
        const approx_e2e::Listing want = approx_e2e::ParseListing(tru.listing);
        double d = 0.0;
        for (const auto& [name, xy] : want.points) {
            const auto f = form.find(name);
            if (f != form.end() && !t.known.count(name) && !named.count(name))
                d = std::max(d, std::hypot(f->second.x - xy.x, f->second.y - xy.y));
        }
        if (!want.points.empty())
            fromAdjusted = Num(d);
    }
    std::string diff = "-";
    if (!nai.listing.empty() && !tru.listing.empty()) {
        const approx_e2e::Listing got = approx_e2e::ParseListing(nai.listing), want = approx_e2e::ParseListing(tru.listing);
        double d = 0.0;
        bool lacks = want.points.empty();
        for (const auto& [name, xy] : want.points) {
            const auto g = got.points.find(name);
            if (g == got.points.end())
                lacks = true;
            else
                d = std::max({d, std::fabs(g->second.x - xy.x), std::fabs(g->second.y - xy.y)});
        }
        for (const auto& [name, h] : want.heights) {
            const auto g = got.heights.find(name);
            if (g == got.heights.end())
                lacks = true;
            else
                d = std::max(d, std::fabs(g->second - h));
        }
        diff = lacks ? "missing" : Num(d);
    }
    std::string xy = n.form.empty() ? "-" : Num(worst);
    if (missing > 0)
        xy += "(" + std::to_string(missing) + " missing)";
    std::printf("%s | %d %s %s %d %d/%d %.2f %s | %d %s %s | %d %s %s | %s", t.label.c_str(), n.code, xy.c_str(),
                t.newHeights.empty() ? "-" : Num(worstH).c_str(), static_cast<int>(log.open.size()), placed,
                static_cast<int>(t.open.size()), n.wall, Warnings(n).c_str(), nai.code, Iterations(nai).c_str(),
                Warnings(nai).c_str(), tru.code, Iterations(tru).c_str(), Warnings(tru).c_str(), diff.c_str());
    std::printf(" | adjusted %s", fromAdjusted.c_str());
    if (!t.blunders.empty()) {
        int named = 0, stations = 0;
        for (const std::string& b : t.blunders) {
            const bool said = approx_e2e::BlunderNamed(n.log, b);
            named += said ? 1 : 0;
            stations += approx_e2e::BlunderStationNamed(n.log, b) ? 1 : 0;
            // which, for whoever looks into the case
            if (!said)
                std::fprintf(stderr, "not named: %s\n", b.c_str());
        }
        std::printf(" | named %d/%d (station %d)", named, static_cast<int>(t.blunders.size()), stations);
        if (snoop) {
            const Run d = RunGelvo(bin, keep, "snoop", t.input, "-n -a -i -d -v -oliste.txt,log.txt" + extra);
            int flagged = 0;
            for (const std::string& b : t.blunders)
                flagged += approx_e2e::BlunderFlagged(d.listing, b) ? 1 : 0;
            // the same from the true coordinates: what data snooping finds where
            // the approximation plays no part
            const Run dt = RunGelvo(bin, keep, "snooptruth", t.truth, "-a -i -d -v -oliste.txt,log.txt" + extra);
            int flaggedTruth = 0;
            for (const std::string& b : t.blunders)
                flaggedTruth += approx_e2e::BlunderFlagged(dt.listing, b) ? 1 : 0;
            std::printf(" | -d: %d %d/%d %.2f %s (truth %d %d)", d.code, flagged, static_cast<int>(t.blunders.size()),
                        d.wall, Warnings(d).c_str(), dt.code, flaggedTruth);
        }
    }
    std::printf("\n");
    return 0;
}
