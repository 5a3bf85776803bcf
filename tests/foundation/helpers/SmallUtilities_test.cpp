/*
 * Checks a fixed-size string ring and the blend curve helpers. The curve tests tie the functions
 * together: an inverse is fed back through the curve, a blend's stored offsets are recomputed from
 * the cubic written out locally, and reversing twice must restore the start.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "foundation/helpers/BlenderUtils.h"
#include "foundation/helpers/StringRingBuffer.h"
#include "platform/ZvAssert.h"
#include "tests/foundation/golden/golden_values.inc"

TEST(StringRingBuffer, Wraps) {
    StringRingBufferClass ring(3);
    for (const char* t : {"a", "b", "c"})
        ring.Add(t);
    // The first pass ends as soon as the last slot is filled, not when the first is overwritten.
    EXPECT_FALSE(ring.FirstPass());
    StringRingBufferClass ring2(3);
    ring2.Add("a");
    ring2.Add("b");
    EXPECT_TRUE(ring2.FirstPass());
    ring2.Add("c");
    ring2.Add("d");
    EXPECT_EQ(ring2.Item(0), "d");
    // Item goes by slot, not by age: the fourth string replaced slot 0, and Position names the
    // slot to be written next.
    EXPECT_EQ(ring2.Item(1), "b");
    EXPECT_EQ(ring2.Position(), 1);
    StringRingBufferClass none(0);
    none.Add("x"); // must not write past the end
    EXPECT_EQ(none.Item(0), "x");
}

TEST(BlenderUtils, CubicAgainstGolden) {
    EXPECT_DOUBLE_EQ(BlendCurve(0.5, 0, 0), 0.5);
    // With a slope of 1 at both ends the cubic terms cancel and the curve is t itself.
    for (double t : {0.0, 0.2, 0.7, 1.0})
        EXPECT_NEAR(BlendCurve(t, 1, 1), t, 1e-15);
    for (const GoldenBlend& g : GoldenBlends) {
        // The slopes come as s1, s0 here and in InverseBlend, but as s0, s1 after t in BlendCurve.
        EXPECT_NEAR(BlendCubic(g.s1, g.s0, g.t), g.value, 1e-12);
        double t = InverseBlend(g.s1, g.s0, 0.5);
        EXPECT_NEAR(BlendCurve(t, g.s0, g.s1), 0.5, 0.001);
        // An error of 0.001 in the curve's value grows to 0.001 / slope in t. The floor of 0.25
        // keeps flat ends from making the allowance unbounded.
        EXPECT_NEAR(t, g.inverseOfHalf, 0.001 / std::max(0.25, std::min(g.s0, g.s1)));
    }
    double t = InverseBlend(0, 0, 0.5);
    EXPECT_NEAR(t, 0.5, 0.001);
    EXPECT_THROW(InverseBlend(-1, 0, 0.5), EAssertionFailed);
    // Steep slopes need more than 20 halvings: answered all the same.
    double steep = InverseBlend(5000, 5000, 0.3);
    EXPECT_GE(steep, 0);
    EXPECT_LE(steep, 1);
}

TEST(BlenderUtils, BlendValuesAndReverse) {
    BlendType b;
    b.weight = 0;
    EXPECT_EQ(BlendValues(b, false, 3, 8), 3);
    b.weight = 1;
    EXPECT_EQ(BlendValues(b, false, 3, 8), 8);
    SetPlainBlend(b, 0.5);
    EXPECT_FLOAT_EQ(b.smoothA, 0.5f);
    EXPECT_FLOAT_EQ(b.smoothB, 0.5f);
    EXPECT_FLOAT_EQ(b.offsetA, 0);
    EXPECT_DOUBLE_EQ(BlendValues(b, true, 2, 4), 3);
    SetBlend(b, 0.25, 1, 1, 10);
    // Slopes of 1 give the cubic the value 0.25, and the smooth curve gives 0.15625, so the offset
    // is 0.09375.
    EXPECT_FLOAT_EQ(b.offsetA, float(0.25 - BlendCurve(0.25, 0, 0)));
    EXPECT_EQ(BlendValues(b, true, 2, 4), 2); // below the positive limit: the smaller value
    b.limit = -10;
    EXPECT_EQ(BlendValues(b, true, 2, 4), 4); // above the negative limit: the larger value
    // Unequal slopes tell the two offsets apart: Cubic(t; s0, s1) = s0 t + (3 - 2 s0 - s1) t^2 + (s0 + s1 -
    // 2) t^3.
    auto cubic = [](double t, double s0, double s1) {
        return s0 * t + (3 - 2 * s0 - s1) * t * t + (s0 + s1 - 2) * t * t * t;
    };
    const double t = 0.25, slopeA = 0.5, slopeB = 2;
    const double smooth = 3 * t * t - 2 * t * t * t;
    SetBlend(b, t, slopeA, slopeB, 7);
    EXPECT_FLOAT_EQ(b.limit, 7);
    EXPECT_FLOAT_EQ(b.smoothA, float(smooth));
    EXPECT_FLOAT_EQ(b.smoothB, float(3 * (1 - t) * (1 - t) - 2 * (1 - t) * (1 - t) * (1 - t)));
    // The cubic is 0.1328125 here and 0.4140625 with the slopes swapped, so the offsets are
    // -0.0234375 and 0.2578125. Equal slopes would hide a mix-up.
    EXPECT_FLOAT_EQ(b.offsetA, float(cubic(t, slopeA, slopeB) - smooth));
    EXPECT_FLOAT_EQ(b.offsetB, float(cubic(t, slopeB, slopeA) - smooth));
    ASSERT_NE(b.offsetA, b.offsetB);

    BlendType start = b, once, twice;
    start.weight = 0.3f;
    ReverseBlend(start, once);
    EXPECT_FLOAT_EQ(once.weight, 0.7f);
    EXPECT_EQ(once.limit, start.limit);
    EXPECT_EQ(once.smoothA, start.smoothB);
    EXPECT_EQ(once.smoothB, start.smoothA);
    EXPECT_EQ(once.offsetA, start.offsetB);
    EXPECT_EQ(once.offsetB, start.offsetA);
    ReverseBlend(once, twice);
    // Compares the whole struct by bytes, so even the weight must come back from 1 - (1 - w)
    // without a rounding difference.
    EXPECT_EQ(std::memcmp(&twice, &start, sizeof start), 0);
}
