// The Observations element of the XML export: one element per observation
// or function, named after its type, with the names of what it refers to,
// its value, standard deviation and class, and its results.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MAT/quantiles.h"
#include "adjust/engine.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "model/typtab.h"
#include "report/listing.h"
#include "report/xmlexport.h"
#include "report/xmlitems.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

// Turns the records of the observation store into XML elements. XMLExportObservation copies one
// record at a time, finds its class and through that its type, and takes the element name from the
// type. Identification chooses the reference names by the type code, and ResultELEMENT builds the
// statistics as a finished text that becomes the element's child. The lookups share the
// current-record buffers STD, PHOTO, KLASSE and MW, so each FindRec or ReadRec has to come before
// the fields it fills are read.
std::string Number(double x) { return FormatText("%.9lf", x); }

// The names an observation refers to, by its type code.
std::vector<XMLItem> Identification(const mwert& obs, std::uint32_t code)
{
    // What a slot of pt holds depends on the type code: a number for GetName, one for GetNameP, or
    // the key of a StdPkte or Photos record. Each case below must pick the matching helper.
    auto point = [&](int slot) { return std::string(GetName(obs.pt[slot])); };
    auto param = [&](int slot) { return std::string(GetNameP(obs.pt[slot])); };
    auto station = [&]() {
        FindRec(&StdPkte, obs.pt[0]);
        return std::string(GetName(STD.id));
    };
    switch (code) {
    case 0x1:
    case 0x20: {
        std::vector<XMLItem> items = {{"StationN", station()}, {"TargetN", point(1)}};
        // Positions STD again before x0nr is read, so the test does not depend on what the name
        // lookups above left in the buffer.
        FindRec(&StdPkte, obs.pt[0]);
        if (STD.x0nr[0] != -1)
            items.push_back({"OccupationN", FormatText("%d", STD.x0nr[0])});
        return items;
    }
    case 0x2:
    case 0x40: {
        std::vector<XMLItem> items = {{"StationN", station()}, {"TargetN", point(1)}};
        // A negative param means that the observation refers to no parameter, and the item is left
        // out.
        if (obs.param >= 0)
            items.push_back({"ParaN", GetNameP(obs.param)});
        return items;
    }
    case 0x10:
    case 0x80:
    case 0x100:
    case 0x200:
        return {{"StationN", station()}, {"TargetN", point(1)}};
    case 0x4:
    case 0x8:
    case 0x1000:
    case 0x2000:
    case 0x4000:
    case 0x8000:
        return {{"StationN", point(0)}};
    case 0x10000000:
    case 0x20000000:
        return {{"StationN", point(0)}, {"TargetN", point(1)}};
    case 0x100000:
    case 0x110000:
    case 0x120000:
        return {{"StationN", point(0)}, {"TransN", point(1)}, {"DatumN", point(2)}};
    case 0x10000:
    case 0x20000:
    case 0x40000:
        return {{"StationN", point(0)}, {"TransN", point(1)}};
    case 0x300000:
    case 0x310000:
    case 0x320000:
        return {{"StationN", point(0)}, {"TargetN", point(1)}, {"TransN", point(2)}};
    case 0x200000:
    case 0x210000:
    case 0x220000:
        return {{"StationN", point(0)}, {"TargetN", point(1)}, {"TransN", point(2)}, {"DatumN", point(3)}};
    case 0x70000000:
        return {{"ParaN", param(0)}, {"StationN", point(1)}};
    case 0x90000000:
    case 0xA0000000:
    case 0xB0000000:
        return {{"ParaN", param(0)}, {"CenterN", point(1)}, {"StationN", param(2)}};
    case 0x510000:
    case 0x520000: {
        // pt[0] is the key of a photo record here, not a point; the name belongs to the id stored
        // in that record.
        FindRec(&Photos, obs.pt[0]);
        const int centre = PHOTO.id;
        return {{"PhotoN", GetName(centre)}, {"TargetN", point(1)}};
    }
    default:
        // An unlisted code gives no reference names; its element is still written, with value,
        // standard deviation and class.
        return {};
    }
}

}  // namespace

