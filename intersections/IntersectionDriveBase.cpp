/*
 * Holds what a drivable intersection is made of: its road parts, drive paths, entry points, exit
 * points and, once signals are chosen, a traffic controller. The lists refer to one another, which
 * is why copying, loading and destruction follow a set order: Clone copies the references as
 * numbers, AfterLoad runs once the lists are in place, and the destructor lets go of the referring
 * objects first. Import accepts whole lists as well as the separate per-road fields of older
 * files. Changes that affect the roads mark them as not built.
 */
#include "intersections/IntersectionDriveBase.h"

#include <cmath>
#include <utility>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/ImportedObject.h"
#include "intersections/TrafficController.h"
#include "platform/ZvAssert.h"
// Road parts of older files name their roads by number in the project.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

ZV_DEFINE_ABSTRACT_CLASS(IntersectionDriveBaseClass, IntersectionBaseClass)

namespace intersection_drive_base {

// Older files give at most this many road parts.
constexpr int32_t kMaxRoadParts = 1 << 10;

} // namespace intersection_drive_base

// The four lists exist from the start with this object as owner, so other methods use them without
// a test. The controller stays null until it is chosen, imported or cloned.
IntersectionDriveBaseClass::IntersectionDriveBaseClass(TObject* owner)
    : IntersectionBaseClass(owner), intersectionRoads(std::make_unique<IntersectionRoadsClass>(this)),
      intersectionDrivepaths(std::make_unique<IntersectionDrivePathsClass>(this)),
      intersectionEntrypoints(std::make_unique<IntersectionEntrypointsClass>(this)),
      intersectionExitpoints(std::make_unique<IntersectionExitpointsClass>(this)) {}

IntersectionDriveBaseClass::~IntersectionDriveBaseClass() {
    // Runs while models may be going away too: no assertion may throw from here.
    for (int32_t i = 1; intersectionRoads && i <= RoadCount(); ++i)
        if (auto* part = ZvAs<IntersectionRoadClass>(intersectionRoads->GetItem(i)))
            for (uint8_t side = 0; side <= 1; ++side)
                part->Boundary(side).ReleaseSignalModels();
    // The lanes keep pointers to the entry points; the roads outlive their intersections.
    UnlinkLanes();
    // The phases refer to the drive paths and the approaches.
    trafficController.reset();
    // Left to themselves the members would go in reverse order of declaration, after this body.
    // Resetting them here fixes the order; the road parts are still there meanwhile.
    intersectionDrivepaths.reset();
    intersectionEntrypoints.reset();
    intersectionExitpoints.reset();
}

void IntersectionDriveBaseClass::ForgetSignalModel(ObjectInstanceClass* instance) {
    // The mark is not trusted: a freed copy of this intersection clears it while this one still lists the
    // model, and a stale entry would be driven after the model is gone.
    if (!intersectionRoads || !instance) return;
    // The search does not stop at the first boundary, so no part can keep an entry for the model.
    for (int32_t i = 1; i <= RoadCount(); ++i)
        if (auto* part = ZvAs<IntersectionRoadClass>(intersectionRoads->GetItem(i)))
            for (uint8_t side = 0; side <= 1; ++side)
                part->Boundary(side).ForgetSignalModel(instance);
}

// Counts the phases of the controller that is held, even while another type of control is set;
// SignalController gives null in that case.
int32_t IntersectionDriveBaseClass::ControllerPhaseCount() const {
    return trafficController ? trafficController->PhaseCount() : 0;
}

// The first change to signals creates a controller with a default plan. Changing to another type
// keeps it, so going back to signals finds the earlier plan instead of a new default one.
void IntersectionDriveBaseClass::SetTypeOfTrafficControl(IntersectionTrafficControlType value) {
    if (value == typeOfTrafficControl) {
        ZV_ASSERT(value != IntersectionTrafficControlType::_itcSignals || trafficController,
                  "a signalled intersection has a controller");
        return;
    }
    typeOfTrafficControl = value;
    if (value != IntersectionTrafficControlType::_itcSignals || trafficController) return;
    trafficController = std::make_unique<TrafficControllerClass>(this);
    DefaultSignalPlan(*trafficController);
}

TrafficControllerClass* IntersectionDriveBaseClass::SignalController() const {
    return typeOfTrafficControl == IntersectionTrafficControlType::_itcSignals ? trafficController.get()
                                                                               : nullptr;
}

// Does nothing unless signals are the type of control in force, even if a controller is still
// held.
void IntersectionDriveBaseClass::ResetSignals() {
    if (TrafficControllerClass* controller = SignalController()) controller->Reset();
}

// The count can come straight from a file, so it is checked before the list grows: 1024 is
// accepted, 1025 and negative numbers throw.
void IntersectionDriveBaseClass::SetRoadCount(int32_t n) {
    if (n < 0 || n > intersection_drive_base::kMaxRoadParts) throw ERangeError();
    intersectionRoads->SetCount(n);
}

