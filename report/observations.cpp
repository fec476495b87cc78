// The observation, function and condition blocks of the listing and of the
// input form: one walk over the observations in input order that writes the
// station, photo, target-height and system lines where they change.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MAT/quantiles.h"
#include "adjust/engine.h"
#include "model/access.h"
#include "model/network.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "report/listing.h"
#include "support/angles.h"
#include "support/format.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "support/util.h"

namespace {

constexpr double kVollkreis = 399.9999999999918;  // the largest bearing the geometry keeps

// Systems already written in the input form of the current call.
std::vector<bool> gSystemWritten;

// A computed angle in gon as `format` writes it, in [0, 400): rounded
// first, so that 399.999996 is written as 0.00000, not as 400.00000, which
// the next form would write as 0.00000.
double RoundedGon(const char* format, double gon)
{
    std::string text;
    AppendFormat(&text, false, format, GonVollkreis(gon));
    return GonVollkreis(std::strtod(text.c_str(), nullptr));
}

// The reader adds 200 gon to every direction or angle whose class name has
// '2' as its second character; the input form turns exactly these back.
bool IsSecondFace(const char* cls, const typ& t, bool listing)
{
    if (listing)
        return !std::strcmp(cls, "H2");
    return t.isMLine && (t.code == kCodeRichtung || t.code == kCodeWinkel) && std::strlen(cls) > 1 && cls[1] == '2';
}

double Wert(const mwert& obs, const char* cls, const typ& t, bool listing)
{
    if (!IsSecondFace(cls, t, listing))
        return _getwert(&obs);
    double x = obs.value + 200.0;
    if (x > kVollkreis)
        x -= kVollkreis;
    else if (x < 0.0)
        x += kVollkreis;
    return x;
}

void pSystemInput(FILE* out, int id)
{
    if (id < 0)
        return;
    if (id >= static_cast<int>(gSystemWritten.size()))
        gSystemWritten.resize(static_cast<std::size_t>(id) + 1, false);
    if (gSystemWritten[static_cast<std::size_t>(id)] || !findRec(&Systeme, id))
        return;
    gSystemWritten[static_cast<std::size_t>(id)] = true;
    const sys s = SYSTEM;
    lprintf(out, "y %s\n", GetName(s.id));
    db store = s.store;
    pPunktXYZListe(out, &store, false, false, false);
}

// A settings line of the input form; the reader takes settings only outside
// the .Funktionen section, so a function block is closed around it.
template <typename Write>
void SettingLine(FILE* out, bool listing, bool functions, Write write)
{
    if (!listing && functions)
        std::fputs(".End\n", out);
    write();
    if (!listing && functions)
        std::fputs(".Funktionen\n", out);
}

struct Walk {
    int station = -1;
    int target = -1;
    int photo = -1;
    int system = -1;
    double height = 0.0;
    double wave = 1.0;
};

void StationLine(FILE* out, bool listing, bool withStats)
{
    std::fputs(listing ? ";Standpunkt " : "S ", out);
    lprintf(out, "%14s ", GetName(STD.id));
    // Both unknown flags: the reader takes the code for the orientation and
    // the instrument height.
    if (!listing)
        lprintf(out, "%2s ", X0Nr2Str(2, STD.x0nr));
    // The input form writes an orientation as read as it was read, also
    // beyond one turn: taken into [0, 400) it would start the re-read from a
    // value 400 gon away, whose sums with the directions round otherwise, and
    // a network stiff enough lists other digits. A computed orientation (an
    // approximation may leave it anywhere) is taken into [0, 400) gon.
    // The listing shows an orientation within one turn: an input of -12.5 gon
    // lists as 387.5 gon, and one just below 400 gon as 0.00000.
    if (listing)
        lprintf(out, "%11.5lf ", RoundedGon("%11.5lf ", STD.ori));
    else if (STD.ori == STD.ori0)
        pValue(out, "%11.5lf ", STD.ori + 0.0, listing);
    else
        lprintf(out, "%11.5lf ", RoundedGon("%11.5lf ", STD.ori));
    pValue(out, "%9.5lf ", STD.ih, STD.ih0, listing);
    if (withStats) {
        for (int i = 0; i < 2; ++i) {
            if (STD.x0nr[i] != -1)
                lprintf(out, "%5.1lf ", GetQxx(STD.x0nr[i]) * 1000.0);
            else
                lprintf(out, "%5s ", "");
        }
        if (STD.x0nr[0] != -1)
            lprintf(out, "%11.5lf ", OrientationCorrection(STD.ori - STD.ori0));
        else
            lprintf(out, "%11s ", "");
        if (STD.x0nr[1] != -1)
            lprintf(out, "%5.1lf ", (STD.ih - STD.ih0) * 1000.0);
        else
            lprintf(out, "%5s ", "");
    }
    std::fputs("\n", out);
}

struct Columns {
    char v[32] = "", s[32] = "", red[32] = "", nv[32] = "", nabla[32] = "";
};

Columns MakeColumns(const mwert& obs, bool accuracy, bool robust, double quantile)
{
    Columns c;
    if (obs.isFunction) {
        lsnprintf(c.v, sizeof c.v, "%7.1lf", obs.v * 1000.0);
        lsnprintf(c.s, sizeof c.s, "%8.1lf", obs.sAdj * 1000.0);
        lsnprintf(c.red, sizeof c.red, "%5.1lf", obs.w);
        lsnprintf(c.nv, sizeof c.nv, "%5.2lf", quantile);
        lsnprintf(c.nabla, sizeof c.nabla, "%s", quantile > obs.w ? "==" : "<>");
    } else if (obs.elim != 0) {
        lsnprintf(c.v, sizeof c.v, "%7.1lf", obs.v * 1000.0);
        lsnprintf(c.s, sizeof c.s, "%8s", "--------");
        lsnprintf(c.red, sizeof c.red, "%5s", "check");
        lsnprintf(c.nv, sizeof c.nv, "%6.1lf", obs.sAdj * 1000.0);
        lsnprintf(c.nabla, sizeof c.nabla, "%2s(%d)", obs.elim < 0 ? "DS" : "L1", std::abs(obs.elim));
    } else if (accuracy) {
        lsnprintf(c.v, sizeof c.v, "%7.1lf", obs.v * 1000.0);
        lsnprintf(c.s, sizeof c.s, "%8.1lf", obs.sAdj * 1000.0);
        if (!robust) {
            lsnprintf(c.red, sizeof c.red, "%5.1lf", obs.r * 100.0);
            if (obs.w == -1.0)
                lsnprintf(c.nv, sizeof c.nv, ".");
            else
                lsnprintf(c.nv, sizeof c.nv, "%6.1lf%c", obs.w, obs.w > GWDS ? '>' : ' ');
            if (obs.r <= mach_eps)
                lsnprintf(c.nabla, sizeof c.nabla, ".");
            else
                lsnprintf(c.nabla, sizeof c.nabla, "%6.1lf", GWDS * obs.sAdj / std::sqrt(obs.r) * 1000.0);
        }
    }
    return c;
}

// The slot names of an observation of its own; returns the characters
// counted for the listing's alignment (each name and one blank).
int pSlots(FILE* out, const mwert& obs, const typ& t, bool listing)
{
    int count = 0;
    auto name = [&](const char* text) {
        lprintf(out, "%s ", text);
        count += static_cast<int>(std::strlen(text)) + 1;
    };
    if (t.slots == -1) {
        std::vector<int> chain;
        for (int at = obs.pt[0]; at != -1; at = IDX.next) {
            FindRec(&IdxListe, at);
            chain.push_back(IDX.point);
        }
        // The reader takes the number of points before the chain.
        if (!listing)
            lprintf(out, "%d ", static_cast<int>(chain.size()));
        for (int p : chain)
            name(GetName(p));
        return count;
    }
    for (int i = 0; i < t.slots && i < kMaxSlots; ++i) {
        if (t.slotKinds[i] == '0')
            name(GetName(obs.pt[i]));
        else if (t.slotKinds[i] == '1')
            name(GetNameP(obs.pt[i]));
    }
    return count;
}

void PhotoLine(FILE* out, bool listing, int id)
{
    FindRec(&Photos, id);
    const photo ph = PHOTO;
    std::fputs(listing ? "Image " : "I ", out);
    lprintf(out, "%s ", GetName(ph.id));
    lprintf(out, "%s ", GetNameP(ph.camera));
    lprintf(out, "%s ", GetNameP(ph.param));
    std::fputs("\n", out);
    if (listing)
        lprintf(out, "%2s ", "");
}

// Photos already written in the input form of the current call. Every photo
// goes into the form, also one that no image coordinate observes: the
// rotation sets of photos tied only by differences of their angles would
// otherwise come back as plain sets in gon, read as radians.
std::vector<bool> gPhotoWritten;

// The I lines of the photos before `end` not written yet, in record order:
// the reader numbers the photos by their I lines, and the image coordinates
// of a photo follow its line.
// `current` follows the photo the reader takes as current after them.
void pPhotosBefore(FILE* out, int end, int* current)
{
    for (int id = 0; id < end && id < static_cast<int>(gPhotoWritten.size()); ++id)
        if (!gPhotoWritten[static_cast<std::size_t>(id)]) {
            gPhotoWritten[static_cast<std::size_t>(id)] = true;
            PhotoLine(out, false, id);
            *current = id;
        }
}

// The photo of the first image coordinate among the observations, or the
// number of photos when none observes one.
int FirstObservedPhoto()
{
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            if (MW.isFunction)
                continue;
            const mwert obs = MW;
            FindRec(&Klasse, obs.klasse);
            if (!Typ[KLASSE.typ].isMLine && Typ[KLASSE.typ].slotKinds[0] == '2')
                return obs.pt[0];
        } while (NextRec(&MWerte));
    }
    return Photos.count;
}

