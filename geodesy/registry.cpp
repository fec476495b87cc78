// Registry of ellipsoids, zones and datum transformations.
#include "geodesy/registry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "support/alloc.h"
#include "support/angles.h"
#include "support/messages.h"

// Keeps ellipsoids, map zones and datum shifts in fixed arrays that refer to one another by index,
// and applies a shift to a point. An entry's source number points into QList and a datum's two
// ends point into EList, so sources and ellipsoids have to be stored before the entries that use
// them. The add functions write one slot and return the next index but leave the counts alone; the
// caller stores that result in the matching count, on which searches, listing and clean-up depend.
char* QList[kQListMax];
_EList EList[kEListMax];
_ZList ZList[kZListMax];
_DList DList[kDListMax];
int anzQList = 0;
int anzEList = 0;
int anzZList = 0;
int anzDList = 0;

namespace {

bool isGeodesyTable = false;

// Called before the write in each add function. With capacity 10 the indices 0 to 9 pass, and 10,
// the count of a full table, is refused.
void checkIndex(int i, int capacity, const char* table)
{
    if (i < 0 || i >= capacity)
        Error("Tabelle %s voll: Eintrag %d, Platz f\xfc" "r %d.", table, i, capacity);
}

void copyName(char* dest, const char* name)
{
    // Cuts a name to 63 characters and always terminates it. The lookups compare whole strings, so
    // a name has to fit to be found again.
    std::snprintf(dest, kGeoNameLen, "%s", name);
}

struct BuiltinEllipsoid {
    const char* name;
    double a, b;
    int quelle;
};

// The last column indexes QList in the order InitGeodesyTable fills it: 0 is "unbekannt", 1 the
// book. MGI has the axes of Bessel but gets an index of its own, so datum entries stored for
// Bessel are not found for MGI.
constexpr BuiltinEllipsoid kEllipsoide[] = {
    {"Bessel", 6377397.15508, 6356078.9629, 1},
    {"Hayford", 6378388.0, 6356911.94613, 1},
    {"GRS80", 6378137.0, 6356752.31414, 1},
    {"WGS84", 6378137.0, 6356752.31425, 1},
    {"Krassowski", 6378245.0, 6356863.01877, 1},
    {"MGI", 6377397.15508, 6356078.9629, 0},
};

struct BuiltinDatum {
    const char* name;
    const char* von;
    const char* nach;
    double dX, dY, dZ;  // m
    double ex, ey, ez;  // arc seconds
    double m;
    int quelle;
};

// The third row reverses the second to first order only: shifts and rotations change sign and the
// scale is the reciprocal, 1 / 0.99999018 = 1.00000982009643. NIL is the identity and serves every
// pair of equal ellipsoids, not just Bessel.
constexpr BuiltinDatum kDatum[] = {
    {"NIL", "Bessel", "Bessel", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0},
    {"WGS84-Bessel", "WGS84", "Bessel", -591.28, -81.35, -396.39, -1.477, 0.0736, 1.458, 0.99999018, 0},
    {"Bessel-WGS84", "Bessel", "WGS84", 591.28, 81.35, 396.39, 1.477, -0.0736, -1.458, 1.0000098200964334, 0},
};

}  // namespace

int AddQlist(int i, const char* text)
{
    checkIndex(i, kQListMax, "Quellen");
    const std::size_t len = std::strlen(text) + 1;
    // The table owns this copy until ExitGeodesyTable frees it. The slot should be unused, since a
    // pointer already in it is overwritten without being freed.
    QList[i] = static_cast<char*>(MALLOC(len));
    std::memcpy(QList[i], text, len);
    return i + 1;
}

int AddElist(int i, const char* name, int source, ellipsoid e)
{
    checkIndex(i, kEListMax, "Ellipsoide");
    copyName(EList[i].name, name);
    EList[i].quelle = source;
    EList[i].e = e;
    return i + 1;
}

int AddZList(int i, const char* abbreviation, const char* name, zone z)
{
    checkIndex(i, kZListMax, "Zonen");
    copyName(ZList[i].kurz, abbreviation);
    copyName(ZList[i].name, name);
    ZList[i].z = z;
    return i + 1;
}

int AddDList(int i, const char* name, int from, int to, int source, _datum d)
{
    // The literal is split because a hex escape swallows all hex digits that follow: unsplit, the
    // b and e of "berg" would become part of the character code.
    checkIndex(i, kDListMax, "Datums\xfc" "berg\xe4" "nge");
    copyName(DList[i].name, name);
    DList[i].von = from;
    DList[i].nach = to;
    DList[i].quelle = source;
    DList[i].d = d;
    return i + 1;
}

