// A carriageway column split into one strip per lane and line, with the road marks laid on them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "foundation/helpers/BlenderUtils.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "roads/RoadChunkBuilder.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h" // road marks become decals of the chunks

namespace {

// A copy, because the caller reverses and narrows the item widths and the section must keep its
// own.
LaneDetailsType CopyDetails(const SectionDetailType& source) {
    LaneDetailsType copy;
    CopySectionDetail(source, copy.details);
    copy.spans.assign(copy.details.itemWidths.size(), 0.0);
    return copy;
}

// Item texture and width lists as long as the item count asks (a short list reads as zeros).
void EnsureItems(LaneDetailsType& d, int32_t count) {
    const size_t size = size_t(std::max(count, 0)) + 1;
    if (d.details.itemWidths.size() < size) d.details.itemWidths.resize(size, 0.0);
    if (d.details.itemTextures.size() < size) d.details.itemTextures.resize(size, nullptr);
    d.spans.resize(size, 0.0);
}

// Stops at the end of a short list, and an upTo of 0 gives 0, which is the inner side of item 1.
double SumWidths(const SectionDetailType& d, int32_t upTo) {
    double sum = 0;
    for (int32_t i = 1; i <= upTo && size_t(i) < d.itemWidths.size(); ++i)
        sum += d.itemWidths[size_t(i)];
    return sum;
}

} // namespace

// Element 0 is the unused slot and stays put. The three lists are turned together, so an item
// keeps its own width, span and texture.
void RoadChunkBuilder::ReverseSectionDetail(LaneDetailsType& d) {
    auto reverse = [](auto& items) {
        if (items.size() > 1) std::reverse(items.begin() + 1, items.end());
    };
    reverse(d.details.itemWidths);
    reverse(d.spans);
    reverse(d.details.itemTextures);
}

// Adds item i to the running width without passing the limit. Odd items are lines and even ones
// lanes; a lane that does not fit first takes room from the line before it. With limit 10, running
// 9.2 and a previous line of 0.2, a lane of 0.9 stays whole and the line shrinks to 0.1, while a
// lane of 3.5 is cut to 1.0 and the line goes to 0.
void RoadChunkBuilder::ClampItemWidth(int32_t i, int32_t previous, int32_t last, LaneDetailsType& details,
                                      double& running, double limit) {
    std::vector<double>& w = details.details.itemWidths;
    const double before = w[size_t(i)];
    if (running + w[size_t(i)] > limit) {
        // A line just takes the room that is left. So does the item given as last, the first one
        // the caller visits, as it has no earlier inner item to take room from.
        if (i % 2 == 1 || i == last) {
            w[size_t(i)] = limit - running;
        } else {
            const double base = running - w[size_t(previous)];
            if (base + w[size_t(i)] > limit) {
                w[size_t(i)] = limit - base;
                w[size_t(previous)] = 0;
            } else {
                w[size_t(previous)] = limit - (base + w[size_t(i)]);
            }
        }
        // With the limit reached, a later line gets no width; a later lane can still take over
        // what the line before it had.
        running = limit;
    } else {
        running += w[size_t(i)];
    }
    // The share of a lane that was cut away, used as the texture coordinate where its strip
    // begins: 3.5 cut to 1.0 gives about 0.71, so the picture is cropped and not squeezed. A lane
    // that had no width gets 0, which avoids the division.
    if (i % 2 == 0) details.spans[size_t(i)] = before == 0 ? 0 : 1 - w[size_t(i)] / before;
}

