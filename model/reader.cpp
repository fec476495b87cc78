// The input file reader.
#include "model/reader.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/access.h"
#include "model/names.h"
#include "model/network.h"
#include "model/options.h"
#include "model/plotsettings.h"
#include "model/typtab.h"
#include "support/alloc.h"
#include "support/angles.h"
#include "support/getopt.h"
#include "support/messages.h"
#include "support/patterns.h"
#include "support/util.h"
#include "MAT/matfile.h"

char* gProjekt = nullptr;
char* gBearbeiter = nullptr;
char* gQuelle = nullptr;
double gErdradius = 6383000.0;
double gKonfidenzBereichAzimut = 1000.0;
double aktTafelhoehe = 0.0;
double aktTraegerwellenlaenge = 1.0;
bool isGWDSGelesen = false;

const char* const Sections[] = {".Ausgleichung", ".Funktionen", ".Unbekannte", ".Beobachtungen",
                                ".Bedingungsgleichungen", ".Modell", ".Plot", ".Datumspunkte",
                                ".Kommentar|.REM|/*", ".End|.end|*/", nullptr};
const char* const Keywords[] = {"P", "K", "H", "S", "M", "T", "s", "p", "B", "GWDS",
                                "e", "q", ".", "A", "C", "I", "y", "a", nullptr};
const char* const SetParameters[] = {"Projekt", "Bearbeiter", "Quelle", "EinheitWinkel",
                                     "EinheitStrecke", "Erdradius", "RotationsMatrixTyp",
                                     "KonfidenzBereichAzimut", "t", "Traegerwellenlaenge", nullptr};
const char* const ModellTypes[] = {"unknown", "VRML", nullptr};

keywordslist KeyWordsList[] = {
    {1, 0, &gProjekt, nullptr},
    {1, 1, &gBearbeiter, nullptr},
    {1, 2, &gQuelle, nullptr},
    {2, 3, &gAngleUnit, keywAngleUnits},
    {2, 4, &gDistanceUnit, keywDistanceUnits},
    {0, 5, &gErdradius, nullptr},
    {2, 6, &gRotMatrixTyp, keywRotMatTyp},
    {0, 7, &gKonfidenzBereichAzimut, nullptr},
    {0, 8, &aktTafelhoehe, nullptr},
    {0, 9, &aktTraegerwellenlaenge, nullptr},
    {-1, -1, nullptr, nullptr},
};

namespace {

constexpr int kLineSize = 4098;  // 4097 characters and the NUL

// Reading context.
int SectionLevelList[kMaxSectionLevel];
int SectionLevel = 0;  // levels in use
int aktSection = 0;
int aktStation = -1;
int aktPhoto = -1;
int aktSystem = -1;
int aktKofaktorZeile = 0;

// One whitespace-separated field of a line and where it starts.
struct Field {
    std::string text;
    std::size_t at;
};

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The fields of s into *out, whose fields and texts keep their room from
// line to line: the observation lines of a large network are millions.
void SplitInto(const std::string& s, std::vector<Field>* out)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && Blank(s[i]))
            ++i;
        if (i >= s.size())
            break;
        std::size_t start = i;
        while (i < s.size() && !Blank(s[i]))
            ++i;
        if (count == out->size())
            out->push_back(Field());
        Field& f = (*out)[count++];
        f.text.assign(s, start, i - start);
        f.at = start;
    }
    out->resize(count);
}

std::vector<Field> Split(const std::string& s)
{
    std::vector<Field> out;
    SplitInto(s, &out);
    return out;
}

// The section a word opens or closes (isKeywordAlternativen over Sections),
// or -1. Most lines of a network begin with no section name at all: a word
// whose first character begins no name of a section is none, without the
// walk through every name.
int SectionOf(const char* word)
{
    static const std::vector<bool> first = [] {
        std::vector<bool> starts(256, false);
        for (int i = 0; Sections[i] != nullptr; ++i)
            for (const char* p = Sections[i]; *p != '\0'; ++p)
                if (*p != ' ' && *p != '|' && (p == Sections[i] || p[-1] == ' ' || p[-1] == '|'))
                    starts[static_cast<unsigned char>(*p)] = true;
        return starts;
    }();
    if (!first[static_cast<unsigned char>(*word)])
        return -1;
    return isKeywordAlternativen(word, Sections);
}

// The first field of a line, read in place: the rest of the line follows it
// (a blank or the end), which no keyword or section name holds.
const char* FirstField(const char* line)
{
    while (*line != '\0' && Blank(*line))
        ++line;
    return line;
}

// A field read as a number. "nan", "inf", other words and values beyond the
// range of a double are no numbers: read, they would pass as coordinates or
// observations and spoil every result silently. They leave the number
// unfilled: a required field's line then says what is missing, an optional
// field's ends the run with its name. A field that only begins as a number
// ends the run with its name.
bool Number(const std::string& s, double* v)
{
    const NumberField kind = ReadNumberField(s.c_str(), v);
    if (kind == NumberField::kBroken)
        NotANumber(s.c_str());
    return kind == NumberField::kNumber;
}

// Fields of a record line after the keyword: the leading name and code fields
// (always taken) and the numbers after them, as far as they read.
struct RecordFields {
    std::vector<Field> f;
    std::vector<double> num;  // the numbers after `names` leading fields
    int read;                 // fields filled, the scan's count
    std::size_t word;         // the field that ended the numbers early, or f.size()
};

RecordFields Scan(const std::string& data, int names, int maxNumbers)
{
    RecordFields r;
    r.f = Split(data);
    r.read = 0;
    r.word = r.f.size();
    for (int i = 0; i < names && i < static_cast<int>(r.f.size()); ++i)
        ++r.read;
    if (r.read < names)
        return r;
    for (std::size_t i = static_cast<std::size_t>(names); i < r.f.size() && static_cast<int>(r.num.size()) < maxNumbers; ++i) {
        double v;
        if (!Number(r.f[i].text, &v)) {
            r.word = i;
            break;
        }
        r.num.push_back(v);
        ++r.read;
    }
    return r;
}

// A field among a record's numbers that is none, a word or a value beyond
// the range of a double, the last one too: the values from it on would be
// lost, taken from the previous line or left at 0 without a word said.
void NoWordAmongNumbers(const RecordFields& r)
{
    if (r.word < r.f.size())
        NotANumber(r.f[r.word].text.c_str());
}

