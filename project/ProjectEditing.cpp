/*
 * Finds, names, adds and deletes the curves of a project, and takes away what hangs on a curve
 * before its memory is freed. A deletion by family passes a class check, then goes to that
 * family's own routine, which clears the raw pointers other objects hold and only then drops and
 * frees the curve. A curve added here is entered both in its family's list and in CurveFamilies,
 * and deletion must take it out of both. Curves count from 1 and the arrays keep slot 0 out of
 * use, so loops start at 1 or stop just above 0.
 */
#include <initializer_list>
#include <mutex>
#include <memory>
#include <string>

#include "alignment/curves/CurveBasics.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "intersections/IntersectionTycoon.h"
#include "models/instances/MovingObjectInstance.h"
#include "models/instances/ObjectInstance.h"
#include "platform/ZvAssert.h"
#include "alignment/curves/FlightPath.h"
#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "project/CrossSectionClass.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/PowerLineClass.h"
#include "scenery/CharacterInstance.h"
#include "scenery/SceneryCurves.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/PilotClass.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/WaypointClass.h"

// Family 0 means no curve and gives null whatever the number, while a bad number in a listed
// family throws. With 4 rivers, 1 to 4 are accepted and 0 or 5 raise ERangeError, as does a list
// that was never created.
CurveBasicsClass* ProjectClass::GetFamilyCurve(int32_t family, int32_t i) const {
    const ObjectListClass* list = nullptr;
    switch (family) {
    case 0:
        return nullptr;
    case akRoad:
        return GetRoad(i);
    case akFlightPath:
        list = flightPaths.get();
        break;
    case akFlightPath3D:
        list = flightPaths3D.get();
        break;
    case akRiver:
        list = rivers.get();
        break;
    case akCrossSection:
        list = crossSections.get();
        break;
    case akBackdrop:
        list = backdrops.get();
        break;
    case akShoreline:
        list = shorelines.get();
        break;
    default:
        // Should the assertion return, list is still null and the range test below throws.
        ZvAssertFail("unknown curve family", __FILE__, __LINE__);
    }
    if (!list || i < 1 || i > list->Count()) throw ERangeError();
    return ZvAs<CurveBasicsClass>(static_cast<DBObjectClass*>(list->GetItem(i)));
}

// Pass the curve being renamed so that its own present name does not count as taken. The
// comparison is exact: letter case and outer spaces make two names different.
bool ProjectClass::IsCurveNameFree(int32_t family, const std::string& name, std::string& message,
                                   const CurveBasicsClass* curve) const {
    // Cleared first, so that a free name leaves no text from an earlier check.
    message.clear();
    const std::string kind = curve ? CurveKindName(curve->ClassType()) : std::string();
    // Trimmed, as a name field shows it; the comparison below takes the name as given.
    if (name.find_first_not_of(" \t\r\n") == std::string::npos) {
        message = kind + " names cannot be blank";
        return false;
    }
    for (int32_t i = 1; i <= GetCurveCount(family); ++i) {
        const CurveBasicsClass* other = GetFamilyCurve(family, i);
        if (other && other != curve && other->FriendlyName == name) {
            message = kind + " Name not Unique";
            return false;
        }
    }
    return true;
}

void ProjectClass::ForgetCurve(int32_t family, const CurveBasicsClass* curve) {
    // Instances find their curves by family and number: the numbers close up as the list does.
    auto& curves = CurveFamilies[size_t(family)];
    // Walks down so that an erase moves only entries already visited. The test comes before the
    // decrement: with size 4 it visits 3, 2 and 1, leaves slot 0 alone, and an empty array is not
    // entered at all.
    for (size_t i = curves.size(); i-- > 1;)
        if (curves[i] == curve) curves.erase(curves.begin() + ptrdiff_t(i));
}

// The pointer identifies the curve in both containers, so the delete comes last. A null curve is
// ignored.
void ProjectClass::DeleteFromList(int32_t family, ObjectListClass& list, CurveBasicsClass* curve) {
    if (!curve) return;
    list.Remove(curve);
    ForgetCurve(family, curve);
    delete curve;
}

// The pilot, the waypoints and the moving objects refer to the path by pointer. They are cleared
// while it still exists, because they are found by comparing against it.
void ProjectClass::DeleteFlightPath(CurveBasicsClass* path) {
    if (!path) return;
    if (pilot) pilot->RemoveCurve(path);
    RemoveWaypointsOf(path);
    RemoveMovingObjectsOn(path);
    DeleteFromList(akFlightPath, *flightPaths, path);
}

