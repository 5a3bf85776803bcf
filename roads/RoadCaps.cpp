// Faces that close a road's swept surface where it, a bridge, a tunnel or a section run begins or
// ends, and the abutment pieces at skewed bridge ends.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "roads/RoadChunk.h"
#include "roads/RoadChunkBuilder.h"
#include "roads/RoadClass.h"
#include "roads/TerrainProbe.h"
#include "terrain/TerrainHeight.h"

namespace {

// The tolerance holds for each axis separately and is strict: a difference of 0.0025 or more on
// one axis already makes the points different. The w component is not compared.
bool LooselyEqual(const ZvPointType& a, const ZvPointType& b) {
    return std::fabs(a.x - b.x) < 0.0025 && std::fabs(a.y - b.y) < 0.0025 && std::fabs(a.z - b.z) < 0.0025;
}

// Outlines with different point counts are never equal, even where the shorter one matches the
// start of the longer one.
bool LooselyEqual(const GLPointArray& a, const GLPointArray& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!LooselyEqual(a[i], b[i])) return false;
    return true;
}

// On an embankment or level with the ground; otherwise at least part of the road lies in a cutting.
bool ProfileAboveFeet(const GLPointArray& P, int32_t n) {
    // Points 1 to n are the road's profile, points 0 and n + 1 its feet on the left and right. One
    // profile point lower than either foot is enough for false; equal heights still count as
    // above.
    for (int32_t i = 1; i <= n; ++i)
        if (P[size_t(i)].y < P[0].y || P[size_t(i)].y < P[size_t(n + 1)].y) return false;
    return true;
}

// Both feet take part, unlike in the loop of ProfileAboveFeet, so the result is never higher than
// a foot. The start value only has to exceed every real height.
float LowestHeight(const GLPointArray& P, int32_t n) {
    double lowest = 2147483647.0;
    for (int32_t i = 0; i <= n + 1; ++i)
        lowest = std::min(lowest, double(P[size_t(i)].y));
    return float(lowest);
}

// In a cutting, a record carrying one of these flags, or standing beside one that does, gets no
// end cap and no boundary faces.
constexpr RoadModelFlagsType RampFlags =
    _rmRampJoinsLeft | _rmRampLeavesLeft | _rmRampJoinsRight | _rmRampLeavesRight;

// w is kept as it is, since only the direction is to be turned round.
ZvPointType Negated(const ZvPointType& p) {
    return ZvPointType{-p.x, -p.y, -p.z, p.w};
}

} // namespace

// The new polygon becomes the current one through its index in state.polygon, which the look and
// terrain helpers use. The returned reference is good only until the next polygon is added,
// because the vector may then move its elements.
TessellateType& RoadChunkBuilder::AddPolygon(const ZvPointType& normal) {
    RoadChunkClass& chunk = Chunk();
    chunk.polygons.emplace_back();
    chunk.polygons.back().normal = normal;
    state.polygon = static_cast<int32_t>(chunk.polygons.size()) - 1;
    return chunk.polygons.back();
}

// Needs a current polygon, so AddPolygon has to come first.
void RoadChunkBuilder::SetPolygonLook(TextureClass* texture, int32_t colour, double scale) {
    SetPolygonAppearance(uint32_t(colour), texture);
    Chunk().polygons[size_t(state.polygon)].textureScale = scale;
}

// Adds the terrain line to the points already in the current polygon. Callers pass the right foot
// first and the left foot second where the outline has run from left to right, so the line leads
// back to the start and closes the face.
void RoadChunkBuilder::AppendTerrainBottom(const ZvPointType& from, const ZvPointType& toward) {
    TraceTerrainBetween(from, toward, Chunk().polygons[size_t(state.polygon)].points);
}

// Looks at the record after m, not at m itself. For the last record there is none and the answer
// is false.
bool RoadChunkBuilder::TextureForward(int32_t m) const {
    return m + 1 <= road_.ModelCount() && (Record(m + 1).flags & (_rmBridge | _rmIntersection));
}

