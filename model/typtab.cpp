// The type tables and the unit and rotation keywords.
//
// The one file of the model that includes layers above it: each row binds
// its type to its equation (adjust/) and its printer (report/). The tables
// stay constant and initialised at compile time; slots filled at start-up
// would make every program and test that reads or adjusts a network depend
// on that call, and a self-registering object in the static library is left
// out of every program that references nothing else of its file.
#include "model/typtab.h"

#include <cmath>

#include "geodesy/projection.h"
#include "adjust/affine.h"
#include "adjust/similarity.h"
#include "adjust/equations.h"
#include "adjust/photo.h"
#include "adjust/shapes.h"
#include "report/params.h"
#include "report/shapeprint.h"
#include "support/angles.h"
#include "support/messages.h"

// Signatures of the station types, each 14 characters wide. A const array at namespace scope has
// internal linkage by default; the extern declaration in typtab.h gives these external linkage, so
// other files can use them. Their addresses are constants, which keeps `Typ` initialised at
// compile time. H and H2 share pfH.
const char pfH[] = "---------     ";
const char pfS[] = "    |         ";
const char pfV[] = "    >         ";
const char pfD[] = "    =         ";
const char pfh[] = "    o         ";
// These three are 16 characters wide and belong to the rows dXg, dYg and dZg. The rows dX, dY and
// dZ carry a null signature despite the similar names, so code that draws a signature has to test
// for null first.
const char pfdX[] = "          ----->";
const char pfdY[] = "     -----    > ";
const char pfdZ[] = "-----        >  ";

namespace {
// Stands in the settable column of the rows V, D and h, the ones whose nSettable is 1. It is a
// position in the list of settings, so it has to move along if that list is reordered.
constexpr int kSetT = 8;  // the target-height setting "t"
// At the limit the count is 1e14 x 1e4 = 1e18, below the signed 64-bit maximum of about 9.2e18.
constexpr double kMaxDMMSS = 1e14;  // 10000 x value stays within 64-bit counts
}