// Besides what a plain flight path carries, characters and scripts can refer to this kind, so two
// more steps come before the delete.
void ProjectClass::Delete3DFlightPath(CurveBasicsClass* path) {
    if (!path) return;
    if (pilot) pilot->RemoveCurve(path);
    RemoveWaypointsOf(path);
    RemoveMovingObjectsOn(path);
    RemoveCharactersOn(path);
    ClearScriptReferences(path);
    DeleteFromList(akFlightPath3D, *flightPaths3D, path);
}

void ProjectClass::DeleteRiver(CurveBasicsClass* river) {
    DeleteFromList(akRiver, *rivers, river);
}

void ProjectClass::DeleteCrossSection(CurveBasicsClass* crossSection) {
    DeleteFromList(akCrossSection, *crossSections, crossSection);
}

void ProjectClass::DeleteBackdrop(CurveBasicsClass* backdrop) {
    DeleteFromList(akBackdrop, *backdrops, backdrop);
}

void ProjectClass::DeleteShoreline(CurveBasicsClass* shoreline) {
    if (shoreline) ClearScriptReferences(shoreline);
    DeleteFromList(akShoreline, *shorelines, shoreline);
}

// Checks the curve's class against the family first, so a mismatched pair throws before anything
// has been removed.
void ProjectClass::DeleteCurve(int32_t family, CurveBasicsClass* curve) {
    // Null passes through unchecked and the family's own routine ignores it. A road handed in as
    // akRiver throws EInvalidCast.
    auto of = [&](ClassRef cls) {
        if (curve && !curve->InheritsFrom(cls)) throw EInvalidCast();
        return curve;
    };
    switch (family) {
    case akRoad:
        DeleteRoad(static_cast<RoadClass*>(of(&RoadClass::Class)));
        return;
    case akFlightPath:
        DeleteFlightPath(of(&FlightPathClass::Class));
        return;
    case akFlightPath3D:
        Delete3DFlightPath(of(&FlightPath3DClass::Class));
        return;
    case akRiver:
        DeleteRiver(of(&RiverClass::Class));
        return;
    case akCrossSection:
        DeleteCrossSection(of(&CrossSectionClass::Class));
        return;
    case akBackdrop:
        DeleteBackdrop(of(&BackdropClass::Class));
        return;
    case akShoreline:
        DeleteShoreline(of(&ShorelineClass::Class));
        return;
    }
    // Family 0 ends here too, unlike in GetFamilyCurve, where it is a valid way to say no curve.
    ZvAssertFail("Cannot delete a curve of family " + std::to_string(family), __FILE__, __LINE__);
}

// Handles three families only. The curve is entered in its list before it is named, so the
// uniqueness test must be told to skip it.
CurveBasicsClass* ProjectClass::AddCurve(int32_t family) {
    CurveBasicsClass* curve = nullptr;
    const char* format = nullptr;
    switch (family) {
    case akFlightPath3D:
        curve = new FlightPath3DClass(this);
        flightPaths3D->Add(curve);
        format = "3D Flightpath %d";
        break;
    case akBackdrop:
        curve = new BackdropClass(this);
        backdrops->Add(curve);
        format = "Backdrop %d";
        break;
    case akShoreline:
        curve = new ShorelineClass(this);
        shorelines->Add(curve);
        format = "Shoreline %d";
        break;
    default:
        ZvAssertFail("Cannot add a curve of family " + std::to_string(family), __FILE__, __LINE__);
    }
    auto& curves = CurveFamilies[size_t(family)];
    // The null in slot 0 keeps a curve's index here equal to its number in the list, which counts
    // from 1.
    if (curves.empty()) curves.push_back(nullptr);
    curves.push_back(curve);
    std::string message;
    // The count already includes the new curve, so the first try is its own number. If Backdrop 2
    // of three was deleted, the next one makes the count 3, finds "Backdrop 3" taken and becomes
    // "Backdrop 4".
    for (int32_t n = GetCurveCount(family);; ++n) {
        curve->FriendlyName = NumberedName(format, n);
        if (IsCurveNameFree(family, curve->FriendlyName, message, curve)) return curve;
    }
}

