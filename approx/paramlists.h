// The parameter lists of fitted shapes: which points lie on which sphere,
// circle and plane, which identical points belong to which 3D transformation,
// and which plane points also have a height. The approximation, the 2D plot and
// the 3D scene read them; whichever runs first builds them, the program frees
// them at the end of the run.
//
// Owns the five lists, their counts and `isParameterListen`. Invariant: within
// an element every point occurs once, with the record number of its first
// observation; elements and their points are in the order of their first
// observation; `GK3DListe` is in the key order of the plane points. The lists
// hold ids and record numbers only, so rewriting records never stales them.
#pragma once

// A sphere or a circle: identified by (radius parameter, centre, system).
struct _kugell {
    int radius;  // parameter id of the radius (first slot)
    int centre;  // point id of the centre (second slot)
    int system;  // -1 the network's own, else a local system
    int anz;     // surface points
    int* pkt;    // surface point ids (third slot)
    int* mw;     // record number of the observation that brought each point
};
using _kreisl = _kugell;

// A plane: identified by (plane parameter, system).
struct _ebenel {
    int ebene;  // parameter id of the plane (first slot)
    int system;
    int anz;
    int* pkt;  // point ids (second slot)
    int* mw;
};

// A 3D transformation and its identical points.
struct _transl {
    int trans;  // transformation id (second slot of X', Y', Z')
    int anz;
    int* pkt;  // point ids (first slot)
};

// A plane point that also has a height record.
struct _gk3dl {
    int pkt;
};

extern _kugell* KugelListe;
extern int anzKugelListe;
extern _kreisl* KreisListe;
extern int anzKreisListe;
extern _ebenel* EbeneListe;
extern int anzEbeneListe;
extern _transl* TransListe;
extern int anzTransListe;
extern _gk3dl* GK3DListe;
extern int anzGK3DListe;
extern bool isParameterListen;

// Builds the five lists into the given places, which must be empty, from the
// plane-point, height-point and observation stores, and sets
// `isParameterListen`. Callers test the flag first and build only once.
void MakeParameterListen(_kugell** kugel, int* anzKugel, _kreisl** kreis, int* anzKreis, _ebenel** ebene,
                         int* anzEbene, _transl** trans, int* anzTrans, _gk3dl** gk3d, int* anzGK3D);
// Frees every element's arrays and every list, sets the counts to 0 and clears
// `isParameterListen`.
void FreeParameterListen(_kugell** kugel, int* anzKugel, _kreisl** kreis, int* anzKreis, _ebenel** ebene,
                         int* anzEbene, _transl** trans, int* anzTrans, _gk3dl** gk3d, int* anzGK3D);

// The two calls on the globals.
void MakeParameterListen();
void FreeParameterListen();
