// Delaunay triangulation by the incremental 3D convex hull of the lifted
// points (O'Rourke, Computational Geometry in C, ch. 4), with the scaling onto
// the integer grid, the marking of the lower faces and the release of the
// lists.
#include "geodesy/delaunay.h"

#include <cmath>
#include <cstdio>

#include "support/alloc.h"

// DelaunayTriangulation snaps the points to the grid, lifts them and grows a closed hull around
// them. DoubleTriangle lays down a flat start of two faces; ConstructHull then takes one vertex at
// a time, where AddOne marks the faces it sees and builds a cone of new faces on the horizon, and
// CleanUp splices these in and frees what they cover. LowerFaces finally flags the downward faces,
// which are counted. All steps work on the three global lists, so only one triangulation exists at
// a time.
tVertex vertices = nullptr;
tEdge edges = nullptr;
tFace faces = nullptr;

namespace {

// New records go before the head, that is at the end of the circular list.
template <class T>
void Add(T*& head, T* p)
{
    if (head != nullptr) {
        p->next = head;
        p->prev = head->prev;
        head->prev = p;
        p->prev->next = p;
    } else {
        head = p;
        head->next = head->prev = p;
    }
}

// Unlinks p and frees it; the head moves on when it is p itself.
template <class T>
void Delete(T*& head, T* p)
{
    if (head == nullptr)
        return;
    // A single record is its own neighbour; the head must become null here, or it would point at
    // freed memory.
    if (head == head->next)
        head = nullptr;
    else if (p == head)
        head = head->next;
    p->next->prev = p->prev;
    p->prev->next = p->next;
    FREE(p);
}

template <class T>
void FreeList(T*& head)
{
    // Delete takes its second argument by value, so it still names the old head after the first
    // argument has moved on.
    while (head != nullptr)
        Delete(head, head);
}

// Grid coordinate of t in [lo, lo + width].
int ToGrid(double t, double lo, double width)
{
    // Truncates toward zero: with lo = 100 and width = 50, t = 112.5 gives 2500, and the upper end
    // t = 150 gives exactly 10000.
    return static_cast<int>((t - lo) / width * kDelaunayGrid);
}

}  // namespace

tVertex MakeNullVertex()
{
    tVertex v = CallocOf<tVertexStructure>(1);
    Add(vertices, v);
    return v;
}

tEdge MakeNullEdge()
{
    tEdge e = CallocOf<tEdgeStructure>(1);
    Add(edges, e);
    return e;
}

tFace MakeNullFace()
{
    tFace f = CallocOf<tFaceStructure>(1);
    Add(faces, f);
    return f;
}

tFace MakeFace(tVertex v0, tVertex v1, tVertex v2, tFace fold)
{
    tEdge e0, e1, e2;
    if (fold == nullptr) {
        e0 = MakeNullEdge();
        e1 = MakeNullEdge();
        e2 = MakeNullEdge();
    } else {
        // A folded face is the back side of fold: it takes over the same three edges in reverse
        // order and rewrites their ends, so both faces share edges and no new ones are made.
        e0 = fold->edge[2];
        e1 = fold->edge[1];
        e2 = fold->edge[0];
    }
    e0->endpts[0] = v0;
    e0->endpts[1] = v1;
    e1->endpts[0] = v1;
    e1->endpts[1] = v2;
    e2->endpts[0] = v2;
    e2->endpts[1] = v0;

    tFace f = MakeNullFace();
    f->edge[0] = e0;
    f->edge[1] = e1;
    f->edge[2] = e2;
    f->vertex[0] = v0;
    f->vertex[1] = v1;
    f->vertex[2] = v2;
    e0->adjface[0] = e1->adjface[0] = e2->adjface[0] = f;
    return f;
}

