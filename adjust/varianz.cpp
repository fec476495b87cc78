// Variance components per accuracy class and their F-test against the
// a-priori values; a failing class takes its estimate as its new accuracy.
#include <cmath>
#include <cstdio>

#include "MAT/quantiles.h"
#include "adjust/engine.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "model/typtab.h"
#include "support/messages.h"
#include "support/util.h"

namespace {

int anzIterationVarianz = 0;
// T-F and quantile of the failing class of the last estimation that missed
// its quantile by the largest ratio.
double gSchlechtestesF = 0.0, gSchlechtestesQuantil = 0.0;

void Zeile(FILE* out, bool print, const char* text)
{
    if (print)
        std::fputs(text, out);
    else
        Meldung("%s", text);
}

}  // namespace

namespace {
constexpr double kGleichEins = 1e-9;
}  // namespace

bool FTest(double a, double b, int n1, int n2, double* F, double* quantile)
{
    double f = a / b;
    // A ratio within rounding of 1 (an estimate that repeats the value in
    // use) is not inverted, so the quantile does not hang on the last bit.
    if (f < 1.0 - kGleichEins) {
        f = std::fabs(f) < mach_eps ? 0.0 : 1.0 / f;
        const int t = n1;
        n1 = n2;
        n2 = t;
    }
    const double q = (n1 > 0 && n2 > 0) ? finv(n1, n2, FTest_alpha) : 10000.0;
    *F = f;
    *quantile = q;
    return q > f;
}

bool Varianz(FILE* out, bool print, bool sumsOnly)
{
    Meldung("\n");
    if (FirstRec(&Klasse)) {
        do {
            ReadRec(&Klasse);
            KLASSE.sumR = 0.0;
            KLASSE.sumV2 = 0.0;
            KLASSE.count = 0;
            RewriteRec(&Klasse);
        } while (NextRec(&Klasse));
    }
    if (sumsOnly) {
        ++anzIterationVarianz;
        return true;
    }
    if (FirstRec(&MWerte)) {
        do {
            ReadRec(&MWerte);
            if (MW.elim != 0 || MW.isFunction)
                continue;
            FindRec(&Klasse, MW.klasse);
            // Each row of an observation brings its share of redundancy.
            KLASSE.sumR += MW.r * MwZeilen(MW, Typ[KLASSE.typ].code);
            KLASSE.sumV2 += MW.v * MW.v;
            KLASSE.count += 1;
            RewriteRec(&Klasse);
        } while (NextRec(&MWerte));
    }
    if (print) {
        std::fprintf(out, ";\n");
        std::fprintf(out, "; %d. Varianzkomponentensch\xe4tzung\n", anzIterationVarianz + 1);
        std::fprintf(out, ";                                [mgon/mm]\n");
        std::fprintf(out,
                     ";Klasse Anz. Gewicht       s(a prior.)  s(a post.)       T-F   F-Quantil "
                     "(%.1lf%%)\n",
                     100.0 * FTest_alpha);
    }
    char line[512];
    if (S0 != 0.0) {
        double F, q;
        const bool ok = FTest(S0 * faktor * faktor, 1.0, Freigrad, 10000, &F, &q);
        std::snprintf(line, sizeof line,
                      ";s0     %3d  %12.1lf       %6.4lf       %6.4lf %8.2lf %8.2lf %2s %3d\n", anz_mw,
                      1.0 / std::sqrt(S0), 1.0, std::sqrt(S0) * faktor, F, q, ok ? "=" : "<>",
                      Freigrad);
        Zeile(out, print, line);
    }
    bool result = true;
    gSchlechtestesF = gSchlechtestesQuantil = 0.0;
    if (FirstRec(&Klasse)) {
        do {
            ReadRec(&Klasse);
            if (KLASSE.count == 0)
                continue;
            char weight[32] = "", prior[32] = "", post[32] = "", tf[32] = "", quant[32] = "",
                 mark[8] = "";
            // A class without a constant part cannot be tested: it keeps its values.
            if (KLASSE.sumV2 != 0.0 && KLASSE.sumR != 0.0 && KLASSE.s0 != 0.0) {
                const double s = std::sqrt(KLASSE.sumV2 / KLASSE.sumR);
                // A negative sum of redundancy numbers (cofactors that are not
                // positive definite) or an overflow leaves no estimate to use.
                if (!std::isfinite(s)) {
                    Znum = -1;  // no input line is at fault, the class is named
                    Error("Varianzkomponente der Klasse %s ist nicht endlich (%g / %g)",
                          GetNameP(KLASSE.id), KLASSE.sumV2, KLASSE.sumR);
                }
                double F, q;
                const bool ok = FTest(s * s, KLASSE.s0 * KLASSE.s0, KLASSE.count, 10000, &F, &q);
                std::snprintf(weight, sizeof weight, "%12.1lf", KLASSE.sumR / KLASSE.sumV2);
                std::snprintf(prior, sizeof prior, "%6.1lf", 1000.0 * KLASSE.s0);
                std::snprintf(post, sizeof post, "%6.1lf", 1000.0 * s);
                std::snprintf(tf, sizeof tf, "%8.2lf", F);
                std::snprintf(quant, sizeof quant, "%8.2lf", q);
                std::snprintf(mark, sizeof mark, "%2s", ok ? "=" : "<>");
                if (!ok) {
                    if (gSchlechtestesQuantil == 0.0 || F / q > gSchlechtestesF / gSchlechtestesQuantil) {
                        gSchlechtestesF = F;
                        gSchlechtestesQuantil = q;
                    }
                    KLASSE.s0 = s;
                    KLASSE.s1 = 0.0;
                    RewriteRec(&Klasse);
                    result = false;
                    isQllExist = false;
                }
            }
            std::snprintf(line, sizeof line, ";%-6s %3ld  %12s       %6s       %6s %8s %8s %s %6.2lf\n",
                          GetNameP(KLASSE.id), static_cast<long>(KLASSE.count), weight, prior, post,
                          tf, quant, mark, KLASSE.sumR);
            Zeile(out, print, line);
        } while (NextRec(&Klasse));
    }
    ++anzIterationVarianz;
    return result;
}

bool VarianzAbbruch(int rounds)
{
    const int most = Iterationen[kIterEndL2].maxIter > 10 ? Iterationen[kIterEndL2].maxIter : 10;
    if (rounds < most)
        return false;
    Warning(1, rounds, "Varianzkomponenten", gSchlechtestesF, '>', gSchlechtestesQuantil);
    return true;
}