// An optional number field: false when the line has no such field, else the
// field is a number or the run ends naming it.
bool OptionalNumber(const std::vector<Field>& f, std::size_t i, double* v)
{
    if (i >= f.size())
        return false;
    if (!Number(f[i].text, v))
        NotANumber(f[i].text.c_str());
    return true;
}

void Koordinaten(const RecordFields& r, int names)
{
    for (std::size_t i = 0; i < r.num.size(); ++i)
        if (std::fabs(r.num[i]) > kMaxKoordinate)
            Error("Koordinate %s ausserhalb jeder geodaetischen Groessenordnung (Betrag ueber %.0e m)",
                  r.f[i + static_cast<std::size_t>(names)].text.c_str(), kMaxKoordinate);
}

// Observed lengths and coordinates of points (distances, heights and height
// differences, coordinates and their differences, GNSS coordinates and
// baselines, pseudoranges) share the bound of the coordinates: the
// approximation places points from them, and a point placed beyond it would
// go into an input form that this reader refuses. Angles, areas, shapes and
// image coordinates keep their own ranges.
bool IstLaengeOderKoordinate(std::uint32_t code)
{
    switch (code) {
    case kCodeStrecke: case kCodeDistanz: case kCodeAbstand: case kCodeHoehenDiff:
    case 0x80: case 0x100: case 0x200:                        // dX dY dZ
    case kCodeRechts: case kCodeHoch: case kCodeHoehe:
    case 0x10000000: case 0x20000000:                         // dRe dHo
    case kCodeX: case kCodeY: case kCodeZ: case kCodeXt: case kCodeYt: case kCodeZt:
    case 0x100000: case 0x120000: case 0x110000:              // Xg Yg Zg
    case 0x200000: case 0x220000: case 0x210000:              // dXg dYg dZg
    case 0x300000: case 0x320000: case 0x310000:              // dX' dY' dZ'
    case 0x400000: case 0x410000: case 0x420000:              // Reg Hog hog
    case kCodePRange:
        return true;
    default:
        return false;
    }
}

// `value` in metres, `text` the field as written.
void Messwert(std::uint32_t code, double value, const std::string& text)
{
    if (IstLaengeOderKoordinate(code) && std::fabs(value) > kMaxKoordinate)
        Error("Messwert %s ausserhalb jeder geodaetischen Groessenordnung (Betrag ueber %.0e m)", text.c_str(),
              kMaxKoordinate);
}

[[noreturn]] void Fields(int expected) { ExitError(51, expected); }

// The values a set does not give have no unknown: index 0 would be a real
// one, and an equation reading past the count would write into it unnoticed.
void NoUnknownsBeyond(int* x0nr, int n, int size)
{
    for (int i = n; i < size; ++i)
        x0nr[i] = -1;
}

// A standard deviation below zero has no meaning and would spoil the scale
// of the cofactors (its search for a power of ten never ends).
void NotNegative(double s)
{
    if (s < 0.0)
        Error("Standardabweichung %g ist negativ", s);
}

// Row 0 of the type tables ("?") stands for no type and has no equation.
[[noreturn]] void UnknownTyp(const char* text)
{
    std::string keys;
    for (int i = 1; i < kTypAnz; ++i)
        keys += std::string(Typ[i].key) + " ";
    Warning(56, keys.c_str());
    ExitError(8, text);
}

bool InDatum() { return aktSection == kSecDatum; }
bool InFunctions() { return aktSection == kSecFunktionen; }

void StripLineEnd(char* line)
{
    std::size_t n = std::strlen(line);
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
        line[--n] = '\0';
}

enum class LineRead { kLine, kEnd, kTooLong };

// One line of the input into `line` (kLineSize bytes), without its line end.
// A read error ends the run naming `path` (with a path: the caller that
// passes none stops there and leaves the error to a later reading). A line
// that does not fit is reported as such, with its beginning in `line`: the
// rest of it read as a line of its own could be a record the line never
// held. A NUL byte in the line does not hide how much of it was read.
LineRead ReadLine(FILE* f, char* line, const char* path)
{
    line[kLineSize - 1] = 'x';
    if (std::fgets(line, kLineSize, f) == nullptr) {
        if (path != nullptr)
            CheckRead(f, path);
        return LineRead::kEnd;
    }
    bool whole = line[kLineSize - 1] != '\0' || line[kLineSize - 2] == '\n';
    if (!whole) {
        // The buffer is full: the line fits when its end comes next.
        int c = std::getc(f);
        if (c == '\r') {
            c = std::getc(f);
            whole = c == '\n' || c == EOF;
        } else {
            whole = c == '\n' || c == EOF;
        }
        if (c == EOF && path != nullptr)
            CheckRead(f, path);
    }
    StripLineEnd(line);
    return whole ? LineRead::kLine : LineRead::kTooLong;
}

[[noreturn]] void LineTooLong() { Error("Zeile l\xe4" "nger als %d Zeichen", kLineSize - 1); }

// --- records -----------------------------------------------------------------

void ReadPunkt(const std::string& data)
{
    RecordFields r = Scan(data, 2, 2);
    if (r.read < 4)
        Fields(5);
    Koordinaten(r, 2);
    int fields = r.read;
    if (r.f.size() > 4)
        ++fields;
    std::memset(&PKT, 0, sizeof PKT);
    PKT.id = PointNameIDX(r.f[0].text.c_str());
    const char* code = r.f[1].text.c_str();
    PKT.c[0] = PKT.c0[0] = r.num[0];
    PKT.c[1] = PKT.c0[1] = r.num[1];
    PKT.datum = SetX0Nr(PKT.x0nr, 2, code, &anz_upkt, true, InDatum());
    PKT.ok = std::atoi(code) == 0;
    PKT.pcode = fields == 5 ? AddPCode(data.c_str() + r.f[4].at, 5, 5) : -1;
    PKT.epObs = -1;
    PKT.line = Znum;
    AppendRec(&PunktListe, PKT.id, &PKT);
}