// Set-ups of the input form: written already, and observed by a station
// observation or function (the others are written in record order between
// them: a set-up without observations still adds its unknowns).
std::vector<bool> gStationWritten, gStationUsed;
// The set-ups below this one were all looked at by pEmptyStationsBefore:
// each is written or observed, and a walk from the start again finds
// nothing (a network of many set-ups would be scanned once per set-up).
int gEmptyScanned = 0;

void MarkStations()
{
    gStationWritten.assign(static_cast<std::size_t>(StdPkte.count), false);
    gEmptyScanned = 0;
    gStationUsed.assign(static_cast<std::size_t>(StdPkte.count), false);
    if (!FirstRec(&MWerte))
        return;
    do {
        ReadRec(&MWerte);
        const mwert obs = MW;
        FindRec(&Klasse, obs.klasse);
        if (Typ[KLASSE.typ].isMLine && obs.pt[0] >= 0 && obs.pt[0] < StdPkte.count)
            gStationUsed[static_cast<std::size_t>(obs.pt[0])] = true;
    } while (NextRec(&MWerte));
}

// The S lines of the set-ups before `end` that nothing observes.
void pEmptyStationsBefore(FILE* out, int end, Walk* w)
{
    for (int k = gEmptyScanned; k < end && k < static_cast<int>(gStationWritten.size()); ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        if (gStationWritten[i] || gStationUsed[i])
            continue;
        gStationWritten[i] = true;
        FindRec(&StdPkte, k);
        StationLine(out, false, false);
        w->station = k;
        w->target = -1;
    }
    gEmptyScanned = std::max(gEmptyScanned, std::min(end, static_cast<int>(gStationWritten.size())));
}

