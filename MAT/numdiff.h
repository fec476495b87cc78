// Numerical Jacobian by the five-point central difference, and the random
// noise of the network simulation.
//
// Owns the kept second value of `gaussian` (process-wide). The generator is
// the C library's and is never seeded, so every run draws the same sequence.
#pragma once

// Model function: reads n inputs, writes m results.
using NumDiffFunc = void (*)(const double* x, double* f);

// J[j * m + i] = d f_i / d x_j at x, with step h[j] per input; x is changed
// during the call and holds its entry values again afterwards.
void numdiff(NumDiffFunc f, int n, int m, double* x, const double* h, double* J);

// Uniform in [-0.5, 0.5].
double uniform();
// Standard normal (polar method; every second call returns the kept value).
double gaussian();
