// The design matrix, the reduced observations, the cofactors and weights of
// the observations, the datum matrix of a free network and the conditions.
#include <cmath>
#include <vector>

#include "MAT/matfile.h"
#include "adjust/defekt.h"
#include "adjust/engine.h"
#include "adjust/equations.h"
#include "adjust/shapes.h"
#include "adjust/stdabw.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "model/typtab.h"
#include "support/messages.h"
#include "support/util.h"

double faktor = 1.0;
bool isQllExist = false;
int anz_datum = 0;
int anz_zeilen = 0;
double SchX, SchY, SchZ, SchXYZX, SchXYZY, SchXYZZ;
int SchXY_anz, SchH_anz, SchXYZ_anz;

double FaktorAus(double m)
{
    // The reader refuses negative and zero accuracies; the magnitude keeps
    // the search finite for any value that reaches here all the same.
    m = std::fabs(m);
    if (!(m > 0.0) || !std::isfinite(m))
        return 1.0;
    double t = m;
    while (t > 1.0)
        t /= 10.0;
    while (t < 1.0)
        t *= 10.0;
    return t / m;
}

int MwZeilen(const mwert& obs, std::uint32_t code) { return code == kCodeGerade ? GeradeZeilen(obs) : 1; }

int ZeilenAnzahl()
{
    bool geraden = false;
    for (const typ& t : Typ)
        geraden = geraden || (t.code == kCodeGerade && t.count != 0);
    if (!geraden)
        return anz_mw;
    int rows = 0;
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            if (MW.elim != 0 || MW.isFunction)
                continue;
            FindRec(&Klasse, MW.klasse);
            rows += MwZeilen(MW, Typ[KLASSE.typ].code);
        } while (NextRec(&MWerte));
    }
    return rows;
}

void DatumPunkt()
{
    if (!PKT.datum)
        return;
    SchX += PKT.c0[0];
    SchY += PKT.c0[1];
    ++SchXY_anz;
}

void DatumHoehe()
{
    if (!HOEHE.datum)
        return;
    SchZ += HOEHE.h0[0];
    ++SchH_anz;
}

void DatumPunktXYZ()
{
    if (!PKTXYZ.datum)
        return;
    SchXYZX += PKTXYZ.xyz0[0];
    SchXYZY += PKTXYZ.xyz0[1];
    SchXYZZ += PKTXYZ.xyz0[2];
    ++SchXYZ_anz;
}

