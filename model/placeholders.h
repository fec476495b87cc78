// Stand-ins for the observation and condition equations and the printers of
// parameter sets that the type tables name. The adjustment and the listing
// replace each of them with the real function; until then calling one ends
// the run with a clear text, so no run ever computes with a missing equation.
#pragma once

#include "adjust/equations.h"
#include "model/typtab.h"

// Every observation equation is built (adjust/equations.h).
#define GELVO_GET_A_LIST(X)

// Every condition equation is built (adjust/equations.h).
#define GELVO_GET_B_LIST(X)

// The printers of fitted shapes are built (report/shapeprint.h).
#define GELVO_PARA_PRINT_LIST(X) X(pParameterDefault) X(pParameterCameraRot)

#define GELVO_POLY_PRINT_LIST(X) X(pPolyApproxDefault) X(pPolyApproxFourier) X(pPolyApproxEDM)

#define GELVO_DECL_A(name) void name(int row, mwert obs, double* l, double* s);
#define GELVO_DECL_B(name) void name(int row, beding* b, double* w);
#define GELVO_DECL_P(name) void name(FILE* out, _para* set, bool listing, bool accuracy);
#define GELVO_DECL_Q(name) void name(FILE* out, polyapprox* set, bool listing, bool accuracy);
GELVO_GET_A_LIST(GELVO_DECL_A)
GELVO_GET_B_LIST(GELVO_DECL_B)
GELVO_PARA_PRINT_LIST(GELVO_DECL_P)
GELVO_POLY_PRINT_LIST(GELVO_DECL_Q)
#undef GELVO_DECL_A
#undef GELVO_DECL_B
#undef GELVO_DECL_P
#undef GELVO_DECL_Q
