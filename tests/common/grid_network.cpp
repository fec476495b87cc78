// The grid network of the tests (tests/common/grid_network.h).
#include "tests/common/grid_network.h"

#include <cmath>
#include <cstdio>

std::string GitterNetz(int side)
{
    // Gon per radian, about 63.66.
    const double rho = 200.0 / M_PI;
    auto name = [](int i, int j) { return "G" + std::to_string(i) + "_" + std::to_string(j); };
    char line[160];
    std::string t = "s H 0.0005\ns S 0.003\n";
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            // Diagonally opposite corners; with side 1 both conditions meet in the same point.
            const bool fixed = (i == 0 && j == 0) || (i == side - 1 && j == side - 1);
            // The fixed corners get no offset, because the observations below are computed from
            // the undisturbed grid.
            const double dx = fixed ? 0.0 : 0.05 * std::sin(7.0 * i + 3.0 * j);
            const double dy = fixed ? 0.0 : 0.05 * std::cos(5.0 * i - 2.0 * j);
            std::snprintf(line, sizeof line, "P %s %s %.4f %.4f\n", name(i, j).c_str(), fixed ? "00" : "11",
                          1000.0 + 400.0 * i + dx, 2000.0 + 400.0 * j + dy);
            t += line;
        }
    t += ".Beobachtungen\n";
    int k = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            t += "S " + name(i, j) + " 10 0.0\n";
            for (int di = -1; di <= 1; ++di)
                for (int dj = -1; dj <= 1; ++dj) {
                    // The grid's edge cuts the neighbours down to 5, at a corner to 3: side 3
                    // gives 4 * 3 + 4 * 5 + 8 = 40 sights.
                    const int a = i + di, b = j + dj;
                    if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= side || b >= side)
                        continue;
                    // Runs on across all stations and counts only sights written, so the two
                    // directions of a line get different errors.
                    ++k;
                    // Clockwise from the x axis: di = 0, dj = -1 gives -100 gon, which becomes
                    // 300. The disturbance is at most 0.4 mgon.
                    double r = std::atan2(400.0 * dj, 400.0 * di) * rho + 0.0004 * std::sin(1.3 * k);
                    if (r < 0.0)
                        r += 400.0;
                    // 400 m along the grid or 565.685 m diagonally, disturbed by up to 3 mm.
                    const double s = std::hypot(400.0 * di, 400.0 * dj) + 0.003 * std::cos(0.7 * k);
                    std::snprintf(line, sizeof line, "M %s H %.5f\nM %s S %.4f\n", name(a, b).c_str(), r,
                                  name(a, b).c_str(), s);
                    t += line;
                }
        }
    return t + ".End\n";
}