// The value; in the input form with the digits it needs and a blank before
// it when it fills the field, so that it never runs into the name before it.
// Appends to the line what lprintf (signlessZero) or a print of the value
// (else) would write: the text up to a NUL it may hold.
void Dazu(std::string* line, bool signlessZero, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Dazu(std::string* line, bool signlessZero, const char* format, ...)
{
    const std::size_t at = line->size();
    va_list ap;
    va_start(ap, format);
    AppendFormatV(line, signlessZero, format, ap);
    va_end(ap);
    const std::size_t nul = line->find('\0', at);
    if (nul != std::string::npos)
        line->resize(nul);
}

void pObsValue(FILE* out, const char* format, const mwert& obs, const char* cls, const typ& t, bool listing)
{
    const double value = Wert(obs, cls, t, listing);
    std::string text;
    // A simulated value keeps the format's precision: its last digits are
    // noise of the classes' size.
    if (listing || isSimulation)
        AppendFormat(&text, false, format, value);
    else if (IsSecondFace(cls, t, listing))
        text = ExactText(format, value, SecondFace, obs.value);
    else
        text = ExactText(format, value);
    if (!listing && text[0] != ' ')
        std::fputs(" ", out);
    std::fputs(text.c_str(), out);
}

void pOwnSigma(FILE* out, double s)
{
    if (s == 0.0)
        return;
    std::fputs(" ", out);
    pSigma(out, s);
}

// The cofactors of the observations as read, one "q" line per row from the
// diagonal on; the reader takes them after the observations they refer to.
void pKofaktoren(FILE* out)
{
    for (int i = 0; i < QQll.rows; ++i) {
        int last = i - 1;
        for (int j = i; j < QQll.cols && j - i < anz_mw; ++j)
            if (QQll.Get(&QQll, i, j) != 0.0)
                last = j;
        std::fputs("q", out);
        for (int j = i; j <= last; ++j)
            lprintf(out, " %s", ExactText("%.12lg", QQll.factor * QQll.Get(&QQll, i, j)).c_str());
        std::fputs("\n", out);
    }
}

}  // namespace

