// Stepped outer slopes, the linings of bridges and tunnels, and the portal faces where a tunnel
// enters the ground.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/helpers/ZvVector.h"
#include "platform/DebugLog.h"
#include "roads/RoadChunk.h"
#include "roads/RoadChunkBuilder.h"
#include "roads/RoadClass.h"
#include "roads/TerrainProbe.h"

namespace {

// Stands for a point that does not exist. It lives as long as the program, so StructurePoint can
// return a reference to it.
const SectionBitType NoStructurePoint{};

// Points count from 1, so k = 0 gives the empty point just as a number past the end or a missing
// section does.
const SectionBitType& StructurePoint(const SectionClass* section, bool bridge, int32_t k) {
    if (!section) return NoStructurePoint;
    const SectionBitArrayType& profile = bridge ? section->bridgePoints : section->tunnelPoints;
    if (k < 1 || size_t(k) >= profile.size()) return NoStructurePoint;
    return profile[size_t(k)];
}

} // namespace

// The outer index is the corner, from 0 for corner 1 to 3 for corner 4, and the inner one its two
// coordinates.
void RoadChunkBuilder::SetQuadTexCoords(const QuadTexCoordsType& c) {
    QuadType& quad = Quad();
    for (int k = 0; k < 2; ++k) {
        quad.texCoord1[k] = c[0][size_t(k)];
        quad.texCoord2[k] = c[1][size_t(k)];
        quad.texCoord3[k] = c[2][size_t(k)];
        quad.texCoord4[k] = c[3][size_t(k)];
    }
}

// Joins the slope outlines of two neighbouring stations with one quad per segment. The outlines
// are copied because padding changes them.
void RoadChunkBuilder::SweepBermSlope(bool left, const GLPointArray& nearOutline,
                                      const GLPointArray& farOutline) {
    GLPointArray near = nearOutline, far = farOutline;
    if (near.empty() || far.empty()) return;
    // The outline with fewer ledges gets zero-length segments at its terrain end.
    auto pad = [left](GLPointArray& outline, size_t count) {
        // Near with 2 points and far with 8 gives near six copies of its ground point, at the
        // front on the left and at the back on the right. The quads need both outlines equally
        // long.
        if (outline.size() >= count) return;
        const size_t missing = count - outline.size();
        if (left) {
            const ZvPointType end = outline.front();
            outline.insert(outline.begin(), missing, end);
        } else {
            const ZvPointType end = outline.back();
            outline.insert(outline.end(), missing, end);
        }
    };
    // At most one of the two calls adds points, as the shorter outline is brought up to the
    // longer.
    pad(near, far.size());
    pad(far, near.size());
    const int32_t p = state.record, g = state.column;
    const int32_t m = static_cast<int32_t>(near.size()) - 1;
    const SectionClass* section = Record(p).section;
    for (int32_t i = 1; i <= m; ++i) {
        AddChunkQuad(p);
        {
            QuadType& q = Quad();
            q.reachesGround = true;
            q.startNormal = state.columnNormals[size_t(g)];
            q.corner1 = near[size_t(i - 1)];
            q.corner2 = near[size_t(i)];
            q.corner3 = far[size_t(i)];
            q.corner4 = far[size_t(i - 1)];
        }
        SetColumnAppearance(p, g);
        const ZvPointType &f1 = far[size_t(i)], &f0 = far[size_t(i - 1)];
        const ZvPointType &n1 = near[size_t(i)], &n0 = near[size_t(i - 1)];
        // Outlines alternate between slope and ledge beginning with a slope, so odd segments are
        // slope and even ones are ledges.
        if (i % 2 == 1) {
            SetQuadTexCoords(ColumnTextureCoords(p, g, false, i == m, f1, f0, n1, n0));
            continue;
        }
        // An outline that ends with a berm has no point beyond it: the berm counts as level.
        const ZvPointType& beyond = i < m ? near[size_t(i + 1)] : n1;
        // A ledge is level and cannot tell bank from cut by itself, so its outer end is compared
        // with the point beyond its other end. On the left a lower outer point means a bank; on
        // the right the outline runs the other way and the test turns round.
        const bool banking = left ? n0.y < beyond.y : n0.y > beyond.y;
        TextureClass* texture =
            section ? (banking ? section->bermBankingTexture : section->bermCuttingTexture) : nullptr;
        QuadType& q = Quad();
        // Without a berm texture of its own the ledge keeps the one that SetColumnAppearance gave
        // it.
        if (texture && texture != noTexture_) q.texture = texture;
        // A ledge is shaded flat with its own normal, since the column's normal belongs to the
        // slope.
        q.startNormal = q.endNormal = TriangleNormal(q.corner1, q.corner2, q.corner3);
        SetQuadTexCoords(ColumnTextureCoords(p, g, true, false, f1, f0, n1, n0));
    }
}

