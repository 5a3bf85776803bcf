/*
 * Pins the general helpers to fixed inputs and results: text and files, geometry, tolerant
 * comparison, arrays, checksums, the spiral table, the spin lock, start-up state and rounding. The
 * tests share no fixture, but some touch state outside themselves: two use the work folder, one
 * sets the global TerrainPlanDepth, and the start-up test reads tables that HelperUnitStartUp
 * fills. Many cases sit right at a limit or on degenerate input, so the expected values record
 * what callers get there. Where a precondition on w is broken, the helpers are expected to throw
 * EAssertionFailed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <thread>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/Bitmap.h"
#include "platform/SoundDevice.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"

// The accepted form is one digit, two digits and two digits with dots between: 1.03.28 becomes 1 *
// 10000 + 3 * 100 + 28 = 10328. Other shapes give 0, among them a missing leading zero and a
// two-digit first part.
TEST(ZvHelpersText, VersionToInt) {
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {{"1.03.28", 10328}, {"1.01.13", 10113}, {"0.00.06", 6}, {"1.3.28", 0},  {"10.03.28", 0},
                 {"a.bc.de", 0},     {"1-03-28", 0},     {"-.03.28", 0}, {"1.0x.28", 0}, {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(VersionToInt(c.text), c.expected) << c.text;
}

TEST(ZvHelpersText, FormatThousandsAndByteSize) {
    EXPECT_EQ(FormatThousands(1000000123), "1,000,000,123");
    EXPECT_EQ(FormatThousands(999), "999");
    EXPECT_EQ(FormatThousands(5), "5");
    EXPECT_EQ(FormatThousands(1000), "1,000");
    // The sign takes no part in the grouping by threes.
    EXPECT_EQ(FormatThousands(-1234567), "-1,234,567");
    // The unit changes at 900,000, not at a power of 1024, while the divisors are powers of 1024:
    // 899999 / 1024 is 878.91, and 900000 / 1048576 is 0.86.
    EXPECT_EQ(FormatByteSize(899999), "899,999    [878.91 K]");
    EXPECT_EQ(FormatByteSize(900000), "900,000    [0.86 MB]");
    EXPECT_EQ(FormatByteSize(900000000), "900,000,000    [0.84 GB]");
}

// CR LF ends one line, not two, and the last line needs no terminator.
TEST(ZvHelpersText, ReadStreamLine) {
    TMemoryStream s(std::string("AB\r\nC"));
    std::string line;
    ReadStreamLine(&s, line);
    EXPECT_EQ(line, "AB");
    ReadStreamLine(&s, line);
    EXPECT_EQ(line, "C");
    // line still holds "C" here, so the empty result shows that a null stream clears it.
    ReadStreamLine(nullptr, line);
    EXPECT_EQ(line, "");
    // A lone CR ends the line without eating the next line's first byte.
    TMemoryStream cr(std::string("A\rB\nC"));
    ReadStreamLine(&cr, line);
    EXPECT_EQ(line, "A");
    ReadStreamLine(&cr, line);
    EXPECT_EQ(line, "B");
}

TEST(ZvHelpersText, FileNames) {
    // The name is cut at its first dot, so both .tar and .gz go, while the dot in the folder b.c
    // does not count. The next case does the same with backslashes.
    EXPECT_EQ(FileNameWithoutExtension("/a/b.c/name.tar.gz"), "name");
    EXPECT_EQ(FileNameWithoutExtension("C:\\x\\Road.rdc"), "Road");
    EXPECT_EQ(QuietMessageDlg("Delete?", 0, 3, 0), QuietDialogAnswer);
    std::string work;
    ASSERT_TRUE(GetWorkFolder(work));
    EXPECT_TRUE(work.ends_with("KavroWork"));
    EXPECT_FALSE(FileExistsQuiet(work)); // a folder is not a file
    EXPECT_FALSE(FileExistsQuiet(work + "/does-not-exist"));
}

TEST(ZvHelpersText, FindPictureFiles) {
    std::string work;
    ASSERT_TRUE(GetWorkFolder(work));
    // The trailing slash is needed because file names are appended directly below.
    std::string dir = work + "/find_pictures_test/";
    // Clears what an interrupted run may have left, which would upset the counts.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Each stream is a temporary that lasts for its own statement; the search depends on the
    // file's name, not its content.
    for (const char* name : {"roadFT.PNG", "sky.png", "treeFT.jpg", "note.txt"})
        TFileStream(dir + name, TFileStream::fmCreate);
    // The pattern ends at the dot and the search supplies the extensions. Their case does not
    // matter, since roadFT.PNG is found, and note.txt is passed over.
    TStringList all = FindPictureFiles(dir, "*.");
    TStringList ft = FindPictureFiles(dir, "*FT.");
    // Removed before the checks, so that a failing assertion leaves no folder behind.
    std::filesystem::remove_all(dir);
    EXPECT_EQ(all.Count(), 3);
    ASSERT_EQ(ft.Count(), 2);
    // The image pack's extension order: jpg before png.
    EXPECT_EQ(ft.Strings[0], "treeFT.jpg");
    EXPECT_EQ(ft.Strings[1], "roadFT.PNG");
}

TEST(ZvHelpersGeometry, GuardedArcTan2) {
    EXPECT_DOUBLE_EQ(GuardedArcTan2(1, 0), M_PI / 2);
    // std::atan2 would give a little over pi/2 here. This helper takes the sign of the quotient,
    // so a tiny negative second argument yields exactly -pi/2.
    EXPECT_DOUBLE_EQ(GuardedArcTan2(1, -0.000000001), -M_PI / 2);
    EXPECT_DOUBLE_EQ(GuardedArcTan2(1, 1), M_PI / 4);
    EXPECT_DOUBLE_EQ(GuardedArcTan2(-1, 0), -M_PI / 2);
    // No angle exists for (0, 0), and 0 is returned instead of an error.
    EXPECT_DOUBLE_EQ(GuardedArcTan2(0, 0), 0);
}

TEST(ZvHelpersGeometry, Interpolation) {
    // The value is 0 + (10 - 0) * 15 / 10 = 15, which the clamped form limits to 10. A span of 0
    // gives the start value in both forms instead of a division by zero.
    EXPECT_DOUBLE_EQ(InterpolateClamped(0, 10, 15, 10), 10);
    EXPECT_DOUBLE_EQ(Interpolate(0, 10, 15, 10), 15);
    EXPECT_DOUBLE_EQ(InterpolateClamped(0, 10, 15, 0), 0);
    EXPECT_DOUBLE_EQ(Interpolate(0, 10, 15, 0), 0);
    EXPECT_DOUBLE_EQ(InterpolateClamped(0, 10, -5, 10), 0);
    // b has w = 0 and is still accepted, with w = 1 in the result, whereas a first point with w =
    // 0.5 throws.
    ZvPointType a{0, 0, 0, 1}, b{10, 20, 30, 0};
    ZvPointType m = InterpolateGLPoint(a, b, 1, 2);
    EXPECT_FLOAT_EQ(m.y, 10);
    EXPECT_EQ(m.w, 1);
    EXPECT_THROW(InterpolateGLPoint(ZvPointType{0, 0, 0, 0.5f}, b, 1, 2), EAssertionFailed);
    float p[2] = {0, 0}, q[2] = {4, 8};
    // The fraction is 1 / 4, so (0, 0) to (4, 8) gives (1, 2).
    TPoint2D s = InterpolateSinglePair(p, q, 1, 4);
    EXPECT_DOUBLE_EQ(s.x, 1);
    EXPECT_DOUBLE_EQ(s.y, 2);
}

TEST(ZvHelpersGeometry, PointInTriangle) {
    TPoint2D c1{0, 0}, c2{4, 0}, c3{0, 3};
    EXPECT_TRUE(PointInTriangle2D({4.0 / 3, 1}, c1, c2, c3));
    EXPECT_FALSE(PointInTriangle2D({5, 1}, c1, c2, c3));
    EXPECT_FALSE(PointInTriangle2D({3, 2.5}, c1, c2, c3)); // in the box, outside the triangle
    EXPECT_TRUE(PointInTriangle2D({2, 0}, c1, c2, c3));    // on an edge
    // Seen from a corner the angles do not add up to 360 degrees, so this test excludes corners,
    // unlike PointInTriangleRecord below.
    EXPECT_FALSE(PointInTriangle2D({0, 0}, c1, c2, c3));   // on a corner
    // A type local to the test can be passed only because the function is generic; an array named
    // corners with pointers to points is enough for it.
    struct Tri {
        const TPoint2D* corners[3];
    } tri{{&c1, &c2, &c3}};
    EXPECT_TRUE(PointInTriangleRecord(TPoint2D{1, 1}, tri));
}

// The record test holds points on the edge and at the corners: a point on the diagonal of a quad split
// into two triangles belongs to one of them, wherever the quad lies.
TEST(ZvHelpersGeometry, PointInTriangleRecordHoldsItsEdges) {
    struct Tri {
        const TPoint2D* corners[3];
    };
    // At the distant origin the coordinates have no exact binary form, so points calculated on the
    // diagonal may fall slightly beside it. Both halves must still hold them.
    for (const TPoint2D origin : {TPoint2D{0, 0}, TPoint2D{96.5, 152.5}, TPoint2D{41250.3, -27830.7}}) {
        SCOPED_TRACE(std::to_string(origin.x) + ", " + std::to_string(origin.y));
        // The quad (0, 0) (7, 0) (7, 7) (0, 7) split along its diagonal from (7, 0) to (0, 7).
        const TPoint2D a{origin.x + 7, origin.y}, b{origin.x, origin.y + 7}, c{origin.x, origin.y},
            d{origin.x + 7, origin.y + 7};
        // Both triangles wind the same way, so they run along the shared diagonal in opposite
        // directions: a to b in lower, b to a in upper.
        const Tri lower{{&a, &b, &c}}, upper{{&a, &d, &b}};
        for (const double t : {1.0 / 3, 0.5, 2.0 / 3, 0.01}) {
            const TPoint2D p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            EXPECT_TRUE(PointInTriangleRecord(p, lower)) << t;
            EXPECT_TRUE(PointInTriangleRecord(p, upper)) << t;
        }
        EXPECT_TRUE(PointInTriangleRecord(c, lower)) << "a corner";
        EXPECT_TRUE(PointInTriangleRecord(TPoint2D{origin.x + 3, origin.y}, lower)) << "an outer edge";
        // The tolerance that admits edge points must therefore stay below 0.0001 at all three
        // origins.
        EXPECT_FALSE(PointInTriangleRecord(TPoint2D{origin.x + 3, origin.y - 1e-4}, lower)) << "just outside";
        // 4 + 4 = 8 exceeds the 7 of the diagonal x + y = 7, so the point belongs to upper.
        EXPECT_FALSE(PointInTriangleRecord(TPoint2D{origin.x + 4, origin.y + 4}, lower)) << "the other half";
        EXPECT_TRUE(PointInTriangleRecord(TPoint2D{origin.x + 4, origin.y + 4}, upper));
        // 8 - 1 = 7 puts this point on the diagonal's line but past its end, so lying on an edge's
        // line is not enough.
        EXPECT_FALSE(PointInTriangleRecord(TPoint2D{origin.x + 8, origin.y - 1}, lower)) << "beyond a corner";
    }
    // A triangle of no area holds the points of its sides only.
    const TPoint2D p{0, 0}, q{4, 0}, r{8, 0};
    const Tri flat{{&p, &q, &r}};
    EXPECT_TRUE(PointInTriangleRecord(TPoint2D{6, 0}, flat));
    EXPECT_FALSE(PointInTriangleRecord(TPoint2D{6, 0.1}, flat));
}

TEST(ZvHelpersGeometry, LinesAndSegments) {
    TPoint2D x;
    EXPECT_TRUE(LineIntersection2D({0, 0}, {1, 1}, {0, 2}, {1, 1}, x));
    EXPECT_DOUBLE_EQ(x.x, 1);
    EXPECT_DOUBLE_EQ(x.y, 1);
    EXPECT_FALSE(LineIntersection2D({0, 0}, {1, 1}, {0, 1}, {1, 2}, x));
    // x held (1, 1) from the call before, so the 0 shows that parallel lines reset it.
    EXPECT_DOUBLE_EQ(x.x, 0);
    EXPECT_TRUE(SegmentIntersection2D({0, 0}, {2, 2}, {0, 2}, {2, 0}, x));
    // The lines meet at (1.8, 1.8), beyond the end of both segments.
    EXPECT_FALSE(SegmentIntersection2D({0, 0}, {1, 1}, {3, 0}, {2, 1.5}, x)); // lines cross outside
    EXPECT_FALSE(SegmentIntersectionPoints2D({0, 0}, {1, 0}, {0, 1}, {1, 1}, x));
    EXPECT_TRUE(SegmentIntersectionPoints2D({0, 0}, {2, 0}, {1, -1}, {1, 0}, x)); // end on the other segment
    ZvPointType c;
    EXPECT_TRUE(SegmentIntersectionXZ({0, 5, 0, 1}, {2, 7, 2, 1}, {0, 0, 2, 1}, {2, 0, 0, 1}, c));
    EXPECT_FLOAT_EQ(c.x, 1);
    EXPECT_FLOAT_EQ(c.z, 1);
    // The crossing is found in plan, and the height is that of the first segment's start.
    // Interpolating between 5 and 7 would give 6.
    EXPECT_FLOAT_EQ(c.y, 5);
    EXPECT_EQ(c.w, 1);
}

TEST(ZvHelpersGeometry, DistancesAndRotations) {
    // Beyond either end the distance is to the end point: 3 along and 4 across give 5. Beside the
    // segment only the 4 across counts.
    EXPECT_DOUBLE_EQ(DistanceToSegment2D({-3, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(DistanceToSegment2D({5, 4}, {0, 0}, {10, 0}), 4);
    EXPECT_DOUBLE_EQ(DistanceToSegment2D({13, 4}, {0, 0}, {10, 0}), 5);
    EXPECT_DOUBLE_EQ(DistanceToSegment({5, 3, 4, 1}, {0, 0, 0, 1}, {10, 0, 0, 1}), 5);
    TPoint2D p{1, 0};
    Rotate2D(p, M_PI / 2);
    EXPECT_NEAR(p.x, 0, 1e-12);
    EXPECT_NEAR(p.y, 1, 1e-12);
    // x takes the value of z, and z that of x negated. The point must have w = 1, or the call
    // throws.
    ZvPointType q = RotateQuarterY({1, 2, 3, 1});
    EXPECT_EQ(q.x, 3);
    EXPECT_EQ(q.z, -1);
    EXPECT_THROW(RotateQuarterY({1, 2, 3, 0}), EAssertionFailed);
    ZvPointType o = OffsetPointY({1, 2, 3, 1}, 5);
    EXPECT_EQ(o.y, 7);
    // A global that FlipToPlan reads: 100 - 40 = 60. It keeps this value for whatever runs later
    // in the process.
    TerrainPlanDepth = 100;
    EXPECT_DOUBLE_EQ(FlipToPlan({3, 40}).y, 60);
    EXPECT_DOUBLE_EQ(Factorial(0), 1);
    EXPECT_DOUBLE_EQ(Factorial(-3), 1);
    EXPECT_DOUBLE_EQ(Factorial(5), 120);
    EXPECT_DOUBLE_EQ(SumPoints2D({{1, 2}, {3, 4}}).y, 6);
}

TEST(ZvHelpersCompare, Tolerances) {
    // The limit is 0.0001, and these two differences, 0.00009 and 0.00011, lie on either side of
    // it.
    EXPECT_TRUE(SameDouble(1.0, 1.00009));
    EXPECT_FALSE(SameDouble(1.0, 1.00011));
    EXPECT_TRUE(SamePoint2D({1, 2}, {1.00005, 1.99995}));
    EXPECT_FALSE(SamePoint2D({1, 2}, {1, 2.001}));
    EXPECT_TRUE(SameGLPoint({1, 2, 3, 1}, {1, 2, 3.00005f, 0})); // w is not compared
    EXPECT_FALSE(SameGLPoint({1, 2, 3, 1}, {1, 2, 3.001f, 1}));
}

TEST(ZvHelpersArrays, RemoveFromArray) {
    int a = 1, b = 2, c = 3;
    std::vector<int*> arr{&a, &b, &c, &b};
    EXPECT_TRUE(RemoveFromArray(&b, arr));
    // Only the first of the two matches goes. The rest move up and a null fills the end, so the
    // vector keeps its size.
    EXPECT_EQ(arr, (std::vector<int*>{&a, &c, &b, nullptr}));
    int d = 4;
    EXPECT_FALSE(RemoveFromArray(&d, arr));
    std::vector<std::string*> owned{new std::string("x"), new std::string("y")};
    std::string* first = owned[0];
    // The call frees the string it removes, so first dangles afterwards and the test deletes only
    // the survivor, now in slot 0.
    EXPECT_TRUE(RemoveAndFreeFromArray(first, owned));
    EXPECT_EQ(owned[1], nullptr);
    delete owned[0];
}

TEST(ZvHelpersOther, Crc32) {
    TMemoryStream s(std::string("abc"));
    // The widely used CRC-32 of "abc" is 0x352441C2, so a standard library routine is no drop-in
    // replacement here.
    EXPECT_EQ(StreamCrc32(s), 0xCA6598D0u);
    TMemoryStream empty;
    EXPECT_EQ(StreamCrc32(empty), 0u);
    TBitmap b1, b2;
    b1.SetSize(4, 4);
    b2.SetSize(4, 4);
    // Equal checksums also require that SetSize leaves two new bitmaps with the same pixels.
    EXPECT_EQ(BitmapCrc32(b1), BitmapCrc32(b2));
    b2.SetPixel(1, 1, 0xFF00FF00);
    EXPECT_NE(BitmapCrc32(b1), BitmapCrc32(b2));
}

TEST(ZvHelpersOther, SoundChecks) {
    // Whatever this machine has, the answer agrees with whether a device opens.
    bool listed = SoundDeviceAvailable();
    // Only this direction is checked: with no device listed, opening one must fail.
    if (!listed) {
        EXPECT_EQ(platform::SoundDevice::Open(), nullptr);
    }
    EXPECT_TRUE(CheckSoundResult("alSourcePlay", -1));
}

TEST(ZvHelpersOther, SpiralOffsets) {
    TableType t;
    // Radius r covers (2r + 1) squared cells: 9 for 1 and 41 * 41 = 1681 for 20. Entries start at
    // index 1, which makes the table one longer than the count.
    EXPECT_EQ(BuildSpiralOffsets(1, t), 9);
    ASSERT_EQ(t.size(), 10u);
    // Within a ring the second offset falls from 1 to -1, and for each of its values the first
    // falls likewise. Callers that take the first fitting cell depend on this order.
    const int expected[9][2] = {{0, 0}, {1, 1}, {0, 1}, {-1, 1}, {1, 0}, {-1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t[i + 1].first, expected[i][0]) << i;
        EXPECT_EQ(t[i + 1].second, expected[i][1]) << i;
    }
    // Every cell of the square exactly once, rings in order of distance.
    EXPECT_EQ(BuildSpiralOffsets(20, t), 1681);
    std::set<std::pair<int, int>> seen;
    int ring = 0;
    for (size_t i = 1; i < t.size(); ++i) {
        // The ring is the larger of the two absolute offsets, so a square's corners are in the
        // same ring as its sides.
        int r = std::max(std::abs(t[i].first), std::abs(t[i].second));
        EXPECT_GE(r, ring);
        ring = r;
        seen.insert({t[i].first, t[i].second});
    }
    // The set drops duplicates, so this size means that 1681 different cells occurred.
    EXPECT_EQ(seen.size(), 1681u);
}

TEST(ZvHelpersOther, SpinLockExcludesTheOtherThread) {
    std::atomic<int32_t> lock{0};
    // Deliberately a plain integer: if both threads were inside the lock at once, increments could
    // be lost and the total would miss 2 * 20000.
    int64_t counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            AcquireSpinLock(lock);
            ++counter;
            ReleaseSpinLock(lock);
        }
    };
    std::thread t1(work), t2(work);
    t1.join();
    t2.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_EQ(lock.load(), 0);
}

// The second call shows that start-up can be repeated without spoiling the tables.
TEST(HelperUnit, StartUp) {
    HelperUnitStartUp();
    HelperUnitStartUp();
    EXPECT_EQ(CellSpiralOffsetCount, 1681);
    EXPECT_EQ(CellSpiralOffsets.size(), 1682u);
    // Only a lower bound, so the test also passes when the counter has already moved on.
    EXPECT_GE(TerrainPatchIdCounter, 2001);
    EXPECT_FALSE(ImportIntoCurrentProject);
    EXPECT_GT(PerformanceFrequency, 0);
    ASSERT_NE(CountryTrafficRules[size_t(TrafficControlCountryType::_Japan)], nullptr);
    EXPECT_TRUE(CountryTrafficRules[size_t(TrafficControlCountryType::_Japan)]->InheritsFrom(
        &TrafficRulesJapanClass::Class));
    EXPECT_TRUE(CountryTrafficRules[size_t(TrafficControlCountryType::_NewZealand)]->InheritsFrom(
        &TrafficRulesNewZealandClass::Class));
    EXPECT_TRUE(CountryTrafficRules[size_t(TrafficControlCountryType::_Korea)]->InheritsFrom(
        &TrafficRulesKoreaClass::Class));
    EXPECT_TRUE(CountryTrafficRules[size_t(TrafficControlCountryType::_China)]->InheritsFrom(
        &TrafficRulesChinaClass::Class));
    EXPECT_EQ(CountryTrafficRules[size_t(TrafficControlCountryType::_China)]->Owner(), nullptr);
    // These pin the numbering of the display types, which shifts when an entry is inserted before
    // _Sound.
    EXPECT_EQ(DisplayTypeCount, 30);
    EXPECT_EQ(int(_Sound), 28);
}

// Values are rounded first and limited afterwards: 2147483647.4 still rounds into the range, while
// 2147483647.6 would round to 2147483648 and is held at the maximum. -2147483647.5 reaches the
// minimum by the even rule itself. NaN gives the minimum.
TEST(ZvHelpersNumbers, RoundHalfEvenRoundsHalvesToEvenAndSaturatesOutsideTheRange) {
    struct Case {
        double value;
        int32_t expected;
    } cases[] = {{0.5, 0},
                 {1.5, 2},
                 {2.5, 2},
                 {-0.5, 0},
                 {-1.5, -2},
                 {-2.5, -2},
                 {2.4999999, 2},
                 {2.5000001, 3},
                 {-7.2, -7},
                 {41.0, 41},
                 {2147483647.0, 2147483647},
                 {2147483646.5, 2147483646},
                 {2147483647.4, 2147483647},
                 {2147483647.6, std::numeric_limits<int32_t>::max()},
                 {1e12, std::numeric_limits<int32_t>::max()},
                 {-2147483648.0, std::numeric_limits<int32_t>::min()},
                 {-2147483647.5, std::numeric_limits<int32_t>::min()},
                 {-2147483648.7, std::numeric_limits<int32_t>::min()},
                 {-1e12, std::numeric_limits<int32_t>::min()},
                 {std::nan(""), std::numeric_limits<int32_t>::min()}};
    for (const Case& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}
