// PostScript prolog and SVG definitions.
#include "plot/plotprolog.h"

#include <cstdio>

#include "plot/plotdevice.h"

namespace {
// These names run on the PostScript stack, and case matters. M strokes the pending path before it
// moves, while m only moves. O and Q take three RGB values beneath their points, o and q one gray
// level. X draws a plus from its left end: size 10 at (0,0) gives a line to (10,0), then one from
// (5,-5) to (5,5).
const char* const kLetters[] = {
    "/A /setgray load def",
    "/B /setdash load def",
    "/C /setrgbcolor load def",
    "/D /rlineto load def",
    "/E {dup stringwidth pop} bind def",
    "/F /fill load def",
    "/G /rmoveto load def",
    "/L /lineto load def",
    "/M {stroke moveto} bind def",
    "/m {moveto} bind def",
    "/N /newpath load def",
    "/O {M {D} repeat P V C F U S} def",
    "/o {M {D} repeat P V A F U S} def",
    "/P /closepath load def",
    "/Q {M {D} repeat P V C F U N} def",
    "/q {M {D} repeat P V A F U N} def",
    "/t {M {D} repeat P S} def",
    "/R /rotate load def",
    "/S /stroke load def",
    "/T /translate load def",
    "/U /grestore load def",
    "/V /gsave load def",
    "/W /setlinewidth load def",
    "/X {M dup 0 D dup -0.5 mul dup G 0 exch D S} bind def",
    "/Y {findfont exch scalefont setfont} bind def",
    "/Z /show load def",
};

struct Family {
    char letter;
    const char* body;
};
// Most bodies start at a corner, not the centre: D with size s runs from its bottom tip through
// (s,s), (0,2s) and (-s,s), and S from its lower left. E and H translate to their centre first and
// pop the size left on the stack.
const Family kFamilies[] = {
    {'A', "0 exch M 0 D D D D D 0 D"},
    {'C', "0 360 arc"},
    {'D', "M 5 {dup} repeat D neg exch D neg exch neg D"},
    {'R', "M dup 0 D exch 0 exch D neg 0 D"},
    {'S', "M dup dup 0 D 0 exch D neg 0 D"},
    {'T', "M dup 0 D dup -0.5 mul exch 0.866025 mul D"},
    {'I', "M dup 0 D dup -0.5 mul exch -0.866025 mul D"},
    {'E', "V T dup 0 exch M 0.726542528 mul -72 R dup 0 D 4 {72 R dup 0 D -144 R dup 0 D} repeat pop"},
    {'H', "V T dup dup 0.5 mul exch 0.866025404 mul M 5 {-60 R dup 0 D} repeat pop"},
    {'P', "arc"},
};
// Painting variants 0 to 4: gray fill, gray fill and outline, RGB fill, RGB
// fill and outline, outline only; a circle needs no closepath.
const char* const kTails[] = {"V A F U N", "V A F U S", "V C F U N", "V C F U S", "S"};

// The position is the selector number, F0 for Helvetica and F12 for Symbol, so an entry inserted
// in the middle renumbers all later fonts.
const char* const kFonts[] = {
    "Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
    "Times-Italic", "Times-BoldItalic", "Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique",
    "Symbol", "AvantGarde-Book", "AvantGarde-BookOblique", "AvantGarde-Demi", "AvantGarde-DemiOblique",
    "Bookman-Demi", "Bookman-DemiItalic", "Bookman-Light", "Bookman-LightItalic", "Helvetica-Narrow",
    "Helvetica-Narrow-Bold", "Helvetica-Narrow-Oblique", "Helvetica-Narrow-BoldOblique",
    "NewCenturySchlbk-Roman", "NewCenturySchlbk-Italic", "NewCenturySchlbk-Bold",
    "NewCenturySchlbk-BoldItalic", "Palatino-Roman", "Palatino-Italic", "Palatino-Bold",
    "Palatino-BoldItalic", "ZapfChancery-MediumItalic",
};
}  // namespace

void PlotPostscriptProlog()
{
    FILE* out = gPlotPage.FP;
    // The dictionary is left open on return, so that the drawing that follows still finds these
    // names.
    std::fprintf(out, "%% Begin pslib header\n250 dict begin\n\n");
    for (const char* line : kLetters)
        std::fprintf(out, "%s\n", line);
    for (const Family& f : kFamilies) {
        // Star and hexagon draw inside their own gsave.
        const bool own = f.letter == 'E' || f.letter == 'H';
        // The second U undoes the translation and rotation of E and H.
        const char* close = f.letter == 'C' ? "" : "P ";
        // Filling consumes the path, so V and U keep a copy for S to stroke or N to discard. S1
        // becomes its body, then P V A F U S.
        for (int i = 0; i < 5; ++i)
            std::fprintf(out, "/%c%d {%s %s%s%s} bind def\n", f.letter, i, f.body, close, kTails[i],
                         own ? " U" : "");
    }
    // These paint a path the caller has already built, in the order of variants 0 to 3.
    std::fprintf(out, "/a {P V A F U N} def\n/b {P V A F U S} def\n/c {P V C F U N} def\n");
    std::fprintf(out, "/d {P V C F U S} def\n/p {P S} def\n");
    int n = 0;
    for (const char* font : kFonts)
        std::fprintf(out, "/F%d {/%s Y} bind def\n", n++, font);
    std::fprintf(out, "/#copies 1 def\n");
}

void SVGDefs()
{
    if (!gPlotPage.isPlotType)
        return;
    FILE* out = gPlotPage.FP;
    std::fprintf(out, "<defs> <style type=\"text/css\">\n  <![CDATA[\n");
    for (int i = 0; i < kPlotColors; ++i) {
        // A class rule outranks presentation attributes, so an element that must stay unfilled
        // needs an inline style.
        std::fprintf(out, ".lt%02d {\n  stroke:%s;\n  stroke-width:1;\n  stroke-opacity:1;\n", i, svgColor[i]);
        std::fprintf(out, "  stroke-linejoin:round;\n  stroke-miterlimit:10;\n  stroke-linecap:butt;\n");
        std::fprintf(out, "  fill:%s;\n  fill-opacity:1\n}\n", svgColor[i]);
    }
    std::fprintf(out, ".hiddentext {visibility:hidden;}\n.visibletext {visibility:visible;\n  fill:#000000;\n");
    std::fprintf(out, "  font-weight:normal;\n  font-family:'humanist531bt';\n  font-size:12;\n");
    std::fprintf(out, "  stroke:none;\n  stroke-width:0\n}\n  ]]>\n </style>\n</defs>\n");
}
