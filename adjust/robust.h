// The robust adjustment runs: one L1 solution (least absolute deviations)
// followed by the L1 test, which rejects every observation whose residual is
// large against its standard deviation, and one L-infinity (Chebyshev)
// solution without a test.
//
// Owns the name of the temporary matrix file that holds the design matrix
// while the L1 tableau is in memory. Both runs write the engine's `S0`,
// `QLL`, `v`, `xdach` and `Qxx`, count `Durchgang` up and record the
// solver's pivot steps in `Iterationen`. Invariant: after either run the
// residuals follow v = A'x - l like those of every other solution, `A` and
// `kl` hold the linearisation of the run, and `Qxx` holds the cofactors of
// the robust unknowns (the exactly fitted subset's for L1, none, that is
// zeros, for L-infinity), so that no later step reads cofactors of another
// solution.
#pragma once

// The binary matrix file the L1 run writes `A` to and reads it back from;
// it stays on disk.
constexpr const char* kL1TmpFile = "a.tmp";

// One L1 solution at the current approximate values, the update of the
// approximate values and the L1 test. Ends the run with message 6 for a
// free network and with message 5 when the solver finds a rank below the
// number of unknowns or stops through rounding errors.
void MakeL1Norm();
// One L-infinity solution, the update and the statistics. Messages 6 and 5
// as for MakeL1Norm.
void MakeLINorm();
