// Plot page set-up, legend, axes and file end.
#include "plot/plotpage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "model/options.h"
#include "model/plotsettings.h"
#include "plot/plotdevice.h"
#include "plot/plotprolog.h"
#include "plot/top50.h"
#include "support/alloc.h"

namespace {
const char* const SVGDOCTYPE =
    "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 20000802//EN\" "
    "\"http://www.w3.org/TR/2000/CR-SVG-20000802/DTD/svg-20000802.dtd\">";

// A PostScript or SVG plot declares its page in its header, before the
// marks, and only the marks know how far they reach: the body goes to memory
// while it is drawn, and the file end writes the header with the page found,
// then the body.
struct Deferred {
    FILE* out = nullptr;  // the plot file
    FILE* body = nullptr;
    char* text = nullptr;
    std::size_t size = 0;
    plotpage start{};  // the page state the header is written in
    std::string title;
    double x1 = 0, y1 = 0;  // the page of the layout: from the origin to here
};
Deferred deferred;

// The page from the origin to the layout's corner (x1, y1), grown to every
// mark, in whole units: x0, y0, x1, y1.
void DeclaredPage(double x1, double y1, long page[4])
{
    const plotpage& p = gPlotPage;
    double box[4] = {0.0, 0.0, std::isfinite(x1) ? x1 : 0.0, std::isfinite(y1) ? y1 : 0.0};
    if (p.DrawnX0 <= p.DrawnX1) {
        box[0] = std::min(box[0], std::floor(p.DrawnX0));
        box[1] = std::min(box[1], std::floor(p.DrawnY0));
        box[2] = std::max(box[2], std::ceil(p.DrawnX1));
        box[3] = std::max(box[3], std::ceil(p.DrawnY1));
    }
    // A text of a size beyond reason is the only mark that reaches farther.
    for (int i = 0; i < 4; ++i)
        page[i] = static_cast<long>(std::max(-2147483647.0, std::min(2147483647.0, box[i])));
}

void PostScriptHeader(const char* title, const long page[4])
{
    FILE* out = gPlotPage.FP;
    std::fprintf(out, "%s!PS-Adobe-2.0 EPSF-3.0\n", "%");
    const char* dsc = "%%";
    std::fprintf(out, "%sBoundingBox: %ld %ld %ld %ld\n", dsc, page[0], page[1], page[2], page[3]);
    std::fprintf(out, "%sPages: 1 1\n", dsc);
    std::fprintf(out, "%sTitle: %s\n", dsc, title);
    std::fprintf(out, "%sCreator: %s\n", dsc, kProgram);
    std::fprintf(out, "%sCreationDate:\n%sFor:\n%sOrientation: Landscape\n", dsc, dsc, dsc);
    std::fprintf(out, "%sEndComments\n%sBeginProlog\n", dsc, dsc);
    PlotPostscriptProlog();
    std::fprintf(out, "%sEndProlog\n%sBeginSetup\n%sEndSetup\n%sPage: 1 1\n", dsc, dsc, dsc, dsc);
}

// A canvas that starts at the origin keeps its plain width and height; one
// that a mark pushes above or left of it says where it starts.
void SVGHeader(const long page[4])
{
    FILE* out = gPlotPage.FP;
    const long width = page[2] - page[0], height = page[3] - page[1];
    std::fprintf(out, "<?xml version=\"1.0\" standalone=\"no\"?>\n%s\n", SVGDOCTYPE);
    std::fprintf(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%ld\" height=\"%ld\"", width, height);
    if (page[0] != 0 || page[1] != 0)
        std::fprintf(out, " viewBox=\"%ld %ld %ld %ld\"", page[0], page[1], width, height);
    std::fprintf(out, ">\n");
    SVGDefs();
    PlotRechteck(InvTransX(page[0]), InvTransY2(page[1]), InvTransX(page[2]), InvTransY2(page[3]));
}

void Legend(bool below, double ymin, double xmax, double ymax, double t, double u,
            const char* unitlabel, int flags)
{
    const double R = gPlotPage.RADIUS, h = t / 2;
    PlotSetColor(1);
    PlotStartGroup("legend");
    if (below) {
        const double Ly = ymin - 4 * t;
        if (flags & kPlotScaleLabels) {
            const double y = Ly + t + h;
            PlotText(xmax - t - 10 * u, y, "0");
            PlotText(xmax - t - 5 * u, y, "5");
            PlotText(xmax - t, y, "10");
            PlotText(xmax - h, y, unitlabel);
        }
        if (flags & kPlotScaleBar) {
            const double y = Ly + 2 * t;
            PlotLinie(xmax - t, y, xmax - t - 10 * u, y);
            for (int i = 0; i <= 10; ++i) {
                const double x = xmax - t - i * u;
                PlotLinie(x, y, x, y - (i % 5 == 0 ? 1.5 * R : R));
            }
        }
    } else {
        if (flags & kPlotScaleLabels) {
            const double x = xmax + t;
            PlotText(x, ymax - t - 10 * u, "0");
            PlotText(x, ymax - t - 5 * u, "5");
            PlotText(x, ymax - t, "10");
            PlotText(xmax + t + h, ymax - t, unitlabel);
        }
        if (flags & kPlotScaleBar) {
            const double x = xmax + h;
            PlotLinie(x, ymax - t, x, ymax - t - 10 * u);
            for (int i = 0; i <= 10; ++i) {
                const double y = ymax - t - i * u;
                PlotLinie(x, y, i % 5 == 0 ? xmax + t - R : xmax + t - 1.5 * R, y);
            }
        }
    }
    PlotEndGroup();
}

void TitleBlock(double Lx, double Ly, double t, const char* title, const char* header)
{
    const double h = t / 2;
    const std::string quoted = std::string("'") + title + "'";
    PlotText(Lx + t, Ly + 4 * h, quoted.c_str());
    const std::string program = std::string(kProgram) + " " + kVersion + " " + kNotice;
    PlotTextWAttr(Lx + t, Ly + 3 * h, program.c_str(), 6, 8, 0.1f);
    PlotTextWAttr(Lx + t, Ly + 2 * h, header, 6, 8, 0.1f);
}
}  // namespace

