// Sphere and plane start values.
#include "geodesy/shapefit.h"

#include <cmath>

#include "MAT/ftool.h"

void PointMittel(const apoint* pts, int n, apoint* m)
{
    for (int k = 0; k < 3; ++k) {
        double s = 0.0;
        for (int i = 0; i < n; ++i)
            s += pts[i].x[k];
        m->x[k] = n > 0 ? s / n : 0.0;
    }
}

void approximatesphere(const apoint* pts, int n, apoint* z, double* r)
{
    apoint m;
    PointMittel(pts, n, &m);
    double rho = 0.0, u[3] = {0.0, 0.0, 0.0};
    for (int i = 0; i < n; ++i) {
        const double dx = z->x[0] - pts[i].x[0], dy = z->x[1] - pts[i].x[1], dz = z->x[2] - pts[i].x[2];
        const double d = std::hypot(std::hypot(dx, dy), dz);
        rho += d;
        u[0] += dx / d;
        u[1] += dy / d;
        u[2] += dz / d;
    }
    rho /= n;
    for (int k = 0; k < 3; ++k)
        z->x[k] = m.x[k] + rho * u[k] / n;
    *r = rho;
}

void approximateplane(int n, const apoint* pts, double* normal, float* d)
{
    // The centroid is taken off in double: Gauss-Krueger coordinates in
    // millions of metres would lose the plane's tilt in single precision.
    apoint m;
    PointMittel(pts, n, &m);
    float** A = nr::matrix(0, n - 1, 0, 2);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            A[i][k] = static_cast<float>(pts[i].x[k] - m.x[k]);
    float** M = nr::matrix(0, 2, 0, 2);
    float** V = nr::matrix(0, 2, 0, 2);
    float* w = nr::vector(0, 2);
    nr::at_mal_b(A, n, 3, A, n, 3, M);
    nr::svdcmp(M, 3, 3, w, V);
    nr::sort_svd(w, V, 3);
    for (int k = 0; k < 3; ++k)
        normal[k] = V[k][2];
    const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    for (int k = 0; k < 3; ++k)
        normal[k] /= len;
    // The mean of n . p over the given points is n . centroid.
    *d = static_cast<float>(normal[0] * m.x[0] + normal[1] * m.x[1] + normal[2] * m.x[2]);
    nr::free_vector(w, 0, 2);
    nr::free_matrix(V, 0, 2, 0, 2);
    nr::free_matrix(M, 0, 2, 0, 2);
    nr::free_matrix(A, 0, n - 1, 0, 2);
}
