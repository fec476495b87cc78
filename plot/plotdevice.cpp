// 2D plot device layer.
#include "plot/plotdevice.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <initializer_list>
#include <limits>

#include "model/plotsettings.h"
#include "plot/top50.h"

// Turns lines, circles, texts, polygons and symbols given in world coordinates into marks of the
// output format that `gPlotType` selects. A primitive transforms its coordinates to paper, drops
// the mark when `OnPaper` refuses them, widens the drawn box and only then writes to the stream in
// `gPlotPage`. Dashed lines and symbols are built from the simpler primitives and inherit these
// steps. Colour, text size and stroke width are shared page state: the setters store them and,
// where the format keeps such a state itself, pass the change on at once, so the stream must be
// set before they are used.
const char* const svgColor[kPlotColors] = {"#FF00FF", "#00C0C0", "#00FF00", "#FFFF00", "#FF0000", "#C0C000",
                                           "#000000", "#FFFFFF", "#C00000", "#0000FF", "#DDDACF", "#EAD692"};

namespace {
// Infinite limits of opposite sign make the box empty (lower above upper), and the first `Mark`
// replaces all four without a special case.
constexpr double kNoBox = std::numeric_limits<double>::infinity();
// The values are positional and follow the member order of `plotpage`; a member inserted there
// shifts everything behind it. Scale 1 and origin 0 leave x and y unchanged in `TransX` and
// `TransY`, and the dash length 0 makes `PlotLinieTyp` draw solid until a page is set up.
constexpr plotpage kStartPage = {nullptr, 1.0,   0.0,    0.0,    0.0,    0.0,    0.0,   0.0,  200.0,
                                 0.0,     10.0f, 4.0f,   0,      12,     1.0f,   false, false, kNoBox,
                                 kNoBox,  -kNoBox, -kNoBox};
// Ratio that shapes the triangle symbol; `PlotSymbol` derives both the height and the width from
// it.
constexpr double kTriangle = 1.73275;

// Text metrics in em. Advance widths of Helvetica for the printable ASCII
// characters in 1/1000 em (the Adobe metrics, which Arial and its substitutes
// share); quotes take the wider of their PostScript and Unicode glyphs.
constexpr short kHelvetica[95] = {
    278, 278, 355, 556, 556, 889, 667, 222, 333, 333, 389, 584, 278, 333, 278, 278,  // ' ' to '/'
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // '0' to '?'
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // '@' to 'O'
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // 'P' to '_'
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // '`' to 'o'
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584};      // 'p' to '~'
// Any other character: the widest glyphs of a Latin face (and of CJK) are one
// em wide.
constexpr double kWideGlyph = 1.0;
// Arial may be drawn in the viewer's own sans face: DejaVu Sans, the widest
// common one, runs up to a quarter wider than Helvetica on narrow glyphs.
constexpr double kSvgWidthReserve = 1.25;
// Ink above and below the baseline: accented capitals reach 0.95 em, the
// descenders 0.22 em.
constexpr double kAscent = 1.0, kDescent = 0.25;
// Ink past the advance width of the last glyph (the underscore), and to the
// left of the start: digits, signs and the point begin at least 0.02 em to
// the right of it in every common sans face, other glyphs ('j', 'J', '/',
// 'T', accented letters) up to 0.06 em to the left.
constexpr double kRightInk = 0.05, kNumberStart = 0.02, kLeftInk = 0.06;

bool Is(int type) { return gPlotType == type; }
FILE* fp() { return gPlotPage.FP; }

// The colour text of an index; an index outside the table (the text colour
// of the settings takes any integer) is drawn black.
const char* ColorText(int index) { return svgColor[index >= 0 && index < kPlotColors ? index : 6]; }
const char* Current() { return ColorText(gPlotPage.color); }
// Cuts towards zero, so 12.9 becomes 12 and -12.9 becomes -12. The cast needs a value within int
// range, which is why the primitives call `OnPaper` first.
int HP(double v) { return static_cast<int>(v); }

// Start tag lines of a group or rectangle: a class or the inline style.
void SVGBlockStyle(const char* indent)
{
    // The class form carries just the colour index, two digits wide (index 9 gives lt09); stroke
    // width and fill are then not written here. Both forms end with the closing quote of their
    // attribute, so the caller can go on with further attributes or close the tag.
    if (gPlotPage.isPlotType) {
        std::fprintf(fp(), "%sclass=\"lt%02d\"\n", indent, gPlotPage.color);
        return;
    }
    std::fprintf(fp(), "%sstyle=\"stroke:%s;\n", indent, Current());
    std::fprintf(fp(), "%sstroke-width:%f;\n", indent, gPlotPage.StrokeWidth);
    std::fprintf(fp(), "%sstroke-opacity:1;\n", indent);
    std::fprintf(fp(), "%sstroke-linejoin:round;\n", indent);
    std::fprintf(fp(), "%sstroke-miterlimit:10;\n", indent);
    std::fprintf(fp(), "%sstroke-linecap:butt;\n", indent);
    std::fprintf(fp(), "%sfill:%s;\n", indent, Current());
    std::fprintf(fp(), "%sfill-opacity:1\"\n", indent);
}

// True when a multi-byte UTF-8 sequence starts at s, with its length in *len; the bytes C3 A4 give
// 2. On false *len is left untouched, so a caller that uses it regardless must preset it, as
// `PlotTextWidth` does with 1.
bool Utf8Sequence(const unsigned char* s, std::size_t* len)
{
    const unsigned char c = s[0];
    std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0)
        return false;
    // The terminating zero is not a continuation byte, so a sequence cut off by the end of the
    // text stops here and nothing behind the end is read.
    for (std::size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80)
            return false;
    *len = n;
    return true;
}

