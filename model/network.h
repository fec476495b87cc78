// The global network model: the 21 record stores with one current-record
// buffer each, the counters of points, observations and unknowns, the table of
// conditions `Bed`, the model files `gModelle`, the cofactors `QQll` of the
// observations and the a-priori accuracies of coordinates.
//
// Invariant: a store's key is either the record's name id or its record count
// at the moment of appending, both written with "%10ld", so key order is id or
// input order. A buffer holds whatever the last read left in it: a caller reads
// the record it needs right before using it. Everything lives for the whole
// run and is released only by `DeLoader`.
#pragma once

#include "MAT/matrix.h"
#include "geodesy/projection.h"
#include "model/records.h"
#include "ndx/table.h"

// Local coordinate system with its own store of 3D points ("SPKTXY").
struct sys {
    int id;
    db store;
};

// Ellipsoid record with its Gauss-Krueger zone.
struct ell {
    int id;
    int x0nr[2];
    ellipsoid e;
    zone z;
    int line;  // the input line it was read from, 0 when none
};

extern db PunktListe, HoehenListe, PunktXYZListe, MWerte, StdPkte, BezListe, BezListeX, BezListeP,
    BezListePX, ListePC, ListePCX, Parameter, Transformation, Klasse, BKlasse, Ellipsoide, Cameras,
    Photos, Systeme, IdxListe, PolyApproxe;

extern punkt PKT;
extern hoehe HOEHE;
extern pktxyz PKTXYZ;
extern mwert MW;
extern stdpkt STD;
extern char BEZ[kNameLen + 1];
extern char BEZP[kNameLen + 1];
extern char PC[kCodeLen + 1];
extern char PCX[kCodeLen + 1];
extern _para PARAM;
extern trans TRANS;
extern klasse KLASSE;
extern bklasse BKLASSE;
extern ell ELL;
extern camera CAMERA;
extern photo PHOTO;
extern sys SYSTEM;
extern idx IDX;
extern polyapprox POLYAPPROX;

extern int anz_ubk, anz_upkt, anz_uhoehe, anz_upktxyz, anz_uori, anz_upara, anz_utrans, anz_uell,
    anz_ucameras, anz_upolyapprox;
extern int anz_mw, anz_funkt, anzbed;
extern int AnzMesswerte;

extern beding* Bed;  // kMaxBed entries from the first condition record on
extern modell* gModelle;
extern int ganz_Modelle;

extern matrix QQll;
extern bool isKofaktor;  // QQll exists: from the first cofactor record on
extern double sHo, sRe, shoe, sX, sY, sZ;
extern double SchwerX[3], SchwerXT[3];

// The global matrices of the adjustment, named at the start of the run (app/).
extern matrix A, kl, A2, w2, v, xdach, Qll, _P, QLL, Qxx, B, Qff;
// The variance factor the solution hands back; the accuracies of unknowns
// are S0 times their cofactors.
extern double S0;

// Line counts of the pre-scan that choose memory or disk for the large stores.
struct StoreCounts {
    int p, h, k, m, s;
};
constexpr unsigned kMemoryStore = kMemoryTable, kDiskStore = kDiskTable;
// Creates every store (the large ones on disk when their line count reaches
// `MaxAvlAnz`, the point-name stores at ten times it; at most kRecFileMax
// of them, the ones with fewer lines stay in memory) and sets all counters
// to 0. The disk stores' files are checked as outputs before the first is
// made (message 28).
void CreateStores(const StoreCounts& counts);
void DeLoader();
// Key text of a record number or id.
void RecKey(char* key, long n);
constexpr int kKeyLen = 24;  // "%10ld" of any long and its NUL
// Appends the buffer of `table` under the key of `n`; a key already there
// is message 4 whatever the table's kind.
void AppendRec(db* table, long n, void* record);
void AppendIdxListe(db* table, int point, int* head);
bool TestAnz(int* count, int limit);
