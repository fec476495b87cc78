// The settings that choose and shape the 2D network plot before anything is
// drawn: the plot format `gPlotType` (option -P) with its keyword lists, and
// the `.Plot` settings record `gPlotParameters` with its keys. They are
// settings of the model like the other sections of the input: the options
// and the reader fill them, the listing and the XML export print them, the
// plot reads them.
//
// Invariant: `gPlotParameters.Selection` is null exactly when
// `anzSelection` is 0; a new "Selection" line replaces the whole list.
#pragma once

constexpr int kPlotHPGL = 1, kPlotSVG = 2, kPlotPS = 3, kPlotTOP50 = 4;

extern int gPlotType;
// Same order in both lists; index 0 is a placeholder that is never accepted.
extern const char* const keywPlotTyp[];
extern const char* const keywPlotTypAlternate[];

struct plotparameters {
    bool isSelectionWithBorder;
    int anzSelection;
    int* Selection;  // point ids (heap), in list order
    int TextSize;
    int TextColor;
    float StrokeWidth;
    bool isPaperSize;  // no key sets it: every plot uses the format's paper
    int PaperWidth;
    int PaperHeight;
    float ScaleResiduum;
    float ScaleOutlier;
    bool isSymbols;
};
extern plotparameters gPlotParameters;

extern const char* const SetPlotParameters[];

// Applies one key = value line of the .Plot section; unknown keys and lines
// that are no key = value line change nothing.
void SetPlotParameter(const char* line);
// Frees the point selection and restores the defaults.
void FreePlotParameters();
