/*
 * Describes the stretches of road that an intersection takes in, each running between a start-side
 * and an end-side boundary. A boundary holds its place on the road, its trim lines, priority and
 * signal models, and finds the drive paths that begin at it by searching the owning intersection.
 * A part turns the lanes at its boundaries into entry and exit terminals, and the list of parts
 * samples carriageway edges into point lists that can then be refilled with outer edges. Imported
 * parts know their road by number until AfterLoad has run. Sides are 0 and 1, while parts, lanes
 * and stations count from 1.
 */
#include "intersections/IntersectionRoads.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "alignment/sections/Section.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/ImportedObject.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionTerminal.h"
#include "intersections/TrafficLightsPhaseInput.h"
#include "models/instances/ModelInstance.h"
#include "platform/ZvAssert.h"
// Road parts resolve their road through the project's road list.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

ZV_DEFINE_CLASS(IntersectionRoadBoundaryClass, DBObjectClass)
ZV_DEFINE_CLASS(IntersectionRoadClass, DBObjectClass)
ZV_DEFINE_CLASS(IntersectionRoadsClass, DBObjectArrayClass)

// ---------------------------------------------------------------------------
// Boundaries

IntersectionRoadBoundaryClass::IntersectionRoadBoundaryClass(TObject* owner)
    : DBObjectClass(owner), SignalModels(std::make_unique<ObjectInstanceListManagerClass>(this)) {}

IntersectionRoadBoundaryClass::~IntersectionRoadBoundaryClass() = default;

void IntersectionRoadBoundaryClass::SetSignal(SignalDirectionType direction, SignalCommandType command) {
    for (int32_t i = 1; i <= SignalModels->Count(); ++i)
        SignalModels->Item(i)->SetSignalLight(direction, command);
}

// Turns the lane's plan heading round by 180 degrees and then adds 90. A heading of 90 gives 90 -
// 180 + 90 = 0, and a heading of 0 gives 0 + 180 + 90 = 270. The result is not brought into a 0 to
// 360 range: a heading of 30 gives -60.
double IntersectionRoadBoundaryClass::SignalModelAngle(const ZvPointType& laneDirection) {
    const double a = SafeArcTan2(-laneDirection.z, laneDirection.x, 1e-50) * 180 / std::numbers::pi;
    return (a > 1e-7 ? a - 180 : a + 180) + 90;
}

// Takes the direction from the entry point of lane 1 at this boundary. It throws when there is no
// such entry point, and also when the boundary has no owning intersection, so entry points must
// exist before it is called.
void IntersectionRoadBoundaryClass::OrientSignalModels() {
    auto* x = FindOwner<IntersectionDriveBaseClass>();
    for (int32_t i = 1; x && i <= x->intersectionEntrypoints->GetCount(); ++i) {
        IntersectionEntrypointClass* entry = x->intersectionEntrypoints->Item(i);
        if (entry->laneID == 1 && entry->Boundary() == this) {
            OrientSignalModelsAlong(entry->Direction());
            return;
        }
    }
    throw std::runtime_error("No entry point found for roadBoundary");
}

void IntersectionRoadBoundaryClass::OrientSignalModelsAlong(const ZvPointType& laneDirection) {
    const double angle = SignalModelAngle(laneDirection);
    // Instances of another class, and models marked Oriented, keep the angle they have.
    for (int32_t i = 1; i <= SignalModels->Count(); ++i)
        if (auto* model = ZvAs<ModelInstanceClass>(SignalModels->Item(i)); model && !model->Oriented)
            model->SetAngle(angle);
}

void IntersectionRoadBoundaryClass::ForgetSignalModel(ObjectInstanceClass* instance) {
    // A file may list one model twice; a copy left behind would point at a freed model.
    for (int32_t count = SignalModels->Count(); count > 0; count = SignalModels->Count()) {
        SignalModels->Remove(instance);
        // An unchanged count means the instance is no longer listed. Without this exit the loop
        // would never end while other models remain.
        if (SignalModels->Count() == count) break;
    }
}

// Undoes the marking done in AfterLoad; the models stay in the list.
void IntersectionRoadBoundaryClass::ReleaseSignalModels() {
    for (int32_t i = 1; i <= SignalModels->Count(); ++i)
        SignalModels->Item(i)->SetMarked(false);
}

void IntersectionRoadBoundaryClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    // The list finishes its own loading first, because the references it was imported with are
    // still pending and the marking below needs the instances themselves.
    SignalModels->AfterLoad();
    for (int32_t i = 1; i <= SignalModels->Count(); ++i)
        SignalModels->Item(i)->SetMarked(true);
}

// Created on the first call and then kept, so a later change of the project's country does not
// reach it. The country comes from the owning project, else from the current project, else it is
// Japan.
TrafficLightsPhaseInputClass& IntersectionRoadBoundaryClass::PhaseInput() {
    if (!phaseInput_) {
        const ProjectClass* project = FindOwner<ProjectClass>();
        if (!project) project = CurrentProject;
        phaseInput_ = CreatePhaseInput(project ? project->trafficCountry : TrafficControlCountryType::_Japan);
    }
    return *phaseInput_;
}

// Counted afresh on each call from the intersection's list, so nothing here has to be updated when
// drive paths change. A boundary outside an intersection counts 0.
int32_t IntersectionRoadBoundaryClass::DrivepathCount() {
    auto* x = FindOwner<IntersectionDriveBaseClass>();
    int32_t n = 0;
    for (int32_t i = 1; x && i <= x->DrivepathCount(); ++i)
        if (const IntersectionEntrypointClass* entry = x->intersectionDrivepaths->Item(i)->Entrypoint;
            entry && entry->Boundary() == this)
            ++n;
    return n;
}

// Numbers this boundary's paths from 1 in the intersection's order, with the same filter as
// DrivepathCount, so 1 to that count are the valid numbers and others give null. If paths 2 and 4
// of the intersection begin here, Drivepath(2) is path 4.
IZvIntersectionDrivepath* IntersectionRoadBoundaryClass::Drivepath(int32_t i) {
    auto* x = FindOwner<IntersectionDriveBaseClass>();
    for (int32_t k = 1, n = 0; x && i >= 1 && k <= x->DrivepathCount(); ++k) {
        IntersectionDrivepathClass* path = x->intersectionDrivepaths->Item(k);
        // The counter goes up only after both earlier conditions hold, so paths of other
        // boundaries do not use up a number.
        if (path->Entrypoint && path->Entrypoint->Boundary() == this && ++n == i) return path;
    }
    return nullptr;
}

// Beginning at this boundary is not enough: the path must also still be in the intersection's
// list. Its entry point is read before that search, so the pointer must refer to a living object.
bool IntersectionRoadBoundaryClass::ContainsDrivepath(const IntersectionDrivepathClass* path) const {
    auto* x = FindOwner<IntersectionDriveBaseClass>();
    return x && path && path->Entrypoint && path->Entrypoint->Boundary() == this &&
           x->IndexOfDrivepath(path) > 0;
}

bool IntersectionRoadBoundaryClass::Contains(IZvIntersectionDrivepath* path) {
    return path && ContainsDrivepath(ZvAs<IntersectionDrivepathClass>(path->GetObject()));
}

// Without useSetting the setting is ignored and all directions pass. With it, the country's phase
// input decides which directions the setting releases, and the paths beginning here are filtered
// by that set.
std::unique_ptr<IntersectionDrivepathListClass>
IntersectionRoadBoundaryClass::ReleasedDrivepaths(bool useSetting, TrafficPhaseSignalSettingClass* setting) {
    IntersectionDrivePathDirectionSet directions = AllDirections;
    if (useSetting) {
        const ProjectClass* project = FindOwner<ProjectClass>();
        if (!project) project = CurrentProject;
        // A separate input is made for this query, so the one kept by PhaseInput does not have its
        // setting replaced.
        auto input = CreatePhaseInput(project ? project->trafficCountry : TrafficControlCountryType::_Japan);
        input->SetSetting(setting);
        directions = input->ReleasedDirections();
    }
    auto list = std::make_unique<IntersectionDrivepathListClass>();
    // The paths belong to the intersection. An owning list would delete them when the caller drops
    // it.
    list->OwnsObjects = false;
    auto* x = FindOwner<IntersectionDriveBaseClass>();
    for (int32_t i = 1; x && i <= x->DrivepathCount(); ++i) {
        IntersectionDrivepathClass* path = x->intersectionDrivepaths->Item(i);
        if (path->Entrypoint && path->Entrypoint->Boundary() == this &&
            (directions & DirectionBit(path->direction)))
            list->Add(path);
    }
    return list;
}

