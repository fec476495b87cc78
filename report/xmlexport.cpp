// The XML document: declaration, stylesheet, meta data, project, options,
// statistics, the unknowns and the accuracy classes.
#include "report/xmlexport.h"

#include <cmath>
#include <cstdarg>
#include <ctime>
#include <string>
#include <vector>

#include "adjust/engine.h"
#include "model/access.h"
#include "model/network.h"
#include "model/plotsettings.h"
#include "model/reader.h"
#include "model/typtab.h"
#include "report/listing.h"
#include "report/xmlitems.h"
#include "support/alloc.h"
#include "support/angles.h"
#include "support/messages.h"
#include "support/util.h"

// Writes the result of an adjustment as one XML document, with values as attributes or as child
// elements depending on gXMLAttributeOriented. XMLExport opens the output and calls the section
// writers in document order. The writers of unknowns step through the global record lists, turn
// each record into a Record and hand it to WriteRecord, where names and values are escaped and the
// need for a results element is decided. No tree is kept: tags go out at once, so an XMLElement
// needs its attributes, Children, nested elements and End in that order.
std::string XMLEscape(const char* text)
{
    std::string s;
    // Reading as unsigned char keeps bytes from 0x80 up out of the control-character test; as
    // negative signed values they would fall below 0x20 and turn into '?'. The text must not be
    // null.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        switch (*p) {
        // With a single pass over the input, the ampersands inserted here are not escaped again:
        // the three characters a<b grow to six and stay so.
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        case '\t':
        case '\n':
        case '\r': s += static_cast<char>(*p); break;
        // XML 1.0 cannot hold the other control characters, not even as references, so each is
        // replaced by one '?'.
        default: s += *p < 0x20 ? '?' : static_cast<char>(*p); break;
        }
    }
    return s;
}

// The attribute form ends with a space so that the next attribute can follow in the open start
// tag; the element form takes a line of its own. Only the value is escaped, so name must already
// be a valid XML name.
std::string XMLField(const char* name, const std::string& value)
{
    const std::string v = XMLEscape(value.c_str());
    if (gXMLAttributeOriented)
        return FormatText("%s=\"%s\" ", name, v.c_str());
    return FormatText("<%s>%s</%s>\n", name, v.c_str(), name);
}

void XMLAttribut(FILE* out, const char* name, const char* format, ...)
{
    // The value is formatted first and escaped as a whole, which covers special characters brought
    // in by a string argument. Finished text has to be passed through "%s", since a percent sign
    // in it would otherwise be read as a conversion.
    va_list ap;
    va_start(ap, format);
    const std::string value = vFormatText(format, ap);
    va_end(ap);
    std::fputs(XMLField(name, value).c_str(), out);
}

// The table is text content in both forms. In the attribute form the parent's start tag must
// therefore have been closed by Children before this is called.
void XMLKorrelation(FILE* out, const int* x0nr, int n)
{
    std::fputs("<Correlation>\n", out);
    pkorrelation_it(out, "", "%7.2lf", x0nr, n, &Qxx, getkoor_it);
    std::fputs("</Correlation>\n", out);
}

// One free value is enough; n = 0 gives false.
bool isX0Nr(int n, const int* x0nr)
{
    for (int i = 0; i < n; ++i)
        if (x0nr[i] != -1)
            return true;
    return false;
}

// In the attribute form the start tag stays open for XMLAttribut to add to; in the element form it
// is complete at once.
XMLElement::XMLElement(FILE* out, const char* name) : out_(out), name_(name)
{
    std::fprintf(out_, gXMLAttributeOriented ? "<%s " : "<%s>\n", name_);
}

// Call it once, after the last attribute and before the first child. It closes the start tag in
// the attribute form, where a second call would put a stray '>' into the content; the element form
// has nothing left to close.
void XMLElement::Children()
{
    if (gXMLAttributeOriented)
        std::fputs(">\n", out_);
    children_ = true;
}