// Chooses one kind of closing face for record m. The order of the tests matters: a skewed end is
// handled before everything else, then a bridge, then a road end inside a tunnel, then a plain
// road end, and what remains is a boundary between two runs within the road.
void RoadChunkBuilder::BuildCaps(int32_t m, bool roadEnd, bool forward, bool leftSkew, bool rightSkew,
                                 int32_t skewKind) {
    const int32_t H = road_.ModelCount();
    // Records count from 1 to H, so 0 and H + 1 are turned away here before they are used as an
    // index.
    if (m < 1 || m > H || !Record(m).section) return;
    const int32_t n = Record(m).section->PointCount();
    RoadModelType& rec = models_[size_t(m)];
    // A section of n points needs n + 2 points in the record, the two feet included. The faces
    // below index up to n + 1 and rely on this check.
    if (n < 1 || rec.points.size() < size_t(n) + 2) {
        char text[200];
        std::snprintf(text, sizeof text, "Road %s: no cap at record %d, its points do not fit its section",
                      road_.FriendlyName.c_str(), m);
        DebugLog(text);
        return;
    }
    // Coincident points of two records at one distance become exactly equal, so that faces between
    // them are recognised as empty.
    const int32_t other = forward ? m + 1 : m - 1;
    // A road end is not matched to a neighbour, and neither are records at different distances,
    // whose points may differ rightly. The feet are left out on both sides: i runs from 1 to n and
    // k stops before the last point. Writing k + 1 < size also copes with an empty array, where
    // size - 1 would wrap round.
    if (!roadEnd && other >= 1 && other <= H && Record(other).distance == rec.distance) {
        const GLPointArray& O = Record(other).points;
        for (int32_t i = 1; i <= n; ++i)
            for (size_t k = 1; k + 1 < O.size(); ++k)
                if (LooselyEqual(rec.points[size_t(i)], O[k])) {
                    // This changes the stored record itself, so later faces built from it see the
                    // adjusted point too. The first match is taken.
                    rec.points[size_t(i)] = O[k];
                    break;
                }
    }
    // Without a traced slope, the straight line between foot and edge stands in. The left slope
    // runs from foot to edge and the right one from edge to foot, an order the faces below depend
    // on. This follows the matching above so that the adjusted edge points are used.
    if (rec.leftSlope.size() < 2) rec.leftSlope = {rec.points[0], rec.points[1]};
    if (rec.rightSlope.size() < 2) rec.rightSlope = {rec.points[size_t(n)], rec.points[size_t(n + 1)]};
    if (leftSkew || rightSkew) {
        SkewPieces(m, n, leftSkew, skewKind);
        return;
    }
    // Tested before the tunnel and road end cases, so a road that ends on a bridge gets the bridge
    // cap.
    if (rec.flags & _rmBridge) {
        BridgeEndCap(m, n);
    } else if (m == 1 && roadEnd && H >= 2 && (Record(2).flags & _rmTunnelCovers)) {
        TunnelEndWall(m, n);
    } else if (m == H && roadEnd && H >= 2 && (Record(H - 1).flags & _rmTunnelUncovers)) {
        // Record H - 2 exists only from three records on, hence the separate length test before it
        // is read.
        if (H >= 3 && (Record(H - 2).flags & _rmTunnelExposed))
            ExposedTunnelEndCap(m, n);
        else
            TunnelEndWall(m, n);
    } else if (roadEnd) {
        RoadEndCap(m, n);
    } else {
        RunBoundaryFaces(m, n, forward);
    }
}

// The outline runs along the road surface from left to right and returns along the bridge's points
// in descending order. With five entries in both bridge point arrays, count is 4 and points 4, 3
// and 2 are added after the surface.
void RoadChunkBuilder::BridgeEndCap(int32_t m, int32_t n) {
    const RoadModelType& rec = Record(m);
    const GLPointArray& P = rec.points;
    const SectionClass& section = *rec.section;
    const int32_t count = static_cast<int32_t>(section.bridgePoints.size()) - 1;
    TessellateType& polygon = AddPolygon(TriangleNormal(P[size_t(n)], P[size_t(n + 1)], P[0]));
    SetPolygonAppearance(uint32_t(count >= 1 ? section.bridgePoints[1].colour : 0), nullptr);
    polygon.points.assign(P.begin() + 1, P.begin() + n + 1);
    // The smaller of the two counts is used, so a record with fewer bridge points than its section
    // is not read past its end. The sizes are made signed before 1 is subtracted, so an empty
    // array gives -1 and the loop does not run.
    for (int32_t k = std::min(count, static_cast<int32_t>(rec.bridgePoints.size()) - 1); k >= 2; --k)
        polygon.points.push_back(rec.bridgePoints[size_t(k)]);
}

