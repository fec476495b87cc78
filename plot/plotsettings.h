// The settings that choose and shape the 2D network plot before anything is
// drawn: the plot format `gPlotType` (option -P) and its keyword lists.
#pragma once

constexpr int kPlotHPGL = 1, kPlotSVG = 2, kPlotPS = 3, kPlotTOP50 = 4;

extern int gPlotType;
// Same order in both lists; index 0 is a placeholder that is never accepted.
extern const char* const keywPlotTyp[];
extern const char* const keywPlotTypAlternate[];