// The comparison is negated on purpose: a NaN compares false with everything, so it is refused
// together with infinities and values beyond the limit.
bool OnPaper(std::initializer_list<double> values)
{
    for (double v : values)
        if (!(std::fabs(v) <= kPaperLimit))
            return false;
    return true;
}

// Takes paper coordinates, after the transform, and can only widen the box. `DeclaredPage` sizes
// the page from it, so a mark written without this step may be cut off.
void Mark(double x, double y)
{
    gPlotPage.DrawnX0 = std::min(gPlotPage.DrawnX0, x);
    gPlotPage.DrawnX1 = std::max(gPlotPage.DrawnX1, x);
    gPlotPage.DrawnY0 = std::min(gPlotPage.DrawnY0, y);
    gPlotPage.DrawnY1 = std::max(gPlotPage.DrawnY1, y);
}

// Two opposite corners are enough, since `Mark` treats x and y separately. The half extents must
// not be negative.
void MarkBox(double x, double y, double halfWidth, double halfHeight)
{
    Mark(x - halfWidth, y - halfHeight);
    Mark(x + halfWidth, y + halfHeight);
}

// A stroked line with butt ends: the four corners of its band.
void MarkLine(double X1, double Y1, double X2, double Y2)
{
    // A stroke reaches half its width to either side of the axis. For a line from (0, 0) to (10,
    // 0) of width 2, half is 1, the normal is (0, 1) and the box runs from y -1 to y 1.
    const double half = 0.5 * std::fabs(gPlotPage.StrokeWidth);
    const double L = std::hypot(X2 - X1, Y2 - Y1);
    // A line without length has no direction, and the normal below would divide by zero; a square
    // of the stroke width stands for it.
    if (!(L > 0.0)) {
        MarkBox(X1, Y1, half, half);
        return;
    }
    const double nx = -(Y2 - Y1) / L * half, ny = (X2 - X1) / L * half;
    Mark(X1 + nx, Y1 + ny);
    Mark(X1 - nx, Y1 - ny);
    Mark(X2 + nx, Y2 + ny);
    Mark(X2 - nx, Y2 - ny);
}

// A text as it is shown from its anchor (X, Y) at a text size, the outlines
// of its glyphs stroked with a width.
void MarkText(double X, double Y, const char* shown, int size, double strokeWidth)
{
    // The magnitude is taken because a negative text size would swap the sides of the box.
    const double em = std::abs(size);
    const double pad = 0.5 * std::fabs(strokeWidth);
    const unsigned char first = static_cast<unsigned char>(shown[0]);
    const bool number = (first >= '0' && first <= '9') || first == '-' || first == '+' || first == '.';
    const double left = X + (number ? kNumberStart : -kLeftInk) * em - pad;
    const double right = X + PlotTextWidth(shown, size) + kRightInk * em + pad;
    const double up = kAscent * em + pad, down = kDescent * em + pad;
    // Paper y grows downwards in SVG and upwards in the other formats, so the ascent is subtracted
    // in one case and added in the other.
    Mark(left, Is(kPlotSVG) ? Y - up : Y - down);
    Mark(right, Is(kPlotSVG) ? Y + down : Y + up);
}
}  // namespace

