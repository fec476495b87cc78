// Delaunay triangulation of plane points: the points are scaled onto an
// integer grid, lifted onto the paraboloid z = x^2 + y^2, and the 3D convex
// hull of the lifted points is built incrementally; its lower faces are the
// Delaunay triangles.
//
// Owns the three circular doubly linked lists of the last triangulation,
// reached through the heads `vertices`, `edges` and `faces` (null = empty).
// Invariant: between two calls the lists are either empty or hold one closed
// convex hull whose faces are oriented counter-clockwise seen from outside;
// every hull decision is an exact integer computation on the grid.
#pragma once

struct tVertexStructure;
struct tEdgeStructure;
struct tFaceStructure;
using tVertex = tVertexStructure*;
using tEdge = tEdgeStructure*;
using tFace = tFaceStructure*;

struct tVertexStructure {
    int v[3];         // grid x, grid y, x^2 + y^2
    int vnum;         // index of the input point
    tEdge duplicate;  // cone edge built from this vertex in the current step
    bool onhull;
    bool mark;  // already processed
    tVertex next, prev;
};

struct tEdgeStructure {
    tFace adjface[2];
    tVertex endpts[2];
    tFace newface;  // cone face built on this edge in the current step
    bool isDelete;
    tEdge next, prev;
};

struct tFaceStructure {
    tEdge edge[3];
    tVertex vertex[3];
    bool visible;  // seen from the vertex being added
    bool lower;    // a Delaunay triangle
    tFace next, prev;
};

extern tVertex vertices;
extern tEdge edges;
extern tFace faces;

// Grid resolution of the scaled coordinates (0 .. kDelaunayGrid).
constexpr int kDelaunayGrid = 10000;

// Triangulates the n points (x[i], y[i]) and hands back the heads of the
// three lists; faces with `lower` set are the triangles, their vertices carry
// the input index in `vnum`. Returns the number of triangles, or 0 for a set
// that has no triangulation (fewer than three points, all x or all y equal,
// all points collinear or cocircular on the grid); then the lists are empty,
// and for collinear or cocircular points a line saying so is written to
// standard output.
int DelaunayTriangulation(int n, const double* x, const double* y, tVertex* v, tEdge* e, tFace* f);
// Frees the lists of the last triangulation and sets the heads to null.
void FreeDelaunayTriangulation();

// Building blocks of the hull.
tVertex MakeNullVertex();
tEdge MakeNullEdge();
tFace MakeNullFace();
tFace MakeFace(tVertex v0, tVertex v1, tVertex v2, tFace fold);
bool DoubleTriangle();
void ConstructHull();
bool AddOne(tVertex p);
int VolumeSign(tFace f, tVertex p);
tFace MakeConeFace(tEdge e, tVertex p);
void MakeCcw(tFace f, tEdge e, tVertex p);
void CleanUp(tVertex* pvnext);
void CleanEdges();
void CleanFaces();
void CleanVertices(tVertex* pvnext);
bool Collinear(tVertex a, tVertex b, tVertex c);
long long Normz(tFace f);
void LowerFaces();
