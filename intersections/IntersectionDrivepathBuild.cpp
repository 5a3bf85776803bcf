// Turning a made intersection into part of the traffic network: terminals, drive paths and the links to
// the road lanes.
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/IntersectionTerminal.h"
#include "platform/ZvAssert.h"

namespace intersection_drivepath_build {

// Exits are labelled by one letter each, so no more can be told apart.
const std::string kExitLabels = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Weights count relative to the other paths of the same entry: one straight path and one turn
// share its traffic 10 to 5, or two thirds to one third.
constexpr int32_t kStraightWeight = 10;
constexpr int32_t kTurnWeight = 5;

} // namespace intersection_drivepath_build

IntersectionEntrypointClass* IntersectionDriveBaseClass::FirstEntrypoint() const {
    // Items are numbered from 1, and an intersection without entries gives null.
    return intersectionEntrypoints->GetCount() >= 1 ? intersectionEntrypoints->Item(1) : nullptr;
}

int32_t IntersectionDriveBaseClass::IndexOfDrivepath(const IntersectionDrivepathClass* path) const {
    // Compares pointers, so only the very same object is found. The result is the 1-based
    // position, or -1 for a path that is not in the array.
    for (int32_t i = 1; i <= DrivepathCount(); ++i)
        if (intersectionDrivepaths->Item(i) == path) return i;
    return -1;
}

void IntersectionDriveBaseClass::BuildDrivepaths(IntersectionMakeLogClass* log) {
    using namespace intersection_drivepath_build;
    // The memo describes paths that are about to be discarded, so it goes first. Lanes are
    // unlinked next, while the entries and paths that hold the links still exist.
    relationsMemo_.reset();
    UnlinkLanes();
    intersectionDrivepaths->SetCount(0);
    intersectionEntrypoints->SetCount(0);
    intersectionExitpoints->SetCount(0);
    intersectionRoads->Renumber();
    intersectionRoads->CollectTerminals(*intersectionEntrypoints, *intersectionExitpoints);
    const int32_t entries = intersectionEntrypoints->GetCount();
    const int32_t exits = intersectionExitpoints->GetCount();
    // There are 52 labels. With more exits than that the build stops here, leaving the collected
    // terminals but no paths and no memo.
    if (exits > int32_t(kExitLabels.size())) {
        if (log) log->AddFault(rcTooManyExits, nullptr, "");
        return;
    }
    for (int32_t k = 1; k <= exits; ++k)
        intersectionExitpoints->Item(k)->label = kExitLabels[size_t(k - 1)];
    for (int32_t i = 1; i <= RoadCount(); ++i) {
        // Gives the boundaries consecutive numbers over all roads: road 1 has 1 and 2, road 3 has
        // 5 and 6.
        intersectionRoads->Item(i)->Boundary(0).BoundaryNumber = 2 * i - 1;
        intersectionRoads->Item(i)->Boundary(1).BoundaryNumber = 2 * i;
    }
    // Each entry gets a path to each exit, including those that end up with weight 0, so a
    // position follows from the numbers alone. With 3 exits, entry 2 and exit 1 are at (2 - 1) * 3
    // + 1 = 4.
    intersectionDrivepaths->SetCount(entries * exits);
    // Each exit's end is worked out once for all the paths that leave by it.
    const bool right = IntersectionDrivesOnRight(this);
    // One slot more than there are exits, so that exit j is at index j and slot 0 stays unused.
    std::vector<IntersectionDrivepathClass::TerminalEnd> exitEnds(size_t(exits) + 1);
    for (int32_t j = 1; j <= exits; ++j) {
        intersectionExitpoints->Item(j)->ReserveDrivepaths(entries);
        exitEnds[size_t(j)] =
            IntersectionDrivepathClass::EndAt(*intersectionExitpoints->Item(j), false, right);
    }
    for (int32_t i = 1; i <= entries; ++i) {
        IntersectionEntrypointClass* entry = intersectionEntrypoints->Item(i);
        const auto entryEnd = IntersectionDrivepathClass::EndAt(*entry, true, right);
        entry->ReserveDrivepaths(exits);
        // The reference stays 0 when no exit continues the entry's lane, and turns are then judged
        // by their own heading change.
        float reference = 0;
        for (int32_t j = 1; j <= exits; ++j) {
            IntersectionExitpointClass* exit = intersectionExitpoints->Item(j);
            IntersectionDrivepathClass& path = *intersectionDrivepaths->Item((i - 1) * exits + j);
            path.Build(entry, exit, entryEnd, exitEnds[size_t(j)]);
            if (entry->IsSameLane(*exit)) reference = path.HeadingChange();
        }
        // A second pass is needed because SetDirection keeps its first answer, and the exit that
        // gives the reference can come anywhere in the order.
        for (int32_t j = 1; j <= exits; ++j) {
            IntersectionExitpointClass* exit = intersectionExitpoints->Item(j);
            IntersectionDrivepathClass& path = *intersectionDrivepaths->Item((i - 1) * exits + j);
            path.SetDirection(reference);
            using D = IntersectionDrivePathDirectionType;
            // The first rule that fits decides. Straight paths that keep their lane number get the
            // large weight, and other paths back onto the same road part get none. Turns away from
            // the median join first lane to first lane, turns across it join last lane to last
            // lane. An entry lane 3 of 3 may thus cross into exit lane 2 of 2, while lane 2 of 3
            // may not. Weight 0 takes a path out of traffic and out of the relations.
            if (path.direction == D::_straightThru && entry->laneID == exit->laneID)
                path.weight = kStraightWeight;
            else if (entry->RoadPart == exit->RoadPart)
                path.weight = 0;
            else if (entry->IsFirstLane() && exit->IsFirstLane() && path.direction == D::_awayFromMedian)
                path.weight = kTurnWeight;
            else if (entry->laneID == entry->LaneCount() && exit->laneID == exit->LaneCount() &&
                     path.direction == D::_acrossMedian)
                path.weight = kTurnWeight;
            else
                path.weight = 0;
        }
    }
    // The geometry found here is noted so that LinkLanes, which relates the same paths again, need
    // not work it out twice.
    relationsMemo_ = std::make_unique<RelationsMemo>();
    BuildRelations(nullptr, relationsMemo_.get());
}

