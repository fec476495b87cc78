// The layers of the 3D scene and their contents.
#include "plot/scene.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "adjust/confidence.h"
#include "adjust/rotation.h"
#include "adjust/similarity.h"
#include "approx/paramlists.h"
#include "geodesy/vector3d.h"
#include "model/access.h"
#include "model/network.h"
#include "model/options.h"
#include "model/typtab.h"
#include "plot/vrml.h"
#include "report/modell.h"
#include "support/messages.h"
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

// Layer files are plain names in the working directory named after their
// world (its base name without ".wrl", then '_'), so that the worlds of
// several runs in one folder each keep their own layers. A world written
// elsewhere refers to them by their full path, as it does to model files.
std::string layerStem;
std::string layerWhere;  // "" or the working directory and '/'

void NameLayersAfter(const char* world)
{
    const std::string path(world);
    const std::size_t slash = path.find_last_of('/');
    std::string stem = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string ext = ".wrl";
    if (stem.size() >= ext.size() && stem.compare(stem.size() - ext.size(), ext.size(), ext) == 0)
        stem.erase(stem.size() - ext.size());
    layerStem = stem + "_";
    layerWhere.clear();
    if (slash == std::string::npos)
        return;
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    struct stat there, here;
    if (stat(dir.c_str(), &there) == 0 && stat(".", &here) == 0 && there.st_dev == here.st_dev &&
        there.st_ino == here.st_ino)
        return;
    std::vector<char> cwd(4096);
    while (getcwd(cwd.data(), cwd.size()) == nullptr) {
        // Without the working directory the world can only name the layers.
        if (errno != ERANGE)
            return;
        cwd.resize(cwd.size() * 2);
    }
    layerWhere = std::string(cwd.data()) + "/";
}

// The files of the layers, by the layer's own name ("kachsen.wrl"), named
// once: the scene writes each under the name it was planned with.
std::map<std::string, std::string> layerFiles;
std::string plannedWorld;
bool planned = false;

// `key` tells apart layers whose names come out alike (a system named
// "world" and the network's own frame).
std::string LayerFile(const std::string& layer, const std::string& key)
{
    const auto known = layerFiles.find(key);
    if (known != layerFiles.end())
        return known->second;
    const std::string file = layerWhere + UniqueFileName(layerStem + layer);
    WillWrite(file.c_str(), kLayerWhat);
    layerFiles.emplace(key, file);
    return file;
}

std::string LayerFile(const std::string& layer) { return LayerFile(layer, layer); }

// The distance layer of a system's shapes.
std::string SystemLayerFile(const char* perSystemFile, int system)
{
    return LayerFile(FormatText(perSystemFile, GetName(system)), FormatText("%d:%s", system, perSystemFile));
}

const char* const kResidualWhat = "eine Residuendatei";

// The residual file of a fitted sphere or plane: one name per set and run.
std::map<std::string, std::string> residualFiles;

std::string ResidualFileName(const char* prefix, int set)
{
    const std::string plain = prefix + std::string(GetNameP(set)) + ".residuum";
    const std::string key = prefix + std::to_string(set);
    const auto known = residualFiles.find(key);
    if (known != residualFiles.end())
        return known->second;
    const std::string file = UniqueFileName(plain);
    WillWrite(file.c_str(), kResidualWhat);
    residualFiles.emplace(key, file);
    return file;
}

bool IsLineCode(std::uint32_t code);

// How the world refers to a model file that its entry names.
std::string ModelLayerFile(const char* output)
{
    return layerWhere.empty() || output[0] == '/' ? std::string(output) : layerWhere + output;
}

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
    for (int i = 0; i < anzGK3DListe; ++i) {
        FindRec(&PunktListe, GK3DListe[i].pkt);
        const punkt pk = PKT;
        FindRec(&HoehenListe, pk.id);
        out.push_back({pk.id, {pk.c[1], pk.c[0], HOEHE.h[0]}, {pk.x0nr[1], pk.x0nr[0], HOEHE.x0nr[0]}});
    }
    return out;
}