// Built like the bridge cap, but the return path goes down to tunnel point 1: with five entries in
// both arrays it adds points 4, 3, 2 and 1.
void RoadChunkBuilder::TunnelEndWall(int32_t m, int32_t n) {
    const RoadModelType& rec = Record(m);
    const bool single = rec.section->CarriagewayCount() == 1;
    const int32_t H = road_.ModelCount();
    // A ramp's end inside the tunnel opens into the road it joins.
    if (m == 1 && (road_.offRamp || (single && (rec.flags & _rmRampJoinsLeft)))) return;
    if (m == H && (road_.onRamp || (single && (rec.flags & _rmRampLeavesLeft)))) return;
    const GLPointArray& P = rec.points;
    TessellateType& polygon = AddPolygon(TriangleNormal(P[size_t(n)], P[size_t(n + 1)], P[0]));
    SetPolygonAppearance(SolidFaceColour, nullptr);
    polygon.points.assign(P.begin() + 1, P.begin() + n + 1);
    const int32_t count = static_cast<int32_t>(rec.section->tunnelPoints.size()) - 1;
    for (int32_t k = std::min(count, static_cast<int32_t>(rec.tunnelPoints.size()) - 1); k >= 1; --k)
        polygon.points.push_back(rec.tunnelPoints[size_t(k)]);
}

// The face stands at record H - 2, not at the record being capped, and takes that record's whole
// profile with both feet before the terrain line closes it below.
void RoadChunkBuilder::ExposedTunnelEndCap(int32_t m, int32_t n) {
    const int32_t r = road_.ModelCount() - 2;
    const RoadModelType& R = Record(r);
    const GLPointArray& P = R.points;
    // A record without a section has its point count worked out from the points themselves, less
    // the two feet.
    const int32_t nr = R.section ? R.section->PointCount() : static_cast<int32_t>(P.size()) - 2;
    // The terrain line starts at point n + 1 with the n of the capped record; a record with fewer
    // points has no such point.
    if (nr < 1 || P.size() < size_t(nr) + 2 || size_t(n) + 1 >= P.size()) {
        char text[200];
        std::snprintf(text, sizeof text, "Road %s: no tunnel end cap at record %d, point %d lies outside it",
                      road_.FriendlyName.c_str(), r, n + 1);
        DebugLog(text);
        return;
    }
    (void)m;
    TessellateType& polygon = AddPolygon(TriangleNormal(P[size_t(nr)], P[size_t(nr + 1)], P[0]));
    SetPolygonAppearance(SolidFaceColour, nullptr);
    polygon.points.assign(P.begin(), P.begin() + nr + 2);
    AppendTerrainBottom(P[size_t(n + 1)], P[0]);
}

