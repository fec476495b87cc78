// The listing driver: order of the blocks, header, settings, statistics, the
// influence pass and the blocks of plane points, heights and 3D points.
#include "report/listing.h"

#include <algorithm>
#include <cstdarg>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "MAT/matfile.h"
#include "adjust/engine.h"
#include "model/access.h"
#include "model/network.h"
#include "model/plotsettings.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "report/params.h"
#include "support/angles.h"
#include "support/format.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "support/util.h"

bool isKorrelat = false;

namespace {

// The text of one call, kept from call to call: the listing writes millions
// of them.
std::string& Zeile()
{
    static std::string text;
    text.clear();
    return text;
}

}  // namespace

int lprintf(FILE* out, const char* format, ...)
{
    std::string& text = Zeile();
    va_list ap;
    va_start(ap, format);
    AppendFormatV(&text, true, format, ap);
    va_end(ap);
    // as fputs writes it: up to a NUL the text may hold
    std::fwrite(text.data(), 1, strnlen(text.data(), text.size()), out);
    return static_cast<int>(text.size());
}

int lsnprintf(char* buf, std::size_t n, const char* format, ...)
{
    std::string& text = Zeile();
    va_list ap;
    va_start(ap, format);
    AppendFormatV(&text, true, format, ap);
    va_end(ap);
    if (n > 0) {
        // cut as snprintf cuts, at the room or at a NUL of the text
        const std::size_t k = std::min(strnlen(text.c_str(), text.size()), n - 1);
        std::memcpy(buf, text.data(), k);
        buf[k] = '\0';
    }
    return static_cast<int>(text.size());
}

void pSigma(FILE* out, double s)
{
    // Six decimals where they give the value back (every value typed with at
    // most six decimals); a small value that six decimals would round off,
    // or round to 0, which the reader refuses, in exponent form; any other
    // with the digits it needs: a standard deviation rounded to six decimals
    // changes the weights and so every result of the re-read network.
    char text[64];
    std::snprintf(text, sizeof text, "%lf", s);
    if (std::strtod(text, nullptr) == s)
        std::fputs(text, out);
    else
        std::fputs(ExactText("%.6le", s).c_str(), out);
}

void pValue(FILE* out, const char* format, double value, bool listing)
{
    if (listing)
        lprintf(out, format, value);
    else
        std::fputs(ExactText(format, value).c_str(), out);
}

void pValue(FILE* out, const char* format, double value, double start, bool listing)
{
    if (value == start)
        pValue(out, format, value, listing);
    else
        lprintf(out, format, value);
}

void pGon(FILE* out, const char* format, double gon, double stored, double start, bool listing)
{
    if (listing || stored != start)
        lprintf(out, format, gon);
    else
        std::fputs(ExactText(format, gon, [](double g) { return g * gRho200; }, stored).c_str(), out);
}

