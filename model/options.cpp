// The options of a run: the option table, the reading of the command line
// and the environment, the argument text and the input file name.
#include "model/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "MAT/matfile.h"
#include "model/plotsettings.h"
#include "ndx/recfile.h"
#include "support/alloc.h"
#include "support/getopt.h"
#include "support/messages.h"
#include "support/patterns.h"

// Turns the command line and the environment into global settings. `LeseOpt` first keeps the whole
// command line as text, then takes one letter after another from `Xgetopt`. Letters whose value is
// a list or a set of switches have their own branch; the others go through `_leseopt`, which finds
// the letter's row in `OptionList`, sets its flag and hands the value to `read_value`. A number
// that does not scan leaves its setting as it was. `LeseOpt` must run only once, because it
// rescales two of the settings at its end.
bool isOutName, isAusgleichung, isFrei, isL1Norm, isDataSnoop, isNaeherung, isSchlussprobe,
    isPlot, isSimulation, isReduktion, isVarianzkomp, isLINorm, isPlot3D, gIsResiduum;
bool isIteration, isTeilspur, isGesamtspur, isNoDatumRotation, isNoDatumMasstab, isPolyMode, isNoPoly,
    isXMLgelvo, gIsTriangulation, gVRMLBackgroundBlack, gVRMLBackgroundWhite, gIsMinMaxEbenen;
bool isKorrelation = true;
bool gXMLAttributeOriented = true;

char OutName[kNameSize] = "";
char PlotName[kNameSize] = "TMP.PLT";
char PlotName3D[kNameSize] = "toc.wrl";
char XMLgelvoFileName[kNameSize] = "xmlgelvo.xml";
// Null until -X gives a second item, then a heap string that is freed before another one replaces
// it.
char* gXSLFileName = nullptr;
const char* gSkeletonFileName = "control.skel";

double L1Test = 1.96;
double GWDS = 3.6;
// Both test levels are percentages until the end of `LeseOpt` and fractions from then on.
double FTest_alpha = 5.0;
double TTest_alpha = 5.0;
int MaxAvlAnz = 50000;
double SymSize = 0.01;
double gSymSize3DPlot = 10.0;
double gResiduumSize3DPlot = 1000.0;
int sortmode = 1;

// The records stand in the order of the kIter constants, which is also the order of the items of
// -i and -I.
Iteration Iterationen[4] = {{kIterDefault, 1e-6, 0, 0.0},
                             {kIterDefault, 1e-6, 0, 0.0},
                             {kIterDefault, 1e-6, 0, 0.0},
                             {kIterDefault, 1e-6, 0, 0.0}};
bool IterationenVorgegeben[4] = {false, false, false, false};

char Arguments[kTextSize] = "";
char Header[kTextSize] = "";
headinfo HeadInfo;
char InputFileName[kNameSize] = "";