void InitGeodesyTable()
{
    if (isGeodesyTable)
        return;
    isGeodesyTable = true;
    // The two sources go in first and into an empty table, so that they get the indices 0 and 1
    // which the built-in rows quote.
    anzQList = AddQlist(anzQList, "unbekannt");
    anzQList = AddQlist(anzQList, "Hofmann-Wellenhof, Lichtenegger, Collins: GPS - Theory and Practice, "
                                  "Springer, Wien New York");
    for (const BuiltinEllipsoid& b : kEllipsoide) {
        ellipsoid e;
        InitEllipsoid(b.a, b.b, &e);
        anzEList = AddElist(anzEList, b.name, b.quelle, e);
    }
    zone z;
    // Both zones use the same false easting and differ in strip width, meridian offset and scale.
    // For y = 1000 m in strip 4 the easting is 4501000 with GK and, scaled by 0.9996, 4500999.6
    // with UTM.
    InitZone(kZoneGK, 3.0, 500000.0, 1.0, 0.0, &z);
    anzZList = AddZList(anzZList, "GK", "Gau\xdf-Kr\xfc" "ger-Merdianstreifensystem", z);
    InitZone(kZoneUTM, 6.0, 500000.0, 0.9996, 3.0, &z);
    anzZList = AddZList(anzZList, "UTM", "UTM", z);
    for (const BuiltinDatum& b : kDatum) {
        _datum d;
        InitDatum(b.dX, b.dY, b.dZ, b.ex, b.ey, b.ez, b.m, &d);
        // Names become EList indices here, which works only after the ellipsoid loop above; an
        // unknown name ends the run in FindEllipsoid.
        anzDList = AddDList(anzDList, b.name, FindEllipsoid(b.von), FindEllipsoid(b.nach), b.quelle, d);
    }
}

void ExitGeodesyTable()
{
    // Only the source texts are heap memory; the other tables hold plain values and are just
    // zeroed. The loop needs the old count, so the counts are reset after it, and clearing the
    // flag lets InitGeodesyTable fill the tables again.
    for (int i = 0; i < anzQList; i++) {
        FREE(QList[i]);
        QList[i] = nullptr;
    }
    std::memset(EList, 0, sizeof EList);
    std::memset(ZList, 0, sizeof ZList);
    std::memset(DList, 0, sizeof DList);
    anzQList = anzEList = anzZList = anzDList = 0;
    isGeodesyTable = false;
}

// Only the entries below the count are valid: slots beyond it are empty or
// left from an earlier set-up.
int FindEllipsoid(const char* name)
{
    for (int i = 0; i < anzEList; i++)
        if (std::strcmp(EList[i].name, name) == 0)
            return i;
    Error("Ellipsoid '%s' nicht gefunden.", name);
}

int FindZone(const char* name)
{
    // Both names of one entry are tested before the next entry, so an earlier entry's long name
    // wins over a later entry's abbreviation.
    for (int i = 0; i < anzZList; i++)
        if (std::strcmp(ZList[i].kurz, name) == 0 || std::strcmp(ZList[i].name, name) == 0)
            return i;
    Error("Zone '%s' nicht gefunden.", name);
}

int FindDatum(const char* name)
{
    for (int i = 0; i < anzDList; i++)
        if (std::strcmp(DList[i].name, name) == 0)
            return i;
    Error("Datums\xfc" "bergang '%s' nicht gefunden.", name);
}

int FindDatumIDX(int from, int to)
{
    if (from == to)
        return FindDatum("NIL");
    // Direction matters: the pair (from, to) does not match an entry stored as (to, from). Among
    // duplicates the lowest index wins.
    for (int i = 0; i < anzDList; i++)
        if (DList[i].von == from && DList[i].nach == to)
            return i;
    Error("Zone '%d'->'%d' nicht gefunden.", from, to);
}

// Arc seconds go through deg as 0.0000SS, exact for magnitudes below 100".
int InitDatum(double dX, double dY, double dZ, double ex, double ey, double ez, double m, _datum* d)
{
    d->dX = dX;
    d->dY = dY;
    d->dZ = dZ;
    // Dividing by 10000 moves seconds into the SS places of D.MMSS: 1.477 becomes 0.0001477, read
    // as 0 deg 0' 1.477", about 7.16e-6 rad.
    d->ex = deg(ex / 10000.0);
    d->ey = deg(ey / 10000.0);
    d->ez = deg(ez / 10000.0);
    d->m = m;
    const double cx = std::cos(d->ex), sx = std::sin(d->ex);
    const double cy = std::cos(d->ey), sy = std::sin(d->ey);
    const double cz = std::cos(d->ez), sz = std::sin(d->ez);
    double* R = d->R;
    R[0] = cy * cz;
    R[1] = -cy * sz;
    R[2] = sy;
    R[3] = cx * sz + sx * sy * cz;
    R[4] = cx * cz - sx * sy * sz;
    R[5] = -sx * cy;
    R[6] = sx * sz - cx * sy * cz;
    R[7] = sx * cz + cx * sy * sz;
    R[8] = cx * cy;
    return 1;
}