plotpage gPlotPage = kStartPage;

// The stream pointer is dropped without being closed; closing stays with whoever opened it.
void PlotResetPage() { gPlotPage = kStartPage; }

// Colour, scale and the other settings stay. `PlotStart` calls this before the first mark, so that
// the box holds the marks of the new page alone.
void PlotResetDrawn()
{
    gPlotPage.DrawnX0 = kStartPage.DrawnX0;
    gPlotPage.DrawnY0 = kStartPage.DrawnY0;
    gPlotPage.DrawnX1 = kStartPage.DrawnX1;
    gPlotPage.DrawnY1 = kStartPage.DrawnY1;
}

// TOP50 receives world coordinates unchanged, because its own functions take them that way. For
// the others, DX = 100 and MASSTAB = 2 put x = 150 at paper 100.
double TransX(double x) { return Is(kPlotTOP50) ? x : (x - gPlotPage.DX) * gPlotPage.MASSTAB; }
double TransY(double y) { return Is(kPlotTOP50) ? y : (y - gPlotPage.DY) * gPlotPage.MASSTAB; }
// The SVG version of `TransY`, counted from the top edge downwards, with a top margin of RADIUS *
// gPlotRand. With YMAX = 500, RADIUS = 2, gPlotRand = 10 and MASSTAB = 3, y = 500 lands at 60 and
// y = 490 at 90.
double TransY2(double y)
{
    return Is(kPlotTOP50) ? y : (gPlotPage.RADIUS * gPlotPage.gPlotRand + gPlotPage.YMAX - y) * gPlotPage.MASSTAB;
}
// For lengths such as a radius: scaled, but without the shift of the origin.
double TransStr(double d) { return Is(kPlotTOP50) ? d : d * gPlotPage.MASSTAB; }
// Undoes `TransX`, as `InvTransY2` undoes `TransY2`; a change to one of a pair needs the same
// change in the other. `SVGHeader` uses them to hand paper corners to `PlotRechteck`, which
// transforms them back. MASSTAB must not be 0.
double InvTransX(double u) { return Is(kPlotTOP50) ? u : u / gPlotPage.MASSTAB + gPlotPage.DX; }
double InvTransY2(double v)
{
    return Is(kPlotTOP50) ? v : gPlotPage.RADIUS * gPlotPage.gPlotRand + gPlotPage.YMAX - v / gPlotPage.MASSTAB;
}

// Works byte by byte, except that a recognised UTF-8 sequence is taken whole. Quotes are replaced
// just for attributes, where they could end the value; in text content they pass through.
std::string SVGEscape(const char* text, bool attribute)
{
    std::string r;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != 0) {
        const unsigned char c = *s;
        std::size_t len;
        char buf[16];
        if (c == '&')
            r += "&amp;";
        else if (c == '<')
            r += "&lt;";
        else if (c == '>')
            r += "&gt;";
        else if (attribute && c == '"')
            r += "&quot;";
        else if (attribute && c == '\'')
            r += "&apos;";
        else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
            ;  // XML has no representation of the other control bytes
        else if (c >= 0x80 && Utf8Sequence(s, &len)) {
            // The sequence is copied as it stands and skipped in one go; the `continue` avoids the
            // single-byte step at the loop end, which would drop a byte of the next character.
            r.append(reinterpret_cast<const char*>(s), len);
            s += len;
            continue;
        } else if (c >= 0x80) {
            // A byte that is no UTF-8 is a Latin-1 character of the input.
            std::snprintf(buf, sizeof buf, "&#x%02X;", c);
            // Latin-1 codes equal the first 256 Unicode code points, so the byte value can serve
            // directly as the number of the character reference.
            r += buf;
        } else
            r += static_cast<char>(c);
        ++s;
    }
    return r;
}

