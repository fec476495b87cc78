// VRML 2.0 primitives, layer files and table-of-contents pieces.
#include "plot/vrml.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "model/options.h"
#include "support/alloc.h"
#include "support/util.h"

// Writes VRML worlds as text: prototypes, single bodies, line and face sets, and the pieces from
// which a table of contents switches layers. A layer is opened by NewLayer, which writes the
// header and the prototypes its bodies refer to; the drawing functions then write to its stream,
// and CloseAllLayer or FreeAllLayer ends it. Geometry comes in as east, north, height and is
// turned to VRML's y-up axes on output. The scene centre is subtracted by an enclosing Transform,
// not from the coordinates, so callers pass uncentred positions.
_layer* Layers = nullptr;
int anzlayer = 0;
// East, north, height of the scene centre. NewLayer writes it into the prototypes, so it must be
// set before the first layer is opened and stay the same until the last shape is written;
// otherwise bodies and line sets drift apart.
double gCenterVRML[3] = {0.0, 0.0, 0.0};

namespace {

// (east, north, height) -> (x, y, z) of the world, height up.
void Mapped(FILE* f, const char* format, const double* p)
{
    // `format` must hold exactly three %lf. (10, 20, 5) becomes 10 5 -20. The minus sign makes
    // this a pure rotation without mirroring, which is why rotation axes can go through it too and
    // keep their angle.
    std::fprintf(f, format, p[0], p[2], -p[1]);
}

void MappedPoint(FILE* f, double east, double north, double height)
{
    const double p[3] = {east, north, height};
    Mapped(f, "%lf %lf %lf\n", p);
}

// The Transform that moves the scene centre to the origin; its children
// follow.
void CentreTransform(FILE* f)
{
    std::fprintf(f, "Transform {\n");
    // The negative of the mapped centre: the centre maps to (c0, c2, -c1), hence the plus sign on
    // the last value. The Transform and its children list stay open for the caller to close.
    std::fprintf(f, "  translation %lf %lf %lf\n", -gCenterVRML[0], -gCenterVRML[2], gCenterVRML[1]);
    std::fprintf(f, "  children[\n");
}

// The array must end with nullptr, which stops the loop.
void Lines(FILE* f, const char* const* lines)
{
    for (; *lines != nullptr; ++lines)
        std::fprintf(f, "%s\n", *lines);
}

// A prototype: its field lines, the centre transform, the inner transform to
// its position, its own lines and its closing line.
void Prototype(FILE* f, const char* const* fields, const char* const* own, const char* closing)
{
    // `closing` has to close what `own` left open and then the inner Transform, the centre's
    // children list, the centre Transform and the prototype body.
    Lines(f, fields);
    CentreTransform(f);
    std::fprintf(f, "  Transform {\n");
    std::fprintf(f, "    translation IS pos\n");
    Lines(f, own);
    std::fprintf(f, "%s\n", closing);
}

// Shape with one material colour and the coordinates of an indexed set.
void ShapeHead(FILE* f, const char* appearance, const char* geometry)
{
    // Leaves the point list open. The caller writes the points, closes the list and the Coordinate
    // node with "]}", adds its indices and ends with the brackets for geometry, Shape and centre
    // Transform.
    CentreTransform(f);
    std::fprintf(f, "Shape {\n");
    std::fprintf(f, "%s\n", appearance);
    std::fprintf(f, "  geometry %s {\n", geometry);
    std::fprintf(f, "    coord Coordinate {\n");
    std::fprintf(f, "      point [\n");
}

void Layer(_layer** layers, int* count, const char* name, const char* file, FILE* fp)
{
    *layers = static_cast<_layer*>(REALLOC(*layers, sizeof(_layer) * static_cast<std::size_t>(*count + 1)));
    // The reallocation may move the array, so pointers to earlier entries do not survive a new
    // layer. Name and file are cut to the size of their fields, and the count rises only once the
    // entry is filled.
    _layer& l = (*layers)[*count];
    std::snprintf(l.name, sizeof l.name, "%s", name);
    std::snprintf(l.file, sizeof l.file, "%s", file);
    l.fp = fp;
    l.pos[0] = l.pos[1] = l.pos[2] = 0.0;
    ++*count;
}

}  // namespace