namespace {

// Smallest non-zero constant part among the classes in use.
double KleinsteKlasse()
{
    double m = 1e32;
    if (FirstRec(&Klasse)) {
        do {
            ReadRec(&Klasse);
            if (KLASSE.count != 0 && KLASSE.s0 != 0.0 && KLASSE.s0 < m)
                m = KLASSE.s0;
        } while (NextRec(&Klasse));
    }
    return m;
}

// What fixes the datum of a free network besides the datum points.
struct DatumDefekt {
    bool scaleByDistance = false;
    bool scaleBySlope = false;
    bool orientation = false;
};

bool EdmFrei(const mwert& obs)
{
    if (obs.param == -1)
        return true;
    FindRec(&PolyApproxe, obs.param);
    return POLYAPPROX.x0nr[0] == -1;
}

void TesteDatum(DatumDefekt* d, const mwert& obs, std::uint32_t code)
{
    if ((code == kCodeStrecke || code == kCodeAbstand) && !d->scaleByDistance)
        d->scaleByDistance = EdmFrei(obs);
    else if (code == kCodeDistanz && !d->scaleBySlope)
        d->scaleBySlope = EdmFrei(obs);
    else if (code == kCodeRichtung && !d->orientation) {
        FindRec(&StdPkte, obs.pt[0]);
        d->orientation = STD.x0nr[0] == -1;
    }
}

// The orthonormal datum columns over the start coordinates of the datum points.
void BaueDatum(const DatumDefekt& d)
{
    SchX = SchY = SchZ = SchXYZX = SchXYZY = SchXYZZ = 0.0;
    SchXY_anz = SchH_anz = SchXYZ_anz = 0;
    ForAllDo(&PunktListe, DatumPunkt);
    ForAllDo(&HoehenListe, DatumHoehe);
    ForAllDo(&PunktXYZListe, DatumPunktXYZ);

    const bool lage = SchXY_anz > 0;
    // The spread R of the datum points about their centroid normalises the
    // rotation and scale columns; a single datum point has none, and those
    // columns would hold 0/0.
    double R = 0.0;
    if (lage) {
        SchX /= SchXY_anz;
        SchY /= SchXY_anz;
        double R2 = 0.0;
        if (FirstRec(&PunktListe)) {
            do {
                ReadRec(&PunktListe);
                if (PKT.datum)
                    R2 += (PKT.c0[0] - SchX) * (PKT.c0[0] - SchX) +
                          (PKT.c0[1] - SchY) * (PKT.c0[1] - SchY);
            } while (NextRec(&PunktListe));
        }
        R = std::sqrt(R2);
    }
    const bool spread = lage && R > mach_eps;
    const bool rotation = spread && (!d.orientation || isNoDatumRotation);
    const bool scale = spread && (!(d.scaleByDistance || d.scaleBySlope) || isNoDatumMasstab);
    int col = 0;
    const int cx = lage ? col++ : -1;
    const int cy = lage ? col++ : -1;
    const int cr = rotation ? col++ : -1;
    const int cs = scale ? col++ : -1;
    const int ch = SchH_anz > 0 ? col++ : -1;
    anz_datum = col;
    MatInit(&B, SPARSE_TYP, anz_ubk, anz_datum, 1.0);

    if (lage) {
        const double t = 1.0 / std::sqrt(static_cast<double>(SchXY_anz));
        Meldung("%-25s", "\nDatumspunkte (Lage): ");
        if (FirstRec(&PunktListe)) {
            do {
                ReadRec(&PunktListe);
                if (!PKT.datum)
                    continue;
                const punkt p = PKT;
                Meldung("%s ", GetName(p.id));
                const double ux = (p.c0[0] - SchX) / R, uy = (p.c0[1] - SchY) / R;
                toB(cx, p.x0nr[0], t);
                toB(cy, p.x0nr[1], t);
                if (cr >= 0) {
                    toB(cr, p.x0nr[0], -uy);
                    toB(cr, p.x0nr[1], ux);
                }
                if (cs >= 0) {
                    toB(cs, p.x0nr[0], ux);
                    toB(cs, p.x0nr[1], uy);
                }
            } while (NextRec(&PunktListe));
        }
    }
    if (ch >= 0) {
        const double t = 1.0 / std::sqrt(static_cast<double>(SchH_anz));
        Meldung("%-25s", "\nDatumspunkte (H\xf6he): ");
        if (FirstRec(&HoehenListe)) {
            do {
                ReadRec(&HoehenListe);
                if (!HOEHE.datum)
                    continue;
                const hoehe h = HOEHE;
                Meldung("%s ", GetName(h.id));
                toB(ch, h.x0nr[0], t);
            } while (NextRec(&HoehenListe));
        }
    }
}

}  // namespace

