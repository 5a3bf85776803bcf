// The make pipeline of an intersection: sampled road edges, trimmed where roads end inside, traced into
// contours level by level, tested, and only then turned into drive paths.
#include <cmath>
#include <exception>
#include <string>

#include "foundation/helpers/ZvVector.h"
#include "intersections/IntersectionBase.h"
#include "intersections/IntersectionMakeLog.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainHeight.h"
#include "view/controls/ZvProgressState.h"

namespace intersection_make {

// Moves records that lie before x onto x instead of removing them, so indexes and list size stay
// as they were. With x = 8, distances 0, 5, 10, 15 become 8, 8, 10, 15, still in ascending order.
// The point is worked out again from the part, so it matches the new distance.
void ClampStart(TIntersectionPointsForOneCurve& list, const IntersectionRoadClass& part, uint8_t side,
                int level, double x) {
    for (size_t t = 1; t < list.size(); ++t)
        if (list[t].Distance < x) {
            list[t].Distance = x;
            list[t].Point = EdgePointAt(part, side, level, x);
        }
}

// The mirror of ClampStart: with x = 8, distances 0, 5, 10, 15 become 0, 5, 8, 8.
void ClampEnd(TIntersectionPointsForOneCurve& list, const IntersectionRoadClass& part, uint8_t side,
              int level, double x) {
    for (size_t t = 1; t < list.size(); ++t)
        if (list[t].Distance > x) {
            list[t].Distance = x;
            list[t].Point = EdgePointAt(part, side, level, x);
        }
}

// Trims part i's three lists where it meets the median line M of another part.
void Trim(IntersectionPointsListsType& lists, IntersectionMakeLogClass* log, int level, int32_t i,
          const IntersectionRoadClass& part, double d, const TIntersectionPointsForOneCurve& M,
          bool atStart) {
    const char* end = atStart ? "start" : "end";
    // List 1 is cut at level 1 and left alone at the later levels. The cut lies 1 beyond the
    // crossing, so a crossing at 30 near the start clamps to 29 and the shortened line still
    // reaches across M.
    if (level == 1) {
        if (atStart)
            ClampStart(lists[1][size_t(i)], part, 1, 0, d - 1);
        else
            ClampEnd(lists[1][size_t(i)], part, 1, 0, d + 1);
    }
    // The side edges meet M at stations of their own, not at d, so each needs its own crossing. An
    // edge may stop short of M where roads meet at a slant, hence the extension by 200 before the
    // search.
    for (uint8_t side : {uint8_t(0), uint8_t(2)}) {
        TIntersectionPointsForOneCurve& edge = lists[side][size_t(i)];
        if (atStart)
            IntersectionBaseClass::ExtendStart(edge, 200);
        else
            IntersectionBaseClass::ExtendEnd(edge, 200);
        if (auto dl = FirstCrossing(edge, M)) {
            if (atStart)
                ClampStart(edge, part, side, level, *dl - 1);
            else
                ClampEnd(edge, part, side, level, *dl + 1);
        } else if (log) {
            // The edge keeps its extension in this case, and without a log the miss goes
            // unreported.
            log->AddFault(rcInvalidIntersection, part.Road,
                          std::string("Troubles trimming ") + (side == 0 ? "left" : "right") + " curve at " +
                              end + " of road: found no crossings");
        }
    }
}

// Moves the end record of a list outward along the direction from the nearest record at least 1 m away.
void Extend(TIntersectionPointsForOneCurve& list, double x, bool atStart) {
    if (list.size() < 2) return;
    IntersectionPointType& end = atStart ? list[1] : list.back();
    // One extension per end: an edge trimmed against several other parts would otherwise grow by x
    // each time.
    if (end.Extended) return;
    const IntersectionPointType* from = nullptr;
    if (atStart) {
        // Nearer records are passed over because a very short step, or a zero one between
        // coinciding points, gives no dependable direction.
        for (size_t k = 2; k < list.size() && !from; ++k)
            if (VectorDistance(list[k].Point, end.Point) >= 1.0) from = &list[k];
    } else {
        // The test lowers k before the body runs, so a list of size 5 is searched at 3, 2, 1,
        // leaving out the end record itself and slot 0.
        for (size_t k = list.size() - 1; k-- > 1 && !from;)
            if (VectorDistance(list[k].Point, end.Point) >= 1.0) from = &list[k];
    }
    // Every point within 1 m of the end gives no direction: the list stays as it is.
    if (!from) return;
    const TPoint2D dir =
        VectorNormalise2D(TPoint2D{double(end.Point.x) - from->Point.x, double(end.Point.z) - from->Point.z});
    end.Point.x = float(end.Point.x + x * dir.x);
    end.Point.z = float(end.Point.z + x * dir.y);
    // Stations keep running along the road, so a start at 12 extended by 200 gets distance -188.
    // The height is not changed.
    end.Distance += atStart ? -x : x;
    end.Extended = true;
}

} // namespace intersection_make

