// Where a station's outer edges meet the ground: the cut and fill slopes with their berms, the
// terrain-crossing outlines, and the cover over tunnels.
#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
#include "roads/RoadModelBuilder.h"
#include "roads/TerrainProbe.h"
#include "terrain/TerrainHeight.h"

namespace road_slopes {

// The tangent grows without bound towards 90 degrees; at 89.99 it is about 5730, which keeps the
// probe points of an upright slope finite.
constexpr double MaxSlopeAngle = 89.99;
// Berms closer than this many ledges apart make no sense on any real slope.
constexpr double MaxLedges = 1000;

// The plan's y is the world's z, which matters wherever outline points are compared with stations'
// points.
TPoint2D Plan(const ZvPointType& p) {
    return TPoint2D{p.x, p.z};
}

// A slope that never meets the ground (a level one beside level ground, or one the ground falls away
// from) still ends on it: straight below or above the road's edge. Otherwise the ground stays whole under
// the road, over it where it lies level, and nothing closes the gap beside it.
bool MeetGroundAtEdge(const ZvPointType& e, PolygonClass*& triangle, ZvPointType& hit) {
    // Both probe ends share the edge's x and z, so a hit lies exactly under or over it.
    constexpr float Reach = 1000;
    const ZvPointType below{e.x, e.y - Reach, e.z, 1}, above{e.x, e.y + Reach, e.z, 1};
    triangle = nullptr;
    return ProbeTerrainAround(e, below, above, triangle, hit);
}

} // namespace road_slopes

// Remembers the last two angles worked out, replaced in turn, because each probe asks for a fill
// and a cut tangent. Fill 30 and cut 45 take one slot each, and the following stations with the
// same angles find both; a third angle pushes out the older entry. Keys are compared bit by bit,
// so only the very same double is a match.
double SlopeTangents::operator()(double degrees) {
    const uint64_t key = std::bit_cast<uint64_t>(degrees);
    for (int i = 0; i < 2; ++i)
        if (held_[i] && keys_[i] == key) return values_[i];
    const int i = next_;
    next_ = 1 - next_;
    held_[i] = true;
    keys_[i] = key;
    values_[i] = std::tan(std::min(degrees, road_slopes::MaxSlopeAngle) * std::numbers::pi / 180);
    return values_[i];
}

// Sets e to the road's edge on one side, then probes the terrain from there along the fill slope
// downwards and the cut slope upwards. The edge is set even when the result is false, and
// FindOuterPoint relies on that.
bool RoadModelBuilder::ProbeOuterPoint(RoadModelFlagsType flags, const BlendType& blend, bool left,
                                       const SectionSummaryType& summary, double elevation, ZvPointType& e,
                                       PolygonClass*& triangle, ZvPointType& hit) {
    using namespace road_slopes;
    // Element 0 of the summary is unused, so its points run from 1 on the left to n on the right.
    const size_t n = summary.points.size() - 1;
    const TPoint2D& outer = summary.points[left ? 1 : n];
    e = PlaceProfilePoint(outer.x, outer.y, elevation);

    // In a tunnel the far point stays at the edge itself, so the probes run straight up and down.
    TPoint2D far = Plan(e);
    if (!(flags & _rmTunnel)) {
        TPoint2D v = Turned(TPoint2D{0, left ? -1000.0 : 1000.0});
        const DoubleSectionStateType& d = S.doubleSection;
        // Sine 0 with cosine 1 means no rotation. A positive leadIn blends from the double
        // section's rotation to none, a negative one from none to that rotation, so the slope's
        // direction does not jump.
        if ((flags & _rmTransition) && d.leadIn != 0) {
            const double sine = left ? d.leftSine : d.rightSine, cosine = left ? d.leftCosine : d.rightCosine;
            const bool leadsIn = d.leadIn > 0;
            const double s =
                leadsIn ? BlendValues(blend, false, sine, 0) : BlendValues(blend, false, 0, sine);
            const double c =
                leadsIn ? BlendValues(blend, false, cosine, 1) : BlendValues(blend, false, 1, cosine);
            v = RotateVector2D(v, s, c);
        }
        far = VectorAdd2D(far, v);
    }
    double fill, cut;
    const double sine = left ? S.doubleSection.leftSine : S.doubleSection.rightSine;
    // 45 degrees has the tangent 1, so the upright probes reach 1000 below and 1000 above the
    // edge.
    if (flags & _rmTunnel) {
        fill = cut = 45;
    } else if ((flags & _rmDoubleSection) && sine != 0) {
        // slopeTan_ caps this at 89.99 degrees, so the probe climbs or falls some 5.7 million over
        // its 1000 sideways, which is as good as vertical.
        fill = cut = 90;
    } else {
        const SectionClass* from = S.section;
        // Without a next section both ends of the blend are the same section.
        const SectionClass* to = (flags & _rmTransition) && S.nextSection ? S.nextSection : S.section;
        auto angle = [&](double SectionClass::*leftAngle, double SectionClass::*rightAngle) {
            const double a = from->*(left ? leftAngle : rightAngle), b = to->*(left ? leftAngle : rightAngle);
            return (flags & _rmTransition) ? BlendValues(blend, false, a, b) : a;
        };
        fill = angle(&SectionClass::leftBankingAngle, &SectionClass::rightBankingAngle);
        cut = angle(&SectionClass::leftCuttingAngle, &SectionClass::rightCuttingAngle);
    }
    const ZvPointType q{e.x, e.y, e.z, 1};
    // A fill angle of 30 degrees has the tangent 0.577, so the far point lies 577 below the edge
    // at 1000 out.
    const ZvPointType down{float(far.x), static_cast<float>(e.y - slopeTan_(fill) * 1000), float(far.y), 1};
    const ZvPointType up{float(far.x), static_cast<float>(e.y + slopeTan_(cut) * 1000), float(far.y), 1};
    triangle = nullptr;
    return ProbeTerrainAround(q, down, up, triangle, hit);
}

