// The parameter lists of fitted shapes, gathered from the observation store.
#include "approx/paramlists.h"

#include <cstdint>

#include "model/network.h"
#include "model/typtab.h"
#include "support/alloc.h"

// Groups the points of the network by the fitted element they belong to, in five growing arrays:
// spheres, circles, planes, translations and single points that also have a height record. One
// pass over the points fills the last array, and one pass over the observations fills the others,
// choosing the array by the type code of each observation's class. Building appends to whatever
// the arrays already hold, so they must be freed before they are built again. The parameterless
// overloads at the end apply both steps to the globals here.
_kugell* KugelListe = nullptr;
int anzKugelListe = 0;
_kreisl* KreisListe = nullptr;
int anzKreisListe = 0;
_ebenel* EbeneListe = nullptr;
int anzEbeneListe = 0;
_transl* TransListe = nullptr;
int anzTransListe = 0;
_gk3dl* GK3DListe = nullptr;
int anzGK3DListe = 0;
bool isParameterListen = false;

namespace {

constexpr std::uint32_t kCodeKugel = 0x80000000u, kCodeKreis = 0x50000000u, kCodeEbene = 0x70000000u;

// Grows a heap array by one zeroed element and returns it.
template <class T>
T* Grow(T** list, int* count)
{
    *list = static_cast<T*>(REALLOC(*list, static_cast<std::size_t>(*count + 1) * sizeof(T)));
    // The element is zeroed, so its counts start at 0 and its pointers at null, which AddPoint and
    // the free functions build on. The returned pointer holds only until the same list grows
    // again, because reallocation may move the array.
    T* e = &(*list)[*count];
    *e = T{};
    ++*count;
    return e;
}

bool Contains(const int* ids, int n, int id)
{
    for (int i = 0; i < n; ++i)
        if (ids[i] == id)
            return true;
    return false;
}

// Appends a point (and, when `mw` is given, its record number) unless the
// element has it already.
void AddPoint(int** pkt, int** mw, int* anz, int id, int rec)
{
    // The first record wins: a point met in records 3 and 9 is stored once, with 3 in `mw`.
    if (Contains(*pkt, *anz, id))
        return;
    const std::size_t n = static_cast<std::size_t>(*anz + 1);
    *pkt = static_cast<int*>(REALLOC(*pkt, n * sizeof(int)));
    (*pkt)[*anz] = id;
    // `pkt` and `mw` share the one count, so both must grow before it is raised; entry i of each
    // belongs to the same point.
    if (mw != nullptr) {
        *mw = static_cast<int*>(REALLOC(*mw, n * sizeof(int)));
        (*mw)[*anz] = rec;
    }
    ++*anz;
}

// Also serves the circle list, whose element is the same type. Radius, centre and system together
// form the key, so the same radius and centre in another system give a second element.
_kugell* FindKugel(_kugell** list, int* count, int radius, int centre, int system)
{
    for (int i = 0; i < *count; ++i) {
        _kugell& e = (*list)[i];
        if (e.radius == radius && e.centre == centre && e.system == system)
            return &e;
    }
    _kugell* e = Grow(list, count);
    e->radius = radius;
    e->centre = centre;
    e->system = system;
    return e;
}

// Frees the point arrays of every element of a sphere, circle or plane list and
// the list itself.
template <class T>
void FreeShapes(T** list, int* count)
{
    // The point arrays are reachable only through the elements, so they go before the list.
    for (int i = 0; i < *count; ++i) {
        FREE((*list)[i].pkt);
        FREE((*list)[i].mw);
    }
    FREE(*list);
    *list = nullptr;
    *count = 0;
}

}  // namespace