// Points, labels and confidence ellipsoids; widens the box by every point
// and both ends of every drawn axis.
void DrawPoints(const std::vector<Point3D>& points, double s, double S, bool accuracies, Box* box)
{
    FILE *fpPkt, *fpNr;
    NewLayer(&Layers, &anzlayer, "3D-GK-Punkte", LayerFile("gk3d.wrl").c_str(), &fpPkt);
    NewLayer(&Layers, &anzlayer, "Punktnummern", LayerFile("pktnr.wrl").c_str(), &fpNr);
    FILE *fpAchs = nullptr, *fpEll = nullptr;
    OutputPtr qxx;
    if (accuracies) {
        qxx = OpenOutput("qxx.txt");
        std::fprintf(qxx.get(), "%-10s %-10s %-10s %-10s ", "PktNr", "Rechts", "Hoch", "Hoehe");
        for (const char* a : {"|A|[mm]", "|B|[mm]", "|C|[mm]"})
            std::fprintf(qxx.get(), "%-7s %-8s %-8s ", a, "Hz [gon]", "V [gon]");
        std::fprintf(qxx.get(), "\n");
        char name[256];
        std::snprintf(name, sizeof name, "K.-Ell.-Achs.%.1lf", S);
        NewLayer(&Layers, &anzlayer, name, LayerFile("konfellachs.wrl").c_str(), &fpAchs);
        std::snprintf(name, sizeof name, "K.-Ell.%.1lf", S);
        NewLayer(&Layers, &anzlayer, name, LayerFile("konfellipsoide.wrl").c_str(), &fpEll);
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
        FILE* f;
        NewLayer(&Layers, &anzlayer, Typ[r].nameD, LayerFile(FormatText("beob_%s.wrl", Typ[r].key)).c_str(), &f);
        const char* colour = colours[c].c_str();
        VRMLLineSet(f, static_cast<int>(x.size()), x.data(), y.data(), z.data(), static_cast<int>(from.size()),
                    from.data(), to.data(), 1, &colour);
    }
}

// Ramp colour of the lines of a shape by its system's position i among the
// N systems (the network's own frame: i = N): the last system and the
// network get red, the others spread over the ramp.
std::string SystemColour(int system)
{
    const int N = Systeme.count;
    int i = N;
    int pos = 0;
    for (int ok = FirstRec(&Systeme); ok; ok = NextRec(&Systeme), ++pos) {
        ReadRec(&Systeme);
        if (SYSTEM.id == system) {
            i = pos;
            break;
        }
    }
    const int e = static_cast<int>(std::floor((i + 1.0) / (N + 1.0) * (kColorRamp - 1)));
    char text[64];
    std::snprintf(text, sizeof text, "%f %f %f", Color[e][0] / 255.0, Color[e][1] / 255.0, Color[e][2] / 255.0);
    return text;
}

// Position in (east, north, height) of point id: the plane point with its
// height in the network's own frame, else the point of the system's store
// taken into the network by the system's transformation. False when the
// network point has no plane or no height record.
bool ShapePoint(int id, int system, double p[3])
{
    if (system == -1) {
        if (!findRec(&PunktListe, id))
            return false;
        p[0] = PKT.c[1];
        p[1] = PKT.c[0];
        if (!findRec(&HoehenListe, id))
            return false;
        p[2] = HOEHE.h[0];
        return true;
    }
    FindRec(&Systeme, system);
    sys local = SYSTEM;
    if (!findRec(&local.store, id))
        ExitError(53);
    Transformation7P(system, PKTXYZ.xyz, p);
    return true;
}

// The position of a point of a shape whose observation (record mw) is
// active; a rejected one is marked by a small red sphere in the outlier layer.
bool ActivePoint(int id, int system, int mw, FILE* outliers, double p[3])
{
    if (!ShapePoint(id, system, p))
        return false;
    FindRec(&MWerte, mw);
    if (MW.elim == 0)
        return true;
    VRML_Kugel(outliers, p, 0.01, kRed);
    return false;
}