// A waypoint goes if either its path or its road is this curve, so the same routine serves flight
// paths and roads.
void ProjectClass::RemoveWaypointsOf(const CurveBasicsClass* curve) {
    if (!curve) return;
    for (size_t i = waypoints.size(); i-- > 1;) {
        auto* waypoint = ZvAs<WaypointClass>(waypoints[i]);
        if (!waypoint || (waypoint->path != curve && waypoint->road != curve)) continue;
        // The slot is erased before the delete, so the array never holds a pointer to a freed
        // waypoint.
        waypoints.erase(waypoints.begin() + ptrdiff_t(i));
        delete waypoint;
    }
}

void ProjectClass::RemoveMovingObjectsOn(const CurveBasicsClass* curve) {
    if (!curve) return;
    // The wait is done before the lock is taken, so this thread does not hold movingObjectLock
    // while it waits.
    WaitStepIdle();
    std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
    for (size_t i = movingObjects.size(); i-- > 1;) {
        auto* object = ZvAs<ObjectInstanceClass>(movingObjects[i]);
        if (!object || object->GetAttachedCurve() != curve) continue;
        movingObjects.erase(movingObjects.begin() + ptrdiff_t(i));
        // Whoever followed it must not follow freed memory, nor start behind it.
        for (DBObjectClass* other : movingObjects)
            if (auto* follower = ZvAs<MovingObjectInstanceClass>(other);
                follower && follower->Followed == object) {
                // A car can name the same object a second time as the leader of its start
                // placement, so both pointers have to be cleared.
                follower->Followed = nullptr;
                if (auto* car = ZvAs<CarInstanceClass>(follower); car && car->StartPlacement.leader == object)
                    car->StartPlacement.leader = nullptr;
            }
        delete object;
    }
}

// Without a character list nothing happens, and the character is not deleted either.
void ProjectClass::RemoveCharacterInstance(ObjectInstanceClass* character) {
    if (!character || !characterInstances) return;
    characterInstances->Remove(character);
    delete character;
}

void ProjectClass::RemoveCharactersOn(const CurveBasicsClass* path) {
    if (!path || !characterInstances) return;
    // Counts down because each removal closes up the list; counting up would skip the character
    // after a removed one.
    for (int32_t i = characterInstances->Count(); i >= 1; --i)
        if (auto* character =
                ZvAs<ObjectInstanceClass>(static_cast<DBObjectClass*>(characterInstances->GetItem(i)));
            character && character->GetAttachedCurve() == path)
            RemoveCharacterInstance(character);
}

// Names must differ across all roads, not just along one. The obstruction passed in is left out,
// so it may keep its own name.
bool ProjectClass::IsObstructionNameFree(const RoadObstructionClass* obstruction,
                                         const std::string& name) const {
    for (int32_t r = 1; r <= GetRoadCount(); ++r) {
        const RoadClass* road = GetRoad(r);
        for (int32_t i = 1; i <= road->GetObstructionCount(); ++i) {
            RoadObstructionClass* other = road->GetObstruction(i);
            if (other && other != obstruction && other->GetDescription() == name) return false;
        }
    }
    return true;
}

void ProjectClass::SuspendCurveUpdates(bool on) {
    for (ObjectListClass* list :
         std::initializer_list<ObjectListClass*>{flightPaths3D.get(), backdrops.get(), shorelines.get()})
        for (int32_t i = 1; list && i <= list->Count(); ++i)
            if (auto* curve = ZvAs<PiecewiseHermiteCurveClass>(static_cast<DBObjectClass*>(list->GetItem(i))))
                curve->SetUpdatesSuspended(on);
}

// Returns false when the curve itself has been deleted; the caller must then drop its pointer. An
// open curve survives with 2 vertices, a closed one needs 3, so taking a vertex from a triangle
// deletes it.
bool ProjectClass::DeleteCurveVertex(int32_t family, CurveBasicsClass* curve, int32_t vertex) {
    curve->DeleteVertex(vertex);
    const int32_t least = curve->IsClosed() ? 3 : 2;
    if (curve->VertexCount() >= least) return true;
    DeleteCurve(family, curve);
    return false;
}

