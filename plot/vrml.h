// The pieces a VRML 2.0 scene is written from: the layer list and the opening
// of a layer file with its header and prototypes, the node writers (spheres,
// ellipsoids, boxes, point labels), indexed line sets, triangulated surfaces,
// the two backgrounds and the node groups of the table-of-contents world.
//
// Owns the layer list `Layers` with its count `anzlayer` and the scene centre
// `gCenterVRML`. Invariant: a point p = (east, north, height) is always written
// as (p[0], p[2], -p[1]), height up, and every prototype, line set and surface
// sits inside a Transform by (-c[0], -c[2], c[1]) for the centre c, so the
// centre of the scene is the origin of the world; texts inside VRML strings are
// written through `VRML_Escape`.
#pragma once

#include <cstdio>
#include <string>

#include "geodesy/delaunay.h"

struct _layer {
    char name[256];  // menu text in the table of contents
    char file[512];  // the layer's .wrl file
    FILE* fp;        // open while the scene is written, null for a model layer
    double pos[3];   // translation in the table of contents; always (0, 0, 0)
};

extern _layer* Layers;
extern int anzlayer;
// Centre of the scene in (east, north, height).
extern double gCenterVRML[3];

// The text with '"' and '\' escaped, for a VRML string.
std::string VRML_Escape(const char* text);

// Appends a layer, opens its file (message 28 on failure) and writes the
// header and the four prototypes; the stream also goes to *stream.
void NewLayer(_layer** layers, int* count, const char* name, const char* file, FILE** stream);
// Appends a layer without a stream (a model file that is written apart).
void AddLayer(_layer** layers, int* count, const char* name, const char* file);
// Closes every open layer stream; a write that failed ends the run with
// message 28 naming the layer file.
void CloseAllLayer(_layer* layers, int count);
// Closes the streams and empties the list.
void FreeAllLayer(_layer** layers, int* count);

void VRML_Header(FILE* f);
// The background the options ask for: white, none (black) or coloured.
void VRML_BackgroundOption(FILE* f);
void VRML_Background(FILE* f);
void VRML_BackgroundWhite(FILE* f);
void VRML_PROTOKugel(FILE* f);
void VRML_PROTOEllipsoid(FILE* f);
void VRML_PROTOQuader(FILE* f);
void VRML_PROTOPunktnummer(FILE* f);

void VRML_Kugel(FILE* f, const double p[3], double r, const char* colour);
// a, b, c: half-axes along east, north and height of the ellipsoid's frame;
// axis and angle (radians) rotate that frame into the world, in (east, north,
// height).
void VRML_Ellipsoid(FILE* f, const double p[3], double a, double b, double c, const double axis[3],
                    double angle, const char* colour);
// a, b, c: half-sizes along east, north and height.
void VRML_Quader(FILE* f, const double p[3], double a, double b, double c, const char* colour);
void VRML_Punktnummer(FILE* f, const double p[3], const char* text, double size, const char* colour);

// n points (x, y, z) and m lines from[j] - to[j]; the k colours are used by
// the lines in turn.
void VRMLLineSet(FILE* f, int n, const double* x, const double* y, const double* z, int m, const int* from,
                 const int* to, int k, const char* const* colours);
// n lines (x1, y1, z1)[i] - (x2, y2, z2)[i] in one colour.
void VRMLAbstaende(FILE* f, int n, const double* x1, const double* y1, const double* z1, const double* x2,
                   const double* y2, const double* z2, const char* colour);
// The triangles (lower faces) of a triangulation whose vertex numbers index
// x, y, z, each written in both orientations so it shows from both sides.
void VRMLTriangulation(FILE* f, tVertex vertices, tEdge edges, tFace faces, const double* x, const double* y,
                       const double* z, const char* colour, double transparency);

void VRMLSwitch(int i, const char* url, const double pos[3], FILE* f);
void VRMLCycle(int i, FILE* f);
void VRMLSensor(int i, const double pos[3], FILE* f);
