/*
 * Grows a tree's geometry from its species' settings: trunk rings, branches, leaves, blossoms,
 * normals and leaf colours. TrunkClass::Generate runs the whole sequence. It shapes the trunk
 * upright along the y axis and bends it, then gives each branch rings, leaves and blossoms in a
 * frame of its own, bends it, and only then tilts and moves it onto the bent trunk. Normals and
 * leaf colours come last because they are taken from the final points. Leaves, blossoms and
 * branches are counted from 1 with slot 0 as a spare, while slot 0 of a ring repeats its last
 * point.
 */
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DClass.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(BranchClass, DBObjectClass)
ZV_DEFINE_CLASS(TrunkClass, BranchClass)

namespace {

ZvPointType Point(double x, double y, double z) {
    return ZvPointType{float(x), float(y), float(z), 1};
}

// Nearest whole number, halves to even, as a count: none below 1, a range error beyond limit.
int32_t CountOf(double x, int32_t limit) {
    // NaN would pass both comparisons below and reach the cast, so it is caught first. The limit
    // is tested on the double, before the cast, so infinity throws instead of overflowing. For
    // example 0.4 gives 0 and 2.5 gives 2.
    if (std::isnan(x)) return 0;
    const double n = std::nearbyint(x);
    if (n < 1) return 0;
    if (n > limit) throw ERangeError("Tree too large");
    return int32_t(n);
}

// The three points of a leaf have to move together: ComputeNormals takes the leaf's facing from
// outward minus position, and Bend flattens the leaf towards attach.
template <class F> void ForEachLeafPoint(TreeLeafArrayType& leaves, F f) {
    for (size_t i = 1; i < leaves.size(); ++i) {
        f(leaves[i].position);
        f(leaves[i].outward);
        f(leaves[i].attach);
    }
}

// The sun light's direction and the day's tint that leaf colours are shaded with.
struct LeafLighting {
    ZvPointType light{0, 1, 0, 1};
    double tint = 1;
};

LeafLighting CurrentLeafLighting() {
    LeafLighting l;
    if (auto* view = dynamic_cast<TZvOpenGL*>(TextureMainView)) {
        const GLPointClass& p = view->Lights()->GetByIndex(GL_LIGHT1)->Position;
        l.light = VectorNormalise(Point(p.x, p.y, p.z));
    }
    if (CurrentProject) {
        // Without a sun the elevation counts as 90, which skips the twilight ramp. The ramp falls
        // from 1 near 5 degrees to 0.2 near -5, where it meets the night value; elevation 0 gives
        // 1 - 0.8 * 5 / 10 = 0.6.
        const double e = CurrentProject->sun ? CurrentProject->sun->elevation : 90;
        if (e > -5 && e < 5)
            l.tint = 1 - 0.8 * (10 - (e + 5)) / 10;
        else if (CurrentProject->night)
            l.tint = 0.2;
    }
    return l;
}

} // namespace

// Takes degrees. A positive angle turns +y towards +z, so an upright branch leans to +z.
ZvPointType RotatePointAboutX(const ZvPointType& p, const ZvPointType& c, double a) {
    const double cs = FastCosDeg(a), sn = FastSinDeg(a);
    const double dy = double(p.y) - c.y, dz = double(p.z) - c.z;
    return ZvPointType{p.x, float(c.y + cs * dy - sn * dz), float(c.z + sn * dy + cs * dz), p.w};
}

// Takes degrees. A positive angle turns +x towards +z. Points straight above or below c stay where
// they are, which Bend relies on.
ZvPointType RotatePointAboutY(const ZvPointType& p, const ZvPointType& c, double a) {
    const double cs = FastCosDeg(a), sn = FastSinDeg(a);
    const double dx = double(p.x) - c.x, dz = double(p.z) - c.z;
    return ZvPointType{float(c.x + cs * dx - sn * dz), p.y, float(c.z + sn * dx + cs * dz), p.w};
}

// Takes radians, unlike the two rotations above; a positive angle turns +x towards +y.
TPoint2D RotateByAngle2D(const TPoint2D& v, double r) {
    return TPoint2D{std::cos(r) * v.x - std::sin(r) * v.y, std::sin(r) * v.x + std::cos(r) * v.y};
}