void IntersectionDriveBaseClass::BuildRelations() {
    BuildRelations(nullptr, nullptr);
}

const IntersectionDriveBaseClass::RelationsMemo::Pair*
IntersectionDriveBaseClass::RelationsMemo::Find(int32_t i, const IntersectionDrivepathClass& p, int32_t j,
                                                const IntersectionDrivepathClass& q) const {
    // Stamps are never reused, so a path made again, or another path in its place, finds nothing.
    const auto slot = [&](int32_t k, const IntersectionDrivepathClass& path) -> int32_t {
        // A path that had no weight when the memo was made has slot -1, so its pairs are worked
        // out afresh.
        if (k < 0 || size_t(k) >= slotOf.size() || slotOf[size_t(k)] < 0) return -1;
        const Path& noted = paths[size_t(slotOf[size_t(k)])];
        // Both the address and the stamp of the draw points must agree. A stamp of 0 never
        // matches, so a path without made draw points is not taken as known.
        const bool same = noted.path == &path && noted.stamp != 0 && noted.stamp == path.DrawpointsStamp();
        return same ? slotOf[size_t(k)] : -1;
    };
    const int32_t a = slot(i, p), b = slot(j, q);
    if (a < 0 || b < 0) return nullptr;
    // Pairs are stored as a square table in slot order: with 4 noted paths, slots 2 and 1 are at 2
    // * 4 + 1 = 9. The order matters, since (p, q) and (q, p) have separate entries.
    const Pair& pair = pairs[size_t(a) * paths.size() + size_t(b)];
    return pair.known ? &pair : nullptr;
}