void ReadPktXYZ(const std::string& data)
{
    RecordFields r = Scan(data, 2, 3);
    if (r.read < 5)
        Fields(6);
    Koordinaten(r, 2);
    std::memset(&PKTXYZ, 0, sizeof PKTXYZ);
    PKTXYZ.id = PointNameIDX(r.f[0].text.c_str());
    for (int i = 0; i < 3; ++i)
        PKTXYZ.xyz[i] = PKTXYZ.xyz0[i] = r.num[static_cast<std::size_t>(i)];
    PKTXYZ.pcode = r.f.size() > 5 ? AddPCode(data.c_str() + r.f[5].at, 6, 6) : -1;
    PKTXYZ.line = Znum;
    const char* code = r.f[1].text.c_str();
    if (aktSystem >= 0) {
        // Unknowns of a local system's points count only in anz_ubk.
        int local = 0;
        SetX0Nr(PKTXYZ.x0nr, 3, code, &local, true, InDatum());
        PKTXYZ.datum = false;
        FindRec(&Systeme, aktSystem);
        AppendRec(&SYSTEM.store, PKTXYZ.id, &PKTXYZ);
        RewriteRec(&Systeme);
    } else {
        PKTXYZ.datum = SetX0Nr(PKTXYZ.x0nr, 3, code, &anz_upktxyz, true, InDatum());
        AppendRec(&PunktXYZListe, PKTXYZ.id, &PKTXYZ);
    }
}

void ReadHoehe(const std::string& data)
{
    RecordFields r = Scan(data, 2, 2);
    // A fourth field is the undulation and nothing else: no point code.
    if (r.read < 3 || r.f.size() > 4)
        Fields(4);
    NoWordAmongNumbers(r);
    Koordinaten(r, 2);
    std::memset(&HOEHE, 0, sizeof HOEHE);
    HOEHE.id = PointNameIDX(r.f[0].text.c_str());
    const char* code = r.f[1].text.c_str();
    HOEHE.h[0] = HOEHE.h0[0] = r.num[0];
    HOEHE.h[1] = HOEHE.h0[1] = r.num.size() > 1 ? r.num[1] : 0.0;
    HOEHE.datum = SetX0Nr(HOEHE.x0nr, 1, code, &anz_uhoehe, true, InDatum());
    HOEHE.x0nr[1] = -1;
    HOEHE.ok = std::atoi(code) == 0;
    HOEHE.pcode = -1;
    HOEHE.epObs = -1;
    HOEHE.line = Znum;
    AppendRec(&HoehenListe, HOEHE.id, &HOEHE);
}

void ReadStation(const std::string& data)
{
    RecordFields r = Scan(data, 2, 2);
    if (r.read < 3)
        Fields(4);
    NoWordAmongNumbers(r);
    std::memset(&STD, 0, sizeof STD);
    STD.id = PointNameIDX(r.f[0].text.c_str());
    STD.ori = STD.ori0 = gAngleUnits_to_gon(r.num[0]);
    STD.ih = STD.ih0 = r.num.size() > 1 ? r.num[1] : 0.0;
    SetX0Nr(STD.x0nr, 2, r.f[1].text.c_str(), &anz_uori, false, InDatum());
    STD.oriented = STD.x0nr[0] == -1;
    aktStation = StdPkte.count;
    AppendRec(&StdPkte, aktStation, &STD);
}

void ReadParameter(const std::string& data)
{
    RecordFields r = Scan(data, 2, kMaxParaValues);
    if (r.read < 3)
        Fields(4);
    NoWordAmongNumbers(r);
    std::memset(&PARAM, 0, sizeof PARAM);
    PARAM.id = ParamNameIDX(r.f[0].text.c_str());
    PARAM.n = static_cast<int>(r.num.size());
    for (int i = 0; i < PARAM.n; ++i)
        PARAM.val[i] = PARAM.start[i] = r.num[static_cast<std::size_t>(i)];
    const char* code = r.f[1].text.c_str();
    SetX0Nr(PARAM.x0nr, PARAM.n, code, &anz_upara, false, InDatum());
    NoUnknownsBeyond(PARAM.x0nr, PARAM.n, kMaxParaValues);
    PARAM.type = kParaDefault;
    PARAM.ok = std::atoi(code) == 0;
    PARAM.line = Znum;
    AppendRec(&Parameter, PARAM.id, &PARAM);
}

void ReadPolyApprox(const std::string& data)
{
    RecordFields r = Scan(data, 2, kMaxPolyValues);
    if (r.read < 3)
        Fields(4);
    NoWordAmongNumbers(r);
    if (r.num[0] == 0.0)
        ExitError(120, r.f[0].text.c_str());
    std::memset(&POLYAPPROX, 0, sizeof POLYAPPROX);
    POLYAPPROX.id = ParamNameIDX(r.f[0].text.c_str());
    POLYAPPROX.count = static_cast<int>(r.num.size());
    for (int i = 0; i < POLYAPPROX.count; ++i)
        POLYAPPROX.val[i] = POLYAPPROX.start[i] = r.num[static_cast<std::size_t>(i)];
    const char* code = r.f[1].text.c_str();
    SetX0Nr(POLYAPPROX.x0nr, POLYAPPROX.count, code, &anz_upolyapprox, false, InDatum());
    NoUnknownsBeyond(POLYAPPROX.x0nr, POLYAPPROX.count, kMaxPolyValues);
    POLYAPPROX.mode = kPolyDefault;
    POLYAPPROX.allFixed = std::atoi(code) == 0;
    POLYAPPROX.line = Znum;
    AppendRec(&PolyApproxe, POLYAPPROX.id, &POLYAPPROX);
}

void ReadEllipsoid(const std::string& data)
{
    RecordFields r = Scan(data, 2, 6);
    if (r.read < 4)
        Fields(5);
    if (r.num.size() > 2 && r.num.size() < 6)
        Fields(9);
    NoWordAmongNumbers(r);
    std::memset(&ELL, 0, sizeof ELL);
    ELL.id = PointNameIDX(r.f[0].text.c_str());
    InitEllipsoid(r.num[0], r.num[1], &ELL.e);
    if (r.num.size() == 6)
        InitZone(1, r.num[2], r.num[3], r.num[4], r.num[5], &ELL.z);
    else
        InitZone(1, 3.0, 500000.0, 1.0, 0.0, &ELL.z);
    SetX0Nr(ELL.x0nr, 2, r.f[1].text.c_str(), &anz_uell, false, InDatum());
    ELL.line = Znum;
    AppendRec(&Ellipsoide, ELL.id, &ELL);
}

