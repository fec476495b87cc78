// The 2D plot device layer: one picture written in four formats (HP-GL, SVG,
// Encapsulated PostScript and the TOP50 overlay) through the colour table
// `svgColor`, the page state `gPlotPage`, the world-to-paper transforms and
// the drawing primitives.
//
// Owns `svgColor` and `gPlotPage`. Invariant: colour, text size and stroke
// width are written to the stream only when they change, and every text that
// reaches a file is escaped for that file's syntax, so no point name can break
// the markup of an SVG or the strings of a PostScript file. A mark is written
// only when all its paper coordinates are finite and within `kPaperLimit`
// (so no file holds nan, inf or a clipped integer), and every written mark
// lies inside the drawn box of the page, texts by the estimate of
// `PlotTextWidth`.
#pragma once

#include <cstdio>
#include <string>

constexpr int kPlotColors = 12;
extern const char* const svgColor[kPlotColors];

struct plotpage {
    FILE* FP;               // the plot stream, null outside a plot
    double MASSTAB;         // paper units per world unit
    double DX, DY;          // world position of the paper origin
    double XMIN, YMIN, XMAX, YMAX;
    double RADIUS;          // symbol radius, world units
    double SchraffWeite;    // dash length, world units
    float gPlotRand;        // top margin of SVG and legend room, in radii
    float gPlotTicsLenght;  // axis tick room, in radii
    int color;
    int TextSize;
    float StrokeWidth;
    bool isPlotType;        // SVG class styling instead of inline style
    bool gisPlotClickable;  // SVG clickable mode
    // Paper box of every mark written since the page was set up (SVG y
    // down, the other formats y up); empty while DrawnX0 > DrawnX1.
    double DrawnX0, DrawnY0, DrawnX1, DrawnY1;
};
extern plotpage gPlotPage;

// Back to the start values (the stream forgotten).
void PlotResetPage();
// Empties the drawn box.
void PlotResetDrawn();

// No paper coordinate of a written mark lies farther from the origin: the
// pages are declared in integers, and HP-GL writes every position as one.
constexpr double kPaperLimit = 1e9;

double TransX(double x);
double TransY(double y);
double TransY2(double y);
double TransStr(double d);
double InvTransX(double u);
double InvTransY2(double v);

void PlotSetColor(int index);
void PlotSetRGBColor(float r, float g, float b);
void PlotSetTextSize(int n);
void PlotSetStrokeWidth(float w);
double GetSymSize();
int PlotGetColor();
int PlotGetTextSize();
float PlotGetStrokeWidth();

// Texts in the syntax of one format: SVG text content (attribute: also both
// quotes), PostScript string contents.
std::string SVGEscape(const char* text, bool attribute);
std::string PSEscape(const char* text);

// Paper width a text takes at a text size in the format in use: the advance
// widths of Helvetica, the PostScript font of the plots and the metrics of
// Arial; SVG leaves the face to the viewer, so its widths keep a reserve.
double PlotTextWidth(const char* text, int size);

// A dashed line is drawn solid from this many dashes on.
constexpr double kMaxDashes = 1e6;

void PlotLinie(double x1, double y1, double x2, double y2);
void PlotLinieTyp(double x1, double y1, double x2, double y2, int type);
void PlotKreis(double x, double y, double r);
void Plottext(double x, double y, const char* text);
void PlotTextWAttr(double x, double y, const char* text, int color, int size, float width);
void PlotText(double x, double y, const char* text);
void PlotPolygon(int n, const double* xs, const double* ys);
void PlotEllipse(double x, double y, double a, double b, double angle);
void PlotRechteck(double x1, double y1, double x2, double y2);
void PlotSymbol(double x, double y, int kind, const char* name, int id);
void PlotStartGroup(const char* format, ...) __attribute__((format(printf, 1, 2)));
void PlotEndGroup();
void PlotInfo(const char* tag, int id, double x, double y, char* const* lines, int n);