void IntersectionDriveBaseClass::BuildRelations(const RelationsMemo* reuse, RelationsMemo* record) {
    using Pair = RelationsMemo::Pair;
    // Relates each driven path to every other driven path, in both orders, as each path keeps its
    // own lists. Geometry comes from reuse where it still holds, and goes into record when that is
    // given. The two must be different memos, because record is emptied before reuse is read.
    const int32_t n = DrivepathCount();
    // The list stays as it is while its paths are related: each is looked up once, not once a pair.
    std::vector<IntersectionDrivepathClass*> paths(size_t(n) + 1, nullptr);
    for (int32_t i = 1; i <= n; ++i)
        paths[size_t(i)] = intersectionDrivepaths->Item(i);
    // The draw points are made before their stamps are read.
    for (int32_t i = 1; i <= n; ++i) {
        IntersectionDrivepathClass& p = *paths[size_t(i)];
        if (p.weight > 0) p.HasDrawpoints();
    }
    if (record) {
        *record = RelationsMemo{};
        // Driven paths get consecutive slots and the others -1, which keeps the square table
        // small. Weights 10, 0 and 5 give slots 0, -1 and 1, and a table of 4 pairs instead of 9.
        record->slotOf.assign(size_t(n) + 1, -1);
        for (int32_t i = 1; i <= n; ++i) {
            const IntersectionDrivepathClass& p = *paths[size_t(i)];
            if (p.weight <= 0) continue;
            record->slotOf[size_t(i)] = int32_t(record->paths.size());
            record->paths.push_back({&p, p.DrawpointsStamp()});
        }
        record->pairs.resize(record->paths.size() * record->paths.size());
    }
    // Made when a pair's geometry is first worked out.
    std::vector<IntersectionDrivepathClass::NearIndex> near(size_t(n) + 1);
    // The boxes are made on demand in a vector that already has its full size. It must not grow
    // later, since the references nearOf returns for two paths are used side by side.
    std::vector<bool> nearMade(size_t(n) + 1, false);
    const auto nearOf = [&](int32_t i) -> const IntersectionDrivepathClass::NearIndex& {
        if (!nearMade[size_t(i)]) {
            near[size_t(i)] = paths[size_t(i)]->MakeNearIndex();
            nearMade[size_t(i)] = true;
        }
        return near[size_t(i)];
    };
    // Read when a path first gives way or is given way to.
    std::vector<std::optional<IntersectionDrivepathClass::GiveWayFacts>> giveWay(size_t(n) + 1);
    // The facts are read once per path and run, and not kept in the memo, so a changed priority
    // takes effect at the next rebuild.
    const auto giveWayOf = [&](int32_t i) -> const IntersectionDrivepathClass::GiveWayFacts& {
        std::optional<IntersectionDrivepathClass::GiveWayFacts>& facts = giveWay[size_t(i)];
        if (!facts) facts = paths[size_t(i)]->GiveWayFactsOf();
        return *facts;
    };
    for (int32_t i = 1; i <= n; ++i) {
        IntersectionDrivepathClass& p = *paths[size_t(i)];
        // Cleared before the weight is tested, so that a path that has lost its weight does not
        // keep relations from an earlier run.
        p.ClearRelations();
        if (p.weight <= 0) continue;
        p.BeginStopPoint();
        for (int32_t j = 1; j <= n; ++j) {
            IntersectionDrivepathClass& q = *paths[size_t(j)];
            if (j == i || q.weight <= 0) continue;
            Pair pair;
            pair.known = true;
            // A pair with the same entry shares its start and is not tested for crossings or
            // give-ways. The shared end is noted only for paths that come from different entries.
            pair.sameEntry = q.Entrypoint == p.Entrypoint;
            pair.sharedEnd = !pair.sameEntry && q.Exitpoint == p.Exitpoint;
            const Pair* known = reuse ? reuse->Find(i, p, j, q) : nullptr;
            // The draw points can be unchanged while a terminal has been set anew. What was
            // recorded for a pair of another kind would not fit, so it is dropped.
            if (known && (known->sameEntry != pair.sameEntry || known->sharedEnd != pair.sharedEnd))
                known = nullptr;
            // The first of a pair walks a shared stretch; the second mirrors its record.
            if (pair.sameEntry) {
                // When j > i, q has not been rebuilt in this run and its lists may be out of date,
                // so p must walk the stretch itself. When j < i, q's record is fresh and is
                // mirrored; should q hold none, p walks after all.
                if (j > i || !p.MirrorSharedZone(q, false)) {
                    pair.walked = true;
                    // A pair that was mirrored when the memo was made holds no distance, so known
                    // alone is not enough and walked is tested too.
                    pair.a = known && known->walked ? known->a : p.WalkSharedStart(q);
                    p.RecordSharedStart(q, pair.a);
                }
            } else {
                // Paths far apart neither cross nor touch: no give-way and no zone.
                pair.apart =
                    known ? known->apart
                          : !pair.sharedEnd && IntersectionDrivepathClass::FarApart(nearOf(i), nearOf(j));
                if (!pair.apart) {
                    // Give-ways and crossing zones both start from the plan crossings: found once per pair.
                    PiecewiseBezierCurve2DIntersectionArray crossings;
                    // The crossings list stays empty in this branch. It is not needed, because the
                    // zones walked from it are in the memo as well.
                    if (known) {
                        pair.cross = known->cross;
                        pair.touching = known->touching;
                        pair.side = known->side;
                    } else {
                        p.FindIntersections2D(q, nearOf(i).runs, nearOf(j).runs, crossings, pair.side);
                        pair.cross = !crossings.empty();
                        // Paths that pass too near to share the road relate as crossing ones do.
                        pair.touching = !pair.cross && !pair.sharedEnd &&
                                        p.NearestApproach(q, nearOf(i), nearOf(j), crossings);
                    }
                    // Runs for known pairs too, since the memo holds geometry only and who gives
                    // way also depends on priorities and lanes.
                    p.AddGiveWays(q, pair.cross || pair.touching, pair.side != 0, pair.touching, giveWayOf(i),
                                  giveWayOf(j));
                    if (pair.sharedEnd) {
                        if (j > i || !p.MirrorSharedZone(q, true)) {
                            pair.walked = true;
                            if (known && known->walked) {
                                // The two values are the pair WalkSharedEnd returned, kept in the
                                // same order for RecordSharedEnd.
                                pair.a = known->a;
                                pair.b = known->b;
                            } else {
                                std::tie(pair.a, pair.b) = p.WalkSharedEnd(q);
                            }
                            p.RecordSharedEnd(q, {pair.a, pair.b});
                        }
                    } else if (pair.cross || pair.touching) {
                        // else there is no zone to measure, nor a nearest point
                        std::vector<IntersectionDrivepathClass::Zone> walked;
                        // All pairs keep their zones in one common list, so a pair needs only its
                        // first index and a count: first 6 and count 2 mean zones 6 and 7.
                        if (known)
                            walked.assign(reuse->zones.begin() + known->firstZone,
                                          reuse->zones.begin() + known->firstZone + known->zoneCount);
                        else
                            p.WalkCrossingZones(q, crossings, walked);
                        for (const IntersectionDrivepathClass::Zone& z : walked)
                            p.AddConflict(q, z.pLo, z.pHi, z.qLo, z.qHi);
                        if (record) {
                            // The first index must be taken before the insertion, while the list's
                            // size is still the position of this pair's first zone.
                            pair.firstZone = uint32_t(record->zones.size());
                            pair.zoneCount = uint32_t(walked.size());
                            record->zones.insert(record->zones.end(), walked.begin(), walked.end());
                        }
                    }
                }
            }
            if (record) {
                // Both slots are valid here, as paths without weight were skipped above. The pair
                // is stored last, when all its fields are filled in; those it did not need keep
                // their initial values.
                const size_t m = record->paths.size();
                record->pairs[size_t(record->slotOf[size_t(i)]) * m + size_t(record->slotOf[size_t(j)])] =
                    pair;
            }
        }
        // Closes what BeginStopPoint opened, and must wait until the path has met all the others,
        // since recording a shared end can still affect the stop point.
        p.FinishStopPoint();
    }
}

