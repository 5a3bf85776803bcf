/*
 * Checks how transparent triangles are recorded for later drawing and then sorted by depth. The
 * recorder takes a begin call, a normal, three vertices and an end call, and appends one record to
 * the list it was given. Whether it records at all depends on the global CurrentRenderPass, so the
 * tests set that and a guard puts it back.
 */
#include <gtest/gtest.h>

#include "foundation/helpers/DisplaySwitches.h"
#include "models/store/TransparentPolygons.h"
#include "platform/ZvAssert.h"

namespace {

const double kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Restores the pass in its destructor, so it also happens when a failed ASSERT leaves the test
// early.
struct PassGuard {
    uint8_t saved = CurrentRenderPass;
    ~PassGuard() { CurrentRenderPass = saved; }
};

void RecordFlat(TransparentPolygonRecorder& r, float z) {
    r.BeginTriangles(20, 0x0000FF, nullptr, 40, kIdentity);
    // Sent once before the corners, the normal applies to all three of them.
    r.EmitNormal(0, 0, 1);
    r.EmitVertex(0, 0, z);
    r.EmitVertex(3, 0, z);
    r.EmitVertex(0, 3, z);
    r.EndTriangles();
}

} // namespace

TEST(TransparentPolygons, RecordsTrianglesOfTheOrdinaryPasses) {
    PassGuard guard;
    for (uint8_t pass : {0, 1, 2, 3, 6}) {
        CurrentRenderPass = pass;
        TransparentPolygonArrayType list;
        TransparentPolygonRecorder rec(list);
        RecordFlat(rec, 1);
        // Passes 1, 2 and 6 must leave the list wholly empty, without even the unused slot 0.
        const bool records = pass == 0 || pass == 3;
        ASSERT_EQ(list.size(), records ? 2u : 0u) << int(pass);
        if (!records) continue;
        const auto& t = list[1];
        // Begin takes a percentage and the record holds a fraction: 40 becomes 0.4.
        EXPECT_DOUBLE_EQ(t.Transparency, 0.4);
        EXPECT_EQ(t.Shininess, 20);
        EXPECT_FLOAT_EQ(t.Colour[0], 1) << "red in the low byte";
        // The reference point is the mean of the corners: (0 + 3 + 0) / 3 = 1 in x and in y.
        EXPECT_FLOAT_EQ(t.ReferencePoint.x, 1);
        EXPECT_FLOAT_EQ(t.ReferencePoint.y, 1);
        for (const auto& n : t.Normal)
            EXPECT_FLOAT_EQ(n.z, 1) << "a flat triangle carries its normal at each corner";
        EXPECT_EQ(t.ModelViewMatrix[15], 1);
    }
}

TEST(TransparentPolygons, ATriangleHasThreeCorners) {
    PassGuard guard;
    CurrentRenderPass = 0;
    TransparentPolygonArrayType list;
    TransparentPolygonRecorder rec(list);
    rec.BeginTriangles(0, 0, nullptr, 50, kIdentity);
    rec.EmitVertex(0, 0, 0);
    rec.EmitVertex(1, 0, 0);
    EXPECT_THROW(rec.EndTriangles(), EAssertionFailed);
    // A new begin drops the two corners left from the failed triangle; otherwise the loop below
    // would throw at its second vertex.
    rec.BeginTriangles(0, 0, nullptr, 50, kIdentity);
    for (int i = 0; i < 3; ++i)
        rec.EmitVertex(0, 0, 0);
    EXPECT_THROW(rec.EmitVertex(0, 0, 0), EAssertionFailed);
}

TEST(TransparentPolygons, SortsAscendingByWindowDepth) {
    const std::vector<std::vector<double>> cases = {
        {0.7, 0.3}, {0.5}, {0.9, 0.1, 0.5, 0.5, 0.2, 0.8, 0.3}, {1, 1, 1}, {0.4, 0.3, 0.2, 0.1},
    };
    for (const auto& depths : cases) {
        // Slot 0 is a placeholder outside the sorted range, which runs from 1 to the number of
        // depths, both included.
        TransparentPolygonArrayType list(1);
        for (double d : depths) {
            auto& t = list.emplace_back();
            t.WindowDepth = d;
            // Ties the record to its depth, so a sort that swapped only the depths would be
            // noticed below.
            t.PickName = static_cast<int32_t>(d * 100);
        }
        SortTransparentPolygons(1, static_cast<int32_t>(depths.size()), list);
        for (size_t i = 2; i < list.size(); ++i)
            EXPECT_LE(list[i - 1].WindowDepth, list[i].WindowDepth);
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_EQ(list[i].PickName, static_cast<int32_t>(list[i].WindowDepth * 100))
                << "records move whole";
    }
}
