// Printers of the parameter sets of fitted shapes.
#include "report/shapeprint.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "MAT/matrix.h"
#include "adjust/rotation.h"
#include "adjust/shapes.h"
#include "geodesy/vector3d.h"
#include "model/access.h"
#include "report/listing.h"
#include "support/angles.h"

namespace {

// Prints one fitted-shape parameter set per call, as a line of the input form or as a block of the
// listing. Each printer limits the value count, then writes the head and, on the same line, the
// values; the input form ends there. The listing goes on with rows of corrections and accuracies,
// in which a value with unknown number -1 leaves a blank. The plane printer also derives normal,
// distance and orientation from the adjusted vector and carries the accuracies over in a matrix of
// its own.
constexpr double kMgon = 1000.0 * g200Rho;  // radians to mgon

// The head of a set: in the input form "p", the name and the unknown flags;
// in the listing the title, then the name with its units in `labelFormat`.
void Kopf(FILE* out, const _para* set, int n, bool listing, const char* title, const char* units,
          const char* labelFormat)
{
    // The line stays open here so that the caller's values land beside the label; the title line
    // is ended by the newline at the start of labelFormat.
    if (listing) {
        std::fputs(title, out);
        const std::string label = std::string(GetNameP(set->id)) + units;
        lprintf(out, labelFormat, label.c_str());
        return;
    }
    std::fputs("p ", out);
    lprintf(out, "%14s ", GetNameP(set->id));
    lprintf(out, "%6s ", X0Nr2Str(n, set->x0nr));
}

// One line of a listing: the label in `labelFormat`, then per value `format`
// of f(i) (a format may also take a second, empty text) or, for a fixed
// value, `blank` with an empty text.
template <class Wert>
void Zeile(FILE* out, const char* labelFormat, const char* label, const _para* set, int n, const char* format,
           const char* blank, Wert f)
{
    lprintf(out, labelFormat, label);
    for (int i = 0; i < n; ++i) {
        // f is called for free values only, so GetQxx is not asked for number -1. The blank keeps
        // later columns in place: "%6.1lf%4s " fills 6 + 4 + 1 = 11 characters, as many as "%10s "
        // does.
        if (set->x0nr[i] != -1)
            lprintf(out, format, f(i), "");
        else
            lprintf(out, blank, "");
    }
    std::fputs("\n", out);
}

// Bounds the reads of val, start and x0nr: with most = 5, n = 7 gives 5, and n = -1 gives 0, which
// prints a head without values.
int Anzahl(const _para* set, int most) { return std::max(0, std::min(set->n, most)); }

}  // namespace

void pParameterRadius(FILE* out, _para* set, bool listing, bool accuracy)
{
    const int n = Anzahl(set, kMaxParaValues);
    Kopf(out, set, n, listing, ";--- radius  ---", " [m]", "\n%14s ");
    for (int i = 0; i < n; ++i)
        pValue(out, "%12.6lf ", set->val[i], set->start[i], listing);
    std::fputs("\n", out);
    if (!listing)
        return;
    // Corrections appear even without accuracy, since they need only value and start: 2.5015
    // against 2.5 gives 1.5 mm.
    Zeile(out, "%14s ", "@ [mm]", set, n, "%12.6lf ", "%12s ",
          [&](int i) { return (set->val[i] - set->start[i]) * 1000.0; });
    if (accuracy)
        Zeile(out, "%14s ", "+/- [mm]", set, n, "%12.6lf ", "%12s ",
              [&](int i) { return GetQxx(set->x0nr[i]) * 1000.0; });
}

void pParameter_normalenvektor(FILE* out, _para* set, bool listing, bool accuracy, const char* title)
{
    const int n = Anzahl(set, kMaxParaValues);
    const std::string head = std::string(";--- ") + title + " ---";
    Kopf(out, set, n, listing, head.c_str(), " [m]", "\n%14s ");
    for (int i = 0; i < n; ++i)
        pValue(out, "%16.9E ", set->val[i], set->start[i], listing);
    std::fputs("\n", out);
    if (!listing || !accuracy)
        return;
    Zeile(out, "%14s ", "+/-", set, n, "%16.9E ", "%16s ", [&](int i) { return GetQxx(set->x0nr[i]); });
    pKorrelation(out, "%16.1lf ", set->x0nr, n);
    std::fputs("\n", out);
    Zeile(out, "%14s ", "@", set, n, "%16.9E ", "%16s ", [&](int i) { return set->val[i] - set->start[i]; });

    const std::string name = GetNameP(set->id);
    // Slots 0 to 2 take the unit normal and slot 3 the distance.
    double nd[4], nd0[4];
    toNormaleAbstand(set->val, nd, &nd[3]);
    toNormaleAbstand(set->start, nd0, &nd0[3]);
    std::fputs("; Normlenvektor/Abstand\n", out);
    lprintf(out, "%14s %10.6lf %10.6lf %10.6lf %10.6lf", (name + "  [m]").c_str(), nd[0], nd[1], nd[2], nd[3]);
    std::fputs("\n", out);
    // Q belongs to the four derived numbers and is indexed 0 to 3, not by the set's unknown
    // numbers. It must be defined before toNormaleAbstandFFG fills it and live until the
    // correlation table is out; a return added in between would skip MatExit.
    matrix Q{};
    MatDef(&Q, "t_qff.mat");
    toNormaleAbstandFFG(set, &Q);
    lprintf(out, "%14s ", "+/- [mm]");
    for (int i = 0; i < 4; ++i)
        lprintf(out, "%6.1lf%4s ", getqxx_it(&Q, i) * 1000.0, "");
    std::fputs("\n", out);
    // Start values of 0 (a plane left to the approximation) have no normal:
    // no difference to show, blanks as for a fixed value.
    const bool startPlane = std::isfinite(nd0[0]) && std::isfinite(nd0[1]) && std::isfinite(nd0[2]) &&
                            std::isfinite(nd0[3]);
    lprintf(out, "%14s ", "@ [mm]");
    for (int i = 0; i < 4; ++i) {
        if (startPlane)
            lprintf(out, "%10.6lf ", nd[i] - nd0[i]);
        else
            lprintf(out, "%10s ", "");
    }
    std::fputs("\n", out);
    const int all[4] = {0, 1, 2, 3};
    pkorrelation_it(out, "Korrelation [%]", "%10.1lf ", all, 4, &Q, getkoor_it);
    MatExit(&Q);

    // The plane's own frame, seen from the other side, as a rotation.
    const double minus[3] = {-nd[0], -nd[1], -nd[2]};
    double o[3], R[9], Rt[9], az, tilt, swing;
    ebene2transformation(minus, nd[3], o, R);
    // The angles are taken from the transpose, R[1] moving to Rt[3] for instance; passing R itself
    // would describe the inverse rotation.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Rt[3 * r + c] = R[3 * c + r];
    Rotor2AzTiltSwing(Rt, &az, &tilt, &swing);
    std::fputs("; Azi/Tilt/Swing\n", out);
    lprintf(out, "%14s %10.6lf %10.6lf %10.6lf", (name + " [gon]").c_str(), az * g200Rho, tilt * g200Rho,
                 swing * g200Rho);
    std::fputs("\n", out);
}

