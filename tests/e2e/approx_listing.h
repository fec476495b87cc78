// Readers of what the approximation tests look at: the points and heights of
// a written input form, the points, heights, parameter values and residuals
// of a listing, and the counts and open points of the approximation's log;
// and the noise of the generated networks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"

namespace approx_e2e {

struct XY {
    double x, y;
};

using e2e::Lines;
using e2e::Words;

// The bearing from a to b in gon, north = x through east = y, in [0, 400).
inline double BearingGon(XY a, XY b)
{
    const double t = std::atan2(b.y - a.y, b.x - a.x) * (200.0 / 3.14159265358979323846);
    return t < 0 ? t + 400.0 : t;
}

// A value as the generated networks write it, six decimals.
inline std::string Fixed6(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// P lines of an input form.
inline std::map<std::string, XY> FormPoints(const std::string& text)
{
    std::map<std::string, XY> t;
    for (const std::string& l : Lines(text)) {
        const std::vector<std::string> w = Words(l);
        if (w.size() >= 5 && w[0] == "P")
            t[w[1]] = {std::atof(w[3].c_str()), std::atof(w[4].c_str())};
    }
    return t;
}

// H lines of an input form: the height of each point.
inline std::map<std::string, double> FormHeights(const std::string& text)
{
    std::map<std::string, double> t;
    for (const std::string& l : Lines(text)) {
        const std::vector<std::string> w = Words(l);
        if (w.size() >= 4 && w[0] == "H")
            t[w[1]] = std::atof(w[3].c_str());
    }
    return t;
}

// Normal deviates by Box-Muller from a fixed 64-bit Mersenne twister, the
// same on every platform.
struct Noise {
    std::mt19937_64 rng;
    explicit Noise(std::uint64_t seed) : rng(seed) {}
    double Uniform() { return (static_cast<double>(rng() >> 11) + 0.5) / 9007199254740992.0; }
    double Normal()
    {
        const double u = Uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * 3.14159265358979323846 * Uniform());
    }
};

// What a listing says independently of the start values: the adjusted
// coordinates and heights of the points, the values of the parameter sets
// (with a plane's normal and distance) and the residuals of the observations
// (their corrections and the orientations' corrections depend on where the
// iterations started).
struct Listing {
    std::map<std::string, XY> points;
    std::map<std::string, double> heights;
    std::map<std::string, std::vector<double>> parameters;  // by label, e.g. "R1 [m]"
    std::vector<double> residuals;
};

inline std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> out;
    for (const std::string& w : Words(text))
        out.push_back(std::atof(w.c_str()));
    return out;
}

inline Listing ParseListing(const std::string& text)
{
    static const std::regex point(R"(^\s+(\S+) (\*| )\s+(-?\d+\.\d{4})\s+(-?\d+\.\d{4}))");
    static const std::regex obs(
        R"(^\s+(\S+\s+){0,3}(H|S|V|D|Xg|Yg|Zg|dXg|dYg|dZg|X'|Y'|Z'|Kugel|Ebene)\s+(-?\d+\.\d+)\s+(-?\d+\.\d))");
    // "R1 [m]" a radius or plane's values, "E1  [m]" a plane's normal and distance.
    static const std::regex parameter(R"(^\s+(\S+ {1,2}\[m\])((\s+-?\d+\.\d+(E[-+]\d+)?)+)\s*$)");
    Listing out;
    bool heights = false;
    for (const std::string& l : Lines(text)) {
        std::smatch m;
        if (l.rfind(";Punktnummer", 0) == 0)
            heights = l.find("Hoehe") != std::string::npos;
        if (l.empty() || l[0] == ';')
            continue;
        if (std::regex_search(l, m, obs))
            out.residuals.push_back(std::atof(m[4].str().c_str()));
        else if (std::regex_search(l, m, parameter))
            out.parameters[m[1]] = Numbers(m[2]);
        else if (!std::regex_search(l, m, point))
            continue;
        else if (heights)
            out.heights[m[1]] = std::atof(m[3].str().c_str());
        else
            out.points[m[1]] = {std::atof(m[3].str().c_str()), std::atof(m[4].str().c_str())};
    }
    return out;
}