// Layers of one kind of shape: the shapes, the distance lines per system and
// of the network, the rejected points.
struct ShapeLayers {
    FILE* shapes;
    std::vector<FILE*> bySystem;  // in the order of the system store
    FILE* world;
    FILE* outliers;

    ShapeLayers(const char* name, const char* file, const char* perSystem, const char* perSystemFile,
                const char* worldName, const char* worldFile, const char* outlierName, const char* outlierFile)
    {
        NewLayer(&Layers, &anzlayer, name, LayerFile(file).c_str(), &shapes);
        for (int ok = FirstRec(&Systeme); ok; ok = NextRec(&Systeme)) {
            ReadRec(&Systeme);
            const std::string sysName = GetName(SYSTEM.id);
            char n[256];
            std::snprintf(n, sizeof n, perSystem, sysName.c_str());
            const std::string f = SystemLayerFile(perSystemFile, SYSTEM.id);
            FILE* fp;
            NewLayer(&Layers, &anzlayer, n, f.c_str(), &fp);
            bySystem.push_back(fp);
        }
        NewLayer(&Layers, &anzlayer, worldName, LayerFile(worldFile).c_str(), &world);
        NewLayer(&Layers, &anzlayer, outlierName, LayerFile(outlierFile).c_str(), &outliers);
    }

    FILE* Distances(int system)
    {
        if (system == -1)
            return world;
        int pos = 0;
        for (int ok = FirstRec(&Systeme); ok; ok = NextRec(&Systeme), ++pos) {
            ReadRec(&Systeme);
            if (SYSTEM.id == system)
                return bySystem[static_cast<std::size_t>(pos)];
        }
        return world;
    }
};

// Distance lines from (x1, y1, z1) to (x2, y2, z2).
struct Segments {
    std::vector<double> x1, y1, z1, x2, y2, z2;
    void Add(const double* a, const double* b)
    {
        x1.push_back(a[0]);
        y1.push_back(a[1]);
        z1.push_back(a[2]);
        x2.push_back(b[0]);
        y2.push_back(b[1]);
        z2.push_back(b[2]);
    }
    int Count() const { return static_cast<int>(x1.size()); }
    void Draw(FILE* f, const std::string& colour) const
    {
        VRMLAbstaende(f, Count(), x1.data(), y1.data(), z1.data(), x2.data(), y2.data(), z2.data(),
                      colour.c_str());
    }
};

OutputPtr ResidualFile(const char* prefix, int set)
{
    if (!gIsResiduum)
        return nullptr;
    return OpenOutput(ResidualFileName(prefix, set).c_str());
}

void DrawSpheres(double S)
{
    ShapeLayers layers("Kugeln", "kugeln.wrl", "v_Kugel (%s)", "kugel-abstaende-%s.wrl", "v_Kugel (world)",
                       "kugel-abstaende-world.wrl", "x_Kugel (world)", "kugel-ausreisser-world.wrl");
    for (int k = 0; k < anzKugelListe; ++k) {
        const _kugell& sphere = KugelListe[k];
        FindRec(&Parameter, sphere.radius);
        const double r = PARAM.val[0];
        double c[3];
        if (!ShapePoint(sphere.centre, -1, c))
            continue;
        if (sphere.system == -1)
            VRML_Kugel(layers.shapes, c, r, kWhite);
        OutputPtr residuals = ResidualFile("gelvo.kugel_", sphere.radius);
        Segments lines;
        for (int j = 0; j < sphere.anz; ++j) {
            double p[3];
            if (!ActivePoint(sphere.pkt[j], sphere.system, sphere.mw[j], layers.outliers, p))
                continue;
            const double d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
            const double n = Norm(d);
            // A point at the centre has no direction of its own: straight up.
            double u[3] = {0.0, 0.0, 1.0};
            if (n > 0.0)
                for (int i = 0; i < 3; ++i)
                    u[i] = d[i] / n;
            const double v = n - r;
            double f[3], q[3];
            for (int i = 0; i < 3; ++i) {
                f[i] = c[i] + r * u[i];
                q[i] = f[i] + S * v * u[i];
            }
            lines.Add(f, q);
            if (residuals)
                std::fprintf(residuals.get(), "%s %.9lf %.9lf %.9lf\n", GetName(sphere.pkt[j]),
                             geoRichtungswinkel(c, f), geoZenitwinkel(c, f), v);
        }
        if (lines.Count() > 0)
            lines.Draw(layers.Distances(sphere.system), SystemColour(sphere.system));
    }
}