using namespace intersection_make;

void IntersectionBaseClass::ExtendStart(TIntersectionPointsForOneCurve& list, double x) {
    Extend(list, x, true);
}

void IntersectionBaseClass::ExtendEnd(TIntersectionPointsForOneCurve& list, double x) {
    Extend(list, x, false);
}

// Compares each part's median line with those of the other parts and trims the ends that finish
// inside the intersection. Returns true if the start of part 1 was trimmed, which MakeSteps hands
// on to the contour tracing. The lists are changed in place, so later comparisons see lines
// already cut.
bool IntersectionBaseClass::TrimEdges(IntersectionPointsListsType& lists, IntersectionMakeLogClass* log,
                                      int level, int32_t extent, IntersectionRoadsClass& parts) {
    const int32_t n = parts.GetCount();
    // The lists have one entry per part plus the unused slot 0, and the loops below index them by
    // part number without further checks.
    for (const auto& list : lists)
        ZV_ASSERT(list.size() == size_t(n) + 1, "edge lists out of step with the road parts");
    bool startAtSecond = false;
    for (int32_t i = 1; i <= n; ++i)
        for (int32_t j = 1; j <= n; ++j) {
            if (i == j) continue;
            const auto d = FirstCrossing(lists[1][size_t(i)], lists[1][size_t(j)]);
            if (!d) continue;
            IntersectionRoadClass& part = *parts.Item(i);
            // Near the start means a crossing before extent - 1: with an extent of 50, one at 48
            // trims and one at 49 does not.
            if (*d < extent - 1) {
                if (i == 1) startAtSecond = true;
                Trim(lists, log, level, i, part, *d, lists[1][size_t(j)], true);
                part.SetAtRoadEnd(0, true);
            }
            // The same margin from the far end: on a road of length 300 with an extent of 50,
            // crossings beyond 251 trim the end. A part without a road has no length to measure
            // from and is skipped.
            if (part.Road && *d > part.Road->Length - (extent - 1)) {
                Trim(lists, log, level, i, part, *d, lists[1][size_t(j)], false);
                part.SetAtRoadEnd(1, true);
            }
        }
    return startAtSecond;
}

bool IntersectionBaseClass::TestIntersection(const std::array<IntersectionTestInfoArray, 4>& infos,
                                             IntersectionMakeLogClass* log) {
    ZV_ASSERT(!log || !log->Failed, "testing an intersection whose make failed");
    // Equal sizes have to be established first, since the next loop uses one index for the four
    // arrays.
    for (const auto& info : infos)
        if (info.size() != infos[0].size()) {
            if (log)
                log->AddFault(rcInvalidIntersection, nullptr,
                              "Inconsistent numbers of each contour type within the intersection.");
            return false;
        }
    for (size_t i = 1; i < infos[0].size(); ++i)
        if (!(infos[1][i] == infos[0][i] && infos[2][i] == infos[0][i] && infos[3][i] == infos[0][i])) {
            if (log)
                log->AddFault(rcInvalidIntersection, nullptr,
                              "Contour details are inconsistent with one another.");
            return false;
        }
    return true;
}

