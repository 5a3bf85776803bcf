// A road's lane network: one lane curve per lane through the stations, pathfinders where lanes are
// added, dropped or meet ramps, and the traffic generators at open ends.
#include <algorithm>
#include <cmath>

#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/ZvAssert.h"
// The project answers the driving side, its other roads and whether an end lies in an intersection.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/WaypointClass.h"

namespace road_lanes {

// Curves hold pathfinders by interface; the road works with its own class.
RoadLanePathfinderClass* AsRoadPathfinder(IZvPathfinder* pathfinder) {
    return pathfinder ? ZvAs<RoadLanePathfinderClass>(pathfinder->GetObject()) : nullptr;
}

RoadLanePathfinderClass* LastRoadPathfinder(const RoadLaneCurveClass& curve) {
    return AsRoadPathfinder(curve.LastPathfinder());
}

IZvPathfinder* AsInterface(RoadLanePathfinderClass* pathfinder) {
    return static_cast<IZvPathfinder*>(pathfinder);
}

// The list owns the pathfinder, and the returned pointer holds until it is erased from there,
// however the list grows. The owner may be a different road from the one whose list it is, as
// LinkLanes does with kind 2.
RoadLanePathfinderClass* NewPathfinder(std::vector<std::unique_ptr<RoadLanePathfinderClass>>& list,
                                       RoadClass* owner, uint8_t kind) {
    list.push_back(std::make_unique<RoadLanePathfinderClass>(owner, kind));
    return list.back().get();
}

bool Coincide(const RoadLaneCurveClass& a, const RoadLaneCurveClass& b) {
    // The limit is on the squared distance, so the ends may lie up to 0.01 apart.
    return VectorDistanceSquared(a.LastPoint(), b.LastPoint()) < 0.0001f;
}

// Takes a pathfinder off the curve point that still holds it.
void Unplace(RoadLanePathfinderClass& pathfinder) {
    // The place is cleared only if the index is still on the curve and the point still holds this
    // very pathfinder; one put there since then is left alone.
    RoadLaneCurveClass* curve = pathfinder.LocationCurve();
    const int32_t i = pathfinder.LocationIndex();
    if (curve && i >= curve->FirstPointIndex() && i <= curve->LastPointIndex() &&
        curve->GetPointData(i).Pathfinder == AsInterface(&pathfinder))
        curve->SetPathfinderAt(i, nullptr, false);
}

} // namespace road_lanes

// The lane offset counts from edgeStart, the inner edge on this side, and the result is negative:
// an edge at 0.5 and an offset of 1.75 give -2.25. On a carriageway narrower than 0.001 the inner
// height is used, which avoids dividing by next to nothing.
void RoadClass::NegativeSideLanePosition(double laneOffset, double edgeStart, double edgeEnd,
                                         double startHeight, double endHeight, double& offset,
                                         double& height) {
    offset = -(edgeStart + laneOffset);
    height = std::fabs(edgeEnd - edgeStart) < 0.001
                 ? startHeight
                 : InterpolateClamped(startHeight, endHeight, laneOffset, edgeEnd - edgeStart);
}

// The mirror case: edgeEnd is the inner edge here, so the height runs from endHeight towards
// startHeight. An edge at -0.5 and an offset of 1.75 give 2.25.
void RoadClass::PositiveSideLanePosition(double laneOffset, double edgeStart, double edgeEnd,
                                         double startHeight, double endHeight, double& offset,
                                         double& height) {
    offset = laneOffset - edgeEnd;
    height = std::fabs(edgeEnd - edgeStart) < 0.001
                 ? endHeight
                 : InterpolateClamped(endHeight, startHeight, laneOffset, edgeEnd - edgeStart);
}