// Searches from the last segment down for the first one that starts below x and interpolates along
// it, so the points must ascend in x. Between (20, 40) and (30, 60), x = 25 gives 40 + 0.5 * 20 =
// 50.
double ProfileValue(const TreeProfileType& profile, double x) {
    x = std::clamp(x, 1.0, 99.0);
    for (int i = 9; i >= 0; --i) {
        const TPoint2D& a = profile[size_t(i)];
        const TPoint2D& b = profile[size_t(i) + 1];
        if (x > a.x) {
            // Two points at one place (a file can give them) make a step, not a division by zero.
            if (b.x == a.x) return b.y;
            return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
        }
    }
    ZV_ASSERT(false, "Assertion failure");
    return 0;
}

// Casts a ray from the trunk's axis at 80% of the branch's height p, tilted by angle degrees from
// straight up, and measures how far it runs to the crown's outline. The outline is the profile
// turned on its side, width across and height up, closed on the axis at 0 and 100. For p = 50 and
// angle 90 the ray is level at height 40, so a crown 30 wide there gives 30. The result is a
// percentage of the trunk's length. If nothing is crossed, the crown's width at the starting
// height serves instead.
double BranchLengthInCrown(const Tree3DClass&, const TreeProfileType& profile, double angle, double p) {
    p = std::clamp(p, 1.0, 99.0);
    const double h = 0.8 * p;
    const TPoint2D a{0, h};
    const TPoint2D reach = RotateByAngle2D({0, 1000}, -angle * DegToRad);
    const TPoint2D b{a.x + reach.x, a.y + reach.y};
    std::array<TPoint2D, 13> outline;
    outline[0] = {0, 0};
    for (size_t i = 0; i < profile.size(); ++i)
        outline[i + 1] = {profile[i].y, profile[i].x};
    outline[12] = {0, 100};
    for (size_t i = 0; i + 1 < outline.size(); ++i) {
        TPoint2D crossing;
        if (SegmentIntersectionPoints2D(outline[i], outline[i + 1], a, b, crossing))
            return VectorDistance2D(a, crossing);
    }
    return ProfileValue(profile, h);
}

BranchClass::BranchClass(TObject* owner) : DBObjectClass(owner), tree(ZvAs<Tree3DClass>(owner)) {
    ResetRings();
    swayRate = 100 + Random(10);
    swayAngle = Random(10) - 5;
    leaves.resize(1);
    blossoms.resize(1);
}

BranchClass::~BranchClass() = default;

// Leaves ringCount + 1 rings with all points at the origin. Each ring has one slot more than it
// has sides, so that walking from slot 0 to sideCount closes the tube.
void BranchClass::ResetRings() {
    rings.assign(size_t(ringCount) + 1, TreeRingType{});
    for (TreeRingType& ring : rings) {
        ring.normals.assign(size_t(sideCount) + 1, ZvPointType{});
        ring.vertices.assign(size_t(sideCount) + 1, ZvPointType{});
    }
}

// Needs a length above 0, since it divides by it. Generate sees to that by returning early for an
// empty trunk and by giving branches a minimum length.
void BranchClass::BuildRings(const TreeProfileType& profile) {
    ResetRings();
    const double step = length / ringCount;
    for (int32_t i = 0; i <= ringCount; ++i) {
        TreeRingType& ring = rings[size_t(i)];
        const double d = i * step;
        // A profile value of 25 gives exactly the nominal radius: with radius 0.2, 4 * 0.2 * 25 /
        // 100 = 0.2.
        const double r = 4 * radius * ProfileValue(profile, d / length * 100) / 100;
        const ZvPointType edge = Point(r, d, 0);
        ring.centre = Point(0, d, 0);
        ring.distance = d;
        for (int32_t j = 1; j <= sideCount; ++j)
            ring.vertices[size_t(j)] = RotatePointAboutY(edge, ZvPointType{}, (j - 1) * 360.0 / sideCount);
        // With 8 sides, points 1 to 8 stand at 0, 45 and so on to 315 degrees, and point 0 repeats
        // the one at 315, so the pair 0 and 1 spans the seam.
        ring.vertices[0] = ring.vertices[size_t(sideCount)];
    }
}

