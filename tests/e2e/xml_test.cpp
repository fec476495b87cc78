// The XML export of the built program on the end-to-end networks: every
// document in both forms passes xmllint and an independent reader, the two
// forms hold the same data, and every number the listing shows (coordinates,
// their s and corrections, orientations, and each observation's value,
// residual, s, redundancy, normalised residual and Nabla) equals the
// export's to the listing's printed digits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/run_gelvo.h"
#include "tests/report/xml_reader.h"

namespace {

using xmltest::Node;

std::string DataFile(const std::string& name)
{
    return e2e::read_file(std::string(GELVO_SOURCE_DIR) + "/tests/e2e/data/" + name);
}

using e2e::Lines;
using e2e::Words;

std::string Trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Column(const std::string& line, std::size_t from, std::size_t n)
{
    return from >= line.size() ? std::string() : Trim(line.substr(from, n));
}

// A listed number against the export's value (times `scale`): equal to the
// listed digits, that is within half a unit of the last listed digit (and
// the export's own rounding).
void ExpectListed(const std::string& listed, const std::string& exported, double scale, const std::string& what)
{
    ASSERT_FALSE(listed.empty()) << what << ": not listed, exported " << exported;
    const std::size_t dot = listed.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(listed.size() - dot - 1);
    const double tol = 0.5 * std::pow(10.0, -decimals) + 1e-5;
    EXPECT_NEAR(std::atof(listed.c_str()), std::atof(exported.c_str()) * scale, tol)
        << what << ": listed " << listed << ", exported " << exported;
}

const std::string* Value(const Node& n, const std::string& key)
{
    const std::string* a = n.attr(key);
    if (a != nullptr)
        return a;
    const Node* c = n.child(key);
    return c != nullptr ? &c->text : nullptr;
}

const Node* Results(const Node& n)
{
    for (const Node& c : n.children)
        if (c.name.compare(0, 7, "results") == 0 || c.name == "obsresults")
            return &c;
    return nullptr;
}

// The rows of the listing block that starts with the header line `head`:
// every following line up to the next one that begins with ';'.
std::map<std::string, std::string> PointRows(const std::vector<std::string>& lines, const std::string& head)
{
    std::map<std::string, std::string> rows;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, head.size(), head) != 0)
            continue;
        for (std::size_t k = i + 1; k < lines.size() && !lines[k].empty() && lines[k][0] != ';'; ++k)
            rows[Trim(lines[k].substr(0, 12))] = lines[k];
    }
    return rows;
}

// Plane points, heights and 3D points: value columns and, where the export
// has results, the s and correction columns (in mm).
void ComparePoints(const std::vector<std::string>& lines, const Node& root, bool attributes)
{
    struct Kind {
        const char* element;
        const char* head;
        std::vector<std::string> values;  // attribute-form names
        std::vector<std::string> valuesE;
        std::vector<std::size_t> valueCol, sCol, dCol;  // dCol 0: no correction column
    };
    const Kind kinds[] = {
        {"CoordsGK", ";Punktnummer         Hoch/X", {"North", "East"}, {"N", "E"}, {15, 28}, {41, 47}, {66, 73}},
        {"CoordsH", ";Punktnummer          Hoehe", {"Up"}, {"U"}, {15}, {41}, {66}},
        {"CoordsXYZ", ";Punktnummer           X", {"X", "Y", "Z"}, {"X", "Y", "Z"}, {15, 28, 41}, {54, 60, 66},
         {0, 0, 0}},
    };
    for (const Kind& k : kinds) {
        const std::map<std::string, std::string> rows = PointRows(lines, k.head);
        for (const Node* n : root.all(k.element)) {
            const std::string name = *Value(*n, "Name");
            ASSERT_EQ(rows.count(name), 1u) << k.element << " " << name << " not listed";
            const std::string& row = rows.at(name);
            const Node* res = Results(*n);
            for (std::size_t i = 0; i < k.values.size(); ++i) {
                const std::string v = attributes ? k.values[i] : k.valuesE[i];
                ExpectListed(Column(row, k.valueCol[i], 12), *Value(*n, v), 1.0, name + " " + v);
                const std::string* s = res != nullptr ? Value(*res, "s" + v) : nullptr;
                if (s == nullptr) {
                    EXPECT_EQ(Column(row, k.sCol[i], 5), "") << name << " " << v;
                    continue;
                }
                ExpectListed(Column(row, k.sCol[i], 5), *s, 1000.0, name + " s" + v);
                if (k.dCol[i] != 0)
                    ExpectListed(Column(row, k.dCol[i], 6), *Value(*res, "d" + v), 1000.0, name + " d" + v);
            }
        }
    }
}

