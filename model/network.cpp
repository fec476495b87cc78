// The network model's stores, buffers and counters.
#include "model/network.h"

#include <string>

#include "model/names.h"
#include "model/options.h"
#include "model/plotsettings.h"
#include "ndx/recfile.h"
#include "support/alloc.h"
#include "support/messages.h"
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

// The large stores in the order of their creation, with their line counts.
struct Large {
    db* table;
    void* buffer;
    int size;
    const char* stem;
    long lines;
    long limit;
    unsigned kind;
};

// Each large store goes to disk when its line count reaches its limit; the
// record file layer holds kRecFileMax files, so when more stores would go
// there, the smallest of them (by their line counts; of equal ones the
// later) stay in memory: a run the memory tables adjust must not end
// because its tables went to disk.
void ChooseKinds(Large* stores, int n)
{
    int disk = 0;
    for (int i = 0; i < n; ++i) {
        stores[i].kind = stores[i].lines < stores[i].limit ? kMemoryStore : kDiskStore;
        if (stores[i].kind == kDiskStore)
            ++disk;
    }
    while (disk > kRecFileMax) {
        int smallest = -1;
        for (int i = 0; i < n; ++i)
            if (stores[i].kind == kDiskStore && (smallest < 0 || stores[i].lines <= stores[smallest].lines))
                smallest = i;
        stores[smallest].kind = kMemoryStore;
        --disk;
    }
}

// The files of the disk stores are outputs like any other: none is opened
// over a file the run reads or another of its outputs, and each is checked
// before the first one is created.
void GuardTableFiles(const Large* stores, int n)
{
    for (int i = 0; i < n; ++i) {
        if (stores[i].kind != kDiskStore)
            continue;
        for (const char* ext : {".IDX", ".DAT"}) {
            const std::string file = std::string(stores[i].stem) + ext;
            GuardOutput(file.c_str());
            WillWrite(file.c_str(), "eine Tabellendatei");
        }
    }
}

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
    // A repeated key (a point given twice) gives the message of a memory
    // table whatever the table's kind: where the tables live must not
    // change what the run says about its input.
    if (table->kind != static_cast<int>(kMemoryStore) && KeyStored(table, key))
        ExitError(4, key);
    Append(table, key, record);
}

void CreateStores(const StoreCounts& c)
{
    const long limit = MaxAvlAnz;
    const long points = static_cast<long>(c.p) + c.h + c.k;
    Large large[] = {
        {&PunktListe, &PKT, sizeof PKT, "PUNKT", c.p, limit, 0},
        {&HoehenListe, &HOEHE, sizeof HOEHE, "HOEHEN", c.h, limit, 0},
        {&PunktXYZListe, &PKTXYZ, sizeof PKTXYZ, "PKTXY", c.k, limit, 0},
        {&MWerte, &MW, sizeof MW, "MWERT", c.m, limit, 0},
        {&StdPkte, &STD, sizeof STD, "STDPKTE", c.s, limit, 0},
        {&BezListe, BEZ, sizeof BEZ, "NAMEN", points, 10 * limit, 0},
        {&BezListeX, BEZ, sizeof BEZ, "NAMENX", points, 10 * limit, 0},
    };
    const int n = static_cast<int>(sizeof large / sizeof large[0]);
    ChooseKinds(large, n);
    GuardTableFiles(large, n);
    for (const Large& l : large)
        Make(l.table, l.buffer, l.size, l.stem, l.kind);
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
        ForgetNames();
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
    ForgetOutputs();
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
