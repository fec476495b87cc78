// The L2 iterations and data snooping: linearise, solve, update, and (data
// snooping) remove the observation with the largest normalised residual.
#include <cmath>
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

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


constexpr int kVerlaengerung = 5;

// l'Pl of the current linearisation, or NaN where conditions or correlated
// weights make it no measure of the fit.
double Kosten()
{
    if (anzbed > 0 || _P.type != DIAG_TYP || kl.rows != _P.rows)
        return std::nan("");
    double sum = 0.0;
    for (int j = 0; j < kl.rows; ++j) {
        const double l = kl.factor * kl.Get(&kl, j, 0);
        sum += _P.factor * _P.Get(&_P, j, j) * l * l;
    }
    return sum;
}

// Gross errors leave residuals so large that the Gauss-Newton steps shrink
// only by a constant factor (the residuals times the curvature of their
// observations are no longer small against the normal matrix), and points
// pulled by a swapped target spiral in over dozens of iterations. Once the
// corrections fall only linearly, the step mixes the last few (Anderson
// mixing): the fixed point is the same least-squares solution, since the
// mixed step vanishes with the correction. A rise of the norm, or of the
// weighted sum of squares, drops the history and takes the plain step.
class Beschleunigung {
public:
    // Replaces `xdach` by the step to apply and returns the norm of the
    // solution's own corrections.
    double Korrigiere(double kosten)
    {
        const std::size_t u = static_cast<std::size_t>(anz_ubk);
        f_.resize(u);
        for (std::size_t i = 0; i < u; ++i)
            f_[i] = xdach.factor * xdach.Get(&xdach, static_cast<int>(i), 0);
        double sum = 0.0;
        for (double x : f_)
            sum += x * x;
        const double norm = u > 0 ? sum / static_cast<double>(u) : 0.0;
        std::vector<double> schritt = f_;
        // A mixed step that raised the sum of squares is not built on.
        const bool weiter = !vorher_.empty() && vorher_.size() == u && norm < normVorher_ &&
                            !(kosten > kostenVorher_);
        kostenVorher_ = kosten;
        if (!weiter) {
            dF_.clear();
            dG_.clear();
        } else {
            std::vector<double> df(u), dg(u);
            for (std::size_t i = 0; i < u; ++i) {
                df[i] = f_[i] - vorher_[i];
                dg[i] = schrittVorher_[i] + df[i];
            }
            dF_.push_back(df);
            dG_.push_back(dg);
            if (dF_.size() > kTiefe) {
                dF_.erase(dF_.begin());
                dG_.erase(dG_.begin());
            }
            if (norm > kLinear * normVorher_)
                Mische(&schritt);
        }
        vorher_ = f_;
        schrittVorher_ = schritt;
        normVorher_ = norm;
        if (xdach.factor != 0.0)
            for (std::size_t i = 0; i < u; ++i)
                xdach.Put(&xdach, static_cast<int>(i), 0, schritt[i] / xdach.factor);
        return norm;
    }

    // Forgets the corrections so far: the point they led to was left.
    void Vergiss()
    {
        dF_.clear();
        dG_.clear();
        vorher_.clear();
    }