void RoadChunkBuilder::SweepCarriageway(bool left) {
    const int32_t p = state.record, g = state.column;
    const RoadModelType& rec = Record(p);
    const SectionClass* section = rec.section;
    if (!section) return;
    const bool oneCarriageway = section->CarriagewayCount() == 1;
    // Whether to blend is read from the first record's flags, not this station's; even then a
    // station lacking either of its two sections is drawn from its plain section.
    const bool blended = (Record(state.firstRecord).flags & (_rmTransition | _rmDoubleSection)) != 0;
    if (!blended || !rec.fromSection || !rec.toSection) {
        LaneDetailsType D = CopyDetails(left ? section->leftDetails : section->rightDetails);
        if (drivesOnRight_ && oneCarriageway) ReverseSectionDetail(D);
        for (int32_t i = 1; i <= D.ItemCount(); ++i)
            D.spans[size_t(i)] = i % 2 == 1 ? D.details.itemWidths[size_t(i)] / 10 : 0;
        // The profile does not change along this piece, so the same details serve both ends.
        SweepLaneStrips(left, p, g, D, D);
        return;
    }
    LaneDetailsType F = CopyDetails(left ? rec.fromSection->leftDetails : rec.fromSection->rightDetails);
    LaneDetailsType T = CopyDetails(left ? rec.toSection->leftDetails : rec.toSection->rightDetails);
    // The side with more lanes lends textures and edge settings, because it has an item for each
    // strip drawn; with equal lanes F is taken.
    const LaneDetailsType& templ = T.details.lanes > F.details.lanes ? T : F;
    // Copied before F and T are reversed; copies taken after that would be turned twice when near
    // and far are reversed themselves.
    LaneDetailsType near = templ, far = templ;
    if (drivesOnRight_ && oneCarriageway) {
        ReverseSectionDetail(F);
        ReverseSectionDetail(T);
        ReverseSectionDetail(near);
        ReverseSectionDetail(far);
    }
    const int32_t nF = F.ItemCount(), nT = T.ItemCount();
    const int32_t count = std::max(nF, nT);
    if (count < 1) return;
    // The template is taken to hold count items; one that holds fewer gets zero-wide items added.
    EnsureItems(near, count);
    EnsureItems(far, count);
    std::fill(near.spans.begin(), near.spans.end(), 0.0);
    std::fill(far.spans.begin(), far.spans.end(), 0.0);
    const BlendType& bNear = left ? rec.leftBlend : rec.rightBlend;
    // The far edge uses the next station's blend, which is the one the following piece uses for
    // its near edge. Record p + 1 must exist.
    const BlendType& bFar = left ? Record(p + 1).leftBlend : Record(p + 1).rightBlend;
    const std::vector<double>& fw = F.details.itemWidths;
    const std::vector<double>& tw = T.details.itemWidths;
    std::vector<double>& nw = near.details.itemWidths;
    std::vector<double>& rw = far.details.itemWidths;
    auto fItem = [&](int32_t k) { return k >= 0 && size_t(k) < fw.size() ? fw[size_t(k)] : 0.0; };
    auto tItem = [&](int32_t k) { return k >= 0 && size_t(k) < tw.size() ? tw[size_t(k)] : 0.0; };
    // The two outermost items are blended before the inner ones, as their widths fix how much room
    // the inner items share.
    nw[size_t(count)] = BlendValues(bNear, true, fItem(nF), tItem(nT));
    rw[size_t(count)] = BlendValues(bFar, true, fItem(nF), tItem(nT));
    nw[1] = BlendValues(bNear, true, fItem(1), tItem(1));
    rw[1] = BlendValues(bFar, true, fItem(1), tItem(1));
    near.details.width = -BlendValues(bNear, true, -F.details.width, -T.details.width);
    far.details.width = BlendValues(bFar, true, F.details.width, T.details.width);
    // The running width starts with the last item and the limit leaves out item 1, so both outer
    // items have their room reserved whichever way the inner items are walked.
    double runNear = nw[size_t(count)], runFar = rw[size_t(count)];
    const double limNear = near.details.width - nw[1], limFar = far.details.width - rw[1];
    // An inner item found in both profiles is blended. One that F has run out of takes T's full
    // width at both edges, and the other way round; ClampItemWidth then cuts it to the room left,
    // which makes an added lane open up gradually.
    auto blendItem = [&](int32_t i, int32_t k, int32_t j, bool fromT, bool fromF) {
        if (fromT) {
            nw[size_t(i)] = rw[size_t(i)] = tItem(j);
        } else if (fromF) {
            nw[size_t(i)] = rw[size_t(i)] = fItem(k);
        } else {
            nw[size_t(i)] = BlendValues(bNear, true, fItem(k), tItem(j));
            rw[size_t(i)] = BlendValues(bFar, true, fItem(k), tItem(j));
        }
    };
    // Merging right pairs the items from the low end, so the surplus falls on the high ones. From
    // 5 to 7 items, items 5 and 6 have no partner in F and come from T.
    if (rec.flags & _rmMergeRight) {
        for (int32_t i = 2, k = 2, j = 2; i < count; ++i, ++k, ++j) {
            const bool fromT = k > nF - 1;
            blendItem(i, k, j, fromT, !fromT && j > nT - 1);
            ClampItemWidth(i, i - 1, 2, near, runNear, limNear);
            ClampItemWidth(i, i - 1, 2, far, runFar, limFar);
        }
    } else {
        // Paired from the high end down, so the surplus falls on the low items: from 5 to 7 items,
        // item 6 pairs with F's item 4, and items 3 and 2 come from T.
        for (int32_t i = count - 1, k = nF - 1, j = nT - 1; i >= 2; --i, --k, --j) {
            const bool fromT = k < 2;
            blendItem(i, k, j, fromT, !fromT && j < 2);
            ClampItemWidth(i, i + 1, count - 1, near, runNear, limNear);
            ClampItemWidth(i, i + 1, count - 1, far, runFar, limFar);
        }
    }
    // Done after the clamping, which may still narrow a line when the lane after it is handled.
    // Lane spans were already set by ClampItemWidth.
    for (int32_t i = 1; i <= count; i += 2) {
        near.spans[size_t(i)] = nw[size_t(i)] / 10;
        far.spans[size_t(i)] = rw[size_t(i)] / 10;
    }
    auto check = [&](const LaneDetailsType& d, const char* name) {
        const float miss = float(std::fabs(SumWidths(d.details, count) - d.details.width));
        // The item widths should add up to the carriageway width. A miss above 0.01 is logged and
        // the strips are drawn all the same.
        if (miss > 0.01f) {
            char text[96];
            std::snprintf(text, sizeof text, "width check returned %.8f for %s", double(miss), name);
            DebugLog(text);
        }
    };
    check(near, "details3");
    check(far, "details4");
    SweepLaneStrips(left, p, g, far, near);
}