// All three components of (b - a) x (c - a) vanish; exact in 64 bits, since
// grid values stay below 2^28.
bool Collinear(tVertex a, tVertex b, tVertex c)
{
    const long long ax = a->v[0], ay = a->v[1], az = a->v[2];
    const long long bx = b->v[0] - ax, by = b->v[1] - ay, bz = b->v[2] - az;
    const long long cx = c->v[0] - ax, cy = c->v[1] - ay, cz = c->v[2] - az;
    return cz * by - bz * cy == 0 && bz * cx - bx * cz == 0 && bx * cy - by * cx == 0;
}

// Sign of the volume of the tetrahedron (f, p): negative when p sees f. The
// products reach 2^55 on the grid, beyond the exact range of a double, so the
// determinant is formed in 128-bit integers: a rounded volume could call a
// nearly cocircular point visible from the wrong side.
int VolumeSign(tFace f, tVertex p)
{
    using wide = __int128;
    const wide ax = f->vertex[0]->v[0] - p->v[0], ay = f->vertex[0]->v[1] - p->v[1],
               az = f->vertex[0]->v[2] - p->v[2];
    const wide bx = f->vertex[1]->v[0] - p->v[0], by = f->vertex[1]->v[1] - p->v[1],
               bz = f->vertex[1]->v[2] - p->v[2];
    const wide cx = f->vertex[2]->v[0] - p->v[0], cy = f->vertex[2]->v[1] - p->v[1],
               cz = f->vertex[2]->v[2] - p->v[2];
    // For the face (0,0,0), (0,1,0), (1,0,0) and p = (0,0,-1) only the last term remains, 1 * (0*0
    // - 1*1) = -1: p lies below a downward face and sees it.
    const wide vol = ax * (by * cz - bz * cy) + ay * (bz * cx - bx * cz) + az * (bx * cy - by * cx);
    return vol > 0 ? 1 : (vol < 0 ? -1 : 0);
}

bool DoubleTriangle()
{
    tVertex v0 = vertices;
    // Looks for three consecutive vertices that span a triangle, moving on by one each time and
    // giving up after a full turn. Vertices passed over stay unmarked, so ConstructHull still adds
    // them later.
    while (Collinear(v0, v0->next, v0->next->next)) {
        v0 = v0->next;
        if (v0 == vertices) {
            std::printf("DoubleTriangle:  All points are Collinear!\n");
            return false;
        }
    }
    tVertex v1 = v0->next;
    tVertex v2 = v1->next;
    v0->mark = v1->mark = v2->mark = true;

    tFace f0 = MakeFace(v0, v1, v2, nullptr);
    tFace f1 = MakeFace(v2, v1, v0, f0);
    for (int i = 0; i < 3; ++i)
        f0->edge[i]->adjface[1] = f1;
    // The second MakeFace has already put f1 into adjface[0] of the shared edges; with f0 in
    // adjface[1] every edge now has two different faces, as AddOne requires.
    for (int i = 0; i < 3; ++i)
        f1->edge[i]->adjface[1] = f0;

    tVertex v3 = v2->next;
    // Lifted points share a plane exactly when their grid points lie on one circle, so this
    // searches for a point off the circle through v0, v1 and v2.
    while (VolumeSign(f0, v3) == 0) {
        v3 = v3->next;
        if (v3 == v0) {
            std::printf("DoubleTriangle:  All points are coplanar!\n");
            return false;
        }
    }
    // ConstructHull starts at the head, so v3 is added first. A vertex in the plane of the two
    // flat faces would have volume 0 with both, count as unseen and be dropped.
    vertices = v3;
    return true;
}

void ConstructHull()
{
    tVertex v = vertices;
    do {
        tVertex vnext = v->next;
        if (!v->mark) {
            v->mark = true;
            AddOne(v);
            // Also needed when AddOne rejects v, since this is what frees it. The successor goes
            // in by address because it may be freed as well and must then move on.
            CleanUp(&vnext);
        }
        v = vnext;
    } while (v != vertices);
}

