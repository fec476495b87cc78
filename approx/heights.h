// Heights of the approximation: every height point whose height the
// observations determine gets one, whichever construction placed its plane
// position, or none at all (levelling networks).
//
// Sources: height coordinate observations and GNSS coordinates before the
// passes; in every pass trigonometric heights (zenith angles with a slope
// distance of the same set-up, an observed horizontal distance, or the
// distance of two plane base points), levelling height differences and GNSS
// baselines, from heights known before that pass, in both directions of each
// observation. Where a height has several determinations in a pass it takes
// their robust mean: the mean of those that agree with their weighted
// median, weights from the a-priori accuracies, so that one blunder cannot
// pull it and a strong sight counts for more than a weak one. After the
// passes all heights they computed are fitted to all their height
// differences at once, since noise adds up along the chains of the growth.
//
// Owns the height links of one call of `Naeherung`; invariant: a height
// point's `since` is the pass in which it became known, and it is a base of
// other heights only from the next pass on.
#pragma once

#include <vector>

namespace approx {

// Builds the height links from the observations and sets the heights that
// coordinate and GNSS observations give directly.
void HeightsFirst();
// One pass of height growth; true when it wrote a height. The heights it
// made known go to `taken`, in their order.
bool StepHeights(std::vector<int>* taken);
// Fits the heights the passes computed to all their height differences at
// once, the other heights held.
void FitHeights();
// Logs every height left open and releases the links.
void FreeHeights();

}  // namespace approx