// The texture runs on from the stretch before unless the section changes. For record 1 the
// comparison is with itself, so nothing is reset there.
void RoadChunkBuilder::SweepBridge(int32_t first, int32_t last) {
    if (Record(first).section != Record(std::max(1, first - 1)).section)
        std::fill(state.bridgePositions.begin(), state.bridgePositions.end(), 0.0);
    const SectionClass* section = Record(first).section;
    const int32_t nB = section ? static_cast<int32_t>(section->bridgePoints.size()) - 1 : 0;
    // Strip i lies between profile points i - 1 and i, so it starts at 2, and a profile with fewer
    // than two points gives no lining.
    for (int32_t i = 2; i <= nB; ++i)
        for (int32_t j = first; j < last; ++j)
            LiningQuad(true, i, j);
}

void RoadChunkBuilder::SweepTunnel(int32_t first, int32_t last) {
    // The lining's texture starts afresh where the tunnel enters the ground.
    if (Record(first).flags & _rmTunnelCovers)
        std::fill(state.tunnelPositions.begin(), state.tunnelPositions.end(), 0.0);
    const SectionClass* section = Record(first).section;
    const int32_t nT = section ? static_cast<int32_t>(section->tunnelPoints.size()) - 1 : 0;
    for (int32_t i = 2; i <= nT; ++i) {
        // Portals are built during the first strip's pass only, which gives one for each record
        // that needs it rather than one per strip.
        if (i == 2)
            for (int32_t j = first; j < last; ++j)
                if (PortalAt(j)) BuildPortal(j);
        for (int32_t j = first; j < last; ++j) {
            // With records exposed, covers, covered, uncovers, exposed, the second and third spans
            // are lined and the first and last are skipped.
            const RoadModelFlagsType here = Record(j).flags, next = Record(j + 1).flags;
            // Under open sky only the spans that reach into the covered part are lined.
            if (((here | next) & _rmTunnelExposed) && !(next & _rmTunnelUncovers) &&
                !(here & _rmTunnelCovers))
                continue;
            LiningQuad(false, i, j);
        }
    }
}