namespace {

// Output of one call: standard output or the file of -o, closed at the end.
struct Output {
    FILE* f = stdout;
    explicit Output(const char* mode = "wt")
    {
        if (isOutName) {
            Meldung("%-25s'%s'...", "\nOutput on", OutName);
            f = myfopen(OutName, mode);
        }
    }
    ~Output()
    {
        // Standard output is checked once, at the end of the run.
        if (f != stdout)
            CloseOutput(f, OutName);
        else
            FlushStandardOutput();
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
};

void pSettings(FILE* out, bool listing)
{
    const char* p = listing ? "; " : "";
    const char* texts[] = {gProjekt, gBearbeiter, gQuelle};
    for (int i = 0; i < 3; ++i)
        lprintf(out, "%s%-20s=%s\n", p, SetParameters[i], texts[i] != nullptr ? texts[i] : "");
    // The input form writes every angle in gon, so it must say so: a re-read
    // would otherwise convert the values once more from the unit of the input.
    lprintf(out, "%s%s=%s", p, SetParameters[3], listing ? keywAngleUnits[gAngleUnit] : "gon");
    if (listing)
        gAngleUnits_print(out);
    std::fputs("\n", out);
    lprintf(out, "%s%s=%s\n", p, SetParameters[4], keywDistanceUnits[gDistanceUnit]);
    lprintf(out, "%s%s=", p, SetParameters[5]);
    pValue(out, "%.4lf\n", gErdradius, listing);
    lprintf(out, "%s%s=%s", p, SetParameters[6], keywRotMatTyp[gRotMatrixTyp]);
    if (listing)
        gRotMatrixTyp_print(out);
    std::fputs("\n", out);
    lprintf(out, "%s%s=", p, SetParameters[7]);
    pValue(out, "%.4lf\n", gKonfidenzBereichAzimut, listing);
}

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

void pPlotSettings(FILE* out, bool listing)
{
    const char* p = listing ? "; " : "";
    const char* q = listing ? ";\t" : "";
    const plotparameters& g = gPlotParameters;
    lprintf(out, "%s.Plot\n", p);
    lprintf(out, "%s%s = ", q, "Selection");
    for (int i = 0; i < g.anzSelection; ++i)
        lprintf(out, "%s ", GetName(g.Selection[i]));
    std::fputs("\n", out);
    lprintf(out, "%s%s = %s\n", q, "SelectionWithBorder", TrueFalse(g.isSelectionWithBorder));
    lprintf(out, "%s%s = %d\n", q, "TextSize", g.TextSize);
    lprintf(out, "%s%s = %d\n", q, "TextColor", g.TextColor);
    lprintf(out, "%s%s = %f\n", q, "StrokeWidth", static_cast<double>(g.StrokeWidth));
    lprintf(out, "%s%s = %f\n", q, "ScaleResiduum", static_cast<double>(g.ScaleResiduum));
    lprintf(out, "%s%s = %f\n", q, "ScaleOutlier", static_cast<double>(g.ScaleOutlier));
    lprintf(out, "%s%s = %s\n", q, "Symbols", TrueFalse(g.isSymbols));
    // The reader takes nothing but plot keys until the section is closed.
    if (!listing)
        std::fputs(".End\n", out);
    lprintf(out, "%s\n", p);
}

// The model files of the input, each as the .Modell line that named it.
void pModelle(FILE* out)
{
    for (int i = 0; i < ganz_Modelle; ++i) {
        const modell& m = gModelle[i];
        lprintf(out, "%s File=%s Output=%s Typ=%s\n", Sections[kSecModell], m.File, m.Output,
                     m.Typ >= 0 ? ModellTypes[m.Typ] : "-");
    }
}

char Relation(const Iteration& it) { return it.lastNorm > it.threshold ? '>' : '<'; }

void pStatistics(FILE* out)
{
    ErgebnisMesswertTypen(out, true);
    const int n = MWerte.count;
    const int outliers = n - anz_mw - anz_funkt;
    lprintf(out, ";  %4d Beobachtungen\n", n - anz_funkt);
    if (outliers != 0)
        lprintf(out, "; -%4d Ausreisser\n", outliers);
    // A point on a line is one observation of two rows: the second row
    // counts here, so that the lines add up to the degrees of freedom.
    const int zweite = ZeilenAnzahl() - anz_mw;
    if (zweite != 0)
        lprintf(out, "; +%4d zweite Querkomponenten (Gerade)\n", zweite);
    lprintf(out, "; -%4d Unbekannte\n", anz_ubk);
    if (anz_datum != 0)
        lprintf(out, "; +%4d Datumsverf\xfc" "gungen\n", anz_datum);
    if (anzbed != 0)
        lprintf(out, "; +%4d Bedingungen\n", anzbed);
    lprintf(out, "; =%4d Freiheitsgrade\n\n", Freigrad);
    const Iteration& vor = Iterationen[kIterVorL2];
    const Iteration& l1 = Iterationen[kIterL1];
    const Iteration& end = Iterationen[kIterEndL2];
    lprintf(out, "; %4d/%4d Iterationen fuer L2Norm-Vorausgleichung (%le%c%le)\n", vor.done, vor.maxIter,
                 vor.lastNorm, Relation(vor), vor.threshold);
    lprintf(out, "; %4d %4s Iterationen fuer L1Norm                      \n", l1.done, "");
    lprintf(out, "; %4d/%4d Iterationen fuer L2Norm-Endausgleichung (%le%c%le)\n", end.done, end.maxIter,
                 end.lastNorm, Relation(end), end.threshold);
    if (outliers != 0)
        lprintf(out, "; %3ld Ausreisser,Testschranke %5.3lf (L1Norm)  %5.3lf (Data-Snooping)\n",
                     static_cast<long>(outliers), L1Test, GWDS);
}

// The classes that any observation or function names: a re-read needs the
// "s" line of each, else it stops at the first use.
void pKlassen(FILE* out)
{
    std::vector<bool> used;
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            if (MW.klasse >= static_cast<int>(used.size()))
                used.resize(static_cast<std::size_t>(MW.klasse) + 1, false);
            used[static_cast<std::size_t>(MW.klasse)] = true;
        } while (NextRec(&MWerte));
    }
    if (!FirstRec(&Klasse))
        return;
    do {
        ReadRec(&Klasse);
        const bool named = KLASSE.id < static_cast<int>(used.size()) && used[static_cast<std::size_t>(KLASSE.id)];
        if (KLASSE.count == 0 && !named)
            continue;
        lprintf(out, "s %s ", GetNameP(KLASSE.id));
        pSigma(out, KLASSE.s0);
        std::fputs(" ", out);
        pSigma(out, KLASSE.s1);
        std::fputs("\n", out);
    } while (NextRec(&Klasse));
}