// Works from the ring below the tip down to ring 1. At each joint everything above tilts about the
// x axis, the joint's own ring tilts half as far to soften the corner, and the whole branch then
// spins about y so that the next tilt goes another way. Going downwards keeps the rings from the
// joint down on the y axis until their turn comes.
void BranchClass::Bend() {
    const double w = tree->wiggly / 100.0;
    const ZvPointType origin{};
    for (int32_t j = ringCount - 1; j >= 1; --j) {
        const double a = tree->NextBendRandom(std::nearbyint(900 * w)) / 10;
        const ZvPointType pivot = rings[size_t(j)].centre;
        for (int32_t k = j + 1; k <= ringCount; ++k) {
            TreeRingType& ring = rings[size_t(k)];
            for (ZvPointType& v : ring.vertices)
                v = RotatePointAboutX(v, pivot, a);
            ring.centre = RotatePointAboutX(ring.centre, pivot, a);
        }
        for (ZvPointType& v : rings[size_t(j)].vertices)
            v = RotatePointAboutX(v, pivot, a / 2);
        const double b = tree->NextBendRandom(3600) / 10;
        for (TreeRingType& ring : rings) {
            for (ZvPointType& v : ring.vertices)
                v = RotatePointAboutY(v, origin, b);
            ring.centre = RotatePointAboutY(ring.centre, origin, b);
        }
        // The joint still lies on the y axis, so the spin just made has not moved its centre. The
        // leaves can therefore take the same tilt and spin now, after the rings, and stay in place
        // on the branch.
        const ZvPointType centre = rings[size_t(j)].centre;
        const double ringDistance = rings[size_t(j)].distance;
        for (TreeLeafArrayType* cloud : {&leaves, &blossoms}) {
            for (size_t i = 1; i < cloud->size(); ++i) {
                TreeLeafType& leaf = (*cloud)[i];
                // Both distances were measured along the straight branch and do not change with
                // bending, so they still tell which leaves sit above the joint.
                if (leaf.distance > ringDistance) {
                    leaf.position = RotatePointAboutX(leaf.position, centre, a);
                    leaf.outward = RotatePointAboutX(leaf.outward, centre, a);
                    leaf.attach = RotatePointAboutX(leaf.attach, centre, a);
                }
            }
            ForEachLeafPoint(*cloud, [&](ZvPointType& p) { p = RotatePointAboutY(p, origin, b); });
        }
    }
    // Squeezes the leaves towards their attachment in the branch's own z, before it is tilted.
    // With flatness 50, a leaf at z 3 attached at z 1 moves to 2. Outward shifts by the same
    // amount, which keeps the leaf's facing.
    const double f = tree->leafFlatness / 100.0;
    for (TreeLeafArrayType* cloud : {&leaves, &blossoms})
        for (size_t i = 1; i < cloud->size(); ++i) {
            TreeLeafType& leaf = (*cloud)[i];
            const float dz = float(f * (double(leaf.position.z) - leaf.attach.z));
            leaf.position.z -= dz;
            leaf.outward.z -= dz;
        }
}

void BranchClass::PlaceLeafCloud(TreeLeafArrayType& into, int32_t count, double lift) {
    into.assign(size_t(count) + 1, TreeLeafType{});
    const double s = tree->leafStart / 100.0 * length;
    const double e = tree->leafEnd / 100.0 * length;
    for (int32_t i = 1; i <= count; ++i) {
        TreeLeafType& leaf = into[size_t(i)];
        const double d = s + tree->NextLeafRandom() * (e - s);
        leaf.distance = d;
        leaf.attach = Point(0, d, 0);
        leaf.ring = 0;
        // Ring distances ascend, so the last match is the nearest ring at or below the leaf.
        for (int32_t k = 0; k <= ringCount; ++k)
            if (rings[size_t(k)].distance <= d) leaf.ring = k;
        leaf.swayAngle = Random(30) - 15;
        leaf.swayUp = true;
        // With radius 0.05 and a profile value of 50, a leaf stands 0.5 * 20 * 0.05 = 0.5 off the
        // axis. An empty range, where e equals s, would divide by zero, but it also makes the
        // callers' count 0, so the loop does not run.
        const double z = ProfileValue(tree->leafProfile, (d - s) / (e - s) * 100) / 100 * 20 * radius * lift;
        leaf.position = Point(0, d, z);
        leaf.outward = Point(0, d, z + 1);
        const double c = tree->NextLeafRandom() * 360;
        leaf.position = RotatePointAboutY(leaf.position, ZvPointType{}, c);
        leaf.outward = RotatePointAboutY(leaf.outward, ZvPointType{}, c);
        leaf.attach = RotatePointAboutY(leaf.attach, ZvPointType{}, c);
    }
}

// Density 40 over the range 20 to 100 on a branch 3 long gives 20 * 80 / 100 * 3 = 48 leaves. The
// limit here holds for one branch; Generate checks the sum.
void BranchClass::PlaceLeaves() {
    leafCount = CountOf(tree->leafDensity / 2.0 * (double(tree->leafEnd) - tree->leafStart) / 100 * length,
                        TrunkClass::MaxLeaves);
    PlaceLeafCloud(leaves, leafCount, 1);
}