// Puts a backslash before quotes and backslashes, which would otherwise end or alter a quoted VRML
// string: a"b becomes a\"b. Other bytes pass unchanged.
std::string VRML_Escape(const char* text)
{
    std::string s;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\')
            s += '\\';
        s += *c;
    }
    return s;
}

void NewLayer(_layer** layers, int* count, const char* name, const char* file, FILE** stream)
{
    FILE* fp = myfopen(file, "wt");
    // Entered in the list before anything is written, so that CloseAllLayer can find the stream
    // from here on. The list keeps ownership: the caller writes to `stream` but does not close it.
    Layer(layers, count, name, file, fp);
    *stream = fp;
    VRML_Header(fp);
    // VRML requires a prototype to be declared before its first use, so all four go in ahead of
    // any body.
    VRML_PROTOKugel(fp);
    VRML_PROTOEllipsoid(fp);
    VRML_PROTOQuader(fp);
    VRML_PROTOPunktnummer(fp);
}

// Lists a file that is not written through this list, so that it still gets a menu entry and a
// switch. With no stream, CloseAllLayer passes over it.
void AddLayer(_layer** layers, int* count, const char* name, const char* file)
{
    Layer(layers, count, name, file, nullptr);
}

void CloseAllLayer(_layer* layers, int count)
{
    for (int i = 0; i < count; ++i)
        if (layers[i].fp != nullptr) {
            FILE* fp = layers[i].fp;
            // Cleared before closing, so that a further call cannot close the same stream twice.
            // The entry itself stays, because the table of contents still needs its name and file.
            layers[i].fp = nullptr;
            CloseOutput(fp, layers[i].file);
        }
}

void FreeAllLayer(_layer** layers, int* count)
{
    // Streams must be closed before the array that holds them is released. Afterwards the list is
    // empty and can be filled anew.
    CloseAllLayer(*layers, *count);
    FREE(*layers);
    *layers = nullptr;
    *count = 0;
}

void VRML_Header(FILE* f)
{
    // The "#VRML V2.0 utf8" line identifies the format and must be the very first in the file, so
    // the header goes out before anything else.
    std::fprintf(f, "#VRML V2.0 utf8\n\n# created by\n");
    std::fprintf(f, "# %8s%18s%26s\n", kProgram, kVersion, kNotice);
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y\n", std::localtime(&now));
    std::fprintf(f, "# at %s\n\n", date);

    // A browser starts at the first Viewpoint it meets in the world, so this one stands ahead of
    // the lens variants.
    const char* const here[] = {"Viewpoint {", "position 0.000000 0.000000 0.000000",
                                "orientation 0.000000 1.000000 0.000000 4.450000", "description \"Here\"", "}",
                                nullptr};
    Lines(f, here);
    // Fields of view in radians, matching the degrees in the descriptions: 0.785398 is 45 degrees.
    // The second string also carries the brace that closes its node.
    const char* const lenses[4][2] = {{"fieldOfView 0.785398", "description \"Normal 45\"}"},
                                      {"fieldOfView 0.523598", "description \"Tele 30\"}"},
                                      {"fieldOfView 1.047197", "description \"Weitwinkel 60\"}"},
                                      {"fieldOfView 2.094395", "description \"Weitwinkel 120\"}"}};
    for (const auto& lens : lenses)
        std::fprintf(f, "Viewpoint {\nposition 0 0 10\norientation 0 0 1 0\n%s\n%s\n", lens[0], lens[1]);
    VRML_BackgroundOption(f);
}

void VRML_BackgroundOption(FILE* f)
{
    // White wins if both options are set. For black nothing is written, since VRML's default
    // background is already black.
    if (gVRMLBackgroundWhite)
        VRML_BackgroundWhite(f);
    else if (!gVRMLBackgroundBlack)
        VRML_Background(f);
}

void VRML_Background(FILE* f)
{
    // Both colour lists need one entry more than their angle list: the first colour belongs to
    // angle 0, straight down for the ground and straight up for the sky. The last angle, 1.57, is
    // nearly the horizon.
    const char* const lines[] = {"Background {",
                                 "  groundAngle [ 0.9, 1.5, 1.57 ]",
                                 "  groundColor [0 0.333 0,",
                                 "               0 0.4   0,",
                                 "               0 0.5   0,",
                                 "               0.62 0.67  0.60]",
                                 "  skyAngle [ 0.9, 1.5, 1.57 ]",
                                 "  skyColor [ 0.21 0.18 0.66,",
                                 "             0.2  0.44 0.85,",
                                 "             0.51 0.81 0.95,",
                                 "             0.77 0.8  0.82]}",
                                 nullptr};
    Lines(f, lines);
}