// The records of a point table by id, read in one walk in the table's
// order (a disk table then reads its file front to back).
template <typename Rec>
std::unordered_map<int, Rec> NachId(db* table, const Rec& buffer)
{
    std::unordered_map<int, Rec> recs;
    if (FirstRec(table)) {
        do {
            ReadRec(table);
            recs.emplace(buffer.id, buffer);
        } while (NextRec(table));
    }
    return recs;
}

// Writes the records whose influence changed back, in one walk.
template <typename Rec>
void Zurueck(db* table, Rec* buffer, const std::unordered_map<int, Rec>& recs, const std::vector<bool>& changed)
{
    if (std::find(changed.begin(), changed.end(), true) == changed.end() || !FirstRec(table))
        return;
    do {
        const int id = ReadRec(table);
        if (id >= 0 && id < static_cast<int>(changed.size()) && changed[static_cast<std::size_t>(id)]) {
            *buffer = recs.at(id);
            RewriteRec(table);
        }
    } while (NextRec(table));
}

// Stores ep with the observation number when it beats the record's value;
// influences equal to rounding (symmetric observations) keep the first.
template <typename Rec>
void Influence(Rec* rec, double value, int nr, std::vector<bool>* changed)
{
    if (std::fabs(value) <= std::fabs(rec->ep) * (1.0 + 1e-9))
        return;
    rec->ep = value;
    rec->epObs = nr;
    if (rec->id >= static_cast<int>(changed->size()))
        changed->resize(static_cast<std::size_t>(rec->id) + 1, false);
    (*changed)[static_cast<std::size_t>(rec->id)] = true;
}