namespace {

// '3' takes its file name attached, as its table row says: without the colon
// "-3scene.wrl" would scan as -3 -s -c... and silently switch on the simulation.
constexpr const char* kOptionString = "3:8abgkrsvyc:C:B:O:d:Df:i:I:l:n:o:p:P:RSt:T:V:Y:X:";

enum class Val { none, int_, real, text };

// `target` carries no type, so `kind` must match the variable behind it: `read_value` casts by
// `kind`, and an int marked as real would have a double written over it and its neighbour. A text
// target must have kNameSize bytes.
struct OptionRow {
    char letter;
    bool* flag;
    void* target;
    Val kind;
    // Nonzero: a missing value ends the run with message 7. Zero: the flag is still set and the
    // target keeps its default.
    int required;
};

// Text targets are the name buffers: a value is copied bounded,
// never scanned into them unchecked.
const OptionRow OptionList[] = {
    {'o', &isOutName, nullptr, Val::text, 0},
    {'a', &isAusgleichung, nullptr, Val::none, 0},
    {'f', &isFrei, nullptr, Val::none, 0},
    {'l', &isL1Norm, &L1Test, Val::real, 0},
    {'d', &isDataSnoop, &GWDS, Val::real, 0},
    {'v', &isQuit, nullptr, Val::none, 0},
    {'n', &isNaeherung, nullptr, Val::none, 0},
    {'D', &isDebug, nullptr, Val::none, 0},
    {'S', &isSchlussprobe, nullptr, Val::none, 0},
    {'p', &isPlot, PlotName, Val::text, 0},
    {'s', &isSimulation, nullptr, Val::none, 0},
    {'C', nullptr, &MaxAvlAnz, Val::int_, 1},
    {'c', nullptr, &CacheSize, Val::int_, 1},
    {'r', &isReduktion, nullptr, Val::none, 0},
    {'V', &isVarianzkomp, &FTest_alpha, Val::real, 0},
    {'T', nullptr, &TTest_alpha, Val::real, 1},
    {'8', &isLINorm, nullptr, Val::none, 0},
    {'P', nullptr, nullptr, Val::none, 0},
    {'3', &isPlot3D, PlotName3D, Val::text, 0},
    {'R', &gIsResiduum, nullptr, Val::none, 0},
    {0, nullptr, nullptr, Val::none, 0},
};

void read_value(const OptionRow& row, const char* value)
{
    switch (row.kind) {
    case Val::int_:
        std::sscanf(value, "%d", static_cast<int*>(row.target));
        break;
    case Val::real:
        std::sscanf(value, "%lf", static_cast<double*>(row.target));
        break;
    case Val::text: {
        static_assert(kNameSize == 4096, "the scan width below follows the buffer size");
        char word[kNameSize];
        // The scan takes the first word only, at most 4095 characters and the NUL. A value of
        // nothing but blanks gives no word, and the old name stays.
        if (std::sscanf(value, "%4095s", word) == 1)
            std::snprintf(static_cast<char*>(row.target), kNameSize, "%s", word);
        break;
    }
    case Val::none:
        break;
    }
}

// The position of a letter here is its case label in `read_scene_options`, so both must change
// together.
const char* const tOptionskeys[] = {"t", "b", "w", "m", nullptr};

// A missing value gives an empty list, so the callers test the size before they index an item.
std::vector<std::string> comma_list(const char* value)
{
    std::vector<std::string> items;
    if (value != nullptr)
        TestCommandParameterList(value, items);
    return items;
}

// -i and -I: items 1 to 4 go to the four iteration records; empty items keep theirs.
void read_iterations(const char* value, bool maxima)
{
    std::vector<std::string> items = comma_list(value);
    // The position of an item chooses its record: "20,,5" after -i sets the maximum of the
    // preliminary L2 run to 20 and that of the L1 solver to 5, while the final L2 run keeps 10.
    // Items after the fourth are dropped.
    for (std::size_t k = 0; k < items.size() && k < 4; ++k) {
        if (items[k].empty())
            continue;
        if (maxima) {
            std::sscanf(items[k].c_str(), "%d", &Iterationen[k].maxIter);
            IterationenVorgegeben[k] = true;
        }
        else
            std::sscanf(items[k].c_str(), "%lf", &Iterationen[k].threshold);
    }
}

void read_output_names(const char* value)
{
    // Called without the value just to set `isOutName`: the value is a list that has to be split
    // first, which is why the row of 'o' has no target.
    _leseopt('o', nullptr);
    std::vector<std::string> items = comma_list(value);
    if (!items.empty())
        std::snprintf(OutName, kNameSize, "%s", items[0].c_str());
    if (items.size() > 1)
        OpenLogFile(items[1].c_str());
}

void read_scene_options(const char* value)
{
    for (const std::string& item : comma_list(value)) {
        switch (isKeyword(item.c_str(), tOptionskeys)) {
        case 0:
            gIsTriangulation = true;
            break;
        // The two backgrounds exclude each other, so the later of "b" and "w" wins, even across
        // several -t options.
        case 1:
            gVRMLBackgroundBlack = true;
            gVRMLBackgroundWhite = false;
            break;
        case 2:
            gVRMLBackgroundWhite = true;
            gVRMLBackgroundBlack = false;
            break;
        case 3:
            gIsMinMaxEbenen = true;
            break;
        default:
            break;
        }
    }
}

void read_xml_options(const char* value)
{
    std::vector<std::string> items = comma_list(value);
    if (!items.empty() && !items[0].empty()) {
        char word[kNameSize];
        if (std::sscanf(items[0].c_str(), "%4095s", word) == 1)
            std::snprintf(XMLgelvoFileName, kNameSize, "%s", word);
    }
    if (items.size() > 1 && !items[1].empty()) {
        freedynstring(&gXSLFileName);
        gXSLFileName = dynstring(items[1].c_str());
    }
    // Only the first character of the third item counts. Indexing an empty string yields the NUL,
    // so an empty item matches neither letter and the setting stays.
    if (items.size() > 2 && items[2][0] == 'a')
        gXMLAttributeOriented = true;
    if (items.size() > 2 && items[2][0] == 'e')
        gXMLAttributeOriented = false;
    isXMLgelvo = true;
}

void read_symbol_sizes(const char* value)
{
    std::vector<std::string> items = comma_list(value);
    // Divided only when a number was read; otherwise the default 0.01 would shrink to 0.0001. An
    // item "2" gives 0.02.
    if (!items.empty() && !items[0].empty() && std::sscanf(items[0].c_str(), "%lf", &SymSize) == 1)
        SymSize /= 100.0;
    if (items.size() > 1 && !items[1].empty())
        std::sscanf(items[1].c_str(), "%lf", &gSymSize3DPlot);
    if (items.size() > 2 && !items[2].empty())
        std::sscanf(items[2].c_str(), "%lf", &gResiduumSize3DPlot);
}

void BuildArguments(int argc, char** argv)
{
    std::time_t now = std::time(nullptr);
    // The text of `asctime` ends with its own newline, so the ';' that follows it in the format
    // begins a second line.
    const char* stamp = std::asctime(std::localtime(&now));
    std::size_t n = static_cast<std::size_t>(std::snprintf(Arguments, kTextSize, "%s;\n; ", stamp));
    // `snprintf` returns the length the text would have had, so n can pass the buffer size once a
    // word is cut: at n = 1020 a word of 10 characters and its blank give 1031. Without the test,
    // kTextSize - n would then wrap to a huge size and the next write would leave the buffer.
    for (int i = 0; i < argc && n < kTextSize; ++i)
        n += static_cast<std::size_t>(std::snprintf(Arguments + n, kTextSize - n, "%s ", argv[i]));
    if (n < kTextSize)
        std::snprintf(Arguments + n, kTextSize - n, "\n;");
}

}  // namespace