// Parentheses delimit a PostScript string and the backslash is its escape character, so each of
// the three gets a backslash in front; P(1) becomes P\(1\).
std::string PSEscape(const char* text)
{
    std::string r;
    for (const char* s = text; *s != 0; ++s) {
        if (*s == '\\' || *s == '(' || *s == ')')
            r += '\\';
        r += *s;
    }
    return r;
}

// Sums the advances in em and scales by the size at the end. "10" at size 12 gives 2 * 0.556 * 12
// = 13.34, and in SVG, with the reserve, 16.68.
double PlotTextWidth(const char* text, int size)
{
    const bool svg = Is(kPlotSVG);
    double units = 0.0;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s != 0) {
        std::size_t len = 1;
        if (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r') {
            // SVG shows a run of white space as one blank at most.
            units += kHelvetica[0] / 1000.0;
            if (svg)
                while (s[len] == ' ' || s[len] == '\t' || s[len] == '\n' || s[len] == '\r')
                    ++len;
        } else if (*s < 0x20) {
            units += kHelvetica[0] / 1000.0;  // no glyph, or the blank of the font's gap
        } else if (*s < 0x7F) {
            // The table starts at the blank (0x20) and ends at '~' (0x7E), which the conditions
            // around this line guarantee.
            units += kHelvetica[*s - 0x20] / 1000.0;
        } else {
            units += kWideGlyph;
            // SVG shows a UTF-8 sequence as one character, PostScript each byte.
            if (svg)
                Utf8Sequence(s, &len);
        }
        s += len;
    }
    return units * std::abs(size) * (svg ? kSvgWidthReserve : 1.0);
}

// The new index is stored before anything is written. SVG has no branch here, because its elements
// take the colour from the page state when they are written.
void PlotSetColor(int index)
{
    if (index == gPlotPage.color)
        return;
    gPlotPage.color = index;
    if (Is(kPlotHPGL)) {
        std::fprintf(fp(), "SP%d;", index);
    } else if (Is(kPlotPS)) {
        char r[3] = "", g[3] = "", b[3] = "";
        // Splits "#RRGGBB" into three pairs of hex digits, each buffer holding two digits and the
        // end zero. "#00C0C0" gives 0, 192 and 192, hence 0, 0.753 and 0.753 for PostScript.
        std::sscanf(ColorText(index), "#%2s%2s%2s", r, g, b);
        unsigned ir = 0, ig = 0, ib = 0;
        std::sscanf(r, "%X", &ir);
        std::sscanf(g, "%X", &ig);
        std::sscanf(b, "%X", &ib);
        PlotSetRGBColor(static_cast<float>(ir / 255.0), static_cast<float>(ig / 255.0),
                        static_cast<float>(ib / 255.0));
    } else if (Is(kPlotTOP50)) {
        SetColorTOP50(index);
    }
}

// Does not touch the colour index of the page. After a direct call, `PlotSetColor` with the index
// already current returns early and does not bring the indexed colour back.
void PlotSetRGBColor(float r, float g, float b)
{
    if (Is(kPlotPS))
        std::fprintf(fp(), "%f %f %f C\n", r, g, b);
}

// PostScript and SVG need no output here; `Plottext` writes the size along with each text.
void PlotSetTextSize(int n)
{
    gPlotPage.TextSize = n;
    if (Is(kPlotTOP50))
        SetTextSizeTOP50(n);
}

void PlotSetStrokeWidth(float w)
{
    // A width the settings read beyond float range keeps the current one.
    if (w == gPlotPage.StrokeWidth || !std::isfinite(w))
        return;
    // SVG elements read the stored width when they are written. TOP50 takes whole numbers, so a
    // width of 0.1 reaches it as 0.
    gPlotPage.StrokeWidth = w;
    if (Is(kPlotPS))
        std::fprintf(fp(), "%f W\n", w);
    else if (Is(kPlotTOP50))
        SetSizeTOP50(static_cast<int>(w));
}

double GetSymSize() { return gPlotPage.RADIUS; }
int PlotGetColor() { return gPlotPage.color; }
int PlotGetTextSize() { return gPlotPage.TextSize; }
float PlotGetStrokeWidth() { return gPlotPage.StrokeWidth; }