// clang-format off
typ Typ[kTypAnz] = {
    {"?", "", "", "", nullptr, 0x0, nullptr, true, 0, "", 0, 0, 0},
    {"H", "HorizDirection", "Horizontalrichtung", "%13.5lf", Get_A_Richtung, 0x1, pfH, true, 2, "00", 0, 0, 0},
    {"H2", "HorizDirection2", "Horizontalrichtung2", "%13.5lf", Get_A_Richtung, 0x1, pfH, true, 2, "00", 0, 0, 0},
    {"S", "HorizDistance", "Horizontalstrecke", "%12.4lf ", Get_A_Strecke, 0x2, pfS, true, 2, "00", 0, 0, 0},
    {"V", "VerticalAngle", "Vertikalwinkel", "%13.5lf", Get_A_Zenit, 0x20, pfV, true, 2, "00", 1, kSetT, 0},
    {"D", "Distance", "Raumstrecke", "%12.4lf ", Get_A_Distanz, 0x40, pfD, true, 2, "00", 1, kSetT, 0},
    {"h", "Height", "Hoehenunterschied", "%12.4lf ", Get_A_HoehenDiff, 0x10, pfh, true, 2, "00", 1, kSetT, 0},
    {"dX", "deltaX", "", "%12.4lf ", Get_A_DX, 0x80, nullptr, true, 2, "00", 0, 0, 0},
    {"dY", "deltaY", "", "%12.4lf ", Get_A_DY, 0x100, nullptr, true, 2, "00", 0, 0, 0},
    {"dZ", "deltaZ", "", "%12.4lf ", Get_A_DZ, 0x200, nullptr, true, 2, "00", 0, 0, 0},
    {"dT", "deltaAzimut", "", "%13.5lf", Get_A_Winkel, 0x400, nullptr, false, 4, "0000", 0, 0, 0},
    {"Lot", "ortho", "", "%12.4lf ", Get_A_Abstand, 0x800, nullptr, false, 3, "000", 0, 0, 0},
    {"Re", "East", "", "%12.4lf ", Get_A_Rechts, 0x4, nullptr, false, 1, "0", 0, 0, 0},
    {"Ho", "North", "", "%12.4lf ", Get_A_Hoch, 0x8, nullptr, false, 1, "0", 0, 0, 0},
    {"hoe", "Up", "", "%12.4lf ", Get_A_Hoehe, 0x1000, nullptr, false, 1, "0", 0, 0, 0},
    {"dRe", "deltaEast", "", "%12.4lf ", Get_A_dRechts, 0x10000000, nullptr, false, 2, "00", 0, 0, 0},
    {"dHo", "deltaNorth", "", "%12.4lf ", Get_A_dHoch, 0x20000000, nullptr, false, 2, "00", 0, 0, 0},
    {"X", "X", "", "%12.4lf ", Get_A_X, 0x2000, nullptr, false, 1, "0", 0, 0, 0},
    {"Y", "Y", "", "%12.4lf ", Get_A_Y, 0x4000, nullptr, false, 1, "0", 0, 0, 0},
    {"Z", "Z", "", "%12.4lf ", Get_A_Z, 0x8000, nullptr, false, 1, "0", 0, 0, 0},
    {"X'", "Xt", "", "%12.4lf ", Get_A_Dummy, 0x10000, nullptr, false, 2, "00", 0, 0, 0},
    {"Y'", "Yt", "", "%12.4lf ", Get_A_Dummy, 0x20000, nullptr, false, 2, "00", 0, 0, 0},
    {"Z'", "Zt", "", "%12.4lf ", Get_A_Dummy, 0x40000, nullptr, false, 2, "00", 0, 0, 0},
    {"Xg", "Xg", "", "%12.4lf ", Get_A_Xg, 0x100000, nullptr, false, 3, "000", 0, 0, 0},
    {"Yg", "Yg", "", "%12.4lf ", Get_A_Yg, 0x120000, nullptr, false, 3, "000", 0, 0, 0},
    {"Zg", "Zg", "", "%12.4lf ", Get_A_Zg, 0x110000, nullptr, false, 3, "000", 0, 0, 0},
    {"dXg", "deltaXg", "", "%12.4lf ", Get_A_dXg, 0x200000, pfdX, false, 4, "0000", 0, 0, 0},
    {"dYg", "deltaYg", "", "%12.4lf ", Get_A_dYg, 0x220000, pfdY, false, 4, "0000", 0, 0, 0},
    {"dZg", "deltaZg", "", "%12.4lf ", Get_A_dZg, 0x210000, pfdZ, false, 4, "0000", 0, 0, 0},
    {"dX'", "deltaXt", "", "%12.4lf ", Get_A_dXTrans, 0x300000, nullptr, false, 3, "000", 0, 0, 0},
    {"dY'", "deltaYt", "", "%12.4lf ", Get_A_dYTrans, 0x320000, nullptr, false, 3, "000", 0, 0, 0},
    {"dZ'", "deltaZt", "", "%12.4lf ", Get_A_dZTrans, 0x310000, nullptr, false, 3, "000", 0, 0, 0},
    {"pr", "pseudorange", "PseudoRange", "%12.4lf ", Get_A_PRange, 0x1000000, nullptr, false, 4, "0011", 0, 0, 0},
    {"trp", "triple", "triple", "%12.4lf ", Get_A_Triple, 0x2000000, nullptr, false, 6, "000000", 0, 0, 0},
    {"F", "Area", "", "%12.4lf ", Get_A_Flaeche, 0x40000000, nullptr, false, -1, "", 0, 0, 0},
    {"Reg", "Eeastg", "", "%12.4lf ", Get_A_Rechts_g, 0x400000, nullptr, false, 3, "000", 0, 0, 0},
    {"Hog", "Northg", "", "%12.4lf ", Get_A_Hoch_g, 0x410000, nullptr, false, 3, "000", 0, 0, 0},
    {"hog", "Upg", "", "%12.4lf ", Get_A_Hoehe_g, 0x420000, nullptr, false, 3, "000", 0, 0, 0},
    {"Kreis", "Circle", "", "%12.4lf ", Get_A_Kreis, 0x50000000, nullptr, false, 3, "100", 0, 0, 0},
    {"Kreis3D", "Circle3D", "", "%12.4lf ", Get_A_Kreis3D, 0x60000000, nullptr, false, 4, "1100", 0, 0, 0},
    {"Ebene", "Plane", "", "%12.4lf ", Get_A_PassEbene, 0x70000000, nullptr, false, 2, "10", 0, 0, 0},
    {"Kugel", "Sphere", "", "%12.4lf ", Get_A_Kugel, 0x80000000, nullptr, false, 3, "100", 0, 0, 0},
    {"XKugel", "SphereX", "", "%12.4lf ", Get_A_XKugel, 0x90000000, nullptr, false, 3, "101", 0, 0, 0},
    {"YKugel", "SphereY", "", "%12.4lf ", Get_A_YKugel, 0xA0000000, nullptr, false, 3, "101", 0, 0, 0},
    {"ZKugel", "SphereZ", "", "%12.4lf ", Get_A_ZKugel, 0xB0000000, nullptr, false, 3, "101", 0, 0, 0},
    {"Gerade", "Line", "", "%12.4lf ", Get_A_PassGerade, kCodeGerade, nullptr, false, 3, "100", 0, 0, 0},
    {"Zylinder", "Cylinder", "", "%12.4lf ", Get_A_PassZylinder, 0xD0000000, nullptr, false, 2, "10", 0, 0, 0},
    {"dNormale", "dNormale", "", "%12.5lf ", Get_A_DNormale, 0xE0000000, nullptr, false, 2, "11", 0, 0, 0},
    {"dEbene", "dPlane", "", "%12.4lf ", Get_A_DEbene, 0xF0000000, nullptr, false, 2, "11", 0, 0, 0},
    {"px", "PixelX", "", "%12.6lf ", Get_A_PixelX, 0x510000, nullptr, false, 2, "20", 0, 0, 0},
    {"py", "PixelY", "", "%12.6lf ", Get_A_PixelY, 0x520000, nullptr, false, 2, "20", 0, 0, 0},
    {"dAzimuth", "deltaAzimuth", "", "%12.6lf ", Get_A_dAzimuth, 0x530000, nullptr, false, 2, "11", 0, 0, 0},
    {"dTilt", "deltaTilt", "", "%12.6lf ", Get_A_dTilt, 0x540000, nullptr, false, 2, "11", 0, 0, 0},
    {"dSwing", "deltaSwing", "", "%12.6lf ", Get_A_dSwing, 0x550000, nullptr, false, 2, "11", 0, 0, 0},
};