void Datumsuebergang(const _datum* d, const double* in, double* out)
{
    const double T[3] = {d->dX, d->dY, d->dZ};
    // The result is collected here first, so in and out may be the same array; writing out
    // directly would spoil in[0] for the second and third rows.
    double r[3];
    for (int i = 0; i < 3; i++)
        r[i] = T[i] + d->m * (d->R[3 * i] * in[0] + d->R[3 * i + 1] * in[1] + d->R[3 * i + 2] * in[2]);
    for (int i = 0; i < 3; i++)
        out[i] = r[i];
}

void PrintDefinitionen(FILE* f)
{
    std::fprintf(f, "Quellen\n----------\n# Quelle\n");
    for (int i = 0; i < anzQList; i++)
        std::fprintf(f, "%2d %s\n", i, QList[i]);
    std::fprintf(f, "\n");

    std::fprintf(f, "Ellipsoide\n----------\n# Name gr. Halbachse [m]  kl. Halbachse [m] Quelle\n");
    for (int i = 0; i < anzEList; i++)
        std::fprintf(f, "%2d %-16s %16.6lf %16.6lf [%d]\n", i, EList[i].name, EList[i].e.a, EList[i].e.b,
                     EList[i].quelle);
    std::fprintf(f, "\n");

    std::fprintf(f, "Zonen/Abbildungssysteme\n------------------------\n"
                    "# K\xfc" "rzel Name Streifenbreite[\xb0] Zuschlag Rechtswert [m] Ma\xdf" "stab "
                    "Mittelmeridian [] Mittelmeridian [\xb0]\n");
    for (int i = 0; i < anzZList; i++) {
        const zone& z = ZList[i].z;
        std::fprintf(f, "%2d %-8s %-36s %6.3lf %12.3lf %12.9lf %8.3lf\n", i, ZList[i].kurz, ZList[i].name, z.width,
                     z.E0, z.k, z.cm);
    }
    std::fprintf(f, "\n");

    std::fprintf(f, "Datums\xfc" "berg\xe4" "nge/Transformationen\n--------------------------------\n"
                    "# Name von Ellipsoid  nach Ellipsoid DeltaX [m] DeltaY [m] DeltaZ [m] "
                    "ex [\"] ey [\"] ez [\"] m [] Quelle\n");
    for (int i = 0; i < anzDList; i++) {
        const _DList& D = DList[i];
        // The angles are stored in radians; dms times 10000 undoes the step in InitDatum,
        // 0.0001477 giving 1.477 again. This reads as plain seconds only below 60, where no
        // minutes appear.
        std::fprintf(f, "%2d %-16s %-16s[%d] %-16s[%d] %12.6lf %12.6lf %12.6lf %9.6lf %9.6lf %9.6lf %12.9lf [%d]\n", i,
                     D.name, EList[D.von].name, D.von, EList[D.nach].name, D.nach, D.d.dX, D.d.dY, D.d.dZ,
                     dms(D.d.ex) * 10000.0, dms(D.d.ey) * 10000.0, dms(D.d.ez) * 10000.0, D.d.m, D.quelle);
    }
    std::fprintf(f, "\n");
}

int OrdinateCutZoneBorder(double R, double H, int nr, double lon_degrees, int ell, int zone, double* Rout,
                          double* Hout)
{
    // Both arguments are table indices and are used unchecked. The parameter zone hides the type
    // of that name, hence the :: in the next declaration.
    ellipsoid* e = &EList[ell].e;
    ::zone* z = &ZList[zone].z;
    int pass = 0;
    while (pass < 20) {
        pass++;
        double phi, lambda;
        // The latitude comes from the current easting and the wanted northing. The strip is read
        // from the millions of R, so the starting easting must already carry its strip number.
        gk_ell(R, H, e, z, &phi, &lambda);
        ell_gk(phi, lon_degrees * gRho180, nr, e, z, Rout, Hout);
        // Only the easting moves on to the next pass; H stays the wanted northing. The output is
        // thus a point on the meridian whose northing closes in on H, and the loop ends once they
        // differ by at most 0.02 m.
        R = *Rout;
        if (std::fabs(H - *Hout) <= 0.02)
            break;
    }
    return pass;
}
