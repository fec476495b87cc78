/*
 * Prints the sets of a network adjustment (parameters, polynomial approximations, transformations,
 * ellipsoids, cameras) in two layouts: a result listing, and prefixed form lines carrying the
 * unknown numbers. The list functions walk a record table with FirstRec, ReadRec and NextRec and
 * hand each record to a printer, for two of the tables through a function table indexed by the
 * record's type. For the form there is a second path: GatherFormSets copies the tables and sorts
 * the sets by input line, and pFormSets then writes them piece by piece. An unknown number of -1
 * marks a fixed value, which has no standard deviation or correlation to look up. The output also
 * depends on the globals SchwerX, gRotMatrixTyp and isDebug.
 */
#include "report/params.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "MAT/matfile.h"
#include "MAT/matrix.h"
#include "adjust/equations.h"
#include "adjust/rotation.h"
#include "model/access.h"
#include "model/network.h"
#include "model/typtab.h"
#include "report/listing.h"
#include "support/angles.h"
#include "support/messages.h"

namespace {

// Returns the string by value; callers take c_str() inside the lprintf call itself, where the
// temporary lives until the call has finished. Keep the string in a variable when the pointer is
// needed longer.
std::string Label(const char* name, const char* units) { return std::string(name) + units; }

// "%14s [Rot.Matrix]" and the rows of R, in debug mode.
void pRotMatrix(FILE* out, const double R[9])
{
    // The test sits here so that callers can print matrices unconditionally and still add nothing
    // to a normal listing.
    if (!isDebug)
        return;
    // R is stored row by row: element (r, c) is R[3 * r + c], so the second row is R[3] to R[5].
    for (int r = 0; r < 3; ++r) {
        lprintf(out, "%14s ", "[Rot.Matrix]");
        for (int c = 0; c < 3; ++c)
            lprintf(out, "%12.9lf ", R[3 * r + c]);
        std::fputs("\n", out);
    }
}

// Azimuth, tilt, swing resp. axis and angle of the three angles a.
void AzTiltSwing(const double* a, double ats[3])
{
    // Goes through the rotation matrix, so the result depends on the rotation type in force when
    // it is called. Value and start angles must be converted under the same type, otherwise their
    // difference means nothing.
    double R[9];
    RotationsMatrix(R, a[0], a[1], a[2]);
    Rotor2AzTiltSwing(R, &ats[0], &ats[1], &ats[2]);
}

// Fills aa[0] to aa[2] with the axis and aa[3] with the angle in radians.
void AxisAngle(const double* a, double aa[4])
{
    double R[9];
    RotationsMatrix(R, a[0], a[1], a[2]);
    Rotor2AxisAngle(R, aa, &aa[3]);
}

// The standard deviations of a working cofactor matrix: "+/-" line.
void pSigmaZeile(FILE* out, const char* label, matrix* Q, int n, const double* scale)
{
    // Q holds the cofactors of derived quantities, numbered from 0 to n - 1, not those of the
    // adjustment's unknowns. The scale array brings each value to its printed unit. "%6.1lf%4s "
    // makes a column of ten characters and a space, matching the "%10.6lf " of the values above.
    lprintf(out, "%14s ", label);
    for (int i = 0; i < n; ++i)
        lprintf(out, "%6.1lf%4s ", getqxx_it(Q, i) * scale[i], "");
    std::fputs("\n", out);
}

void pKorrelationIt(FILE* out, matrix* Q, int n)
{
    // The working matrix has its own numbering, so the index list is simply the identity and
    // getkoor_it replaces the lookup by unknown number. With four entries n may be at most 4,
    // which the axis/angle case uses up.
    static const int idx[4] = {0, 1, 2, 3};
    pkorrelation_it(out, "Korrelation [%]", "%10.1lf ", idx, n, Q, getkoor_it);
}

enum Art { kTranslation, kRotation, kMasstab };

// An affine set has 12 values: 0 to 2 translation, 3 to 8 rotation, 9 to 11 scale. Otherwise there
// are 7: 0 to 2 translation, 3 to 5 rotation, 6 scale. Index 6 is therefore a rotation for n = 12
// and a scale for n = 7.
Art ArtVon(int i, int n)
{
    if (i < 3)
        return kTranslation;
    return i < (n == 12 ? 9 : 6) ? kRotation : kMasstab;
}

// An angle in gon as the transformation block shows it: within (-200, 200].
double GonAnzeige(double rad)
{
    // At most one full turn is taken off, so the range holds for inputs above -200 and up to 600
    // gon. 250 gon becomes -150, while exactly 200 stays 200.
    double g = rad * g200Rho;
    if (g > 200.0)
        g -= 400.0;
    return g;
}

// A correlation in whole percent, truncated toward zero; a coefficient a
// rounding error below a whole percent (the diagonal's 0.99999999999) still
// counts as that percent.
int Prozent(double k) { return static_cast<int>(100.0 * k + std::copysign(1e-9, k)); }

// Debug mode: the printed values, their standard deviations and the
// correlations of one transformation, appended to the MATLAB results file.
void pTransDebug(const trans& t, int n, const double* shown, const double* sd, bool accuracy)
{
    matrix x, s, k;
    // Each matrix is defined, then initialised with its size, and released at the end with
    // MatExit. The values form an n x 1 column, the standard deviations a diagonal matrix and the
    // correlations a symmetric one.
    MatDef(&x, "xerg.m");
    MatDef(&s, "xerg.m");
    MatDef(&k, "xerg.m");
    MatInit(&x, NORM_TYP, n, 1, 1.0);
    MatInit(&s, DIAG_TYP, n, n, 1.0);
    MatInit(&k, SYM_TYP, n, n, 1.0);
    for (int i = 0; i < n; ++i) {
        x.Put(&x, i, 0, shown[i]);
        s.Put(&s, i, i, sd[i]);
        // Starts at the diagonal because k is symmetric: the upper triangle is enough.
        for (int j = i; j < n; ++j) {
            // Without accuracy, or when one of the two values is fixed, the entry stays that of
            // the identity matrix: 1 on the diagonal, 0 beside it. GetKoor is thus not asked about
            // an unknown numbered -1.
            double c = i == j ? 1.0 : 0.0;
            if (accuracy && t.x0nr[i] != -1 && t.x0nr[j] != -1)
                c = GetKoor(t.x0nr[i], t.x0nr[j]);
            k.Put(&k, i, j, c);
        }
    }
    // The result is named after the transformation with a "t" in front; snprintf cuts a name that
    // would exceed the 63 usable characters.
    char name[64];
    std::snprintf(name, sizeof name, "t%s", GetName(t.id));
    Out(name, &x, &s, &k);
    MatExit(&k);
    MatExit(&s);
    MatExit(&x);
}

// Writes one transformation, either as a single form line or as a listing block with one row per
// value. The values shown and their standard deviations are collected in arrays on the way,
// because the debug output needs them after the loop.
void pEinTrans(FILE* out, const trans& t, bool listing, bool accuracy, bool robust)
{
    const int n = t.isAffin ? 12 : 7;
    // The unit is settled for the whole block before printing, since the heading names it once. An
    // affine set has three scales; if just one of them fails isMasstabPPM, the three are shown as
    // plain factors.
    bool ppm = true;
    for (int i = 0; i < n; ++i)
        if (ArtVon(i, n) == kMasstab && !isMasstabPPM(t.val[i]))
            ppm = false;
    const char* unit = ppm ? "ppm" : "m/m";
    // Robust runs print no standard deviations or correlations here, even when accuracy is
    // requested.
    const bool sigma = listing && accuracy && !robust;
    if (listing) {
        lprintf(out, ";\n;%14s %-15s %-15s %-15s %s\n", "Transformation", "Parameter", "Std.awb.", "Zuschlag",
                     "Korrelation");
        lprintf(out, ";%14s [m,gon,%3s]     [mm,mgon,ppm]   [m,gon,%3s]     [Prozent]\n", "", unit, unit);
    } else {
        lprintf(out, "%c ", t.isAffin ? 'A' : 'T');
    }
    lprintf(out, "%14s ", GetName(t.id));
    if (!listing)
        lprintf(out, "%s ", X0Nr2Str(n, t.x0nr));
    double shown[kMaxTransValues], sd[kMaxTransValues];
    for (int i = 0; i < n; ++i) {
        const Art art = ArtVon(i, n);
        const int nr = t.x0nr[i];
        // Converts a standard deviation to the unit in the heading: metres to mm by 1000, radians
        // to mgon by 1000 * g200Rho, a scale to ppm by 1e6.
        double factor = 1000.0;
        switch (art) {
        // Coordinates are held relative to SchwerX, so it is added back for display. The start
        // value passed to pValue below gets the same shift; the correction further down needs
        // none, as the shift cancels in the difference.
        case kTranslation: shown[i] = t.val[i] + SchwerX[i]; break;
        case kRotation:
            // The exact comparison below detects whether GonAnzeige took off a full turn: only an
            // unchanged angle still equals t.val[i] * g200Rho and goes to pGon together with its
            // radians.
            shown[i] = GonAnzeige(t.val[i]);
            factor = 1000.0 * g200Rho;
            break;
        case kMasstab:
            // In ppm the listing shows the deviation from 1: a factor of 0.99998 appears as 20.
            // The form line keeps the factor itself, whatever its size.
            shown[i] = listing && ppm ? (1.0 - t.val[i]) * 1e6 : t.val[i];
            factor = 1e6;
            break;
        }
        // A rotation above 200 gon is written a full turn less: its radians
        // come back only to rounding. A scale gets its digits also when the
        // run computed it: its sixth decimal is metres at the size of the earth.
        if (art == kRotation && shown[i] == t.val[i] * g200Rho)
            pGon(out, "%15.9lf ", shown[i], t.val[i], t.start[i], listing);
        else if (art == kRotation)
            lprintf(out, "%15.9lf ", shown[i]);
        else if (art == kTranslation)
            pValue(out, "%15.4lf ", shown[i], t.start[i] + SchwerX[i], listing);
        else
            pValue(out, "%15.6lf ", shown[i], listing);
        // Stays 0 for a fixed value and when no accuracy is printed, so the array is completely
        // filled when the debug output reads it.
        sd[i] = nr != -1 && sigma ? GetQxx(nr) * factor : 0.0;
        if (sigma) {
            if (nr != -1)
                lprintf(out, "%15.2lf ", sd[i]);
            else
                lprintf(out, "%15s ", ".");
        }
        if (listing) {
            const double d = t.val[i] - t.start[i];
            switch (art) {
            case kTranslation: lprintf(out, "%15.4lf ", d); break;
            case kRotation: lprintf(out, "%15.9lf ", WinkelZuschlag(t.val[i], t.start[i])); break;
            case kMasstab: lprintf(out, "%15.6lf ", ppm ? d * 1e6 : d); break;
            }
        }
        if (sigma) {
            // Only the upper triangle is printed. The dots stand in for the columns left of the
            // diagonal, so row i starts its numbers in column i and the matrix lines up.
            for (int j = 0; j < i; ++j)
                lprintf(out, "%3s ", ".");
            for (int j = i; j < n; ++j) {
                if (nr != -1 && t.x0nr[j] != -1)
                    lprintf(out, "%3d ", Prozent(GetKoor(nr, t.x0nr[j])));
                else
                    lprintf(out, "%3s ", ".");
            }
        }
        // Ends the row of this value and indents the next by the width of the name column, as the
        // name appears only beside the first value.
        if (listing)
            lprintf(out, "\n%14s ", "");
    }
    std::fputs("\n", out);
    if (isDebug)
        pTransDebug(t, n, shown, sd, sigma);
    // A 7-value transformation has one rotation of three angles, which can be shown in the other
    // representations as well. An affine one has six rotation values and does not fit a
    // three-angle set.
    if (listing && !t.isAffin) {
        // Packs values 3 to 5 into a temporary parameter set so that pRotationsparameter can be
        // reused. The unknown numbers go along, which lets the error propagation find the
        // cofactors of these angles.
        _para set{};
        set.id = t.id;
        set.n = 3;
        for (int i = 0; i < 3; ++i) {
            set.x0nr[i] = t.x0nr[3 + i];
            set.val[i] = ReduziereHalbkreis(t.val[3 + i], kPi);
            set.start[i] = ReduziereHalbkreis(t.start[3 + i], kPi);
        }
        // The transformation's rotation is always OmegaPhiKappa, whatever the
        // setting says about the rotations of parameter sets.
        const int saved = gRotMatrixTyp;
        gRotMatrixTyp = 0;
        pRotationsparameter(out, GetName(t.id), &set, sigma);
        // The setting is global and also governs the camera rotations printed by
        // pParameterCameraRot, so it has to be put back before anything else is printed.
        gRotMatrixTyp = saved;
    }
}

}  // namespace

