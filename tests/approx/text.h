// Text helpers of the approximation tests: numbers written into generated
// input, and a file read whole.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace approx_test {

// A value with seven decimals: 1e-7 gon or m, far below every tolerance.
inline std::string Num(double v)
{
    char b[64];
    std::snprintf(b, sizeof b, "%.7f", v);
    return b;
}

inline std::string ReadAll(const char* path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace approx_test