// Without a call of Children, the start tag of the attribute form is still open and ends as an
// empty element; otherwise an end tag is due. Each call writes, so it is made once per element.
void XMLElement::End()
{
    if (gXMLAttributeOriented && !children_)
        std::fputs("/>\n", out_);
    else
        std::fprintf(out_, "</%s>\n", name_);
}

namespace {

// One value of an unknown-bearing record: its names in the two forms, the
// names of its results, the value as written, its unknown number and its
// correction, with the formats of value, standard deviation and correction.
struct Value {
    // The names without E serve the attribute form, those with E the element form.
    const char* name;
    const char* nameE;
    const char* result;
    const char* resultE;
    double value;
    // The number -1 marks a fixed value, which is written but gets no entry among the results.
    int x0nr;
    // Computed by the caller; WriteRecord only formats it.
    double d;
    // Each of the three formats is given exactly one double.
    const char* format;
    const char* sFormat;
    const char* dFormat;
};

// For values named alike in both forms whose results share the value's format. The results add a
// prefix to the name: X yields sX and dX.
Value Plain(const char* name, double value, int x0nr, double d, const char* format)
{
    return {name, name, name, name, value, x0nr, d, format, format, format};
}

// Gathers one element completely before output, so that WriteRecord can look through the values
// for a free one before it ends the start tag.
struct Record {
    Record(const char* e, const char* r) : element(e), results(r) {}
    // A point's code follows its values; a point without one has none.
    void Code(int pcode)
    {
        // Kept apart from the text, so that a code with an empty text still gets its attribute.
        hasCode = pcode != -1;
        if (hasCode)
            code = GetPCode(pcode);
    }
    const char* element;
    const char* results;
    std::vector<XMLItem> items;
    std::vector<Value> values;
    bool hasCode = false;
    std::string code;
    // Parameter and EDM sets: the unknowns of the correlation element.
    std::vector<int> correlation;
    // Takes effect only when a results element is written too; a set with fixed values alone gets
    // no correlation element.
    bool withCorrelation = false;
};

// Items, values and code come first because in the attribute form they belong into the start tag.
// The results follow only if they are wanted and at least one value is free. A point with the
// unknown numbers 7 and -1 gets sNorth and dNorth, and nothing for East.
void WriteRecord(FILE* out, const Record& r, bool withResults)
{
    XMLElement e(out, r.element);
    for (const XMLItem& item : r.items)
        XMLAttribut(out, item.name, "%s", item.text.c_str());
    for (const Value& v : r.values) {
        const std::string text = FormatText(v.format, v.value);
        XMLAttribut(out, gXMLAttributeOriented ? v.name : v.nameE, "%s", text.c_str());
    }
    if (r.hasCode)
        XMLAttribut(out, "pc", "%s", r.code.c_str());
    bool unknown = false;
    for (const Value& v : r.values)
        unknown = unknown || v.x0nr != -1;
    if (withResults && unknown) {
        // Must come before the results element is constructed, as the constructor writes its start
        // tag immediately.
        e.Children();
        XMLElement results(out, r.results);
        for (const Value& v : r.values) {
            if (v.x0nr == -1)
                continue;
            const char* name = gXMLAttributeOriented ? v.result : v.resultE;
            const std::string s = FormatText(v.sFormat, GetQxx(v.x0nr));
            const std::string d = FormatText(v.dFormat, v.d);
            XMLAttribut(out, FormatText("s%s", name).c_str(), "%s", s.c_str());
            XMLAttribut(out, FormatText("d%s", name).c_str(), "%s", d.c_str());
        }
        // Ended before the correlation is written, which makes that a sibling of the results
        // inside the record and not their child.
        results.End();
        if (r.withCorrelation)
            XMLKorrelation(out, r.correlation.data(), static_cast<int>(r.correlation.size()));
    }
    e.End();
}

const char* TrueFalse(bool b) { return b ? "true" : "false"; }

// Names of the values of parameter and EDM sets; the fourth and later ones
// name values beyond those the set kinds define, so that every value of a
// record has an attribute of its own.
const char* const kParaNames[kMaxParaValues] = {"a", "b", "c", "d", "e"};
const char* const kPolyNames[kMaxPolyValues] = {"m", "a0", "rk", "K11", "K21", "K12", "K22", "p8", "p9", "p10"};

// An empty list writes nothing. ReadRec has to run before PKT is copied, as it loads the record
// that FirstRec or NextRec moved to; the other list writers follow the same pattern.
void WritePoints(FILE* out, bool withResults)
{
    if (!FirstRec(&PunktListe))
        return;
    do {
        ReadRec(&PunktListe);
        const punkt p = PKT;
        Record r("CoordsGK", "resultsGK");
        r.items = {{"Name", GetName(p.id)}, {"Unknown", X0Nr2Str(2, p.x0nr)}, {"isDatum", TrueFalse(p.datum)}};
        const char* names[2][2] = {{"North", "N"}, {"East", "E"}};
        for (int i = 0; i < 2; ++i)
            r.values.push_back({names[i][0], names[i][1], names[i][0], names[i][1], p.c[i], p.x0nr[i],
                                p.c[i] - p.c0[i], "%.6lf", "%.6lf", "%.6lf"});
        r.Code(p.pcode);
        WriteRecord(out, r, withResults);
    } while (NextRec(&PunktListe));
}

// The unknown flags cover both numbers of the record, but the undulation is entered with number -1
// and correction 0, so it appears as a value and not among the results.
void WriteHeights(FILE* out, bool withResults)
{
    if (!FirstRec(&HoehenListe))
        return;
    do {
        ReadRec(&HoehenListe);
        const hoehe h = HOEHE;
        Record r("CoordsH", "resultsH");
        r.items = {{"Name", GetName(h.id)}, {"Unknown", X0Nr2Str(2, h.x0nr)}, {"isDatum", TrueFalse(h.datum)}};
        r.values.push_back({"Up", "U", "Up", "U", h.h[0], h.x0nr[0], h.h[0] - h.h0[0], "%.6lf", "%.6lf", "%.6lf"});
        r.values.push_back(Plain("Undulation", h.h[1], -1, 0.0, "%.6lf"));
        r.Code(h.pcode);
        WriteRecord(out, r, withResults);
    } while (NextRec(&HoehenListe));
}

void WritePointsXYZ(FILE* out, bool withResults)
{
    if (!FirstRec(&PunktXYZListe))
        return;
    do {
        ReadRec(&PunktXYZListe);
        const pktxyz p = PKTXYZ;
        Record r("CoordsXYZ", "resultsXYZ");
        r.items = {{"Name", GetName(p.id)}, {"Unknown", X0Nr2Str(3, p.x0nr)}, {"isDatum", TrueFalse(p.datum)}};
        const char* names[3] = {"X", "Y", "Z"};
        // The coordinates as the listing prints them, with the centroid offset.
        for (int i = 0; i < 3; ++i)
            r.values.push_back(Plain(names[i], p.xyz[i] + SchwerX[i], p.x0nr[i], p.xyz[i] - p.xyz0[i], "%.6lf"));
        r.Code(p.pcode);
        WriteRecord(out, r, withResults);
    } while (NextRec(&PunktXYZListe));
}

// An angle in radians as gon in (-200, 200].
double SignedGon(double radians)
{
    // At most one turn is taken off, so the range holds for inputs above -200 and up to 600 gon:
    // 300 becomes -100, while exactly 200 stays.
    double g = radians * g200Rho;
    if (g > 200.0)
        g -= 400.0;
    return g;
}

void WriteTransformations(FILE* out, bool withResults)
{
    if (!FirstRec(&Transformation))
        return;
    static const char* const names7[7] = {"X0", "Y0", "Z0", "Alpha", "Beta", "Gamma", "Scale"};
    static const char* const names12[12] = {"X0",     "Y0",     "Z0",     "AlphaY", "AlphaZ", "BetaX",
                                            "BetaZ",  "GammaX", "GammaY", "ScaleX", "ScaleY", "ScaleZ"};
    do {
        ReadRec(&Transformation);
        const trans t = TRANS;
        const bool affin = t.isAffin != 0;
        const int n = affin ? 12 : 7;
        // Index of the last angle. Of 7 values, 0 to 2 are translations, 3 to 5 angles and 6 the
        // scale; of 12, the angles run from 3 to 8 and the scales from 9 to 11. The loop picks the
        // formats by these bounds, so the name tables must keep this order.
        const int lastAngle = affin ? 8 : 5;
        Record r("Transformation", "resultsTransformation");
        r.items = {{"Name", GetName(t.id)}, {"Unknown", X0Nr2Str(n, t.x0nr)}};
        for (int i = 0; i < n; ++i) {
            const char* name = affin ? names12[i] : names7[i];
            const double d = t.val[i] - t.start[i];
            if (i < 3)
                r.values.push_back(Plain(name, t.val[i], t.x0nr[i], d, "%.6lf"));
            else if (i <= lastAngle)
                r.values.push_back({name, name, name, name, SignedGon(t.val[i]), t.x0nr[i], d, "%.9lf", "%.12lf",
                                    "%.12lf"});
            else
                r.values.push_back(Plain(name, t.val[i], t.x0nr[i], d, "%.12lf"));
        }
        WriteRecord(out, r, withResults);
    } while (NextRec(&Transformation));
}

void WriteParameters(FILE* out, bool withResults)
{
    if (!FirstRec(&Parameter))
        return;
    do {
        ReadRec(&Parameter);
        const _para p = PARAM;
        // Keeps the index inside kParaNames. Values beyond the limit are left out of the flags and
        // the correlation as well.
        const int n = p.n < kMaxParaValues ? p.n : kMaxParaValues;
        Record r("Parameter", "resultsParameter");
        // The table is read only for an index within it; other kinds get an empty type.
        const char* kind = p.type >= 0 && p.type < kParaTypAnz ? ParaTyp[p.type].name : "";
        r.items = {{"Name", GetNameP(p.id)}, {"type", kind}, {"Unknown", X0Nr2Str(n, p.x0nr)}};
        for (int i = 0; i < n; ++i)
            r.values.push_back(Plain(kParaNames[i], p.val[i], p.x0nr[i], p.val[i] - p.start[i], "%.6lf"));
        r.withCorrelation = true;
        // Fixed values are taken over with their -1, so the list has one entry per value written.
        r.correlation.assign(p.x0nr, p.x0nr + n);
        WriteRecord(out, r, withResults);
    } while (NextRec(&Parameter));
}

void WritePolyApproxe(FILE* out, bool withResults)
{
    if (!FirstRec(&PolyApproxe))
        return;
    do {
        ReadRec(&PolyApproxe);
        const polyapprox p = POLYAPPROX;
        // The same limit as for parameter sets, here against the length of kPolyNames.
        const int n = p.count < kMaxPolyValues ? p.count : kMaxPolyValues;
        Record r("EDMParameter", "resultsEDMParameter");
        const char* kind = p.mode >= 0 && p.mode < kPolyApproxTypAnz ? PolyApproxTyp[p.mode].name : "";
        r.items = {{"Name", GetNameP(p.id)}, {"type", kind}, {"Unknown", X0Nr2Str(n, p.x0nr)}};
        // Nine decimals, against six for the parameter sets: 0.0000012 would shrink to 0.000001
        // with six.
        for (int i = 0; i < n; ++i)
            r.values.push_back(Plain(kPolyNames[i], p.val[i], p.x0nr[i], p.val[i] - p.start[i], "%.9lf"));
        r.withCorrelation = true;
        r.correlation.assign(p.x0nr, p.x0nr + n);
        WriteRecord(out, r, withResults);
    } while (NextRec(&PolyApproxe));
}

void WriteCameras(FILE* out, bool withResults)
{
    if (!FirstRec(&Cameras))
        return;
    // This table and the next run parallel to the camera's value array, the first naming the value
    // and the second its results: SymRadialDistortionK0 goes with sK1 and dK1. Reordering one
    // means reordering both.
    static const char* const names[kCameraValues] = {
        "XFocalLength",          "YFocalLengthAdd",       "XPrincipalPoint",           "YPrincipalPoint",
        "SymRadialDistortionK0", "SymRadialDistortionK1", "SymRadialDistortionK2",     "SymRadialDistortionK3",
        "AsymTangentialDistortionP0", "AsymTangentialDistortionP1", "AffinSherDistortionC0",
        "AffinSherDistortionC1"};
    static const char* const results[kCameraValues] = {"fx", "fy_add", "px0", "py0", "K1", "K2",
                                                       "K3", "K4",     "P1",  "P2",  "C1", "C2"};
    do {
        ReadRec(&Cameras);
        const camera c = CAMERA;
        Record r("Camera", "resultsCamera");
        r.items = {{"Name", GetNameP(c.id)}, {"Unknown", X0Nr2Str(kCameraValues, c.x0nr)}};
        for (int i = 0; i < kCameraValues; ++i) {
            // The distortion values are tiny: their corrections need the
            // exponent form as well.
            const bool small = i >= 4;
            r.values.push_back({names[i], names[i], results[i], results[i], c.val[i], c.x0nr[i],
                                c.val[i] - c.start[i], small ? "%.6le" : "%.6lf", "%.6le", small ? "%.6le" : "%.6lf"});
        }
        WriteRecord(out, r, withResults);
    } while (NextRec(&Cameras));
}

// A photo is written with names and a constant unknown flag but without values, so its results
// element is left unnamed and is not written.
void WritePhotos(FILE* out)
{
    if (!FirstRec(&Photos))
        return;
    do {
        ReadRec(&Photos);
        const photo ph = PHOTO;
        Record r("Photo", "");
        r.items = {{"StationN", GetName(ph.id)},
                   {"CameraN", GetNameP(ph.camera)},
                   {"ParaN", GetNameP(ph.param)},
                   {"Unknown", "0"}};
        WriteRecord(out, r, false);
    } while (NextRec(&Photos));
}

void WriteOccupations(FILE* out, bool withResults)
{
    if (!FirstRec(&StdPkte))
        return;
    do {
        ReadRec(&StdPkte);
        const stdpkt s = STD;
        // The unknown number becomes the name below, so an occupation without one is passed over.
        // In a do loop, continue goes to the condition, so NextRec still advances the list.
        if (s.x0nr[0] == -1)
            continue;
        Record r("Occupation", "resultsOccupation");
        r.items = {{"Name", FormatText("%d", s.x0nr[0])}, {"Unknown", X0Nr2Str(2, s.x0nr)}};
        r.values.push_back(Plain("o", s.ori, s.x0nr[0], OrientationCorrection(s.ori - s.ori0), "%.6lf"));
        WriteRecord(out, r, withResults);
    } while (NextRec(&StdPkte));
}

// Serves the header elements, which carry attributes in both forms. The name is written as it
// stands; the blank ending some names below lands before the equals sign, where XML permits it.
void Attr(FILE* out, const char* name, const std::string& value)
{
    std::fprintf(out, "%s=\"%s\" ", name, XMLEscape(value.c_str()).c_str());
}

void WriteMeta(FILE* out, const char* file)
{
    char stamp[64] = "";
    // The clock is read once, so created and modified agree.
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%d.%m.%Y %H:%M:%S", std::localtime(&now));
    std::fputs("<Meta ", out);
    Attr(out, "author", "gelvo developers");
    Attr(out, "created", stamp);
    Attr(out, "modified", stamp);
    Attr(out, "version", "0.00.04");
    Attr(out, "processor", FormatText("%s %s %s", kProgram, kVersion, kNotice));
    Attr(out, "filename", file);
    std::fputs("/>\n", out);
}

// Only the text is escaped; tail goes out as it is and should hold nothing but fixed layout.
void WriteText(FILE* out, const char* text, const char* tail)
{
    std::fprintf(out, "%s%s", XMLEscape(text).c_str(), tail);
}

// An entry whose pointer is null is left out together with its element. The input name is written
// each time, so head must not be null.
void WriteProject(FILE* out, const headinfo* head)
{
    std::fputs("<Project>\n", out);
    if (gProjekt != nullptr)
        WriteText(out, noquotes(gProjekt), " \n");
    if (gBearbeiter != nullptr) {
        std::fputs("  <Editor>\n", out);
        WriteText(out, noquotes(gBearbeiter), " \n");
        std::fputs("  </Editor>\n", out);
    }
    if (gQuelle != nullptr) {
        std::fputs("  <Source>\n", out);
        WriteText(out, noquotes(gQuelle), " \n");
        std::fputs("  </Source>\n", out);
    }
    std::fputs("  <File>\n", out);
    WriteText(out, head->InputName, " ");
    std::fputs("  </File>\n", out);
    std::fputs("</Project>\n", out);
}

void WriteOptions(FILE* out, bool snooped)
{
    // The nested choices below have a precedence: the partial trace counts only in a free network,
    // polygons only when approximate values are computed, and the L1 norm hides data snooping.
    const Iteration* it = Iterationen;
    std::fputs("<Options ", out);
    Attr(out, "testL1", FormatText("%lf", L1Test));
    Attr(out, "testDataSnooping", FormatText("%lf", GWDS));
    Attr(out, "freeNet", !isFrei ? "none" : (isTeilspur ? "tracePart" : "traceWhole"));
    Attr(out, "Outliers", isL1Norm ? "L1" : (snooped ? "DataSnooping" : "none"));
    Attr(out, "PlotFormat", keywPlotTyp[gPlotType]);
    Attr(out, "PlotFileName", PlotName);
    Attr(out, "calculateInitialValues", !isNaeherung ? "none" : (isPolyMode ? "polygons" : "standard"));
    Attr(out, "maxIteration_Pre_L2 ", FormatText("%d", it[kIterVorL2].maxIter));
    Attr(out, "maxIteration_Post_L2", FormatText("%d", it[kIterEndL2].maxIter));
    Attr(out, "thresholdIteration_Pre_L2 ", FormatText("%lf", it[kIterVorL2].threshold));
    Attr(out, "thresholdIteration_Post_L2", FormatText("%lf", it[kIterEndL2].threshold));
    Attr(out, "estimateVariance", TrueFalse(isVarianzkomp));
    std::fputs(">\n", out);
    WriteText(out, Header, "\n");
    std::fputs("</Options>\n", out);
}

// Some attribute names of Options return here with another meaning: there a threshold is the limit
// set for an iteration, here it is the last norm reached.
void WriteStatistics(FILE* out)
{
    const Iteration* it = Iterationen;
    std::fputs("<Statistics ", out);
    Attr(out, "cntIteration_Pre_L2 ", FormatText("%d", it[kIterVorL2].done));
    Attr(out, "cntIteration_Post_L2", FormatText("%d", it[kIterEndL2].done));
    Attr(out, "cntIteration_Post_L1", FormatText("%d", it[kIterL1].done));
    Attr(out, "cntIteration_Post_LI", FormatText("%d", it[kIterLI].done));
    Attr(out, "thresholdIteration_Pre_L2 ", FormatText("%lf", it[kIterVorL2].lastNorm));
    Attr(out, "thresholdIteration_Post_L2", FormatText("%lf", it[kIterEndL2].lastNorm));
    Attr(out, "observations_count", FormatText("%d", anz_mw));
    // Points on lines take two rows each: the count of rows, only where it
    // differs, keeps every other document as it was.
    const int rows = ZeilenAnzahl();
    if (rows != anz_mw)
        Attr(out, "equations_count", FormatText("%d", rows));
    Attr(out, "unknowns_count", FormatText("%d", anz_ubk));
    // What is left of the list after the counted observations and the functions: 120 entries with
    // 110 observations and 4 functions leave 6.
    Attr(out, "outliers_count", FormatText("%d", MWerte.count - anz_mw - anz_funkt));
    std::fputs("/>\n", out);
}

// The classes in use; a distance-dependent part is far below a millimetre
// per metre, so it needs more decimals than the constant part.
void WriteClasses(FILE* out)
{
    if (!FirstRec(&Klasse))
        return;
    // Written as soon as the list has a record, so the element can be empty when no class is in
    // use.
    std::fputs("<ObservationClasses>\n", out);
    do {
        ReadRec(&Klasse);
        const klasse k = KLASSE;
        if (k.count == 0)
            continue;
        // Escaped here because the name goes straight into fprintf below, past XMLField and Attr.
        // Both formats take the same arguments in the same order.
        const std::string name = XMLEscape(GetNameP(k.id));
        if (gXMLAttributeOriented)
            std::fprintf(out,
                         "<ObservationClass Name=\"%s\" count=\"%d\" bias_prior=\"%lf\" drift_prior=\"%.9lf\" "
                         "bias_post=\"%lf\" drift_post=\"%.9lf\"/>\n",
                         name.c_str(), k.count, k.s0Read, k.s1Read, k.s0, k.s1);
        else
            std::fprintf(out,
                         "<ObservationClass>\n<Name>%s</Name>\n<count>%d</count>\n<bias_prior>%lf</bias_prior>\n"
                         "<drift_prior>%.9lf</drift_prior>\n<bias_post>%lf</bias_post>\n"
                         "<drift_post>%.9lf</drift_post>\n</ObservationClass>\n",
                         name.c_str(), k.count, k.s0Read, k.s1Read, k.s0, k.s1);
    } while (NextRec(&Klasse));
    std::fputs("</ObservationClasses>\n", out);
}

}  // namespace