void IntersectionDriveBaseClass::RefreshDirections() {
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e) {
        IntersectionEntrypointClass& entry = *intersectionEntrypoints->Item(e);
        // Works as in BuildDrivepaths, but goes through the paths registered with the entry. Only
        // paths not yet classified change, because SetDirection returns at once for the rest.
        float reference = 0;
        for (int32_t i = 1; i <= entry.DrivepathCount(); ++i) {
            IntersectionDrivepathClass* path = entry.Drivepath(i);
            if (path && path->Exitpoint && entry.IsSameLane(*path->Exitpoint)) {
                reference = path->HeadingChange();
                break;
            }
        }
        for (int32_t i = 1; i <= entry.DrivepathCount(); ++i)
            if (IntersectionDrivepathClass* path = entry.Drivepath(i)) path->SetDirection(reference);
    }
}

void IntersectionDriveBaseClass::LinkLanes() {
    // Used once: later relations start afresh.
    const std::unique_ptr<RelationsMemo> memo = std::move(relationsMemo_);
    if (IsIgnored() || !MakeSucceeded()) return;
    // The surface first: one that cannot be made fails the linking before any lane is touched.
    TTrianglesArray surface;
    GetSurfaceTriangles(surface);
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e) {
        IntersectionEntrypointClass& entry = *intersectionEntrypoints->Item(e);
        CarriagewayLaneInfoType lane;
        // An entry without a lane record is passed over and stays unlinked, while the others are
        // still joined to their lanes.
        if (entry.LaneRecord(lane)) entry.LinkToLane(lane.laneCurve, lane.curvePointIndex);
    }
    for (int32_t i = 1; i <= DrivepathCount(); ++i) {
        IntersectionDrivepathClass& path = *intersectionDrivepaths->Item(i);
        CarriagewayLaneInfoType lane;
        if (path.Exitpoint && path.Exitpoint->LaneRecord(lane)) {
            // The exit lane and the distance of the terminal's point on it become the second
            // segment that GetSegment reports.
            path.ExitCurve = lane.laneCurve;
            path.ExitDistance = lane.laneCurve->PointDistance(lane.curvePointIndex);
        }
    }
    RefreshDirections();
    // The memo helps only where the paths still have the draw points they were built with. For any
    // other pair the geometry is worked out again, with the same outcome as without a memo.
    BuildRelations(memo.get(), nullptr);
    BuildAllLaneCurves(surface);
}