// Closes the road's first or last record from the surface down to the terrain. A road end in a
// cutting is left open where a ramp meets another road.
void RoadChunkBuilder::RoadEndCap(int32_t m, int32_t n) {
    const int32_t H = road_.ModelCount();
    const RoadModelType& rec = Record(m);
    const GLPointArray& P = rec.points;
    const bool above = ProfileAboveFeet(P, n);
    if (!above && ((m == 1 && road_.offRamp) || (m == H && road_.onRamp))) return;
    // An intersection within the last two records before the end suppresses the cap there. The
    // length tests keep H - 1 and H - 2 at 1 or above.
    if (m == H && ((H >= 2 && (Record(H - 1).flags & _rmIntersection)) ||
                   (H >= 3 && (Record(H - 2).flags & _rmIntersection))))
        return;
    // The first record looks forward and the last one back. In a road of a single record min(2, H)
    // is 1, so the record is its own neighbour and no index leaves the range.
    const int32_t neighbour = m == 1 ? std::min(2, H) : m - 1;
    if (!above && ((rec.flags | Record(neighbour).flags) & RampFlags)) return;
    TessellateType& polygon = AddPolygon(TriangleNormal(P[size_t(n)], P[size_t(n + 1)], P[0]));
    SetPolygonAppearance(SolidFaceColour, nullptr);
    // The last point of the left slope and the first of the right slope are dropped, as they are
    // the edges already present as points 1 and n. With n = 3 and straight slopes the outline is
    // P0, then P1, P2, P3, then P4, with no point twice.
    polygon.points.assign(rec.leftSlope.begin(), rec.leftSlope.end() - 1);
    polygon.points.insert(polygon.points.end(), P.begin() + 1, P.begin() + n + 1);
    polygon.points.insert(polygon.points.end(), rec.rightSlope.begin() + 1, rec.rightSlope.end());
    AppendTerrainBottom(P[size_t(n + 1)], P[0]);
}

// Closes the step between two runs of one road. A tunnel next to the record takes over completely;
// otherwise a cutting gets side faces where the section changes, and then one face across the
// profile unless the neighbour has the same outline.
void RoadChunkBuilder::RunBoundaryFaces(int32_t m, int32_t n, bool forward) {
    const int32_t H = road_.ModelCount();
    const RoadModelType& rec = Record(m);
    const GLPointArray& P = rec.points;
    const ZvPointType normal = TriangleNormal(P[0], P[1], P[size_t(n + 1)]);
    // The record after m is asked first, so if tunnels lie on both sides only that one gets side
    // faces.
    if (m + 1 <= H && (Record(m + 1).flags & _rmTunnel)) {
        TunnelSideFaces(m, n, m + 1, false);
        return;
    }
    if (m - 1 >= 1 && (Record(m - 1).flags & _rmTunnel)) {
        TunnelSideFaces(m, n, m - 1, true);
        return;
    }
    const bool above = ProfileAboveFeet(P, n);
    // The flags of both neighbours are gathered as well, so a ramp that starts or ends one record
    // away also suppresses the faces in a cutting.
    RoadModelFlagsType near = rec.flags;
    if (m + 1 <= H) near |= Record(m + 1).flags;
    if (m - 1 >= 1) near |= Record(m - 1).flags;
    if (!above && (near & RampFlags)) return;
    ZV_ASSERT(P.size() == size_t(n) + 2, "a record whose points do not fit its section");
    // Comes before the returns below because the side faces are needed even if the face across the
    // profile turns out to be empty.
    if (!above && m + 1 <= H && (Record(m + 1).flags & _rmSectionStart)) SectionStepFaces(m, n);

    // Equal outlines would enclose no area. Looking forward, a bridge as the next record still
    // gets its face, since the ground ends there although the surface continues.
    if (forward && m + 1 <= H && LooselyEqual(P, Record(m + 1).points) && !(Record(m + 1).flags & _rmBridge))
        return;
    if (!forward && m - 1 >= 1 && LooselyEqual(P, Record(m - 1).points)) return;
    // On an embankment the face lies below the profile, in a cutting it is turned the other way,
    // so the normal is reversed.
    TessellateType& polygon = AddPolygon(above ? normal : Negated(normal));
    const SectionClass& section = *rec.section;
    if (above) {
        SetPolygonLook(section.leftBankingTexture, section.leftBankingColour, section.leftBankingScale);
    } else {
        SetPolygonLook(section.leftCuttingTexture, section.leftCuttingColour, section.leftCuttingScale);
        // In a cutting the lower edge is level, not traced along the terrain. With feet at heights
        // 10 and 12 and the lowest road point at 7, the outline starts at 7 below the left foot,
        // follows slopes and road, and ends at 7 below the right foot.
        ZvPointType foot = P[0];
        foot.y = LowestHeight(P, n);
        polygon.points.push_back(foot);
    }
    polygon.points.insert(polygon.points.end(), rec.leftSlope.begin(), rec.leftSlope.end() - 1);
    polygon.points.insert(polygon.points.end(), P.begin() + 1, P.begin() + n + 1);
    polygon.points.insert(polygon.points.end(), rec.rightSlope.begin() + 1, rec.rightSlope.end());
    if (above) {
        AppendTerrainBottom(P[size_t(n + 1)], P[0]);
    } else {
        ZvPointType foot = P[size_t(n + 1)];
        foot.y = LowestHeight(P, n);
        polygon.points.push_back(foot);
    }
    polygon.textureOrigin = P[0];
    polygon.textureForward = TextureForward(m);
}