void PlotLinie(double x1, double y1, double x2, double y2)
{
    const double X1 = TransX(x1), X2 = TransX(x2);
    const double Y1 = Is(kPlotSVG) ? TransY2(y1) : TransY(y1), Y2 = Is(kPlotSVG) ? TransY2(y2) : TransY(y2);
    // Both ends are tested before anything is marked or written: a line with one bad end is left
    // out whole, not clipped.
    if (!OnPaper({X1, Y1, X2, Y2}))
        return;
    MarkLine(X1, Y1, X2, Y2);
    if (Is(kPlotHPGL)) {
        std::fprintf(fp(), "PU%d,%d;", HP(X1), HP(Y1));
        std::fprintf(fp(), "PD%d,%d;\n", HP(X2), HP(Y2));
    } else if (Is(kPlotPS)) {
        std::fprintf(fp(), "%lf %lf m ", X1, Y1);
        std::fprintf(fp(), "%lf %lf L S\n", X2, Y2);
    } else if (Is(kPlotSVG)) {
        std::fprintf(fp(), "<line \n  style=\"stroke:%s;\n", Current());
        std::fprintf(fp(), "          stroke-width:%f;\n\"\n", gPlotPage.StrokeWidth);
        std::fprintf(fp(), "  x1=\"%lf\"\n  y1=\"%lf\"\n", X1, Y1);
        std::fprintf(fp(), "  x2=\"%lf\"\n  y2=\"%lf\"\n/>\n", X2, Y2);
    } else if (Is(kPlotTOP50)) {
        PlotLineTOP50(fp(), x1, y1, x2, y2);
    }
}

void PlotLinieTyp(double x1, double y1, double x2, double y2, int type)
{
    const double dx = x2 - x1, dy = y2 - y1;
    const double L = std::hypot(dx, dy);
    const double w = gPlotPage.SchraffWeite;
    // A dash that is no length, or so short that the line would become
    // millions of dashes, leaves the line solid.
    if (type == 1 || !(w > 0.0) || !std::isfinite(w) || L / (2.0 * w) > kMaxDashes) {
        PlotLinie(x1, y1, x2, y2);
        return;
    }
    // Without a length there is no direction to step in, and the division below would be by zero.
    if (L == 0.0)
        return;
    // (ux, uy) is one dash along the line; each round of the loop moves on by two of them, one
    // dash and one gap.
    const double ux = dx * w / L, uy = dy * w / L;
    const double s = std::hypot(ux, uy);
    double px = x1, py = y1;
    // A dash is started wherever its beginning lies before the end of the line, and it keeps its
    // full length: with L = 12 and w = 5 the dashes cover 0 to 5 and 10 to 15.
    for (double t = 0.0; L > t; t += 2.0 * s) {
        PlotLinie(px, py, px + ux, py + uy);
        px += 2.0 * ux;
        py += 2.0 * uy;
    }
}

void PlotKreis(double x, double y, double r)
{
    const double X = TransX(x), Y = Is(kPlotSVG) ? TransY2(y) : TransY(y), Rp = TransStr(r);
    if (!OnPaper({X, Y, Rp}))
        return;
    // The stroke lies half inside and half outside the radius, so the outer edge counts for the
    // box.
    const double reach = std::fabs(Rp) + 0.5 * std::fabs(gPlotPage.StrokeWidth);
    MarkBox(X, Y, reach, reach);
    if (Is(kPlotHPGL)) {
        std::fprintf(fp(), "PU%d,%d;PD;", HP(X), HP(Y));
        std::fprintf(fp(), "CI%d;\n", HP(Rp));
    } else if (Is(kPlotPS)) {
        std::fprintf(fp(), "%lf %lf %lf C4\n", X, Y, Rp);
    } else if (Is(kPlotSVG)) {
        std::fprintf(fp(), "<ellipse\n style=\"stroke:%s;\n", Current());
        std::fprintf(fp(), "    stroke-width:%f;\n    stroke-opacity:1;\n    fill-opacity:0\"\n",
                     gPlotPage.StrokeWidth);
        std::fprintf(fp(), "    cx=\"%lf\"\n    cy=\"%lf\"\n", X, Y);
        std::fprintf(fp(), "    rx=\"%lf\"\n    ry=\"%lf\"\n    />\n", Rp, Rp);
    } else if (Is(kPlotTOP50)) {
        PlotKreisTOP50(fp(), x, y, r);
    }
}