// T, A and C lines: values not given keep those of the previous line of the
// same kind.
void ReadValues(const std::string& data, int n, double* vals, int firstAngle, int lastAngle)
{
    static double last[3][kMaxTransValues];
    const int kind = n == 7 ? 0 : (firstAngle >= 0 ? 1 : 2);
    RecordFields r = Scan(data, 2, n);
    if (r.read < 2)
        Fields(2);
    NoWordAmongNumbers(r);
    for (int i = 0; i < n; ++i) {
        if (static_cast<std::size_t>(i) < r.num.size()) {
            double v = r.num[static_cast<std::size_t>(i)];
            if (i >= firstAngle && i <= lastAngle)
                v *= gRho200;
            last[kind][i] = v;
        }
        vals[i] = last[kind][i];
    }
}

void ReadTrans(const std::string& data, bool affin)
{
    std::memset(&TRANS, 0, sizeof TRANS);
    const int n = affin ? 12 : 7;
    ReadValues(data, n, TRANS.val, 3, affin ? 8 : 5);
    std::memcpy(TRANS.start, TRANS.val, sizeof TRANS.val);
    std::vector<Field> f = Split(data);
    // A scale of 0 maps every point onto one, and no value that is not
    // finite makes a transformation: either would turn every point that goes
    // through it into nan.
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(TRANS.val[i]) || (i >= (affin ? 9 : 6) && TRANS.val[i] == 0.0))
            Error("Transformation '%s': Massstab 0 oder ein Wert nicht endlich", f[0].text.c_str());
    TRANS.id = PointNameIDX(f[0].text.c_str());
    for (int& x : TRANS.x0nr)
        x = -1;
    SetX0Nr(TRANS.x0nr, n, f[1].text.c_str(), &anz_utrans, false, InDatum());
    TRANS.isAffin = affin ? 1 : 0;
    TRANS.line = Znum;
    AppendRec(&Transformation, TRANS.id, &TRANS);
}

void ReadCamera(const std::string& data)
{
    std::memset(&CAMERA, 0, sizeof CAMERA);
    ReadValues(data, kCameraValues, CAMERA.val, -1, -1);
    std::memcpy(CAMERA.start, CAMERA.val, sizeof CAMERA.val);
    std::vector<Field> f = Split(data);
    CAMERA.id = ParamNameIDX(f[0].text.c_str());
    SetX0Nr(CAMERA.x0nr, kCameraValues, f[1].text.c_str(), &anz_ucameras, false, InDatum());
    CAMERA.line = Znum;
    AppendRec(&Cameras, CAMERA.id, &CAMERA);
}

void ReadPhoto(const std::string& data)
{
    std::vector<Field> f = Split(data);
    if (f.size() < 3)
        Fields(3);
    PHOTO.id = PointNameIDX(f[0].text.c_str());
    PHOTO.camera = ParamNameIDX(f[1].text.c_str());
    PHOTO.param = ParamNameIDX(f[2].text.c_str());
    FindRec(&Parameter, PHOTO.param);
    if (PARAM.type != kParaCameraRot) {
        // A rotation set named by several photos is converted only once.
        for (int i = 0; i < 3 && i < kMaxParaValues; ++i) {
            PARAM.val[i] *= gRho200;
            PARAM.start[i] *= gRho200;
        }
        PARAM.type = kParaCameraRot;
        RewriteRec(&Parameter);
    }
    aktPhoto = Photos.count;
    AppendRec(&Photos, aktPhoto, &PHOTO);
}

void ReadSystem(const std::string& data)
{
    std::vector<Field> f = Split(data);
    if (f.empty())
        Fields(2);
    std::memset(&SYSTEM, 0, sizeof SYSTEM);
    SYSTEM.id = PointNameIDX(f[0].text.c_str());
    SYSTEM.store.buffer = &PKTXYZ;
    Create(&SYSTEM.store, sizeof PKTXYZ, "SPKTXY", nullptr, kMemoryStore);
    AppendRec(&Systeme, SYSTEM.id, &SYSTEM);
    aktSystem = SYSTEM.id;
}

// The conditions table and the cofactor matrix come into being with their
// first record. The pre-scan's count of lines by their first character cannot
// decide it: a remark or setting that merely begins with 'q' would switch on
// a cofactor matrix of zeros.
void StartConditions()
{
    if (Bed == nullptr)
        Bed = CallocOf<beding>(kMaxBed);
}

void StartCofactors()
{
    if (isKofaktor)
        return;
    MatDef(&QQll, "qq.mat");
    MatInit(&QQll, SPARSE_TYP, AnzMesswerte, AnzMesswerte, 1.0);
    isKofaktor = true;
}

void ReadCondition(const std::string& data)
{
    std::vector<Field> f = Split(data);
    if (f.empty())
        return;
    const int id = FindParamName(f[0].text.c_str());
    if (id < 0 || !findRec(&BKlasse, id))
        ExitError(9, f[0].text.c_str());
    if (anzbed >= kMaxBed)
        Error("mehr als %d Bedingungen", kMaxBed);
    StartConditions();
    const btyp& t = BTyp[BKLASSE.btyp];
    if (t.getB == nullptr)  // row 0 ("?"): no condition type
        ExitError(8, f[0].text.c_str());
    const char* kinds = t.argKinds;
    const int n = static_cast<int>(std::strlen(kinds));
    if (static_cast<int>(f.size()) < n + 1)
        Fields(n + 1);
    // A coordinate condition may name a second point: its coordinate is
    // subtracted from the first one's.
    const bool koord = t.code == kBCodeX || t.code == kBCodeY || t.code == kBCodeZ;
    const int m = koord && static_cast<int>(f.size()) > n + 1 ? n + 1 : n;
    beding& b = Bed[anzbed];
    b.typ = id;
    b.nargs = m;
    b.args = CallocOf<int>(static_cast<std::size_t>(m > 0 ? m : 1));
    for (int i = 0; i < m; ++i) {
        const char* name = f[static_cast<std::size_t>(i) + 1].text.c_str();
        // A parameter the condition names must be a declared set: entered
        // here as a new name it would have no record, and the adjustment
        // would stop on the missing record instead of naming the line.
        if (i < n && kinds[i] == '1') {
            const int set = FindParamName(name);
            if (set < 0 || !findRec(&Parameter, set))
                ExitError(9, name);
            b.args[i] = set;
        } else {
            b.args[i] = PointNameIDX(name);
        }
    }
    b.line = Znum;
    ++anzbed;
}