void IntersectionDriveBaseClass::BuildAllLaneCurves(const TTrianglesArray& surface) {
    // Each step is finished for all entries before the next begins. Draping comes last because it
    // works on points that must already be in the lane curves.
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e)
        intersectionEntrypoints->Item(e)->BuildLaneCurves();
    for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e)
        intersectionEntrypoints->Item(e)->CutUpstreamRoutes();
    DrapeLaneCurves(surface);
}

void IntersectionDriveBaseClass::DrapeLaneCurves() {
    TTrianglesArray triangles;
    // Fetches the surface anew and drapes the existing curves on it, without rebuilding them or
    // touching the links to the lanes.
    GetSurfaceTriangles(triangles);
    DrapeLaneCurves(triangles);
}

void IntersectionDriveBaseClass::DrapeLaneCurves(const TTrianglesArray& triangles) {
    // The index is built once and shared by all paths, and it must be made from the very triangles
    // that are passed along with it. Paths without a lane curve are skipped inside DrapeOnSurface.
    const SurfacePlanIndex index(triangles, "Intersection surface");
    for (int32_t i = 1; i <= DrivepathCount(); ++i)
        intersectionDrivepaths->Item(i)->DrapeOnSurface(triangles, index);
}

void IntersectionDriveBaseClass::UnlinkLanes() {
    // Either array may be missing when this is called, hence the tests. Entries are unlinked
    // first, so Unlink still runs while the paths' lane curves exist.
    if (intersectionEntrypoints)
        for (int32_t e = 1; e <= intersectionEntrypoints->GetCount(); ++e)
            intersectionEntrypoints->Item(e)->Unlink();
    if (intersectionDrivepaths)
        for (int32_t i = 1; i <= DrivepathCount(); ++i)
            intersectionDrivepaths->Item(i)->ReleaseLaneCurve();
}

void IntersectionDriveBaseClass::ClearTraffic() {
    // Resets the first driver on each path's own lane curve only; the road lanes that lead in and
    // out are not touched here.
    for (int32_t i = 1; i <= DrivepathCount(); ++i)
        intersectionDrivepaths->Item(i)->ClearTraffic();
}