// Takes radians and returns gon. Reducing by the half circle of 200 gon keeps a correction small
// when the angle crosses the zero direction: from 0.001 to 399.999 gon the plain difference is
// 399.998, the correction shown -0.002.
double WinkelZuschlag(double value, double start) { return ReduziereHalbkreis((value - start) * g200Rho, 200.0); }

// Common printer for sets whose values need no unit conversion. The value and sigma formats must
// each take one double, and the two "empty" formats one string of the same width, so that columns
// stay aligned where a value is fixed. These four carry no trailing space, because the loops add
// it; correlationFormat brings its own.
void pDefault(FILE* out, const char* prefix, long id, int n, const int* unknowns, const double* values,
              const double* starts, const char* valueFormat, const char* emptyCorrection,
              const char* sigmaFormat, const char* emptySigma, const char* correlationFormat, bool listing,
              bool accuracy)
{
    if (!listing)
        lprintf(out, "%s ", prefix);
    lprintf(out, "%14s ", GetNameP(static_cast<int>(id)));
    if (!listing)
        lprintf(out, "%6s ", X0Nr2Str(n, unknowns));
    for (int i = 0; i < n; ++i) {
        pValue(out, valueFormat, values[i], starts[i], listing);
        std::fputs(" ", out);
    }
    std::fputs("\n", out);
    if (listing && accuracy) {
        lprintf(out, "%14s ", "+/-");
        for (int i = 0; i < n; ++i) {
            if (unknowns[i] != -1)
                lprintf(out, sigmaFormat, GetQxx(unknowns[i]));
            else
                lprintf(out, emptySigma, "");
            std::fputs(" ", out);
        }
        std::fputs("\n", out);
        lprintf(out, "%14s ", "@");
        for (int i = 0; i < n; ++i) {
            // The correction reuses the value format, so it has as many digits as the value above
            // it. It is a plain difference and does not fold angles as WinkelZuschlag does.
            if (unknowns[i] != -1)
                lprintf(out, valueFormat, values[i] - starts[i]);
            else
                lprintf(out, emptyCorrection, "");
            std::fputs(" ", out);
        }
        std::fputs("\n", out);
        pKorrelation(out, correlationFormat, unknowns, n);
    }
    std::fputs("\n", out);
}