// Joins the cutting slopes of record m to those of the next record where a new section moves them.
// Each side gets a four-cornered face only if its foot or edge has shifted by more than the
// tolerance.
void RoadChunkBuilder::SectionStepFaces(int32_t m, int32_t n) {
    const GLPointArray& P = Record(m).points;
    const GLPointArray& Q = Record(m + 1).points;
    // N is the index of the next record's right foot. The two sections may have different point
    // counts, so the right side is matched from the end: with n = 3 and eight points in Q, P[4]
    // pairs with Q[7] and P[3] with Q[6].
    const int32_t N = static_cast<int32_t>(Q.size()) - 1;
    if (N < 1) return;
    const SectionClass& section = *Record(m).section;
    if (!(LooselyEqual(P[0], Q[0]) && LooselyEqual(P[1], Q[1]))) {
        TessellateType& polygon = AddPolygon(TriangleNormal(P[1], P[0], Q[0]));
        SetPolygonLook(section.leftCuttingTexture, section.leftCuttingColour, section.leftCuttingScale);
        polygon.textureOrigin = P[0];
        polygon.points = {Q[0], Q[1], P[1], P[0]};
        polygon.textureForward = TextureForward(m);
    }
    if (!(LooselyEqual(P[size_t(n + 1)], Q[size_t(N)]) && LooselyEqual(P[size_t(n)], Q[size_t(N - 1)]))) {
        TessellateType& polygon = AddPolygon(TriangleNormal(Q[size_t(N)], P[size_t(n + 1)], P[size_t(n)]));
        SetPolygonLook(section.rightCuttingTexture, section.rightCuttingColour, section.rightCuttingScale);
        polygon.textureOrigin = P[0];
        polygon.points = {P[size_t(n + 1)], P[size_t(n)], Q[size_t(N - 1)], Q[size_t(N)]};
        polygon.textureForward = TextureForward(m);
    }
}

// Fills the gap between the slopes of record m and the outline of its tunnel neighbour o, one face
// for the left side and one for the right. The flag f says that the tunnel lies before m; it sets
// the texture direction, which is opposite on the two sides.
void RoadChunkBuilder::TunnelSideFaces(int32_t m, int32_t n, int32_t o, bool f) {
    const RoadModelType& rec = Record(m);
    if ((rec.flags & _rmTunnel) || m < 2 || m > road_.ModelCount() - 1) return;
    const GLPointArray& P = rec.points;
    const GLPointArray& O = Record(o).points;
    // The neighbour is read with the point count of m, up to index n + 1, so it needs at least as
    // many points.
    if (O.size() < size_t(n) + 2) {
        char text[200];
        std::snprintf(text, sizeof text, "Road %s: no tunnel side faces at record %d, record %d is too short",
                      road_.FriendlyName.c_str(), m, o);
        DebugLog(text);
        return;
    }
    const SectionClass& section = *rec.section;
    const ZvPointType normal = TriangleNormal(P[0], P[1], P[size_t(n + 1)]);
    const ZvPointType origin = rec.tunnelPoints.size() > 1 ? rec.tunnelPoints[1] : ZvPointType{};
    // Each side chooses for itself: a foot lower than its edge means banking, otherwise cutting.
    auto look = [&](bool banking) {
        SetPolygonLook(banking ? section.leftBankingTexture : section.leftCuttingTexture,
                       banking ? section.leftBankingColour : section.leftCuttingColour,
                       section.leftCuttingScale);
    };
    {
        TessellateType& polygon = AddPolygon(normal);
        look(P[0].y < P[1].y);
        polygon.textureOrigin = origin;
        // The loop goes up the slope from foot to edge, across to the neighbour's edge, down to
        // its foot, and back along the terrain to the start.
        polygon.points = rec.leftSlope;
        polygon.points.push_back(O[1]);
        polygon.points.push_back(O[0]);
        AppendTerrainBottom(O[0], P[0]);
        polygon.textureForward = f;
    }
    {
        TessellateType& polygon = AddPolygon(normal);
        look(P[size_t(n + 1)].y < P[size_t(n)].y);
        polygon.textureOrigin = origin;
        // The right side starts at the neighbour's foot instead, so the slope is entered at its
        // edge and left at its foot, and the terrain line leads back to the neighbour.
        polygon.points = {O[size_t(n + 1)], O[size_t(n)]};
        polygon.points.insert(polygon.points.end(), rec.rightSlope.begin(), rec.rightSlope.end());
        AppendTerrainBottom(P[size_t(n + 1)], O[size_t(n + 1)]);
        polygon.textureForward = !f;
    }
}