// Orientations: the station of an Occupation is the one whose directions
// name it.
void CompareStations(const std::vector<std::string>& lines, const Node& root)
{
    std::map<std::string, std::string> station;  // unknown number -> station name
    for (const Node& o : root.child("Observations")->children)
        if (const std::string* nr = Value(o, "OccupationN"))
            station[*nr] = *Value(o, "StationN");
    for (const Node* occ : root.all("Occupation")) {
        const std::string nr = *Value(*occ, "Name");
        ASSERT_EQ(station.count(nr), 1u) << "no direction names orientation " << nr;
        bool found = false;
        for (const std::string& l : lines) {
            if (l.compare(0, 12, ";Standpunkt ") != 0 || Column(l, 12, 14) != station[nr])
                continue;
            found = true;
            ExpectListed(Column(l, 27, 11), *Value(*occ, "o"), 1.0, "orientation " + nr);
            if (const Node* res = Results(*occ)) {
                ExpectListed(Column(l, 49, 5), *Value(*res, "so"), 1000.0, "so " + nr);
                ExpectListed(Column(l, 61, 11), *Value(*res, "do"), 1.0, "do " + nr);
            }
            break;
        }
        EXPECT_TRUE(found) << station[nr];
    }
}

// The observation rows of the listing, in input order, against the
// observation elements.
void CompareObservations(const std::vector<std::string>& lines, const Node& root)
{
    std::vector<std::vector<std::string>> rows;
    bool in = false;
    for (const std::string& l : lines) {
        if (l.compare(0, 14, ";Beobachtungen") == 0 && rows.empty()) {
            in = true;
            continue;
        }
        if (in && l.compare(0, 20, ";                   ") == 0)
            break;
        if (in && !l.empty() && l[0] != ';')
            rows.push_back(Words(l));
    }
    const std::vector<Node>& obs = root.child("Observations")->children;
    ASSERT_EQ(rows.size(), obs.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::vector<std::string>& w = rows[i];
        ASSERT_GE(w.size(), 7u) << i;
        const Node& o = obs[i];
        const Node* res = Results(o);
        ASSERT_NE(res, nullptr) << i;
        const std::size_t n = w.size();
        const std::string at = o.name + " #" + std::to_string(i) + " ";
        ExpectListed(w[n - 6], *Value(o, "val"), 1.0, at + "val");
        ExpectListed(w[n - 5], *Value(*res, "rd"), 1000.0, at + "rd");
        if (*Value(*res, "std") == "deleted") {
            EXPECT_EQ(w[n - 4], "--------") << at;
            EXPECT_EQ(*Value(*res, "r"), "check") << at;
            EXPECT_EQ(w[n - 3], "check") << at;
            ExpectListed(w[n - 2], *Value(*res, "nrd"), 1.0, at + "nrd");
            const std::string nab = *Value(*res, "nab");
            const std::string mark = w[n - 1];
            EXPECT_EQ(nab, (mark[0] == 'D' ? "data snopping" : "L1") + mark.substr(2)) << at;
            continue;
        }
        ExpectListed(w[n - 4], *Value(*res, "std"), 1000.0, at + "std");
        ExpectListed(w[n - 3], *Value(*res, "r"), 1.0, at + "r");
        std::string nv = w[n - 2];
        if (!nv.empty() && nv.back() == '>')
            nv.pop_back();
        if (nv == ".")
            EXPECT_EQ(*Value(*res, "nrd"), "infinity") << at;
        else
            ExpectListed(nv, *Value(*res, "nrd"), 1.0, at + "nrd");
        if (w[n - 1] == ".")
            EXPECT_EQ(*Value(*res, "nab"), "infinity") << at;
        else
            ExpectListed(w[n - 1], *Value(*res, "nab"), 1000.0, at + "nab");
    }
}

