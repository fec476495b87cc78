// The network model's stores, buffers and counters.
#include "model/network.h"

#include "model/options.h"
#include "model/plotsettings.h"
#include "support/alloc.h"
#include "support/util.h"

db PunktListe, HoehenListe, PunktXYZListe, MWerte, StdPkte, BezListe, BezListeX, BezListeP, BezListePX,
    ListePC, ListePCX, Parameter, Transformation, Klasse, BKlasse, Ellipsoide, Cameras, Photos, Systeme,
    IdxListe, PolyApproxe;

punkt PKT;
hoehe HOEHE;
pktxyz PKTXYZ;
mwert MW;
stdpkt STD;
char BEZ[kNameLen + 1];
char BEZP[kNameLen + 1];
char PC[kCodeLen + 1];
char PCX[kCodeLen + 1];
_para PARAM;
trans TRANS;
klasse KLASSE;
bklasse BKLASSE;
ell ELL;
camera CAMERA;
photo PHOTO;
sys SYSTEM;
idx IDX;
polyapprox POLYAPPROX;

int anz_ubk, anz_upkt, anz_uhoehe, anz_upktxyz, anz_uori, anz_upara, anz_utrans, anz_uell, anz_ucameras,
    anz_upolyapprox;
int anz_mw, anz_funkt, anzbed;
int AnzMesswerte;

beding* Bed = nullptr;
modell* gModelle = nullptr;
int ganz_Modelle = 0;

matrix QQll;
bool isKofaktor = false;
double sHo, sRe, shoe, sX, sY, sZ;
double SchwerX[3], SchwerXT[3];

matrix A, kl, A2, w2, v, xdach, Qll, _P, QLL, Qxx, B, Qff;
double S0;

namespace {
bool created = false;

void Make(db* table, void* buffer, int size, const char* stem, unsigned kind)
{
    table->buffer = buffer;
    Create(table, size, stem, nullptr, kind);
}

unsigned KindFor(long lines, long limit) { return lines < limit ? kMemoryStore : kDiskStore; }

void CloseSystemStore()
{
    Close(&SYSTEM.store);
}
}  // namespace

void RecKey(char* key, long n) { NumberKey(key, kKeyLen, n); }

void AppendRec(db* table, long n, void* record)
{
    char key[kKeyLen];
    RecKey(key, n);
    Append(table, key, record);
}

void CreateStores(const StoreCounts& c)
{
    const long limit = MaxAvlAnz;
    Make(&PunktListe, &PKT, sizeof PKT, "PUNKT", KindFor(c.p, limit));
    Make(&HoehenListe, &HOEHE, sizeof HOEHE, "HOEHEN", KindFor(c.h, limit));
    Make(&PunktXYZListe, &PKTXYZ, sizeof PKTXYZ, "PKTXY", KindFor(c.k, limit));
    Make(&MWerte, &MW, sizeof MW, "MWERT", KindFor(c.m, limit));
    Make(&StdPkte, &STD, sizeof STD, "STDPKTE", KindFor(c.s, limit));
    const unsigned names = KindFor(static_cast<long>(c.p) + c.h + c.k, 10 * limit);
    Make(&BezListe, BEZ, sizeof BEZ, "NAMEN", names);
    Make(&BezListeX, BEZ, sizeof BEZ, "NAMENX", names);
    Make(&BezListeP, BEZP, sizeof BEZP, "NAMEP", kMemoryStore);
    Make(&BezListePX, BEZP, sizeof BEZP, "NAMEXP", kMemoryStore);
    Make(&ListePC, PC, sizeof PC, "PCODE", kMemoryStore);
    Make(&ListePCX, PCX, sizeof PCX, "PCODEX", kMemoryStore);
    Make(&Parameter, &PARAM, sizeof PARAM, "PARAM", kMemoryStore);
    Make(&Transformation, &TRANS, sizeof TRANS, "TRANS", kMemoryStore);
    Make(&Klasse, &KLASSE, sizeof KLASSE, "KLASS", kMemoryStore);
    Make(&BKlasse, &BKLASSE, sizeof BKLASSE, "BKLASS", kMemoryStore);
    Make(&Ellipsoide, &ELL, sizeof ELL, "ELLI", kMemoryStore);
    Make(&Cameras, &CAMERA, sizeof CAMERA, "CAM", kMemoryStore);
    Make(&Photos, &PHOTO, sizeof PHOTO, "FOTO", kMemoryStore);
    Make(&Systeme, &SYSTEM, sizeof SYSTEM, "SYSTEM", kMemoryStore);
    Make(&IdxListe, &IDX, sizeof IDX, "IDX", kMemoryStore);
    Make(&PolyApproxe, &POLYAPPROX, sizeof POLYAPPROX, "PAPPROX", kMemoryStore);
    created = true;
    anz_ubk = anz_upkt = anz_uhoehe = anz_upktxyz = anz_uori = anz_upara = anz_utrans = anz_uell = 0;
    anz_ucameras = anz_upolyapprox = 0;
    anz_mw = anz_funkt = anzbed = 0;
}

void DeLoader()
{
    if (created) {
        ForAllDo(&Systeme, CloseSystemStore);
        db* const order[] = {&Systeme,   &BKlasse,        &Klasse,     &Parameter, &PunktListe,
                             &PunktXYZListe, &MWerte,     &StdPkte,    &HoehenListe, &Transformation,
                             &Ellipsoide, &Cameras,       &Photos,     &PolyApproxe, &IdxListe,
                             &BezListeP, &BezListePX,     &BezListe,   &BezListeX,  &ListePCX,
                             &ListePC};
        for (db* table : order)
            Close(table);
        created = false;
    }
    if (Bed != nullptr) {
        for (int i = 0; i < anzbed; ++i)
            FREE(Bed[i].args);
        FREE(Bed);
        Bed = nullptr;
    }
    FREE(gModelle);
    gModelle = nullptr;
    ganz_Modelle = 0;
    FreePlotParameters();
    // The run is over: its input, skeleton and templates are read no more,
    // and the names of its files may be given again.
    ForgetReadFiles();
    ForgetFileNames();
}

void AppendIdxListe(db* table, int point, int* head)
{
    idx* buf = static_cast<idx*>(table->buffer);
    const int nr = table->count;
    if (*head != -1) {
        int at = *head;
        for (;;) {
            FindRec(table, at);
            if (buf->next == -1)
                break;
            at = buf->next;
        }
        buf->next = nr;
        RewriteRec(table);
    } else {
        *head = nr;
    }
    buf->point = point;
    buf->next = -1;
    AppendRec(table, nr, buf);
}

bool TestAnz(int* count, int limit)
{
    ++*count;
    if (*count >= limit) {
        ++*count;
        return true;
    }
    return false;
}
