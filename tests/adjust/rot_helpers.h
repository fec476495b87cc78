// Explicit 3 x 3 products of axis rotations, the independent side of the
// rotation and transformation tests.
#pragma once

#include <cmath>

namespace rottest {

struct M3 {
    double m[9];
};

inline M3 mul(const M3& a, const M3& b)
{
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
    return r;
}

// Right-handed rotations of a vector about the axes.
inline M3 rx(double t) { return {{1, 0, 0, 0, std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t)}}; }
inline M3 ry(double t) { return {{std::cos(t), 0, std::sin(t), 0, 1, 0, -std::sin(t), 0, std::cos(t)}}; }
inline M3 rz(double t) { return {{std::cos(t), -std::sin(t), 0, std::sin(t), std::cos(t), 0, 0, 0, 1}}; }

}  // namespace rottest