struct Exported {
    std::string listing;
    std::string a, e;  // the two documents
    Node ra, re;
};

// Runs the network twice, once per form, the first time also with the listing.
Exported Export(const std::string& input, const std::string& options)
{
    e2e::Sandbox box;
    box.write("netz.nvk", input);
    Exported r;
    for (bool attributes : {true, false}) {
        std::vector<std::string> args = {"netz.nvk"};
        for (const std::string& w : Words(options))
            args.push_back(w);
        args.push_back(attributes ? "-Xa.xml" : "-Xe.xml,,e");
        args.push_back("-ol.txt");
        const e2e::Sandbox::Result res = box.run(args);
        EXPECT_EQ(res.code, 0) << options << "\n" << box.read("gelvo.err");
        const std::string file = attributes ? "a.xml" : "e.xml";
        EXPECT_EQ(xmltest::Xmllint(box.path(file)), 0) << options << " " << file << " (xmllint must be installed)";
        std::string err;
        if (attributes) {
            r.listing = box.read("l.txt");
            r.a = box.read(file);
            r.ra = xmltest::Parse(r.a, &err);
        } else {
            r.e = box.read(file);
            r.re = xmltest::Parse(r.e, &err);
        }
        EXPECT_EQ(err, "") << file;
    }
    return r;
}

void ExpectSameData(const Exported& r, const std::string& what)
{
    // The time stamps, the file name and the run header (with its command
    // line) differ between the two runs.
    const std::vector<std::string> skip = {"/Meta@created", "/Meta@modified", "/Meta@filename", "/Options@#text"};
    EXPECT_EQ(r.ra.name, "XMLgelvo");
    EXPECT_EQ(r.re.name, "XMLgelvoe");
    EXPECT_EQ(xmltest::Flat(r.ra, true, skip), xmltest::Flat(r.re, false, skip)) << what;
}

struct Network {
    const char* file;
    const char* options;
    bool listed;  // its listing keeps every number within its column
};

const Network kNetworks[] = {
    {"adjust_baumann_hoehe_fest.nvk", "-a -i", true},
    {"adjust_benning_strecken.nvk", "-a -i", true},
    {"adjust_ghilani_hoehe_fest.nvk", "-a -i", true},
    {"adjust_grossmann_richtungen.nvk", "-a -i", true},
    {"adjust_hoepke_frei.nvk", "-a -f -i", true},
    {"adjust_niemeier_hoehe_fest.nvk", "-a -i", true},
    {"adjust_niemeier_hoehe_frei.nvk", "-a -f -i", true},
    {"adjust_niemeier_richtung_strecke.nvk", "-a -i", true},
    {"adjust_strangborre_frei.nvk", "-a -f", true},
    {"adjust_wolf_raumstrecken.nvk", "-a -i", true},
    {"niemeier_hoehe.nvk", "-a", true},
    // Its coordinates are read with the axes swapped: the solution moves
    // the points by kilometres, beyond the listing's columns.
    {"niemeier_richtung.nvk", "-a -i", false},
    {"strangborre_frei.nvk", "-a -f", true},
    {"wolf_raum.nvk", "-a -i", true},
    // The example of the README: directions, distances with a distance-
    // dependent class, zenith angles, a point code.
    {"../../../examples/netz.nvk", "-a -i", true},
};