// Row 0 is the placeholder for an unknown condition and has no equation, so its getB must not be
// called. "W" and "w" are different conditions, hence keys must be compared with regard to case.
// The code is not a row index: it equals the row up to 8, but Raumstrecke stands in row 9 with
// code 48. A new row needs kBTypAnz raised with it.
const btyp BTyp[kBTypAnz] = {
    {"?", "", nullptr, 0, 0},
    {"X", "10", Get_B_X, kBCodeX, 2},
    {"Y", "10", Get_B_Y, kBCodeY, 2},
    {"Z", "10", Get_B_Z, kBCodeZ, 2},
    {"E", "100", Get_B_Entfernung, 4, 2},
    {"A", "1000", Get_B_Abstand, 5, 4},
    {"W", "10000", Get_B_Winkel, 6, 5},
    {"w", "000", Get_B_Drehwinkel, 7, 3},
    {"m", "000", Get_B_Masstab, 8, 3},
    {"Raumstrecke", "100", Get_B_Raumstrecke, 48, 3},
};
// clang-format on

const paratyp ParaTyp[kParaTypAnz] = {
    {0, pParameterDefault, "default"},   {1, pParameterDefault, "EDM"},
    {2, pParameterRadius, "radius"},     {3, pParameterEbene, "plane"},
    {4, pParameterDefault, "uv"},        {5, pParameterCameraRot, "camerarot"},
    {6, pParameterKreis3D, "cricle3d"},  {7, pParameterGerade, "line"},
    {8, pParameterZylinder, "cylinder"},
};