// Kind 1 builds both pieces, the sloped banking face and the upright wall; kind 2 only the banking
// face and kind 3 only the wall. The side decides which edge point is followed, 1 on the left and
// n on the right.
void RoadChunkBuilder::SkewPieces(int32_t m, int32_t n, bool left, int32_t kind) {
    const RoadModelType& rec = Record(m);
    const GLPointArray& P = rec.points;
    const int32_t e = left ? 1 : n;
    const int32_t s = state.skewStartRecord;
    // The wall spans from the record where the skew began to this one, so that start has to be
    // known and has to possess the same edge point.
    if (s < 1 || s > road_.ModelCount() || Record(s).points.size() <= size_t(e)) {
        char text[200];
        std::snprintf(text, sizeof text, "Road %s: no abutment at record %d, its skew has no start",
                      road_.FriendlyName.c_str(), m);
        DebugLog(text);
        return;
    }
    const SectionClass& section = *rec.section;
    const ZvPointType X = P[size_t(e)];
    const ZvPointType S = Record(s).points[size_t(e)];
    // G and GS are the terrain points straight below the two ends of the edge. They share x and z
    // with the points above them, so the wall stands upright.
    const ZvPointType G{X.x, float(TerrainHeightAt(X.x, X.z)), X.z, 1};
    const ZvPointType GS{S.x, float(TerrainHeightAt(S.x, S.z)), S.z, 1};
    if (kind == 1 || kind == 2) {
        const ZvPointType normal = left ? TriangleNormal(P[size_t(n + 1)], P[1], P[0])
                                        : TriangleNormal(P[0], P[1], P[size_t(n + 1)]);
        TessellateType& polygon = AddPolygon(normal);
        SetPolygonLook(section.leftBankingTexture, section.leftBankingColour, section.leftBankingScale);
        polygon.points = {G};
        const GLPointArray& slope = left ? rec.leftSlope : rec.rightSlope;
        polygon.points.insert(polygon.points.end(), slope.begin(), slope.end());
        polygon.textureOrigin = P[0];
        polygon.textureForward = TextureForward(m);
    }
    if (kind == 1 || kind == 3) {
        AddChunkQuad(m);
        SetQuadColourAndTexture(uint32_t(section.leftBankingColour), nullptr);
        QuadType& q = Quad();
        q.reachesGround = true;
        // The two sides list the same four corners in opposite order, and the normal is formed in
        // opposite order as well, so each wall faces away from its own side.
        if (left) {
            q.startNormal = TriangleNormal(G, X, S);
            q.corner1 = X;
            q.corner2 = S;
            q.corner3 = GS;
            q.corner4 = G;
        } else {
            q.startNormal = TriangleNormal(S, X, G);
            q.corner1 = G;
            q.corner2 = GS;
            q.corner3 = S;
            q.corner4 = X;
        }
        // The wall is flat, so one normal serves both ends.
        q.endNormal = q.startNormal;
    }
}
