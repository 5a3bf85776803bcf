// Cutting a road's stations into chunks and sweeping the cross-section columns between them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "foundation/helpers/ZvVector.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "roads/RoadChunkBuilder.h"
#include "roads/RoadClass.h"

namespace {

// Handed out by reference for columns without a profile point, so it has to outlive the call. Its
// designation of 0 keeps such a column out of the carriageway branch in Step.
const SectionBitType NoProfilePoint{};

int32_t ProfileSize(const SectionClass* section) {
    if (!section) return 0;
    return std::max({section->PointCount(), static_cast<int32_t>(section->bridgePoints.size()) - 1,
                     static_cast<int32_t>(section->tunnelPoints.size()) - 1});
}

// Compares exactly, because it looks for an end normal that was never written, not for a short
// one.
bool Zero(const ZvPointType& p) {
    return p.x == 0 && p.y == 0 && p.z == 0;
}

} // namespace

void RoadClass::BuildChunks() {
    RoadChunkBuilder(*this).Build();
}

RoadChunkBuilder::RoadChunkBuilder(RoadClass& road) : road_(road), models_(road.models) {
    drivesOnRight_ = road.DrivesOnRight();
    noTexture_ = ProjectClass::NoTextureIfMade();
}

RoadChunkClass& RoadChunkBuilder::Chunk() {
    return *road_.chunks[size_t(state.chunk)];
}

QuadType& RoadChunkBuilder::Quad() {
    return Chunk().quads[size_t(state.quad)];
}

const SectionBitType& RoadChunkBuilder::ProfilePoint(int32_t p, int32_t k) const {
    const SectionClass* section = Record(p).section;
    if (!section || k < 0 || k > section->PointCount()) return NoProfilePoint;
    return section->points[size_t(k)];
}

// Where a run ends in differing flags, the station returned closes one chunk and opens the next.
// The fallback can lie past the end of the list (8 stations, first 1: 21), so Build clamps it.
int32_t RoadChunkBuilder::FindRunEnd(const RoadModelArrayType& models, int32_t first) {
    const int32_t highest = static_cast<int32_t>(models.size()) - 1;
    for (int32_t i = first + 1; i <= highest; ++i)
        if (models[size_t(i)].flags != models[size_t(first)].flags) return i;
    return first + 20;
}

void RoadChunkBuilder::AddChunkQuad(int32_t record) {
    RoadChunkClass& chunk = Chunk();
    chunk.quads.emplace_back();
    chunk.quads.back().modelIndex = record;
    state.quad = static_cast<int32_t>(chunk.quads.size()) - 1;
}

void RoadChunkBuilder::Build() {
    const int32_t H = road_.ModelCount();
    if (H < 1) return;
    road_.chunks.clear();
    road_.chunks.resize(1);

    // Sized for the largest profile of the project and of the stations (double sections carry
    // sections of their own), so that no column of any chunk falls outside.
    int32_t K = 0;
    if (CurrentProject)
        for (const auto& section : CurrentProject->sectionList)
            K = std::max(K, ProfileSize(section.get()));
    for (int32_t i = 1; i <= H; ++i)
        K = std::max({K, ProfileSize(Record(i).section), static_cast<int32_t>(Record(i).points.size()) - 2});
    // Columns run from 1 to points + 1 and slot 0 is spare: a largest profile of 5 points needs
    // indices 0 to 6, hence 7 elements.
    const size_t size = size_t(K) + 2;
    state = ChunkBuildStateType{};
    state.columnNormals.assign(size, ZvPointType{});
    state.columnPositions.assign(size, 0.0);
    state.columnLengths.assign(size, 10.0);
    state.columnLengths[0] = 0;
    state.bridgePositions.assign(size, 0.0);
    state.bridgeLengths.assign(size, 0.0);
    state.tunnelPositions.assign(size, 0.0);
    state.tunnelLengths.assign(size, 0.0);

    // Among the stations at distance 0, the last one flagged _rmIntersection wins; the loop below
    // then steps past it and past the flagged stations that follow, so no chunk starts on one.
    int32_t first = 1;
    for (int32_t i = 1; i <= H && Record(i).distance == 0; ++i)
        if (Record(i).flags & _rmIntersection) first = i;
    while (first < H) {
        while (first < H && (Record(first).flags & _rmIntersection))
            ++first;
        if (first >= H) break;
        int32_t last = std::min(FindRunEnd(models_, first), H);
        // Up to 24 spans stay one chunk; longer runs are cut after 20. Stations 1 to 26 give 1 to
        // 21 and 21 to 26, so a cut here leaves at least five spans rather than a sliver.
        if (first + 24 < last) last = first + 20;
        const SectionClass* section = Record(first).section;
        const int32_t n =
            section ? section->PointCount() : static_cast<int32_t>(Record(first).points.size()) - 2;
        state.columnCount = std::max(n + 1, 0);
        state.firstRecord = first;
        state.lastRecord = last;
        // Column by column, each followed along the stations, so that the quads of one strip lie
        // together. Column 1 at the first station has to come first, since that step opens the
        // chunk the others fill.
        for (int32_t g = 1; g <= state.columnCount; ++g)
            for (int32_t p = first; p < last; ++p) {
                state.column = g;
                state.record = p;
                Step(g, p);
            }
        first = last;
    }
    if (CurrentProject) CurrentProject->roadsRebuildPending = false;
    FinishChunks();
}