void RoadChunkBuilder::SweepLaneStrips(bool left, int32_t p, int32_t g, const LaneDetailsType& far,
                                       const LaneDetailsType& near) {
    const RoadModelType& rec = Record(p);
    const RoadModelType& next = Record(p + 1);
    // Points g - 1 and g bound the column, so g must be at least 1 and both stations must have
    // that many points.
    const ZvPointType NL0 = rec.points[size_t(g - 1)], NR0 = rec.points[size_t(g)];
    const ZvPointType FL0 = next.points[size_t(g - 1)], FR0 = next.points[size_t(g)];
    const int32_t n = near.ItemCount();
    // Both ends are indexed with near's item count, so a far end with fewer items draws nothing.
    if (n < 1 || far.ItemCount() < n) return;
    const SectionBitType& point = ProfilePoint(p, g - 1);
    double L = point.useScale ? point.scale : 10.0;
    // Keeps a zero, tiny or negative scale from becoming the divisor below.
    if (L <= 0.001) L = 10.0;
    const double x = rec.distance / L;
    // Whole repeats are dropped so that the coordinates stay small far along the road. At distance
    // 1234 with length 10, t0 is 0.4 and a station 5 further on gets t1 = 0.9, where the next
    // piece starts.
    double t0 = x - std::trunc(x);
    double t1 = t0 + (next.distance - rec.distance) / L;
    int32_t last = n;
    if (!left) {
        t0 = -t0;
        t1 = -t1;
        last = 1;
    }
    if (drivesOnRight_) {
        t0 = -t0;
        t1 = -t1;
    }
    // strip_ keeps pointers to the caller's local details, so it may be used only while this sweep
    // runs. The left corners start on the column's left edge and move across strip by strip.
    strip_ = StripType{left, p, g, &near, &far, NL0, NL0, FL0, FL0, t0, t1};
    double runNear = 0, runFar = 0;
    const std::vector<double>& nw = near.details.itemWidths;
    const std::vector<double>& fw = far.details.itemWidths;
    for (int32_t i = 0; i < n; ++i) {
        // Items count outwards from the road's middle, so the right carriageway is walked from n
        // down to 1 when the left one goes from 1 up to n. Either way the strips run from point g
        // - 1 to point g.
        const int32_t A = left ? i + 1 : n - i;
        // An item with width at just one end is kept and tapers to a point.
        if (nw[size_t(A)] == 0 && fw[size_t(A)] == 0) continue;
        // The final strip ends on the column's own corners, so rounding in the summed widths
        // leaves no gap to the next column.
        if (A == last) {
            strip_.NR = NR0;
            strip_.FR = FR0;
        } else {
            runNear += nw[size_t(A)];
            strip_.NR = InterpolateGLPoint(NL0, NR0, runNear, near.details.width);
            runFar += fw[size_t(A)];
            strip_.FR = InterpolateGLPoint(FL0, FR0, runFar, far.details.width);
        }
        AddChunkQuad(p);
        Quad().leftCarriageway = left;
        TextureClass* texture =
            size_t(A) < near.details.itemTextures.size() ? near.details.itemTextures[size_t(A)] : nullptr;
        ApplyBitWithTexture(point, texture);
        // Items 1, 2, 3, 4, 5 become -1, 1, -2, 2, -3.
        Quad().lane = A % 2 == 0 ? A / 2 : -(A / 2 + 1);
        const double sn = near.spans[size_t(A)], sf = far.spans[size_t(A)];
        // An outer line whose texture is not centred is laid against the texture's edge at 0.
        // Other lines are taken from the middle, so a span of 0.02 gives 0.49 to 0.51, and a lane
        // runs from its cut share to 1.
        if (A == 1 && !near.details.centerLeftEdge)
            SetLaneStripQuad(A, float(sn), 0, 0, float(sf));
        else if (A == n && !near.details.centerRightEdge)
            SetLaneStripQuad(A, 0, float(sn), float(sf), 0);
        else if (A % 2 == 1)
            SetLaneStripQuad(A, float(0.5 - sn / 2), float(0.5 + sn / 2), float(0.5 + sf / 2),
                             float(0.5 - sf / 2));
        else
            SetLaneStripQuad(A, float(sn), 1, 1, float(sf));
        // The next strip starts on exactly the points where this one ended, so neighbours share an
        // edge.
        strip_.NL = strip_.NR;
        strip_.FL = strip_.FR;
    }
}