void ProjectClass::RemoveInstancesOnRoad(const RoadClass* road) {
    // Going down allows for an instance that leaves the array during its own delete: only entries
    // above i move, and those are done.
    for (DBObjectArray* array : {&SignInstances, &RoadModelInstances, &RoadTreeInstances, &roadMarks})
        for (size_t i = array->size(); i-- > 1;)
            if (auto* instance = ZvAs<ObjectInstanceClass>((*array)[i]);
                instance && instance->GetRoad() == road) {
                // The instance takes itself out of its array; make sure it is gone either way.
                delete instance;
                // After the delete the pointer is only compared, not followed. The size test comes
                // first because the array may have shrunk to exactly i entries.
                if (i < array->size() && (*array)[i] == instance) array->erase(array->begin() + ptrdiff_t(i));
            }
}

void ProjectClass::RemovePowerLinesOf(const ObjectInstanceClass* instance) {
    if (!instance) return;
    for (size_t i = powerLines.size(); i-- > 1;)
        if (auto* line = ZvAs<PowerLineClass>(powerLines[i]); line && line->HangsOn(instance)) {
            // The line takes itself out of the array; make sure it is gone either way.
            delete line;
            // If the line has already left, slot i holds the line that followed it, which must
            // stay; hence the comparison before the erase.
            if (i < powerLines.size() && powerLines[i] == line)
                powerLines.erase(powerLines.begin() + ptrdiff_t(i));
        }
}

void ProjectClass::UpdatePowerLines() {
    for (size_t i = 1; i < powerLines.size(); ++i)
        if (auto* line = ZvAs<PowerLineClass>(powerLines[i])) line->UpdateFromPoles();
}

// Order matters: traffic and intersections let go first, then the road leaves the list, the other
// roads are renumbered and unlinked, and what stands or drives on it is removed. The road is freed
// last, since every step finds its targets by comparing with this pointer.
void ProjectClass::DeleteRoad(RoadClass* road) {
    if (!road) return;
    // The worker's cars drive on lanes of every road they can reach: traffic starts again without it.
    ResetTraffic();
    if (intersections) intersections->DeleteIntersectionsOfRoad(road);
    const int32_t number = road->Index;
    roads.Remove(road);
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        RoadClass* other = GetRoad(i);
        // Closes the gap in the numbering. Deleting road 3 of 5 turns indices 4 and 5 into 3 and
        // 4.
        if (other->Index > number) --other->Index;
        bool linked = false;
        // Resets a link together with the station or flag that belongs to it, and only if the link
        // points to this road; other ramps of the same road keep their values.
        auto clear = [&](RoadClass*& link, auto& companion, auto none) {
            if (link != road) return;
            link = nullptr;
            companion = none;
            linked = true;
        };
        clear(other->offRampRoad, other->offRampAttachStation, 0);
        clear(other->onRampRoad, other->onRampAttachStation, 0);
        clear(other->leftOffRampRoad, other->leftOffRamp, false);
        clear(other->rightOffRampRoad, other->rightOffRamp, false);
        clear(other->leftOnRampRoad, other->leftOnRamp, false);
        clear(other->rightOnRampRoad, other->rightOnRamp, false);
        clear(other->leftContinuation.road, other->leftContinuation.continues, false);
        clear(other->rightContinuation.road, other->rightContinuation.continues, false);
        // Must come before the next call, which sets joinedRoad to null and would make this test
        // fail.
        if (other->joinedRoad == road) other->joinStation = 0;
        clear(other->joinedRoad, other->endJoins, false);
        // Only a road that lost a link is marked as not built; the others keep their state.
        if (linked) other->built = false;
    }
    RemoveMovingObjectsOn(road);
    // A scene car of another road that has driven onto this one (an off-ramp) starts again from its start.
    for (DBObjectClass* object : movingObjects)
        if (auto* car = ZvAs<CarInstanceClass>(object); car && car->RoadPosition.road == road) {
            car->Reset();
            // Tested again because a reset may still leave the car on this road.
            if (car->RoadPosition.road == road) car->RoadPosition.road = nullptr;
        }
    // Whatever stands along the road goes with it; family pointers must not outlive it.
    RemoveInstancesOnRoad(road);
    RemoveWaypointsOf(road);
    ClearScriptReferences(road);
    // Roads do not go through DeleteFromList, as other roads must be renumbered and unlinked in
    // between, so its last two steps are repeated here.
    ForgetCurve(akRoad, road);
    delete road;
}