// The largest influence of one observation on each plane point and height.
// The observations are walked in input order as they decide which of equal
// influences is kept; the stations, points and heights they reach are read
// in one walk of each table beforehand and the changed ones written back in
// one walk afterwards, so that no table is searched record by record.
void Einfluss()
{
    struct Beitrag {
        int nr, station, target;
        bool hoehe;
        double factor, scale;
    };
    std::vector<Beitrag> beitraege;
    bool plane = false, heights = false;
    if (!FirstRec(&MWerte))
        return;
    do {
        const int nr = ReadRec(&MWerte);
        if (MW.elim != 0 || MW.isFunction)
            continue;
        const mwert& obs = MW;
        FindRec(&Klasse, obs.klasse);
        const std::uint32_t code = Typ[KLASSE.typ].code;
        if ((code != kCodeRichtung && code != kCodeStrecke && code != kCodeHoehenDiff) || !Typ[KLASSE.typ].isMLine)
            continue;
        if (obs.r == 0.0)
            continue;
        const bool hoehe = code == kCodeHoehenDiff;
        (hoehe ? heights : plane) = true;
        beitraege.push_back({nr, obs.pt[0], obs.pt[1], hoehe, -obs.v * (1.0 - obs.r) / obs.r,
                             code == kCodeRichtung ? gRho200 : 0.0});
    } while (NextRec(&MWerte));
    if (beitraege.empty())
        return;
    std::unordered_map<int, int> stations;  // record number -> point id
    if (FirstRec(&StdPkte)) {
        do {
            const int nr = ReadRec(&StdPkte);
            stations.emplace(nr, STD.id);
        } while (NextRec(&StdPkte));
    }
    auto punkte = plane ? NachId(&PunktListe, PKT) : std::unordered_map<int, punkt>();
    auto hoehen = heights ? NachId(&HoehenListe, HOEHE) : std::unordered_map<int, hoehe>();
    std::vector<bool> punktNeu, hoeheNeu;
    for (const Beitrag& b : beitraege) {
        const auto st = stations.find(b.station);
        if (st == stations.end())
            FindRec(&StdPkte, b.station);  // ends the run as the look-up did
        const int ids[2] = {st->second, b.target};
        if (b.hoehe) {
            for (int id : ids) {
                const auto h = hoehen.find(id);
                if (h != hoehen.end() && h->second.x0nr[0] != -1)
                    Influence(&h->second, b.factor, b.nr, &hoeheNeu);
            }
            continue;
        }
        const auto p0 = punkte.find(ids[0]), p1 = punkte.find(ids[1]);
        if (p0 == punkte.end() || p1 == punkte.end())
            continue;
        double scale = 1.0;
        if (b.scale != 0.0)
            scale = std::hypot(p1->second.c[0] - p0->second.c[0], p1->second.c[1] - p0->second.c[1]) * b.scale;
        for (const auto& p : {p0, p1})
            if (p->second.x0nr[0] != -1 || p->second.x0nr[1] != -1)
                Influence(&p->second, b.factor * scale, b.nr, &punktNeu);
    }
    Zurueck(&PunktListe, &PKT, punkte, punktNeu);
    Zurueck(&HoehenListe, &HOEHE, hoehen, hoeheNeu);
}

void Text(char* buf, std::size_t n, const char* format, double value) { lsnprintf(buf, n, format, value); }

// The start of a point, height or 3D-point line: in the input form its
// keyword (within the datum bracket it belongs to) and unknown flags, in the
// listing the datum mark.
void pPunktKopf(FILE* out, const char* keyword, int id, bool datum, int n, const int* x0nr, bool listing)
{
    if (!listing) {
        ErgebnisDatumStart(out, datum);
        lprintf(out, "%s ", keyword);
    }
    lprintf(out, "%12s ", GetName(id));
    if (listing)
        lprintf(out, "%1s ", datum ? "*" : " ");
    else
        lprintf(out, "%*s ", n, X0Nr2Str(n, x0nr));
}

void pPunkt(FILE* out, const punkt& pkt, bool listing, bool accuracy, bool robust)
{
    pPunktKopf(out, "P", pkt.id, pkt.datum, 2, pkt.x0nr, listing);
    pValue(out, "%12.4lf ", pkt.c[0], pkt.c0[0], listing);
    pValue(out, "%12.4lf ", pkt.c[1], pkt.c0[1], listing);
    if (listing && accuracy && !robust) {
        char s[2][32] = {"", ""}, d[2][32] = {"", ""}, k[32] = "", ep[32] = ".";
        for (int i = 0; i < 2; ++i)
            if (pkt.x0nr[i] != -1) {
                Text(s[i], sizeof s[i], "%5.1lf", GetQxx(pkt.x0nr[i]) * 1000.0);
                Text(d[i], sizeof d[i], "%6.1lf", (pkt.c[i] - pkt.c0[i]) * 1000.0);
            }
        if (pkt.x0nr[0] != -1 && pkt.x0nr[1] != -1 && isKorrelat)
            std::snprintf(k, sizeof k, "%3d", static_cast<int>(GetKoor(pkt.x0nr[0], pkt.x0nr[1]) * 100.0));
        if (pkt.epObs != -1)
            Text(ep, sizeof ep, "%4.1lf", pkt.ep * 1000.0);
        lprintf(out, "%5s %5s%3s %5s %3d %6s %6s", s[0], s[1], k, ep, pkt.epObs, d[0], d[1]);
    }
    if (pkt.pcode != -1)
        lprintf(out, "\"%s\" ", GetPCode(pkt.pcode));
    std::fputs("\n", out);
}