// Handle i belongs to median contour i, and slot 0 stays at its default. The start point and
// direction are reduced to plan x and z; the end tangent is not asked for.
void IntersectionBaseClass::CalculateRotateHandles(IntersectionContoursClass& median,
                                                   std::vector<TRotateHandle>& handles) {
    handles.assign(size_t(median.GetCount()) + 1, TRotateHandle{});
    for (int32_t i = 1; i <= median.GetCount(); ++i) {
        ZvPointType point{0, 0, 0, 1}, direction{0, 0, 0, 1};
        median.Item(i)->GetEndTangents(&point, &direction, nullptr, nullptr);
        handles[size_t(i)] = TRotateHandle{TPoint2D{point.x, point.z}, TPoint2D{direction.x, direction.z}};
    }
}

// Picks the contour start whose direction is closest to the x axis and turns the texture by minus
// its angle. Directions (1, 2) and (4, -1) have slopes 2 and -0.25; the second wins and gives
// about 0.245 radians. Opposite directions have the same slope, so which way a contour runs does
// not matter.
void IntersectionBaseClass::ComputeAutoRotation(TTextureRotateInfo& info) {
    ZV_ASSERT(info.RotateHandles.size() > 1, "must call CalculateRotateHandles first");
    float best = 10000;
    bool taken = false;
    for (size_t i = 1; i < info.RotateHandles.size(); ++i) {
        const TPoint2D& d = info.RotateHandles[i].Direction;
        // Lets through slopes below 10000 in size, the starting value of best. A zero direction
        // fails the test too, so there is no division by zero.
        if (std::fabs(d.x) > std::fabs(d.y) / 10000) {
            const float s = float(d.y / d.x);
            if (std::fabs(s) < std::fabs(best)) {
                best = s;
                taken = true;
            }
        }
    }
    // No contour starts off the z axis: the texture keeps the rotation it had.
    if (taken) info.Rotation = info.RotationCopy = float(-std::atan(best));
}

void IntersectionBaseClass::SetHeightsFromTerrain(IntersectionContourClass& contour) {
    // The result is not needed; the call comes first so that the points exist before their heights
    // are replaced.
    contour.HasDrawpoints();
    for (size_t i = 1; i < contour.drawpoints.size(); ++i) {
        ZvPointType& p = contour.drawpoints[i].point;
        p.y = float(TerrainHeightAtSearchingNeighbours(p.x, p.z));
    }
}

void IntersectionBaseClass::ReportMakeProgress(int step) {
    if (!makeProgress_ || makeCount_ <= 0) return;
    // Index counts from 1, and an intersection takes up an equal share of the whole: the third of
    // 4 at step 40 shows (200 + 40) / 4 = 60.
    makeProgress_->SetPercent(double(((makeIndex_ - 1) * 100 + step) / makeCount_));
}

void IntersectionBaseClass::Make(IZvProgress* progress, int32_t index, int32_t count) {
    if (IsUpToDate()) return;
    ZV_ASSERT(!IsIgnored(), "making an ignored intersection");
    makeProgress_ = progress;
    makeIndex_ = index;
    makeCount_ = count;
    // Faults of an earlier attempt must be gone before the steps run, because Failed stays set
    // until the log is reset.
    MakeLog->Reset();
    ReportMakeProgress(0);
    IntersectionPointsListsType lists;
    std::array<IntersectionTestInfoArray, 4> infos;
    try {
        MakeSteps(lists, infos);
    } catch (const EAssertionFailed& e) {
        // Roads and stations come from scene files: an inconsistency they cause fails this intersection only.
        MakeLog->AddFault(rcInvalidIntersection, nullptr, e.Message());
    } catch (const std::exception& e) {
        MakeLog->AddFault(rcInvalidIntersection, nullptr, e.what());
    }
    makeProgress_ = nullptr;
    // Cleared after a failure as well as a success; the log is what tells the two apart.
    NeedsMake = false;
    RebuildRequested = false;
}