// Stores one side's outermost point: element 0 on the left, n + 1 on the right. The station index
// is a reference because TunnelCover may insert a station before this one and move the index on.
void RoadModelBuilder::FindOuterPoint(size_t& m, bool left, const SectionSummaryType& summary,
                                      double elevation) {
    using namespace road_slopes;
    const size_t n = summary.points.size() - 1;
    const RoadModelFlagsType flags = road.models[m].flags;
    const size_t place = left ? 0 : n + 1;
    ZvPointType e, hit;
    PolygonClass* triangle = nullptr;
    // Only plain stations fall back on the ground straight at the edge; a tunnel, bridge or
    // intersection without a hit keeps the edge itself as its outer point and adds nothing to the
    // outlines.
    if (!ProbeOuterPoint(flags, left ? road.models[m].leftBlend : road.models[m].rightBlend, left, summary,
                         elevation, e, triangle, hit) &&
        !((flags & (_rmTunnel | _rmBridge | _rmIntersection)) == 0 && MeetGroundAtEdge(e, triangle, hit))) {
        road.models[m].points[place] = e;
        return;
    }
    if (flags & _rmBridge) {
        ZV_ASSERT(!S.covered, "a bridge inside a covered tunnel");
    } else if (flags & _rmIntersection) {
        ZV_ASSERT(!S.covered, "an intersection inside a covered tunnel");
    } else if (flags & _rmTunnel) {
        TunnelCover(m, left, hit, triangle);
    } else {
        // The first plain station after a covered tunnel ends the cover, and the station before it
        // must still be a tunnel.
        if (S.covered) {
            ZV_ASSERT(m >= 2 && (road.models[m - 1].flags & _rmTunnel),
                      "a covered tunnel ended outside a tunnel");
            S.covered = false;
        }
        ZV_ASSERT(TerrainPolygonAtPoint(S.centre), "the road's centre lies over no terrain");
        if (left)
            road.terrainCrossings.AppendLeft(Plan(hit));
        else
            road.terrainCrossings.AppendRight(Plan(hit));
    }
    (left ? S.leftPolygon : S.rightPolygon) = triangle;
    // Indexed afresh through m, since an insertion in TunnelCover moves the stations and would
    // leave an earlier reference dangling.
    road.models[m].points[place] = hit;
}

// The left call only stores its crossing and the right call decides for both, so the left side of
// a station has to be handled first.
void RoadModelBuilder::TunnelCover(size_t& m, bool left, const ZvPointType& hit, PolygonClass* triangle) {
    using road_slopes::Plan;
    if (left) {
        S.leftCrossing = hit;
        S.leftCrossingPolygon = triangle;
        return;
    }
    RoadModelArrayType& models = road.models;
    const double roof = models[m].roofHeight;
    // The ground must stand at least 1 above the roof on both sides to count as cover. A roof at
    // 9.5 with ground at 10 and 12 is exposed, because 10.5 > 10.
    const bool exposed = roof + 1 > hit.y || roof + 1 > S.leftCrossing.y;
    if (exposed) {
        if (S.covered) {
            road.terrainCrossings.StartNewOutline();
            S.covered = false;
            // The portal is the last covered station, dropped by the spacing. A tunnel that was covered
            // for a single step has none after the station where it entered the ground; a dropped station
            // from before that station would break the order of the stations.
            if (dropped_->section && m >= 2 && dropped_->distance >= models[m - 1].distance) {
                RoadModelType portal = *dropped_;
                portal.flags |= _rmTunnelExposed | _rmTunnelUncovers;
                // The portal goes in before the current station, and the index then steps on so
                // that the caller still works on the same one.
                models.insert(models.begin() + std::ptrdiff_t(m), std::move(portal));
                ++m;
            }
            // The new outline begins with the crossings of the tunnel station handled before this
            // one; the current pair follows below.
            road.terrainCrossings.AppendPair(Plan(S.previousTunnelLeft), Plan(S.previousTunnelRight));
        }
        models[m].flags |= _rmTunnelExposed;
        road.terrainCrossings.AppendPair(Plan(S.leftCrossing), Plan(hit));
    } else if (!S.covered) {
        // The station where the cover begins still counts as exposed and gives the outline its
        // last pair; covered stations after it add none.
        models[m].flags |= _rmTunnelExposed | _rmTunnelCovers;
        road.terrainCrossings.AppendPair(Plan(S.leftCrossing), Plan(hit));
        S.covered = true;
    }
    S.previousTunnelLeft = S.leftCrossing;
    S.previousTunnelRight = hit;
    S.previousTunnelLeftPolygon = S.leftCrossingPolygon;
    S.previousTunnelRightPolygon = triangle;
}