void ReadKofaktoren(const std::string& data)
{
    std::vector<Field> f = Split(data);
    StartCofactors();
    const int i = aktKofaktorZeile;
    int taken = 0;
    for (std::size_t k = 0; k < f.size(); ++k) {
        if (taken >= anz_mw)
            break;
        const int j = i + taken;
        if (j >= AnzMesswerte)
            ExitError(57);
        double v;
        if (!Number(f[k].text, &v))
            NotANumber(f[k].text.c_str());
        QQll.Put(&QQll, i, j, v);
        ++taken;
    }
    ++aktKofaktorZeile;
}

void ReadGWDS(const std::string& data)
{
    // A missing value must not become a critical value of 0: data snooping
    // would then remove observations until no redundancy is left.
    std::vector<Field> f = Split(data);
    double v;
    if (f.empty() || !Number(f[0].text, &v))
        Fields(2);
    GWDS = v;
    isGWDSGelesen = true;
}

// --- classes and observations --------------------------------------------------

// Text of `s` before its first `c` and after it ("" when there is none).
void SplitAt(const std::string& s, char c, std::string* head, std::string* tail)
{
    std::size_t p = s.find(c);
    *head = s.substr(0, p);
    *tail = p == std::string::npos ? std::string() : s.substr(p + 1);
}

// Finds the class record of a class name into KLASSE, or ends with message 9.
int ClassOf(const std::string& name)
{
    const int id = FindParamName(name.c_str());
    if (id < 0 || !findRec(&Klasse, id))
        ExitError(9, name.c_str());
    return id;
}

void ReadClass(const std::string& data)
{
    RecordFields r = Scan(data, 1, 2);
    if (r.read < 2)
        Fields(3);
    NoWordAmongNumbers(r);
    const double s0 = r.num[0];
    const double s1 = r.num.size() > 1 ? r.num[1] : 0.0;
    if (s0 == 0.0)
        ExitError(121);
    NotNegative(s0);
    NotNegative(s1);
    const std::string& name = r.f[0].text;
    const int id = ParamNameIDX(name.c_str());
    const bool exists = findRec(&Klasse, id) != 0;
    if (!exists) {
        std::memset(&KLASSE, 0, sizeof KLASSE);
        KLASSE.id = id;
        KLASSE.typ = isTyp(name.c_str());
    } else if (KLASSE.typ == 0) {
        UnknownTyp(name.c_str());
    }
    KLASSE.s0 = KLASSE.s0Read = s0;
    KLASSE.s1 = KLASSE.s1Read = s1;
    if (exists)
        RewriteRec(&Klasse);
    else
        AppendRec(&Klasse, id, &KLASSE);
}

// A direction or angle outside [0, 400] gon goes into [0, 400) by whole
// turns at once: reduced by one turn only, 1000 gon would be read as 600 and
// its input form as 200.
void Normalise(double* v, int below, int above)
{
    if (*v < 0.0 || *v > 400.0) {
        const double r = GonVollkreis(*v);
        Warning(*v < 0.0 ? below : above, *v, r);
        *v = r;
    }
}

// A zenith angle keeps its meaning: whole turns go first, then a reading of
// the second face is turned into the first. Mirrored before the turns are
// taken off, 450 gon (50 gon of the first face) would become -50 gon.
double NormaliseZenit(double value)
{
    const double face1 = GonZenit(value);
    if (value < 0.0) {
        const double turned = GonVollkreis(value);
        Warning(74, value, turned);
        if (turned != face1)
            Warning(75, turned, face1);
    } else if (value != face1) {
        Warning(75, value, face1);
    }
    return face1;
}

void StoreObservation()
{
    AppendRec(&MWerte, MWerte.count, &MW);
    if (MW.isFunction)
        ++anz_funkt;
    else
        ++anz_mw;
}

void CountClass()
{
    if (!MW.isFunction) {
        ++KLASSE.count;
        RewriteRec(&Klasse);
    }
    ++Typ[KLASSE.typ].count;
}

void ReadMLine(const std::string& data)
{
    static std::vector<Field> f;
    SplitInto(data, &f);
    double value;
    if (f.size() < 3 || !Number(f[2].text, &value))
        Fields(4);
    std::string cls, set;
    SplitAt(f[1].text, '.', &cls, &set);
    const int klasseId = ClassOf(cls);
    if (KLASSE.typ == 0)
        UnknownTyp(cls.c_str());
    if (aktStation < 0)
        Error("Messwert '%s' ohne Standpunkt", f[1].text.c_str());
    if (!Typ[KLASSE.typ].isMLine)
        Error("Messwerttyp '%s' ist keine Standpunktbeobachtung", cls.c_str());
    std::memset(&MW, 0, sizeof MW);
    for (int& p : MW.pt)
        p = -1;
    MW.pt[0] = aktStation;
    MW.pt[1] = PointNameIDX(f[0].text.c_str());
    // The target's id may have evicted the class from KLASSE: read it again.
    FindRec(&Klasse, klasseId);
    MW.isFunction = InFunctions();
    MW.param = -1;
    MW.klasse = klasseId;
    MW.system = aktSystem;
    MW.line = Znum;
    double s;
    MW.std = OptionalNumber(f, 3, &s) ? s : 0.0;
    NotNegative(MW.std);
    MW.extra = aktTafelhoehe;
    CountClass();
    const std::uint32_t code = Typ[KLASSE.typ].code;
    if (code == kCodeRichtung || code == kCodeWinkel) {
        value = gAngleUnits_to_gon(value);
        if (code == kCodeRichtung)
            Normalise(&value, 76, 77);
        else
            Normalise(&value, 78, 79);
        if (cls.size() > 1 && cls[1] == '2')
            value = SecondFace(value);
    } else if (code == kCodeZenit) {
        value = NormaliseZenit(gAngleUnits_to_gon(value));
    } else if (code == kCodeStrecke || code == kCodeDistanz || code == kCodeAbstand) {
        value *= gDistanceUnits[gDistanceUnit];
    }
    Messwert(code, value, f[2].text);
    MW.value = value;
    if (!set.empty()) {
        const int setId = FindParamName(set.c_str());
        if (setId < 0 || !findRec(&PolyApproxe, setId))
            ExitError(9, set.c_str());
        POLYAPPROX.mode = kPolyEDM;
        RewriteRec(&PolyApproxe);
        MW.param = setId;
    }
    StoreObservation();
}

