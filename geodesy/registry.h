// Registry of named reference ellipsoids, projection zones and 7-parameter
// datum transformations, each with the index of the source it was taken
// from, and the datum transformation itself.
//
// Owns the tables `QList`, `EList`, `ZList`, `DList` and their counts
// `anzQList`, `anzEList`, `anzZList`, `anzDList`. Invariant: the entries
// 0 .. count-1 of a table are valid and the count never exceeds the
// capacity; the built-in contents are present at most once between
// InitGeodesyTable and ExitGeodesyTable.
#pragma once

#include <cstdio>
#include <type_traits>

#include "geodesy/projection.h"

constexpr int kQListMax = 10;
constexpr int kEListMax = 10;
constexpr int kZListMax = 20;
constexpr int kDListMax = 20;
constexpr int kGeoNameLen = 64;

// out = T + m R in; rotations in radians, R = Rx(ex) Ry(ey) Rz(ez) by rows.
struct _datum {
    double dX, dY, dZ;
    double ex, ey, ez;
    double m;
    double R[9];
};

struct _EList {
    char name[kGeoNameLen];
    int quelle;
    ellipsoid e;
};

struct _ZList {
    char kurz[kGeoNameLen];
    char name[kGeoNameLen];
    zone z;
};

struct _DList {
    char name[kGeoNameLen];
    int von;   // index of the from-ellipsoid in EList
    int nach;  // index of the to-ellipsoid in EList
    int quelle;
    _datum d;
};
static_assert(std::is_trivially_copyable<_EList>::value, "table entry");
static_assert(std::is_trivially_copyable<_ZList>::value, "table entry");
static_assert(std::is_trivially_copyable<_DList>::value, "table entry");

extern char* QList[kQListMax];
extern _EList EList[kEListMax];
extern _ZList ZList[kZListMax];
extern _DList DList[kDListMax];
extern int anzQList, anzEList, anzZList, anzDList;

// Appends the built-in contents; a second call before ExitGeodesyTable
// leaves the registry as it is.
void InitGeodesyTable();
void ExitGeodesyTable();

// Store an entry at index i and return i + 1, the new count; an index
// outside the table ends the run with a free-text error.
int AddQlist(int i, const char* text);
int AddElist(int i, const char* name, int source, ellipsoid e);
int AddZList(int i, const char* abbreviation, const char* name, zone z);
int AddDList(int i, const char* name, int from, int to, int source, _datum d);

// Lookups end the run with a free-text error when nothing matches.
int FindEllipsoid(const char* name);
int FindZone(const char* name);  // abbreviation, else long name
int FindDatum(const char* name);
int FindDatumIDX(int from, int to);  // "NIL" when from == to

// Rotations in arc seconds.
int InitDatum(double dX, double dY, double dZ, double ex, double ey, double ez, double m, _datum* d);
void Datumsuebergang(const _datum* d, const double* in, double* out);

void PrintDefinitionen(FILE* f);
// Point of the meridian lon_degrees with the northing H in strip nr, by at
// most 20 passes of inverse and forward projection; returns the passes.
int OrdinateCutZoneBorder(double R, double H, int nr, double lon_degrees, int ell, int zone,
                          double* Rout, double* Hout);
