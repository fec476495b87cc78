// Whether a written EPS or SVG declares a page that holds everything it
// draws, measured by the viewers themselves: Ghostscript's bbox device gives
// the box of the ink of a PostScript file, and rsvg-convert turns an SVG into
// PostScript for it. Both files are drawn on a much larger page first, so
// that ink outside the declared page is seen and not clipped away.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

#include "../e2e/run_gelvo.h"

namespace pagecheck {

struct Box {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Runs a command in a directory; its output lands in `output`.
inline int Shell(const std::string& dir, const std::string& cmd, std::string* output)
{
    const std::string full = "cd '" + dir + "' && " + cmd + " > page_check.out 2>&1";
    const int status = std::system(full.c_str());
    *output = e2e::read_file(dir + "/page_check.out");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline ::testing::AssertionResult HasTool(const char* tool)
{
    const std::string cmd = std::string("command -v ") + tool + " > /dev/null 2>&1";
    if (std::system(cmd.c_str()) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << tool << " is not installed";
}

// The ink of a PostScript file drawn `shift` units up and to the right on a
// page of `size` units square, moved back; false without any ink.
inline ::testing::AssertionResult Ink(const std::string& dir, const std::string& ps, double shift, double size,
                                      Box* ink)
{
    if (!HasTool("gs"))
        return HasTool("gs");
    char head[64];
    std::snprintf(head, sizeof head, "%%!PS\n%g %g translate\n", shift, shift);
    e2e::write_file(dir + "/page_check.ps", head + e2e::read_file(dir + "/" + ps));
    char media[128];
    std::snprintf(media, sizeof media, "-dDEVICEWIDTHPOINTS=%.0f -dDEVICEHEIGHTPOINTS=%.0f -dFIXEDMEDIA", size, size);
    std::string out;
    if (Shell(dir, std::string("gs -q -dNOPAUSE -dBATCH -dSAFER ") + media + " -sDEVICE=bbox page_check.ps", &out) != 0)
        return ::testing::AssertionFailure() << "gs: " << out;
    const std::size_t p = out.find("%%HiResBoundingBox:");
    if (p == std::string::npos ||
        std::sscanf(out.c_str() + p, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &ink->x0, &ink->y0, &ink->x1, &ink->y1) != 4)
        return ::testing::AssertionFailure() << "no box from gs: " << out;
    if (!(ink->x1 > ink->x0))
        return ::testing::AssertionFailure() << "nothing drawn";
    ink->x0 -= shift;
    ink->y0 -= shift;
    ink->x1 -= shift;
    ink->y1 -= shift;
    return ::testing::AssertionSuccess();
}

// A mark that only touches the border of its page shows up a hundredth of a
// unit beyond it in Ghostscript's raster.
constexpr double kTouch = 0.05;

inline ::testing::AssertionResult Holds(const Box& page, const Box& ink)
{
    if (ink.x0 >= page.x0 - kTouch && ink.y0 >= page.y0 - kTouch && ink.x1 <= page.x1 + kTouch &&
        ink.y1 <= page.y1 + kTouch)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "page " << page.x0 << " " << page.y0 << " " << page.x1 << " " << page.y1
                                         << " does not hold the ink " << ink.x0 << " " << ink.y0 << " " << ink.x1
                                         << " " << ink.y1;
}

// The BoundingBox an EPS file declares.
inline ::testing::AssertionResult EpsPage(const std::string& eps, Box* page)
{
    const std::size_t p = eps.find("\n%%BoundingBox: ");
    if (p == std::string::npos ||
        std::sscanf(eps.c_str() + p, "\n%%%%BoundingBox: %lf %lf %lf %lf", &page->x0, &page->y0, &page->x1, &page->y1) != 4)
        return ::testing::AssertionFailure() << "no BoundingBox";
    return ::testing::AssertionSuccess();
}

// The canvas an SVG file declares: its viewBox, or its width and height from
// the origin; y down. `tag` receives the svg element.
inline ::testing::AssertionResult SvgCanvas(const std::string& svg, Box* canvas, std::string* tag = nullptr)
{
    std::smatch m;
    if (!std::regex_search(svg, m, std::regex("<svg [^>]*width=\"([0-9]+)\" height=\"([0-9]+)\"[^>]*>")))
        return ::testing::AssertionFailure() << "no svg element";
    const std::string element = m[0];
    *canvas = {0, 0, std::atof(m[1].str().c_str()), std::atof(m[2].str().c_str())};
    if (std::regex_search(element, m, std::regex("viewBox=\"(-?[0-9]+) (-?[0-9]+) ([0-9]+) ([0-9]+)\""))) {
        canvas->x0 = std::atof(m[1].str().c_str());
        canvas->y0 = std::atof(m[2].str().c_str());
        canvas->x1 = canvas->x0 + std::atof(m[3].str().c_str());
        canvas->y1 = canvas->y0 + std::atof(m[4].str().c_str());
    }
    if (tag != nullptr)
        *tag = element;
    return ::testing::AssertionSuccess();
}

// The declared page of an EPS file in a directory and the box of its ink.
inline ::testing::AssertionResult Eps(const std::string& dir, const std::string& name, Box* page, Box* ink)
{
    auto declared = EpsPage(e2e::read_file(dir + "/" + name), page);
    if (!declared)
        return declared << " in " << name;
    const double size = std::max(page->x1 - page->x0, page->y1 - page->y0);
    return Ink(dir, name, size - std::min(page->x0, page->y0), 3 * size, ink);
}

// The canvas of an SVG file in a directory and the box of its ink in the same
// units; the paper background, which only paints the canvas, is left out.
inline ::testing::AssertionResult Svg(const std::string& dir, const std::string& name, Box* canvas, Box* ink)
{
    if (!HasTool("rsvg-convert"))
        return HasTool("rsvg-convert");
    std::string svg = e2e::read_file(dir + "/" + name), tag;
    auto declared = SvgCanvas(svg, canvas, &tag);
    if (!declared)
        return declared << " in " << name;
    const double width = canvas->x1 - canvas->x0, height = canvas->y1 - canvas->y0;
    const double margin = std::max(width, height), W = width + 2 * margin, H = height + 2 * margin;
    char wide[256];
    std::snprintf(wide, sizeof wide,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
                  "viewBox=\"%.0f %.0f %.0f %.0f\">",
                  W, H, canvas->x0 - margin, canvas->y0 - margin, W, H);
    svg.replace(svg.find(tag), tag.size(), wide);
    const std::size_t rect = svg.find("<rect");
    if (rect != std::string::npos)
        svg.erase(rect, svg.find("/>", rect) + 2 - rect);
    e2e::write_file(dir + "/page_check.svg", svg);
    std::string out;
    // 72 pixels an inch: one SVG unit is one PostScript point.
    if (Shell(dir, "rsvg-convert -f ps -d 72 -p 72 -o page_check_svg.ps page_check.svg", &out) != 0)
        return ::testing::AssertionFailure() << "rsvg-convert: " << out;
    Box ps;
    const auto drawn = Ink(dir, "page_check_svg.ps", 0, std::max(W, H), &ps);
    if (!drawn)
        return drawn;
    // PostScript y runs up from the bottom of the wide page.
    *ink = {canvas->x0 - margin + ps.x0, canvas->y0 - margin + (H - ps.y1), canvas->x0 - margin + ps.x1,
            canvas->y0 - margin + (H - ps.y0)};
    return ::testing::AssertionSuccess();
}

}  // namespace pagecheck