void pParameterDefault(FILE* out, _para* set, bool listing, bool accuracy)
{
    pDefault(out, "p", set->id, set->n, set->x0nr, set->val, set->start, "%16.9E", "%16s", "%16.9E", "%16s",
             "%16.1lf ", listing, accuracy);
}

// The angles are stored in radians and shown in gon. In the form everything fits on one line; the
// listing adds standard deviations in mgon, corrections, correlations and finally the same
// rotation in other representations.
void pParameterCameraRot(FILE* out, _para* set, bool listing, bool accuracy)
{
    const char* name = GetNameP(set->id);
    const std::string label = Label(name, " [gon]");
    if (listing)
        lprintf(out, ";--- Camera Rotation  ---\n%14s ", label.c_str());
    else
        lprintf(out, "p %14s %6s ", name, X0Nr2Str(set->n, set->x0nr));
    // pGon receives the angle both in gon and in the original radians, with the start value in
    // radians too.
    for (int i = 0; i < set->n; ++i)
        pGon(out, "%10.5lf ", set->val[i] * g200Rho, set->val[i], set->start[i], listing);
    std::fputs("\n", out);
    if (!listing || !accuracy)
        return;
    lprintf(out, "%14s ", "+/- [mgon]");
    for (int i = 0; i < set->n; ++i) {
        if (set->x0nr[i] != -1)
            lprintf(out, "%6.1lf%4s ", GetQxx(set->x0nr[i]) * 1000.0 * g200Rho, "");
        else
            lprintf(out, "%10s ", "");
    }
    lprintf(out, "\n%14s ", "@ [gon]");
    for (int i = 0; i < set->n; ++i) {
        if (set->x0nr[i] != -1)
            lprintf(out, "%10.5lf ", WinkelZuschlag(set->val[i], set->start[i]));
        else
            lprintf(out, "%10s ", "");
    }
    std::fputs("\n", out);
    pKorrelation(out, "%10.1lf ", set->x0nr, set->n);
    // Reached only for a listing with accuracy, because of the return above, so the derived
    // representations are missing when no accuracy is requested.
    pRotationsparameter(out, name, set, accuracy);
}

