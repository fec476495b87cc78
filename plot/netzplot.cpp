// 2D network plot.
#include "plot/netzplot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MAT/matrix.h"
#include "adjust/matutil.h"
#include "adjust/rotation.h"
#include "approx/paramlists.h"
#include "geodesy/vector3d.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "model/plotsettings.h"
#include "model/reader.h"
#include "plot/plotdevice.h"
#include "plot/plotpage.h"
#include "report/listing.h"
#include "support/angles.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

// Draws the network as a plan: points, error ellipses, connections, photo directions and fitted
// circles. MakePlot first selects the points and lets photos and ellipses widen the extents,
// because PlotStart fixes the page from them; the drawing calls follow, up to PlotEnde. Record
// lookups fill shared buffers such as PKT, PARAM and MW, so helpers copy what they need before the
// next lookup. Point records hold northing before easting, while the plot calls take easting
// first. Circle file names are kept in a map, so that planning and plotting use the same ones.
constexpr double kClearance = 1.73275;  // the triangle's reach around a fixed point
constexpr int kInfoLen = 256;

// A plotted point: its record and the ends of its two semi-axis vectors
// (northing, easting).
struct PlotPunkt {
    punkt p;
    // ErrorEllipses stores plain vectors here first and in its second pass turns them into plot
    // coordinates, magnified and shifted to the point.
    double major[2];
    double minor[2];
    // Semi-axes in network units, not magnified; theta is in radians, counted from northing
    // towards easting. A and B stay 0 unless both coordinates are unknowns.
    double A, B, theta;
};

// One pair of points, whichever way it was observed. flags[0] marks the observation types seen
// from a to b, flags[1] those from b to a, indexed by the row in Typ.
struct Verbindung {
    int a, b;
    short flags[2][kTypAnz];
};

// Plot extents: X northing, Y easting.
struct Extents {
    double XMIN = 0, XMAX = 0, YMIN = 0, YMAX = 0;
    int n = 0;
    void add(double x, double y)
    {
        // The first point sets all four bounds; otherwise the initial zeros would stretch a
        // network near 5000/3000 back to the origin.
        if (n++ == 0) {
            XMIN = XMAX = x;
            YMIN = YMAX = y;
            return;
        }
        if (x < XMIN)
            XMIN = x;
        if (x > XMAX)
            XMAX = x;
        if (y < YMIN)
            YMIN = y;
        if (y > YMAX)
            YMAX = y;
    }
    // The larger extent; points all in one place count as 1 m, so that the
    // sizes derived from it stay finite.
    double larger() const
    {
        const double e = std::max(XMAX - XMIN, YMAX - YMIN);
        return e > 0.0 ? e : 1.0;
    }
};

// An x0nr of -1 marks a coordinate that is not an unknown. A point with just one unknown
// coordinate satisfies neither this test nor BothFixed.
bool BothUnknown(const punkt& p) { return p.x0nr[0] != -1 && p.x0nr[1] != -1; }
bool BothFixed(const punkt& p) { return p.x0nr[0] == -1 && p.x0nr[1] == -1; }

// The selection polygon, (easting, northing) per corner; empty without a
// selection.
std::vector<double> SelectionPolygon()
{
    // Moves the position of PunktListe and overwrites PKT, so it must not be called during a walk
    // of that table.
    std::vector<double> poly;
    for (int i = 0; i < gPlotParameters.anzSelection; ++i) {
        FindRec(&PunktListe, gPlotParameters.Selection[i]);
        poly.push_back(PKT.c[1]);
        poly.push_back(PKT.c[0]);
    }
    return poly;
}

char Inside(const std::vector<double>& poly, double east, double north)
{
    const tPointd q = {east, north};
    // Reads the flat list of doubles as corner pairs, hence half the size as the corner count.
    return InPoly(q, reinterpret_cast<const tPointd*>(poly.data()), static_cast<int>(poly.size() / 2));
}