void pPunkte(FILE* out, bool listing, bool accuracy, bool robust)
{
    if (!FirstRec(&PunktListe))
        return;
    if (listing) {
        lprintf(out, ";                      [m]         [m]    [mm]  [mm] [%c]  [mm]      [mm]  [mm]\n", '%');
        std::fputs(";Punktnummer         Hoch/X     Rechts/Y    sx    sy  k EPmax Nr.     dX     dY\n", out);
    }
    do {
        ReadRec(&PunktListe);
        pPunkt(out, PKT, listing, accuracy, robust);
    } while (NextRec(&PunktListe));
    ErgebnisDatumEnd(out, listing);
}

void pHoehe(FILE* out, const hoehe& h, bool listing, bool accuracy, bool robust)
{
    pPunktKopf(out, "H", h.id, h.datum, 2, h.x0nr, listing);
    pValue(out, "%12.4lf ", h.h[0], h.h0[0], listing);
    pValue(out, "%12.4lf ", h.h[1], h.h0[1], listing);
    if (listing && accuracy && !robust && h.x0nr[0] != -1) {
        char s[2][32] = {"", ""}, d[2][32] = {"", ""}, ep[32] = ".";
        for (int i = 0; i < 2; ++i)
            if (h.x0nr[i] != -1) {
                Text(s[i], sizeof s[i], "%5.1lf", GetQxx(h.x0nr[i]) * 1000.0);
                Text(d[i], sizeof d[i], "%6.1lf", (h.h[i] - h.h0[i]) * 1000.0);
            }
        if (h.epObs != -1)
            Text(ep, sizeof ep, "%5.1lf", h.ep * 1000.0);
        lprintf(out, "%5s %5s%3s %5s %3d %6s %6s", s[0], s[1], "", ep, h.epObs, d[0], d[1]);
    }
    if (h.pcode != -1)
        lprintf(out, "\"%s\" ", GetPCode(h.pcode));
    std::fputs("\n", out);
}

void pHoehen(FILE* out, bool listing, bool accuracy, bool robust)
{
    if (!FirstRec(&HoehenListe))
        return;
    if (listing) {
        std::fputs(";                     [m]          [m]    [mm]  [mm]              [mm]   [mm]\n", out);
        std::fputs(";Punktnummer          Hoehe   Undulation    sH    sN    EPmax Nr.   dH     dN\n", out);
    }
    do {
        ReadRec(&HoehenListe);
        pHoehe(out, HOEHE, listing, accuracy, robust);
    } while (NextRec(&HoehenListe));
    ErgebnisDatumEnd(out, listing);
}

bool HasDatum(db* table, const bool* flag)
{
    if (!FirstRec(table))
        return false;
    do {
        ReadRec(table);
        if (*flag)
            return true;
    } while (NextRec(table));
    return false;
}

void pPunktXYZ(FILE* out, const pktxyz& p, bool listing, bool accuracy, bool robust)
{
    pPunktKopf(out, "K", p.id, p.datum, 3, p.x0nr, listing);
    for (int i = 0; i < 3; ++i)
        pValue(out, "%12.4lf ", p.xyz[i] + SchwerX[i], p.xyz0[i] + SchwerX[i], listing);
    if (listing && accuracy && !robust)
        for (int i = 0; i < 3; ++i) {
            if (p.x0nr[i] != -1)
                lprintf(out, "%5.1lf ", GetQxx(p.x0nr[i]) * 1000.0);
            else
                lprintf(out, "%6s", "");
        }
    if (p.pcode != -1)
        lprintf(out, "\"%s\" ", GetPCode(p.pcode));
    std::fputs("\n", out);
}