// Shows one rotation as azimuth/tilt/swing and as axis/angle, both derived from the same matrix R.
// Works on a local copy, so filling up missing angles leaves the caller's set unchanged.
void pRotationsparameter(FILE* out, const char* name, _para* given, bool accuracy)
{
    // A set read with fewer than three values has the missing angles fixed
    // at 0; their unknown indices were never set.
    _para copy = *given;
    for (int i = copy.n; i < 3; ++i) {
        copy.x0nr[i] = -1;
        copy.val[i] = copy.start[i] = 0.0;
    }
    _para* set = &copy;
    double R[9];
    RotationsMatrix(R, set->val[0], set->val[1], set->val[2]);
    pRotMatrix(out, R);

    double ats[3], ats0[3];
    Rotor2AzTiltSwing(R, &ats[0], &ats[1], &ats[2]);
    lprintf(out, "; Azi/Tilt/Swing\n%14s %10.6lf %10.6lf %10.6lf\n", Label(name, " [gon]").c_str(),
                 ats[0] * g200Rho, ats[1] * g200Rho, ats[2] * g200Rho);
    if (isDebug) {
        double S[9];
        // Rebuilds the matrix from the derived angles, with type 1 given explicitly instead of the
        // global setting. The debug output can then be compared with R printed above.
        RotationsMatrixVon(1, S, ats[0], ats[1], ats[2]);
        pRotMatrix(out, S);
    }
    if (accuracy) {
        matrix Q;
        MatDef(&Q, "t_qff.mat");
        // Fills Q with the propagated cofactors of the three derived angles. Q belongs to this
        // block and is released at its end, after the correlations have been read from it.
        Rotor2AzTiltSwingFFG(set, &Q);
        const double mgon[3] = {1000.0 * g200Rho, 1000.0 * g200Rho, 1000.0 * g200Rho};
        pSigmaZeile(out, "+/- [mgon]", &Q, 3, mgon);
        // The correction is the difference between the derived angles of value and start, not a
        // conversion of the corrections of the original angles. The start angles therefore take
        // the same way through a matrix.
        AzTiltSwing(set->start, ats0);
        lprintf(out, "%14s ", "@ [gon]");
        for (int i = 0; i < 3; ++i)
            lprintf(out, "%10.6lf ", WinkelZuschlag(ats[i], ats0[i]));
        std::fputs("\n", out);
        pKorrelationIt(out, &Q, 3);
        MatExit(&Q);
    }

    double aa[4], aa0[4];
    Rotor2AxisAngle(R, aa, &aa[3]);
    lprintf(out, "; Axis/Angle\n%14s %10.6lf %10.6lf %10.6lf %10.6lf\n", Label(name, " [m]/[gon]").c_str(),
                 aa[0], aa[1], aa[2], aa[3] * g200Rho);
    if (isDebug) {
        double S[9];
        // Type 2 takes the axis as two angles: the direction from its first two components and the
        // angle from the third by acos, which presumes an axis of unit length.
        RotationsMatrixVon(2, S, std::atan2(aa[0], aa[1]), std::acos(aa[2]), aa[3]);
        pRotMatrix(out, S);
    }
    if (accuracy) {
        matrix Q;
        MatDef(&Q, "t_qff.mat");
        Rotor2AxisAngleFFG(set, &Q);
        // The three axis components are scaled like lengths, metres to mm, and the fourth value is
        // an angle going from radians to mgon.
        const double scale[4] = {1000.0, 1000.0, 1000.0, 1000.0 * g200Rho};
        pSigmaZeile(out, "+/- [mm][mgon]", &Q, 4, scale);
        AxisAngle(set->start, aa0);
        lprintf(out, "%14s ", "@ [m][gon]");
        for (int i = 0; i < 3; ++i)
            lprintf(out, "%10.6lf ", aa[i] - aa0[i]);
        // Only the angle is folded to the half circle; the axis components above are compared as
        // plain numbers.
        lprintf(out, "%10.6lf \n", WinkelZuschlag(aa[3], aa0[3]));
        pKorrelationIt(out, &Q, 4);
        MatExit(&Q);
    }
}

