// Plot settings.
#include "model/plotsettings.h"

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "model/names.h"
#include "support/alloc.h"
#include "support/getopt.h"
#include "support/patterns.h"

// Holds the format of the 2D plot and its settings record, and fills the record from key = value
// lines. `SetPlotParameter` splits a line, looks the key up in `SetPlotParameters` and converts
// the value into the matching field. The record owns one heap block, the point list, which
// `SetSelection` replaces and `FreePlotParameters` releases.
int gPlotType = kPlotHPGL;
const char* const keywPlotTyp[] = {"undefiend", "hpgl", "svg", "postscript", "TOP50", nullptr};
const char* const keywPlotTypAlternate[] = {"undefiend", "HPGL", "SVG", "ps", "top50", nullptr};

namespace {
constexpr plotparameters kDefaults = {false, 0, nullptr, 12, 6, 0.1f, false, 0, 0, 1.0f, 1.0f, true};
// Each constant is the index of its key in `SetPlotParameters`. A key inserted in one list needs
// the same place in the other, or values land in the wrong field.
enum { kSelection, kSelectionWithBorder, kTextSize, kTextColor, kStrokeWidth, kPaperSize,
       kScaleResiduum, kScaleOutlier, kSymbols };

void SetSelection(const char* value)
{
    std::vector<int> ids;
    // `strtok` cuts up the text it reads, hence the copy. It also keeps its position between
    // calls, so `PointNameIDX` must not use it as well.
    std::string names(value);
    for (char* tok = std::strtok(names.data(), " \t\r\n"); tok != nullptr; tok = std::strtok(nullptr, " \t\r\n"))
        ids.push_back(PointNameIDX(tok));
    FREE(gPlotParameters.Selection);
    gPlotParameters.Selection = nullptr;
    gPlotParameters.anzSelection = static_cast<int>(ids.size());
    // A value without names clears the selection: the count is 0 and the pointer stays null.
    if (!ids.empty()) {
        gPlotParameters.Selection = CallocOf<int>(ids.size());
        std::memcpy(gPlotParameters.Selection, ids.data(), ids.size() * sizeof(int));
    }
}

// An empty value keeps the setting; a float holds no value beyond FLT_MAX,
// and one that is not there ends the run like any other field that is no
// number.
void SetFloat(float* target, const char* value)
{
    double v;
    if (SettingsNumber(value, &v, FLT_MAX))
        *target = static_cast<float>(v);
}
}  // namespace

plotparameters gPlotParameters = kDefaults;

const char* const SetPlotParameters[] = {"Selection",  "SelectionWithBorder", "TextSize",
                                         "TextColor",  "StrokeWidth",         "PaperSize",
                                         "ScaleResiduum", "ScaleOutlier",     "Symbols",
                                         nullptr};

void SetPlotParameter(const char* line)
{
    std::string text(line);
    std::vector<char> key(text.size() + 2), value(text.size() + 2);
    if (!TestParameterSet(text.c_str(), key.data(), key.size(), value.data(), value.size()))
        return;
    switch (isKeyword(key.data(), SetPlotParameters)) {
    case kSelection:
        SetSelection(value.data());
        break;
    case kSelectionWithBorder:
        gPlotParameters.isSelectionWithBorder = TestBoolean(value.data());
        break;
    case kTextSize:
        SettingsCount(value.data(), &gPlotParameters.TextSize);
        break;
    case kTextColor:
        SettingsCount(value.data(), &gPlotParameters.TextColor);
        break;
    case kStrokeWidth:
        SetFloat(&gPlotParameters.StrokeWidth, value.data());
        break;
    case kScaleResiduum:
        SetFloat(&gPlotParameters.ScaleResiduum, value.data());
        break;
    case kScaleOutlier:
        SetFloat(&gPlotParameters.ScaleOutlier, value.data());
        break;
    case kSymbols:
        gPlotParameters.isSymbols = TestBoolean(value.data());
        break;
    default:  // "PaperSize" and unknown keys
        break;
    }
}

void FreePlotParameters()
{
    // Freed first, because the defaults overwrite the pointer with null and the block could no
    // longer be reached.
    FREE(gPlotParameters.Selection);
    gPlotParameters = kDefaults;
}
