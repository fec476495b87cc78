// The PostScript prolog of the 2D plot (a dictionary of one-letter drawing
// procedures, ten families of marks and 34 font selectors) and the SVG
// definitions block with one CSS class per plot colour.
//
// Owns nothing. Invariant: the prolog is the same 119 lines in every
// PostScript plot; the definitions block is written only while SVG class
// styling is on.
#pragma once

void PlotPostscriptProlog();
void SVGDefs();
