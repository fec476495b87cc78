// The layers of the 3D scene and their contents.
#include "plot/scene.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "adjust/confidence.h"
#include "adjust/rotation.h"
#include "geodesy/vector3d.h"
#include "model/access.h"
#include "model/driver.h"
#include "model/network.h"
#include "model/typtab.h"
#include "plot/vrml.h"
#include "support/util.h"

const int Color[kColorRamp][3] = {
    {255, 0, 51},  {255, 0, 102}, {255, 0, 153}, {255, 0, 204}, {255, 0, 255},   // magenta-red
    {204, 0, 255}, {153, 0, 255}, {102, 0, 255}, {51, 0, 255},  {0, 0, 255},     // magenta - blue
    {0, 51, 255},  {0, 102, 255}, {0, 153, 255}, {0, 204, 255}, {0, 255, 255},   // blue - cyan
    {0, 255, 204}, {0, 255, 153}, {0, 255, 102}, {0, 255, 51},  {0, 255, 0},     // cyan - green
    {51, 255, 0},  {102, 255, 0}, {153, 255, 0}, {204, 255, 0}, {255, 255, 0},   // green - yellow
    {255, 204, 0}, {255, 153, 0}, {255, 102, 0}, {255, 51, 0},  {255, 0, 0},     // yellow - red
};

