// An intersection read from a scene file meets the same intersection rebuilt from the roads: it takes over
// the new geometry and keeps what the user set (drive paths, priorities, signals).
#include <cmath>
#include <mutex>
#include <vector>

#include "alignment/curves/Path.h"
#include "foundation/helpers/ZvHelpers.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/ObjectInstanceList.h"
#include "models/instances/ObjectInstance.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficPhase.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"

namespace intersection_recycling {

double Distance3D(const ZvPointType& a, const ZvPointType& b) {
    return std::sqrt(double(a.x - b.x) * (a.x - b.x) + double(a.y - b.y) * (a.y - b.y) +
                     double(a.z - b.z) * (a.z - b.z));
}

std::vector<IntersectionRoadPartSummaryType> Summaries(const IntersectionDriveBaseClass& x) {
    std::vector<IntersectionRoadPartSummaryType> all;
    for (int32_t i = 1; i <= x.RoadCount(); ++i) {
        all.push_back(x.RoadPartSummary(i, true));
        all.push_back(x.RoadPartSummary(i, false));
    }
    return all;
}

} // namespace intersection_recycling

bool IntersectionDriveBaseClass::MatchesCrossing(const PathCrossingType& crossing) const {
    if (RoadCount() < 2) return false;
    auto* firstRoad = ZvAs<RoadClass>(crossing.thisPath);
    auto* secondRoad = ZvAs<RoadClass>(crossing.otherPath);
    const IntersectionRoadClass& part1 = *intersectionRoads->Item(1);
    const IntersectionRoadClass& part2 = *intersectionRoads->Item(2);
    // Every crossing is offered to every intersection, and the roads alone turn nearly all away.
    if (part1.Road != secondRoad || part2.Road != firstRoad) return false;
    IntersectionRoadClass first(nullptr), second(nullptr);
    first.Init(firstRoad, crossing.thisDistance, intersectionExtent);
    second.Init(secondRoad, crossing.otherDistance, intersectionExtent);
    return std::fabs(part2.BoundaryDistance(0) - first.BoundaryDistance(0)) < 1 &&
           std::fabs(part1.BoundaryDistance(1) - second.BoundaryDistance(1)) < 1;
}

IntersectionRoadPartSummaryType IntersectionDriveBaseClass::RoadPartSummary(int32_t i, bool forwards) const {
    IntersectionRoadPartSummaryType s;
    s.Part = intersectionRoads->Item(i);
    s.AtStart = forwards;
    for (int32_t k = 1; k <= intersectionEntrypoints->GetCount(); ++k)
        if (auto* e = ZvAs<IntersectionTerminalClass>(intersectionEntrypoints->GetItem(k)))
            if (e->RoadPart == s.Part && e->forwardsAlongRoad == forwards) ++s.Entries;
    for (int32_t k = 1; k <= intersectionExitpoints->GetCount(); ++k)
        if (auto* x = ZvAs<IntersectionTerminalClass>(intersectionExitpoints->GetItem(k)))
            if (x->RoadPart == s.Part && x->forwardsAlongRoad != forwards) ++s.Exits;
    if (s.Part->Road) s.Point = s.Part->Road->GetPointAt(s.Part->BoundaryDistance(forwards ? 0 : 1));
    return s;
}

bool IntersectionDriveBaseClass::MatchForRecycling(const IntersectionDriveBaseClass& other,
                                                   IntersectionRoadMapType& roadMap) const {
    using namespace intersection_recycling;
    if (Distance3D(Centre, other.Centre) >= 2 || RoadCount() != other.RoadCount()) return false;
    std::vector<IntersectionRoadPartSummaryType> mine = Summaries(*this), theirs = Summaries(other);
    // Index into theirs of each of mine's counterpart.
    std::vector<size_t> counterpart(mine.size());
    for (size_t a = 0; a < mine.size(); ++a) {
        size_t found = theirs.size();
        for (size_t b = 0; b < theirs.size() && found == theirs.size(); ++b)
            if (!theirs[b].Matched && theirs[b].Part->Road == mine[a].Part->Road &&
                theirs[b].AtStart == mine[a].AtStart)
                found = b;
        if (found == theirs.size()) return false;
        theirs[found].Matched = true;
        counterpart[a] = found;
        const IntersectionRoadPartSummaryType& b = theirs[found];
        if (Distance3D(mine[a].Point, b.Point) >= 1) return false;
        if (mine[a].Entries > 0 && mine[a].Entries != b.Entries) return false;
        if (mine[a].Exits > 0 && mine[a].Exits != b.Exits) return false;
    }
    roadMap.assign(size_t(RoadCount()) + 1, nullptr);
    for (int32_t i = 1; i <= RoadCount(); ++i)
        roadMap[size_t(i)] = theirs[counterpart[size_t(2 * i - 2)]].Part;
    return true;
}