void MakeParameterListen(_kugell** kugel, int* anzKugel, _kreisl** kreis, int* anzKreis, _ebenel** ebene,
                         int* anzEbene, _transl** trans, int* anzTrans, _gk3dl** gk3d, int* anzGK3D)
{
    for (int ok = FirstRec(&PunktListe); ok; ok = NextRec(&PunktListe)) {
        ReadRec(&PunktListe);
        const int id = PKT.id;
        if (findRec(&HoehenListe, id))
            Grow(gk3d, anzGK3D)->pkt = id;
    }
    // A network that read no observation of these types has nothing for the
    // lists; the walk over its observations would read every one of them for
    // that.
    bool gathered = false;
    for (int i = 0; i < kTypAnz; ++i) {
        const std::uint32_t code = Typ[i].code;
        gathered = gathered || (Typ[i].count > 0 && (code == kCodeXt || code == kCodeYt || code == kCodeZt ||
                                                     code == kCodeKugel || code == kCodeKreis || code == kCodeEbene));
    }
    for (int ok = gathered ? FirstRec(&MWerte) : 0; ok; ok = NextRec(&MWerte)) {
        const int rec = ReadRec(&MWerte);
        // A copy, so the fields used below do not depend on the store's current record.
        const mwert obs = MW;
        FindRec(&Klasse, obs.klasse);
        const std::uint32_t code = Typ[KLASSE.typ].code;
        if (code == kCodeXt || code == kCodeYt || code == kCodeZt) {
            _transl* e = nullptr;
            // The key is the translation alone, not the axis: Xt, Yt and Zt observations of point
            // 5 with translation 9 end in one element with `anz` 1.
            for (int i = 0; i < *anzTrans && e == nullptr; ++i)
                if ((*trans)[i].trans == obs.pt[1])
                    e = &(*trans)[i];
            if (e == nullptr) {
                e = Grow(trans, anzTrans);
                e->trans = obs.pt[1];
            }
            AddPoint(&e->pkt, nullptr, &e->anz, obs.pt[0], rec);
        } else if (code == kCodeKugel || code == kCodeKreis) {
            // Here pt[0] is the radius, pt[1] the centre and pt[2] the point on the shape.
            _kugell* e = code == kCodeKugel ? FindKugel(kugel, anzKugel, obs.pt[0], obs.pt[1], obs.system)
                                             : FindKugel(kreis, anzKreis, obs.pt[0], obs.pt[1], obs.system);
            AddPoint(&e->pkt, &e->mw, &e->anz, obs.pt[2], rec);
        } else if (code == kCodeEbene) {
            _ebenel* e = nullptr;
            for (int i = 0; i < *anzEbene && e == nullptr; ++i)
                if ((*ebene)[i].ebene == obs.pt[0] && (*ebene)[i].system == obs.system)
                    e = &(*ebene)[i];
            if (e == nullptr) {
                e = Grow(ebene, anzEbene);
                e->ebene = obs.pt[0];
                e->system = obs.system;
            }
            AddPoint(&e->pkt, &e->mw, &e->anz, obs.pt[1], rec);
        }
    }
    // Set even when all lists stay empty: it tells that they were built, not that they hold
    // anything.
    isParameterListen = true;
}

void FreeParameterListen(_kugell** kugel, int* anzKugel, _kreisl** kreis, int* anzKreis, _ebenel** ebene,
                         int* anzEbene, _transl** trans, int* anzTrans, _gk3dl** gk3d, int* anzGK3D)
{
    FreeShapes(kugel, anzKugel);
    FreeShapes(kreis, anzKreis);
    FreeShapes(ebene, anzEbene);
    for (int i = 0; i < *anzTrans; ++i)
        FREE((*trans)[i].pkt);
    FREE(*trans);
    *trans = nullptr;
    *anzTrans = 0;
    // These elements hold just a point id and own no array, so freeing the list is enough.
    FREE(*gk3d);
    *gk3d = nullptr;
    *anzGK3D = 0;
    isParameterListen = false;
}

void MakeParameterListen()
{
    MakeParameterListen(&KugelListe, &anzKugelListe, &KreisListe, &anzKreisListe, &EbeneListe,
                        &anzEbeneListe, &TransListe, &anzTransListe, &GK3DListe, &anzGK3DListe);
}

void FreeParameterListen()
{
    FreeParameterListen(&KugelListe, &anzKugelListe, &KreisListe, &anzKreisListe, &EbeneListe,
                        &anzEbeneListe, &TransListe, &anzTransListe, &GK3DListe, &anzGK3DListe);
}