namespace {

const char kRed[] = "1 0 0", kGreen[] = "0 1 0", kBlue[] = "0 0 1", kYellow[] = "1 1 0", kWhite[] = "1 1 1",
           kBlack[] = "0 0 0";

// Running box of the scene, per component.
struct Box {
    double lo[3], hi[3];
    bool empty = true;
    void Widen(const double* p)
    {
        for (int k = 0; k < 3; ++k) {
            MinMax(&lo[k], &hi[k], nullptr, nullptr, empty ? 0 : 1, p[k]);
        }
        empty = false;
    }
};

// A plane point that also has a height: position (east, north, height) and
// the unknowns of the three coordinates in that order.
struct Point3D {
    int id;
    double p[3];
    int unknown[3];
};

std::vector<Point3D> Points3D()
{
    std::vector<Point3D> out;
    for (int ok = FirstRec(&PunktListe); ok; ok = NextRec(&PunktListe)) {
        ReadRec(&PunktListe);
        const punkt pk = PKT;
        if (!findRec(&HoehenListe, pk.id))
            continue;
        out.push_back({pk.id, {pk.c[1], pk.c[0], HOEHE.h[0]}, {pk.x0nr[1], pk.x0nr[0], HOEHE.x0nr[0]}});
    }
    return out;
}

// Points, labels and confidence ellipsoids; widens the box by every point
// and both ends of every drawn axis.
void DrawPoints(const std::vector<Point3D>& points, double s, double S, bool accuracies, Box* box)
{
    FILE *fpPkt, *fpNr;
    NewLayer(&Layers, &anzlayer, "3D-GK-Punkte", "gk3d.wrl", &fpPkt);
    NewLayer(&Layers, &anzlayer, "Punktnummern", "pktnr.wrl", &fpNr);
    FILE *fpAchs = nullptr, *fpEll = nullptr;
    FilePtr qxx;
    if (accuracies) {
        qxx.reset(myfopen("qxx.txt", "wt"));
        std::fprintf(qxx.get(), "%-10s %-10s %-10s %-10s ", "PktNr", "Rechts", "Hoch", "Hoehe");
        for (const char* a : {"|A|[mm]", "|B|[mm]", "|C|[mm]"})
            std::fprintf(qxx.get(), "%-7s %-8s %-8s ", a, "Hz [gon]", "V [gon]");
        std::fprintf(qxx.get(), "\n");
        char name[256];
        std::snprintf(name, sizeof name, "K.-Ell.-Achs.%.1lf", S);
        NewLayer(&Layers, &anzlayer, name, "konfellachs.wrl", &fpAchs);
        std::snprintf(name, sizeof name, "K.-Ell.%.1lf", S);
        NewLayer(&Layers, &anzlayer, name, "konfellipsoide.wrl", &fpEll);
    }
    std::vector<double> vx, vy, vz;
    std::vector<int> from, to;
    for (const Point3D& pt : points) {
        const double* p = pt.p;
        box->Widen(p);
        if (pt.unknown[0] != -1 && pt.unknown[1] != -1 && pt.unknown[2] != -1) {
            VRML_Kugel(fpPkt, p, s, kWhite);
        } else {
            if (pt.unknown[1] == -1)
                VRML_Quader(fpPkt, p, s, s / 2, s / 2, kRed);
            if (pt.unknown[0] == -1)
                VRML_Quader(fpPkt, p, s / 2, s, s / 2, kRed);
            if (pt.unknown[2] == -1)
                VRML_Quader(fpPkt, p, s / 2, s / 2, s, kRed);
        }
        if (accuracies) {
            double axes[3][3], vectors[9];
            char text[256];
            KonfidenzEllipsoid(pt.unknown, axes[0], axes[1], axes[2], vectors, text, sizeof text);
            const int centre = static_cast<int>(vx.size());
            vx.push_back(p[0]);
            vy.push_back(p[1]);
            vz.push_back(p[2]);
            for (const auto& a : axes) {
                double q[3];
                geoPolaresAnhaengen3D(p, a[1], a[2], S * a[0], q);
                const double back[3] = {2 * p[0] - q[0], 2 * p[1] - q[1], 2 * p[2] - q[2]};
                box->Widen(q);
                box->Widen(back);
                from.push_back(centre);
                to.push_back(static_cast<int>(vx.size()));
                vx.push_back(q[0]);
                vy.push_back(q[1]);
                vz.push_back(q[2]);
            }
            std::fprintf(qxx.get(), "%-10s %10.4lf %10.4lf %10.4lf ", GetName(pt.id), p[0], p[1], p[2]);
            for (const auto& a : axes)
                std::fprintf(qxx.get(), "%7.2lf %8.4lf %8.4lf ", a[0] * 1000, a[1], a[2]);
            if (text[0] != '\0')
                std::fprintf(qxx.get(), "%s", text);
            std::fprintf(qxx.get(), "\n");
            // The rows of `vectors` are the axes, so it is the matrix that
            // takes the world into the ellipsoid's frame; its axis and angle
            // turn the frame's east, north and height onto the three axes.
            double axis[3], angle;
            Rotor2AxisAngle(vectors, axis, &angle);
            VRML_Ellipsoid(fpEll, p, S * axes[0][0], S * axes[1][0], S * axes[2][0], axis, angle, kYellow);
        }
        const double label[3] = {p[0], p[1], p[2] + s};
        VRML_Punktnummer(fpNr, label, GetName(pt.id), 2 * s, gVRMLBackgroundWhite ? kBlack : kWhite);
    }
    if (accuracies) {
        const char* const colours[3] = {kRed, kGreen, kBlue};
        VRMLLineSet(fpAchs, static_cast<int>(vx.size()), vx.data(), vy.data(), vz.data(),
                    static_cast<int>(from.size()), from.data(), to.data(), 3, colours);
    }
}

// The three coordinate plates at the low sides of the box.
void DrawPlates(FILE* f, const Box& box)
{
    double mid[3], half[3];
    for (int k = 0; k < 3; ++k) {
        mid[k] = box.lo[k] + (box.hi[k] - box.lo[k]) / 2;
        half[k] = (box.hi[k] - box.lo[k]) / 2;
    }
    const double bottom[3] = {mid[0], mid[1], box.lo[2]};
    VRML_Quader(f, bottom, half[0], half[1], 0.01, kRed);
    const double west[3] = {box.lo[0], mid[1], mid[2]};
    VRML_Quader(f, west, 0.01, half[1], half[2], kGreen);
    const double south[3] = {mid[0], box.lo[1], mid[2]};
    VRML_Quader(f, south, half[0], 0.01, half[2], kBlue);
}

bool IsLineCode(std::uint32_t code)
{
    return code == kCodeRichtung || code == kCodeStrecke || code == kCodeHoehenDiff || code == kCodeZenit ||
           code == kCodeDistanz;
}

// One layer per observation type of the five drawn codes, each holding all
// points met and the lines of its code.
void DrawObservations(const std::string colours[5])
{
    std::vector<double> x, y, z;
    std::vector<int> pointIndex;  // by point id, -1 not yet listed
    struct Line {
        std::uint32_t code;
        int from, to;
    };
    std::vector<Line> lines;
    auto listed = [&](int id, double east, double north) {
        if (id >= static_cast<int>(pointIndex.size()))
            pointIndex.resize(static_cast<std::size_t>(id) + 1, -1);
        if (pointIndex[id] == -1) {
            pointIndex[id] = static_cast<int>(x.size());
            x.push_back(east);
            y.push_back(north);
            z.push_back(findRec(&HoehenListe, id) ? HOEHE.h[0] : 0.0);
        }
        return pointIndex[id];
    };
    for (int ok = FirstRec(&MWerte); ok; ok = NextRec(&MWerte)) {
        ReadRec(&MWerte);
        const mwert obs = MW;
        const std::uint32_t code = AskMTyp(obs);
        if (!IsLineCode(code) || !findRec(&StdPkte, obs.pt[0]))
            continue;
        const int station = STD.id, target = obs.pt[1];
        // A levelling network has no plane points to draw its lines between.
        if (!findRec(&PunktListe, station))
            continue;
        const punkt ps = PKT;
        if (!findRec(&PunktListe, target))
            continue;
        const punkt pt = PKT;
        const int a = listed(station, ps.c[1], ps.c[0]);
        const int b = listed(target, pt.c[1], pt.c[0]);
        lines.push_back({code, a, b});
    }
    for (int r = 1; r < kTypAnz; ++r) {
        const std::uint32_t code = Typ[r].code;
        if (!IsLineCode(code) || Typ[r].count == 0)
            continue;
        const int c = code == kCodeRichtung ? 0 : code == kCodeStrecke ? 1 : code == kCodeZenit ? 2
                    : code == kCodeDistanz  ? 3 : 4;
        std::vector<int> from, to;
        for (const Line& l : lines)
            if (l.code == code) {
                from.push_back(l.from);
                to.push_back(l.to);
            }
        char file[64];
        std::snprintf(file, sizeof file, "beob_%s.wrl", Typ[r].key);
        FILE* f;
        NewLayer(&Layers, &anzlayer, Typ[r].nameD, file, &f);
        const char* colour = colours[c].c_str();
        VRMLLineSet(f, static_cast<int>(x.size()), x.data(), y.data(), z.data(), static_cast<int>(from.size()),
                    from.data(), to.data(), 1, &colour);
    }
}

}  // namespace