void pPolyApproxDefault(FILE* out, polyapprox* set, bool listing, bool accuracy)
{
    pDefault(out, "a", set->id, set->count, set->x0nr, set->val, set->start, "%16.9E", "%16s", "%16.9E", "%16s",
             "%16.1lf ", listing, accuracy);
}

void pPolyApproxFourier(FILE* out, polyapprox* set, bool listing, bool accuracy)
{
    pPolyApproxDefault(out, set, listing, accuracy);
}

void pPolyApproxEDM(FILE* out, polyapprox* set, bool listing, bool accuracy)
{
    // Scale, addition constant and refraction coefficient; a set read with
    // fewer values has the missing ones fixed at 0.
    int nr[3];
    // The numbers beyond count are replaced by -1, so the accuracy part and pKorrelation can treat
    // the set as having three values.
    for (int i = 0; i < 3; ++i)
        nr[i] = i < set->count ? set->x0nr[i] : -1;
    const double m = set->val[0];
    // Chosen once from the adjusted scale and then used for the heading, value, standard deviation
    // and correction alike, so that one column does not mix units.
    const bool ppm = isMasstabPPM(m);
    if (listing)
        lprintf(out, "%14s %12s %12s %12s\n", "", ppm ? "Masstab[ppm]" : "Masstab[]", "Add.k. [m]",
                     "Refrakt.K []");
    else
        std::fputs("a ", out);
    lprintf(out, "%14s ", GetNameP(set->id));
    // The form keeps the scale as a plain factor with nine decimals; only the listing switches to
    // ppm.
    if (!listing) {
        lprintf(out, "%6s ", X0Nr2Str(set->count, set->x0nr));
        pValue(out, "%12.9lf ", m, listing);
    } else {
        PrintMasstab(out, ppm, "%12.9lf", "%12.4lf", m);
    }
    pValue(out, "%12.4lf ", set->val[1], set->start[1], listing);
    pValue(out, "%12.4lf ", set->val[2], set->start[2], listing);
    std::fputs("\n", out);
    if (listing && accuracy) {
        lprintf(out, "%14s ", "+/-");
        if (nr[0] != -1)
            PrintMasstabDiff(out, ppm, "%12.9lf", "%12.4lf", GetQxx(nr[0]));
        else
            lprintf(out, "%12s ", "");
        for (int i = 1; i < 3; ++i) {
            if (nr[i] != -1)
                lprintf(out, "%12.4lf ", GetQxx(nr[i]));
            else
                lprintf(out, "%12s ", "");
        }
        lprintf(out, "\n%14s ", "@");
        PrintMasstabDiff(out, ppm, "%12.9lf", "%12.4lf", m - set->start[0]);
        for (int i = 1; i < 3; ++i)
            lprintf(out, "%12.4lf ", set->val[i] - set->start[i]);
        std::fputs("\n", out);
        pKorrelation(out, "%12.1lf ", nr, 3);
    }
    std::fputs("\n", out);
}