// Boundaries are numbered in pairs, two to a part: 5 gives part 3, side 0, and 6 gives part 3,
// side 1.
IntersectionRoadBoundaryClass& IntersectionDriveBaseClass::Boundary(int32_t k) const {
    ZV_ASSERT(k >= 1 && k <= BoundaryCount(), "boundary number out of range");
    return intersectionRoads->Item((k + 1) / 2)->Boundary(k % 2 == 1 ? 0 : 1);
}

bool IntersectionDriveBaseClass::SetRoadSection(uint8_t side, const RoadClass* road, int32_t modelIndex,
                                                double distance) {
    bool any = false;
    for (int32_t i = 1; i <= RoadCount(); ++i) {
        IntersectionRoadClass& part = *intersectionRoads->Item(i);
        if (part.Road == road && std::fabs(part.BoundaryDistance(side) - distance) < 1) {
            part.SetModelIndex(side, modelIndex);
            any = true;
        }
    }
    return any;
}

// Only the road and the two boundary distances are taken over; the rest of the new part stays as
// the list created it. Growing past the limit throws before anything is copied.
void IntersectionDriveBaseClass::AddRoadPartFrom(const IntersectionRoadClass& part) {
    SetRoadCount(RoadCount() + 1);
    IntersectionRoadClass& added = *intersectionRoads->Item(RoadCount());
    added.Road = part.Road;
    added.SetBoundaryDistance(0, part.BoundaryDistance(0));
    added.SetBoundaryDistance(1, part.BoundaryDistance(1));
}

// A part can be without a road, for instance when an older file has so far given only its number,
// and is then passed over.
void IntersectionDriveBaseClass::MarkRoadsForRebuild() {
    for (int32_t i = 1; i <= RoadCount(); ++i)
        if (RoadClass* road = intersectionRoads->Item(i)->Road) road->built = false;
}

// The base class goes first, and the extent is read only after it. Entries count from 0 and parts
// from 1, so entry 0 fills part 1.
void IntersectionDriveBaseClass::InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                                                  const std::vector<IntersectionCrossingEntryType>& entries) {
    IntersectionBaseClass::InitFromCrossing(templ, centre, entries);
    SetRoadCount(int32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i)
        intersectionRoads->Item(int32_t(i + 1))
            ->InitFromCrossingEntry(entries[i].Road, entries[i].Distance, intersectionExtent);
}

void IntersectionDriveBaseClass::MarkForRemake() {
    IntersectionBaseClass::MarkForRemake();
    MarkRoadsForRebuild();
}

void IntersectionDriveBaseClass::SetReplacementModel(std::unique_ptr<ModelInstanceClass> instance) {
    // The caller has passed the model that is already owned here. Letting go of the pointer keeps
    // the argument from deleting it on return, which would leave ReplacementModel dangling.
    if (instance && instance.get() == ReplacementModel.get()) {
        instance.release();
        return;
    }
    if (!instance && !ReplacementModel) return;
    IntersectionBaseClass::SetReplacementModel(std::move(instance));
    // The lane curves are draped again only after the base class has taken the new model, or its
    // removal.
    DrapeLaneCurves();
    Invalidate(false);
}

// The roads are marked whichever value is given, also when a request is withdrawn.
void IntersectionDriveBaseClass::SetRebuildRequested(bool value) {
    IntersectionBaseClass::SetRebuildRequested(value);
    MarkRoadsForRebuild();
}

void IntersectionDriveBaseClass::Renumber() {
    intersectionRoads->Renumber();
    intersectionDrivepaths->Renumber();
    intersectionEntrypoints->Renumber();
    intersectionExitpoints->Renumber();
    if (trafficController) trafficController->Renumber();
    DBObjectClass::Renumber();
}

std::unique_ptr<DBObjectClass> IntersectionDriveBaseClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                 ClassRef classRef) {
    // References are about to be copied as numbers, so the numbers across the project must be
    // current first.
    if (!referencesAsIndices)
        if (auto* project = FindOwner<ProjectClass>()) project->Renumber();
    auto copy = IntersectionBaseClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* c = ZvAs<IntersectionDriveBaseClass>(copy.get());
    if (!c) return copy;
    // The lists refer to each other by number in the copy.
    intersectionRoads->Renumber();
    intersectionDrivepaths->Renumber();
    intersectionEntrypoints->Renumber();
    intersectionExitpoints->Renumber();
    // The lists are copied with numbers for references whatever the caller asked for. With
    // pointers, the copied paths and points would still refer to the items of this intersection.
    auto roads = intersectionRoads->Clone(c, true, nullptr);
    c->intersectionRoads.reset(static_cast<IntersectionRoadsClass*>(roads.release()));
    auto paths = intersectionDrivepaths->Clone(c, true, nullptr);
    c->intersectionDrivepaths.reset(static_cast<IntersectionDrivePathsClass*>(paths.release()));
    auto entries = intersectionEntrypoints->Clone(c, true, nullptr);
    c->intersectionEntrypoints.reset(static_cast<IntersectionEntrypointsClass*>(entries.release()));
    auto exits = intersectionExitpoints->Clone(c, true, nullptr);
    c->intersectionExitpoints.reset(static_cast<IntersectionExitpointsClass*>(exits.release()));
    // AfterLoad waits until all four lists are in the copy, because they refer to each other. A
    // caller that wanted indices gets the numbers as they are.
    if (!referencesAsIndices) {
        c->intersectionRoads->AfterLoad();
        c->intersectionDrivepaths->AfterLoad();
        c->intersectionEntrypoints->AfterLoad();
        c->intersectionExitpoints->AfterLoad();
    }
    // Set directly, since SetTypeOfTrafficControl would give a signalled copy a controller with
    // the default plan just before the real one is cloned.
    c->typeOfTrafficControl = typeOfTrafficControl;
    if (trafficController) {
        auto controller = trafficController->Clone(c, referencesAsIndices, nullptr);
        c->trafficController.reset(static_cast<TrafficControllerClass*>(controller.release()));
    }
    return copy;
}