void RoadChunkBuilder::SetLaneStripQuad(int32_t item, float sNL, float sNR, float sFR, float sFL) {
    QuadType& q = Quad();
    q.corner1 = strip_.NL;
    q.corner2 = strip_.NR;
    q.corner3 = strip_.FR;
    q.corner4 = strip_.FL;
    q.startNormal = state.columnNormals[size_t(strip_.g)];
    // The callers give coordinates in item order. On the right carriageway items are walked
    // backwards, so the item's left side lies on the quad's right and the pairs change places.
    if (!strip_.left) {
        std::swap(sNL, sNR);
        std::swap(sFR, sFL);
    }
    const float t0 = float(strip_.t0), t1 = float(strip_.t1);
    q.texCoord1[0] = sNL;
    q.texCoord1[1] = t0;
    q.texCoord2[0] = sNR;
    q.texCoord2[1] = t0;
    q.texCoord3[0] = sFR;
    q.texCoord3[1] = t1;
    q.texCoord4[0] = sFL;
    q.texCoord4[1] = t1;
    AddRoadMarkDecals(item, sNL, sNR, sFR, sFL);
}

// Lays on the current strip a decal for each mark of this road that reaches it. A mark in a lane
// fits one strip; a mark over the carriageway is built from slices, one per strip, whose
// coordinates continue each other.
void RoadChunkBuilder::AddRoadMarkDecals(int32_t A, float sNL, float sNR, float sFR, float sFL) {
    if (!CurrentProject) return;
    const LaneDetailsType& near = *strip_.near;
    const LaneDetailsType& far = *strip_.far;
    const double dNear = Record(strip_.p).distance, dFar = Record(strip_.p + 1).distance;
    const DBObjectArray& marks = CurrentProject->roadMarks;
    for (size_t i = 1; i < marks.size(); ++i) {
        const auto* mark = ZvAs<MarkClass>(marks[i]);
        // Without a picture the decal would be an opaque box on the lane.
        if (!mark || mark->AttachedCurve != &road_ || !mark->Texture) continue;
        // Lane l is item 2l, so a mark in lane 2 is taken up on item 4 alone.
        if (mark->inLane && (A % 2 == 1 || mark->lane != A / 2)) continue;
        // Placement 0 belongs to the left carriageway and 1 to the right; a mark with another
        // value is not drawn.
        if (mark->placement == 0 ? !strip_.left : mark->placement == 1 ? strip_.left : true) continue;
        const double nearItem = near.details.itemWidths[size_t(A)];
        double L = mark->length;
        if (mark->isSquare) L = mark->inLane ? nearItem : near.details.width;
        // The reach is one mark length beyond both stations: with stations at 100 and 110 and a
        // length of 4, marks from 96 to 114 are taken.
        if (dNear - L > mark->Distance || dFar + L < mark->Distance) continue;
        RoadChunkClass& chunk = Chunk();
        chunk.decals.emplace_back();
        // Kept as an index, because the decal list can move in memory as it grows. The reference d
        // below is good until the next decal is added.
        state.lastDecal = static_cast<int32_t>(chunk.decals.size()) - 1;
        QuadType& d = chunk.decals.back();
        d.markIndex = static_cast<int32_t>(i);
        d.texture = mark->Texture;
        d.startNormal = state.columnNormals[size_t(strip_.g)];
        d.corner1 = strip_.NL;
        d.corner2 = strip_.NR;
        d.corner3 = strip_.FR;
        d.corner4 = strip_.FL;
        double s[4];
        if (mark->inLane) {
            s[0] = sNL;
            s[1] = sNR;
            s[2] = sFR;
            s[3] = sFL;
        } else {
            auto share = [](double part, double whole) { return whole != 0 ? part / whole : 0.0; };
            // The strip's place within the whole carriageway: in a width of 10, an item 4 wide
            // that starts at 3 gets 0.3 to 0.7.
            s[0] = share(SumWidths(near.details, A - 1), near.details.width);
            s[1] = share(SumWidths(near.details, A), near.details.width);
            s[2] = share(SumWidths(far.details, A), far.details.width);
            s[3] = share(SumWidths(far.details, A - 1), far.details.width);
        }
        // The sideways offset is a length, turned here into a share of the width that the mark's
        // picture covers.
        double o = 0;
        if (L != 0) {
            if (mark->inLane)
                o = nearItem != 0 ? mark->offset / nearItem : 0;
            else
                o = near.details.width != 0 ? mark->offset / near.details.width : 0;
        }
        for (double& v : s)
            v -= o;
        // Counted in mark lengths from the mark's position. A mark at 105 of length 4 gets -1.25
        // at station 100 and 1.25 at station 110.
        double tn = L != 0 ? (dNear - mark->Distance) / L : 0;
        double tf = L != 0 ? (dFar - mark->Distance) / L : 0;
        if (drivesOnRight_) {
            for (double& v : s)
                v = 1 - v;
            tn = 1 - tn;
            tf = 1 - tf;
        }
        if (mark->placement == 1) {
            // In-lane coordinates were already swapped for the right carriageway by
            // SetLaneStripQuad. Those worked out from the width sums are still in item order and
            // are swapped here.
            if (!mark->inLane) {
                std::swap(s[0], s[1]);
                std::swap(s[2], s[3]);
            }
            // With driving on the right this undoes the turn made above, so the picture's
            // lengthwise direction is back as first worked out.
            tn = 1 - tn;
            tf = 1 - tf;
        }
        d.texCoord1[0] = float(s[0]);
        d.texCoord1[1] = float(tn);
        d.texCoord2[0] = float(s[1]);
        d.texCoord2[1] = float(tn);
        d.texCoord3[0] = float(s[2]);
        d.texCoord3[1] = float(tf);
        d.texCoord4[0] = float(s[3]);
        d.texCoord4[1] = float(tf);
    }
}