double OrientationCorrection(double d)
{
    if (d > 200.0)
        d -= 400.0;
    else if (d <= -200.0)
        d += 400.0;
    return d;
}

double ListedValue(const mwert& obs, const char* cls, const typ& t) { return Wert(obs, cls, t, true); }

void pMWert(FILE* out, bool accuracy, bool listing, bool functions, bool variance, bool robust)
{
    if (listing) {
        std::fputs(";                   [gon]/[m]          [mgon]/[mm]       ", out);
        if (robust || isDataSnoop)
            std::fputs("\n;Beobachtungen            Wert        v           T\n", out);
        else if (functions)
            lprintf(out, "\n;Funktionen               Wert        d           s     T     T-Quantil (%.1lf%%)\n",
                         100.0 * TTest_alpha);
        else
            std::fputs("\n;Beobachtungen            Wert        v           s     Red    nv    Nabla L\n", out);
    }
    if (!functions)
        gSystemWritten.clear();
    if (!listing && !functions) {
        MarkStations();
        gPhotoWritten.assign(static_cast<std::size_t>(Photos.count), false);
        int current = -1;
        pPhotosBefore(out, FirstObservedPhoto(), &current);
    }
    const bool section = !listing && functions && anz_funkt > 0;
    if (section)
        std::fputs(".Funktionen\n", out);
    const double quantile = functions && listing ? tinv(Freigrad, TTest_alpha) : 0.0;
    // The input form goes on from the observations into the functions: the
    // reader keeps station, target height and system across the section, and
    // a station line written again would be read as a new set-up.
    static Walk w;
    if (listing || !functions)
        w = Walk();
    // The function block of a listing writes a line for a function or for a
    // system its walk enters; without either the walk would write nothing.
    const bool walk = !(listing && functions && anz_funkt == 0 && Systeme.count == 0);
    if (walk && FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            const mwert obs = MW;
            FindRec(&Klasse, obs.klasse);
            const typ& t = Typ[KLASSE.typ];
            const std::string cls = GetNameP(obs.klasse);
            if (obs.system != w.system) {
                w.system = obs.system;
                if (listing && obs.system != -1)
                    lprintf(out, ";\n; Beobachtungen im System %s\n;\n", GetName(obs.system));
                if (!listing && obs.isFunction == functions)
                    pSystemInput(out, obs.system);
            }
            if (obs.isFunction != functions)
                continue;
            if (t.nSettable != 0 && obs.extra != w.height)
                SettingLine(out, listing, functions,
                            [&] { pSetParameters(out, KLASSE.typ, &obs, &w.height, listing); });
            // The carrier wavelength of pseudoranges is a setting of the input
            // like the target height; the re-read would take 1.0 without it.
            if (!listing && t.code == kCodePRange && obs.extra != w.wave) {
                SettingLine(out, listing, functions, [&] {
                    lprintf(out, "%s = %s\n", SetParameters[9], ExactText("%.6lf", obs.extra).c_str());
                });
                w.wave = obs.extra;
            }
            if (t.isMLine && obs.pt[0] != w.station) {
                if (!listing) {
                    pEmptyStationsBefore(out, obs.pt[0], &w);
                    if (obs.pt[0] >= 0 && obs.pt[0] < static_cast<int>(gStationWritten.size()))
                        gStationWritten[static_cast<std::size_t>(obs.pt[0])] = true;
                }
                FindRec(&StdPkte, obs.pt[0]);
                StationLine(out, listing, listing && accuracy && !robust && !functions);
                w.station = obs.pt[0];
                w.target = -1;
            }
            Columns c;
            if (listing)
                c = MakeColumns(obs, accuracy, robust, quantile);
            if (listing && t.isMLine) {
                // The line of a station observation in one piece: a listing
                // writes millions of them.
                static std::string zeile;
                zeile.clear();
                const bool same = obs.pt[1] == w.target;
                Dazu(&zeile, true, "%2s %14s", "", same ? "" : GetName(obs.pt[1]));
                w.target = obs.pt[1];
                Dazu(&zeile, true, "%7s%c ", cls.c_str(), obs.param >= 0 ? '+' : ' ');
                Dazu(&zeile, false, t.format, Wert(obs, cls.c_str(), t, listing));
                Dazu(&zeile, true, " %7s %8s %5s %7s %6s\n", c.v, c.s, c.red, c.nv, c.nabla);
                std::fwrite(zeile.data(), 1, zeile.size(), out);
                continue;
            }
            if (listing)
                lprintf(out, "%2s ", "");
            if (t.isMLine) {
                if (!listing)
                    std::fputs("M ", out);
                const bool same = listing && obs.pt[1] == w.target;
                lprintf(out, "%14s", same ? "" : GetName(obs.pt[1]));
                w.target = obs.pt[1];
                // A long target name would run into a long class name.
                if (!listing && cls.size() >= 7)
                    std::fputs(" ", out);
                lprintf(out, "%7s", cls.c_str());
                if (listing)
                    lprintf(out, "%c ", obs.param >= 0 ? '+' : ' ');
                else if (obs.param >= 0)
                    lprintf(out, ".%s", GetNameP(obs.param));
            } else {
                if (t.slotKinds[0] == '2' && obs.pt[0] != w.photo) {
                    if (!listing) {
                        pPhotosBefore(out, obs.pt[0], &w.photo);
                        if (obs.pt[0] >= 0 && obs.pt[0] < static_cast<int>(gPhotoWritten.size()))
                            gPhotoWritten[static_cast<std::size_t>(obs.pt[0])] = true;
                    }
                    PhotoLine(out, listing, obs.pt[0]);
                    w.photo = obs.pt[0];
                }
                if (!listing) {
                    // The reader takes the parameter set from the class field.
                    lprintf(out, "%s", cls.c_str());
                    if (obs.param >= 0)
                        lprintf(out, ".%s", GetNameP(obs.param));
                    std::fputs(" ", out);
                    pSlots(out, obs, t, listing);
                } else {
                    int count = pSlots(out, obs, t, listing);
                    if (count > 14) {
                        std::fputs("\n", out);
                        count = -3;
                    }
                    for (; count < 14; ++count)
                        std::fputs(" ", out);
                    lprintf(out, "%7s", cls.c_str());
                    lprintf(out, "%c ", obs.param >= 0 ? '+' : ' ');
                }
            }
            pObsValue(out, t.format, obs, cls.c_str(), t, listing);
            if (listing)
                lprintf(out, " %7s %8s %5s %7s %6s", c.v, c.s, c.red, c.nv, c.nabla);
            else
                pOwnSigma(out, obs.std);
            std::fputs("\n", out);
        } while (NextRec(&MWerte));
    }
    if (section)
        std::fputs(".End\n", out);
    if (!listing && functions)
        pEmptyStationsBefore(out, StdPkte.count, &w);
    if (!listing && !functions)
        pPhotosBefore(out, Photos.count, &w.photo);
    if (!listing && !functions && isKofaktor)
        pKofaktoren(out);
    if (!listing && functions && FirstRec(&Systeme)) {
        // Systems without observations, after everything they could capture.
        std::vector<int> ids;
        do {
            ReadRec(&Systeme);
            ids.push_back(SYSTEM.id);
        } while (NextRec(&Systeme));
        for (int id : ids)
            pSystemInput(out, id);
    }
    if (variance)
        Varianz(out, listing, robust);
}

void pBedingungen(FILE* out, bool listing)
{
    if (anzbed == 0)
        return;
    if (listing)
        std::fputs(";Bedingungen\n", out);
    for (int i = 0; i < anzbed; ++i) {
        const beding& b = Bed[i];
        FindRec(&BKlasse, b.typ);
        const char* kinds = BTyp[BKLASSE.btyp].argKinds;
        if (!listing)
            std::fputs("B ", out);
        lprintf(out, "%8s ", GetNameP(b.typ));
        for (int k = 0; k < b.nargs; ++k)
            lprintf(out, "%s ", kinds[k] == '1' ? GetNameP(b.args[k]) : GetName(b.args[k]));
        std::fputs("\n", out);
    }
}