void pParameterListe(FILE* out, bool listing, bool accuracy)
{
    // Leaving here keeps the heading out of the listing when the table is empty, and the do loop
    // below relies on a first record being there.
    if (!FirstRec(&Parameter))
        return;
    if (listing)
        std::fputs(";Parameter\n", out);
    do {
        ReadRec(&Parameter);
        // ReadRec fills the global PARAM. The printer gets a pointer to a local copy, so whatever
        // it changes does not reach the record buffer.
        _para set = PARAM;
        // The type selects the printer, so it must be a valid index into ParaTyp.
        ParaTyp[set.type].print(out, &set, listing, accuracy);
    } while (NextRec(&Parameter));
}

void pPolyApproxListe(FILE* out, bool listing, bool accuracy)
{
    if (!FirstRec(&PolyApproxe))
        return;
    if (listing)
        std::fputs(";EDM-Parameter\n", out);
    do {
        ReadRec(&PolyApproxe);
        polyapprox set = POLYAPPROX;
        PolyApproxTyp[set.mode].print(out, &set, listing, accuracy);
    } while (NextRec(&PolyApproxe));
}

void pTrans(FILE* out, bool listing, bool accuracy, bool robust)
{
    if (!FirstRec(&Transformation))
        return;
    do {
        ReadRec(&Transformation);
        const trans t = TRANS;
        pEinTrans(out, t, listing, accuracy, robust);
    } while (NextRec(&Transformation));
}