// Azimuth of a photo's viewing direction from its rotation parameter set,
// which is left in PARAM.
double PhotoAzimut()
{
    // PHOTO must hold the photo in question. PARAM has to survive until PlotPhotos propagates the
    // azimuth's precision from it.
    FindRec(&Parameter, PHOTO.param);
    double R[9], az, tilt, swing;
    RotationsMatrix(R, PARAM.val[0], PARAM.val[1], PARAM.val[2]);
    Rotor2AzTiltSwing(R, &az, &tilt, &swing);
    return az;
}

void ErrorEllipses(std::vector<PlotPunkt>& list, Extents& ext, double* k, double* m)
{
    double largest = 0.0;
    for (PlotPunkt& e : list) {
        const punkt& p = e.p;
        // Points without unknowns keep zero vectors, so after the second pass both ends coincide
        // with the point.
        e.major[0] = e.major[1] = e.minor[0] = e.minor[1] = 0.0;
        e.A = e.B = e.theta = 0.0;
        if (BothUnknown(p)) {
            const double sn = GetQxx(p.x0nr[0]), se = GetQxx(p.x0nr[1]);
            const double qne = SymWert(&Qxx, p.x0nr[0], p.x0nr[1]) * S0;
            FehlerEllipse(sn * sn, se * se, qne, &e.A, &e.B, &e.theta);
            e.major[0] = e.A * std::cos(e.theta);
            e.major[1] = e.A * std::sin(e.theta);
            // The major vector turned by a right angle and given length B.
            e.minor[0] = -e.B * std::sin(e.theta);
            e.minor[1] = e.B * std::cos(e.theta);
            largest = std::max(largest, e.A);
        } else if (p.x0nr[0] != -1 || p.x0nr[1] != -1) {
            // With a single unknown there is no ellipse, just its standard deviation along that
            // coordinate's axis.
            const int c = p.x0nr[0] != -1 ? 0 : 1;
            const double s = GetQxx(p.x0nr[c]);
            e.major[c] = s;
            largest = std::max(largest, s);
        }
    }
    // Taken before the ends are added below, so the magnification does not depend on its own
    // result. The largest semi-axis is drawn as a tenth of the extent: 500 m and 0.005 m give k =
    // 10000 and a drawn length of 50 m. If none has a size, m becomes 5 m and k 10.
    const double extent = ext.larger();
    *m = largest > 0.0 ? largest : 0.01 * extent;
    *k = 0.1 * extent / *m;
    for (PlotPunkt& e : list) {
        for (int c = 0; c < 2; ++c) {
            e.major[c] = e.p.c[c] + *k * e.major[c];
            e.minor[c] = e.p.c[c] + *k * e.minor[c];
        }
        ext.add(e.major[0], e.major[1]);
        ext.add(e.minor[0], e.minor[1]);
    }
}

// The connections of all active observations whose type has a signature,
// one element per point pair in order of first sight.
std::vector<Verbindung> Verbindungen()
{
    std::vector<Verbindung> list;
    // Maps an ordered point pair to its index in list; indices stay valid when the vector grows,
    // pointers would not.
    std::map<std::pair<int, int>, std::size_t> where;
    for (int ok = FirstRec(&MWerte); ok; ok = NextRec(&MWerte)) {
        ReadRec(&MWerte);
        if (MW.elim != 0)
            continue;
        const mwert obs = MW;
        FindRec(&Klasse, obs.klasse);
        const int row = KLASSE.typ;
        if (Typ[row].plot == nullptr)
            continue;
        Znum = obs.line;
        int first = obs.pt[0];
        // For these types pt[0] is a key in StdPkte, and the point itself is named by the record
        // found there.
        if (Typ[row].isMLine) {
            FindRec(&StdPkte, obs.pt[0]);
            first = STD.id;
        }
        const int second = obs.pt[1];
        auto fwd = where.find({first, second});
        if (fwd != where.end()) {
            list[fwd->second].flags[0][row] = 1;
            continue;
        }
        // The reverse pair shares the element: after 1 to 2, an observation from 2 to 1 sets
        // flags[1] of the same connection.
        auto bwd = where.find({second, first});
        if (bwd != where.end()) {
            list[bwd->second].flags[1][row] = 1;
            continue;
        }
        // The empty braces zero both flag rows; just the type seen here is then set.
        Verbindung v{};
        v.a = first;
        v.b = second;
        v.flags[0][row] = 1;
        where[{first, second}] = list.size();
        // The map entry has just taken list.size(), which is this element's index; appending first
        // would make it one too high.
        list.push_back(v);
    }
    // The walk leaves Znum at the line of the last observation it handled, so it is reset here.
    Znum = -1;
    return list;
}

