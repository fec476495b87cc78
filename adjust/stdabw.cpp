// A-priori standard deviations from the accuracy classes.
#include "adjust/stdabw.h"

#include "model/network.h"

// Yields an observation's own standard deviation or, when that is zero, one computed from the
// class record FindRec loads into KLASSE.
bool isQllabhaengigA = false;

double Stdabw(int klasse, double s)
{
    if (s != 0.0)
        return s;
    FindRec(&Klasse, klasse);
    return KLASSE.s0;
}

double Stdabw_h(int klasse, double s, double d)
{
    // Set before the early return, so an observation with its own s raises the flag too.
    isQllabhaengigA = true;
    if (s != 0.0)
        return s;
    FindRec(&Klasse, klasse);
    return StdabwWurzel(KLASSE.s0, d);
}

double Stdabw_PPM(int klasse, double s, double d)
{
    isQllabhaengigA = true;
    if (s != 0.0)
        return s;
    FindRec(&Klasse, klasse);
    return StdabwPPMWert(KLASSE.s0, KLASSE.s1, d);
}

double Stdabw_H(int klasse, double s, double d)
{
    isQllabhaengigA = true;
    if (s != 0.0)
        return s;
    FindRec(&Klasse, klasse);
    // At d = 0 the centring part drops out and |s0| remains.
    return StdabwRichtung(KLASSE.s0, KLASSE.s1, d);
}