namespace {

void pEllipsoid(FILE* out, const ell& e, bool listing, bool accuracy, bool robust)
{
    if (!listing)
        std::fputs("e ", out);
    lprintf(out, "%14s ", GetName(e.id));
    if (!listing)
        lprintf(out, "%2s ", X0Nr2Str(2, e.x0nr));
    pValue(out, "%16.6lf ", e.e.a, listing);
    pValue(out, "%16.6lf ", e.e.b, listing);
    // The standard deviations of the two axes follow on the same line, converted from metres to
    // mm. The line break after them moves the projection values to a second line; without accuracy
    // these stay on the first.
    if (listing && accuracy && !robust) {
        for (int i = 0; i < 2; ++i) {
            if (e.x0nr[i] != -1)
                lprintf(out, " %5.1lf ", GetQxx(e.x0nr[i]) * 1000.0);
            else
                lprintf(out, "%5s ", "");
        }
        lprintf(out, "\n%14s ", "");
    }
    pValue(out, "%9.4lf ", e.z.width, listing);
    pValue(out, "%8.1lf ", e.z.E0, listing);
    pValue(out, "%8.6lf ", e.z.k, listing);
    pValue(out, "%9.4lf", e.z.cm, listing);
    std::fputs("\n", out);
}

void pCamera(FILE* out, const camera& c, bool listing, bool accuracy, bool robust)
{
    if (!listing)
        std::fputs("C ", out);
    lprintf(out, "%18s ", GetNameP(c.id));
    if (!listing)
        lprintf(out, "%6s ", X0Nr2Str(kCameraValues, c.x0nr));
    // The first four values are pixel quantities and get fixed decimals. The remaining ones are
    // coefficients printed with an exponent. Both formats are twelve characters wide, so one
    // heading serves them.
    for (int i = 0; i < kCameraValues; ++i)
        pValue(out, i < 4 ? "%12.3lf " : "%12.4le ", c.val[i], c.start[i], listing);
    std::fputs("\n", out);
    if (!listing || !accuracy || robust)
        return;
    lprintf(out, "%18s ", "+/- [pixel*10-3]");
    for (int i = 0; i < kCameraValues; ++i) {
        // Only the first four are scaled to thousandths of a pixel, as the row label says; the
        // coefficients keep their own unit. "%10.1lf%2s " again fills the twelve-character column.
        if (c.x0nr[i] == -1)
            lprintf(out, "%12s ", "");
        else if (i < 4)
            lprintf(out, "%10.1lf%2s ", GetQxx(c.x0nr[i]) * 1000.0, "");
        else
            lprintf(out, "%12.4le ", GetQxx(c.x0nr[i]));
    }
    lprintf(out, "\n%18s ", "@ [pixel]");
    for (int i = 0; i < kCameraValues; ++i) {
        if (c.x0nr[i] == -1)
            lprintf(out, "%12s ", "");
        else
            lprintf(out, i < 4 ? "%12.3lf " : "%12.4le ", c.val[i] - c.start[i]);
    }
    std::fputs("\n", out);
    pKorrelation(out, "%12.1lf", c.x0nr, kCameraValues);
}

}  // namespace

void pEllipsoide(FILE* out, bool listing, bool accuracy, bool robust)
{
    if (!FirstRec(&Ellipsoide))
        return;
    if (listing)
        std::fputs(";Ellipsoide         A [m]          B [m]      [mm]  [mm] \n", out);
    do {
        ReadRec(&Ellipsoide);
        pEllipsoid(out, ELL, listing, accuracy, robust);
    } while (NextRec(&Ellipsoide));
}