TEST(XMLExportRun, EveryNetworkInBothFormsAgreesWithItsListing)
{
    for (const Network& n : kNetworks) {
        SCOPED_TRACE(n.file);
        const std::string input = DataFile(n.file);
        ASSERT_FALSE(input.empty());
        const Exported r = Export(input, n.options);
        ExpectSameData(r, n.file);
        EXPECT_EQ(*r.ra.child("Options")->attr("Outliers"), "none");
        if (!n.listed)
            continue;
        const std::vector<std::string> lines = Lines(r.listing);
        ComparePoints(lines, r.ra, true);
        ComparePoints(lines, r.re, false);
        CompareStations(lines, r.ra);
        CompareObservations(lines, r.ra);
        CompareObservations(lines, r.re);
    }
}

// Without a solution the same networks export as they were read: no results
// elements anywhere, every observation a single empty element.
TEST(XMLExportRun, WithoutAdjustmentNothingCarriesResults)
{
    for (const Network& n : kNetworks) {
        SCOPED_TRACE(n.file);
        const Exported r = Export(DataFile(n.file), "");
        ExpectSameData(r, n.file);
        EXPECT_EQ(r.a.find("<results"), std::string::npos);
        EXPECT_EQ(r.a.find("<obsresults"), std::string::npos);
        for (const Node& o : r.ra.child("Observations")->children)
            EXPECT_TRUE(o.children.empty()) << o.name;
        EXPECT_GT(r.ra.child("Observations")->children.size(), 0u);
    }
}

// A direction read in the second face is exported as read, as the listing
// shows it (the reader stores it turned by 200 gon); one at a station with a
// fixed orientation names no orientation.
TEST(XMLExportRun, SecondFaceDirectionsAsTheListingShowsThem)
{
    const Exported r = Export("s H 0.001\ns H2 0.001\ns S 0.005\n.Datumspunkte\n.End\n"
                              "P A 00 0.0 0.0\nP B 00 1000.0 0.0\nP C 00 0.0 1000.0\nP P 11 300.0 600.0\n"
                              "S A 10 0.0\nM B H 0.0010\nM P H2 270.4833\nM P S 670.826\n"
                              "S B 00 0.0\nM P S 921.950\nM P H 154.8875\nS C 00 0.0\nM P S 500.003\n",
                              "-a -i");
    ExpectSameData(r, "second face");
    const std::vector<Node>& obs = r.ra.child("Observations")->children;
    ASSERT_EQ(obs.size(), 6u);
    // At B the orientation is fixed: its direction names no orientation.
    EXPECT_EQ(*obs[4].attr("StationN"), "B");
    EXPECT_EQ(obs[4].attr("OccupationN"), nullptr);
    EXPECT_EQ(obs[1].name, "HorizDirection2");
    EXPECT_EQ(*obs[1].attr("val"), "270.483300000");
    EXPECT_EQ(*obs[1].attr("OccupationN"), *r.ra.all("Occupation").at(0)->attr("Name"));
    const std::vector<std::string> lines = Lines(r.listing);
    CompareObservations(lines, r.ra);
    CompareStations(lines, r.ra);
    ComparePoints(lines, r.ra, true);
}

// The levelling of Niemeier with a planted blunder (a second measurement of
// the line 2 -> 3, 5 cm off) and one function.
std::string WithBlunder()
{
    std::string t = DataFile("adjust_niemeier_hoehe_fest.nvk");
    const std::string line = "M 3 h 2.481 0.000671156055\n";
    const std::size_t at = t.find(line);
    if (at == std::string::npos)
        return "";
    t.insert(at + line.size(), "M 3 h 2.531 0.000671156055\n");
    return t + ".Funktionen\nM 4 h 1.0\n.End\n";
}