// The kind a parameter set takes from its first use in slot `slot`.
int KindOfUse(const char* key, int slot)
{
    const bool sphere = !std::strcmp(key, "Kugel") || !std::strcmp(key, "XKugel") ||
                        !std::strcmp(key, "YKugel") || !std::strcmp(key, "ZKugel");
    if (slot == 0 && (sphere || !std::strcmp(key, "Kreis") || !std::strcmp(key, "Kreis3D")))
        return kParaRadius;
    if (!std::strcmp(key, "Ebene") || (slot == 1 && !std::strcmp(key, "Kreis3D")))
        return kParaEbene;
    if (slot == 2 && sphere && std::strcmp(key, "Kugel") != 0)
        return kParaUV;
    if (!std::strcmp(key, "Gerade"))
        return kParaGerade;
    if (!std::strcmp(key, "Zylinder"))
        return kParaZylinder;
    return kParaDefault;
}

int ParameterSlot(const std::string& name, const char* key, int slot)
{
    const int id = FindParamName(name.c_str());
    if (id < 0 || !findRec(&Parameter, id))
        ExitError(9, name.c_str());
    if (PARAM.type == kParaDefault) {
        PARAM.type = KindOfUse(key, slot);
        if (PARAM.type == kParaGerade)
            for (int i = 0; i < 2; ++i) {
                PARAM.val[i] *= gRho200;
                PARAM.start[i] *= gRho200;
            }
        if (PARAM.type != kParaDefault)
            RewriteRec(&Parameter);
    }
    return id;
}

// An observation line taken apart: its fields, the class and set of its
// first word, the type key of the class, and the type's row (-1 for a line
// that gives no observation and is passed over).
struct ObservationWords {
    std::vector<Field> f;
    std::string cls, set, typeText;
    int row = -1;
};

// The one rule by which the pre-scan counts an observation line and the
// reader reads it: a line of at least two words whose first word, cut at its
// set suffix and at '(', is the key of a type of its own. A value written
// ".5" or a remark after ';' changes nothing in it.
ObservationWords ObservationOf(const char* line)
{
    ObservationWords o;
    o.f = Split(std::string(line, std::strcspn(line, ";")));
    if (o.f.size() < 2)
        return o;
    std::string rest;
    SplitAt(o.f[0].text, '.', &o.cls, &o.set);
    SplitAt(o.cls, '(', &o.typeText, &rest);
    o.row = findTyp(o.typeText.c_str(), false);
    return o;
}

void ReadObservationLine(const char* line)
{
    const ObservationWords o = ObservationOf(line);
    const std::vector<Field>& f = o.f;
    if (f.size() < 2)
        return;
    if (o.typeText == Typ[0].key)
        UnknownTyp(o.cls.c_str());
    if (o.row < 0)
        return;
    const std::string& cls = o.cls;
    const std::string& set = o.set;
    const int klasseId = ClassOf(cls);
    std::memset(&MW, 0, sizeof MW);
    for (int& p : MW.pt)
        p = -1;
    MW.isFunction = InFunctions();
    MW.klasse = klasseId;
    MW.param = -1;
    CountClass();
    const typ& t = Typ[KLASSE.typ];
    if (!set.empty()) {
        const int setId = FindParamName(set.c_str());
        if (setId < 0 || !findRec(&Parameter, setId))
            ExitError(9, set.c_str());
        PARAM.type = kParaDefault;
        RewriteRec(&Parameter);
        MW.param = setId;
    }
    std::size_t next = 1;
    if (t.slots == -1) {
        MW.pt[0] = -1;
        int m = 0;
        if (next < f.size()) {
            const std::string& count = f[next++].text;
            if (ReadCountField(count.c_str(), &m) != NumberField::kNumber)
                NotANumber(count.c_str());
        }
        for (int i = 0; i < m && next < f.size(); ++i)
            AppendIdxListe(&IdxListe, PointNameIDX(f[next++].text.c_str()), &MW.pt[0]);
    } else {
        int slot = 0;
        if (t.slotKinds[0] == '2') {
            MW.pt[0] = aktPhoto;
            slot = 1;
        }
        for (; slot < t.slots && slot < kMaxSlots && next < f.size(); ++slot) {
            const std::string& name = f[next++].text;
            MW.pt[slot] = t.slotKinds[slot] == '1' ? ParameterSlot(name, t.key, slot)
                                                    : PointNameIDX(name.c_str());
        }
    }
    double value;
    if (next >= f.size() || !Number(f[next].text, &value))
        ExitError(10);
    Messwert(t.code, value, f[next].text);
    MW.value = value;
    ++next;
    double s;
    MW.std = OptionalNumber(f, next, &s) ? s : 0.0;
    NotNegative(MW.std);
    MW.line = Znum;
    MW.extra = t.code == kCodePRange ? aktTraegerwellenlaenge : aktTafelhoehe;
    MW.system = aktSystem;
    MW.elim = 0;
    StoreObservation();
}

// --- sections ------------------------------------------------------------------

// `counting`: the pre-scan's pass, which leaves the warnings to the reader.
void PushSection(int s, const char* word, bool counting)
{
    if (aktSection == kSecKommentar)
        s = kSecKommentar;
    if (SectionLevel < kMaxSectionLevel) {
        SectionLevelList[SectionLevel++] = s;
        aktSection = s;
    } else if (!counting) {
        Warning(122, kMaxSectionLevel, word);
    }
}

void PopSection()
{
    if (SectionLevel > 1)
        --SectionLevel;
    aktSection = SectionLevelList[SectionLevel - 1];
}

void SectionHeader(const std::string& word, bool counting)
{
    const int s = SectionOf(word.c_str());
    if (s < 0) {
        if (word[0] == '.' && !counting)
            Warning(58, word.c_str());
        return;
    }
    if (s == kSecEnd)
        PopSection();
    else
        PushSection(s, word.c_str(), counting);
}

const char* const kModellKeys[] = {"File", "Output", "Typ", nullptr};
constexpr const char* kTemplateRead = "ist die Vorlage eines Modells";