void pCameras(FILE* out, bool listing, bool accuracy, bool robust)
{
    if (!FirstRec(&Cameras))
        return;
    if (listing) {
        // The umlaut is written as a single Latin-1 byte, so it counts as one character in the
        // padded heading. The escape ends before the "t", which is no hexadecimal digit.
        lprintf(out, "%-18s %-25s %-25s %-50s %-25s %-12s %-12s\n", ";Cameras", "Brennweiten", "Bildhauptpunkt",
                     "radial-symmetrisch = px*(K1*r+K2*r^2+K3*r^3+K4*r^4)", "asym+tangential",
                     "Affinit\xe4t", "Scherung");
        lprintf(out, "%-18s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s %12s\n", "", "cx [pixel]",
                     "cy [pixel]", "px0 [pixel]", "py0 [pixel]", "K1", "K2", "K3", "K4", "P1", "P2", "C1", "C2");
    }
    do {
        ReadRec(&Cameras);
        pCamera(out, CAMERA, listing, accuracy, robust);
    } while (NextRec(&Cameras));
}

FormSets GatherFormSets()
{
    FormSets sets;
    // Each table in its own order (the order of its names), one after the
    // other as the form has always written them; a record not read from the
    // input goes with the one before it.
    std::vector<std::pair<int, int>> keys;  // (line, kind) of each in `order`
    auto add = [&](int kind, std::size_t count, auto line) {
        int last = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const int l = line(i);
            last = std::max(last, l > 0 ? l : last > 0 ? last : std::numeric_limits<int>::max());
            sets.order.push_back({kind, i});
            keys.push_back({last, kind});
        }
    };
    // Copies the records out of the shared buffer, which each ReadRec overwrites. An empty table
    // simply leaves its vector empty.
    auto all = [](db* table, auto& buffer, auto& into) {
        if (FirstRec(table)) {
            do {
                ReadRec(table);
                into.push_back(buffer);
            } while (NextRec(table));
        }
    };
    all(&Parameter, PARAM, sets.params);
    all(&PolyApproxe, POLYAPPROX, sets.polys);
    all(&Transformation, TRANS, sets.transforms);
    all(&Ellipsoide, ELL, sets.ells);
    all(&Cameras, CAMERA, sets.cameras);
    // The vectors must be filled before this point, as their sizes are passed in here. The numbers
    // 0 to 4 are the kinds that pFormSets switches on; both places have to change together.
    add(0, sets.params.size(), [&](std::size_t i) { return sets.params[i].line; });
    add(1, sets.polys.size(), [&](std::size_t i) { return sets.polys[i].line; });
    add(2, sets.transforms.size(), [&](std::size_t i) { return sets.transforms[i].line; });
    add(3, sets.ells.size(), [&](std::size_t i) { return sets.ells[i].line; });
    add(4, sets.cameras.size(), [&](std::size_t i) { return sets.cameras[i].line; });
    // By the line read, each table keeping its order (its lines only grow),
    // the kinds in the form's order where lines tie.
    std::vector<std::size_t> by(sets.order.size());
    for (std::size_t i = 0; i < by.size(); ++i)
        by[i] = i;
    std::stable_sort(by.begin(), by.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::pair<int, std::size_t>> order;
    for (std::size_t i : by) {
        order.push_back(sets.order[i]);
        // Keeps lines parallel to the new order and ascending, which lets pFormSets stop at the
        // first set that is not yet due.
        sets.lines.push_back(keys[i].first);
    }
    sets.order = order;
    return sets;
}

bool pFormSets(FILE* out, FormSets* sets, int line)
{
    bool written = false;
    for (; sets->next < sets->order.size() && sets->lines[sets->next] < line; ++sets->next) {
        const std::size_t i = sets->order[sets->next].second;
        switch (sets->order[sets->next].first) {
        case 0:
            // The flags are false in these calls, which selects the form layout without accuracy.
            ParaTyp[sets->params[i].type].print(out, &sets->params[i], false, false);
            break;
        case 1:
            PolyApproxTyp[sets->polys[i].mode].print(out, &sets->polys[i], false, false);
            break;
        case 2:
            pEinTrans(out, sets->transforms[i], false, false, false);
            break;
        case 3:
            pEllipsoid(out, sets->ells[i], false, false, false);
            break;
        default:
            pCamera(out, sets->cameras[i], false, false, false);
            break;
        }
        written = true;
    }
    return written;
}