void MakeAMatrix(bool check, bool weights)
{
    if (!check) {
        if (anz_ubk == 0)
            ExitError(54);
        if (anz_mw == 0)
            ExitError(55);
    }
    Meldung("%-25s", "\nA-Matrix");
    const int n = anz_mw, u = anz_ubk;
    const int rows = ZeilenAnzahl();
    anz_zeilen = rows;
    const bool rebuild = weights && (!isQllExist || isQllabhaengigA);
    if (rebuild) {
        MatInit(&Qll, isKofaktor ? SPARSESYM_TYP : DIAG_TYP, rows, rows, 1.0);
        faktor = FaktorAus(KleinsteKlasse());
    }
    MatInit(&A, SPARSE_TYP, u, rows, 1.0);
    MatInit(&kl, NORM_TYP, rows, 1, 1.0);
    std::vector<int> position;  // store position of the observation of row k
    std::vector<bool> zweite;   // row k is the second row of its observation
    position.reserve(rows);
    zweite.reserve(rows);
    anz_datum = 0;
    DatumDefekt defekt;

    Znum = -1;
    InitCount(MWerte.count);
    // a block of terms small beside the matrix, large enough that each row
    // of A grows by several entries at a time
    constexpr std::size_t kTermBlock = 1 << 15;
    SammleA(true);
    TabellenDerGleichungen(true);
    int j = 0, k = 0, pos = 0;
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            Count();
            const mwert obs = MW;
            const int here = pos++;
            if (obs.elim != 0 || obs.isFunction)
                continue;
            Znum = obs.line;
            FindRec(&Klasse, obs.klasse);
            const int t = KLASSE.typ;
            const int m = MwZeilen(obs, Typ[t].code);
            if (j >= n || k + m > rows)
                Error("MakeAMatrix: mehr aktive Beobachtungen als gezaehlt (%d)", n);
            double l[kMaxZeilen] = {}, s = 0.0;
            Typ[t].getA(k, obs, l, &s);
            if (check) {
                // The residual of two rows is their length: the check is
                // that length against the distance now computed.
                if (m == 1)
                    l[0] += obs.v;
                else {
                    l[0] = obs.v - std::hypot(l[0], l[1]);
                    l[1] = 0.0;
                }
            }
            for (int r = 0; r < m; ++r) {
                if (rebuild && !isKofaktor)
                    Qll.Put(&Qll, k + r, k + r, (faktor * s) * (faktor * s));
                kl.Put(&kl, k + r, 0, l[r]);
                position.push_back(here);
                zweite.push_back(r > 0);
            }
            if (isFrei)
                TesteDatum(&defekt, obs, Typ[t].code);
            ++j;
            k += m;
            if (GesammeltA() >= kTermBlock)
                SchreibeA();
        } while (NextRec(&MWerte));
    }
    TabellenDerGleichungen(false);
    SammleA(false);
    // Past the observations no line is current: a later message must not
    // name the last one.
    Znum = -1;
    if (j != n || k != rows)
        Error("MakeAMatrix: %d aktive Beobachtungen, %d gezaehlt", j, n);

    if (rebuild) {
        if (isKofaktor) {
            // The rows of the read cofactors, restricted to the active
            // observations. The second row of an observation takes its
            // cofactor alone, so that the matrix stays positive definite:
            // its covariances go to the first row.
            const double f2 = faktor * faktor * QQll.factor;
            std::vector<int> active(QQll.rows, -1);
            for (int a = 0; a < rows; ++a)
                if (position[a] < QQll.rows && !zweite[a])
                    active[position[a]] = a;
            for (int a = 0; a < rows; ++a) {
                if (position[a] >= QQll.rows)
                    continue;
                const zeile& z = QQll.rowtab[position[a]];
                const sparse_entry* e = sparse_row(z);
                for (int i = 0; i < z.count; ++i) {
                    if (zweite[a]) {
                        if (e[i].col == position[a])
                            Qll.Put(&Qll, a, a, e[i].value * f2);
                        continue;
                    }
                    const int b = e[i].col < QQll.cols ? active[e[i].col] : -1;
                    if (b >= a)
                        Qll.Put(&Qll, a, b, e[i].value * f2);
                }
            }
        }
        PruefeKofaktoren(&Qll, position);
        NvkP(&Qll, &_P);
        isQllExist = true;
    }

    if (isFrei && !check)
        BaueDatum(defekt);

    if (anzbed > 0) {
        MatInit(&A2, SPARSE_TYP, anzbed, u, 1.0);
        MatInit(&w2, NORM_TYP, anzbed, 1, 1.0);
        if (!check) {
            Znum = -1;
            for (int i = 0; i < anzbed; ++i) {
                Znum = Bed[i].line;
                FindRec(&BKlasse, Bed[i].typ);
                double w = 0.0;
                BTyp[BKLASSE.btyp].getB(i, &Bed[i], &w);
                w2.Put(&w2, i, 0, w);
            }
            Znum = -1;
        }
    }

    if (check)
        SaveMatrix(&kl);
    else if (u - anz_datum > rows + anzbed)
        ExitError(32);
}