    // Gives `xdach` the solution's corrections back for what reads them later.
    void Zurueck()
    {
        if (xdach.factor != 0.0)
            for (std::size_t i = 0; i < f_.size(); ++i)
                xdach.Put(&xdach, static_cast<int>(i), 0, f_[i] / xdach.factor);
    }

private:
    // gamma minimising |f - dF gamma| (normal equations, Gauss-Jordan with
    // pivot search); step = f - dG gamma.
    void Mische(std::vector<double>* schritt) const
    {
        const std::size_t m = dF_.size(), u = f_.size();
        std::vector<double> a(m * (m + 1), 0.0);
        for (std::size_t r = 0; r < m; ++r) {
            for (std::size_t c = 0; c < m; ++c) {
                double x = 0.0;
                for (std::size_t i = 0; i < u; ++i)
                    x += dF_[r][i] * dF_[c][i];
                a[r * (m + 1) + c] = x;
            }
            double x = 0.0;
            for (std::size_t i = 0; i < u; ++i)
                x += dF_[r][i] * f_[i];
            a[r * (m + 1) + m] = x;
        }
        double spur = 0.0;
        for (std::size_t r = 0; r < m; ++r)
            spur += a[r * (m + 1) + r];
        // A ridge of a millionth of the trace: nearly parallel corrections
        // would otherwise give weights that magnify their rounding.
        for (std::size_t r = 0; r < m; ++r)
            a[r * (m + 1) + r] += 1e-6 * spur;
        for (std::size_t c = 0; c < m; ++c) {
            std::size_t p = c;
            for (std::size_t r = c + 1; r < m; ++r)
                if (std::fabs(a[r * (m + 1) + c]) > std::fabs(a[p * (m + 1) + c]))
                    p = r;
            if (!(std::fabs(a[p * (m + 1) + c]) > 0.0))
                return;
            for (std::size_t k = 0; k <= m; ++k)
                std::swap(a[c * (m + 1) + k], a[p * (m + 1) + k]);
            for (std::size_t r = 0; r < m; ++r) {
                if (r == c)
                    continue;
                const double q = a[r * (m + 1) + c] / a[c * (m + 1) + c];
                for (std::size_t k = c; k <= m; ++k)
                    a[r * (m + 1) + k] -= q * a[c * (m + 1) + k];
            }
        }
        std::vector<double> gamma(m);
        for (std::size_t r = 0; r < m; ++r) {
            gamma[r] = a[r * (m + 1) + m] / a[r * (m + 1) + r];
            if (!std::isfinite(gamma[r]) || std::fabs(gamma[r]) > kGrenze)
                return;
        }
        for (std::size_t r = 0; r < m; ++r)
            for (std::size_t i = 0; i < u; ++i)
                (*schritt)[i] -= gamma[r] * dG_[r][i];
    }

    static constexpr std::size_t kTiefe = 6;  // corrections mixed at most
    static constexpr double kLinear = 0.01;   // norm ratio above which the fall counts as linear
    static constexpr double kGrenze = 50.0;   // mixing weights beyond this are not trusted
    std::vector<double> f_, vorher_, schrittVorher_;
    std::vector<std::vector<double>> dF_, dG_;
    double normVorher_ = 0.0, kostenVorher_ = HUGE_VAL;
};

// A Gauss-Newton step is downhill for l'Pl, but only a short one surely
// lowers it: where gross errors leave large residuals, a whole step can
// overshoot, and the iteration then wanders or diverges from the very
// coordinates the least-squares solution lies next to. When the next
// linearisation shows a higher l'Pl than the one the step started from, half
// of what stands of the step is taken back, at most ten times. Steps that
// lower l'Pl, as every step near a solution does, stand as they are.
class Rueckschritt {
public:
    // Called with l'Pl of the current linearisation; takes back halves of
    // the last step while it stays above l'Pl before it, relinearising each
    // time. True when it took anything back.
    bool Halbiere(double* kosten)
    {
        // The weights are scaled by the smallest accuracy of the classes
        // in use: once data snooping has taken the last observation of that
        // class, l'Pl comes in other units than the one it is held against.
        if (faktorVorher_ != faktor && faktor != 0.0)
            vorher_ *= (faktorVorher_ / faktor) * (faktorVorher_ / faktor);
        faktorVorher_ = faktor;
        int mal = 0;
        while (!schritt_.empty() && xdach.factor != 0.0 && std::isfinite(*kosten) && std::isfinite(vorher_) &&
               *kosten > vorher_ * (1.0 + kAnstieg) + kRundung * kl.rows && mal < kHalbierungen) {
            Setze(-0.5 * anteil_);
            anteil_ *= 0.5;
            MakeAMatrix(false, false);
            *kosten = Kosten();
            ++mal;
        }
        return mal > 0;
    }

    // Notes the step in `xdach` that is about to be applied from a
    // linearisation with l'Pl `kosten`.
    void Merke(double kosten)
    {
        const std::size_t u = static_cast<std::size_t>(anz_ubk);
        schritt_.resize(u);
        for (std::size_t i = 0; i < u; ++i)
            schritt_[i] = xdach.factor * xdach.Get(&xdach, static_cast<int>(i), 0);
        anteil_ = 1.0;
        vorher_ = kosten;
        faktorVorher_ = faktor;
    }

private:
    // Adds `share` times the noted step to the approximate values, through
    // the damping of the update; `xdach` keeps what it held.
    void Setze(double share)
    {
        const std::size_t u = schritt_.size();
        std::vector<double> halten(u);
        for (std::size_t i = 0; i < u; ++i) {
            halten[i] = xdach.factor * xdach.Get(&xdach, static_cast<int>(i), 0);
            xdach.Put(&xdach, static_cast<int>(i), 0, schritt_[i] / xdach.factor);
        }
        const double damping = gDamping;
        gDamping = share;
        UpdateX0();
        gDamping = damping;
        for (std::size_t i = 0; i < u; ++i)
            xdach.Put(&xdach, static_cast<int>(i), 0, halten[i] / xdach.factor);
    }