template <typename Rec>
std::vector<Rec> AlleRecs(db* table, const Rec& buffer)
{
    std::vector<Rec> recs;
    if (FirstRec(table)) {
        do {
            ReadRec(table);
            recs.push_back(buffer);
        } while (NextRec(table));
    }
    return recs;
}

// The plane points, heights and 3D points of the input form. A table lists
// its records in the order in which their names were first met, so the
// re-read meets the names in the order of the network: each block is
// written in its own order, and a line of a later block goes before the rest
// of an earlier one when its name is the next one first met (a height whose
// name came before the plane points' names). A network whose names allow it
// keeps the three blocks one after the other.
// Whether the plot selection may name its points before the point lines:
// the re-read meets the selected names first, so they must be the first
// names of the point records, in their order. Otherwise the plot section
// follows the point lines.
bool SelectionVorn()
{
    std::vector<int> ids;
    for (const punkt& r : AlleRecs(&PunktListe, PKT))
        ids.push_back(r.id);
    for (const hoehe& r : AlleRecs(&HoehenListe, HOEHE))
        ids.push_back(r.id);
    for (const pktxyz& r : AlleRecs(&PunktXYZListe, PKTXYZ))
        ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::size_t next = 0;
    std::vector<int> met;
    for (int i = 0; i < gPlotParameters.anzSelection; ++i) {
        const int id = gPlotParameters.Selection[i];
        if (!std::binary_search(ids.begin(), ids.end(), id) || std::find(met.begin(), met.end(), id) != met.end())
            continue;
        met.push_back(id);
        if (next >= ids.size() || ids[next] != id)
            return false;
        ++next;
    }
    return true;
}

void pPunkteForm(FILE* out, bool selectionFirst, FormSets* sets)
{
    const std::vector<punkt> p = AlleRecs(&PunktListe, PKT);
    const std::vector<hoehe> h = AlleRecs(&HoehenListe, HOEHE);
    const std::vector<pktxyz> k = AlleRecs(&PunktXYZListe, PKTXYZ);
    std::vector<bool> seen;
    auto isSeen = [&](int id) { return id >= 0 && id < static_cast<int>(seen.size()) && seen[static_cast<std::size_t>(id)]; };
    auto see = [&](int id) {
        if (id < 0)
            return;
        if (id >= static_cast<int>(seen.size()))
            seen.resize(static_cast<std::size_t>(id) + 1, false);
        seen[static_cast<std::size_t>(id)] = true;
    };
    // The plot selection names its points before them.
    for (int i = 0; selectionFirst && i < gPlotParameters.anzSelection; ++i)
        see(gPlotParameters.Selection[i]);
    const std::size_t size[3] = {p.size(), h.size(), k.size()};
    auto id = [&](int list, std::size_t i) { return list == 0 ? p[i].id : list == 1 ? h[i].id : k[i].id; };
    std::size_t next[3] = {0, 0, 0}, unseen[3] = {0, 0, 0};
    int block = -1;
    for (;;) {
        // The smallest name not yet met among the lines still to write.
        int first = -1;
        for (int l = 0; l < 3; ++l) {
            unseen[l] = std::max(unseen[l], next[l]);
            while (unseen[l] < size[l] && isSeen(id(l, unseen[l])))
                ++unseen[l];
            if (unseen[l] < size[l] && (first == -1 || id(l, unseen[l]) < first))
                first = id(l, unseen[l]);
        }
        // Of the lines that keep the names in order, the one read first: the
        // unknowns of the re-read then come in the order of the original's.
        auto line = [&](int m) { return m == 0 ? p[next[0]].line : m == 1 ? h[next[1]].line : k[next[2]].line; };
        int l = 3;
        for (int m = 0; m < 3; ++m) {
            if (!(next[m] < size[m] && (isSeen(id(m, next[m])) || id(m, next[m]) == first)))
                continue;
            if (l == 3 || (line(m) > 0 && line(l) > 0 && line(m) < line(l)))
                l = m;
        }
        // A table not walked in the order of its ids: its lines as they come.
        for (int m = 0; l == 3 && m < 3; ++m)
            if (next[m] < size[m])
                l = m;
        if (l == 3)
            break;
        // The sets read before this line go before it, outside a datum
        // bracket.
        if (line(l) > 0 && sets->next < sets->lines.size() && sets->lines[sets->next] < line(l)) {
            ErgebnisDatumEnd(out, false);
            pFormSets(out, sets, line(l));
            block = -1;
        }
        if (block != l)
            ErgebnisDatumEnd(out, false);
        block = l;
        const std::size_t i = next[l]++;
        see(id(l, i));
        if (l == 0)
            pPunkt(out, p[i], false, false, false);
        else if (l == 1)
            pHoehe(out, h[i], false, false, false);
        else
            pPunktXYZ(out, k[i], false, false, false);
    }
    ErgebnisDatumEnd(out, false);
}