// Joins the lanes from first to target, which must end at one point, and frees the rest up to
// limit. Going from 3 lanes to 2 while merging left, first, target and limit are 1, 2, 3: lanes 1
// and 2 merge, and lane 3 loses the pathfinder it got at the start of the transition. A target
// that lies before first merges nothing and just frees pathfinders.
void RoadClass::MergeLaneEnds(std::vector<RoadLaneCurveClass*>& curves, int32_t step, int32_t first,
                              int32_t target, int32_t limit) {
    using namespace road_lanes;
    auto curve = [&](int32_t k) {
        ZV_ASSERT(k >= 1 && size_t(k) < curves.size() && curves[size_t(k)], "merging lane outside the lanes");
        return curves[size_t(k)];
    };
    for (int32_t k = first; (target - k) * step >= 0; k += step) {
        ZV_ASSERT(Coincide(*curve(k), *curve(target)), "merging lanes do not meet");
        RoadLanePathfinderClass* pathfinder = LastRoadPathfinder(*curve(k));
        ZV_ASSERT(pathfinder && pathfinder->RouteCount() == 1, "a merging lane's pathfinder needs one route");
        // A merging lane's own route ran to the end of its curve; now it goes on along the target,
        // the curve that continues after the merge.
        pathfinder->Routes(1)->AppendSegment(curve(target), 0, curve(target)->Length());
    }
    // These lanes run straight on and have no choice to offer. The pathfinder comes off the curve
    // before the road's list destroys it.
    for (int32_t k = target + step; (limit - k) * step >= 0; k += step)
        if (TObject* detached = curve(k)->DetachLastPathfinder())
            RemovePathfinder(ZvAs<RoadLanePathfinderClass>(detached));
    if ((target - first) * step < 0) return;
    const int32_t low = std::min(first, target), high = std::max(first, target);
    // Each merging lane also gets a route through each of the others, so a driver may change to
    // any lane of the group before they meet. Route 1 is the lane's own and stays first, which is
    // why it can be read from k while routes are being added.
    for (int32_t j = low; j <= high; ++j)
        for (int32_t k = low; k <= high; ++k) {
            if (j == k) continue;
            const RoadLanePathSegmentType segment = LastRoadPathfinder(*curve(k))->Routes(1)->SegmentData(1);
            LastRoadPathfinder(*curve(j))->AddRoute(segment.curve, 0, segment.startDistance, 1);
        }
}