bool AddOne(tVertex p)
{
    bool vis = false;
    tFace f = faces;
    do {
        if (VolumeSign(f, p) < 0) {
            f->visible = true;
            vis = true;
        }
        f = f->next;
    } while (f != faces);
    // No face is seen from inside or on the hull. This happens to a second point on an occupied
    // grid node, whose vnum is therefore absent from the result.
    if (!vis) {
        p->onhull = false;
        return false;
    }
    tEdge e = edges;
    do {
        // Cone edges are appended while the loop runs, so it reaches them after the old ones. By
        // then the horizon is closed and both their faces are set and not visible, so they are
        // left alone.
        tEdge temp = e->next;
        if (e->adjface[0]->visible && e->adjface[1]->visible)
            e->isDelete = true;
        else if (e->adjface[0]->visible || e->adjface[1]->visible)
            e->newface = MakeConeFace(e, p);
        e = temp;
    } while (e != edges);
    return true;
}

tFace MakeConeFace(tEdge e, tVertex p)
{
    tEdge newEdge[2];
    for (int i = 0; i < 2; ++i) {
        // Two horizon edges meet at each end point. The first one creates the cone edge to p, the
        // second finds it in duplicate, so neighbouring cone faces share it.
        newEdge[i] = e->endpts[i]->duplicate;
        if (newEdge[i] == nullptr) {
            newEdge[i] = MakeNullEdge();
            newEdge[i]->endpts[0] = e->endpts[i];
            newEdge[i]->endpts[1] = p;
            e->endpts[i]->duplicate = newEdge[i];
        }
    }
    tFace f = MakeNullFace();
    f->edge[0] = e;
    f->edge[1] = newEdge[0];
    f->edge[2] = newEdge[1];
    MakeCcw(f, e, p);
    // f takes the first free side of each cone edge; the neighbouring cone face fills the other.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            if (newEdge[i]->adjface[j] == nullptr) {
                newEdge[i]->adjface[j] = f;
                break;
            }
    return f;
}

// Orients the new face f like the visible face on e it replaces.
void MakeCcw(tFace f, tEdge e, tVertex p)
{
    tFace fv = e->adjface[0]->visible ? e->adjface[0] : e->adjface[1];
    int i = 0;
    while (fv->vertex[i] != e->endpts[0])
        ++i;
    // If fv runs from endpts[1] to endpts[0], f does too, and its edges already fit its vertices.
    // Otherwise the two cone edges are swapped, so that edge[1] again joins vertex[1] to
    // vertex[2].
    if (fv->vertex[(i + 1) % 3] != e->endpts[1]) {
        f->vertex[0] = e->endpts[1];
        f->vertex[1] = e->endpts[0];
    } else {
        f->vertex[0] = e->endpts[0];
        f->vertex[1] = e->endpts[1];
        tEdge s = f->edge[1];
        f->edge[1] = f->edge[2];
        f->edge[2] = s;
    }
    f->vertex[2] = p;
}

void CleanUp(tVertex* pvnext)
{
    // The order matters: CleanEdges reads the visible flag of faces that CleanFaces frees, and
    // CleanVertices judges vertices by the edges that are left.
    CleanEdges();
    CleanFaces();
    CleanVertices(pvnext);
}

void CleanEdges()
{
    tEdge e = edges;
    do {
        if (e->newface != nullptr) {
            // The new face replaces the visible one. This waits until AddOne has finished, because
            // MakeCcw still needs the old face for its orientation.
            if (e->adjface[0]->visible)
                e->adjface[0] = e->newface;
            else
                e->adjface[1] = e->newface;
            e->newface = nullptr;
        }
        e = e->next;
    } while (e != edges);
    // Doomed records at the head go first, so that the head survives and can serve as the end mark
    // of the circular walk below.
    while (edges != nullptr && edges->isDelete)
        Delete(edges, edges);
    e = edges->next;
    do {
        if (e->isDelete) {
            tEdge t = e;
            e = e->next;
            Delete(edges, t);
        } else {
            e = e->next;
        }
    } while (e != edges);
}

void CleanFaces()
{
    while (faces != nullptr && faces->visible)
        Delete(faces, faces);
    tFace f = faces->next;
    do {
        if (f->visible) {
            tFace t = f;
            f = f->next;
            Delete(faces, t);
        } else {
            f = f->next;
        }
    } while (f != faces);
}

