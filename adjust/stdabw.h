// A-priori standard deviations of one observation from its accuracy class.
//
// Owns `isQllabhaengigA`: set by every call of a distance-dependent form and
// never cleared during a run, so that the design-matrix builder knows the
// cofactors move with the approximate coordinates. Invariant: an own standard
// deviation s != 0 is returned unchanged and nothing of the class is read.
#pragma once

#include <cmath>

#include "support/angles.h"

extern bool isQllabhaengigA;

double Stdabw(int klasse, double s);
// a per kilometre of the levelling distance d: a sqrt(d / 1000).
double Stdabw_h(int klasse, double s, double d);
// a + b per kilometre of the distance d.
double Stdabw_PPM(int klasse, double s, double d);
// Direction: a (gon) and the centring length b (m) seen over the distance d.
double Stdabw_H(int klasse, double s, double d);

// The class formulas on their own (a, b: the class's constant and
// distance-dependent parts).
inline double StdabwWurzel(double a, double d) { return a * std::sqrt(d / 1000.0); }
inline double StdabwPPMWert(double a, double b, double d) { return a + b * d / 1000.0; }
inline double StdabwRichtung(double a, double b, double d)
{
    return d != 0.0 ? std::hypot(a, b / (d * gRho200)) : std::fabs(a);
}
