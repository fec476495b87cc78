// TOP50 overlay writer.
#include "plot/top50.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "geodesy/projection.h"
#include "geodesy/registry.h"

// Converts plane positions to WGS84 degrees and writes them as numbered symbol sections to a
// stream the caller supplies. StartTOP50 has to come first: it fills the registry indices that
// Project reads and resets the counters and pen values kept here. Each plot function converts its
// positions before it writes anything, then takes the next symbol number and adds to the centre
// sums. StopTOP50 writes the totals and releases the registry, so further conversions need a new
// StartTOP50.
top50state gTOP50;

namespace {
int pI_ell, pI_zone, pO_ell, pO_zone, pDatum;

// Goes from the plane to latitude and longitude on the input ellipsoid. If the output ellipsoid
// differs, the point then passes through Cartesian coordinates, where the datum shift applies, and
// back.
void Project(double x, double y, double* longitude, double* latitude)
{
    double phi = 0.0, lambda = 0.0;
    gk_ell(x, y, &EList[pI_ell].e, &ZList[pI_zone].z, &phi, &lambda);
    if (pI_ell != pO_ell) {
        // Plane coordinates carry no height: the point is taken on the
        // ellipsoid, and the height the datum shift gives it is dropped.
        double in[3], xyz[3], h;
        ell_xyz(phi, lambda, 0.0, &EList[pI_ell].e, &in[0], &in[1], &in[2]);
        Datumsuebergang(&DList[pDatum].d, in, xyz);
        xyz_ell(xyz[0], xyz[1], xyz[2], &EList[pO_ell].e, &phi, &lambda, &h);
    }
    *longitude = ddd(lambda);
    *latitude = ddd(phi);
}

struct Position {
    double lon, lat;
};

// The positions of one section; false when one of them has no place on the
// map (a plane position far beyond any zone), and the section is left out.
bool ProjectAll(std::initializer_list<std::pair<double, double>> xy, Position* out)
{
    // Nothing is counted here, so a section that is dropped leaves the centre sums untouched.
    // `out` needs room for as many positions as `xy` has pairs.
    for (const auto& p : xy) {
        Project(p.first, p.second, &out->lon, &out->lat);
        if (!std::isfinite(out->lon) || !std::isfinite(out->lat))
            return false;
        ++out;
    }
    return true;
}

void CountForCentre(double longitude, double latitude)
{
    ++gTOP50.converted;
    gTOP50.latSum += latitude;
    gTOP50.lonSum += longitude;
}

void WritePosition(FILE* out, const char* suffix, const Position& p)
{
    CountForCentre(p.lon, p.lat);
    std::fprintf(out, "XKoord%s=%.8lf\n", suffix, p.lon);
    std::fprintf(out, "YKoord%s=%.8lf\n", suffix, p.lat);
}
}  // namespace

void StartTOP50(const char* ellipsoidName, const char* zoneName)
{
    // The lookups below search the registry, so it must be set up before them.
    InitGeodesyTable();
    pI_ell = FindEllipsoid(ellipsoidName);
    pI_zone = FindZone(zoneName);
    pO_ell = FindEllipsoid("WGS84");
    pO_zone = FindZone("UTM");
    pDatum = FindDatumIDX(pI_ell, pO_ell);
    gTOP50 = {0, 1, 2, 1, 101, 1, 101, 1, 0, 0.0, 0.0};
}

void TransTOP50(double x, double y, double* longitude, double* latitude)
{
    Project(x, y, longitude, latitude);
    CountForCentre(*longitude, *latitude);
}

void PlotLineTOP50(FILE* out, double x1, double y1, double x2, double y2)
{
    Position p[2];
    if (!ProjectAll({{x1, y1}, {x2, y2}}, p))
        return;
    // The number is taken only after the conversion succeeded, which keeps the sections numbered
    // without gaps and equal to the total in [Overlay].
    std::fprintf(out, "[Symbol %d]\n", ++gTOP50.symbols);
    std::fprintf(out, "Typ=%d\nGroup=1\n", 3);
    std::fprintf(out, "Col=%d\nZoom=%d\nSize=%d\nArt=%d\n", gTOP50.lineColor, gTOP50.zoom, gTOP50.lineSize,
                 gTOP50.lineArt);
    std::fprintf(out, "Punkte=%d\n", 2);
    WritePosition(out, "0", p[0]);
    WritePosition(out, "1", p[1]);
}

void PlotTextTOP50(FILE* out, double x, double y, const char* text)
{
    Position p[1];
    if (!ProjectAll({{x, y}}, p))
        return;
    std::fprintf(out, "[Symbol %d]\n", ++gTOP50.symbols);
    std::fprintf(out, "Typ=2\nGroup=1\nCol=%d\nArea=2\nZoom=%d\nSize=%d\nFont=%d\nDir=100\n", gTOP50.textColor,
                 gTOP50.zoom, gTOP50.textSize, gTOP50.font);
    WritePosition(out, "", p[0]);
    std::fprintf(out, "Text=%s\n", text);
}

void PlotKreisTOP50(FILE* out, double x, double y, double r)
{
    Position p[1];
    // The width is written as an integer.
    if (!(std::fabs(r) < 4e9) || !ProjectAll({{x, y}}, p))
        return;
    std::fprintf(out, "[Symbol %d]\n", ++gTOP50.symbols);
    // Half of r, cut to an integer: r = 25 gives 12. The limit above keeps the result below 2e9,
    // inside a 32-bit int, and its negated comparison also turns away NaN.
    const int size = static_cast<int>(r * 0.5);
    std::fprintf(out, "Typ=6\nGroup=1\nWidth=%d\nHeight=%d\nDir=100\nArt=1\n", size, size);
    std::fprintf(out, "Col=%d\nZoom=%d\nSize=%d\nArea=1\n", gTOP50.lineColor, gTOP50.zoom, gTOP50.lineSize);
    WritePosition(out, "", p[0]);
}

void SetColorTOP50(int index)
{
    // Indices without a case of their own get 9; lines and texts share the result.
    int c = 9;
    if (index == 1)
        c = 5;
    else if (index == 4)
        c = 1;
    else if (index == 6 || index == 9)
        c = 3;
    gTOP50.lineColor = gTOP50.textColor = c;
}

void SetTextSizeTOP50(int n) { gTOP50.textSize = n + 100; }
void SetSizeTOP50(int n) { gTOP50.lineSize = n + 100; }

void StopTOP50(FILE* out)
{
    // An overlay without positions is centred on (0, 0) rather than on the
    // quotient 0 / 0.
    const double n = gTOP50.converted > 0 ? gTOP50.converted : 1.0;
    // The centre divides by positions, not symbols: one line and one text give Symbols=2 but a
    // mean over 3.
    std::fprintf(out, "[Overlay]\nSymbols=%d\n", gTOP50.symbols);
    std::fprintf(out, "[MapLage]\nMapName=Top. Karte 1:50.000 Nieders.\nDimmFc=100\nZoomFc=100\n");
    std::fprintf(out, "CenterLat=%.8lf\nCenterLong=%.8lf\nRefOn=0\n", gTOP50.latSum / n, gTOP50.lonSum / n);
    ExitGeodesyTable();
}