void Plottext(double x, double y, const char* text)
{
    const double X = TransX(x), Y = Is(kPlotSVG) ? TransY2(y) : TransY(y);
    if (!OnPaper({X, Y}))
        return;
    // SVG does not show leading blanks, so they are neither measured nor written there; otherwise
    // the estimated box would reach too far right.
    const char* shown = text;
    if (Is(kPlotSVG))
        while (*shown == ' ')
            ++shown;
    // Only SVG strokes the outlines of the glyphs.
    MarkText(X, Y, shown, gPlotPage.TextSize, Is(kPlotSVG) ? gPlotPage.StrokeWidth : 0.0);
    if (Is(kPlotHPGL)) {
        std::fprintf(fp(), "PU%d,%d;PD;", HP(X), HP(Y));
        std::fprintf(fp(), "LB%s\x03\n", text);
    } else if (Is(kPlotPS)) {
        std::fprintf(fp(), "%lf %lf m %d F0 (%s) Z S\n", X, Y, gPlotPage.TextSize, PSEscape(text).c_str());
    } else if (Is(kPlotSVG)) {
        std::fprintf(fp(), "<text\n  style=\"stroke:%s;\n", Current());
        std::fprintf(fp(), "     stroke-width:%f;\n     stroke-opacity:1;\n", gPlotPage.StrokeWidth);
        std::fprintf(fp(), "     font-size:%d;\n     font-family:Arial;\n", gPlotPage.TextSize);
        std::fprintf(fp(), "     fill:%s;\n     fill-opacity:1\"\n", Current());
        std::fprintf(fp(), "  x=\"%lf\"\n  y=\"%lf\"\n", X, Y);
        std::fprintf(fp(), ">%s</text>\n", SVGEscape(shown, false).c_str());
    } else if (Is(kPlotTOP50)) {
        PlotTextTOP50(fp(), x, y, text);
    }
}

// Old values are put back through the setters, not by assignment, because the stream has to follow
// the page state; otherwise later marks would come out in the attributes of this text.
void PlotTextWAttr(double x, double y, const char* text, int color, int size, float width)
{
    const int oldColor = gPlotPage.color, oldSize = gPlotPage.TextSize;
    const float oldWidth = gPlotPage.StrokeWidth;
    PlotSetColor(color);
    PlotSetTextSize(size);
    PlotSetStrokeWidth(width);
    Plottext(x, y, text);
    PlotSetColor(oldColor);
    PlotSetTextSize(oldSize);
    PlotSetStrokeWidth(oldWidth);
}

void PlotText(double x, double y, const char* text)
{
    PlotTextWAttr(x, y, text, gPlotParameters.TextColor, gPlotParameters.TextSize, gPlotParameters.StrokeWidth);
}

void PlotPolygon(int n, const double* xs, const double* ys)
{
    // HP-GL and TOP50 get no filled areas. The test of n also protects the access to the first
    // corner below.
    if (n <= 0 || !(Is(kPlotPS) || Is(kPlotSVG)))
        return;
    // All corners are tested before the first is marked, so one bad corner drops the polygon
    // without leaving a trace in the box or half a path in the file.
    for (int i = 0; i < n; ++i)
        if (!OnPaper({TransX(xs[i]), Is(kPlotSVG) ? TransY2(ys[i]) : TransY(ys[i])}))
            return;
    // Filled without an outline in both formats.
    for (int i = 0; i < n; ++i)
        Mark(TransX(xs[i]), Is(kPlotSVG) ? TransY2(ys[i]) : TransY(ys[i]));
    // PostScript fills with the colour current at the call, while SVG switches to colour 1 at
    // opacity 0.3 and restores the old state afterwards.
    if (Is(kPlotPS)) {
        std::fprintf(fp(), "N %lf %lf m ", TransX(xs[0]), TransY(ys[0]));
        for (int i = 1; i < n; ++i)
            std::fprintf(fp(), "%lf %lf L ", TransX(xs[i]), TransY(ys[i]));
        std::fprintf(fp(), "F\n");
    } else {
        const int oldColor = gPlotPage.color;
        const float oldWidth = gPlotPage.StrokeWidth;
        PlotSetColor(1);
        PlotSetStrokeWidth(0.0f);
        std::fprintf(fp(), "<polygon\n  style=\"stroke:%s;\n  stroke-width:%f;\n", Current(),
                     gPlotPage.StrokeWidth);
        std::fprintf(fp(), "  stroke-opacity:1;\n  fill:%s;\n  fill-opacity:0.3\"\n  points=\" ", Current());
        for (int i = 0; i < n; ++i)
            std::fprintf(fp(), "%lf,%lf ", TransX(xs[i]), TransY2(ys[i]));
        std::fprintf(fp(), "\n\"\n/>\n");
        PlotSetColor(oldColor);
        PlotSetStrokeWidth(oldWidth);
    }
}

