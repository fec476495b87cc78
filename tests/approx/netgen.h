// Seeded generator of test networks for the approximation: point fields
// observed along a triangulation of their neighbours (also with points
// measured by GNSS baselines only), resections, traverses,
// polar stars, closed loops, 3D fields with zenith angles and slope distances
// or with levelling, trigonometric heights with levelling lines, and fields with a part the observations do not
// determine. Every network comes twice as input text: once with every new
// point given as "P name 11 0 0" (and "H name 1 0" where its height is an
// unknown) and every orientation as 0, once with the true values. The
// observations are computed here from the true coordinates, independently of
// the program, as the true values plus (optionally) normal noise.
//
// Invariant: the same options give the same texts on every platform: the
// only source of chance is one 64-bit Mersenne twister seeded from the
// options, turned into normal deviates by our own Box-Muller transform.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace netgen {

enum class Kind {
    Field,            // directions and distances along the triangulation
    FieldDistances,   // horizontal distances only
    FieldDirections,  // directions only
    Resection,        // new stations, each with `sights` directions to known points
    Traverse,         // a traverse between two known points
    Polar,            // one known station observing every new point
    Loop,             // a closed loop traverse on one known point
    Slope3D,          // directions, slope distances and zenith angles; heights unknown
    Levelling,        // directions and distances, levelling height differences
    Line,             // a field and one point seen only along the line of two known points
    Ray,              // a field and one point seen by one direction only
    Island,           // a field and a part of it without known points
    Gnss,             // a field with fixed heights and new points measured by GNSS baselines only
    // Directions at every set-up and, to each neighbour, a slope distance
    // with a zenith angle, a horizontal distance with a zenith angle, or a
    // horizontal distance with a trigonometric height difference; heights
    // unknown but for the known points and the bench marks at the ends of
    // levelling lines that cross the field.
    TrigHeights,
};

enum class Layout {
    Spread,    // the known points at the corners of the field
    Adjacent,  // the known points next to each other
};

struct Options {
    Kind kind = Kind::Field;
    int size = 100;         // points of the network, known ones included
    // Known points, 2 to 4: of a field, where `layout` puts them; of a
    // traverse its two ends and, from 3 on, the points its end stations
    // connect to; of a polar star the station and the points it orients on.
    // A resection has 2 * sights + 4 known points, a loop its one known
    // station and the point it connects to.
    int known = 3;
    Layout layout = Layout::Spread;
    bool gaussKrueger = false;  // easting about 4.5e6, northing about 5.5e6
    // 0.5 mgon, 2 mm + 2 ppm, levelling 1 mm and trigonometric height
    // differences 6 mm per root km
    bool noise = false;
    int sights = 4;         // sights to known points per resection station, 3 to 8
    double spacing = 300.0; // mean distance of neighbours [m]
    // Gross errors: this many observations, or (when `blunderPercent` is
    // above 0) that share of them, each in turn a direction 50 gon off, a
    // distance 10 m off, or the names of two targets of a set-up swapped.
    int blunders = 0;
    double blunderPercent = 0.0;
    std::uint64_t seed = 1;
};

// A true position: x northing, y easting, h height (0 in plane networks).
struct Point {
    double x, y, h;
};

struct Network {
    std::string input;  // new points at 0 0, orientations 0
    std::string truth;  // the same network at its true values
    std::map<std::string, Point> points;  // the true position of every point
    std::vector<std::string> known;       // the known points
    std::vector<std::string> open;        // points the observations do not determine
    bool heights = false;                 // the new points' heights are unknowns
    // The gross errors, each as "station target kind" (kind H, S or swap;
    // a swap names both targets, "station a b swap").
    std::vector<std::string> blunders;
};

Network Generate(const Options& options);

// Kind names as on the command line ("field", "distances", ...).
const char* KindName(Kind kind);
bool ParseKind(const std::string& name, Kind* kind);
std::vector<Kind> AllKinds();

// Reads the generator's options from command-line words (--kind K --size N
// --known N --layout spread|adjacent --gk --noise --sights N --spacing M
// --seed S --blunders N|P%); words it does not know are handed back in `rest`. On a bad
// value returns false with the reason in `error`.
bool ParseOptions(const std::vector<std::string>& words, Options* options, std::vector<std::string>* rest,
                  std::string* error);
// The options in the same words, for a header line.
std::string Describe(const Options& options);

}  // namespace netgen