// "File=" or "File =" where the line ends: the key, else nothing.
std::string KeyWithoutValue(const char* rest)
{
    const std::vector<Field> f = Split(rest);
    if (f.empty())
        return std::string();
    const std::string& last = f.back().text;
    if (last == "=")
        return f.size() > 1 ? f[f.size() - 2].text : std::string();
    return last.size() > 1 && last.back() == '=' ? last.substr(0, last.size() - 1) : std::string();
}

// The entry a .Modell line declares. `missing` receives the first key given
// without its value: the value must follow its '=' at once, so "File= x"
// and "File =" at the end of the line give none. `tooLong` receives the
// first file key whose value does not fit the entry.
modell ModellEntry(const char* line, std::string* missing, std::string* tooLong = nullptr)
{
    modell m{};
    std::snprintf(m.File, sizeof m.File, "%s", "gelvo.modell");
    std::snprintf(m.Output, sizeof m.Output, "%s", "gelvo.modell.out");
    m.Typ = 0;
    m.line = Znum;
    const std::string text(line);
    const std::vector<Field> f = Split(text);
    if (f.size() < 2)
        return m;
    const std::string rest = text.substr(f[1].at);
    std::vector<char> key(rest.size() + 2), value(rest.size() + 2);
    for (const char* p = rest.c_str(); *p != '\0';) {
        const char* next = _TestParameterSet(p, key.data(), key.size(), value.data(), value.size());
        if (next == nullptr) {
            const std::string last = KeyWithoutValue(p);
            if (missing->empty() && isKeyword(last.c_str(), kModellKeys) >= 0)
                *missing = last;
            break;
        }
        p = next;
        const int k = isKeyword(key.data(), kModellKeys);
        if (k >= 0 && value[0] == '\0') {
            if (missing->empty())
                *missing = key.data();
        } else if ((k == 0 || k == 1) && std::strlen(value.data()) >= sizeof m.File) {
            // A cut name would be another file's name.
            if (tooLong != nullptr && tooLong->empty())
                *tooLong = key.data();
        } else if (k == 0) {
            std::snprintf(m.File, sizeof m.File, "%s", value.data());
        } else if (k == 1) {
            std::snprintf(m.Output, sizeof m.Output, "%s", value.data());
        } else if (k == 2) {
            m.Typ = isKeyword(value.data(), ModellTypes);
        }
    }
    return m;
}

void ReadModell(const char* line)
{
    std::string missing, tooLong;
    const modell entry = ModellEntry(line, &missing, &tooLong);
    if (!missing.empty())
        Error("%s: der Wert von '%s' fehlt (er muss dem '=' ohne Leerzeichen folgen)", Sections[kSecModell],
              missing.c_str());
    if (!tooLong.empty())
        Error("%s: der Wert von '%s' ist l\xe4" "nger als %d Zeichen", Sections[kSecModell], tooLong.c_str(),
              static_cast<int>(sizeof entry.File) - 1);
    ReadsFile(entry.File, kTemplateRead);
    gModelle = static_cast<modell*>(REALLOC(gModelle, sizeof(modell) * static_cast<std::size_t>(ganz_Modelle + 1)));
    gModelle[ganz_Modelle++] = entry;
    PopSection();
}

bool IsSettingSection() { return aktSection == kSecAusgleichung || aktSection == kSecDatum; }

constexpr int kKeywordM = 4;  // index of "M" in Keywords

void ReadRecord(int kw, const std::string& data)
{
    switch (kw) {
    case 0: ReadPunkt(data); break;
    case 1: ReadPktXYZ(data); break;
    case 2: ReadHoehe(data); break;
    case 3: ReadStation(data); break;
    case kKeywordM: ReadMLine(data); break;
    case 5: ReadTrans(data, false); break;
    case 6: ReadClass(data); break;
    case 7: ReadParameter(data); break;
    case 8: ReadCondition(data); break;
    case 9: ReadGWDS(data); break;
    case 10: ReadEllipsoid(data); break;
    case 11: ReadKofaktoren(data); break;
    case 12: break;
    case 13: ReadTrans(data, true); break;
    case 14: ReadCamera(data); break;
    case 15: ReadPhoto(data); break;
    case 16: ReadSystem(data); break;
    case 17: ReadPolyApprox(data); break;
    default: break;
    }
}

// One line of the input, read; or, `counting`, only counted when it is an
// observation: the pre-scan's pass goes through the same sections by the same
// rules, so that the cofactor matrix it sizes has a row for every observation
// the reader stores (none for a line in a comment, a function or a setting).
void Dispatch(char* line, bool counting)
{
    const char* p = line;
    while (*p == ' ' || *p == '\t' || *p == '\n')
        ++p;
    std::size_t wl = std::strcspn(p, " \t\n");
    const std::string word(p, wl);
    const int kw = word.empty() ? -1 : isKeyword(word.c_str(), Keywords);
    // A record line is never a setting, even when it holds an '=' in a remark
    // or a point code; nor is a section header ("/* a = b" must still open
    // the comment, an indented ".End x=1" must still close its section).
    const bool header = !word.empty() && SectionOf(word.c_str()) >= 0;
    if (kw < 0 && !header && IsSettingSection()) {
        std::vector<char> key(std::strlen(line) + 2), value(std::strlen(line) + 2);
        if (TestParameterSet(line, key.data(), key.size(), value.data(), value.size())) {
            if (!counting)
                SetParameter(KeyWordsList, isKeyword(key.data(), SetParameters), value.data());
            return;
        }
    }
    if (aktSection != kSecKommentar && kw >= 0) {
        if (counting) {
            // An M line is stored, or it ends the run.
            if (kw == kKeywordM && !InFunctions())
                ++AnzMesswerte;
            return;
        }
        const char* rest = p + wl;
        static std::string data;
        data.assign(rest, std::strcspn(rest, ";"));
        ReadRecord(kw, data);
        return;
    }
    if (!word.empty())
        SectionHeader(word, counting);
    switch (aktSection) {
    case kSecKommentar:
        break;
    case kSecPlot:
        if (!counting)
            SetPlotParameter(line);
        break;
    case kSecModell:
        if (counting)
            PopSection();
        else
            ReadModell(line);
        break;
    default:
        if (!counting)
            ReadObservationLine(line);
        else if (!InFunctions() && ObservationOf(line).row >= 0)
            ++AnzMesswerte;
        break;
    }
}

StoreCounts gCounts;
int gFirstChar[256];

}  // namespace

