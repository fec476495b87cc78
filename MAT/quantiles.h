// Student t and Fisher F quantiles by a root search on the regularised
// incomplete beta function (log-gamma series and continued fraction after
// Press et al., Numerical Recipes in C, 1st ed., 6.1 and 6.3).
//
// Owns no state. Probabilities are fractions in (0, 1), upper tails.
#pragma once

// Target function of the root search: x and the parameters given to fsolve.
using QuantileFunc = double (*)(double x, const double* parameters);

// t with upper one-sided tail p for n degrees of freedom (tolerance 0.01).
double tinv(double n, double p);
// F with upper tail p for d1, d2 degrees of freedom (tolerance 0.1).
double finv(double d1, double d2, double p);
// Secant-like Newton search from x0 with the fixed difference step x0 / 1e6,
// until a step is at most eps; returns x after that step.
double fsolve(double eps, double x0, QuantileFunc f, const double* parameters);
double tvert(double t, const double* parameters);  // parameters: n, p
double fvert(double F, const double* parameters);  // parameters: d1, d2, p
double betai(double a, double b, double x);
double betacf(double a, double b, double x);
double gammln(double xx);
