// Start values of fitted spheres and planes from points on them; no
// adjustment, no failure report.
//
// Owns no state. Invariant: a point is three doubles in the order the caller
// chose (the approximation uses east, north, height); a plane is a unit normal
// n and a distance d with n . p = d.
#pragma once

struct apoint {
    double x[3];
};

// m := the centroid of the n points; (0, 0, 0) for n = 0.
void PointMittel(const apoint* pts, int n, apoint* m);
// One improvement step of a sphere fit from the centre z: z := the improved
// centre, r := the mean distance of the points from the old one. No point may
// lie at z.
void approximatesphere(const apoint* pts, int n, apoint* z, double* r);
// The least-squares plane through the n points (n >= 3), from the smallest
// singular vector of the reduced points in single precision.
void approximateplane(int n, const apoint* pts, double* normal, float* d);