// The foot points moved by t along the normal.
void Shift(std::vector<double>* x, std::vector<double>* y, std::vector<double>* z, const double* n, double t)
{
    for (std::size_t i = 0; i < x->size(); ++i) {
        (*x)[i] += t * n[0];
        (*y)[i] += t * n[1];
        (*z)[i] += t * n[2];
    }
}

void DrawPlanes(double S)
{
    ShapeLayers layers("Ebenen", "ebenen.wrl", "v_Ebene (%s)", "ebene-abstaende-%s.wrl", "v_Ebene world",
                       "ebene-abstaende-world.wrl", "x_Ebene world", "ebene-ausreisser-world.wrl");
    for (int k = 0; k < anzEbeneListe; ++k) {
        const _ebenel& plane = EbeneListe[k];
        FindRec(&Parameter, plane.ebene);
        // A set without a normal (all values 0) is no plane to draw.
        if (std::hypot(std::hypot(PARAM.val[0], PARAM.val[1]), PARAM.val[2]) == 0.0)
            continue;
        double n[3], d, o[3], R[9];
        toNormaleAbstand(PARAM.val, n, &d);
        ebene2transformation(n, d, o, R);
        OutputPtr residuals = ResidualFile("gelvo.ebene_", plane.ebene);
        Segments lines;
        std::vector<double> u, v;
        double rmin = 0.0, rmax = 0.0;
        for (int j = 0; j < plane.anz; ++j) {
            double p[3];
            if (!ActivePoint(plane.pkt[j], plane.system, plane.mw[j], layers.outliers, p))
                continue;
            double w[3], f[3], q[3];
            xyz2uvw(o, R, p, w);
            if (residuals)
                std::fprintf(residuals.get(), "%s %.9lf %.9lf %.9lf\n", GetName(plane.pkt[j]), w[0], w[1], w[2]);
            const double r = LotFussPktEbene(n, d, p, f) - MW.value;
            // The residual is drawn from the foot point, as for spheres.
            for (int i = 0; i < 3; ++i)
                q[i] = f[i] + S * r * n[i];
            lines.Add(f, q);
            MinMax(&rmin, &rmax, nullptr, nullptr, lines.Count() == 1 ? 0 : 1, r);
            u.push_back(w[0]);
            v.push_back(w[1]);
        }
        if (lines.Count() <= 2)
            continue;
        const std::string colour = SystemColour(plane.system);
        tVertex tv = nullptr;
        tEdge te = nullptr;
        tFace tf = nullptr;
        const bool surface =
            gIsTriangulation && DelaunayTriangulation(lines.Count(), u.data(), v.data(), &tv, &te, &tf) > 0;
        std::vector<double> fx = lines.x1, fy = lines.y1, fz = lines.z1;
        if (surface)
            VRMLTriangulation(layers.shapes, tv, te, tf, fx.data(), fy.data(), fz.data(), kWhite, 0.0);
        lines.Draw(layers.Distances(plane.system), colour);
        if (surface && gIsMinMaxEbenen) {
            Shift(&fx, &fy, &fz, n, S * rmin);
            VRMLTriangulation(layers.shapes, tv, te, tf, fx.data(), fy.data(), fz.data(), kRed, 0.5);
            Shift(&fx, &fy, &fz, n, S * (rmax - rmin));
            VRMLTriangulation(layers.shapes, tv, te, tf, fx.data(), fy.data(), fz.data(), kGreen, 0.5);
        }
        FreeDelaunayTriangulation();
    }
}

