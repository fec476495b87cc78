/*
 * Approximates a Jacobian with four model calls per input and draws uniform and normal random
 * numbers. The normal draw leaves its second value in file-level variables for the next call.
 */
#include "MAT/numdiff.h"

#include <cmath>
#include <cstdlib>

#include "support/alloc.h"

namespace {

bool has_kept = false;
double kept = 0.0;

}  // namespace

void numdiff(NumDiffFunc f, int n, int m, double* x, const double* h, double* J)
{
    size_t mm = m > 0 ? static_cast<size_t>(m) : 1;
    double* f1 = CallocOf<double>(mm);
    double* f2 = CallocOf<double>(mm);
    double* f3 = CallocOf<double>(mm);
    double* f4 = CallocOf<double>(mm);
    for (int j = 0; j < n; ++j) {
        const double x0 = x[j];
        const double hj = h[j];
        x[j] = x0 - 2.0 * hj;
        f(x, f1);
        x[j] = x0 - hj;
        f(x, f2);
        x[j] = x0 + hj;
        f(x, f3);
        x[j] = x0 + 2.0 * hj;
        f(x, f4);
        for (int i = 0; i < m; ++i)
            J[j * m + i] = (f1[i] - 8.0 * f2[i] + 8.0 * f3[i] - f4[i]) / (12.0 * hj);
        // Writing back the saved x0 leaves no rounding residue from the steps in the caller's
        // input.
        x[j] = x0;
    }
    FREE(f1);
    FREE(f2);
    FREE(f3);
    FREE(f4);
}

double uniform() { return static_cast<double>(std::rand()) / RAND_MAX - 0.5; }

double gaussian()
{
    if (has_kept) {
        has_kept = false;
        return kept;
    }
    double v1, v2, s;
    // Points outside the unit circle are redrawn, and so is s = 0, where the logarithm and the
    // division below would fail.
    do {
        v1 = 2.0 * uniform();
        v2 = 2.0 * uniform();
        s = v1 * v1 + v2 * v2;
    } while (s > 1.0 || s == 0.0);
    double fac = std::sqrt(-2.0 * std::log(s) / s);
    kept = v1 * fac;
    has_kept = true;
    return v2 * fac;
}