std::vector<IntersectionDriveBaseClass::KeptApproach>
IntersectionDriveBaseClass::KeptApproaches(const IntersectionDriveBaseClass& rebuilt,
                                           const IntersectionRoadMapType& roadMap) const {
    std::vector<KeptApproach> kept;
    for (int32_t i = 1; i <= RoadCount() && size_t(i) < roadMap.size(); ++i) {
        int32_t twin = 0;
        for (int32_t j = 1; j <= rebuilt.RoadCount() && !twin; ++j)
            if (rebuilt.intersectionRoads->Item(j) == roadMap[size_t(i)]) twin = j;
        if (!twin) continue;
        for (uint8_t side = 0; side <= 1; ++side) {
            const IntersectionRoadBoundaryClass& b = intersectionRoads->Item(i)->Boundary(side);
            KeptApproach k{twin, side, b.Priority, {}};
            for (int32_t m = 1; m <= b.SignalModels->Count(); ++m)
                if (ObjectInstanceClass* model = b.SignalModels->Item(m)) k.models.push_back(model);
            kept.push_back(std::move(k));
        }
    }
    return kept;
}

void IntersectionDriveBaseClass::AdoptFrom(IntersectionDriveBaseClass& rebuilt,
                                           const IntersectionRoadMapType& roadMap) {
    const bool made = rebuilt.MakeSucceeded();
    if (intersectionEntrypoints->GetCount() > 0) {
        ZV_ASSERT(roadMap.size() == size_t(RoadCount()) + 1, "road map of another intersection");
        for (int32_t i = 1; i <= RoadCount(); ++i)
            if (const IntersectionRoadClass* twin = roadMap[size_t(i)])
                intersectionRoads->Item(i)->AdoptFrom(*twin);
    } else {
        // The phases name approaches and drive paths that are freed here: a stepping controller must not
        // see them until they name the new ones.
        std::unique_lock<std::recursive_mutex> guard;
        if (trafficController) guard = std::unique_lock<std::recursive_mutex>(trafficController->Lock());
        // Settings made since loading hold their approach only by address: keep its number.
        for (int32_t p = 1; trafficController && p <= trafficController->PhaseCount(); ++p)
            for (int32_t k = 1; k <= trafficController->Phase(p)->SettingCount(); ++k) {
                TrafficPhaseSignalSettingClass& setting = *trafficController->Phase(p)->Setting(k);
                for (int32_t b = 1; setting.Boundary && b <= BoundaryCount(); ++b)
                    if (&Boundary(b) == setting.Boundary) setting.BoundaryIndex = b;
            }
        // What a stored approach holds of its own, its priority and the signal models standing at it,
        // goes to the rebuilt part of the same road and side: a file that gives them without the
        // terminals they lead to keeps them.
        const std::vector<KeptApproach> kept = KeptApproaches(rebuilt, roadMap);
        for (int32_t i = 1; i <= RoadCount(); ++i)
            for (uint8_t side = 0; side <= 1; ++side)
                intersectionRoads->Item(i)->Boundary(side).ReleaseSignalModels();
        auto parts = rebuilt.intersectionRoads->Clone(this, false, nullptr);
        intersectionRoads.reset(static_cast<IntersectionRoadsClass*>(parts.release()));
        for (const KeptApproach& k : kept) {
            IntersectionRoadBoundaryClass& b = intersectionRoads->Item(k.part)->Boundary(k.side);
            b.Priority = k.priority;
            for (ObjectInstanceClass* model : k.models) {
                b.SignalModels->Add(model);
                model->SetMarked(true);
            }
        }
        // Paths of a failed make would be linked to nothing: none are built.
        if (!IsIgnored() && made) BuildDrivepaths(MakeLog.get());
        // The settings take the new approaches of the same number; the running cycle shows on the paths.
        if (trafficController) {
            for (int32_t p = 1; p <= trafficController->PhaseCount(); ++p) {
                TrafficPhaseClass& phase = *trafficController->Phase(p);
                for (int32_t k = 1; k <= phase.SettingCount(); ++k)
                    phase.Setting(k)->AfterLoad();
                phase.ResolveDrivepaths();
            }
            trafficController->ShowStatesOnDrivepaths();
        }
    }
    if (!made) {
        MakeLog->Assign(*rebuilt.MakeLog);
        return;
    }
    if (IsIgnored()) return;
    if (HasGroundHeights() && SurfaceBuilds()) return;
    ZV_ASSERT(rebuilt.HasGroundHeights(), "a rebuilt intersection without ground heights");
    if (!HasGroundHeights() && ContourCount() == rebuilt.ContourCount()) AdoptContourHeights(rebuilt);
    // An outline that is missing, of another shape or whose surface cannot be made (a file of another
    // tool, or written by hand) would leave the crossing undrawn and its lanes unlinked, and the cars
    // crossing there unguarded: the one just made from the same roads stands in for it.
    if (!HasGroundHeights() || !SurfaceBuilds()) TakeOutlineOf(rebuilt);
}