void PlotEllipse(double x, double y, double a, double b, double angle)
{
    if (!Is(kPlotSVG))
        return;
    const double X = TransX(x), Y = TransY2(y), A = a * gPlotPage.MASSTAB, B = b * gPlotPage.MASSTAB;
    // The angle arrives in radians; SVG's rotate() takes degrees.
    const double degrees = angle * 180.0 / M_PI;
    if (!OnPaper({X, Y, A, B}) || !std::isfinite(degrees))
        return;
    // rotate() turns the axis a from the paper x axis towards y (down); the
    // box of the turned ellipse, drawn without an outline.
    const double c = std::cos(angle), s = std::sin(angle);
    // Half extents of a turned ellipse. A = 2, B = 1 and a quarter turn give 1 across and 2 up and
    // down, as the long axis then stands upright.
    MarkBox(X, Y, std::hypot(A * c, B * s), std::hypot(A * s, B * c));
    const int oldColor = gPlotPage.color;
    const float oldWidth = gPlotPage.StrokeWidth;
    PlotSetColor(1);
    PlotSetStrokeWidth(0.0f);
    // The ellipse is drawn around (0, 0) inside a rotation inside a translation, so it turns about
    // its own centre. With the groups nested the other way round, its position would be turned
    // about the page origin.
    std::fprintf(fp(), "<g transform=\"translate(%lf,%lf)\">\n", X, Y);
    std::fprintf(fp(), "  <g transform=\"rotate(%lf)\">\n", degrees);
    std::fprintf(fp(), "    <g\n       style=\"stroke:%s;\n         stroke-width:%f;\n", Current(),
                 gPlotPage.StrokeWidth);
    std::fprintf(fp(), "         stroke-opacity:1;\n         fill:%s;\n         fill-opacity:0.3\">\n",
                 Current());
    std::fprintf(fp(), "       <ellipse\n         cx=\"%lf\"\n         cy=\"%lf\"\n", 0.0, 0.0);
    std::fprintf(fp(), "         rx=\"%lf\"\n         ry=\"%lf\"\n       />\n", A, B);
    std::fprintf(fp(), "    </g>\n  </g>\n</g>\n");
    PlotSetColor(oldColor);
    PlotSetStrokeWidth(oldWidth);
}

// (x1, y1) must be the corner at the top left of the paper, with the smaller x and the greater
// world y, because width and height are written as plain differences and SVG allows no negative
// ones.
void PlotRechteck(double x1, double y1, double x2, double y2)
{
    if (!Is(kPlotSVG))
        return;
    const double X1 = TransX(x1), Y1 = TransY2(y1), X2 = TransX(x2), Y2 = TransY2(y2);
    if (!OnPaper({X1, Y1, X2, Y2}))
        return;
    Mark(X1, Y1);
    Mark(X2, Y2);
    const int oldColor = gPlotPage.color;
    PlotSetColor(10);
    std::fprintf(fp(), "<rect\n");
    SVGBlockStyle("  ");
    std::fprintf(fp(), "  x=\"%lf\"\n  y=\"%lf\"\n", X1, Y1);
    std::fprintf(fp(), "  width=\"%lf\"\n  height=\"%lf\"\n/>\n", X2 - X1, Y2 - Y1);
    PlotSetColor(oldColor);
}