// Row order equals the code (kPolyDefault, kPolyFourier, kPolyEDM); keep both in step when adding
// a kind.
const polyapproxtyp PolyApproxTyp[kPolyApproxTypAnz] = {
    {0, pPolyApproxDefault, "default"},
    {1, pPolyApproxFourier, "Fourier"},
    {2, pPolyApproxEDM, "EDM"},
};

// Twelve names, as many as an affine transformation has values (kMaxTransValues): three shifts,
// six angles, three scales. The closing null lets a loop end without knowing the count.
const char* const TransParaNamen[] = {"X0",      "Y0",      "Z0",  "alpha_y", "alpha_z", "beta_x", "beta_z",
                                      "gamma_x", "gamma_y", "m_x", "m_y",     "m_z",     nullptr};

// The position of a word is the value of `gAngleUnit` (kAngleGon, kAngleDeg, kAngleAltgrad) and
// also the index into `gAngleUnits`, so the two arrays and the constants must keep the same order.
// PrintList relies on the closing null.
const char* const keywAngleUnits[] = {"gon", "deg", "altgrad", nullptr};
// Gon per unit. The fractions are written with decimal points because the integer division 400 /
// 360 would give 1. The third factor would suit decimal degrees only; gAngleUnits_to_gon handles
// D.MMSS before it gets to this table.
const double gAngleUnits[] = {1.0, 400.0 / 360.0, 400.0 / 360.0};
const char* const keywDistanceUnits[] = {"m", nullptr};
const double gDistanceUnits[] = {1.0};
// The position of a word is the value of `gRotMatrixTyp`, so reordering the list changes the
// meaning of that setting.
const char* const keywRotMatTyp[] = {"OmegaPhiKappa", "AzimuthTiltSwing", "AxisAngle", nullptr};

// Until a setting changes them, angles are in gon, distances in metres and rotations
// OmegaPhiKappa, the first entry of each keyword list.
int gAngleUnit = kAngleGon;
int gDistanceUnit = 0;
int gRotMatrixTyp = 0;

// Uses the unit in force at the moment of the call, so a later change of `gAngleUnit` does not
// touch values already converted. `gAngleUnit` serves as an index without a range check and must
// be 0 to 2. The limit test is a negated "less than" so that NaN, which fails every comparison, is
// refused along with values too large.
double gAngleUnits_to_gon(double value)
{
    // D.MMSS goes through the one splitting routine of the geodesy library,
    // which snaps to the nearest whole count first: 2.3 is 2 deg 30', not
    // 2 deg 29' 59.99..." as a plain truncation of the binary value would give.
    if (gAngleUnit == kAngleAltgrad) {
        // The split counts whole 1/10000 of a degree in 64 bits; a larger
        // value has no degrees, minutes and seconds to split.
        if (!(std::fabs(value) < kMaxDMMSS))
            Error("Winkel %g ist als D.MMSS nicht darstellbar", value);
        // Example: 2.3 is read as 2 deg 30', that is 2.5 deg, and gives 2.5 x 400 / 360 = 2.7778
        // gon.
        return deg(value) * g200Rho;
    }
    // Only gon and decimal degrees get here: 90 deg becomes 100 gon, while the factor 1.0 leaves a
    // value in gon unchanged.
    return value * gAngleUnits[gAngleUnit];
}

namespace {
// Writes the words of a list as " (gon, deg, altgrad)". The list must end with a null pointer, the
// sole stop of the loop; an empty list gives " ()".
void PrintList(FILE* out, const char* const* list)
{
    // The leading blank lets the list follow directly on text already written; no line end is
    // added, so that is left to the caller.
    std::fputs(" (", out);
    // The separator goes before each word but the first, so none trails after the last.
    for (int i = 0; list[i] != nullptr; ++i)
        std::fprintf(out, i == 0 ? "%s" : ", %s", list[i]);
    std::fputs(")", out);
}
}  // namespace

// Prints from the keyword table itself, so a word added there shows up here without another
// change.
void gRotMatrixTyp_print(FILE* out) { PrintList(out, keywRotMatTyp); }
void gAngleUnits_print(FILE* out) { PrintList(out, keywAngleUnits); }
