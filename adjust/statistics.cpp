// Residual statistics of the last solution and the elimination of outliers
// (L1 test and data snooping).
#include <cmath>

#include "adjust/engine.h"
#include "model/driver.h"
#include "model/network.h"
#include "support/util.h"

namespace {

double Diag(matrix* m, int j) { return m->factor * m->Get(m, j, j); }

void Eliminiere(int mark)
{
    MW.elim = mark;
    RewriteRec(&MWerte);
    --anz_mw;
    FindRec(&Klasse, MW.klasse);
    if (KLASSE.count != 0) {
        --KLASSE.count;
        RewriteRec(&Klasse);
    }
    isQllExist = false;
}

}  // namespace

int GetVerbesserungen(bool test, int mode)
{
    const bool l1 = test && (mode & 1) != 0;
    const bool snoop = test && (mode & 2) != 0;
    int eliminated = 0;
    double wMax = -1.0;
    int keyMax = -1;
    int j = 0;
    if (FirstRec(&MWerte)) {
        do {
            const int key = ReadRec(&MWerte);
            if (MW.elim != 0 || MW.isFunction)
                continue;
            double qd = std::fabs(Diag(&QLL, j));
            if (qd < mach_eps)
                qd = 0.0;
            const double q = Diag(&Qll, j);
            double s = std::sqrt(qd * S0);
            if (s < mach_eps)
                s = 0.0;
            MW.sAdj = s;
            MW.v = v.factor * v.Get(&v, j, 0);
            MW.r = -1.0;
            MW.w = -1.0;
            if (q > mach_eps) {
                MW.r = std::fabs(1.0 - qd / q);
                if (MW.r < 1e-6)
                    MW.r = 0.0;
            }
            if (s > mach_eps && MW.r > mach_eps)
                MW.w = std::fabs(MW.v) / std::sqrt(S0 * MW.r * q);
            ++j;
            if (l1 && qd > mach_eps) {
                const double t = std::fabs(MW.v) / s;
                MW.sAdj = t / 1000.0;
                if (t >= L1Test) {
                    Eliminiere(Durchgang);
                    ++eliminated;
                    continue;
                }
            }
            if (snoop && MW.w >= wMax) {
                wMax = MW.w;
                keyMax = key;
            }
            RewriteRec(&MWerte);
        } while (NextRec(&MWerte));
    }
    if (snoop && keyMax != -1 && wMax > GWDS) {
        FindRec(&MWerte, keyMax);
        MW.sAdj = wMax / 1000.0;
        Eliminiere(-Durchgang);
        ++eliminated;
    }
    return eliminated;
}