// The same density gives a quarter as many blossoms as leaves, 12 instead of 48, and the lift of
// 1.25 sets them a quarter farther out.
void BranchClass::PlaceBlossoms() {
    blossomCount =
        CountOf(tree->blossomDensity / 2 * (double(tree->leafEnd) - tree->leafStart) / 100 * length / 4,
                TrunkClass::MaxLeaves);
    PlaceLeafCloud(blossoms, blossomCount, 1.25);
}

// Walks the bent centre line, adding up segment lengths, and also records the lower ring of the
// segment found in attachRing. Past the end it returns false and leaves point and attachRing as
// they were.
bool BranchClass::PointOnCentreLine(const TreeRingArrayType& onRings, double distance, ZvPointType& point) {
    double sum = 0;
    for (size_t k = 0; k + 1 < onRings.size(); ++k) {
        const ZvPointType& a = onRings[k].centre;
        const ZvPointType& b = onRings[k + 1].centre;
        const double segment = VectorDistance(a, b);
        if (sum <= distance && sum + segment >= distance) {
            const double t = segment > 0 ? (distance - sum) / segment : 0;
            point = Point(a.x + t * (double(b.x) - a.x), a.y + t * (double(b.y) - a.y),
                          a.z + t * (double(b.z) - a.z));
            attachRing = int32_t(k);
            return true;
        }
        sum += segment;
    }
    return false;
}

// Bending keeps the spacing of neighbouring ring centres, so a position chosen on the straight
// trunk can be measured along the bent one.
void BranchClass::AttachToTrunk(const TreeRingArrayType& trunkRings, double azimuth) {
    if (position < 0) position = 0;
    ZvPointType p{};
    PointOnCentreLine(trunkRings, position, p);
    const ZvPointType origin{};
    auto place = [&](ZvPointType& q) {
        // The order matters: the tilt always leans towards +z, and the turn about y then carries
        // that lean round to the azimuth. Only after both is the foot moved to the trunk.
        q = RotatePointAboutY(RotatePointAboutX(q, origin, angle), origin, azimuth);
        q = ZvPointType{q.x + p.x, q.y + p.y, q.z + p.z, q.w};
    };
    for (TreeRingType& ring : rings) {
        for (ZvPointType& v : ring.vertices)
            place(v);
        place(ring.centre);
    }
    ForEachLeafPoint(leaves, place);
    ForEachLeafPoint(blossoms, place);
}

void BranchClass::ComputeNormals() {
    for (int32_t i = 0; i < ringCount; ++i)
        for (int32_t m = 1; m <= sideCount; ++m)
            rings[size_t(i)].normals[size_t(m)] =
                TriangleNormal(rings[size_t(i) + 1].vertices[size_t(m)], rings[size_t(i)].vertices[size_t(m)],
                               rings[size_t(i)].vertices[size_t(m) - 1]);
    for (TreeRingType& ring : rings) {
        ring.normals[0] = ring.normals[size_t(sideCount)];
        // Averages each face normal with its neighbour in place. Going upwards works because slot
        // m + 1 is still unaveraged when slot m reads it.
        for (int32_t m = 0; m < sideCount; ++m)
            ring.normals[size_t(m)] =
                VectorNormalise(VectorAdd(ring.normals[size_t(m)], ring.normals[size_t(m) + 1]));
    }
    // The trunk carries no leaves of its own, so it stops here.
    if (leafCount == 0) return;
    const LeafLighting lighting = CurrentLeafLighting();
    const double v = tree->LeafColourVariation / 200.0;
    for (size_t i = 1; i < leaves.size(); ++i) {
        TreeLeafType& leaf = leaves[i];
        const ZvPointType n = VectorNormalise(VectorSubtract(leaf.outward, leaf.position));
        // Rounding can push the dot product just past 1, where acos would give NaN; hence the
        // clamp.
        const double t = std::acos(std::clamp(double(VectorDot(n, lighting.light)), -1.0, 1.0)) / DegToRad;
        // A leaf facing the light gets 1, one at 60 degrees 0.75, and one edge-on or turned away
        // 0.5. With variation 100 half of the colour is random, drawn anew for each channel, so
        // the hue varies too.
        const double shade = (t < -90 || t > 90) ? 0.5 : 0.5 + 0.5 * std::cos(t * DegToRad);
        for (int c = 0; c < 3; ++c)
            leaf.colour[size_t(c)] = float((tree->NextLeafRandom() * v + (1 - v) * shade) * lighting.tint);
    }
}