void pParameterEbene(FILE* out, _para* set, bool listing, bool accuracy)
{
    pParameter_normalenvektor(out, set, listing, accuracy, "Ebene");
}

void pParameterKreis3D(FILE* out, _para* set, bool listing, bool accuracy)
{
    const int n = Anzahl(set, kMaxParaValues);
    Kopf(out, set, n, listing, ";--- Circle 3D  ---", " [m] [gon] [gon]", "\n%24s ");
    // The first value is a length, the later ones are angles in radians, which pGon gets in gon
    // beside the stored value and start.
    for (int i = 0; i < n; ++i)
        if (i == 0)
            pValue(out, "%12.6lf ", set->val[0], set->start[0], listing);
        else
            pGon(out, "%10.5lf ", set->val[i] * g200Rho, set->val[i], set->start[i], listing);
    std::fputs("\n", out);
    if (!listing || !accuracy)
        return;
    // Metres to mm for index 0, radians to mgon for the rest: 0.0001 rad prints as about 6.4 mgon.
    auto scale = [](int i) { return i == 0 ? 1000.0 : kMgon; };
    Zeile(out, "%24s ", "+/- [mm] [mgon] [mgon]", set, n, "%6.1lf%4s ", "%10s ",
          [&](int i) { return GetQxx(set->x0nr[i]) * scale(i); });
    Zeile(out, "%24s ", "@ [mm] [mgon] [mgon]", set, n, "%10.5lf ", "%10s ",
          [&](int i) { return (set->val[i] - set->start[i]) * scale(i); });
    pKorrelation(out, "%10.1lf ", set->x0nr, n);
}

void pParameterGerade(FILE* out, _para* set, bool listing, bool accuracy)
{
    const int n = Anzahl(set, kMaxParaValues);
    Kopf(out, set, n, listing, ";--- Gerade ---", " [gon]", "\n%14s ");
    for (int i = 0; i < n; ++i)
        pGon(out, "%16.9lf ", set->val[i] * g200Rho, set->val[i], set->start[i], listing);
    std::fputs("\n", out);
    if (!listing || !accuracy)
        return;
    // Accuracies are in mgon but the corrections below in gon, where a change of 0.0001 rad shows
    // as 0.006366198.
    Zeile(out, "%14s ", "+/- [mgon]", set, n, "%16.9lf ", "%16s ",
          [&](int i) { return GetQxx(set->x0nr[i]) * kMgon; });
    pKorrelation(out, "%16.1lf ", set->x0nr, n);
    Zeile(out, "%14s ", "@ [gon]", set, n, "%16.9lf ", "%16s ",
          [&](int i) { return (set->val[i] - set->start[i]) * g200Rho; });
}

void pParameterZylinder(FILE* out, _para* set, bool listing, bool accuracy)
{
    const int n = Anzahl(set, 5);
    Kopf(out, set, n, listing, ";--- Zylinder --- Radius, Startpunkt in Re/Ho-Ebene, Drehung", " [m][gon]",
         "\n%14s ");
    for (int i = 0; i < n; ++i)
        pValue(out, "%12.6lf ", set->val[i], set->start[i], listing);
    std::fputs("\n", out);
    if (!listing || !accuracy)
        return;
    // One factor serves both units because these angles are held in gon: 0.002 m becomes 2 mm,
    // 0.002 gon becomes 2 mgon.
    Zeile(out, "%14s ", "+/- [mm][mgon]", set, n, "%12.6lf ", "%12s ",
          [&](int i) { return GetQxx(set->x0nr[i]) * 1000.0; });
    Zeile(out, "%14s ", "@ [gon]", set, n, "%12.6lf ", "%12s ",
          [&](int i) { return set->val[i] - set->start[i]; });
    pKorrelation(out, "%12.1lf ", set->x0nr, n);
}