void VRML_BackgroundWhite(FILE* f)
{
    const char* const lines[] = {"Background {",
                                 "  groundAngle [ 0.9, 1.5, 1.57 ]",
                                 "  groundColor [1 1 1,",
                                 "               1 1 1,",
                                 "               1 1 1,",
                                 "               1 1 1]",
                                 "  skyAngle [ 0.9, 1.5, 1.57 ]",
                                 "  skyColor [1 1 1,",
                                 "            1 1 1,",
                                 "            1 1 1,",
                                 "            1 1 1]}",
                                 nullptr};
    Lines(f, lines);
}

namespace {
// Leaves the Shape open for the geometry that follows. A prototype that uses it must declare the
// fields `col` and `transpy`.
const char kShapeIsCol[] =
    "      Shape { appearance Appearance {material Material { diffuseColor IS col transparency IS transpy}}";
}

void VRML_PROTOKugel(FILE* f)
{
    const char* const fields[] = {"PROTO Kugel [", "  exposedField SFVec3f pos     0 0 0",
                                  "  field        SFFloat rad     1.0", "  exposedField SFColor col     1 1 1",
                                  "  field        SFFloat transpy 0.0]{", nullptr};
    const char* const own[] = {"    children [", kShapeIsCol, "       geometry   Sphere     {radius IS rad}",
                               nullptr};
    Prototype(f, fields, own, "}]}]}}");
}

// A unit sphere that the Transform first scales by `size`, then turns by `rot` and finally moves
// to `pos`, so the sizes apply along the body's own axes before it is turned.
void VRML_PROTOEllipsoid(FILE* f)
{
    const char* const fields[] = {"PROTO Ellipsoid [",
                                  "  exposedField SFVec3f    pos    0 0 0",
                                  "  exposedField SFVec3f    size   1.0 1.0 1.0",
                                  "  exposedField SFRotation rot    0.0 0.0 1.0 0.0",
                                  "  exposedField SFColor    col     1 1 1",
                                  "  field        SFFloat    transpy 0.0]{",
                                  nullptr};
    const char* const own[] = {"    rotation    IS rot", "    scale       IS size", "    children [",
                               kShapeIsCol, "       geometry   Sphere     {}", nullptr};
    Prototype(f, fields, own, "}]}]}}");
}

void VRML_PROTOQuader(FILE* f)
{
    const char* const fields[] = {"PROTO Quader [", "  exposedField SFVec3f pos     0 0 0",
                                  "  field        SFVec3f size    0.5 0.5 0.5 ",
                                  "  exposedField SFColor col     1 1 1", "  field        SFFloat transpy 0.0]{",
                                  nullptr};
    const char* const own[] = {"    children [", kShapeIsCol, "       geometry  Box {size IS size}", nullptr};
    Prototype(f, fields, own, "}]}]}}");
}

void VRML_PROTOPunktnummer(FILE* f)
{
    const char* const fields[] = {"PROTO Punktnummer [", "  exposedField SFVec3f  pos     0 0 0",
                                  "  exposedField MFString string  []", "  exposedField SFColor  col     1 1 1",
                                  "  field        SFFloat  size     1.0]{", nullptr};
    // The Billboard turns the text about the vertical axis towards the viewer. This material has
    // no transparency, so the shared shape line does not fit here, and the extra nesting needs the
    // longer closing line.
    const char* const own[] = {
        "    children [",
        "      Billboard {",
        "        children [",
        "          Shape { appearance Appearance {material Material { diffuseColor IS col}}",
        "          geometry Text { string IS string",
        "                          fontStyle FontStyle {family \"SERIF\" justify \"MIDDLE\" size IS size}",
        nullptr};
    Prototype(f, fields, own, "}}]}]}]}}");
}

void VRML_Kugel(FILE* f, const double p[3], double r, const char* colour)
{
    Mapped(f, "Kugel {pos %lf %lf %lf", p);
    std::fprintf(f, " rad %lf col %s}\n", r, colour);
}