void PlotStart(FILE* stream, double xmin, double ymin, double xmax, double ymax, double px0, double py0,
               double px1, double py1, double symbolsize, const char* title, double legendunit,
               const char* unitlabel, const char* header, int flags)
{
    gPlotPage.FP = stream;
    const double H = 1.1 * (xmax - xmin), V = 1.1 * (ymax - ymin);
    const double E = std::fabs(H) > std::fabs(V) ? H : V;
    gPlotPage.SchraffWeite = 0.01 * E;
    gPlotPage.RADIUS = symbolsize * E;
    const double R = gPlotPage.RADIUS;
    const double sx = (px1 - px0) / H, sy = (py1 - py0) / V;
    const bool right = std::fabs(sy) <= std::fabs(sx);
    gPlotPage.MASSTAB = right ? sy : sx;
    gPlotPage.XMIN = xmin;
    gPlotPage.YMIN = ymin;
    gPlotPage.XMAX = xmax;
    gPlotPage.YMAX = ymax;
    const double t = R * gPlotPage.gPlotTicsLenght, h = t / 2;
    const double Mx = right ? t + R * gPlotPage.gPlotRand : t;
    const double My = right ? t : t + R * gPlotPage.gPlotRand;
    gPlotPage.DX = xmin - t;
    gPlotPage.DY = ymin - My;
    if (gPlotType == kPlotTOP50) {
        StartTOP50("Bessel", "GK");
        flags = 0;
    }
    PlotResetDrawn();
    if (gPlotType == kPlotPS || gPlotType == kPlotSVG) {
        // The canvas of an SVG reaches down to the bottom margin and right
        // to the right margin, at least to the paper: its y axis starts at
        // the top of the picture, so a paper of fixed height would cut off
        // the axis and a legend below the network.
        deferred.out = stream;
        deferred.start = gPlotPage;
        deferred.title = title;
        if (gPlotType == kPlotPS) {
            deferred.x1 = std::trunc(TransX(xmax + Mx));
            deferred.y1 = std::trunc(TransY(ymax + My));
        } else {
            deferred.x1 = std::max(px1, std::ceil(TransX(xmax + Mx)));
            deferred.y1 = std::max(py1, std::ceil(TransY2(ymin - My)));
        }
        deferred.body = open_memstream(&deferred.text, &deferred.size);
        TestPointer(deferred.body, 0);
        gPlotPage.FP = deferred.body;
    } else if (gPlotType == kPlotHPGL) {
        std::fprintf(stream, "IN;PU;SP0;LT;VS36;");
        std::fprintf(stream, "SC%d,%d,%d,%d,1;\n", static_cast<int>(px0), static_cast<int>(px1),
                     static_cast<int>(py0), static_cast<int>(py1));
    }
    if (flags & (kPlotScaleLabels | kPlotTitleBlock | kPlotScaleBar)) {
        Legend(!right, ymin, xmax, ymax, t, legendunit, unitlabel, flags);
        if (flags & kPlotTitleBlock) {
            if (right)
                TitleBlock(xmax, ymin, t, title, header);
            else
                TitleBlock(xmin, ymin - 4 * t, t, title, header);
        }
    }
    if (flags & kPlotAxes) {
        PlotSetColor(9);
        PlotStartGroup("axis");
        const double e1 = PrintAxis(true, ymin, ymax, ymax, xmin, t, h);
        PlotLinie(xmin - h, ymin - h, xmin - h, e1 + h);
        const double e2 = PrintAxis(false, xmin, xmax, xmax, ymin, t, h);
        PlotLinie(xmin - h, ymin - h, e2 + h, ymin - h);
        PlotEndGroup();
    }
}