    static constexpr int kHalbierungen = 10;
    // A rise below this share, or this much a row (l'Pl of data without
    // noise is the rounding of its values), is rounding, not overshooting.
    static constexpr double kAnstieg = 1e-9, kRundung = 1e-12;
    std::vector<double> schritt_;
    double anteil_ = 0.0, vorher_ = HUGE_VAL, faktorVorher_ = 1.0;
};

// Past the default limit, the iteration goes on while it still converges,
// up to five times the limit: while the norm falls by 30 % every second
// iteration, or the weighted sum of squared misfits (l'Pl of each
// linearisation) fell by more than a millionth per iteration in one of the
// last three.
// Strongly contradicted data converge to their least-squares solution only
// linearly, and with many gross errors points slide for dozens of iterations
// towards the places their contradicting observations offer; the data
// snooping that finds the contradiction needs that solution. A limit set by
// -i, or by a caller, holds as it stands.
bool Dehnbar(int k) { return !IterationenVorgegeben[k] && Iterationen[k].maxIter == kIterDefault; }

bool Verlaengern(int k, const std::vector<double>& normen, const std::vector<double>& kosten)
{
    const Iteration& it = Iterationen[k];
    const std::size_t n = normen.size(), m = kosten.size();
    // An iteration whose corrections have grown since its first, or in its
    // last step, has no solution in reach: a diverging run that wanders
    // between huge and small corrections must not be carried on by chance.
    if (!Dehnbar(k) || it.done >= kVerlaengerung * it.maxIter || n < 2 || !(normen[n - 1] < normen[0]) ||
        !(normen[n - 1] < normen[n - 2]))
        return false;
    if (n >= 3 && normen[n - 1] < 0.7 * normen[n - 3])
        return true;
    return m >= 4 && std::min({kosten[m - 1], kosten[m - 2], kosten[m - 3]}) < kosten[m - 4] * (1.0 - 3e-6);
}

}  // namespace

void MakeL2Norm(int k)
{
    const char* name = k == 0 ? "Vor" : "End";
    Iteration& it = Iterationen[k];
    QuickMode = !isDebug;
    it.done = 0;
    double norm = 0.0;
    Beschleunigung schritt;
    std::vector<double> normen, kosten;
    Rueckschritt zurueck;
    do {
        MakeAMatrix(false, it.done == 0);
        double c = Kosten();
        if (zurueck.Halbiere(&c))
            schritt.Vergiss();
        kosten.push_back(c);
        Loese();
        norm = schritt.Korrigiere(kosten.back());
        zurueck.Merke(c);
        UpdateX0();
        schritt.Zurueck();
        if (isDebug) {
            GetVerbesserungen(false, 0);
            if (gIterationsListing != nullptr)
                gIterationsListing();
        }
        ++it.done;
        Warning(52, it.done, name, "", norm);
        normen.push_back(norm);
    } while (norm > it.threshold && (it.done < it.maxIter || Verlaengern(k, normen, kosten)));
    // A set limit warns when it is reached, with '<' when its last pass met
    // the threshold all the same; the default one only when the iteration
    // stopped short of the threshold.
    if (Dehnbar(k) ? norm > it.threshold : it.done == it.maxIter)
        Warning(1, it.done, name, norm, norm > it.threshold ? '>' : '<', it.threshold);
    QuickMode = false;
    it.lastNorm = norm;
}

// Each pass takes one step of the iteration. Once a point's contradicting
// observations go, the step from where they had pulled it can overshoot as
// an iteration's can, and a point that runs off at every pass leaves its
// directions parallel and the normal matrix singular; the step is taken back
// by halves as in the iterations. The l'Pl it is held against was that of
// the larger set, so a step that lowered the fit it was computed for always
// stands.
void DataSnooping()
{
    QuickMode = false;
    MakeAMatrix(false, true);
    Rueckschritt zurueck;
    for (;;) {
        ++Durchgang;
        double c = Kosten();
        zurueck.Halbiere(&c);
        Loese();
        zurueck.Merke(c);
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