// Builds the quad of strip i between records j and j + 1. Both records need point i in their
// profiles; otherwise the quad is logged and left out.
void RoadChunkBuilder::LiningQuad(bool bridge, int32_t i, int32_t j) {
    const int32_t last = state.lastRecord;
    auto profile = [&](int32_t record) -> const GLPointArray& {
        return bridge ? Record(record).bridgePoints : Record(record).tunnelPoints;
    };
    auto fits = [&](int32_t record) { return size_t(i) < profile(record).size(); };
    if (!fits(j) || !fits(j + 1)) {
        char text[200];
        std::snprintf(text, sizeof text, "Road %s: %s profile missing at record %d, column %d",
                      road_.FriendlyName.c_str(), bridge ? "bridge" : "tunnel", j, i);
        DebugLog(text);
        return;
    }
    const GLPointArray &X0 = profile(j), &X1 = profile(j + 1);
    AddChunkQuad(j);
    // The strip takes its looks from point i - 1, the one it starts at.
    ApplyBitToQuad(StructurePoint(Record(state.firstRecord).section, bridge, i - 1));
    const ZvPointType normal = TriangleNormal(X1[size_t(i - 1)], X1[size_t(i)], X0[size_t(i)]);
    // Each strip has its own place and length in the state, and the sweeps set the places back to
    // zero where the texture starts afresh.
    double& position = (bridge ? state.bridgePositions : state.tunnelPositions)[size_t(i)];
    double& length = (bridge ? state.bridgeLengths : state.tunnelLengths)[size_t(i)];
    const QuadTexCoordsType c = BitTextureCoords(
        position, length, StructurePoint(Record(j).section, bridge, i - 1),
        VectorDistance(X0[size_t(i - 1)], X0[size_t(i)]), Record(j + 1).distance - Record(j).distance);
    QuadType& q = Quad();
    q.startNormal = normal;
    q.corner1 = X0[size_t(i)];
    q.corner2 = X0[size_t(i - 1)];
    q.corner3 = X1[size_t(i - 1)];
    q.corner4 = X1[size_t(i)];
    SetQuadTexCoords(c);
    // The quad's own normal serves where no further span follows. Otherwise the next span's normal
    // is used, worked out as that span does for its start, so the shading meets without a step.
    // With the last record 20, the span from 18 looks ahead and the one from 19 does not.
    q.endNormal = normal;
    if (j < last - 1 && fits(j + 2)) {
        const GLPointArray& X2 = profile(j + 2);
        q.endNormal = TriangleNormal(X2[size_t(i - 1)], X2[size_t(i)], X1[size_t(i)]);
    }
}

// Records where the cover begins or ends get a portal. So does a covered tunnel record followed by
// one that is no tunnel, unless it lies too near the end of the road.
bool RoadChunkBuilder::PortalAt(int32_t j) const {
    const RoadModelFlagsType flags = Record(j).flags;
    if (!(flags & _rmTunnel) || state.firstRecord == 2) return false;
    if (flags & (_rmTunnelCovers | _rmTunnelUncovers)) return true;
    return j + 2 < road_.ModelCount() && !(Record(j + 1).flags & _rmTunnel) && !(flags & _rmTunnelExposed);
}

// Makes the face around the tunnel's mouth as one polygon: along the lining, out to the right
// outer point, back over the terrain and down to the left outer point.
void RoadChunkBuilder::BuildPortal(int32_t j) {
    const RoadModelType& rec = Record(j);
    const GLPointArray& P = rec.points;
    const GLPointArray& TP = rec.tunnelPoints;
    const int32_t C = state.columnCount;
    // The record's tunnel profile holds the section's points from element 1 on.
    const int32_t nT = rec.section ? std::min(static_cast<int32_t>(rec.section->tunnelPoints.size()) - 1,
                                              static_cast<int32_t>(TP.size()) - 2)
                                   : 0;
    // Tested before AddPolygon, so a record that does not fit leaves no half-made polygon. At
    // least 2 for nT also makes sure that one lining point is copied below.
    if (!rec.section || size_t(C) >= P.size() || nT < 2) {
        char text[200];
        std::snprintf(text, sizeof text, "Road %s: no portal at record %d, its profile does not fit",
                      road_.FriendlyName.c_str(), j);
        DebugLog(text);
        return;
    }
    TessellateType& polygon = AddPolygon(TriangleNormal(P[0], P[1], P[size_t(C)]));
    // The whole face, right half included, takes the colour, texture and scale of the left
    // cutting.
    SetPolygonAppearance(uint32_t(rec.section->leftCuttingColour), rec.section->leftCuttingTexture);
    polygon.textureOrigin = TP[1];
    polygon.textureScale = rec.section->leftCuttingScale;
    // True when the tunnel goes on past this record, false when it ends here.
    polygon.textureForward = (Record(j + 1).flags & _rmTunnel) != 0;
    // The end of the range is left out: nT = 8 copies elements 1 to 7.
    polygon.points.assign(TP.begin() + 1, TP.begin() + nT);
    polygon.points.push_back(P[size_t(C)]);
    // Right to left, so that the outline goes round the face once.
    TraceTerrainBetween(P[size_t(C)], P[0], polygon.points);
    polygon.points.push_back(P[0]);
}
