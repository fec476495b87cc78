// Page set-up of the 2D plot: the scale that fits the world extents onto the
// paper, the page state of the device layer, the file header of each format,
// the legend with its scale bar, the title block and the two labelled axes;
// and the file end of each format.
//
// Owns the page state it sets in the device layer and, between the two calls,
// the body of a PostScript or SVG plot, which is held in memory until the file
// end writes the header before it. Invariant: one plot per stream,
// `PlotStart` once before any drawing and `PlotEnde` once after it; the page
// an EPS declares (its BoundingBox) and the canvas of an SVG (width, height
// and, when it starts above or left of the origin, viewBox) hold the page of
// the layout and every mark written, labels included.
#pragma once

#include <cstdio>

// Bits of the flags of PlotStart.
constexpr int kPlotScaleLabels = 1, kPlotTitleBlock = 2, kPlotScaleBar = 4, kPlotAxes = 8;

// World extents (x horizontal, y vertical), the paper rectangle in paper
// units, the symbol radius as a fraction of the larger extent, the title, the
// world length of one legend unit with its label, the run header and flags.
void PlotStart(FILE* stream, double xmin, double ymin, double xmax, double ymax, double px0, double py0,
               double px1, double py1, double symbolsize, const char* title, double legendunit,
               const char* unitlabel, const char* header, int flags);
// Ticks and labels of one axis from lo on until end + room; returns the first
// position not drawn.
float PrintAxis(bool vertical, double lo, double hi, double end, double across, double room, double tick);
void PlotEnde();