void InfoTexts(const PlotPunkt& e, int index)
{
    const punkt& p = e.p;
    char name[64], n[64], east[64];
    std::snprintf(name, sizeof name, "%8s", GetName(p.id));
    std::snprintf(n, sizeof n, "%12.4lf ", p.c[0]);
    std::snprintf(east, sizeof east, "%12.4lf ", p.c[1]);
    // Zeroed because all four lines are handed on: those not filled below must be empty strings.
    char lines[4][kInfoLen] = {};
    std::snprintf(lines[0], kInfoLen, "%12s %s    %s  ", name, n, east);
    if (BothUnknown(p)) {
        // Without a solution the labels are still printed, with blanks in place of the numbers.
        char a[64] = "", b[64] = "";
        if (isKorrelat) {
            std::snprintf(a, sizeof a, "%6.1lf", (p.c[0] - p.c0[0]) * 1000.0);
            std::snprintf(b, sizeof b, "%6.1lf", (p.c[1] - p.c0[1]) * 1000.0);
        }
        std::snprintf(lines[1], kInfoLen, "%12s %s mm %s mm", "  X-X0:", a, b);
        if (isKorrelat) {
            std::snprintf(a, sizeof a, "%5.1lf", GetQxx(p.x0nr[0]) * 1000.0);
            std::snprintf(b, sizeof b, "%5.1lf", GetQxx(p.x0nr[1]) * 1000.0);
        }
        std::snprintf(lines[2], kInfoLen, "%12s %s mm %s mm", "  StdAbw:", a, b);
        if (isKorrelat) {
            // The cast cuts off decimals instead of rounding: a correlation of 0.857 shows as 85%,
            // -0.857 as -85%.
            std::snprintf(a, sizeof a, "%3d", static_cast<int>(GetKoor(p.x0nr[0], p.x0nr[1]) * 100.0));
            std::snprintf(lines[3], kInfoLen, "%12s %s    %s%c   ", "  Korrel.", "", a, '%');
        }
    }
    char* texts[4] = {lines[0], lines[1], lines[2], lines[3]};
    PlotInfo("", index, p.c[1], p.c[0], texts, 4);
}

void PlotPhotos(double v)
{
    PlotSetColor(5);
    matrix Q{};
    MatDef(&Q, "t_qff.mat");
    for (int ok = FirstRec(&Photos); ok; ok = NextRec(&Photos)) {
        ReadRec(&Photos);
        const photo ph = PHOTO;
        // Leaves the photo's rotation set in PARAM, which the cofactor step below reads; the point
        // lookup in between does not touch it.
        const double az = PhotoAzimut();
        FindRec(&PunktListe, ph.id);
        const double e = PKT.c[1], n = PKT.c[0];
        PlotLinie(e, n, e + 5 * v * std::sin(az), n + 5 * v * std::cos(az));
        // Without a solution there are no cofactors to propagate.
        double delta = 0.0;
        if (Qxx.type != 0) {
            Rotor2AzTiltSwingFFG(&PARAM, &Q);
            delta = getqxx_it(&Q, 0) * gKonfidenzBereichAzimut;
        }
        // A wedge from the photo's point: its far corners lie at azimuth - delta, azimuth and
        // azimuth + delta. With delta 0 it collapses onto the direction line. Sine goes with
        // easting and cosine with northing, as azimuths count from north.
        const double xs[4] = {e, e + 4 * v * std::sin(az - delta), e + 4 * v * std::sin(az),
                              e + 4 * v * std::sin(az + delta)};
        const double ys[4] = {n, n + 4 * v * std::cos(az - delta), n + 4 * v * std::cos(az),
                              n + 4 * v * std::cos(az + delta)};
        PlotPolygon(4, xs, ys);
    }
    MatExit(&Q);
}

