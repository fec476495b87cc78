// The L2 iterations and data snooping: linearise, solve, update, and (data
// snooping) remove the observation with the largest normalised residual.
#include "adjust/engine.h"
#include "model/network.h"
#include "model/options.h"
#include "support/messages.h"

int Durchgang = 0;
void (*gIterationsListing)() = nullptr;

namespace {

void Loese()
{
    NvkNet(&A, &_P, &kl, isFrei ? &B : nullptr, anzbed > 0 ? &A2 : nullptr,
           anzbed > 0 ? &w2 : nullptr, &Qxx, &xdach, &v, &S0, &QLL);
}

}  // namespace

void MakeL2Norm(int k)
{
    const char* name = k == 0 ? "Vor" : "End";
    Iteration& it = Iterationen[k];
    QuickMode = !isDebug;
    it.done = 0;
    double norm = 0.0;
    do {
        MakeAMatrix(false, it.done == 0);
        Loese();
        UpdateX0();
        double sum = 0.0;
        for (int i = 0; i < anz_ubk; ++i) {
            const double x = xdach.factor * xdach.Get(&xdach, i, 0);
            sum += x * x;
        }
        norm = sum / anz_ubk;
        if (isDebug) {
            GetVerbesserungen(false, 0);
            if (gIterationsListing != nullptr)
                gIterationsListing();
        }
        ++it.done;
        Warning(52, it.done, name, "", norm);
    } while (it.done < it.maxIter && norm > it.threshold);
    if (it.done == it.maxIter)
        Warning(1, it.done, name, norm, norm > it.threshold ? '>' : '<', it.threshold);
    QuickMode = false;
    it.lastNorm = norm;
}

void DataSnooping()
{
    QuickMode = false;
    MakeAMatrix(false, true);
    for (;;) {
        ++Durchgang;
        Loese();
        UpdateX0();
        const int before = anz_mw;
        GetVerbesserungen(true, 2);
        if (anz_mw == before)
            break;
        Meldung("%d. Ausreisser\n", Durchgang);
        MakeAMatrix(false, true);
    }
}

void AusgleichungL2()
{
    if (isIteration)
        MakeL2Norm(1);
    MakeAMatrix(false, true);
    Loese();
    UpdateX0();
    GetVerbesserungen(false, 0);
}