void PlotVRML(const char* tocname, const char* skeleton, double symbolsize, double scale, bool accuracies)
{
    // Five colours spread evenly over the ramp: entries 5, 11, 17, 23, 29.
    std::string C[5];
    for (int i = 0; i < 5; ++i) {
        const int e = static_cast<int>(std::floor((i + 1) / 5.0 * (kColorRamp - 1)));
        char text[64];
        std::snprintf(text, sizeof text, "%.6f %.6f %.6f", Color[e][0] / 255.0, Color[e][1] / 255.0,
                      Color[e][2] / 255.0);
        C[i] = text;
    }

    const std::vector<Point3D> points = Points3D();
    Box box;
    for (const Point3D& pt : points)
        box.Widen(pt.p);
    if (!box.empty)
        for (int k = 0; k < 3; ++k)
            gCenterVRML[k] = box.lo[k] + (box.hi[k] - box.lo[k]) / 2;

    FILE* fpAchsen;
    NewLayer(&Layers, &anzlayer, "Achsen", "kachsen.wrl", &fpAchsen);
    if (!points.empty()) {
        DrawPoints(points, symbolsize, scale, accuracies, &box);
        DrawPlates(fpAchsen, box);
    }
    DrawObservations(C);

    {
        FilePtr toc(myfopen(tocname, "wt"));
        PlotVRMLtoc(toc.get(), skeleton);
    }
    FreeAllLayer(&Layers, &anzlayer);
}