// The residual file of circle i of the list, named once per run.
std::map<int, std::string> circleFiles;

std::string CircleFileName(int i)
{
    const auto known = circleFiles.find(i);
    // A known circle returns its stored name; going on would ask for another unique name and
    // announce a second output. The index is the key, so KreisListe must not be rebuilt between
    // planning and plotting.
    if (known != circleFiles.end())
        return known->second;
    const _kreisl& c = KreisListe[i];
    const std::string file =
        UniqueFileName("gelvo.kreis_" + std::string(GetName(c.centre)) + "_" + GetNameP(c.radius) + ".residuum");
    WillWrite(file.c_str(), "eine Residuendatei");
    circleFiles.emplace(i, file);
    return file;
}

// The fitted circles with their radial residuals, each magnified by k and
// the residual or outlier scale of the settings, and one residual file per
// circle: "<point name> <bearing in gon> <residual>" per point.
void PlotKreise(double k)
{
    if (!isParameterListen)
        MakeParameterListen();
    const double R = GetSymSize();
    // The radius line and its label point to the north-east, at 45 degrees or 50 gon.
    const double s50 = std::sin(M_PI / 4), c50 = std::cos(M_PI / 4);
    PlotStartGroup("Kreise");
    for (int i = 0; i < anzKreisListe; ++i) {
        const _kreisl& c = KreisListe[i];
        gIsResiduum = true;
        FindRec(&PunktListe, c.centre);
        const double E = PKT.c[1], N = PKT.c[0];
        const std::string centre = GetName(c.centre);
        FindRec(&Parameter, c.radius);
        const double r = PARAM.val[0];
        const std::string radius = GetNameP(c.radius);
        OutputPtr out = OpenOutput(CircleFileName(i).c_str());
        PlotStartGroup("%s", "");
        PlotSetColor(4);
        PlotKreis(E, N, r);
        char text[256];
        std::snprintf(text, sizeof text, "r(%s)=%.4lf", radius.c_str(), r);
        PlotTextWAttr(E + 0.5 * r * s50 + R, N + 0.5 * r * c50, text, 4, 10, 0.1f);
        PlotLinieTyp(E, N, E + r * s50, N + r * c50, 2);
        for (int j = 0; j < c.anz; ++j) {
            FindRec(&PunktListe, c.pkt[j]);
            const double pe = PKT.c[1] - E, pn = PKT.c[0] - N;
            const double beta = std::atan2(pe, pn);
            // Positive outside the circle. With r = 10 and a point 6.006 east and 8.008 north of
            // the centre, the distance is 10.01 and d is 0.01.
            double d = std::hypot(pe, pn) - r;
            // Written before d is scaled, so the file holds the true residual and the
            // magnification affects the drawing alone. The bearing comes from atan2 and is
            // negative west of the centre.
            std::fprintf(out.get(), "%s %lf %lf\n", GetName(c.pkt[j]), beta * g200Rho, d);
            FindRec(&MWerte, c.mw[j]);
            if (MW.elim != 0) {
                d *= gPlotParameters.ScaleOutlier;
                PlotSetColor(5);
            } else {
                d *= gPlotParameters.ScaleResiduum;
            }
            const double sb = std::sin(beta), cb = std::cos(beta);
            // Starts on the circle and runs radially, outwards for positive d and inwards for
            // negative. With k = 1000 and a scale of 1, a residual of 0.01 is drawn 10 long.
            PlotLinie(E + r * sb, N + r * cb, E + (r + k * d) * sb, N + (r + k * d) * cb);
            // Undoes the outlier colour before the next point.
            PlotSetColor(4);
        }
        PlotEndGroup();
    }
    PlotEndGroup();
}

}  // namespace

