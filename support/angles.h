// Angle constants shared by every subsystem: gon, degrees and radians.
// Each is the double nearest to its quotient.
#pragma once

constexpr double g200Rho = 63.66197723675813;      // 200/pi: radians to gon
constexpr double gRho200 = 0.015707963267948967;   // pi/200: gon to radians
constexpr double g180Rho = 57.29577951308232;      // 180/pi: radians to degrees
constexpr double gRho180 = 0.017453292519943295;   // pi/180: degrees to radians

#include <cmath>

// An angle in gon reduced by whole turns into [0, 400) in one step: fmod is
// exact, so the result is the angle itself, whatever number of turns it had.
inline double GonVollkreis(double gon)
{
    double r = std::fmod(gon, 400.0);
    if (r < 0.0)
        r += 400.0;
    // -1e-17 + 400 rounds to 400; -0 would be written with its sign.
    return r < 400.0 ? r + 0.0 : 0.0;
}

// A zenith angle in gon brought into [0, 200]: whole turns first, then a
// reading of the second face mirrored into the first (400 - z).
inline double GonZenit(double gon)
{
    const double r = gon < 0.0 || gon > 400.0 ? GonVollkreis(gon) : gon;
    return r > 200.0 ? 400.0 - r : r;
}