void CleanVertices(tVertex* pvnext)
{
    tEdge e = edges;
    do {
        e->endpts[0]->onhull = e->endpts[1]->onhull = true;
        e = e->next;
    } while (e != edges);
    // Unmarked vertices are kept although no edge uses them: they are still waiting to be added.
    while (vertices != nullptr && vertices->mark && !vertices->onhull) {
        tVertex v = vertices;
        if (v == *pvnext)
            *pvnext = v->next;
        Delete(vertices, v);
    }
    tVertex v = vertices->next;
    do {
        if (v->mark && !v->onhull) {
            tVertex t = v;
            v = v->next;
            if (t == *pvnext)
                *pvnext = t->next;
            Delete(vertices, t);
        } else {
            v = v->next;
        }
    } while (v != vertices);
    v = vertices;
    do {
        // duplicate and onhull hold for one step only; a stale duplicate would tie the next cone
        // to an edge leading to the wrong vertex.
        v->duplicate = nullptr;
        v->onhull = false;
        v = v->next;
    } while (v != vertices);
}

long long Normz(tFace f)
{
    const tVertex a = f->vertex[0], b = f->vertex[1], c = f->vertex[2];
    return static_cast<long long>(b->v[0] - a->v[0]) * (c->v[1] - a->v[1]) -
           static_cast<long long>(b->v[1] - a->v[1]) * (c->v[0] - a->v[0]);
}

void LowerFaces()
{
    tFace f = faces;
    do {
        // The sign is that of the outward normal's z: (0,0), (0,1), (1,0) gives 0*0 - 1*1 = -1, a
        // lower face. Vertical faces give 0 and are not counted.
        f->lower = Normz(f) < 0;
        f = f->next;
    } while (f != faces);
}

void FreeDelaunayTriangulation()
{
    FreeList(faces);
    FreeList(edges);
    FreeList(vertices);
}

int DelaunayTriangulation(int n, const double* x, const double* y, tVertex* v, tEdge* e, tFace* f)
{
    // Invalidates the list heads handed out by the previous call, so a caller must be done with
    // them by now.
    FreeDelaunayTriangulation();
    *v = nullptr;
    *e = nullptr;
    *f = nullptr;
    if (n < 3)
        return 0;
    double xmin = x[0], xmax = x[0], ymin = y[0], ymax = y[0];
    for (int i = 1; i < n; ++i) {
        if (x[i] < xmin) xmin = x[i];
        if (x[i] > xmax) xmax = x[i];
        if (y[i] < ymin) ymin = y[i];
        if (y[i] > ymax) ymax = y[i];
    }
    if (!std::isfinite(xmax - xmin) || !std::isfinite(ymax - ymin))
        return 0;
    // A box without width or height has no grid; its points lie on a line.
    if (!(xmax > xmin) || !(ymax > ymin)) {
        std::printf("DoubleTriangle:  All points are Collinear!\n");
        return 0;
    }
    for (int i = 0; i < n; ++i) {
        tVertex p = MakeNullVertex();
        p->v[0] = ToGrid(x[i], xmin, xmax - xmin);
        p->v[1] = ToGrid(y[i], ymin, ymax - ymin);
        // At most 2 * 10000^2 = 200000000, which fits a 32-bit int.
        p->v[2] = p->v[0] * p->v[0] + p->v[1] * p->v[1];
        p->vnum = i;
    }
    if (!DoubleTriangle()) {
        // In the coplanar case two faces and three edges already exist, so all three lists are
        // released, not just the vertices.
        FreeDelaunayTriangulation();
        return 0;
    }
    ConstructHull();
    LowerFaces();
    int count = 0;
    tFace t = faces;
    do {
        if (t->lower)
            ++count;
        t = t->next;
    } while (t != faces);
    *v = vertices;
    *e = edges;
    *f = faces;
    return count;
}