// Takes variances and the covariance and returns semi-axes, that is, square roots. For qnn = 4,
// qee = 1 and qne = 0, w is 3, A is 2, B is 1 and theta 0: the long axis points north. The fabs
// keeps a value rounded just below zero from giving NaN, and mach_eps keeps both axes above zero.
void FehlerEllipse(double qnn, double qee, double qne, double* A, double* B, double* theta)
{
    const double w = std::sqrt((qnn - qee) * (qnn - qee) + 4 * qne * qne);
    *theta = 0.5 * std::atan2(2 * qne, qnn - qee + mach_eps);
    *A = std::sqrt(0.5 * std::fabs(qnn + qee + w)) + mach_eps;
    *B = std::sqrt(0.5 * std::fabs(qnn + qee - w)) + mach_eps;
}

const char* PlotEinheit(int e, char* buffer, int size)
{
    static const char* const labels[] = {"[1/1000 mm]", "[1/100 mm]", "[1/10 mm]", "[mm]", "[cm]",
                                         "[dm]",        "[m]",        "[10 m]",    "[100 m]", "[km]"};
    // Shifts the exponent to the table index: -3 gives labels[3], "[mm]". Beyond the table, 4
    // gives "1e4 m".
    if (e >= -6 && e <= 3)
        std::snprintf(buffer, size, "%s", labels[e + 6]);
    else
        std::snprintf(buffer, size, "1e%d m", e);
    return buffer;
}

// Lays the pattern over half of (dx, dy), one step per character. A run of equal characters acts
// once, at its last step, on the stretch since the previous run. '-' draws nothing here but is
// noted in marks, so that one common line can be drawn later for several types. marks must be at
// least as long as the pattern.
void Zeichne(double x, double y, double dx, double dy, double ux, double uy, const char* pattern, char* marks,
             bool reverse)
{
    const int n = static_cast<int>(std::strlen(pattern));
    double px = x, py = y, qx = x, qy = y;
    // U turned by a right angle.
    const double vx = uy, vy = -ux;
    for (int i = 0; i < n; ++i) {
        qx += dx / (2 * n);
        qy += dy / (2 * n);
        // At the last character this compares with the terminating zero, so the final run is
        // closed too.
        if (pattern[i] == pattern[i + 1])
            continue;
        switch (pattern[i]) {
        case 'S':
            PlotLinie(px, py, qx, qy);
            break;
        case 'G':
            PlotStartGroup("gestrichelt");
            PlotLinieTyp(px, py, qx, qy, 2);
            PlotEndGroup();
            break;
        case '>':
            // In reverse the steps run from b to a while (ux, uy) still points from a to b, so the
            // arms change side to keep the tip pointing forward along the steps.
            if (reverse) {
                PlotLinie(qx + ux + vx, qy + uy + vy, qx, qy);
                PlotLinie(qx + ux - vx, qy + uy - vy, qx, qy);
            } else {
                PlotLinie(qx - ux - vx, qy - uy - vy, qx, qy);
                PlotLinie(qx - ux + vx, qy - uy + vy, qx, qy);
            }
            break;
        case '|':
            PlotLinie(qx - vx, qy - vy, qx + vx, qy + vy);
            break;
        case '=':
            PlotLinie(qx - 2 * vx, qy - 2 * vy, qx + 2 * vx, qy + 2 * vy);
            break;
        case 'o':
            PlotKreis(qx, qy, 0.5 * GetSymSize());
            break;
        default:
            break;
        }
        px = qx;
        py = qy;
    }
    for (int i = 0; i < n; ++i)
        if (pattern[i] == '-')
            marks[i] = 'S';
}