void pSysteme(FILE* out, bool listing, bool accuracy, bool robust)
{
    // The input form writes each system where its observations begin (the
    // reader assigns every later line to the last system named).
    if (!listing || !FirstRec(&Systeme))
        return;
    do {
        ReadRec(&Systeme);
        const sys s = SYSTEM;
        lprintf(out, ";System %s\n", GetName(s.id));
        db store = s.store;
        pPunktXYZListe(out, &store, listing, accuracy, robust);
    } while (NextRec(&Systeme));
}

// Debug mode: the printed coordinates, their standard deviations and the
// correlations of every axis of every point with every later one, appended
// to the MATLAB results file.
void pPunktXYZDebug(db* table, bool accuracy)
{
    std::vector<pktxyz> points;
    pktxyz* p = static_cast<pktxyz*>(table->buffer);
    if (FirstRec(table)) {
        do {
            ReadRec(table);
            points.push_back(*p);
        } while (NextRec(table));
    }
    const int n = 3 * static_cast<int>(points.size());
    matrix x, sd, k;
    MatDef(&x, "xerg.m");
    MatDef(&sd, "xerg.m");
    MatDef(&k, "xerg.m");
    MatInit(&x, NORM_TYP, n, 1, 1.0);
    MatInit(&sd, DIAG_TYP, n, n, 1.0);
    MatInit(&k, SYM_TYP, n, n, 1.0);
    for (int a = 0; a < n; ++a) {
        const pktxyz& pa = points[static_cast<std::size_t>(a / 3)];
        const int ia = pa.x0nr[a % 3];
        x.Put(&x, a, 0, pa.xyz[a % 3] + SchwerX[a % 3]);
        sd.Put(&sd, a, a, accuracy && ia != -1 ? GetQxx(ia) * 1000.0 : 0.0);
        for (int b = a; b < n; ++b) {
            const int ib = points[static_cast<std::size_t>(b / 3)].x0nr[b % 3];
            double c = a == b ? 1.0 : 0.0;
            if (accuracy && ia != -1 && ib != -1)
                c = GetKoor(ia, ib);
            k.Put(&k, a, b, c);
        }
    }
    Out("xyz", &x, &sd, &k);
    MatExit(&k);
    MatExit(&sd);
    MatExit(&x);
}

}  // namespace

void pPunktXYZListe(FILE* out, db* table, bool listing, bool accuracy, bool robust)
{
    if (!FirstRec(table))
        return;
    if (listing) {
        std::fputs(";                     [m]          [m]          [m]     [mm]  [mm]  [mm]\n", out);
        std::fputs(";Punktnummer           X            Y            Z       sX    sY    sZ\n", out);
    }
    const pktxyz* p = static_cast<const pktxyz*>(table->buffer);
    do {
        ReadRec(table);
        pPunktXYZ(out, *p, listing, accuracy, robust);
    } while (NextRec(table));
    ErgebnisDatumEnd(out, listing);
    if (isDebug)
        pPunktXYZDebug(table, listing && accuracy && !robust);
}