// Uses the triangle on the wider end of the span, because the other end may have shrunk to a
// point: with a equal to b the triangle a, b, d has no area and gives no direction.
ZvPointType RoadChunkBuilder::SpanNormal(int32_t p, int32_t g) const {
    const GLPointArray& near = Record(p).points;
    const GLPointArray& far = Record(p + 1).points;
    const ZvPointType &a = near[size_t(g - 1)], &b = near[size_t(g)];
    const ZvPointType &c = far[size_t(g - 1)], &d = far[size_t(g)];
    if (VectorDistance(d, c) > VectorDistance(b, a)) return TriangleNormal(b, d, c);
    return TriangleNormal(a, b, d);
}

// Handles one column between stations p and p + 1. The order of the early returns matters: caps
// and linings are still needed where the column's own quad is dropped, so they come before the
// tests that drop it.
void RoadChunkBuilder::Step(int32_t g, int32_t p) {
    const int32_t first = state.firstRecord, last = state.lastRecord;
    const RoadModelType& rec = Record(p);
    const RoadModelType& next = Record(p + 1);
    const RoadModelFlagsType flags = rec.flags;
    if (p == first && g == 1) {
        road_.chunks.push_back(std::make_unique<RoadChunkClass>(&road_));
        state.chunk = static_cast<int32_t>(road_.chunks.size()) - 1;
        RoadChunkClass& chunk = Chunk();
        chunk.road = &road_;
        chunk.firstModel = first;
        chunk.lastModel = last;
        chunk.startPoint = road_.PointAtDistance(Record(first).distance);
        chunk.endPoint = road_.PointAtDistance(Record(last).distance);
        chunk.decals.assign(1, QuadType{});
        state.firstDecal = 1;
        state.lastDecal = 0;
    }
    const int32_t H = road_.ModelCount();
    if (g == 1 && p == 1) BuildCaps(1, true, true, false, false, 0);
    if (g == 1 && p == H - 1) BuildCaps(H, true, false, false, false, 0);
    if (flags & (_rmSkewedBridgeStart | _rmSkewEndBegins)) state.skewStartRecord = p;
    if (g == 1 && (flags & _rmBridge)) {
        // The 1-based position in this table is the skew kind passed on, so the order matters; the
        // other calls pass 0.
        const RoadModelFlagsType kinds[] = {_rmSkewStartDone, _rmSkewEndBegins, _rmBridgeEnd};
        for (int32_t k = 1; k <= 3; ++k) {
            if (!(flags & kinds[k - 1])) continue;
            if (flags & _rmSkewNegativeEdge) BuildCaps(p, false, true, true, false, k);
            if (flags & _rmSkewPositiveEdge) BuildCaps(p, false, true, false, true, k);
        }
    }
    if ((flags & (_rmRunStart | _rmRunEnd)) && g == 1 && p < H - 1) {
        BuildCaps(p, false, true, false, false, 0);
        BuildCaps(p + 1, false, false, false, false, 0);
    }
    // The span after a run end carries no swept surface. The faces at its ends are added above, so
    // this return has to stay below them.
    if (flags & _rmRunEnd) return;
    if (p == first && g == 1) {
        if (flags & _rmBridge) SweepBridge(first, last);
        if (flags & _rmTunnel) SweepTunnel(first, last);
    }
    if (flags & _rmBridge) {
        if (g == 1 && !(flags & _rmSkewNegative)) return;
        if (g == state.columnCount && !(flags & _rmSkewPositive)) return;
    }
    if ((flags & _rmTunnel) && (g == 1 || g == state.columnCount) &&
        !((flags & _rmTunnelExposed) && (next.flags & _rmTunnelExposed)))
        return;
    // A quad needs point g at both stations; with differing counts the columns do not match, so
    // the span is logged and left out.
    if (rec.points.size() != next.points.size()) {
        char text[256];
        std::snprintf(text, sizeof text, "Road section mismatch (Road %s; position{%0.2f}; index[%d/%d])",
                      road_.FriendlyName.c_str(), rec.distance, p, last);
        DebugLog(text);
        return;
    }
    // A station whose profile has fewer points than the chunk's first has no such column.
    if (size_t(g) >= rec.points.size()) return;
    // Two stations at one distance enclose no length to take a normal from, so the column keeps
    // its previous one.
    if (rec.distance != next.distance) state.columnNormals[size_t(g)] = SpanNormal(p, g);

    const int32_t quadsBefore = static_cast<int32_t>(Chunk().quads.size()) - 1;
    const SectionBitType& point = ProfilePoint(p, g - 1);
    const bool berms =
        rec.section && (rec.section->useBermBanking || rec.section->useBermCutting) && !(flags & _rmTunnel);
    if (point.designation == 1 && g < state.columnCount) {
        SweepCarriageway(point.left);
    } else if (berms && g == 1) {
        SweepBermSlope(true, rec.leftSlope, next.leftSlope);
    } else if (berms && g == state.columnCount) {
        SweepBermSlope(false, rec.rightSlope, next.rightSlope);
    } else {
        AddChunkQuad(p);
        QuadType& q = Quad();
        q.reachesGround = g == 1 || g == state.columnCount;
        q.startNormal = state.columnNormals[size_t(g)];
        q.corner1 = rec.points[size_t(g - 1)];
        q.corner2 = rec.points[size_t(g)];
        q.corner3 = next.points[size_t(g)];
        q.corner4 = next.points[size_t(g - 1)];
        // The corners must be set by now, since ApplyBitToQuad may measure the width from them.
        // This call must also precede the texture coordinates, which read the column length and
        // slope angle it stores.
        SetColumnAppearance(p, g);
        SetQuadTexCoords(ColumnTextureCoords(p, g, false, true, q.corner3, q.corner4, q.corner2, q.corner1));
    }

    // The end normal is the next span's normal, which that span takes as its start normal, so the
    // two agree at the joint. At the chunk's last span, or where the next span has no length or
    // another point count, the span's own normal stays.
    if (p < last - 1 && next.distance != Record(p + 2).distance &&
        Record(p + 2).points.size() == next.points.size())
        state.columnNormals[size_t(g)] = SpanNormal(p + 1, g);
    RoadChunkClass& chunk = Chunk();
    for (size_t i = size_t(quadsBefore) + 1; i < chunk.quads.size(); ++i)
        if (Zero(chunk.quads[i].endNormal)) chunk.quads[i].endNormal = state.columnNormals[size_t(g)];
    for (int32_t i = state.firstDecal; i <= state.lastDecal; ++i)
        chunk.decals[size_t(i)].endNormal = state.columnNormals[size_t(g)];
    // Empties the range: after decals 3 and 4 it becomes 5 to 4, until new decals move lastDecal
    // on.
    state.firstDecal = state.lastDecal + 1;
}

void RoadChunkBuilder::FinishChunks() {
    for (size_t c = 1; c < road_.chunks.size(); ++c) {
        RoadChunkClass& chunk = *road_.chunks[c];
        for (size_t i = 1; i < chunk.quads.size(); ++i) {
            QuadType& q = chunk.quads[i];
            q.edgeLength = VectorDistance(q.corner1, q.corner4);
            q.edgeWidth = VectorDistance(q.corner1, q.corner2);
        }
        chunk.UpdateBoundsFromGeometry();
    }
}