// Fills five texts in the order rd, std, nrd, r, nab, whose meaning changes with the branch.
// Functions come first and do not look at withResults; eliminated observations come next, so they
// too are reported without an adjustment. Only a plain observation without results returns false.
bool ResultELEMENT(const mwert& rec, bool withResults, bool functions, std::string* text)
{
    text->clear();
    std::string f[5];
    if (functions) {
        const double q = tinv(Freigrad, TTest_alpha);
        f[0] = Number(rec.v);
        f[1] = Number(rec.sAdj);
        f[2] = Number(q);
        f[3] = Number(rec.w);
        // The test value w is compared with the quantile q: with q = 2.0, w = 1.5 gives the first
        // text and w = 2.0 already the second.
        f[4] = q > rec.w ? "H0 excepted" : "H0 not excepted";
    } else if (rec.elim != 0) {
        // The stored value is the test value divided by 1000: the listing
        // shows it multiplied back, and so does the export.
        f[0] = Number(rec.v);
        f[1] = "deleted";
        f[2] = Number(rec.sAdj * 1000.0);
        f[3] = "check";
        // The sign of elim tells the method and its absolute value is printed: 2 gives L1(2),
        // while -3 gives the data snooping text with (3).
        f[4] = FormatText("%2s(%d)", rec.elim < 0 ? "data snopping" : "L1", std::abs(rec.elim));
    } else if (withResults) {
        f[0] = Number(rec.v);
        f[1] = Number(rec.sAdj);
        // A w of exactly -1 is a marker for a value without bound, not a number to print.
        f[2] = rec.w == -1.0 ? std::string("infinity") : Number(rec.w);
        f[3] = Number(100.0 * rec.r);
        // The limit keeps a zero or negative r out of the root and the division. With r = 0.25 the
        // root is 0.5, so nab is twice GWDS * sAdj, and r itself is shown as 25 percent.
        f[4] = rec.r > mach_eps ? Number(GWDS * rec.sAdj / std::sqrt(rec.r)) : std::string("infinity");
    } else {
        return false;
    }
    static const char* const names[5] = {"rd", "std", "nrd", "r", "nab"};
    std::string e[5];
    for (int i = 0; i < 5; ++i)
        e[i] = XMLEscape(f[i].c_str());
    if (gXMLAttributeOriented) {
        *text = FormatText("<obsresults rd=\"%s\" std=\"%s\" nrd=\"%s\" r=\"%s\" nab=\"%s\"/>\n", e[0].c_str(),
                           e[1].c_str(), e[2].c_str(), e[3].c_str(), e[4].c_str());
    } else {
        *text = "<obsresults>\n";
        // Takes the raw texts f, not the escaped e, because XMLField escapes by itself; escaping
        // twice would turn an ampersand entity into visible text.
        for (int i = 0; i < 5; ++i)
            *text += XMLField(names[i], f[i]);
        *text += "</obsresults>\n";
    }
    return true;
}

void XMLExportObservation(FILE* out, bool withResults, bool functions)
{
    std::fputs("<Observations>\n", out);
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            // Works on a copy, so the values stay put whatever the lookups below load into the
            // shared buffers.
            const mwert obs = MW;
            FindRec(&Klasse, obs.klasse);
            const typ& t = Typ[KLASSE.typ];
            // In a do-while loop, continue goes to the condition, so NextRec still advances past a
            // skipped record.
            if (obs.isFunction != functions)
                continue;
            // A type without an English name would give an element without a name.
            if (t.nameE[0] == '\0')
                continue;
            const std::string cls = GetNameP(obs.klasse);
            XMLElement e(out, t.nameE);
            for (const XMLItem& item : Identification(obs, t.code))
                std::fputs(XMLField(item.name, item.text).c_str(), out);
            // The value as the listing shows it: a second-face direction as read.
            XMLAttribut(out, "val", "%.9lf", ListedValue(obs, cls.c_str(), t));
            XMLAttribut(out, "std", "%.9lf", obs.std);
            XMLAttribut(out, "grp", "%s", cls.c_str());
            std::string results;
            // Children must come before the results text, since it ends the start tag in the
            // attribute form; without results, End closes the element as an empty one.
            if (ResultELEMENT(obs, withResults, functions, &results)) {
                e.Children();
                std::fputs(results.c_str(), out);
            }
            e.End();
        } while (NextRec(&MWerte));
    }
    std::fputs("</Observations>\n", out);
}