void PlotVerbindung(const punkt& a, const punkt& b, const short flags[2][kTypAnz])
{
    const double dx = b.c[1] - a.c[1], dy = b.c[0] - a.c[0];
    const double L = std::hypot(dx, dy);
    // Points in the same place have no direction, and the divisions by L below would fail.
    if (L < 1e-9)
        return;
    const double R = GetSymSize();
    const double ux = R * dx / L, uy = R * dy / L;
    const double fa = BothUnknown(a) ? 1.0 : kClearance, fb = BothUnknown(b) ? 1.0 : kClearance;
    // The line stops short of both symbols: with R = 2, it starts 2 from an end whose coordinates
    // are both unknown and about 3.47 from other ends.
    const double sx = a.c[1] + fa * ux, sy = a.c[0] + fa * uy;
    const double ex = b.c[1] - fb * ux, ey = b.c[0] - fb * uy;
    const double ddx = ex - sx, ddy = ey - sy;
    PlotSetColor(4);
    char first[43], second[22];
    // 'G' stands for dashed and is the default; a stretch turns solid as soon as one type marks
    // it. Each half has 21 steps, so patterns of 21 characters line up with the marks.
    std::memset(first, 'G', 42);
    first[42] = 0;
    std::memset(second, 'G', 21);
    second[21] = 0;
    PlotStartGroup("connection");
    for (int row = 0; row < kTypAnz; ++row) {
        if (Typ[row].plot == nullptr)
            continue;
        if (flags[0][row])
            Zeichne(sx, sy, ddx, ddy, ux, uy, Typ[row].plot, first, false);
        if (flags[1][row])
            Zeichne(ex, ey, -ddx, -ddy, ux, uy, Typ[row].plot, second, true);
    }
    // The backward marks belong to the far half, mirrored.
    for (int j = 0; j <= 20; ++j)
        first[21 + j] = second[20 - j];
    // The doubled vector makes the halving in Zeichne cover the whole line, 42 steps of the same
    // length as before. The string holds just 'S' and 'G', so passing it as marks as well changes
    // nothing.
    Zeichne(sx, sy, 2 * ddx, 2 * ddy, ux, uy, first, first, false);
    PlotEndGroup();
}

void PlanPlot()
{
    if (!isParameterListen)
        MakeParameterListen();
    // Called for its effect: it announces the names and stores them for PlotKreise.
    for (int i = 0; i < anzKreisListe; ++i)
        CircleFileName(i);
}

