/*
 * Finds the places where roads meet, makes them, cuts them into the ground and links their lanes,
 * alternating with the building of the roads because each depends on the other.
 * GenerateRoadsAndIntersections drives it: the old intersections move into a recycling array,
 * finding and road building repeat until the ramp ends settle, and then the intersections are made
 * and cut. Lanes are linked and waypoints attached last, whichever branch ran. A road's built flag
 * carries the need for rebuilding between the steps. Failures are logged per road or intersection
 * so that the rest of the scene still appears.
 */
#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficController.h"
#include "foundation/settings/ResourceStrings.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "roads/RoadList.h"
#include "view/controls/ZvProgressState.h"

#include "terrain/TerrainClass.h"

// Gives 0 without an intersection list, so the loops from 1 to this count do not run and never
// reach the null pointer.
int32_t ProjectClass::GetIntersectionCount() const {
    return intersections ? intersections->GetCount() : 0;
}

IntersectionBaseClass* ProjectClass::GetIntersection(int32_t i) const {
    // Without a list the count is 0, so each index is refused here before the pointer is used.
    if (i < 1 || i > GetIntersectionCount()) throw ERangeError();
    return intersections->Intersection(i);
}

// Without an intersection list no road end lies in an intersection, so the answer is false rather
// than an error.
bool ProjectClass::IsRoadEndInIntersection(const RoadClass* road, bool atStart) const {
    return intersections && intersections->IsRoadEndInIntersection(road, atStart);
}

// False means that no intersection list took the section, either because there is none or because
// it declined.
bool ProjectClass::SetFirstRoadSection(const RoadClass* road, int32_t station, double distance) {
    return intersections && intersections->SetFirstRoadSection(road, station, distance);
}

bool ProjectClass::SetFinalRoadSection(const RoadClass* road, int32_t station, double distance) {
    return intersections && intersections->SetFinalRoadSection(road, station, distance);
}

// Handles three keys: a count, a single intersection for a numbered place, and a whole list that
// replaces the present one. False leaves the key to the caller.
bool ProjectClass::ImportIntersectionField(const std::string& name, const ImportIndexList& indices,
                                           ImportVariantClass& value) {
    if (name == "intersection.size") {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxListSize) throw ERangeError();
        intersections->SetCount(n);
        return true;
    }
    if (name == "intersection") {
        if (indices.empty() || indices[0] < 1 || indices[0] > MaxListSize) throw ERangeError();
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<IntersectionClass>(object.get())) throw EInvalidCast();
        // The list gets a clone made with the list as its first argument. The object that was read
        // stays with its unique_ptr and is freed on return, while release hands the clone over.
        auto copy = object->Clone(intersections.get(), true, nullptr);
        intersections->SetIntersection(indices[0], static_cast<IntersectionClass*>(copy.release()));
        return true;
    }
    if (name == "intersections") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // The type is checked while the unique_ptr still owns the object, so a wrong one is freed
        // when the exception leaves. The owner is set before reset puts the new list in place of
        // the old.
        if (!ZvAs<IntersectionTycoonClass>(object.get())) throw EInvalidCast();
        static_cast<InterfacedObjectClass*>(object.get())->SetOwner(this);
        intersections.reset(static_cast<IntersectionTycoonClass*>(object.release()));
        return true;
    }
    return false;
}

// Returns true when an intersection became ignored during this run, which tells
// GenerateIntersections to build the roads again. Those ignored beforehand are skipped and do not
// count, since the roads were already built without them.
bool ProjectClass::MakeIntersections(IZvProgress* progress) {
    const int32_t n = GetIntersectionCount();
    bool anyIgnored = false;
    for (int32_t i = 1; i <= n; ++i) {
        IntersectionBaseClass* x = GetIntersection(i);
        if (x->IsIgnored()) continue;
        // A throwing intersection is logged and the loop goes on; the check below then also writes
        // out the lines of its own log if it did not succeed.
        try {
            x->Make(progress, i, n);
        } catch (const std::exception& e) {
            DebugLog("Intersection " + std::to_string(i) + " could not be made: " + e.what());
        }
        if (!x->MakeSucceeded())
            for (int32_t k = 0; k < x->MakeLog->Lines().Count(); ++k)
                DebugLog("Intersection " + std::to_string(i) + ": " + x->MakeLog->Lines().Strings[size_t(k)]);
        anyIgnored = anyIgnored || x->IsIgnored();
    }
    return anyIgnored;
}

void ProjectClass::RecutGround(IZvProgress* progress) {
    if (!terrain) return;
    // The vertex tree is not replaced here: road footprints and intersection ground triangles hold its
    // records; a generation with _gfGround starts with a new one.
    terrain->ResetCellFaces(progress);
    // The order matters: the faces are whole again after the reset, then the roads, each road's
    // own intersections and the shared intersections cut them, and the covered flags are worked
    // out from the result.
    CutRoadsIntoTerrain(nullptr, 0);
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        GetRoad(i)->CutOneRoadIntersections(nullptr);
    CutIntersectionsIntoTerrain(nullptr);
    terrain->UpdateCoveredFlags();
}