void RoadModelBuilder::BuildSlopes(RoadModelType& m) {
    BuildSideSlope(m, true);
    BuildSideSlope(m, false);
}

// Builds one side's slope outline, running from left to right across the road, and with berms also
// moves the station's outer point outwards to make room for the ledges.
void RoadModelBuilder::BuildSideSlope(RoadModelType& m, bool left) {
    using namespace road_slopes;
    // The profile's points are 1 to n, with the two outer points at 0 and n + 1: eight elements
    // give n = 6.
    const size_t n = m.points.size() - 2;
    ZvPointType& o = m.points[left ? 0 : n + 1];
    const ZvPointType p = m.points[left ? 1 : n];
    GLPointArray& outline = left ? m.leftSlope : m.rightSlope;
    const SectionClass& section = *m.section;
    const bool cut = o.y > p.y;
    const double angle = cut ? (left ? section.leftCuttingAngle : section.rightCuttingAngle)
                             : (left ? section.leftBankingAngle : section.rightBankingAngle);
    const double height = cut ? section.bermHeightCutting : section.bermHeightBanking;
    const double width = cut ? section.bermWidthCutting : section.bermWidthBanking;
    const bool berms = cut ? section.useBermCutting : section.useBermBanking;
    // Worked out only for a section with berms: most stations have none.
    const double l = berms ? height / std::sin(angle * std::numbers::pi / 180) : 0;
    // Both lengths run along the slope. A berm height of 5 at 30 degrees gives l = 10, so a slope
    // of 35 gets ledges at 10, 20 and 30.
    const double dist = berms ? VectorDistance(p, o) : 0;
    // A berm height or slope angle that gives no positive ledge spacing, or a spacing so small that the
    // slope would need more ledges than any real one has, leaves the slope plain.
    const bool ledges = berms && std::isfinite(l) && l > 0 && std::ceil(dist / l) - 1 <= MaxLedges;
    if (!ledges) {
        outline.assign({left ? o : p, left ? p : o});
        return;
    }
    const ZvPointType opposite = m.points[left ? n + 1 : 0];
    auto horizontal = [&]() {
        ZvPointType h = VectorSubtract(o, opposite);
        h.y = 0;
        return VectorNormalise(h);
    };
    // Kept to find this point again in the terrain outline after o has moved.
    const ZvPointType before = o;
    ZvPointType h = horizontal();
    double acc = l;
    // Each ledge pushes the foot or crest outwards by its width, in three rounds at most. With
    // dist 35, l 10 and width 2 the steps are 2, 2 and 1, the last cut down because only half a
    // spacing is left.
    for (int round = 0; round < 3 && acc < dist; ++round) {
        const double step = std::min(width, (dist - acc) / l * width);
        o = VectorAdd(o, VectorScale(h, static_cast<float>(step)));
        // The sideways step leaves the ground's surface, so the height is taken anew each time.
        o.y = static_cast<float>(TerrainHeightAtSearchingNeighbours(o.x, o.z));
        acc += l;
    }
    PlanOutlineType& crossing = left ? road.terrainCrossings.left[size_t(road.terrainCrossings.current)]
                                     : road.terrainCrossings.right[size_t(road.terrainCrossings.current)];
    // The outline must end where the moved slope ends, or the terrain's edge and the slope would
    // part. The search runs from the back and changes only the first match.
    for (size_t i = crossing.size() - 1; i >= 1; --i)
        if (std::fabs(crossing[i].x - before.x) <= 1e-5 && std::fabs(crossing[i].y - before.z) <= 1e-5) {
            crossing[i] = Plan(o);
            break;
        }
    // Both directions are taken again because o has moved since.
    const ZvPointType s = VectorNormalise(VectorSubtract(o, p));
    h = horizontal();
    outline.assign({left ? o : p});
    // Each ledge is centred on the slope line and laid level, half its width outwards and half
    // inwards.
    for (acc = l; acc < dist; acc += l) {
        const ZvPointType c = VectorAdd(p, VectorScale(s, static_cast<float>(acc)));
        const float half = static_cast<float>(std::min(width, (dist - acc) / l * width) / 2);
        const ZvPointType outer = VectorAdd(c, VectorScale(h, half));
        const ZvPointType inner = VectorSubtract(c, VectorScale(h, half));
        if (left) {
            // Ledges are made from the road outwards but stored from the ground inwards, so each
            // new pair goes in right after the ground point.
            outline.insert(outline.begin() + 1, {outer, inner});
        } else {
            outline.push_back(inner);
            outline.push_back(outer);
        }
    }
    // Slope and ledge segments now alternate, starting and ending with a slope: three ledges make
    // eight points. SweepBermSlope tells them apart by this order.
    outline.push_back(left ? p : o);
}
