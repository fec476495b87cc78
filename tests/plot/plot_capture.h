// Runs device-layer calls against a memory stream in one plot format and
// returns what they wrote.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "../e2e/run_gelvo.h"
#include "model/plotsettings.h"
#include "plot/plotdevice.h"

namespace plottest {

// A page with easy numbers: paper = (world - (10, 20)) * 2, SVG y down from
// YMAX + RADIUS * 10 = 110.
inline void SimplePage()
{
    PlotResetPage();
    gPlotPage.MASSTAB = 2.0;
    gPlotPage.DX = 10.0;
    gPlotPage.DY = 20.0;
    gPlotPage.RADIUS = 1.0;
    gPlotPage.YMAX = 100.0;
}

inline std::string Capture(int type, const std::function<void()>& draw, bool keepPage = false)
{
    char* buf = nullptr;
    std::size_t len = 0;
    FILE* f = open_memstream(&buf, &len);
    gPlotType = type;
    if (!keepPage)
        SimplePage();
    gPlotPage.FP = f;
    draw();
    std::fclose(f);
    std::string out(buf, len);
    std::free(buf);
    gPlotPage.FP = nullptr;
    gPlotType = kPlotHPGL;
    return out;
}

inline int Count(const std::string& text, const std::string& piece) { return e2e::count_of(text, piece); }

inline bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }
inline bool EndsWith(const std::string& text, const std::string& tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace plottest
