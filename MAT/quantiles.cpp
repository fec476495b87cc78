/*
 * Inverts the upper tail probabilities of the t and F distributions numerically. tinv and finv
 * pack the degrees of freedom and p into an array and give fsolve a function that is zero at the
 * quantile. Each evaluation goes through betai, which takes its prefactor from gammln and its
 * continued fraction from betacf. The array order has to match what tvert and fvert unpack.
 */
#include "MAT/quantiles.h"

#include <cmath>

#include "support/messages.h"

namespace {

constexpr int kBetacfMaxIter = 100;
constexpr double kBetacfEps = 3.0e-7;
// The search has no natural end when the slope vanishes; this bounds it.
constexpr int kMaxSolveSteps = 1000;

}  // namespace

double gammln(double xx)
{
    static const double cof[6] = {76.18009173, -86.50532033, 24.01409822,
                                  -1.231739516, 0.120858003e-2, -0.536382e-5};
    double x = xx - 1.0;
    double tmp = x + 5.5;
    tmp -= (x + 0.5) * std::log(tmp);
    double ser = 1.0;
    for (double c : cof) {
        x += 1.0;
        ser += c / x;
    }
    return -tmp + std::log(2.50662827465 * ser);
}

double betacf(double a, double b, double x)
{
    double am = 1.0, bm = 1.0, az = 1.0;
    double qab = a + b;
    double qap = a + 1.0;
    double qam = a - 1.0;
    double bz = 1.0 - qab * x / qap;
    for (int m = 1; m <= kBetacfMaxIter; ++m) {
        double em = m;
        double tem = em + em;
        double d = em * (b - em) * x / ((qam + tem) * (a + tem));
        double ap = az + d * am;
        double bp = bz + d * bm;
        d = -(a + em) * (qab + em) * x / ((qap + tem) * (a + tem));
        double app = ap + d * az;
        double bpp = bp + d * bz;
        double aold = az;
        // Dividing by bpp and resetting bz to 1 rescales both recurrences, which keeps the terms
        // from growing without changing the ratio az.
        am = ap / bpp;
        bm = bp / bpp;
        az = app / bpp;
        bz = 1.0;
        if (std::fabs(az - aold) < kBetacfEps * std::fabs(az))
            return az;
    }
    Error("a or b too big, or ITMAX too small in BETACF");
}

double betai(double a, double b, double x)
{
    if (x < 0.0 || x > 1.0)
        Error("Bad x in routine BETAI");
    // At x = 0 and x = 1 a logarithm would be infinite; bt = 0 makes the results exactly 0 and 1.
    double bt = 0.0;
    if (x != 0.0 && x != 1.0)
        bt = std::exp(gammln(a + b) - gammln(a) - gammln(b) + a * std::log(x) + b * std::log(1.0 - x));
    // The fraction converges quickly below this bound. Above it I_x(a, b) = 1 - I_(1-x)(b, a) is
    // used; bt is the same for both forms.
    if (x < (a + 1.0) / (a + b + 2.0))
        return bt * betacf(a, b, x) / a;
    return 1.0 - bt * betacf(b, a, 1.0 - x) / b;
}

double fsolve(double eps, double x0, QuantileFunc f, const double* parameters)
{
    const double h = x0 / 1e6;
    double x = x0;
    for (int i = 0; i < kMaxSolveSteps; ++i) {
        double f0 = f(x, parameters);
        double f1 = f(x + h, parameters);
        double step = f0 / ((f1 - f0) / h);
        // A flat f gives f1 == f0 and an infinite or NaN step; x then keeps its last finite value.
        if (!std::isfinite(step))
            break;
        x -= step;
        if (std::fabs(step) <= eps)
            break;
    }
    return x;
}

double tvert(double t, const double* parameters)
{
    double n = parameters[0];
    double p = parameters[1];
    // For n = 1 and t = 1 betai(0.5, 0.5, 0.5) is 0.5, so the tail is 0.25 before p is subtracted.
    return 0.5 * betai(n / 2.0, 0.5, n / (n + t * t)) - p;
}

double fvert(double F, const double* parameters)
{
    double d1 = parameters[0];
    double d2 = parameters[1];
    double p = parameters[2];
    return betai(d2 / 2.0, d1 / 2.0, d2 / (d2 + d1 * F)) - p;
}

double tinv(double n, double p)
{
    const double parameters[2] = {n, p};
    return fsolve(0.01, 1.0, tvert, parameters);
}

double finv(double d1, double d2, double p)
{
    const double parameters[3] = {d1, d2, p};
    return fsolve(0.1, 1.0, fvert, parameters);
}