int findTyp(const char* text, bool station)
{
    const std::size_t n = std::strcspn(text, "(");
    if (n == 0)
        return -1;
    for (int i = 1; i < kTypAnz; ++i)
        if (Typ[i].isMLine == station && std::strlen(Typ[i].key) == n && !std::strncmp(Typ[i].key, text, n))
            return i;
    return -1;
}

double SecondFace(double gon)
{
    gon += 200.0;
    if (gon > 400.0)
        gon -= 400.0;
    return gon;
}

int isTyp(const char* text)
{
    int row = findTyp(text, true);
    if (row < 0)
        row = findTyp(text, false);
    if (row >= 0)
        return row;
    UnknownTyp(text);
}

void SetParameter(keywordslist* list, int key, char* value)
{
    if (key < 0)
        return;
    for (keywordslist* row = list; row->type != -1; ++row) {
        if (row->key != key)
            continue;
        std::vector<char> out(std::strlen(value) + 2);
        switch (row->type) {
        case 0: {
            // An empty value keeps the setting's value, as a record's
            // missing optional field does; any other value that is no
            // number is refused.
            double v;
            if (SettingsNumber(value, &v))
                *static_cast<double*>(row->var) = v;
            break;
        }
        case 1:
            if (TestStringStrong(value, out.data(), out.size())) {
                char** target = static_cast<char**>(row->var);
                freedynstring(target);
                *target = dynstring(out.data());
            }
            break;
        case 2:
            if (TestString(value, out.data(), out.size())) {
                const int i = isKeyword(out.data(), row->keywords);
                if (i >= 0)
                    *static_cast<int*>(row->var) = i;
            }
            break;
        default:
            break;
        }
        return;
    }
}

void ExitParameter(keywordslist* list)
{
    for (keywordslist* row = list; row->type != -1; ++row)
        if (row->type == 1)
            freedynstring(static_cast<char**>(row->var));
}

void ReadsModellTemplates(const char* filename)
{
    // Not myfopen: an input that cannot be read is for the reader to report.
    // So are a read error and an overlong line: the reader reads the file
    // again and stops there, and takes every template it reads for a file
    // the run reads once more.
    FilePtr in(std::fopen(filename, "r"));
    if (in == nullptr)
        return;
    std::vector<char> line(kLineSize);
    while (ReadLine(in.get(), line.data(), nullptr) == LineRead::kLine) {
        const char* word = FirstField(line.data());
        if (*word != '\0' && SectionOf(word) == kSecModell) {
            std::string missing;
            const modell entry = ModellEntry(line.data(), &missing);
            ReadsFile(entry.File, kTemplateRead);
            // The model files are outputs named before any output is written.
            WillWrite(entry.Output, "die Modelldatei");
        }
    }
}

int PreScan(FILE* f, const char* path, int* startSection)
{
    std::memset(gFirstChar, 0, sizeof gFirstChar);
    *startSection = kSecDatum;
    AnzMesswerte = 0;
    SectionLevel = 0;
    aktSection = kSecDatum;
    SectionLevelList[SectionLevel++] = aktSection;
    std::vector<char> line(kLineSize);
    // Every message of the pass names its line, as the reader would.
    for (Znum = 1;; ++Znum) {
        const LineRead got = ReadLine(f, line.data(), path);
        if (got == LineRead::kEnd)
            break;
        if (got == LineRead::kTooLong)
            LineTooLong();
        const char* p = line.data();
        while (*p == ' ' || *p == '\t')
            ++p;
        ++gFirstChar[static_cast<unsigned char>(*p)];
        const char* word = FirstField(p);
        const std::size_t datum = std::strlen(Sections[kSecDatum]);
        if (!std::strncmp(word, Sections[kSecDatum], datum) && (word[datum] == '\0' || Blank(word[datum])))
            *startSection = kSecAusgleichung;
        Dispatch(line.data(), true);
    }
    const int lines = Znum - 1;
    Znum = -1;
    std::rewind(f);
    const auto under = [](char c) { return gFirstChar[static_cast<unsigned char>(c)]; };
    gCounts = {under('P'), under('H'), under('K'), under('M'), under('S')};
    return lines;
}

void Loader(const char* filename)
{
    std::vector<char> line(kLineSize);
    aktTraegerwellenlaenge = 1.0;
    aktTafelhoehe = 0.0;
    aktPhoto = aktSystem = aktStation = -1;
    aktKofaktorZeile = 0;
    isGWDSGelesen = false;
    Meldung("%-25s", (std::string("\n'") + filename + "'").c_str());
    FilePtr in(myfopen(filename, "rt"));
    int start = kSecDatum;
    const int lines = PreScan(in.get(), filename, &start);
    InitCount(lines);
    CreateStores(gCounts);
    for (int i = 0; i < kTypAnz; ++i) {
        std::memset(&KLASSE, 0, sizeof KLASSE);
        KLASSE.id = ParamNameIDX(Typ[i].key);
        KLASSE.typ = i;
        KLASSE.s0 = KLASSE.s0Read = 1.0;
        AppendRec(&Klasse, KLASSE.id, &KLASSE);
    }
    for (int i = 0; i < kBTypAnz; ++i) {
        BKLASSE.id = ParamNameIDX(BTyp[i].key);
        BKLASSE.btyp = i;
        AppendRec(&BKlasse, BKLASSE.id, &BKLASSE);
    }
    Znum = 0;
    SectionLevel = 0;
    aktSection = start;
    SectionLevelList[SectionLevel++] = start;
    for (LineRead got; (got = ReadLine(in.get(), line.data(), filename)) != LineRead::kEnd;) {
        ++Znum;
        if (got == LineRead::kTooLong)
            LineTooLong();
        Count();
        Dispatch(line.data(), false);
    }
    // From here on no input line is current: later messages name the line
    // they concern, or none.
    Znum = -1;
    SchwerpktXYZ();
    Count();
    const char* coordClasses[] = {"Ho", "Re", "hoe", "X", "Y", "Z"};
    double* targets[] = {&sHo, &sRe, &shoe, &sX, &sY, &sZ};
    for (int i = 0; i < 6; ++i) {
        FindRec(&Klasse, FindParamName(coordClasses[i]));
        *targets[i] = KLASSE.s0;
    }
    in.reset();
    if (isDebug && isKofaktor && aktKofaktorZeile > 0)
        SaveMatrix(&QQll);
}