// Works outward through median, carriageway, sidewalk and ground, reusing the same edge lists. For
// the outer levels the order is sample, trim, trace, because tracing reads what the two steps
// before it left in the lists.
void IntersectionBaseClass::MakeSteps(IntersectionPointsListsType& lists,
                                      std::array<IntersectionTestInfoArray, 4>& infos) {
    IntersectionMakeLogClass* log = MakeLog.get();
    IntersectionRoadsClass& parts = Roads();
    parts.SampleCarriagewayEdges(lists, MinCorner, MaxCorner, log);
    UpdateBounds();
    bool startAtSecond = false;
    if (MakeSucceeded()) {
        ReportMakeProgress(10);
        // The answer from this first trim serves the four traces; the later trims return one too,
        // but it is not used.
        startAtSecond = TrimEdges(lists, log, 1, intersectionExtent, parts);
    }
    auto buildDrawpoints = [](IntersectionContoursClass& contours) {
        for (int32_t i = 1; i <= contours.GetCount(); ++i)
            contours.Item(i)->HasDrawpoints();
    };
    if (MakeSucceeded()) {
        ReportMakeProgress(20);
        parts.ResetTrimLines();
        TraceContours(parts, lists, *MedianContours, log, intersectionExtent, startAtSecond, 0, infos[0]);
        ReportMakeProgress(30);
        TraceContours(parts, lists, *CarriagewayContours, log, intersectionExtent, startAtSecond, 1,
                      infos[1]);
        buildDrawpoints(*CarriagewayContours);
        ReportMakeProgress(40);
        parts.SampleOuterEdges(lists, 2, log);
        ReportMakeProgress(50);
        TrimEdges(lists, log, 2, intersectionExtent, parts);
        ReportMakeProgress(60);
        TraceContours(parts, lists, *SidewalkContours, log, intersectionExtent, startAtSecond, 2, infos[2]);
        buildDrawpoints(*SidewalkContours);
        ReportMakeProgress(70);
        parts.SampleOuterEdges(lists, 3, log);
        ReportMakeProgress(80);
        TrimEdges(lists, log, 3, intersectionExtent, parts);
        ReportMakeProgress(90);
        TraceContours(parts, lists, *GroundContours, log, intersectionExtent, startAtSecond, 3, infos[3]);
    }
    // Faults raised while the levels are traced do not stop the levels after them; they take
    // effect here, before heights, rotation and drive paths.
    if (!MakeSucceeded()) return;
    buildDrawpoints(*GroundContours);
    for (int32_t i = 1; i <= GroundContours->GetCount(); ++i)
        SetHeightsFromTerrain(*GroundContours->Item(i));
    ReportMakeProgress(100);
    if (TextureRotateInfo.AutoCalculateRotation) {
        CalculateRotateHandles(*MedianContours, TextureRotateInfo.RotateHandles);
        ComputeAutoRotation(TextureRotateInfo);
    }
    if (MakeSucceeded() && !RoadHeightsMatch()) MakeLog->AddFault(rcRoadHeightsMismatch, nullptr, "");
    // TestIntersection asserts that the log has not failed, so the success check must come first.
    // When it fails it logs the detail itself, and this general fault follows as a second line.
    if (MakeSucceeded() && !TestIntersection(infos, log))
        MakeLog->AddFault(rcConstructionDifficulties, nullptr,
                          "Thought that \"Make\" succeeded, but then \"TestIntersection\" failed");
    if (MakeSucceeded()) BuildDrivepaths(log);
}