void* IntersectionRoadBoundaryClass::GetInterface(const TGUID& iid) {
    // The caller receives a bare void pointer and casts it to the interface it asked for, so the
    // conversion to that exact base has to happen here; the bases may lie at different addresses
    // within the object.
    if (iid == IZvDrivepathSet::IID) return static_cast<IZvDrivepathSet*>(this);
    if (iid == IZvRoadBoundary::IID) return static_cast<IZvRoadBoundary*>(this);
    return DBObjectClass::GetInterface(iid);
}

IntersectionDrivePathPriorityType IntersectionRoadBoundaryClass::EffectivePriority() {
    // The const view selects the const overload; a plain call would call this method again without
    // end.
    return std::as_const(*this).EffectivePriority();
}

// Signal control overrides the stored priority without changing it, so the boundary's own value
// counts again once the intersection uses another kind of control.
IntersectionDrivePathPriorityType IntersectionRoadBoundaryClass::EffectivePriority() const {
    auto* intersection = FindOwner<IntersectionDriveBaseClass>();
    if (intersection && intersection->typeOfTrafficControl == IntersectionTrafficControlType::_itcSignals)
        return IntersectionDrivePathPriorityType::_ippSignalled;
    return Priority;
}

// The signal model list is cloned with the copy as its owner, not shared. The phase input is not
// carried over; the copy creates its own when asked.
std::unique_ptr<DBObjectClass>
IntersectionRoadBoundaryClass::Clone(TObject* newOwner, bool referencesAsIndices, ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* b = ZvAs<IntersectionRoadBoundaryClass>(copy.get())) {
        b->Distance = Distance;
        b->AtRoadEnd = AtRoadEnd;
        b->ModelIndex = ModelIndex;
        b->TrimLines = TrimLines;
        b->Priority = Priority;
        auto models = SignalModels->Clone(b, referencesAsIndices, nullptr);
        b->SignalModels.reset(static_cast<ObjectInstanceListManagerClass*>(models.release()));
    }
    return copy;
}

bool IntersectionRoadBoundaryClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                                ImportVariantClass& value) {
    if (name == "Priority") {
        // A name that is not a known priority stops the import with a range error instead of
        // leaving the default in place.
        if (!ZvNameToEnum(value.AsString(), Priority)) throw ERangeError();
        return true;
    }
    if (name == "Distance") {
        Distance = float(ImportDistance(value));
        return true;
    }
    if (name == "SignalModels") {
        // Taken as read: its references stay pending until the project is loaded.
        SignalModels = TakeImportedObject<ObjectInstanceListManagerClass>(value, this);
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

// ---------------------------------------------------------------------------
// Road parts

IntersectionRoadClass::IntersectionRoadClass(TObject* owner)
    : DBObjectClass(owner), BoundaryClosestToRoadStart(std::make_unique<IntersectionRoadBoundaryClass>(this)),
      BoundaryClosestToRoadEnd(std::make_unique<IntersectionRoadBoundaryClass>(this)) {}

IntersectionRoadClass::~IntersectionRoadClass() = default;

IntersectionRoadBoundaryClass& IntersectionRoadClass::Boundary(uint8_t side) const {
    // The top bit of side is ignored: 0 and 0x80 both mean the start boundary, while 1 and 0x81
    // mean the end one.
    return (side & 0x7F) == 0 ? *BoundaryClosestToRoadStart : *BoundaryClosestToRoadEnd;
}

// Places the boundaries extent before and after distance, kept within the road. On a road of
// length 100, distance 10 and extent 25 give 0 and 35. Without a road the end boundary lands at 0
// or below. Old trim lines are invalidated because they were worked out for other boundaries.
void IntersectionRoadClass::Init(RoadClass* road, double distance, int32_t extent) {
    Road = road;
    BoundaryClosestToRoadStart->Distance = float(std::max(distance - extent, 0.0));
    BoundaryClosestToRoadEnd->Distance = float(std::min(distance + extent, road ? road->Length : 0.0));
    ResetTrimLines();
}

// Takes over the road and where its boundaries lie, but not their priority or signal models, which
// stay as they are in this part. Clone is the one that copies those too.
void IntersectionRoadClass::AdoptFrom(const IntersectionRoadClass& other) {
    Road = other.Road;
    for (uint8_t side = 0; side <= 1; ++side) {
        IntersectionRoadBoundaryClass& b = Boundary(side);
        const IntersectionRoadBoundaryClass& o = other.Boundary(side);
        b.Distance = o.Distance;
        b.AtRoadEnd = o.AtRoadEnd;
        b.ModelIndex = o.ModelIndex;
        b.TrimLines = o.TrimLines;
    }
}

// Either pointer may be null. The points are written even when the line is not valid, so the
// return value decides whether they mean anything. An index outside the trim lines throws.
bool IntersectionRoadClass::TrimLine(uint8_t side, int index, ZvPointType* edge, ZvPointType* median) const {
    const TrimLineType& line = Boundary(side).TrimLines.at(size_t(index));
    if (edge) *edge = line.EdgePoint;
    if (median) *median = line.MedianPoint;
    return line.Valid;
}

void IntersectionRoadClass::SetTrimLine(uint8_t side, int index, const ZvPointType& edge,
                                        const ZvPointType& median) {
    TrimLineType& line = Boundary(side).TrimLines.at(size_t(index));
    line.EdgePoint = edge;
    line.MedianPoint = median;
    line.Valid = true;
}

// Clears just the valid flags; the old points stay stored until SetTrimLine overwrites them.
void IntersectionRoadClass::ResetTrimLines() {
    for (uint8_t side = 0; side <= 1; ++side)
        for (TrimLineType& line : Boundary(side).TrimLines)
            line.Valid = false;
}

// Finds the lanes for one travel direction at a boundary, roadSide being true for travel along the
// road. On a road that drives on the right this is carriageway 2 for true and 1 for false, and the
// reverse where it drives on the left. The pointer leads into the road's own station data, so it
// must not be kept while the stations change.
const CarriagewayLaneInfoArray* IntersectionRoadClass::LaneList(bool roadSide, uint8_t side) const {
    if (!Road) return nullptr;
    // Where the road ends at this side there are no lanes to connect. Index 0 then fails the range
    // check below, and the caller gets null.
    const int32_t index = AtRoadEnd(side) ? 0 : ModelIndexAt(side);
    if (index < 1 || index > Road->ModelCount()) return nullptr;
    const bool right = roadSide == Road->DrivesOnRight();
    return &Road->models[size_t(index)].carriageways[right ? 2 : 1].lanes;
}

// Hands out a copy that stays valid if the road's stations change later. On failure the caller's
// list is emptied, so no lanes from an earlier call remain.
bool IntersectionRoadClass::LanesAt(bool roadSide, uint8_t side, CarriagewayLaneInfoArray& lanes) const {
    const CarriagewayLaneInfoArray* list = LaneList(roadSide, side);
    if (!list) {
        lanes.clear();
        return false;
    }
    lanes = *list;
    return true;
}

bool IntersectionRoadClass::LaneAt(bool roadSide, uint8_t side, int32_t lane,
                                   CarriagewayLaneInfoType& laneInfo) const {
    // Asked for every terminal position and direction: one lane, without copying the road's list.
    const CarriagewayLaneInfoArray* lanes = LaneList(roadSide, side);
    // Element 0 passes this check although lanes are numbered from 1. On failure laneInfo is left
    // untouched.
    if (!lanes || lane < 0 || size_t(lane) >= lanes->size()) return false;
    laneInfo = (*lanes)[size_t(lane)];
    return true;
}

// Chooses by left or right carriageway, not by travel direction as LaneList does, and does not
// look at whether the road ends here.
int32_t IntersectionRoadClass::LaneCountAt(uint8_t side, bool leftCarriageway) const {
    if (!Road) return 0;
    const int32_t index = ModelIndexAt(side);
    if (index < 1 || index > Road->ModelCount()) return 0;
    const auto& lanes = Road->models[size_t(index)].carriageways[leftCarriageway ? 1 : 2].lanes;
    // Element 0 is not a lane, so a list of 3 entries means 2 lanes. The empty case is kept apart
    // because it would give -1.
    return lanes.empty() ? 0 : int32_t(lanes.size()) - 1;
}

// Gives the middle between the two inner edges, with the sign turned to suit GetPointAtOffset.
// Inner edges at 2 and 4 give -3.
float IntersectionRoadClass::MedianOffset(uint8_t side) const {
    if (!Road) return 0;
    const int32_t index = ModelIndexAt(side);
    if (index < 1 || index > Road->ModelCount()) return 0;
    double lo, li, ri, ro;
    Road->FindModelCarriageways(index, lo, li, ri, ro);
    // NaN marks a missing carriageway. The outer edge of the remaining one stands in, so the
    // result is the middle of that carriageway: with ri = 0 and ro = 8 it is -4.
    if (std::isnan(li))
        li = ro;
    else if (std::isnan(ri))
        ri = lo;
    return float(-(li + ri) / 2);
}

// Appends one terminal per lane, for travel against the road first and then along it. Index must
// already be set, since it is stored in the terminals.
void IntersectionRoadClass::CollectTerminals(DBObjectArrayClass& list, bool forEntries) {
    for (int r = 0; r <= 1; ++r) {
        CarriagewayLaneInfoArray lanes;
        // Traffic along the road enters at side 0 and leaves at side 1; traffic against it does
        // the opposite. For entries with r = 1 the comparison is true != true, which picks side 0.
        if (!LanesAt(r == 1, uint8_t(forEntries != (r == 1) ? 1 : 0), lanes)) continue;
        for (size_t j = 1; j < lanes.size(); ++j) {
            const int32_t n = list.GetCount() + 1;
            // Growing the list is what creates the terminal, so the list's item class must be a
            // terminal class, as asserted below.
            list.SetCount(n);
            auto* terminal = ZvAs<IntersectionTerminalClass>(list.GetItem(n));
            ZV_ASSERT(terminal, "terminal list of the wrong class");
            terminal->RoadPart = this;
            terminal->intersectionRoadID = Index;
            terminal->laneID = int32_t(j);
            terminal->forwardsAlongRoad = r == 1;
        }
    }
}

// Gives boundaries numbers that are unique across the intersection: part 1 has 1 and 2, part 3 has
// 5 and 6. It has to run again whenever Index changes.
void IntersectionRoadClass::Renumber() {
    BoundaryClosestToRoadStart->Index = 2 * Index - 1;
    BoundaryClosestToRoadEnd->Index = 2 * Index;
}

std::unique_ptr<DBObjectClass> IntersectionRoadClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                            ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* part = ZvAs<IntersectionRoadClass>(copy.get());
    if (!part) return copy;
    // With references as indices the copy gets the road's number, which AfterLoad can turn back
    // into a pointer. A part whose road is not resolved passes on the number it was read with.
    if (referencesAsIndices)
        part->RoadID = Road ? Road->Index : RoadID;
    else {
        part->Road = Road;
        part->RoadID = RoadID;
    }
    for (uint8_t side = 0; side <= 1; ++side) {
        auto b = Boundary(side).Clone(part, referencesAsIndices, nullptr);
        // Each boundary is cloned with the new part as owner, so that its searches for an owning
        // intersection or project start from the copy.
        auto* boundary = static_cast<IntersectionRoadBoundaryClass*>(b.release());
        (side == 0 ? part->BoundaryClosestToRoadStart : part->BoundaryClosestToRoadEnd).reset(boundary);
    }
    return copy;
}

bool IntersectionRoadClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                        ImportVariantClass& value) {
    if (name == "roadID") {
        RoadID = value.AsInteger();
        return true;
    }
    if (name == "BoundaryClosestToRoadStart" || name == "BoundaryClosestToRoadEnd") {
        // Taken as read, not copied: a copy would lose the signal models' pending references.
        (name == "BoundaryClosestToRoadStart" ? BoundaryClosestToRoadStart : BoundaryClosestToRoadEnd) =
            TakeImportedObject<IntersectionRoadBoundaryClass>(value, this);
        return true;
    }
    // These flat names write straight into the present boundary objects. A whole boundary field
    // read after them replaces the object together with the values set here.
    if (name == "startDistance" || name == "endDistance") {
        Boundary(name == "startDistance" ? 0 : 1).Distance = float(ImportDistance(value));
        return true;
    }
    if (name == "firstRoadSection" || name == "finalRoadSection") {
        Boundary(name == "firstRoadSection" ? 0 : 1).ModelIndex = value.AsInteger();
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

void IntersectionRoadClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    auto* project = FindOwner<ProjectClass>();
    if (!project) project = CurrentProject;
    // A road number the scene does not hold leaves the part without a road: it samples nothing.
    if (RoadID > 0 && project && RoadID <= project->GetRoadCount()) Road = project->GetRoad(RoadID);
    BoundaryClosestToRoadStart->AfterLoad();
    BoundaryClosestToRoadEnd->AfterLoad();
}

// ---------------------------------------------------------------------------
// The list of road parts

IntersectionRoadsClass::IntersectionRoadsClass(TObject* owner) : DBObjectArrayClass(owner) {}

IntersectionRoadClass* IntersectionRoadsClass::Item(int32_t i) const {
    auto* part = ZvAs<IntersectionRoadClass>(GetItem(i));
    ZV_ASSERT(part, "road part of the wrong class");
    return part;
}

// Returns 0 when nothing matches. A road may have several parts here; passing the last result plus
// 1 as from finds the next. A null road matches parts without a road.
int32_t IntersectionRoadsClass::FindRoad(const RoadClass* road, int32_t from) const {
    for (int32_t i = std::max(from, 1); i <= GetCount(); ++i)
        if (Item(i)->Road == road) return i;
    return 0;
}

// Judges by the first part of the road alone; later parts of the same road are not looked at.
bool IntersectionRoadsClass::RoadEndAtBoundary(const RoadClass* road, bool atStart) const {
    const int32_t i = FindRoad(road, 1);
    return i > 0 && Item(i)->AtRoadEnd(atStart ? 0 : 1);
}

bool IntersectionRoadsClass::GetRoadPartRange(const RoadClass* road, int32_t i, double* start,
                                              double* end) const {
    // The bounds are tested first, so Item is not called with a number outside the list. When the
    // part is not on this road, both distances come back as 0.
    const bool belongs = i >= 1 && i <= GetCount() && Item(i)->Road == road;
    if (start) *start = belongs ? Item(i)->BoundaryDistance(0) : 0;
    if (end) *end = belongs ? Item(i)->BoundaryDistance(1) : 0;
    return belongs;
}

void IntersectionRoadsClass::ResetTrimLines() {
    for (int32_t i = 1; i <= GetCount(); ++i)
        Item(i)->ResetTrimLines();
}

void IntersectionRoadsClass::CollectTerminals(DBObjectArrayClass& entries, DBObjectArrayClass& exits) {
    for (int32_t i = 1; i <= GetCount(); ++i) {
        Item(i)->CollectTerminals(entries, true);
        Item(i)->CollectTerminals(exits, false);
    }
}

// Fills three lists, 0 for left edges, 1 for the median and 2 for right edges, indexed by part and
// then by station within the part. Element 0 is a placeholder at both levels. A skipped part keeps
// just that placeholder, so its number still matches its place in the list.
void IntersectionRoadsClass::SampleCarriagewayEdges(IntersectionPointsListsType& lists, ZvPointType& min,
                                                    ZvPointType& max, IntersectionMakeLogClass* log) {
    const int32_t n = GetCount();
    for (auto& list : lists)
        list.assign(size_t(n) + 1, TIntersectionPointsForOneCurve(1));
    // The box starts inside out so that the first point sets both corners. If no part is sampled
    // it stays that way, with min above max.
    min = ZvPointType{1e30f, 1e30f, 1e30f, 1};
    max = ZvPointType{-1e30f, -1e30f, -1e30f, 1};
    for (int32_t j = 1; j <= n; ++j) {
        IntersectionRoadClass& part = *Item(j);
        // An end index of 0 means the part covers a single station. The start index is written
        // into the part itself, so later readers see it too.
        if (part.ModelIndexAt(1) == 0) part.SetModelIndex(1, part.ModelIndexAt(0));
        RoadClass* road = part.Road;
        const int32_t first = part.ModelIndexAt(0), last = part.ModelIndexAt(1);
        // Station indices come from the scene file or the road build: a part whose stations the road
        // does not hold samples nothing, and the contour tracing then reports the intersection.
        if (!road || first < 1 || last < first || last > road->ModelCount()) continue;
        // Stations 4 to 6 need 6 - 4 + 2 = 4 elements: the placeholder and three stations.
        for (auto& list : lists)
            list[size_t(j)].assign(size_t(last - first + 2), IntersectionPointType{});
        const double m0 = part.MedianOffset(0), m1 = part.MedianOffset(1);
        const double d0 = part.BoundaryDistance(0), d1 = part.BoundaryDistance(1);
        for (int32_t f = first; f <= last; ++f) {
            const size_t t = size_t(f - first + 1);
            double lo, li, ri, ro;
            road->FindModelCarriageways(f, lo, li, ri, ro);
            // With one carriageway missing, its outer edge is replaced by the inner edge of the
            // other, so left and right enclose the remaining carriageway. GetPointAtOffset would
            // otherwise be given NaN.
            if (std::isnan(lo)) {
                ZV_ASSERT(std::isnan(li), "left carriageway with one edge");
                lo = ri;
                li = ro;
            } else if (std::isnan(ro)) {
                ZV_ASSERT(std::isnan(ri), "right carriageway with one edge");
                ro = li;
                ri = lo;
            }
            const RoadModelType& station = road->models[size_t(f)];
            const double w = station.distance;
            IntersectionPointType& left = lists[0][size_t(j)][t];
            IntersectionPointType& median = lists[1][size_t(j)][t];
            IntersectionPointType& right = lists[2][size_t(j)][t];
            left.Distance = median.Distance = right.Distance = w;
            left.Point = road->GetPointAtOffset(w, -lo);
            right.Point = road->GetPointAtOffset(w, -ro);
            // The median moves evenly from its offset at one boundary to that at the other. With
            // boundaries at 100 and 140 and offsets 0 and -2, a station at 110 is a quarter of the
            // way and gets -0.5.
            median.Point = road->GetPointAtOffset(w, InterpolateClamped(m0, m1, w - d0, d1 - d0));
            ExtendBounds(min, max, left.Point);
            ExtendBounds(min, max, right.Point);
            if (!log) continue;
            // Faults are added station by station, so a bridge across three sampled stations is
            // reported to the log three times.
            const RoadModelFlagsType flags = station.flags;
            if (flags & (_rmRampJoinsLeft | _rmRampJoinsRight)) log->AddFault(rcOnrampIntruding, road, "");
            if (flags & (_rmRampLeavesLeft | _rmRampLeavesRight)) log->AddFault(rcOfframpIntruding, road, "");
            if (flags & _rmBridge) log->AddFault(rcBridgeIntruding, road, "");
            if (flags & _rmTunnel) log->AddFault(rcTunnelIntruding, road, "");
        }
        if (!log) continue;
        // The last two stations count as the road's end here: with 20 stations, a part reaching 19
        // or 20 is reported.
        if (road->onRamp && last >= road->ModelCount() - 1) log->AddFault(rcOnrampAttachmentInside, road, "");
        if (road->offRamp && first <= 1) log->AddFault(rcOfframpAttachmentInside, road, "");
    }
}

// Refills lists already sized by SampleCarriagewayEdges, which must run first with the same parts
// and station indices. The left and right points are replaced, while the median list and the
// bounds stay as they were.
void IntersectionRoadsClass::SampleOuterEdges(IntersectionPointsListsType& lists, int kind,
                                              IntersectionMakeLogClass*) {
    ZV_ASSERT(kind == 2 || kind == 3, "outer edges of an unknown kind");
    for (int32_t j = 1; j <= GetCount() && size_t(j) < lists[0].size(); ++j) {
        const IntersectionRoadClass& part = *Item(j);
        const RoadClass* road = part.Road;
        TIntersectionPointsForOneCurve& left = lists[0][size_t(j)];
        TIntersectionPointsForOneCurve& right = lists[2][size_t(j)];
        for (size_t t = 1; t < left.size(); ++t) {
            // Element 1 is the part's first station, so a part starting at station 4 reads station
            // 6 for t = 3.
            const int32_t f = part.ModelIndexAt(0) + int32_t(t) - 1;
            ZV_ASSERT(road && f >= 1 && f <= road->ModelCount(), "sampled station outside the road");
            const RoadModelType& station = road->models[size_t(f)];
            // points holds the profile at 1..H and the ground meeting points at 0 and H + 1.
            const size_t H = station.points.size() >= 2 ? station.points.size() - 2 : 0;
            ZV_ASSERT(H >= 1, "station without profile points");
            left[t] = IntersectionPointType{};
            right[t] = IntersectionPointType{};
            left[t].Distance = right[t].Distance = station.distance;
            // With 7 points H is 5: kind 2 takes the profile's ends at 1 and 5, and kind 3 the
            // ground meeting points at 0 and 6.
            left[t].Point = station.points[kind == 3 ? 0 : 1];
            right[t].Point = station.points[kind == 3 ? H + 1 : H];
            left[t].Point.w = right[t].Point.w = 1;
        }
    }
}