// There is no count to check here, so the caller must make sure that at least one word follows the
// program name.
void TakeInputName(char** argv)
{
    const char* first = argv[1][0] == '-' ? "TMP.NVK" : argv[1];
    std::snprintf(InputFileName, kNameSize, "%s", first);
}

// Whether the options ask for the 3D scene, before they are read: the
// scene reads the skeleton, and the error file opens before the options.
bool SceneWanted(int argc, char** argv)
{
    init_getopt(1, 0, '-');
    char* value = nullptr;
    int c;
    while ((c = Xgetopt(argc, argv, kOptionString, &value)) != -1)
        if (c == '3')
            return true;
    return false;
}

// TEMP is asked only when TMP is not set; a TMP that is set but empty still counts as set. With
// neither of them, `InitTMPname` is not called.
void GetEnviron()
{
    const char* tmp = std::getenv("TMP");
    if (tmp == nullptr)
        tmp = std::getenv("TEMP");
    if (tmp != nullptr)
        InitTMPname(tmp);
    const char* err = std::getenv("GELVOERR");
    if (err != nullptr)
        InitGelvoErrName(err);
}

// Applies the table row of one letter. The branches of `LeseOpt` for 'f', 'n' and 'o' use it too
// and deal with the value themselves. The search ends at the first matching row, and a letter
// without a row changes nothing.
void _leseopt(char letter, const char* value)
{
    for (const OptionRow* row = OptionList; row->letter != 0; ++row) {
        if (row->letter != letter)
            continue;
        if (row->flag != nullptr)
            *row->flag = true;
        if (value == nullptr && row->required)
            ExitError(7, letter);
        if (value != nullptr && row->target != nullptr)
            read_value(*row, value);
        return;
    }
}

void LeseOpt(int argc, char** argv)
{
    BuildArguments(argc, argv);
    char* value = nullptr;
    int c;
    while ((c = Xgetopt(argc, argv, kOptionString, &value)) != -1) {
        switch (c) {
        case '?':
            Warning(31, value != nullptr && *value != '\0' ? *value : ' ');
            break;
        case 'b':
            FileMode = 2;
            break;
        case 'k':
            isKorrelation = false;
            break;
        case 'f':
            _leseopt('f', value);
            // The letters combine in any order and their case matters: "tR" sets `isTeilspur` and
            // `isNoDatumRotation`.
            if (value != nullptr) {
                if (std::strchr(value, 't')) isTeilspur = true;
                if (std::strchr(value, 'g')) isGesamtspur = true;
                if (std::strchr(value, 'R')) isNoDatumRotation = true;
                if (std::strchr(value, 'M')) isNoDatumMasstab = true;
            }
            break;
        case 'n':
            _leseopt('n', value);
            // Only the first character of the value is looked at, and its case decides which
            // switch is set.
            if (value != nullptr && value[0] == 'Y') isNoPoly = true;
            if (value != nullptr && value[0] == 'y') isPolyMode = true;
            break;
        case 'i':
            isIteration = true;
            read_iterations(value, true);
            break;
        case 'I':
            read_iterations(value, false);
            break;
        case 'o':
            read_output_names(value);
            break;
        case 't':
            read_scene_options(value);
            break;
        case 'X':
            read_xml_options(value);
            break;
        case 'Y':
            read_symbol_sizes(value);
            break;
        case 'P':
            if (value != nullptr) {
                // Both keyword lists have the same order, so an index from either one is the plot
                // number itself: "svg" and "SVG" both give 2. An unknown word (-1) and the
                // placeholder at index 0 end the run with message 66.
                int idx = isKeyword(value, keywPlotTyp);
                if (idx < 0)
                    idx = isKeyword(value, keywPlotTypAlternate);
                if (idx <= 0)
                    ExitError(66, value);
                gPlotType = idx;
            }
            break;
        default:
            _leseopt(static_cast<char>(c), value);
            break;
        }
    }
    // Done after the loop so that a default and a value from -V or -T are scaled alike: the
    // default 5.0 becomes 0.05, and "1" becomes 0.01.
    FTest_alpha /= 100.0;
    TTest_alpha /= 100.0;
}

void Usage(const char* name) { ExitError(29, name); }