void MakePlot(const char* title)
{
    // The circle files are named for this plot only.
    struct ForgetCircleFiles {
        // A destructor, so that the names are also dropped on the early return without points.
        ~ForgetCircleFiles() { circleFiles.clear(); }
    } forget;
    Meldung("%-25s'%s'...", "\nPlot on", PlotName);
    OutputPtr file = OpenOutput(PlotName);
    if (PunktListe.count == 0)
        return;

    // Selection.
    const auto poly = SelectionPolygon();
    std::vector<PlotPunkt> list;
    std::map<int, std::size_t> plotted;
    Extents ext;
    for (int ok = FirstRec(&PunktListe); ok; ok = NextRec(&PunktListe)) {
        ReadRec(&PunktListe);
        const char in = Inside(poly, PKT.c[1], PKT.c[0]);
        // Points on the edge or a corner of the polygon count only if the border setting is on.
        if (in == 'i' || (gPlotParameters.isSelectionWithBorder && in != 'o')) {
            // Lets connections, which know point ids, find their entry in list; list must not be
            // reordered afterwards.
            plotted[PKT.id] = list.size();
            list.push_back(PlotPunkt{PKT, {0, 0}, {0, 0}, 0, 0, 0});
            ext.add(PKT.c[0], PKT.c[1]);
        }
    }

    // Room for the viewing directions of photos inside the selection.
    const double vPhoto = 0.01 * ext.larger();
    for (int ok = FirstRec(&Photos); ok; ok = NextRec(&Photos)) {
        ReadRec(&Photos);
        const photo ph = PHOTO;
        const double az = PhotoAzimut();
        FindRec(&PunktListe, ph.id);
        if (Inside(poly, PKT.c[1], PKT.c[0]) == 'i')
            ext.add(PKT.c[0] + 15 * vPhoto * std::cos(az), PKT.c[1] + 15 * vPhoto * std::sin(az));
    }

    // Error ellipses. Without them the legend and the circle residuals take
    // the magnification the ellipses would have if no semi-axis had a size:
    // a unit v drawn as a tenth of the network.
    double v = vPhoto, k = 10.0;
    // Has to run before PlotStart, since it widens ext by the drawn axis ends.
    if (isKorrelat)
        ErrorEllipses(list, ext, &k, &v);

    // Legend unit.
    const int e = static_cast<int>(std::floor(std::log10(v)));
    char label[32];
    PlotEinheit(e, label, sizeof label);
    // The drawn length of one legend unit: v = 0.0042 gives e = -3 and "[mm]", and with k = 10000
    // the unit is 10 m long.
    const double unit = std::pow(10.0, e) * k;

    // Points all in one place: the page shows a square metre around them.
    if (ext.XMAX == ext.XMIN && ext.YMAX == ext.YMIN) {
        // An empty selection without photo room also ends here: its extents are still 0, and the
        // page runs from -0.5 to 0.5.
        ext.XMIN -= 0.5;
        ext.XMAX += 0.5;
        ext.YMIN -= 0.5;
        ext.YMAX += 0.5;
    }
    double width = 0, height = 0;
    if (gPlotParameters.isPaperSize) {
        width = gPlotParameters.PaperWidth;
        height = gPlotParameters.PaperHeight;
    } else if (gPlotType == kPlotHPGL) {
        width = 32000;
        height = 24000;
    } else if (gPlotType == kPlotSVG) {
        width = 800;
        height = 600;
    } else if (gPlotType == kPlotPS) {
        width = 595;
        height = 841;
    }
    // The added 1e-6 keeps the upper bounds above the lower ones when points lie on one exact
    // north-south or east-west line.
    PlotStart(file.get(), ext.YMIN, ext.XMIN, ext.YMAX + 1e-6, ext.XMAX + 1e-6, 0, 0, width, height, SymSize,
              title, unit, label, Header, kPlotScaleLabels | kPlotTitleBlock | kPlotScaleBar | kPlotAxes);

    // Connections, only between plotted points: the dash length follows the
    // extent of the selection, and a connection far outside it would become
    // a flood of dashes.
    if (MWerte.count > 0) {
        const std::vector<Verbindung> conns = Verbindungen();
        PlotSetStrokeWidth(0.5f);
        for (const Verbindung& c : conns) {
            auto a = plotted.find(c.a), b = plotted.find(c.b);
            if (a != plotted.end() && b != plotted.end())
                PlotVerbindung(list[a->second].p, list[b->second].p, c.flags);
        }
        PlotSetStrokeWidth(1.0f);
    }

    if (isKorrelat) {
        PlotSetColor(1);
        for (const PlotPunkt& p : list) {
            const double E = p.p.c[1], N = p.p.c[0];
            PlotLinie(E, N, p.major[1], p.major[0]);
            if (BothUnknown(p.p))
                PlotLinie(E, N, p.minor[1], p.minor[0]);
            // The ellipse takes the bare semi-axes, so k is applied here, whereas the axis ends
            // already contain it.
            PlotEllipse(E, N, k * p.B, k * p.A, p.theta);
        }
    }

    PlotSetColor(1);
    if (gPlotParameters.isSymbols) {
        for (std::size_t i = 0; i < list.size(); ++i) {
            const punkt& p = list[i].p;
            // The index passed here is the one InfoTexts uses below, so symbol and text of a point
            // carry the same number.
            PlotSymbol(p.c[1], p.c[0], BothFixed(p) ? 2 : 1, GetName(p.id), static_cast<int>(i));
        }
    }
    for (std::size_t i = 0; i < list.size(); ++i)
        InfoTexts(list[i], static_cast<int>(i));

    PlotPhotos(vPhoto);

    // Circle residuals share the ellipses' magnification, so the legend unit fits them when their
    // scale setting is 1.
    PlotKreise(k);
    PlotEnde();
}