// The layer files of one kind of shape, in the order ShapeLayers makes them.
void PlanShapeLayers(const char* file, const char* perSystemFile, const char* worldFile, const char* outlierFile)
{
    LayerFile(file);
    for (int ok = FirstRec(&Systeme); ok; ok = NextRec(&Systeme)) {
        ReadRec(&Systeme);
        SystemLayerFile(perSystemFile, SYSTEM.id);
    }
    LayerFile(worldFile);
    LayerFile(outlierFile);
}

// Model files of the type VRML become layers of their own, written anew.
void DrawModels()
{
    for (int i = 0; i < ganz_Modelle; ++i) {
        if (gModelle[i].Typ != 1)
            continue;
        AddLayer(&Layers, &anzlayer, "Modell", ModelLayerFile(gModelle[i].Output).c_str());
        WriteModellFile(i);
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

    ReadsFile(skeleton, kSkeletonRead);
    const FilePtr skel(myfopen(skeleton, "rt"));
    // A world named like a file the run reads is refused before any layer is
    // written, so a refused run leaves no half scene behind.
    GuardOutput(tocname);
    if (!isParameterListen)
        MakeParameterListen();
    const std::vector<Point3D> points = Points3D();
    Box box;
    for (const Point3D& pt : points)
        box.Widen(pt.p);
    if (!box.empty)
        for (int k = 0; k < 3; ++k)
            gCenterVRML[k] = box.lo[k] + (box.hi[k] - box.lo[k]) / 2;

    PlanScene(tocname, accuracies, gIsResiduum);
    FILE* fpAchsen;
    NewLayer(&Layers, &anzlayer, "Achsen", LayerFile("kachsen.wrl").c_str(), &fpAchsen);
    if (!points.empty()) {
        DrawPoints(points, symbolsize, scale, accuracies, &box);
        DrawPlates(fpAchsen, box);
    }
    DrawObservations(C);
    if (anzKugelListe > 0)
        DrawSpheres(scale);
    if (anzEbeneListe > 0)
        DrawPlanes(scale);
    DrawModels();

    {
        const OutputPtr toc = OpenOutput(tocname);
        PlotVRMLtoc(toc.get(), skel.get(), skeleton);
    }
    FreeAllLayer(&Layers, &anzlayer);
    planned = false;
    layerFiles.clear();
    residualFiles.clear();
}

void PlanScene(const char* tocname, bool accuracies, bool residuals)
{
    if (planned && plannedWorld == tocname)
        return;
    planned = true;
    plannedWorld = tocname;
    layerFiles.clear();
    residualFiles.clear();
    if (!isParameterListen)
        MakeParameterListen();
    NameLayersAfter(tocname);
    // In the order the scene makes them, so that each gets the name it
    // will be written under.
    LayerFile("kachsen.wrl");
    if (anzGK3DListe > 0) {
        LayerFile("gk3d.wrl");
        LayerFile("pktnr.wrl");
        if (accuracies) {
            LayerFile("konfellachs.wrl");
            LayerFile("konfellipsoide.wrl");
        }
    }
    for (int r = 1; r < kTypAnz; ++r)
        if (IsLineCode(Typ[r].code) && Typ[r].count != 0)
            LayerFile(FormatText("beob_%s.wrl", Typ[r].key));
    if (anzKugelListe > 0) {
        PlanShapeLayers("kugeln.wrl", "kugel-abstaende-%s.wrl", "kugel-abstaende-world.wrl",
                        "kugel-ausreisser-world.wrl");
        if (residuals)
            for (int k = 0; k < anzKugelListe; ++k)
                ResidualFileName("gelvo.kugel_", KugelListe[k].radius);
    }
    if (anzEbeneListe > 0) {
        PlanShapeLayers("ebenen.wrl", "ebene-abstaende-%s.wrl", "ebene-abstaende-world.wrl",
                        "ebene-ausreisser-world.wrl");
        if (residuals)
            for (int k = 0; k < anzEbeneListe; ++k)
                ResidualFileName("gelvo.ebene_", EbeneListe[k].ebene);
    }
}