// Needs the lane records of BuildLaneRecords. Walks each carriageway in its driving direction,
// extends one curve per lane by a point per station, and writes the curve and point index back
// into the records, where LinkLanes and AttachWaypoint look them up.
void RoadClass::BuildLanes() {
    using namespace road_lanes;
    const int32_t n = ModelCount();
    if (n < 1) return;
    const bool right = DrivesOnRight();
    auto flagsAt = [&](int32_t m) { return m >= 1 && m <= n ? models[size_t(m)].flags : 0u; };
    for (int32_t pass = 0; pass <= 1; ++pass) {
        // Pass 0 runs from the last station to the first and pass 1 the other way. Driving on the
        // right, pass 1 takes carriageway 2 and pass 0 carriageway 1; driving on the left it is
        // the reverse.
        const int32_t side = (right ? 1 : 0) == pass ? 2 : 1;
        const int32_t step = pass == 0 ? -1 : 1;
        const int32_t firstStation = pass == 0 ? n : 1, lastStation = pass == 0 ? 1 : n;
        std::vector<RoadLaneCurveClass*> curves(1, nullptr);
        // State 0 is plain road. State 1 follows a branch just placed and 2 lasts through the
        // widening after it. State 3 is a transition whose lanes got pathfinders at its start, and
        // 4 means it has just ended. pending is the number of lanes the branch added.
        int32_t previousCount = 0, previousStation = 0, state = 0, pending = 0;
        bool pendingFlag = false;
        RoadLaneCurveClass* branchCurve = nullptr;
        auto newCurve = [&]() {
            laneCurves.push_back(RoadLaneCurveClass::CreateOnRoad(this, uint8_t(pass)));
            return laneCurves.back().get();
        };
        for (int32_t m = firstStation;; m += step) {
            RoadModelType& station = models[size_t(m)];
            ZV_ASSERT(station.section, "station without a section");
            CarriagewayLaneInfoArray& lanes = station.carriageways[size_t(side)].lanes;
            const int32_t count = std::max(static_cast<int32_t>(lanes.size()) - 1, 0);
            const int32_t d = count - previousCount;
            const bool inTransition = (station.flags & _rmTransition) != 0;
            // At the first station previousCount is 0, so all lanes are new. Later on, added lanes
            // go above the old ones when merging right and otherwise below them.
            if (d > 0) {
                curves.resize(size_t(count) + 1, nullptr);
                if (flagsAt(m + step) & _rmMergeRight) {
                    for (int32_t k = previousCount + 1; k <= count; ++k)
                        curves[size_t(k)] = newCurve();
                } else {
                    // From 2 to 3 lanes the old curves 1 and 2 become 2 and 3 and lane 1 is new.
                    // Going downwards keeps a curve from being overwritten before it is moved.
                    for (int32_t k = previousCount; k >= 1; --k)
                        curves[size_t(k + d)] = curves[size_t(k)];
                    for (int32_t k = 1; k <= d; ++k)
                        curves[size_t(k)] = newCurve();
                }
            } else if (d < 0) {
                // A transition's end station still has the larger lane count, so the drop shows
                // one station later and the last station flagged as transition is two steps back.
                const RoadModelFlagsType before = flagsAt(m - 2 * step);
                if (before & _rmTransition) {
                    // Done before the curves are renumbered, since MergeLaneEnds works with the
                    // old lane numbers.
                    if (before & _rmMergeRight)
                        MergeLaneEnds(curves, -1, previousCount, count, 1);
                    else
                        MergeLaneEnds(curves, 1, 1, -d + 1, previousCount);
                }
                // When the low lanes were the ones to merge, the remaining curves move down by the
                // number dropped. When merging right they keep their numbers and the top is simply
                // cut off.
                if (!(before & _rmMergeRight))
                    for (int32_t k = 1; k <= count; ++k)
                        curves[size_t(k)] = curves[size_t(k - d)];
                curves.resize(size_t(count) + 1);
                state = 0;
            } else if (state == 4) {
                // The transition ended with the lane count unchanged, so nothing merges. With
                // target 0 this call only frees the pathfinders placed at the transition's start.
                MergeLaneEnds(curves, 1, 1, 0, count);
                state = 0;
            }
            switch (state) {
            case 0:
                // This station's points are not added yet, so the last point of a curve is still
                // the station before the transition, where the pathfinder belongs.
                if (!inTransition) break;
                for (int32_t j = 1; j <= count; ++j) {
                    RoadLaneCurveClass* c = curves[size_t(j)];
                    // A curve without a point yet has no place for a pathfinder.
                    if (c->LastPointIndex() < c->FirstPointIndex()) continue;
                    RoadLanePathfinderClass* pathfinder = NewPathfinder(pathfinders, this, 0);
                    c->SetPathfinderAt(c->LastPointIndex(), AsInterface(pathfinder), true);
                    pathfinder->AddRoute(c, 1, c->Length(), 1);
                }
                state = 3;
                break;
            case 1:
                ZV_ASSERT(inTransition, "a lane branch is not followed by its transition");
                state = 2;
                break;
            case 2:
                if (!inTransition) {
                    // The appending waits until this station's points are on the curves, further
                    // down.
                    pendingFlag = true;
                    state = 0;
                }
                break;
            case 3:
                if (!inTransition) state = 4;
                break;
            default:
                break;
            }
            double ls, le, rs, re, lsh, leh, rsh, reh;
            if (inTransition) {
                double ll, rl;
                // Inside a transition no single section describes the width, so edges and heights
                // are asked for at the station's distance.
                GetCarriagewayEdgesAtEx(false, station.distance, ls, le, rs, re, ll, rl, lsh, leh, rsh, reh);
            } else {
                station.section->GetCarriagewayEdges(ls, le, rs, re);
                station.section->GetCarriagewayEdgeHeights(lsh, leh, rsh, reh);
                // Set at stations outside a transition, so the value of the last such station
                // visited on this side remains.
                if (side == 1)
                    leftCrossFall.store(lsh - leh, std::memory_order_relaxed);
                else
                    rightCrossFall.store(reh - rsh, std::memory_order_relaxed);
            }
            const float bank =
                count > 0 ? static_cast<float>(CrossSlopeFromEdges(side == 2, ls, le, rs, re)) : 0;
            const ZvPointType centre = GetPointAt(station.distance);
            const ZvPointType normal = VectorNormalise(RotateQuarterY(GetDirectionAt(station.distance)));
            // Two stations at one distance would give a curve two points in the same place; the
            // second is merged into the first.
            const bool sameDistance =
                m != firstStation &&
                std::fabs(station.distance - models[size_t(previousStation)].distance) < SameStationDistance;
            const CarriagewayLaneInfoArray* previousLanes =
                m != firstStation ? &models[size_t(previousStation)].carriageways[size_t(side)].lanes
                                  : nullptr;
            for (int32_t j = 1; j <= count; ++j) {
                double offset, height;
                if (side == 1)
                    NegativeSideLanePosition(lanes[size_t(j)].offset, ls, le, lsh, leh, offset, height);
                else
                    PositiveSideLanePosition(lanes[size_t(j)].offset, rs, re, rsh, reh, offset, height);
                ZvPointType point = VectorAdd(centre, VectorScale(normal, static_cast<float>(offset)));
                point.y = static_cast<float>(centre.y + height);
                point.w = 1;
                RoadLaneCurveClass* c = curves[size_t(j)];
                const CarriagewayLaneInfoType* merged = nullptr;
                // Looked up by curve and not by lane number, because lanes may have been
                // renumbered between the two stations. A curve that starts here is not found and
                // gets a new point.
                if (sameDistance)
                    for (size_t k = 1; k < previousLanes->size(); ++k)
                        if ((*previousLanes)[k].laneCurve == c) merged = &(*previousLanes)[k];
                if (merged)
                    c->MergePoint(merged->curvePointIndex, point, j);
                else
                    c->AddPoint(point, j, bank, m);
                // Stored even when the point was merged, so that both stations lead to the same
                // curve point.
                lanes[size_t(j)].laneCurve = c;
                lanes[size_t(j)].curvePointIndex = c->LastPointIndex();
            }
            // The widening is over. The order of the routes must match the one in which they were
            // added below: the new lanes first, from the outermost inwards, and the branching lane
            // itself last.
            if (pendingFlag) {
                RoadLanePathfinderClass* branch = branchCurve ? LastRoadPathfinder(*branchCurve) : nullptr;
                ZV_ASSERT(branch && branch->RouteCount() == pending + 1,
                          "a lane branch needs a route per added lane and one more");
                const bool mergeRight = (flagsAt(m - step) & _rmMergeRight) != 0;
                for (int32_t r = 1; r <= pending + 1; ++r) {
                    const int32_t lane = mergeRight ? count - r + 1 : r;
                    ZV_ASSERT(lane >= 1 && lane <= count, "a branch route's lane is outside the lanes");
                    RoadLaneCurveClass* c = curves[size_t(lane)];
                    branch->Routes(r)->AppendSegment(c, 0, c->Length());
                }
                pendingFlag = false;
            }
            // At the first station there is no earlier lane to branch from, so lanes that begin
            // there get no branch.
            if (d > 0 && (flagsAt(m + step) & _rmTransition) && m != firstStation) {
                const bool mergeRight = (flagsAt(m + step) & _rmMergeRight) != 0;
                // The old lane next to the new ones. From 2 to 3 lanes both cases give lane 2:
                // when merging right it is the old lane 2 beside new lane 3, otherwise the old
                // lane 1, already moved up, beside new lane 1.
                const int32_t b = mergeRight ? count - d : d + 1;
                ZV_ASSERT(b >= 1 && b <= count, "lanes are added without a lane to branch from");
                RoadLanePathfinderClass* pathfinder = NewPathfinder(pathfinders, this, 1);
                RoadLaneCurveClass* from = curves[size_t(b)];
                from->SetPathfinderAt(from->LastPointIndex(), AsInterface(pathfinder), true);
                // An added curve starts at its own distance 0, which has to be the point where the
                // branching curve is now.
                auto addRoute = [&](int32_t k) {
                    ZV_ASSERT(Coincide(*from, *curves[size_t(k)]), "an added lane does not leave its branch");
                    pathfinder->AddRoute(curves[size_t(k)], 1, 0, 1);
                };
                if (mergeRight)
                    for (int32_t k = count; k > b; --k)
                        addRoute(k);
                else
                    for (int32_t k = 1; k <= d; ++k)
                        addRoute(k);
                // The branching lane's own continuation comes last, as route pending + 1.
                pathfinder->AddRoute(from, 1, from->Length(), 1);
                state = 1;
                pending = d;
                branchCurve = from;
            }
            previousCount = count;
            previousStation = m;
            if (m == lastStation) break;
        }
    }
    for (const auto& pathfinder : pathfinders) {
        // The branches (kind 1) are finished off once both passes are done: each moves back a
        // point, and the lanes it opened refer to it from their first point.
        if (pathfinder->Kind() != 1) continue;
        ZV_ASSERT(pathfinder->LocationCurve(), "a lane-branch pathfinder has no lane curve");
        pathfinder->StepBackOnePoint();
        for (int32_t r = 1; r <= pathfinder->RouteCount(); ++r) {
            RoadLaneCurveClass* c = pathfinder->Routes(r)->SegmentData(1).curve;
            if (c && c != pathfinder->LocationCurve())
                c->SetPathfinderAt(c->FirstPointIndex(), AsInterface(pathfinder.get()), false);
        }
    }
}