// What the robust steps leave: the Outliers option names the step that was
// asked for (also when data snooping ran without -a), the rejected
// observation carries its marks, and without -a after L1 or L-infinity only
// the function is exported.
TEST(XMLExportRun, RobustRunsNameTheirStepAndTheirRejections)
{
    struct Case {
        const char* options;
        const char* outliers;
        int rejected;
        const char* mark;     // nab of the rejected observation
        bool functionsOnly;
    };
    const Case cases[] = {
        {"-a -d2", "DataSnooping", 1, "data snopping(1)", false},
        {"-d2", "DataSnooping", 1, "data snopping(1)", false},
        {"-a -l10", "L1", 1, "L1(1)", false},
        {"-l10", "L1", 1, "", true},
        {"-8", "L1", 0, "", true},
    };
    const std::string input = WithBlunder();
    ASSERT_FALSE(input.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        const Exported r = Export(input, c.options);
        ExpectSameData(r, c.options);
        EXPECT_EQ(*r.ra.child("Options")->attr("Outliers"), c.outliers);
        EXPECT_EQ(*r.ra.child("Statistics")->attr("outliers_count"), std::to_string(c.rejected));
        const std::vector<Node>& obs = r.ra.child("Observations")->children;
        if (c.functionsOnly) {
            // The function: its value's deviation, s and test against the t quantile.
            ASSERT_EQ(obs.size(), 1u);
            const Node* res = Results(obs[0]);
            ASSERT_NE(res, nullptr);
            const std::string nab = *res->attr("nab");
            const double q = std::atof(res->attr("nrd")->c_str()), t = std::atof(res->attr("r")->c_str());
            EXPECT_EQ(nab, q > t ? "H0 excepted" : "H0 not excepted");
            continue;
        }
        ASSERT_EQ(obs.size(), 10u);  // the function is not among them
        // The blunder is the fourth observation.
        const Node* res = Results(obs[3]);
        ASSERT_NE(res, nullptr);
        EXPECT_EQ(*res->attr("std"), "deleted");
        EXPECT_EQ(*res->attr("r"), "check");
        EXPECT_EQ(*res->attr("nab"), c.mark);
        if (std::string(c.options).find("-a") != std::string::npos) {
            CompareObservations(Lines(r.listing), r.ra);
        } else {
            // Without -a only the rejected one has results.
            for (std::size_t i = 0; i < obs.size(); ++i)
                EXPECT_EQ(Results(obs[i]) != nullptr, i == 3) << i;
        }
    }
}

