// The parameter lists of fitted shapes on small networks: which points each
// sphere, circle, plane and transformation gathers, with the record of each
// point's first observation, and their release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "approx/paramlists.h"
#include "model/names.h"
#include "tests/adjust/network_fixture.h"

namespace {

// Also used for transformations (T1, T2) and for the system L1, whose indices the lists hold in
// the same way as point indices.
int P(const char* name) { return PointNameIDX(name); }
int Par(const char* name) { return FindParamName(name); }

// The lists keep a bare pointer and a count; copied into a vector, one comparison checks length,
// order and content together.
std::vector<int> Ids(const int* ids, int n) { return std::vector<int>(ids, ids + n); }

class ParamLists : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too, so the global lists and their flag do not leak into the next
    // test. The lists go before the network they were built from. In the first test this is a
    // second release, so FreeParameterListen must accept lists that are already gone.
    void TearDown() override
    {
        FreeParameterListen();
        UnloadNetwork();
    }
};

TEST_F(ParamLists, GathersShapesTransformationsAndHeightPoints)
{
    // Record numbers count the lines after .Beobachtungen from 0, and the expected mw values below
    // are these numbers; inserting or moving an observation shifts them. C has coordinates only in
    // its K line, without a P or H record.
    LoadNetwork("lists.nvk",
                "s Kugel 0.001\ns Kreis 0.001\ns Ebene 0.001\ns X' 0.01\ns Y' 0.01\ns Z' 0.01\n"
                "P A 00 0 0\nP B 00 1 1\nP Z 11 0 0\nP Q 11 0 0\n"
                "H A 0 5\nH Z 1 0\n"
                "K A 00 1 2 3\nK B 00 4 5 6\nK C 000 7 8 9\n"
                "p R1 1 2\np R2 1 3\np E1 111 0 0 1\n"
                "T T1 1111111 0 0 0 0 0 0 1\nT T2 1111111 0 0 0 0 0 0 1\n"
                ".Beobachtungen\n"
                "Kugel R1 Z A 0\n"      // record 0
                "Kugel R1 Z B 0\n"      // 1
                "Kugel R1 Z A 0\n"      // 2: A again, keeps record 0
                "Kreis R2 Q B 0\n"      // 3
                "Ebene E1 A 0\n"        // 4
                "X' A T1 1\n"           // 5
                "Y' A T1 2\n"           // 6
                "Z' C T2 3\n"           // 7
                "Ebene E1 C 0\n"        // 8
                "X' B T1 4\n"           // 9
                "Ebene E1 A 0\n"        // 10
                "Kugel R1 Z C 0\n"      // 11
                ".End\n");
    ASSERT_FALSE(isParameterListen);
    MakeParameterListen();
    EXPECT_TRUE(isParameterListen);

    // Records 0, 1, 2 and 11 share radius R1 and centre Z and so form one element, although other
    // shapes lie between them. A second sight to A adds no entry, which leaves points A, B, C with
    // records 0, 1, 11.
    ASSERT_EQ(anzKugelListe, 1);
    EXPECT_EQ(KugelListe[0].radius, Par("R1"));
    EXPECT_EQ(KugelListe[0].centre, P("Z"));
    // No y line precedes these observations, and -1 marks that.
    EXPECT_EQ(KugelListe[0].system, -1);
    EXPECT_EQ(Ids(KugelListe[0].pkt, KugelListe[0].anz), (std::vector<int>{P("A"), P("B"), P("C")}));
    EXPECT_EQ(Ids(KugelListe[0].mw, KugelListe[0].anz), (std::vector<int>{0, 1, 11}));

    ASSERT_EQ(anzKreisListe, 1);
    EXPECT_EQ(KreisListe[0].radius, Par("R2"));
    EXPECT_EQ(KreisListe[0].centre, P("Q"));
    EXPECT_EQ(Ids(KreisListe[0].pkt, KreisListe[0].anz), (std::vector<int>{P("B")}));
    EXPECT_EQ(Ids(KreisListe[0].mw, KreisListe[0].anz), (std::vector<int>{3}));

    ASSERT_EQ(anzEbeneListe, 1);
    EXPECT_EQ(EbeneListe[0].ebene, Par("E1"));
    // Record 10 names A again, so A stays with record 4 and C follows with 8.
    EXPECT_EQ(Ids(EbeneListe[0].pkt, EbeneListe[0].anz), (std::vector<int>{P("A"), P("C")}));
    EXPECT_EQ(Ids(EbeneListe[0].mw, EbeneListe[0].anz), (std::vector<int>{4, 8}));

    // The element belongs to the transformation, not to the coordinate observed: X' and Y' of A
    // (records 5 and 6) give T1 a single entry for A, and record 9 adds B.
    ASSERT_EQ(anzTransListe, 2);
    EXPECT_EQ(TransListe[0].trans, P("T1"));
    EXPECT_EQ(Ids(TransListe[0].pkt, TransListe[0].anz), (std::vector<int>{P("A"), P("B")}));
    EXPECT_EQ(TransListe[1].trans, P("T2"));
    EXPECT_EQ(Ids(TransListe[1].pkt, TransListe[1].anz), (std::vector<int>{P("C")}));

    // Plane points with a height of the same name, in the plane points' key order.
    ASSERT_EQ(anzGK3DListe, 2);
    // A and Z have both a P and an H line; B and Q have no height.
    EXPECT_EQ(GK3DListe[0].pkt, P("A"));
    EXPECT_EQ(GK3DListe[1].pkt, P("Z"));

    FreeParameterListen();
    EXPECT_FALSE(isParameterListen);
    EXPECT_EQ(KugelListe, nullptr);
    for (int n : {anzKugelListe, anzKreisListe, anzEbeneListe, anzTransListe, anzGK3DListe})
        EXPECT_EQ(n, 0);
}

TEST_F(ParamLists, OneSphereElementPerCoordinateSystem)
{
    LoadNetwork("systems.nvk",
                "s Kugel 0.001\nP Z 11 0 0\nH Z 1 0\np R1 1 2\n"
                "K A 000 1 2 3\n"
                ".Beobachtungen\nKugel R1 Z A 0\n.End\n"
                "y L1\nK A 000 1 2 3\n.Beobachtungen\nKugel R1 Z A 0\n.End\n");
    MakeParameterListen();
    ASSERT_EQ(anzKugelListe, 2);
    // Both sections observe A with the same R1 and Z; only the y line between them splits the
    // sphere into two elements.
    EXPECT_EQ(KugelListe[0].system, -1);
    EXPECT_EQ(KugelListe[1].system, P("L1"));
    EXPECT_EQ(KugelListe[0].radius, KugelListe[1].radius);
    EXPECT_EQ(KugelListe[0].centre, KugelListe[1].centre);
}

TEST_F(ParamLists, NetworkWithoutShapesBuildsEmptyListsAndSetsTheFlag)
{
    LoadNetwork("plain.nvk", "s S 0.001\nP A 00 0 0\nP B 11 10 0\n.Beobachtungen\nS A 0 0\nM B S 10\n.End\n");
    MakeParameterListen();
    // The flag says that the lists were built, not that they hold anything.
    EXPECT_TRUE(isParameterListen);
    for (int n : {anzKugelListe, anzKreisListe, anzEbeneListe, anzTransListe, anzGK3DListe})
        EXPECT_EQ(n, 0);
}

}  // namespace