namespace {

void Schreibe(FILE* out, bool listing, bool accuracy, bool variance, bool robust, bool header = true)
{
    isDatum = false;
    if (accuracy && !robust && Qxx.type == SYM_TYP)
        isKorrelat = true;
    if (header)
        lprintf(out, "%s\n", Header);
    pSettings(out, listing);
    // Without a datum record the input form still needs the bracket pair: the
    // reader starts in the datum section of a file that has none.
    if (!listing && !HasDatum(&PunktListe, &PKT.datum) && !HasDatum(&HoehenListe, &HOEHE.datum) &&
        !HasDatum(&PunktXYZListe, &PKTXYZ.datum))
        std::fputs(".Datumspunkte\n.End\n", out);
    const bool plotFirst = listing || SelectionVorn();
    if (plotFirst)
        pPlotSettings(out, listing);
    if (listing) {
        pStatistics(out);
    } else {
        pModelle(out);
        pKlassen(out);
        // The critical value of data snooping, when the input set it: a
        // re-read would take the default or the option's value instead.
        if (isGWDSGelesen)
            lprintf(out, "%s %s\n", Keywords[9], ExactText("%lf", GWDS).c_str());
    }
    if (listing && accuracy && !robust)
        Einfluss();
    if (listing) {
        pPunkte(out, listing, accuracy, robust);
        pHoehen(out, listing, accuracy, robust);
        pPunktXYZListe(out, &PunktXYZListe, listing, accuracy, robust);
        pParameterListe(out, listing, accuracy && !robust);
        pPolyApproxListe(out, listing, accuracy && !robust);
        pTrans(out, listing, accuracy, robust);
        pSysteme(out, listing, accuracy, robust);
        pEllipsoide(out, listing, accuracy, robust);
        pCameras(out, listing, accuracy, robust);
    } else {
        FormSets sets = GatherFormSets();
        pPunkteForm(out, plotFirst, &sets);
        if (!plotFirst)
            pPlotSettings(out, listing);
        if (isDebug)
            pPunktXYZDebug(&PunktXYZListe, false);
        pFormSets(out, &sets, std::numeric_limits<int>::max());
    }
    pMWert(out, accuracy, listing, false, variance, robust);
    pMWert(out, accuracy, listing, true, false, robust);
    pBedingungen(out, listing);
}

// Whether a line of a listing would open or close a section of the reader
// (its first word begins like a section header or a comment mark).
bool LooksLikeSection(const char* line)
{
    const char* p = line + std::strspn(line, " \t");
    return *p == '.' || *p == '/' || *p == '*';
}

}  // namespace

void Ergebnis(bool listing, bool accuracy, bool variance, headinfo*, bool robust)
{
    Output output;
    Schreibe(output.f, listing, accuracy, variance, robust);
}

void ErgebnisAnhang(headinfo*)
{
    FilePtr listing(std::tmpfile());
    if (!listing)
        ExitError(28, "tmpfile", std::strerror(errno));
    // The run's header heads the form already.
    Schreibe(listing.get(), true, false, false, false, false);
    if (std::fflush(listing.get()) != 0 || std::ferror(listing.get()))
        ExitError(28, "tmpfile", std::strerror(errno));
    std::rewind(listing.get());
    Output output("at");
    FILE* out = output.f;
    std::fputs(".Kommentar\n", out);
    std::vector<char> line(4096);
    bool lineStart = true;
    while (std::fgets(line.data(), static_cast<int>(line.size()), listing.get()) != nullptr) {
        if (lineStart && LooksLikeSection(line.data()))
            std::fputc(';', out);
        std::fputs(line.data(), out);
        lineStart = std::strchr(line.data(), '\n') != nullptr;
    }
    if (std::ferror(listing.get()))
        ExitError(28, "tmpfile", std::strerror(errno));
    std::fputs(".End\n", out);
}

void ErgebnisIteration() { Ergebnis(true, true, false, &HeadInfo, false); }