// Names, codes and texts with the characters XML reserves and Latin-1
// letters read back exactly through a standard parser and through the
// independent reader.
TEST(XMLExportRun, SpecialCharactersReadBackExactly)
{
    const std::string input =
        "Projekt = \"Netz & <Test> M\xfcller\"\n"
        "Bearbeiter = \"A&B \xe4\"\n"
        "Quelle = \"Q>\"\n"
        "s h 0.01\n.Datumspunkte\n.End\n"
        "H A&B 00 100.0\nH <C> 00 110.0\nH N\"q\xdf 10 105.0\n"
        "P M\xfcller 00 10.0 20.0 \"co<d>e&x\xe9\"\n"
        "S A&B 00 0.0 0.0\nM N\"q\xdf h 5.010 0.01\nS <C> 00 0.0 0.0\nM N\"q\xdf h -4.980 0.02\n";
    e2e::Sandbox box;
    box.write("s&t.nvk", input);
    for (const char* form : {"a", "e"}) {
        SCOPED_TRACE(form);
        const std::string file = std::string("x\"&") + form + ".xml";
        const e2e::Sandbox::Result res =
            box.run({"s&t.nvk", "-a", "-X" + file + ",style&<\".xsl," + form, "-ol.txt"});
        ASSERT_EQ(res.code, 0) << box.read("gelvo.err");
        ASSERT_EQ(xmltest::Xmllint(box.path(file)), 0) << "xmllint must be installed and accept the document";
        const std::string doc = box.read(file);
        std::string err;
        const Node root = xmltest::Parse(doc, &err);
        ASSERT_EQ(err, "");
        // The standard parser: xmllint's XPath gives the texts in UTF-8.
        auto xpath = [&](const std::string& expr) {
            const std::string cmd = "xmllint --xpath '" + expr + "' '" + box.path(file) + "' > " +
                                    box.path("xp.txt") + " 2>/dev/null";
            EXPECT_EQ(std::system(cmd.c_str()), 0) << expr;
            std::string text = box.read("xp.txt");
            if (!text.empty() && text.back() == '\n')
                text.pop_back();  // xmllint ends its output with a line feed
            return text;
        };
        auto utf8 = [](const std::string& latin1) {
            std::string u;
            for (unsigned char c : latin1) {
                if (c < 0x80) {
                    u += static_cast<char>(c);
                } else {
                    u += static_cast<char>(0xC0 | (c >> 6));
                    u += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            return u;
        };
        const bool a = std::string(form) == "a";
        const std::vector<std::string> heights = {"A&B", "<C>", "N\"q\xdf"};
        const std::vector<const Node*> h = root.all("CoordsH");
        ASSERT_EQ(h.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(*Value(*h[i], "Name"), heights[i]);
            const std::string at = "/*/Unknowns/CoordsH[" + std::to_string(i + 1) + "]/";
            EXPECT_EQ(xpath(std::string("string(") + at + (a ? "@Name" : "Name") + ")"), utf8(heights[i]));
        }
        const Node* p = root.all("CoordsGK").at(0);
        EXPECT_EQ(*Value(*p, "Name"), "M\xfcller");
        EXPECT_EQ(*Value(*p, "pc"), "co<d>e&x\xe9");
        EXPECT_EQ(xpath(std::string("string(/*/Unknowns/CoordsGK/") + (a ? "@pc" : "pc") + ")"),
                  utf8("co<d>e&x\xe9"));
        const Node* project = root.child("Project");
        // Each text on a line of its own with a blank behind it; the end
        // tags of the parts are indented by two blanks.
        EXPECT_EQ(project->text, "\nNetz & <Test> M\xfc" "ller \n  \n  \n  \n");
        EXPECT_EQ(project->child("Editor")->text, "\nA&B \xe4 \n  ");
        EXPECT_EQ(project->child("Source")->text, "\nQ> \n  ");
        EXPECT_EQ(project->child("File")->text, "\ns&t.nvk   ");
        EXPECT_EQ(*root.child("Meta")->attr("filename"), file);
        EXPECT_NE(root.child("Options")->text.find("-X" + file), std::string::npos);
        const Node& obs = root.child("Observations")->children.at(1);
        EXPECT_EQ(*Value(obs, "StationN"), "<C>");
        EXPECT_EQ(*Value(obs, "TargetN"), "N\"q\xdf");
        if (a) {
            EXPECT_NE(doc.find("<?xml-stylesheet type=\"text/xsl\" href=\"style&amp;&lt;&quot;.xsl\"?>\n"),
                      std::string::npos);
        }
        ComparePoints(Lines(box.read("l.txt")), root, a);
        CompareObservations(Lines(box.read("l.txt")), root);
    }
}

// The beginning of the document is fixed; a file that cannot be written ends
// the run with message 28.
TEST(XMLExportRun, DocumentStartAndAnUnwritableFile)
{
    e2e::Sandbox box;
    box.write("netz.nvk", DataFile("niemeier_hoehe.nvk"));
    ASSERT_EQ(box.run({"netz.nvk", "-X"}).code, 0);
    const std::string doc = box.read("xmlgelvo.xml");
    const std::string start = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<?xml-stylesheet type=\"text/xsl\" href=\"xmlgelvo.xsl\"?>\n"
                              "<!-- XML export of Gelvo, by the gelvo developers -->\n"
                              "<!DOCTYPE XMLgelvo SYSTEM \"xmlgelvo.dtd\">\n<XMLgelvo>\n<Meta author=\"";
    EXPECT_EQ(doc.compare(0, start.size(), start), 0) << doc.substr(0, 300);
    EXPECT_EQ(doc.find("--", doc.find("<!--") + 4), doc.find("-->"));
    const e2e::Sandbox::Result r = box.run({"netz.nvk", "-a", "-Xno/such/dir/x.xml"});
    EXPECT_EQ(r.code, 28);
    EXPECT_NE(box.read("gelvo.err").find("E0028 : 'no/such/dir/x.xml'"), std::string::npos) << box.read("gelvo.err");
}

}  // namespace
