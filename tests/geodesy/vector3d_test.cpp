/*
 * Tests functions on plain arrays of three doubles: products, distances, planes, surveying angles,
 * local frames, running extremes and the point-in-polygon test. Coordinates are ordered east,
 * north, height, and bearings run clockwise from north in gon, 400 to the full circle. Results go
 * to arrays of the caller, and some functions also return a value or a status. A rotation is nine
 * doubles whose rows are the axes of the local frame; ebene2transformation makes such a frame from
 * a plane, and xyz2uvw takes points into it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geodesy/vector3d.h"

namespace {

TEST(Vector3d, ProductsNormsAndDistances)
{
    const double a[3] = {1, 2, 3}, b[3] = {4, -5, 6};
    EXPECT_EQ(Skalarprodukt(a, b), 4 - 10 + 18);
    double r[3];
    Kreuzprodukt(a, b, r);
    EXPECT_EQ(r[0], 2 * 6 - 3 * -5);
    EXPECT_EQ(r[1], 3 * 4 - 1 * 6);
    EXPECT_EQ(r[2], 1 * -5 - 2 * 4);
    double x[3] = {1, 2, 3};
    Kreuzprodukt(x, b, x);  // the result may overwrite an argument
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(x[i], r[i]);
    // The difference is (3, 4, 12): 5 in the horizontal, 12 in height and 13 in space.
    const double p[3] = {1, 1, 1}, q[3] = {4, 5, 13};
    EXPECT_DOUBLE_EQ(Norm(b), std::sqrt(77.0));
    EXPECT_DOUBLE_EQ(Abstand(p, q), 13);
    EXPECT_DOUBLE_EQ(geoStrecke(p, q), 5);
    EXPECT_DOUBLE_EQ(geoHoehenunterschied(p, q), 12);
    EXPECT_DOUBLE_EQ(geoRaumstrecke(p, q), 13);
}

TEST(Vector3d, PlaneDistanceAndFootPoint)
{
    double n[3], d;
    // The plane is given by coefficients whose product with a point is 1. Here 0.2 * z = 1, so z =
    // 5; in general the distance is 1 divided by the length of abc.
    const double abc[3] = {0, 0, 0.2};  // z = 5
    toNormaleAbstand(abc, n, &d);
    EXPECT_DOUBLE_EQ(d, 5);
    EXPECT_DOUBLE_EQ(n[2], 1);
    const double p[3] = {3, 4, 8};
    double f[3];
    EXPECT_DOUBLE_EQ(AbstandEbene(n, p, d), 3);
    // The foot point is reached by going the returned distance of 3 back along the normal, from
    // height 8 to 5.
    EXPECT_DOUBLE_EQ(LotFussPktEbene(n, d, p, f), 3);
    EXPECT_DOUBLE_EQ(f[0], 3);
    EXPECT_DOUBLE_EQ(f[1], 4);
    EXPECT_DOUBLE_EQ(f[2], 5);

    // The length of abc2 is sqrt(1/36 + 4/36 + 4/36) = 0.5, hence the distance 2.
    const double abc2[3] = {1.0 / 6, 1.0 / 3, 1.0 / 3};  // x + 2y + 2z = 6: distance 2
    toNormaleAbstand(abc2, n, &d);
    EXPECT_NEAR(d, 2, 1e-15);
    EXPECT_NEAR(n[0], 1.0 / 3, 1e-15);
    EXPECT_NEAR(n[1], 2.0 / 3, 1e-15);
}

TEST(Vector3d, BearingsAndZenithAngles)
{
    const double o[3] = {0, 0, 0};
    struct Case {
        double q[3];
        double t;
    } cases[] = {{{0, 1, 0}, 0}, {{1, 0, 0}, 100}, {{0, -1, 0}, 200}, {{-1, 0, 0}, 300}};
    for (const Case& c : cases) {
        const double t = geoRichtungswinkel(o, c.q);
        // The 0.0001 m added north tilts a 1 m bearing by about 0.0064 gon.
        EXPECT_NEAR(t, c.t, 0.01) << c.t;
        EXPECT_GE(t, 0.0);
        EXPECT_LE(t, 400.0);
    }
    EXPECT_DOUBLE_EQ(geoNormalizeRiwi(-10), 390);
    EXPECT_DOUBLE_EQ(geoNormalizeRiwi(410), 10);
    // 400 stays 400 and does not become 0, so both ends of the range can occur. That is why the
    // bearings above are checked with LE.
    EXPECT_DOUBLE_EQ(geoNormalizeRiwi(400), 400);

    const double h[3] = {6, 8, 0};
    // Zenith angles count from straight up, so a horizontal line has 100 gon.
    EXPECT_NEAR(geoZenitwinkel(o, h), 100, 1e-12);
    const double up[3] = {0, 0, 10};
    // plumb above: the 0.0001 m added to the slope distance leaves acos(10 / 10.0001)
    EXPECT_NEAR(geoZenitwinkel(o, up), std::acos(10 / 10.0001) * 200 / M_PI, 1e-9);
}

TEST(Vector3d, PolarPointAndHzVD)
{
    const double p[3] = {100, 200, 50};
    double q[3];
    // The arguments are bearing, zenith angle and slope distance. At 50 gon a distance of sqrt(2)
    // gives 1 m east and 1 m north.
    geoPolaresAnhaengen3D(p, 50, 100, std::sqrt(2.0), q);  // north-east, horizontal
    EXPECT_NEAR(q[0], 101, 1e-12);
    EXPECT_NEAR(q[1], 201, 1e-12);
    EXPECT_NEAR(q[2], 50, 1e-12);
    geoPolaresAnhaengen3D(p, 300, 50, 10, q);
    double Hz, V, D;
    EXPECT_EQ(XYZtoHzVD(p, q, &Hz, &V, &D), 1);
    EXPECT_NEAR(Hz, 300, 1e-9);
    EXPECT_NEAR(V, 50, 1e-9);
    EXPECT_NEAR(D, 10, 2e-6);
    // A point straight above has no bearing; the call says so with 0 and sets the zenith angle to
    // 0.
    const double plumb[3] = {100, 200, 80};
    EXPECT_EQ(XYZtoHzVD(p, plumb, &Hz, &V, &D), 0);
    EXPECT_EQ(V, 0.0);
}

TEST(Vector3d, AngleBetweenVectors)
{
    const double a[3] = {1, 1, 0}, b[3] = {-1, 1, 0}, c[3] = {-3, -3, 0}, z[3] = {0, 0, 0};
    EXPECT_NEAR(Winkel(a, b), 100, 1e-12);
    EXPECT_DOUBLE_EQ(Winkel(a, c), 200);  // cosine may round below -1
    // A zero vector has no direction, and dividing by its length would give NaN; the result is
    // fixed at 0.
    EXPECT_EQ(Winkel(z, a), 0.0);
    // Antiparallel vectors whose cosine rounds beyond -1.
    const double u[3] = {0.1, 0.7, 0.3}, v[3] = {-0.3, -2.1, -0.9};
    EXPECT_FALSE(std::isnan(Winkel(u, v)));
    EXPECT_NEAR(Winkel(u, v), 200, 1e-6);
}

TEST(Vector3d, LocalFrameRoundTrip)
{
    const double o[3] = {10, 20, 30};
    const double c = std::cos(0.3), s = std::sin(0.3);
    const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
    const double p[3] = {11, 25, 27};
    double u[3], back[3];
    // The point less the origin is (1, 5, -3), and each local coordinate is its product with one
    // row of R. The way back needs the transpose.
    xyz2uvw(o, R, p, u);
    EXPECT_NEAR(u[0], c * 1 - s * 5, 1e-12);
    EXPECT_NEAR(u[1], s * 1 + c * 5, 1e-12);
    EXPECT_NEAR(u[2], -3, 1e-12);
    uvw2xyz(o, R, u, back);
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(back[i], p[i], 1e-12);
}

// Checks that the rows of R are perpendicular unit vectors, that the third is the plane normal,
// and that points of the plane get height 0. It does not test whether the frame is right-handed.
void expectOrthonormalFrameOfPlane(const double* n, double d)
{
    double o[3], R[9];
    ebene2transformation(n, d, o, R);
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            const double dot = R[3 * i] * R[3 * j] + R[3 * i + 1] * R[3 * j + 1] + R[3 * i + 2] * R[3 * j + 2];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12) << i << j << " n " << n[0] << " " << n[1] << " " << n[2];
        }
        EXPECT_NEAR(R[6 + i], n[i], 1e-15);
    }
    // A point of the plane, taken into the frame, has the height 0.
    double p[3], u[3];
    for (int i = 0; i < 3; i++)
        p[i] = o[i] + 7 * R[i] - 3 * R[3 + i];
    EXPECT_NEAR(p[0] * n[0] + p[1] * n[1] + p[2] * n[2], d, 1e-12);
    xyz2uvw(o, R, p, u);
    EXPECT_NEAR(u[0], 7, 1e-12);
    EXPECT_NEAR(u[1], -3, 1e-12);
    EXPECT_NEAR(u[2], 0, 1e-12);
}

TEST(Vector3d, PlaneFrame)
{
    const double n[3] = {0, 0, 1};
    double o[3], R[9];
    ebene2transformation(n, 5, o, R);
    // For a plane normal along z the first two axes are y and x, so this frame is left-handed.
    // Code that uses it must not assume the other sense.
    const double expected[9] = {0, 1, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(o[2], 5);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(R[i], expected[i]) << i;

    const double k = 1 / std::sqrt(3.0);
    // Normals along an axis or within a coordinate plane are included because a construction of
    // in-plane axes can degenerate there.
    const double normals[][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0.6, 0.8, 0}, {k, k, k}, {0, -0.8, 0.6}};
    for (const auto& nn : normals) {
        expectOrthonormalFrameOfPlane(nn, 5);
        expectOrthonormalFrameOfPlane(nn, 0);  // planes through the origin
        expectOrthonormalFrameOfPlane(nn, -2.5);
    }
}

TEST(Vector3d, MinMaxKeepsTheExtremes)
{
    double mn = 0, mx = 0;
    const double values[] = {3, -1, 7, 2, 7, -4, 0};
    // Index 0 starts a new series: the first value replaces both extremes, so their content before
    // does not matter. The two sums may be left out by passing null.
    for (int i = 0; i < 7; i++)
        MinMax(&mn, &mx, nullptr, nullptr, i, values[i]);
    EXPECT_EQ(mn, -4);
    EXPECT_EQ(mx, 7);
    double s3 = 0, s4 = 0;
    // Index 0 drops the extremes -4 and 7 of the series before. s4 ends at 7, the sum of 2 and 5.
    MinMax(&mn, &mx, &s3, &s4, 0, 2);
    MinMax(&mn, &mx, &s3, &s4, 1, 5);
    EXPECT_EQ(mn, 2);
    EXPECT_EQ(mx, 5);
    EXPECT_EQ(s4, 7);
}

TEST(InPoly, ClassifiesAgainstConvexAndConcavePolygons)
{
    const tPointd square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // An L-shape: the notch (1..2, 1..2) is outside.
    const tPointd ell[] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    // The expected codes are v for a vertex, e for an edge, i for inside and o for outside.
    // Several points of the L-shape lie at y = 1, level with an edge and two vertices, where
    // counting crossings can easily go wrong.
    struct Case {
        const tPointd* P;
        int n;
        double q[2];
        char expected;
    } cases[] = {
        {square, 4, {0, 0}, 'v'},     {square, 4, {1, 1}, 'v'},     {square, 4, {0.5, 0}, 'e'},
        {square, 4, {1, 0.3}, 'e'},   {square, 4, {0.5, 0.5}, 'i'}, {square, 4, {2, 0.5}, 'o'},
        {square, 4, {-1, 0}, 'o'},    {square, 4, {0.5, 1.5}, 'o'}, {ell, 6, {0.5, 1.5}, 'i'},
        {ell, 6, {1.5, 0.5}, 'i'},    {ell, 6, {1.5, 1.5}, 'o'},    {ell, 6, {1.5, 1}, 'e'},
        {ell, 6, {1, 1.5}, 'e'},      {ell, 6, {1, 1}, 'v'},        {ell, 6, {3, 1}, 'o'},
        {ell, 6, {-0.5, 1}, 'o'},     {ell, 6, {0.5, 1}, 'i'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InPoly(c.q, c.P, c.n), c.expected) << c.q[0] << " " << c.q[1];
}

TEST(InPoly, EmptyPolygonSelectsEverything)
{
    // With a count of 0 no vertex may be read, so a null pointer is allowed, and having no polygon
    // means no restriction.
    const tPointd q = {12, 34};
    EXPECT_EQ(InPoly(q, nullptr, 0), 'i');
}

}  // namespace
