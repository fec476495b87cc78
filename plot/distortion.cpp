// Camera distortion files.
#include "plot/distortion.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "adjust/photo.h"
#include "adjust/rotation.h"
#include "model/access.h"
#include "model/network.h"
#include "support/util.h"

namespace {

// Prints, camera by camera, the image points that have both a px and a py observation in use.
// Bildpunkte walks the observations once and notes record numbers per object point and photo;
// Zeilen fetches those records by number, recomputes the image point and writes one line to each
// file. Lookups fill shared global record buffers, so values are copied out before the same table
// is read again. The file names stay in two globals from planning until the files are opened.
constexpr std::uint32_t kCodePx = 0x510000, kCodePy = 0x520000;

struct Aufnahme {
    int photo;
    int rec[2];  // records of the px and py observations, -1 while missing
};
struct Objektpunkt {
    int id;
    std::vector<Aufnahme> photos;
};

// The image-coordinate observations of photos of `cam`, by object point in
// order of first observation, and per point by photo.
std::vector<Objektpunkt> Bildpunkte(int cam)
{
    std::vector<Objektpunkt> list;
    if (!FirstRec(&MWerte))
        return list;
    int rec = 0;
    do {
        ReadRec(&MWerte);
        const mwert obs = MW;
        // Counts skipped records too: Zeilen uses the number as the record's key in MWerte, so it
        // must equal the position in this walk.
        const int here = rec++;
        if (obs.elim != 0 || obs.isFunction)
            continue;
        const std::uint32_t code = AskMTyp(obs);
        if (code != kCodePx && code != kCodePy)
            continue;
        FindRec(&Photos, obs.pt[0]);
        if (PHOTO.camera != cam)
            continue;
        Objektpunkt* p = nullptr;
        for (Objektpunkt& q : list)
            if (q.id == obs.pt[1])
                p = &q;
        if (p == nullptr) {
            list.push_back({obs.pt[1], {}});
            // Taken again after push_back, which may move the elements; the pointer holds for this
            // pass only.
            p = &list.back();
        }
        Aufnahme* a = nullptr;
        for (Aufnahme& b : p->photos)
            if (b.photo == obs.pt[0])
                a = &b;
        if (a == nullptr) {
            p->photos.push_back({obs.pt[0], {-1, -1}});
            a = &p->photos.back();
        }
        // A repeated observation of the same coordinate on the same photo replaces the earlier
        // number, so the last one counts.
        a->rec[code == kCodePx ? 0 : 1] = here;
    } while (NextRec(&MWerte));
    return list;
}

void Punkt3(int id, double* P)
{
    FindRec(&PunktListe, id);
    FindRec(&HoehenListe, id);
    P[0] = PKT.c[1];
    P[1] = PKT.c[0];
    P[2] = HOEHE.h[0];
}

void Zeilen(FILE* radial, FILE* residuum, const camera& cam)
{
    for (const Objektpunkt& p : Bildpunkte(cam.id)) {
        for (const Aufnahme& a : p.photos) {
            if (a.rec[0] < 0 || a.rec[1] < 0)
                continue;
            FindRec(&MWerte, a.rec[0]);
            // Copied at once, because the next FindRec overwrites MW with the py record.
            const double px = MW.value, vx = MW.v;
            FindRec(&MWerte, a.rec[1]);
            const double py = MW.value, vy = MW.v;
            FindRec(&Photos, a.photo);
            const photo ph = PHOTO;
            FindRec(&Parameter, ph.param);
            double in[kCollinarInputs];
            Punkt3(p.id, in);
            Punkt3(ph.id, in + 3);
            // Input layout: 0-2 object point, 3-5 the photo's own point, 6-8 rotation, 9-20 camera
            // values.
            for (int i = 0; i < 3; ++i)
                in[6 + i] = PARAM.val[i];
            for (int i = 0; i < 12; ++i)
                in[9 + i] = cam.val[i];
            double R[9], x, y;
            RotationsMatrix(R, in[6], in[7], in[8]);
            collinarfunction(in, R, &x, &y);
            const double px0 = cam.val[2], py0 = cam.val[3];
            const double r = std::hypot(x - px0, y - py0);
            // A polynomial in r without a constant term: with r = 10, val[6] = 0.00001 and the
            // other three 0, D is 0.01.
            const double D = cam.val[4] * r + cam.val[5] * r * r + cam.val[6] * r * r * r +
                             cam.val[7] * r * r * r * r;
            const double rObs = std::hypot(px - px0, py - py0);
            std::fprintf(radial, "%lf %lf %lf %lf\n", r, D, rObs - r, std::hypot(vx, vy));
            std::fprintf(residuum, "%s %lf %lf %lf %lf\n", GetName(ph.id), px, py, vx, vy);
        }
    }
}

}  // namespace

namespace {

// The two files, named once per run.
std::string radialName, residuumName;

}  // namespace

void PlanPlotDistortion(const char* name)
{
    // radialName alone tells whether the names are planned; a second call keeps them.
    if (!radialName.empty())
        return;
    // Named after the input's own name, in the working directory: an input
    // such as /dev/stdin or one in a folder of others must not have files
    // made beside it.
    std::string base(name);
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so nothing is erased;
    // "a/net.dat" becomes "net.dat".
    base.erase(0, base.find_last_of('/') + 1);
    radialName = UniqueFileName(base + ".radial");
    residuumName = UniqueFileName(base + ".residuum");
    WillWrite(radialName.c_str(), "eine Verzeichnungsdatei");
    WillWrite(residuumName.c_str(), "eine Verzeichnungsdatei");
}

void MakePlotDistortion(const char* name)
{
    PlanPlotDistortion(name);
    const OutputPtr radial = OpenOutput(radialName.c_str());
    const OutputPtr residuum = OpenOutput(residuumName.c_str());
    // Lets a later call plan fresh names; residuumName is overwritten then.
    radialName.clear();
    std::vector<camera> cams;
    if (FirstRec(&Cameras)) {
        do {
            ReadRec(&Cameras);
            cams.push_back(CAMERA);
        } while (NextRec(&Cameras));
    }
    for (const camera& c : cams)
        Zeilen(radial.get(), residuum.get(), c);
}