// The part must exist already, so a size field has to come before the elements in the file. Index
// 1 is the first part; a missing index throws just as one out of range does.
IntersectionRoadClass& IntersectionDriveBaseClass::OlderFilePart(const ImportIndexList& indices) {
    if (indices.empty() || indices[0] < 1 || indices[0] > RoadCount()) throw ERangeError();
    return *intersectionRoads->Item(indices[0]);
}

bool IntersectionDriveBaseClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                             ImportVariantClass& value) {
    if (name == "intersectionRoads") {
        intersectionRoads = TakeImportedObject<IntersectionRoadsClass>(value, this);
        return true;
    }
    if (name == "intersectionDrivepaths") {
        intersectionDrivepaths = TakeImportedObject<IntersectionDrivePathsClass>(value, this);
        return true;
    }
    if (name == "intersectionEntrypoints") {
        intersectionEntrypoints = TakeImportedObject<IntersectionEntrypointsClass>(value, this);
        return true;
    }
    if (name == "intersectionExitpoints") {
        intersectionExitpoints = TakeImportedObject<IntersectionExitpointsClass>(value, this);
        return true;
    }
    if (name == "trafficController") {
        trafficController = TakeImportedObject<TrafficControllerClass>(value, this);
        return true;
    }
    if (name == "typeOfTrafficControl") {
        // A name that is no known type of control throws, so the earlier value is not silently
        // kept.
        if (!ZvNameToEnum(value.AsString(), typeOfTrafficControl)) throw ERangeError();
        return true;
    }
    // Older files store the parts as parallel arrays, each with its own size. They all set the one
    // list, so the size read last decides.
    if (name == "roadInIntersection.size" || name == "firstSectionOnRoad.size" ||
        name == "lastSectionOnRoad.size" || name == "startDistance.size" || name == "finishDistance.size") {
        SetRoadCount(value.AsInteger());
        return true;
    }
    if (name == "roadInIntersection") {
        // Only the number is stored at this point; the part's Road is not set here.
        OlderFilePart(indices).RoadID = value.AsInteger();
        return true;
    }
    if (name == "firstSectionOnRoad" || name == "lastSectionOnRoad") {
        OlderFilePart(indices).SetModelIndex(name == "firstSectionOnRoad" ? 0 : 1, value.AsInteger());
        return true;
    }
    if (name == "startDistance" || name == "finishDistance") {
        OlderFilePart(indices).SetBoundaryDistance(name == "startDistance" ? 0 : 1,
                                                   float(ImportDistance(value)));
        return true;
    }
    return IntersectionBaseClass::ImportField(name, indices, value);
}

// The base class comes first and the controller last, after the paths and approaches that its
// phases refer to.
void IntersectionDriveBaseClass::AfterLoad() {
    IntersectionBaseClass::AfterLoad();
    intersectionRoads->AfterLoad();
    intersectionDrivepaths->AfterLoad();
    intersectionEntrypoints->AfterLoad();
    intersectionExitpoints->AfterLoad();
    if (trafficController) trafficController->AfterLoad();
}

// A number out of range gives a null path and no assertion, so callers may probe with any number.
void IntersectionDriveBaseClass::Drivepath(int32_t i, IZvIntersectionDrivepath*& path) {
    path = i >= 1 && i <= DrivepathCount()
               ? static_cast<IZvIntersectionDrivepath*>(intersectionDrivepaths->Item(i))
               : nullptr;
}

// Both sides are compared as interface pointers, because the interface part of an object can have
// another address than the object itself. A null path ends the loop at once and gives false.
bool IntersectionDriveBaseClass::Contains(IZvIntersectionDrivepath* path) {
    for (int32_t i = 1; path && i <= DrivepathCount(); ++i)
        if (static_cast<IZvIntersectionDrivepath*>(intersectionDrivepaths->Item(i)) == path) return true;
    return false;
}

// The casts matter because the result is an untyped pointer: it must already point at the
// interface asked for, as the receiver cannot adjust it. IZvIntersection is served by the member
// plugInFace_ and not by this object, so its address differs from that of the intersection.
void* IntersectionDriveBaseClass::GetInterface(const TGUID& iid) {
    if (iid == IZvDrivepathSet::IID) return static_cast<IZvDrivepathSet*>(this);
    if (iid == IZvIntersection::IID) return static_cast<IZvIntersection*>(&plugInFace_);
    return IntersectionBaseClass::GetInterface(iid);
}