// The counts the log names: every one must be >= 0; the last is that of the
// closing line.
struct LogCounts {
    std::vector<int> counts;
    int final = -1;
    int geoErrors = 0;
    std::vector<std::string> open;
};

inline LogCounts ParseLog(const std::string& text)
{
    static const std::regex counted(R"(^;(0034|0035|0036|0037|0041|0048|0049|0064|0065|0068|0071|0081|0082|0083|0087|0119): +(-?\d+) )");
    static const std::regex closing(R"(^;0038: \(\S+ sec\) ok=(-?\d+))");
    static const std::regex open(R"(^;0039: Koordinaten von (\S+) koennen)");
    LogCounts out;
    for (const std::string& l : Lines(text)) {
        std::smatch m;
        if (std::regex_search(l, m, counted))
            out.counts.push_back(std::atoi(m[2].str().c_str()));
        else if (std::regex_search(l, m, closing))
            out.final = std::atoi(m[1].str().c_str());
        else if (std::regex_search(l, m, open))
            out.open.push_back(m[1]);
        if (l.rfind(";0024:", 0) == 0)
            ++out.geoErrors;
    }
    return out;
}

// The observation lines of set-up `station` in a listing: target name and
// line.
inline std::vector<std::pair<std::string, std::string>> SetupLines(const std::string& listing,
                                                                    const std::string& station)
{
    std::vector<std::pair<std::string, std::string>> out;
    bool inside = false;
    std::string target;
    for (const std::string& line : Lines(listing)) {
        const std::vector<std::string> w = Words(line);
        if (line.rfind(";Standpunkt", 0) == 0) {
            inside = w.size() > 1 && w[1] == station;
            continue;
        }
        if (!inside || w.empty() || line[0] == ';')
            continue;
        if (w.size() > 1 && (w[1] == "H" || w[1] == "S"))
            target = w[0];
        out.push_back({target, line});
    }
    return out;
}

// Whether the data snooping of a listing flagged the observation of `type`
// (H or S) from `station` to `target`.
inline bool Flagged(const std::string& listing, const std::string& station, const std::string& target,
                    const std::string& type)
{
    for (const auto& [t, line] : SetupLines(listing, station)) {
        const std::vector<std::string> w = Words(line);
        const bool ofType = (w.size() > 1 && w[0] == t && w[1] == type) || (!w.empty() && w[0] == type);
        if (t == target && ofType && line.find("DS(") != std::string::npos)
            return true;
    }
    return false;
}

// A gross error as the generator records it ("station target H|S", or
// "station a b swap"): whether the snooping of `listing` flagged it (a swap
// by either direction), and whether the approximation's `log` named it.
inline bool BlunderFlagged(const std::string& listing, const std::string& blunder)
{
    const std::vector<std::string> w = Words(blunder);
    if (w.size() < 3)
        return false;
    if (w.back() == "swap")
        return Flagged(listing, w[0], w[1], "H") || Flagged(listing, w[0], w[2], "H");
    // A distance is horizontal (S) or, in a network of heights, slope (D).
    return Flagged(listing, w[0], w[1], w[2]) || (w[2] == "S" && Flagged(listing, w[0], w[1], "D"));
}

// Whether the log names a gross error of the blunder's station: where a
// set-up has two sights only, nothing tells which of its readings is wrong.
inline bool BlunderStationNamed(const std::string& log, const std::string& blunder)
{
    const std::vector<std::string> w = Words(blunder);
    return !w.empty() && log.find("grober Fehler? " + w[0] + " -> ") != std::string::npos;
}

inline bool BlunderNamed(const std::string& log, const std::string& blunder)
{
    const std::vector<std::string> w = Words(blunder);
    if (w.size() < 3)
        return false;
    if (w.back() == "swap")
        return log.find("grober Fehler? " + w[0] + " -> " + w[1] + " ") != std::string::npos ||
               log.find("grober Fehler? " + w[0] + " -> " + w[2] + " ") != std::string::npos;
    const std::string kind = w[2] == "H" ? "Richtung" : "Strecke";
    return log.find("grober Fehler? " + w[0] + " -> " + w[1] + " " + kind) != std::string::npos;
}

}  // namespace approx_e2e
