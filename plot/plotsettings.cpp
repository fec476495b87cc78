// Plot settings.
#include "plot/plotsettings.h"

int gPlotType = kPlotHPGL;
// The index is the kPlot constant, 3 for postscript; nullptr ends the list.
const char* const keywPlotTyp[] = {"undefiend", "hpgl", "svg", "postscript", "TOP50", nullptr};
const char* const keywPlotTypAlternate[] = {"undefiend", "HPGL", "SVG", "ps", "top50", nullptr};