// Destroys the pathfinder, so it must be off its curve already and the pointer may not be used
// afterwards.
void RoadClass::RemovePathfinder(RoadLanePathfinderClass* pathfinder) {
    const auto it = std::find_if(pathfinders.begin(), pathfinders.end(),
                                 [pathfinder](const auto& p) { return p.get() == pathfinder; });
    ZV_ASSERT(it != pathfinders.end(), "the pathfinder is not this road's");
    pathfinders.erase(it);
}

// Linking again must not pile up the pathfinders of the last link: those on this road's lane ends
// (kind 3) and those this road left in its joining ramps' lists (kind 2).
void RoadClass::FreeLinkedPathfinders() {
    using namespace road_lanes;
    auto freeFrom = [this](RoadClass& road, uint8_t kind) {
        auto& list = road.pathfinders;
        for (auto it = list.begin(); it != list.end();) {
            // Both tests are needed, as one list can hold pathfinders of several owners and kinds.
            if ((*it)->Kind() == kind && (*it)->Owner() == this) {
                // Taken off its curve before it is destroyed; otherwise the curve would keep a
                // pointer to freed memory.
                Unplace(**it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    };
    freeFrom(*this, 3);
    std::vector<RoadClass*> others;
    // A ramp linked last time may no longer be this road's ramp, so the project's roads are
    // searched as well as the present joining ramps.
    if (const auto* project = FindOwner<ProjectClass>())
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            others.push_back(project->GetRoad(i));
    for (int32_t i = 1; i <= ModelCount(); ++i)
        if (models[size_t(i)].joiningRamp) others.push_back(models[size_t(i)].joiningRamp);
    // A joining ramp is usually found in the project as well; with duplicates removed, a road's
    // list is gone through once.
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    for (RoadClass* road : others)
        if (road != this) freeFrom(*road, 2);
}

// Connects lane ends with the ramps' lanes by lane number. BuildLanes must have run on this road
// and on its ramps, since a lane without a curve is passed over.
void RoadClass::LinkLanes() {
    using namespace road_lanes;
    FreeLinkedPathfinders();
    const int32_t n = ModelCount();
    if (n < 1) return;
    // The carriageway driven from the first station to the last, which is the one whose lanes a
    // ramp is linked through.
    const size_t forward = DrivesOnRight() ? 2 : 1;
    auto laneRecords = [](RoadClass& road, int32_t station, size_t side) -> CarriagewayLaneInfoArray* {
        if (station < 1 || station > road.ModelCount()) return nullptr;
        return &road.models[size_t(station)].carriageways[side].lanes;
    };
    auto pairs = [](const CarriagewayLaneInfoArray* a, const CarriagewayLaneInfoArray* b) {
        if (!a || !b) return 0;
        // Element 0 of each list is not a lane, hence the - 1. Two lanes against one make one
        // pair, and the second lane is left unlinked; a missing list makes none.
        return static_cast<int32_t>(std::min(a->size(), b->size())) - 1;
    };
    // Kind 3: this road's lane ends lead into the ramp's lanes.
    auto leave = [&](CarriagewayLaneInfoArray* mine, RoadClass& ramp) {
        CarriagewayLaneInfoArray* theirs = laneRecords(ramp, 1, forward);
        for (int32_t j = 1; j <= pairs(mine, theirs); ++j) {
            RoadLaneCurveClass* own = (*mine)[size_t(j)].laneCurve;
            RoadLaneCurveClass* into = (*theirs)[size_t(j)].laneCurve;
            if (!own || !into) continue;
            RoadLanePathfinderClass* pathfinder = NewPathfinder(pathfinders, this, 3);
            own->SetEndPathfinder(AsInterface(pathfinder));
            pathfinder->AddRoute(into, 1, 0, 0);
        }
    };
    for (int32_t i = 1; i <= n; ++i) {
        RoadModelType& m = models[size_t(i)];
        if (RoadClass* ramp = m.leavingRamp) {
            // The flags tell which carriageway stops here. With neither flag set mine is null and
            // no lane is linked.
            CarriagewayLaneInfoArray* mine = (m.flags & _rmLeftLanesEnd)    ? laneRecords(*this, i, 1)
                                             : (m.flags & _rmRightLanesEnd) ? laneRecords(*this, i, 2)
                                                                            : nullptr;
            leave(mine, *ramp);
        }
        if (RoadClass* ramp = m.joiningRamp) {
            // A joining ramp is left at its last station, so its lane records are taken from
            // there.
            CarriagewayLaneInfoArray* theirs = laneRecords(*ramp, ramp->ModelCount(), forward);
            CarriagewayLaneInfoArray* mine = (m.flags & _rmLeftLanesBegin)    ? laneRecords(*this, i, 1)
                                             : (m.flags & _rmRightLanesBegin) ? laneRecords(*this, i, 2)
                                                                              : nullptr;
            for (int32_t j = 1; j <= pairs(mine, theirs); ++j) {
                RoadLaneCurveClass* own = (*mine)[size_t(j)].laneCurve;
                RoadLaneCurveClass* from = (*theirs)[size_t(j)].laneCurve;
                if (!own || !from) continue;
                // If the lane already has a pathfinder at its start, the ramp's lane ends in that
                // same one and no second is made.
                if (IZvPathfinder* start = own->StartPathfinder()) {
                    from->SetEndPathfinder(start);
                    continue;
                }
                // Owned by this road, listed by the ramp, whose lane it ends.
                RoadLanePathfinderClass* pathfinder = NewPathfinder(ramp->pathfinders, this, 2);
                from->SetEndPathfinder(AsInterface(pathfinder));
                pathfinder->AddRoute(own, 1, 0, 0);
            }
        }
    }
    const bool right = DrivesOnRight();
    // Each carriageway is left where its traffic runs out: driving on the left, that is the last
    // station for the left one and the first for the right one.
    if (leftOffRamp && leftOffRampRoad) leave(laneRecords(*this, right ? 1 : n, 1), *leftOffRampRoad);
    if (rightOffRamp && rightOffRampRoad) leave(laneRecords(*this, right ? n : 1, 2), *rightOffRampRoad);
}

// The order matters: LinkLanes replaces pathfinders on the lane ends, and the obstructions are
// rebuilt on the lanes as they are after that.
void RoadClass::RelinkLanes() {
    LinkLanes();
    EnableTrafficGenerators();
    for (int32_t i = 1; i <= obstructions->Count(); ++i)
        obstructions->GetItem(i)->Rebuild();
}

// Traffic may enter at an end that has lanes leading inwards and nothing feeding it. An off-ramp
// is fed by its road and gets no generator; an on-ramp can have one at its start but not at its
// finish, where it leads into its road.
void RoadClass::EnableTrafficGenerators() {
    if (offRamp) {
        trafficGeneratorStart->usable = trafficGeneratorFinish->usable = false;
        return;
    }
    const auto* project = FindOwner<ProjectClass>();
    auto endInIntersection = [&](bool atStart) {
        return project && project->IsRoadEndInIntersection(this, atStart);
    };
    if (onRamp) {
        trafficGeneratorStart->usable = !endInIntersection(true);
        trafficGeneratorFinish->usable = false;
        return;
    }
    const int32_t n = ModelCount();
    const bool right = DrivesOnRight();
    auto openEnd = [&](bool atStart) {
        if (n < 1) return false;
        const RoadModelType& m = models[size_t(atStart ? 1 : n)];
        if (!m.section) return false;
        // The carriageway whose traffic enters at this end: driving on the right, 2 at the start
        // and 1 at the finish, and the reverse on the left.
        const size_t side = atStart == right ? 2 : 1;
        double ls, le, rs, re;
        m.section->GetCarriagewayEdges(ls, le, rs, re);
        const double width = side == 1 ? le - ls : re - rs;
        int32_t lanes = static_cast<int32_t>(m.carriageways[side].lanes.size()) - 1;
        // Written as a negated comparison so that a width that is not a number also counts as no
        // lanes.
        if (!(std::fabs(width) >= 0.1)) lanes = 0;
        RoadClass* joined = atStart == right ? rightOnRampRoad : leftOnRampRoad;
        // A ramp counts as feeding this end only if it names this road as the one it joins.
        if (joined && joined->onRampRoad != this) joined = nullptr;
        return lanes > 0 && !endInIntersection(atStart) && !joined;
    };
    trafficGeneratorStart->usable = openEnd(true);
    trafficGeneratorFinish->usable = openEnd(false);
}

// Gives the curve on which traffic enters at that end. Curves run in driving direction, so the
// entry is at distance 0; a lane number out of range or a road without stations gives a null
// curve.
void RoadClass::GetEndLaneCurve(bool atStart, int32_t lane, IZvDrivableCurve*& curve, float& distance) const {
    curve = nullptr;
    distance = 0;
    const int32_t n = ModelCount();
    if (n < 1) return;
    const size_t forward = DrivesOnRight() ? 2 : 1;
    const size_t side = atStart ? forward : 3 - forward;
    const CarriagewayLaneInfoArray& lanes = models[size_t(atStart ? 1 : n)].carriageways[side].lanes;
    if (lane < 1 || size_t(lane) >= lanes.size()) return;
    if (RoadLaneCurveClass* c = lanes[size_t(lane)].laneCurve) curve = c;
}

// The obstructions have lane curves of their own, so their drivers must be let go together with
// those of the road.
void RoadClass::ResetTraffic() {
    for (const auto& curve : laneCurves)
        curve->SetFirstDriver(nullptr);
    for (int32_t i = 1; i <= obstructions->Count(); ++i)
        obstructions->GetItem(i)->ClearLaneCurveDrivers();
}

void RoadClass::AttachWaypoint(WaypointClass* waypoint) {
    ZV_ASSERT(waypoint && waypoint->road == this, "the waypoint is not on this road");
    // Starts at the last station but one, so that station s + 1 exists. A waypoint beyond the end
    // falls in the last stretch, and one before the first station is dropped.
    int32_t s = ModelCount() - 1;
    while (s >= 1 && models[size_t(s)].distance > waypoint->distance)
        --s;
    if (s < 1) return;
    const RoadModelType &here = models[size_t(s)], &next = models[size_t(s + 1)];
    const bool right = DrivesOnRight();
    for (size_t side = 1; side <= 2; ++side) {
        const bool forward = side == 1 ? !right : right;
        const CarriagewayLaneInfoArray& lanes = here.carriageways[side].lanes;
        for (int32_t j = 1; j < static_cast<int32_t>(lanes.size()); ++j) {
            RoadLaneCurveClass* c = lanes[size_t(j)].laneCurve;
            if (!c || !waypoint->HasCommandFor(forward, j)) continue;
            const int32_t i = lanes[size_t(j)].curvePointIndex;
            // On the carriageway driven against the stations the curve's points run the other way,
            // so the next station is the previous point. The clamp covers a curve that ends here.
            const int32_t k = std::clamp(forward ? i + 1 : i - 1, c->FirstPointIndex(), c->LastPointIndex());
            // Distance along the lane differs from distance along the road, so the waypoint goes
            // at the same share of the stretch. With stations at 100 and 110, a waypoint at 104
            // and lane distances 40 and 30, it lands at 36.
            const double t = c->PointDistance(i), u = c->PointDistance(k);
            c->AddWaypoint(waypoint,
                           static_cast<float>(InterpolateClamped(t, u, waypoint->distance - here.distance,
                                                                 next.distance - here.distance)));
        }
    }
}

// LinkLanes can end a ramp's lane in a pathfinder kept in another road's list, so a curve may
// point at an object this road does not own. Those references are taken off the curves, and the
// obstructions drop their merge pathfinders.
void RoadClass::DetachForeignPathfinders() {
    for (const auto& curve : laneCurves)
        curve->RemoveForeignPathfinders();
    for (int32_t i = 1; i <= obstructions->Count(); ++i)
        obstructions->GetItem(i)->RemoveMergePathfinders();
}