void VRML_Ellipsoid(FILE* f, const double p[3], double a, double b, double c, const double axis[3],
                    double angle, const char* colour)
{
    Mapped(f, "Ellipsoid {pos %lf %lf %lf", p);
    // Sizes swap like the axes, height second, but take no minus sign as they are lengths. VRML
    // demands scales above zero, so a small amount keeps a vanishing axis valid: a = 0.02, b = 0,
    // c = 0.03 gives 0.0201 0.0301 0.0001.
    std::fprintf(f, " size %lf %lf %lf", std::fabs(a) + 0.0001, std::fabs(c) + 0.0001, std::fabs(b) + 0.0001);
    Mapped(f, " rot %lf %lf %lf", axis);
    // The angle is in radians, as VRML expects, and needs no change because the axis was rotated
    // along with the body.
    std::fprintf(f, " %lf col %s transpy 0.25}\n", angle, colour);
}

void VRML_Quader(FILE* f, const double p[3], double a, double b, double c, const char* colour)
{
    Mapped(f, "Quader {pos %lf %lf %lf", p);
    // a, b and c are half lengths, while Box takes full edges: 1, 2, 3 gives 2 6 4, with the
    // height in the middle.
    std::fprintf(f, " size %lf %lf %lf col %s}\n", 2 * a, 2 * c, 2 * b, colour);
}

void VRML_Punktnummer(FILE* f, const double p[3], const char* text, double size, const char* colour)
{
    Mapped(f, "Punktnummer {pos %lf %lf %lf", p);
    std::fprintf(f, " string \"%s\" size %lf col %s}\n", VRML_Escape(text).c_str(), size, colour);
}

// Draws m separate lines between n shared points; `from` and `to` count the points from 0 in the
// order given. The k colours are handed out in turn, and k must be at least 1, since the first
// colour is read at once and the index loop advances by k.
void VRMLLineSet(FILE* f, int n, const double* x, const double* y, const double* z, int m, const int* from,
                 const int* to, int k, const char* const* colours)
{
    char appearance[256];
    std::snprintf(appearance, sizeof appearance, "  appearance Appearance {material Material {diffuseColor %s}}",
                  colours[0]);
    ShapeHead(f, appearance, "IndexedLineSet");
    for (int i = 0; i < n; ++i)
        MappedPoint(f, x[i], y[i], z[i]);
    std::fprintf(f, "    ]}\n    coordIndex [\n");
    for (int j = 0; j < m; ++j)
        std::fprintf(f, "%d %d -1\n", from[j], to[j]);
    std::fprintf(f, "]\n colorPerVertex FALSE\n color Color { color [\n");
    for (int c = 0; c < k; ++c)
        std::fprintf(f, "%s ", colours[c]);
    std::fprintf(f, "\n]}\n colorIndex [\n");
    // Runs in whole rounds of k, so each line gets an index: m = 6, k = 3 writes 0 1 2 0 1 2, and
    // m = 4 writes the same six.
    for (int j = 0; j < m; j += k)
        for (int c = 0; c < k; ++c)
            std::fprintf(f, "%1d ", c);
    std::fprintf(f, "\n]}}\n]}\n");
}

void VRMLAbstaende(FILE* f, int n, const double* x1, const double* y1, const double* z1, const double* x2,
                   const double* y2, const double* z2, const char* colour)
{
    char appearance[256];
    std::snprintf(appearance, sizeof appearance, "  appearance Appearance {material Material {diffuseColor %s}}",
                  colour);
    ShapeHead(f, appearance, "IndexedLineSet");
    // Both ends of a segment are written one after the other, so segment i joins points 2i and 2i
    // + 1: segment 3 uses points 6 and 7.
    for (int i = 0; i < n; ++i) {
        MappedPoint(f, x1[i], y1[i], z1[i]);
        MappedPoint(f, x2[i], y2[i], z2[i]);
    }
    std::fprintf(f, "    ]}\n    coordIndex [\n");
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "%d %d -1\n", 2 * i, 2 * i + 1);
    std::fprintf(f, "]\n colorPerVertex FALSE\n color Color{color %s}\n colorIndex [\n", colour);
    // One entry per segment, all pointing to the single colour.
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "0 ");
    std::fprintf(f, "\n]}}\n]}\n");
}