float PrintAxis(bool vertical, double lo, double hi, double end, double across, double room, double tick)
{
    // The step follows the room as well as the extent, so that points on
    // one line (an extent of almost 0) give a few ticks, not millions.
    const double step = 0.5 * std::pow(10.0, std::floor(std::log10(std::max(hi - lo, room))));
    if (!(step > 0.0) || !std::isfinite(step))
        return static_cast<float>(lo);
    const double k = std::floor(std::fabs(lo) / step);
    double s = lo == 0.0 ? 0.0 : lo < 0.0 ? -k * step : k * step + step;
    const double l = std::log10(1.0 / step);
    const int D = l > 0.0 ? static_cast<int>(1.0 + l) : 0;
    char format[16];
    std::snprintf(format, sizeof format, "%c.%dlf", '%', D);
    const double R = gPlotPage.RADIUS;
    const bool every = (hi - lo) / (2 * step) < 3;
    auto line = [vertical](double along, double a1, double a2) {
        if (vertical)
            PlotLinie(a1, along, a2, along);
        else
            PlotLinie(along, a1, along, a2);
    };
    while (s < end + room) {
        const double f = s / step;
        const long q = s > 0.0 ? static_cast<long>(f + 1e-7) : s < 0.0 ? static_cast<long>(f - 1e-7) : 0;
        const bool major = q % 2 == 0;
        line(s, across - tick - (major ? tick : 0.5 * tick), across - tick);
        if (major || every) {
            char label[64];
            std::snprintf(label, sizeof label, format, s);
            if (vertical)
                PlotText(across - 2 * tick, s - 1.5 * R, label);
            else
                PlotText(s, across - 2 * tick + (gPlotType == kPlotPS ? 0.0 : 1.5 * R), label);
        }
        s += step;
    }
    return static_cast<float>(s);
}

void PlotEnde()
{
    if (gPlotPage.FP != nullptr && gPlotPage.FP == deferred.body) {
        if (std::fclose(deferred.body) != 0)
            TestPointer(nullptr, deferred.size);
        long page[4];
        DeclaredPage(deferred.x1, deferred.y1, page);
        const plotpage drawn = gPlotPage;
        gPlotPage = deferred.start;
        gPlotPage.FP = deferred.out;
        if (gPlotType == kPlotPS)
            PostScriptHeader(deferred.title.c_str(), page);
        else
            SVGHeader(page);
        gPlotPage = drawn;
        gPlotPage.FP = deferred.out;
        std::fwrite(deferred.text, 1, deferred.size, deferred.out);
        std::free(deferred.text);
        deferred = Deferred{};
    }
    FILE* out = gPlotPage.FP;
    if (gPlotType == kPlotPS) {
        // The prolog's dictionary is closed, so the file can be embedded in
        // another page between save and restore.
        std::fprintf(out, "stroke\nshowpage\nend\n%%%%EOF\n");
    } else if (gPlotType == kPlotHPGL) {
        std::fprintf(out, "PU;PA0,0;SP;EC;PG1;EC1;OE;");
    } else if (gPlotType == kPlotSVG) {
        std::fprintf(out, "</svg>\n<!-- Generated by gelvo -->\n");
    } else if (gPlotType == kPlotTOP50) {
        StopTOP50(out);
    }
    gPlotPage.FP = nullptr;
}
