// The records of the network model: observations, points, heights, 3D points,
// stations, classes, parameter sets, transformations, cameras, photos,
// EDM/polynomial sets, point-list links and conditions.
//
// Invariant: every record kept in a table is trivially copyable and holds ids
// and unknown indices only, never pointers into other tables; an unknown index
// is the 0-based row of the unknown in the design matrix, -1 for a fixed value.
// Start values (`c0`, `h0`, `xyz0`, `ori0`, `ih0`, `start`) keep the values as
// read while the approximation and the adjustment change the current ones.
#pragma once

#include <type_traits>

constexpr int kMaxSlots = 6;       // names an observation can carry
constexpr int kMaxParaValues = 5;  // values of a parameter set
constexpr int kMaxPolyValues = 10; // values of an EDM/polynomial set
constexpr int kMaxTransValues = 12;
constexpr int kCameraValues = 12;
constexpr int kNameLen = 16;       // longest name the name stores hold
constexpr int kCodeLen = 64;       // longest point code the code stores hold
constexpr int kMaxBed = 512;       // conditions the table holds

// Observation or function of the unknowns (buffer `MW`).
struct mwert {
    int pt[kMaxSlots];  // slot ids by slot kind; variable point list: first IDX link
    bool isFunction;    // read in the .Funktionen section
    int param;          // parameter set (own lines) or EDM set (M lines), -1 none
    int klasse;         // accuracy class id
    int system;         // local system id, -1 the network's own frame
    int line;           // input line
    int elim;           // 0 active, +n L1 test pass n, -n data snooping pass n
    double value;       // observed value (gon, metres)
    double std;         // own standard deviation, 0 = the class's
    double v;           // residual; the value for a function
    double r;           // redundancy number
    double w;           // normalised residual
    double sAdj;        // adjusted standard deviation
    double extra;       // target height, or carrier wavelength of a pseudorange
};

// Plane point (buffer `PKT`): c[0] = x northing, c[1] = y easting.
struct punkt {
    int id;
    bool ok;  // code value 0: no coordinate unknown
    double c[2];
    int x0nr[2];
    bool datum;
    double c0[2];
    int pcode;  // code-space id, -1 none
    int epObs;  // observation with the largest influence, -1 none
    double ep;
    int line;  // the input line it was read from, 0 when none
};

// Height point (buffer `HOEHE`); h[1] is added for the ellipsoidal height.
struct hoehe {
    int id;
    double h[2];
    int x0nr[2];  // the second is always -1
    bool datum;
    double h0[2];
    int pcode;  // always -1
    int epObs;
    double ep;
    bool ok;
    int line;  // the input line it was read from, 0 when none
};

// 3D point (buffer `PKTXYZ`), also the record of the local systems' stores.
struct pktxyz {
    int id;
    double xyz[3];
    int x0nr[3];
    bool datum;  // always false inside a local system
    double xyz0[3];
    int pcode;
    int line;  // the input line it was read from, 0 when none
};

// Station set-up (buffer `STD`).
struct stdpkt {
    int id;       // point id of the station
    double ori;   // orientation unknown, gon
    double ih;    // instrument height
    int x0nr[2];  // orientation, instrument height
    double ori0;
    double ih0;
    bool oriented;  // orientation fixed (or oriented by the approximation)
};

// Accuracy class (buffer `KLASSE`).
struct klasse {
    int id;
    int typ;  // row of Typ
    double s0, s1;          // in use
    double s0Read, s1Read;  // as read
    double sumR;
    double sumV2;
    int count;  // active observations, functions not counted
};

// Condition class (buffer `BKLASSE`).
struct bklasse {
    int id;
    int btyp;  // row of BTyp
};

// Parameter set (buffer `PARAM`).
struct _para {
    int id;
    int n;
    int x0nr[kMaxParaValues];
    double val[kMaxParaValues];
    double start[kMaxParaValues];
    int type;  // ParaTyp code, 0 until a use fixes it
    bool ok;
    int line;  // the input line it was read from, 0 when none
};

// 3D transformation (buffer `TRANS`); angles in radians.
struct trans {
    int id;
    int x0nr[kMaxTransValues];
    double val[kMaxTransValues];
    double start[kMaxTransValues];
    int isAffin;  // 1 affine (12 values), 0 similarity (7 values)
    int line;  // the input line it was read from, 0 when none
};

// Camera (buffer `CAMERA`): cx, cy, px0, py0, K1..K4, P1, P2, C1, C2.
struct camera {
    int id;
    int x0nr[kCameraValues];
    double val[kCameraValues];
    double start[kCameraValues];
    int line;  // the input line it was read from, 0 when none
};

// Photo (buffer `PHOTO`).
struct photo {
    int id;      // point id of the projection centre
    int camera;  // camera id
    int param;   // parameter set of the three rotation angles
};

// EDM/polynomial set (buffer `POLYAPPROX`); val[0] is the scale, never 0.
struct polyapprox {
    int id;
    int x0nr[kMaxPolyValues];
    double val[kMaxPolyValues];
    double start[kMaxPolyValues];
    int mode;  // PolyApproxTyp code
    int count;
    bool allFixed;
    int line;  // the input line it was read from, 0 when none
};

// Link of a variable point list (buffer `IDX`).
struct idx {
    int point;
    int next;  // record number of the next link, -1 at the end
};

// Condition (table `Bed`); args is a heap array owned by the table.
struct beding {
    int typ;  // condition class id
    int nargs;
    int* args;
    int line;
};

// One .Modell line.
struct modell {
    char File[256];
    char Output[256];
    int Typ;  // 0 unknown, 1 VRML, -1 another word
    int line;  // the .Modell line, named by the messages about its files
};

static_assert(std::is_trivially_copyable_v<mwert>);
static_assert(std::is_trivially_copyable_v<punkt>);
static_assert(std::is_trivially_copyable_v<hoehe>);
static_assert(std::is_trivially_copyable_v<pktxyz>);
static_assert(std::is_trivially_copyable_v<stdpkt>);
static_assert(std::is_trivially_copyable_v<klasse>);
static_assert(std::is_trivially_copyable_v<bklasse>);
static_assert(std::is_trivially_copyable_v<_para>);
static_assert(std::is_trivially_copyable_v<trans>);
static_assert(std::is_trivially_copyable_v<camera>);
static_assert(std::is_trivially_copyable_v<photo>);
static_assert(std::is_trivially_copyable_v<polyapprox>);
static_assert(std::is_trivially_copyable_v<idx>);
static_assert(std::is_trivially_copyable_v<modell>);