TrunkClass::TrunkClass(TObject* owner) : BranchClass(owner) {
    swayRate /= 2;
    swayLimit /= 2;
    branches.resize(1);
}

TrunkClass::~TrunkClass() = default;

BranchClass* TrunkClass::Branch(int32_t i) const {
    if (i < 1 || size_t(i) >= branches.size()) throw ERangeError();
    return branches[size_t(i)].get();
}

void TrunkClass::Generate(double age) {
    ZV_ASSERT(tree, "Assertion failure");
    const Tree3DClass& t = *tree;
    double r = t.radius - 0.05 * t.radius + tree->NextShapeRandom() * 0.1 * t.radius;
    double l = t.height - 0.1 * t.height + tree->NextShapeRandom() * 0.2 * t.height;
    // A DesignedAge of 0 gives infinity or NaN here, which the test below turns into an empty
    // tree. Age 10 of a designed 20 halves both sizes.
    const double scale = age / t.DesignedAge;
    r *= scale;
    l *= scale;
    branches.clear();
    branches.resize(1);
    branchCount = 0;
    leafCount = blossomCount = 0;
    leaves.resize(1);
    blossoms.resize(1);
    // No age, no size or a size beyond numbers leaves an empty tree: every ring at the foot.
    if (!(r > 0 && l > 0 && std::isfinite(r) && std::isfinite(l) && t.DesignedAge > 0)) {
        radius = length = 0;
        ResetRings();
        return;
    }
    radius = r;
    length = l;
    BuildRings(t.trunkProfile);
    Bend();
    // Dividing by the sum of eight draws varies the branch count from tree to tree. With sum 4,
    // density 20, range 20 to 100 and length 10 it is 5 * 80 / 100 * 10 = 40.
    double sum = 0;
    for (int i = 0; i < 8; ++i)
        sum += tree->NextShapeRandom();
    branchCount = CountOf(branchDensity / sum * (double(branchEnd) - branchStart) / 100 * l, MaxBranches);
    branches.resize(size_t(branchCount) + 1);
    // A refused tree keeps no half-grown branches.
    try {
        double azimuth = 0;
        int64_t grown = 0;
        for (int32_t i = 1; i <= branchCount; ++i) {
            const double s = branchStart / 100.0 * l;
            const double e = branchEnd / 100.0 * l;
            const double position = s + tree->NextShapeRandomScaled(e - s);
            // Branches thin out towards the tip. At 6 of 10 up a trunk of radius 0.2, f is 0.4 and
            // the branch radius 0.2 * 0.4 * 0.5 = 0.04, before the small random change.
            double f = 1 - position / l;
            f = f - 0.05 * f + tree->NextShapeRandom() * 0.1 * f;
            auto branch = std::make_unique<BranchClass>(tree);
            branch->position = position;
            branch->radius = r * f * 0.5;
            branch->angle =
                branchMinAngle + tree->NextShapeRandomScaled(double(branchMaxAngle) - branchMinAngle);
            branch->length =
                BranchLengthInCrown(t, t.treeProfile, branch->angle, position / l * 100) / 100 * l;
            if (branch->length < 0.1) branch->length = 0.1;
            // Rings come first because leaves look up their ring by distance, and leaves come
            // before Bend so that they bend with the wood.
            branch->BuildRings(t.branchProfile);
            branch->PlaceLeaves();
            branch->PlaceBlossoms();
            grown += int64_t(branch->leafCount) + branch->blossomCount;
            if (grown > MaxLeaves) throw ERangeError("Tree too large");
            branch->Bend();
            branch->AttachToTrunk(rings, azimuth);
            branches[size_t(i)] = std::move(branch);
            // Each branch turns on from the one before instead of picking a free direction; the
            // first stands at azimuth 0.
            azimuth += tree->NextShapeRandomScaled(180);
        }
    } catch (...) {
        branches.clear();
        branches.resize(1);
        branchCount = 0;
        throw;
    }
    ComputeNormals();
}

// Needs every branch from 1 to branchCount in place, so Generate calls it after its loop.
void TrunkClass::ComputeNormals() {
    BranchClass::ComputeNormals();
    for (int32_t i = 1; i <= branchCount; ++i)
        branches[size_t(i)]->ComputeNormals();
}