void PlotSymbol(double x, double y, int kind, const char* name, int id)
{
    const double R = gPlotPage.RADIUS;
    // Tested before the group is opened, so a point off the paper leaves no empty group behind.
    // The circle, the lines and the name test their own coordinates again.
    if (!OnPaper({TransX(x), Is(kPlotSVG) ? TransY2(y) : TransY(y)}))
        return;
    if (Is(kPlotSVG)) {
        std::fprintf(fp(), "<g id=\"pkt-%05d\"", id);
        if (gPlotPage.gisPlotClickable) {
            std::fprintf(fp(), "\n   onmouseover=\"foo=evt.getTarget();showme(foo);\"\n");
            std::fprintf(fp(), "   onmouseout=\"foo=evt.getTarget();showmeout(foo);\"\n");
            // The name goes into a quoted script string inside an attribute.
            std::string js;
            // Two layers of escaping, and their order matters. The script's backslashes go in
            // first, then `SVGEscape` protects the attribute; the XML reader undoes the outer
            // layer before the script sees the text. For O'B the script receives O\'B, which it
            // reads as the plain name.
            for (const char* s = name; *s != 0; ++s) {
                if (*s == '\\' || *s == '\'')
                    js += '\\';
                js += *s;
            }
            std::fprintf(fp(), "   onclick=\"showmeclick('%s');\"", SVGEscape(js.c_str(), true).c_str());
        }
        std::fprintf(fp(), ">\n");
        gPlotPage.isPlotType = false;
    }
    // Kind 1 is a circle, kind 2 a triangle; with other values the name alone is drawn.
    if (kind == 1) {
        PlotKreis(x, y, R);
    } else if (kind == 2) {
        const double k = kTriangle;
        // With R = 1 the apex lies 1.733 above the point, the base 0.866 below it and the lower
        // corners 1.501 to either side: a nearly equilateral triangle with the point at its
        // centroid.
        const double ax = x, ay = y + k * R;
        const double lx = x - 0.5 * k * k * R, rx = x + 0.5 * k * k * R, by = y - 0.5 * k * R;
        PlotLinie(lx, by, ax, ay);
        PlotLinie(ax, ay, rx, by);
        PlotLinie(rx, by, lx, by);
    }
    PlotText(x + 0.5 * R, y + 0.5 * R, name);
    if (Is(kPlotSVG)) {
        std::fprintf(fp(), "</g>\n");
        // With the flag set, `SVGBlockStyle` writes a class instead of an inline style for the
        // groups and rectangles that follow.
        gPlotPage.isPlotType = true;
    }
}

// In SVG this opens an element that `PlotEndGroup` must close, so the calls have to be paired and
// properly nested. In PostScript the group is just a comment.
void PlotStartGroup(const char* format, ...)
{
    if (!Is(kPlotSVG) && !Is(kPlotPS))
        return;
    char name[256];
    va_list ap;
    va_start(ap, format);
    // The buffer bounds the name: anything beyond 255 characters is cut off.
    std::vsnprintf(name, sizeof name, format, ap);
    va_end(ap);
    if (Is(kPlotSVG)) {
        std::fprintf(fp(), "<!-- %s -->\n<g ", name);
        SVGBlockStyle("  ");
        std::fprintf(fp(), ">\n");
    } else {
        std::fprintf(fp(), "%%\n%% %s\n%%\n", name);
    }
}

void PlotEndGroup()
{
    if (Is(kPlotSVG))
        std::fprintf(fp(), "</g>\n");
}

// Writes the hidden text block of a point, and only in clickable SVG plots. The id has the same
// five-digit form as the group id in `PlotSymbol`.
void PlotInfo(const char*, int id, double x, double y, char* const* lines, int n)
{
    if (!Is(kPlotSVG) || !gPlotPage.gisPlotClickable)
        return;
    std::fprintf(fp(), "<g id=\"info-%05d\" class=\"hiddentext\" >\n", id);
    for (int i = 0; i < n; ++i) {
        // Lines start 1.5 radii right of the point and follow each other 2 radii apart downwards.
        // The position depends on the index, so a null entry leaves its line blank instead of
        // moving the later ones up.
        const double X = TransX(x + 1.5 * gPlotPage.RADIUS), Y = TransY2(y - 2 * i * gPlotPage.RADIUS);
        if (lines[i] == nullptr || !OnPaper({X, Y}))
            continue;
        // Shown on demand in the unstroked 12 pixels of the class "visibletext".
        MarkText(X, Y, lines[i], 12, 0.0);
        std::fprintf(fp(), "<text\n  x=\"%lf\"\n", X);
        std::fprintf(fp(), "  y=\"%lf\"\n>\n%s\n</text>\n", Y, SVGEscape(lines[i], false).c_str());
    }
    std::fprintf(fp(), "</g>\n");
}