bool ProjectClass::CutIntersectionsIntoTerrain(IZvProgress* progress) {
    // One that is ignored or failed is not drawn: its ground stays whole under the roads.
    auto cuttable = [](IntersectionBaseClass* x) { return !x->IsIgnored() && x->MakeSucceeded(); };
    // The total is counted first because each CutIntoTerrain needs it for its progress. With 40
    // and 60 points it is 100; done starts at 1, and the second intersection continues from the
    // number the first one returned.
    int32_t total = 0;
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        if (cuttable(GetIntersection(i))) total += GetIntersection(i)->GroundDrawPointCount();
    if (total >= 1 && progress) progress->NextSection(SCuttingIntersectionsIntoGround);
    int32_t done = 1;
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i) {
        IntersectionBaseClass* x = GetIntersection(i);
        // Ground triangles hold vertices of the tree a generation may just have replaced: every one is
        // tessellated anew or dropped, whether or not there was ground to cut.
        if (!cuttable(x)) {
            // One place is left because the list counts from 1: place 0 stays and no triangle
            // does.
            x->GroundTriangles.resize(1);
            continue;
        }
        try {
            if (total >= 1) done = x->CutIntoTerrain(progress, total, done);
            x->TessellateGround();
        } catch (const std::exception& e) {
            x->GroundTriangles.resize(1);
            DebugLog("Intersection " + std::to_string(i) + " could not be cut into the ground: " + e.what());
        }
    }
    return total >= 1;
}

// One unbuilt road or one outdated intersection is enough to have all of them found again, as has
// a generation of the ground.
bool ProjectClass::IntersectionsMustBeFound(uint8_t flags) const {
    if (flags & _gfGround) return true;
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        if (!GetRoad(i)->built) return true;
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        if (!GetIntersection(i)->IsUpToDate()) return true;
    return false;
}

// Spreads the need for rebuilding across intersections: if road A is unbuilt and shares one with
// road B, B is marked unbuilt too. Both the newly found and the recycled intersections are looked
// at, so a road also learns of an intersection it has just lost.
void ProjectClass::MarkRoadsOfChangedIntersections(const TIntersectionArray& recycled, int32_t count) {
    std::vector<const IntersectionDriveBaseClass*> changed;
    auto add = [&](const IntersectionDriveBaseClass* x) {
        if (std::find(changed.begin(), changed.end(), x) == changed.end()) changed.push_back(x);
    };
    // Place 0 is unused, so an array of 4 places gives at most 3. An empty array gives -1 and the
    // loops below do not run.
    const int32_t last = std::min<int32_t>(count, int32_t(recycled.size()) - 1);
    for (int32_t r = 1; r <= GetRoadCount(); ++r) {
        const RoadClass* road = GetRoad(r);
        if (road->built) continue;
        for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
            if (intersections->Intersection(i)->ContainsRoad(road)) add(intersections->Intersection(i));
        for (int32_t i = 1; i <= last; ++i)
            if (recycled[size_t(i)] && recycled[size_t(i)]->ContainsRoad(road))
                add(recycled[size_t(i)].get());
    }
    // A recycled intersection may ask for a rebuild itself, even when all its roads count as
    // built.
    for (int32_t i = 1; i <= last; ++i)
        if (recycled[size_t(i)] && recycled[size_t(i)]->RebuildRequested) add(recycled[size_t(i)].get());
    // Marked first, cleared after: a road cleared early would pull in intersections of its own.
    std::vector<bool> marked(size_t(GetRoadCount()) + 1, false);
    for (int32_t r = 1; r <= GetRoadCount(); ++r)
        for (const IntersectionDriveBaseClass* x : changed)
            if (x->ContainsRoad(GetRoad(r))) marked[size_t(r)] = true;
    for (int32_t r = 1; r <= GetRoadCount(); ++r)
        if (marked[size_t(r)]) GetRoad(r)->built = false;
}

bool ProjectClass::GenerateIntersections(IZvProgress* progress, uint8_t flags, TIntersectionArray& recycled) {
    const int32_t n = GetIntersectionCount();
    bool cut = false;
    if (n > 0) {
        if (progress) {
            // The second section is for cutting into the ground; CutIntersectionsIntoTerrain opens
            // it when there are points to draw.
            progress->Start(SGeneratingRoadIntersections, (flags & _gfGround) ? 2 : 1);
            progress->NextSection(SGeneratingRoadIntersections);
        }
        const bool anyIgnored = MakeIntersections(progress);
        // The roads are built again without the intersections that could not be made.
        if (anyIgnored) {
            if (progress) progress->AddSection(SGeneratingRoads);
            for (int32_t j = 1; j <= GetRoadCount(); ++j) {
                try {
                    GetRoad(j)->BuildModel(progress, j, GetRoadCount());
                } catch (const std::exception& e) {
                    // A road that fails is left out and the rest are still built.
                    GetRoad(j)->LeaveOut(e);
                }
            }
        }
        // Comes after making and any rebuilding of the roads, and before the array is cleared,
        // while the old intersections still exist.
        intersections->RecycleIntersections(recycled);
    }
    recycled.clear();
    if (n > 0 && (flags & _gfGround) && terrain) cut = CutIntersectionsIntoTerrain(progress);
    return cut;
}