void XMLExport(const char* file, bool withResults, bool snooped, headinfo* head, bool functionsOnly)
{
    // Stays empty when an empty file name selects standard output; the test at the end relies on
    // this to flush only that stream.
    OutputPtr owned;
    FILE* out = stdout;
    if (file[0] != '\0') {
        Meldung("%-25s'%s'...", "\nXMLgelvo-Output on", file);
        owned = OpenOutput(file);
        out = owned.get();
    }
    const bool a = gXMLAttributeOriented;
    // The declaration must be the very first output of the document. The encoding it names applies
    // to the bytes that XMLEscape passes on unchanged.
    std::fputs("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n", out);
    if (a)
        std::fprintf(out, "<?xml-stylesheet type=\"text/xsl\" href=\"%s\"?>\n",
                     XMLEscape(gXSLFileName != nullptr ? gXSLFileName : "xmlgelvo.xsl").c_str());
    else
        std::fputs("<?xml-stylesheet type=\"text/css\" href=\"xmlgelvo.css\"?>\n", out);
    std::fputs("<!-- XML export of Gelvo, by the gelvo developers -->\n", out);
    // The name in the DOCTYPE has to equal that of the root element, and the end tag at the bottom
    // repeats the same choice; change the three together.
    std::fputs(a ? "<!DOCTYPE XMLgelvo SYSTEM \"xmlgelvo.dtd\">\n<XMLgelvo>\n"
                 : "<!DOCTYPE XMLgelvoe SYSTEM \"xmlgelvoe.dtd\">\n<XMLgelvoe>\n",
               out);
    WriteMeta(out, file);
    WriteProject(out, head);
    WriteOptions(out, snooped);
    WriteStatistics(out);
    std::fputs("<Unknowns>\n", out);
    WritePoints(out, withResults);
    WriteHeights(out, withResults);
    WritePointsXYZ(out, withResults);
    WriteTransformations(out, withResults);
    WriteParameters(out, withResults);
    WritePolyApproxe(out, withResults);
    WriteCameras(out, withResults);
    WritePhotos(out);
    WriteOccupations(out, withResults);
    std::fputs("</Unknowns>\n", out);
    WriteClasses(out);
    XMLExportObservation(out, withResults, functionsOnly);
    std::fputs(a ? "</XMLgelvo>\n" : "</XMLgelvoe>\n", out);
    if (owned == nullptr)
        FlushStandardOutput();
}
