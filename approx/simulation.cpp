// Network simulation: directions, horizontal and slope distances and zenith
// angles replaced by the values the given coordinates yield plus normally
// distributed noise with the accuracies of the observations' classes.
#include <cmath>
#include <cstdint>

#include "MAT/numdiff.h"
#include "adjust/equations.h"
#include "approx/naeherung.h"
#include "geodesy/geometry.h"
#include "model/network.h"
#include "model/typtab.h"
#include "support/angles.h"
#include "support/messages.h"
#include "support/util.h"

void ErzeugeBeob()
{
    for (int f = FirstRec(&MWerte); f; f = NextRec(&MWerte)) {
        ReadRec(&MWerte);
        mwert obs = MW;
        FindRec(&Klasse, obs.klasse);
        const std::uint32_t code = Typ[KLASSE.typ].code;
        const double s0 = KLASSE.s0, s1 = KLASSE.s1;
        // Only the simulated types are station observations between plane
        // points; every other record stays as it is.
        if (code != kCodeRichtung && code != kCodeStrecke && code != kCodeZenit && code != kCodeDistanz)
            continue;
        FindRec(&PunktListe, obs.pt[1]);
        const point target{PKT.c[0], PKT.c[1]};
        FindRec(&StdPkte, obs.pt[0]);
        const stdpkt setup = STD;
        FindRec(&PunktListe, setup.id);
        const point station{PKT.c[0], PKT.c[1]};
        double s = 0.0, t = 0.0;
        const bool apart = GEO_RetPol(station, target, &s, &t) == 1;
        if (code == kCodeRichtung && apart) {
            // The reading that the set-up's orientation turns into the bearing.
            const double r = NormalWinkel(t - setup.ori);
            const double e = gaussian() * s0;
            Log(46, obs.value - r, e);
            // Noise must not take a reading out of the turn: the input form
            // would write it so, and its re-read turn it back.
            obs.value = GonVollkreis(r + e);
        } else if (code == kCodeStrecke && apart) {
            const double e = gaussian() * (s * s1 / 1000.0 + s0);
            Log(47, obs.value - s, e);
            obs.value = s + e;
        } else if (code == kCodeZenit || code == kCodeDistanz) {
            FindRec(&HoehenListe, obs.pt[1]);
            const double hTarget = HOEHE.h[0];
            FindRec(&HoehenListe, setup.id);
            const double hStation = HOEHE.h[0];
            // From instrument to target sign, as the observation equations
            // measure them.
            const double dh = (hTarget + obs.extra) - (hStation + setup.ih);
            const double e = gaussian() * s0;
            if (code == kCodeDistanz) {
                const double D = std::hypot(s, dh);
                Log(47, obs.value - D, e);
                obs.value = D + e;
            } else {
                const double z = std::fabs(dh) >= mach_eps ? std::atan2(s, dh) * kGeoRho : 100.0;
                Log(46, obs.value - z, e);
                obs.value = GonZenit(z + e);
            }
        }
        MW = obs;
        RewriteRec(&MWerte);
    }
}