void ProjectClass::LinkTrafficLanes() {
    try {
        // The intersections are linked before the roads, and a failure here does not keep the
        // roads from being relinked.
        intersections->LinkLanes();
    } catch (const std::exception& e) {
        DebugLog(std::string("The intersections' lanes could not all be linked: ") + e.what());
    }
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        try {
            GetRoad(i)->RelinkLanes();
        } catch (const std::exception& e) {
            DebugLog("Road " + std::to_string(i) + ": its lanes could not be linked: " + e.what());
        }
    }
}

bool ProjectClass::GenerateRoadsAndIntersections(IZvProgress* progress, uint8_t flags) {
    WaitStepIdle();
    if (GetRoadCount() == 0 && GetIntersectionCount() == 0) return false;
    // The pathfinders, lane curves and crossings that cars hold are freed and made anew.
    TakeTrafficOffTheLanes();
    DetachForeignPathfinders();
    bool moved = false;
    bool roadsCut = false, intersectionsCut = false;
    if (IntersectionsMustBeFound(flags)) {
        TIntersectionArray recycled;
        intersections->TakeAllForRecycling(recycled);
        ZV_ASSERT(intersections->GetCount() == 0, "every intersection was taken out for recycling");
        RoadListClass roadList(false);
        for (int32_t i = 1; i <= GetRoadCount(); ++i)
            roadList.Add(GetRoad(i));
        // The passes end when no ramp end moves by more than the ramps' tolerance, or after the last one a
        // ramp that keeps moving is allowed.
        int32_t passes = 0;
        do {
            // Each pass starts from an empty list, so that intersections found with the former
            // ramp ends do not stay beside the new ones.
            intersections->SetCount(0);
            intersections->FindIntersections(roadList, recycled, progress);
            MarkRoadsOfChangedIntersections(recycled, int32_t(recycled.size()) - 1);
            // GenerateRoads reports through moved whether another pass is needed. If MaxRampPasses
            // were 3, passes would reach 3 after the third build and end the loop there, with
            // moved still true for the message below.
            roadsCut = GenerateRoads(progress, flags, moved);
        } while (moved && ++passes < MaxRampPasses);
        if (moved)
            DebugLog("Ramp ends still moved after " + std::to_string(MaxRampPasses) +
                     " passes of finding intersections and building roads; the roads stay as the last pass "
                     "left them");
        intersectionsCut = GenerateIntersections(progress, flags, recycled);
        if (flags & _gfModels) {
            if (progress) {
                progress->Start(SGeneratingScenery, 1);
                progress->NextSection(SGeneratingRoadModels);
            }
            PlaceSignInstances();
            if (progress) progress->SetPercent(33);
            PlaceRoadModelInstances();
            if (progress) progress->SetPercent(66);
            PlaceRoadTreeInstances();
            if (progress) progress->SetPercent(100);
        }
    } else {
        // IntersectionsMustBeFound is true for each request with _gfGround, so no ground work can
        // be due here and the flags are passed as 0.
        roadsCut = GenerateRoads(progress, 0, moved);
    }
    // Needed after both branches, because the traffic was taken off the lanes and the foreign
    // pathfinders detached above.
    LinkTrafficLanes();
    AttachWaypoints();
    return roadsCut || intersectionsCut;
}

void ProjectClass::ResetSignals() {
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        intersections->Intersection(i)->ResetSignals();
}

void ProjectClass::AdvanceSignalControllers(double milliseconds) {
    // An intersection without a signal controller gives null and is passed over.
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        if (TrafficControllerClass* controller = intersections->Intersection(i)->SignalController())
            controller->Advance(milliseconds);
}

// One line for each intersection that was neither made nor deliberately ignored, with the first
// line of its log as the reason. An empty log gives, for the third one, "Intersection 3: it was
// not made".
std::vector<std::string> ProjectClass::IntersectionsLeftOut() const {
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i) {
        const IntersectionClass* intersection = intersections->Intersection(i);
        if (intersection->MakeSucceeded() || intersection->IsIgnored()) continue;
        const TStringList& faults = intersection->MakeLog->Lines();
        lines.push_back("Intersection " + std::to_string(i) + ": " +
                        (faults.Count() > 0 ? faults.Strings.front() : std::string("it was not made")));
    }
    return lines;
}
