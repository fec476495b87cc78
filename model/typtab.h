// The type tables: observation types `Typ`, condition types `BTyp`, kinds of
// parameter sets `ParaTyp` and of EDM/polynomial sets `PolyApproxTyp`, the names
// of the affine parameters, and the angle-unit, distance-unit and rotation
// keywords with the settings they select.
//
// Invariant: the tables are constant except the counter column of `Typ`, which
// only the input reader writes; "H" and "H2" share code 1, so a code test never
// needs to tell the two faces apart.
#pragma once

#include <cstdint>
#include <cstdio>

#include "model/records.h"

// Observation equation: writes the observation's entries into row `row` of the
// transposed design matrix and returns observed minus computed in *l and the
// a-priori standard deviation in *s. A point on a straight line takes the
// rows `row` and `row` + 1 and returns l[0] and l[1] (the engine's MwZeilen);
// every other observation and every function takes one row.
using GetAFunc = void (*)(int row, mwert obs, double* l, double* s);
// Condition equation: writes its row of A2 and returns the misclosure in *w.
using GetBFunc = void (*)(int row, beding* b, double* w);
using ParaPrinter = void (*)(FILE* out, _para* set, bool listing, bool accuracy);
using PolyPrinter = void (*)(FILE* out, polyapprox* set, bool listing, bool accuracy);

struct typ {
    char key[32];
    char nameE[32];
    char nameD[32];
    char format[12];
    GetAFunc getA;
    std::uint32_t code;
    const char* plot;  // line signature of the 2D plot, or null
    bool isMLine;      // a station observation, written in M lines
    int slots;         // -1: variable point list
    char slotKinds[12];  // '0' point, '1' parameter set, '2' current photo
    int nSettable;
    int settable;  // index of the setting the observations carry (8 = "t")
    int count;     // observations and functions read
};

constexpr int kTypAnz = 54;
extern typ Typ[kTypAnz];

struct btyp {
    char key[32];
    char argKinds[12];
    GetBFunc getB;
    int code;
    int nargs;
};
constexpr int kBTypAnz = 10;
extern const btyp BTyp[kBTypAnz];
// Codes of the coordinate conditions.
constexpr int kBCodeX = 1, kBCodeY = 2, kBCodeZ = 3;

struct paratyp {
    int code;
    ParaPrinter print;
    char name[32];
};
constexpr int kParaTypAnz = 9;
extern const paratyp ParaTyp[kParaTypAnz];
// Kinds of parameter sets.
constexpr int kParaDefault = 0, kParaEDM = 1, kParaRadius = 2, kParaEbene = 3, kParaUV = 4,
              kParaCameraRot = 5, kParaKreis3D = 6, kParaGerade = 7, kParaZylinder = 8;

struct polyapproxtyp {
    int code;
    PolyPrinter print;
    char name[32];
};
constexpr int kPolyApproxTypAnz = 3;
extern const polyapproxtyp PolyApproxTyp[kPolyApproxTypAnz];
constexpr int kPolyDefault = 0, kPolyFourier = 1, kPolyEDM = 2;

extern const char* const TransParaNamen[];

// Type codes used to select families.
constexpr std::uint32_t kCodeRichtung = 0x1, kCodeStrecke = 0x2, kCodeRechts = 0x4, kCodeHoch = 0x8,
                        kCodeHoehenDiff = 0x10, kCodeZenit = 0x20, kCodeDistanz = 0x40,
                        kCodeWinkel = 0x400, kCodeAbstand = 0x800, kCodeHoehe = 0x1000,
                        kCodeX = 0x2000, kCodeY = 0x4000, kCodeZ = 0x8000, kCodeXt = 0x10000,
                        kCodeYt = 0x20000, kCodeZt = 0x40000, kCodePRange = 0x1000000,
                        kCodeGerade = 0xC0000000;

// Plot line signatures of the 2D plot.
extern const char pfH[], pfS[], pfV[], pfD[], pfh[], pfdX[], pfdY[], pfdZ[];

// Units and conventions chosen by the settings.
extern const char* const keywAngleUnits[];
extern const double gAngleUnits[];
extern const char* const keywDistanceUnits[];
extern const double gDistanceUnits[];
extern const char* const keywRotMatTyp[];
constexpr int kAngleGon = 0, kAngleDeg = 1, kAngleAltgrad = 2;
extern int gAngleUnit;
extern int gDistanceUnit;
extern int gRotMatrixTyp;

// An angle in the unit `gAngleUnit` converted to gon.
double gAngleUnits_to_gon(double value);
void gRotMatrixTyp_print(FILE* out);
void gAngleUnits_print(FILE* out);