// The lower faces are the Delaunay triangles; the other hull faces would span
// the convex hull through its corners only.
void VRMLTriangulation(FILE* f, tVertex vertices, tEdge, tFace faces, const double* x, const double* y,
                       const double* z, const char* colour, double transparency)
{
    // Maps each vertex of a lower face to its place in the written point list. The first pass only
    // marks vertices with -1, the second numbers them, and the third looks the numbers up.
    std::unordered_map<tVertex, int> used;
    if (faces != nullptr) {
        tFace t = faces;
        // Faces and vertices are circular lists: the walk ends on returning to its start, and a
        // null head means an empty list.
        do {
            if (t->lower)
                for (tVertex v : t->vertex)
                    used[v] = -1;
            t = t->next;
        } while (t != faces);
    }
    char appearance[256];
    std::snprintf(appearance, sizeof appearance,
                  "  appearance Appearance {material Material {diffuseColor %s transparency %lf }}", colour,
                  transparency);
    ShapeHead(f, appearance, "IndexedFaceSet");
    int next = 0;
    if (vertices != nullptr) {
        tVertex v = vertices;
        do {
            auto it = used.find(v);
            if (it != used.end()) {
                // Number and point are produced together, so the index always equals the point's
                // position in the file. Vertices outside the lower faces are skipped and take no
                // number. `vnum` selects the coordinates in x, y and z.
                it->second = next++;
                MappedPoint(f, x[v->vnum], y[v->vnum], z[v->vnum]);
            }
            v = v->next;
        } while (v != vertices);
    }
    std::fprintf(f, "    ]}\n    coordIndex [\n");
    if (faces != nullptr) {
        tFace t = faces;
        do {
            if (t->lower) {
                const int a = used[t->vertex[0]], b = used[t->vertex[1]], c = used[t->vertex[2]];
                // Each triangle is written in both directions of rotation, because VRML by default
                // shows only the side whose corners run counter-clockwise. This makes the surface
                // visible from above and below.
                std::fprintf(f, "%d %d %d -1 %d %d %d -1\n", a, b, c, c, b, a);
            }
            t = t->next;
        } while (t != faces);
    }
    std::fprintf(f, "]}}\n]}\n");
}

void VRMLSwitch(int i, const char* url, const double pos[3], FILE* f)
{
    // whichChoice -1 shows nothing, so a layer starts hidden until CYCLEi sends 0, the index of
    // the single choice. The number i must match the sensor and script that the routes join.
    std::fprintf(f, "DEF SWITCH%d Switch { whichChoice -1 choice [\n", i);
    Mapped(f, "  Transform { translation %lf %lf %lf", pos);
    std::fprintf(f, " children [Inline{url [\"%s\"]}] }\n", VRML_Escape(url).c_str());
    std::fprintf(f, "] }\n");
}

// The script flips between -1 and 0 on each click: the first shows the layer, the second hides it.
// It starts at -1 to agree with the initial state of the switch.
void VRMLCycle(int i, FILE* f)
{
    std::fprintf(f, "DEF CYCLE%d Script {\n", i);
    const char* const lines[] = {"   eventIn  SFTime  touchTime",
                                 "   eventOut SFInt32 output",
                                 "   url [\"javascript:",
                                 "      function initialize(){",
                                 "         output = -1;",
                                 "      }",
                                 "      function touchTime(value, time) {",
                                 "         if (output==-1) output = 0; else output = -1;",
                                 "      }\"]}",
                                 nullptr};
    Lines(f, lines);
}

void VRMLSensor(int i, const double pos[3], FILE* f)
{
    // Unlike the bodies above, the position is written in the order given, without the axis swap
    // or the centre Transform, so `pos` is already in the axes of the world.
    std::fprintf(f, "Transform { translation %lf %lf %lf\n", pos[0], pos[1], pos[2]);
    std::fprintf(f, "   children [\n");
    std::fprintf(f, "      DEF SENSOR%d TouchSensor {}\n", i);
    std::fprintf(f, "      Shape { appearance Appearance { material Material { emissiveColor 1 0 0}}\n");
    std::fprintf(f, "              geometry Sphere {radius 1.0}}\n");
    std::fprintf(f, "]}\n");
}
