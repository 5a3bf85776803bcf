/*
 * Places a closure of some lanes on a road and builds the detours that lead traffic around it.
 * Rebuild drives the work: it takes down the old network, validates the placement against
 * stations, transitions, intersections and other closures, then builds merge curves and
 * pathfinders and redirects the cars already on the road. Four stations computed by
 * ComputeStations carry the geometry, and Side and Taper turn them into each side's driving order
 * so the building code need not care about direction. The lead-in and closure tables, indexed by
 * side and lane, are the shared record of what was built: construction fills them, car handling
 * searches them and removal empties them.
 */
#include "traffic/RoadObstructionClass.h"

#include <algorithm>
#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/DrivingCurveDetails.h"
#include "intersections/IntersectionTerminal.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(RoadObstructionClass, ObjectInstanceClass)

// Which lanes a side holds and where its traffic runs.
struct RoadObstructionClass::Side {
    bool left = false;
    int32_t index = 0;      // place in the pathfinder tables: 1 left, 0 right
    size_t carriageway = 2; // the stations' carriageway: 1 left, 2 right
    int32_t laneSide = 1;   // the road's lane-point query: 0 left, 1 right
    bool forward = true;    // its traffic runs along increasing distance
};

// The four taper points in the side's driving order.
struct RoadObstructionClass::Taper {
    int32_t a = 0, b = 0, c = 0, e = 0;
    double da = 0, db = 0, dc = 0, de = 0;
};

namespace {

// One lane's point at a station. The distance is measured along the lane curve, not along the
// road, so road distances must go through CurveDistanceAtRoadDistance before they are compared
// with it.
struct LanePoint {
    RoadLaneCurveClass* curve = nullptr;
    int32_t index = 0;
    float distance = 0;
};

// Stations and lanes both count from 1, and slot 0 of the lane array is not a lane. Out-of-range
// stations or lanes give null.
const CarriagewayLaneInfoType* LaneRecord(const RoadClass& road, int32_t station, size_t carriageway,
                                          int32_t lane) {
    if (station < 1 || station > road.ModelCount()) return nullptr;
    const CarriagewayLaneInfoArray& lanes = road.models[size_t(station)].carriageways[carriageway].lanes;
    if (lane < 1 || size_t(lane) >= lanes.size()) return nullptr;
    return &lanes[size_t(lane)];
}

int32_t LaneCountAt(const RoadClass& road, int32_t station, size_t carriageway) {
    if (station < 1 || station > road.ModelCount()) return 0;
    // The size is cast to a signed type before the subtraction, so an empty array gives -1 and
    // then 0 instead of wrapping to a huge count. An array of 4 records means 3 lanes.
    return std::max(int32_t(road.models[size_t(station)].carriageways[carriageway].lanes.size()) - 1, 0);
}

RoadLanePathfinderClass* AsLanePathfinder(IZvPathfinder* pathfinder) {
    return pathfinder ? ZvAs<RoadLanePathfinderClass>(pathfinder->GetObject()) : nullptr;
}

// True for a pathfinder of whichever obstruction owns it, not just this one. CheckSide uses it to
// pass over neighbouring closures, which CheckOthers judges by their stations instead.
bool IsObstructions(IZvPathfinder* pathfinder) {
    RoadLanePathfinderClass* p = AsLanePathfinder(pathfinder);
    return p && ZvAs<RoadObstructionClass>(p->Owner());
}

IZvPathfinder* AsInterface(RoadLanePathfinderClass* pathfinder) {
    return static_cast<IZvPathfinder*>(pathfinder);
}

} // namespace

RoadObstructionClass::RoadObstructionClass(TObject* owner)
    : ObjectInstanceClass(owner), laneCurves(std::make_unique<RoadLaneCurveListClass>()) {}

// The road frees its lanes first, so nothing is taken off them here.
RoadObstructionClass::~RoadObstructionClass() {
    // The list number can be negative, so its magnitude is what names the list to delete.
    DeleteMainViewLists(uint32_t(std::abs(displayList)), 1, listContext);
}

void* RoadObstructionClass::GetInterface(const TGUID& iid) {
    // The cast matters: the interface part of the object may sit at another address than the
    // object itself, and the caller receives an untyped pointer.
    if (iid == IZvRoadObstruction::IID) return static_cast<IZvRoadObstruction*>(this);
    return ObjectInstanceClass::GetInterface(iid);
}

// Tries the direct owner first and then searches further up. The result can be null, so callers
// check it unless an earlier successful validation has already proved that there is a road.
RoadClass* RoadObstructionClass::Road() const {
    if (auto* road = ZvAs<RoadClass>(Owner())) return road;
    return FindOwner<RoadClass>();
}

void RoadObstructionClass::MarkVisible(TZvOpenGL*) {
    IsVisible = true;
    LastVisibleFrame = FrameNumber;
}

std::unique_ptr<DBObjectClass> RoadObstructionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                           ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    // The placement, the blocked lanes and the look are copied here, but not the stations, the
    // faults or the merge network. Pathfinders and curves belong to one obstruction, so a copy
    // needs its own Rebuild.
    if (auto* obstruction = ZvAs<RoadObstructionClass>(copy.get())) {
        obstruction->StartObstruction = StartObstruction;
        obstruction->EndObstruction = EndObstruction;
        obstruction->blockedLanes = blockedLanes;
        obstruction->LeadIn = LeadIn;
        obstruction->LeadOut = LeadOut;
        obstruction->displayType = displayType;
        obstruction->Texture = Texture;
    }
    return copy;
}

bool RoadObstructionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                       ImportVariantClass& value) {
    if (name == "startObstruction") {
        StartObstruction = ImportDistance(value);
    } else if (name == "endObstruction") {
        EndObstruction = ImportDistance(value);
    } else if (name == "blockedLanes.left" || name == "blockedLanes.right") {
        // Lane numbers run from -MaxLane to MaxLane and are shifted by MaxLane to index the array:
        // lane -MaxLane is slot 0 and lane 1 is slot MaxLane + 1. The range check must come first,
        // as a negative sum would turn into a huge size_t.
        if (indices.size() != 1 || indices[0] < -MaxLane || indices[0] > MaxLane)
            throw EImportError("invalid index");
        (name == "blockedLanes.left" ? blockedLanes.left : blockedLanes.right)[size_t(indices[0] + MaxLane)] =
            value.AsBoolean();
    } else if (name == "leadIn") {
        LeadIn = ImportDistance(value);
    } else if (name == "leadOut") {
        LeadOut = ImportDistance(value);
    } else if (name == "displayType") {
        // An unknown display name falls back to the default look instead of failing the import.
        if (!ZvNameToEnum(value.AsString(), displayType))
            displayType = ObstructionDisplayType::_DiaplayDefaultHole;
    } else {
        return ObjectInstanceClass::ImportField(name, indices, value);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Placement

bool RoadObstructionClass::HasBlockedLeftLanes() const {
    // Slots for lane 0 and negative lanes exist but do not count here, so a flag set on one of
    // them does not make the side blocked.
    for (int32_t lane = 1; lane <= MaxLane; ++lane)
        if (blockedLanes.left[size_t(lane + MaxLane)]) return true;
    return false;
}

bool RoadObstructionClass::HasBlockedRightLanes() const {
    for (int32_t lane = 1; lane <= MaxLane; ++lane)
        if (blockedLanes.right[size_t(lane + MaxLane)]) return true;
    return false;
}

// Bit 1 stands for the left side and bit 2 for the right. CheckOthers combines two of these masks
// with a bitwise and: 1 and 2 share nothing, while 3 and 2 share the right side.
int32_t RoadObstructionClass::BlockedSides() const {
    return (HasBlockedLeftLanes() ? 1 : 0) | (HasBlockedRightLanes() ? 2 : 0);
}

bool RoadObstructionClass::IsLaneBlocked(bool left, int32_t lane) const {
    // Reading outside the range answers false, whereas SetBlockedLane throws for the same lane.
    if (lane < -MaxLane || lane > MaxLane) return false;
    return (left ? blockedLanes.left : blockedLanes.right)[size_t(lane + MaxLane)];
}

// Changes the flag alone. The pathfinders and curves keep their old layout until the next Rebuild,
// which can still take them down because removal works from the tables and not from these flags.
void RoadObstructionClass::SetBlockedLane(bool left, int32_t lane, bool blocked) {
    if (lane < -MaxLane || lane > MaxLane) throw ERangeError();
    (left ? blockedLanes.left : blockedLanes.right)[size_t(lane + MaxLane)] = blocked;
}

bool RoadObstructionClass::IsDisplayedInCurrentView() const {
    // A view number of 0 or less, or one past the last variant, selects no particular variant, and
    // the obstruction then counts as displayed.
    return CurrentViewSet <= 0 || CurrentViewSet >= VariantCount || IsDisplayedIn(CurrentViewSet);
}

bool RoadObstructionClass::PlacementFaultInView() const {
    // An out-of-range view reads slot 0, which keeps the index inside the array.
    const int32_t v = CurrentViewSet >= 0 && CurrentViewSet < VariantCount ? CurrentViewSet : 0;
    return placementFault[size_t(v)];
}

void RoadObstructionClass::GetFirstPlacementMessage(std::string& text) {
    text = placementMessages.empty() ? std::string() : placementMessages.front();
}

// Gives the station just before or just after a distance, at least about 0.1 away from it. With
// neighbours k-1 at 40 and k at 50, distance 42 gives k-1 before and k after. At 40.05 the station
// before is too near and k-2 is taken; at 49.95 the one after becomes k+1. The result can fall
// outside the road, and 0 means there is no road or too few stations, so ValidatePlacement has to
// check it before the stations are used.
int32_t RoadObstructionClass::StationIndexAt(bool before, double distance) const {
    RoadClass* road = Road();
    if (!road || road->ModelCount() < 2) return 0;
    const int32_t k = road->FindNeighbourModels(distance).index;
    if (k == 0) return 0;
    if (before) return distance - 0.1 >= road->models[size_t(k - 1)].distance ? k - 1 : k - 2;
    return distance + 0.1 > road->models[size_t(k)].distance ? k + 1 : k;
}

// Lead-in and closure end look backwards while closure start and lead-out look forwards. The outer
// stations therefore enclose the whole area, and the closure stations lie inside the closed
// stretch. In a short closure the inner pair can coincide or even swap order, which
// BuildMergePaths sorts into classes.
void RoadObstructionClass::ComputeStations() {
    leadInStation = StationIndexAt(true, StartObstruction - LeadIn);
    closureStartStation = StationIndexAt(false, StartObstruction);
    closureEndStation = StationIndexAt(true, EndObstruction);
    leadOutStation = StationIndexAt(false, EndObstruction + LeadOut);
}

RoadObstructionClass::Side RoadObstructionClass::SideOf(bool left) const {
    Side s;
    s.left = left;
    s.index = left ? 1 : 0;
    s.carriageway = left ? 1 : 2;
    s.laneSide = left ? 0 : 1;
    RoadClass* road = Road();
    const bool right = road ? road->DrivesOnRight() : true;
    // Where traffic keeps right, the right side runs along increasing distance and the left side
    // against it; where it keeps left, the roles swap. Without a road, keeping right is assumed.
    s.forward = left != right;
    return s;
}

// Orders the points as a driver meets them: start of the lead-in, start of the closure, end of the
// closure, end of the lead-out. For a closure from 100 to 200 with a lead-in of 50 and a lead-out
// of 30, the forward side gets 50, 100, 200, 230 and the other side 230, 200, 100, 50. The
// stations must be up to date, so ComputeStations has to run first.
RoadObstructionClass::Taper RoadObstructionClass::TaperOf(const Side& side) const {
    Taper t;
    if (side.forward) {
        t = Taper{leadInStation,  closureStartStation,       closureEndStation,
                  leadOutStation, StartObstruction - LeadIn, StartObstruction,
                  EndObstruction, EndObstruction + LeadOut};
    } else {
        t = Taper{leadOutStation,   closureEndStation,        closureStartStation,
                  leadInStation,    EndObstruction + LeadOut, EndObstruction,
                  StartObstruction, StartObstruction - LeadIn};
    }
    return t;
}

// Marks the fault in every view variant, for problems that do not depend on which variant is
// shown. CheckOthers sets faults per variant instead.
void RoadObstructionClass::RecordForAll(const std::string& message) {
    placementMessages.push_back(message);
    placementFault.fill(true);
}

// Stops at the first kind of problem found. The range checks have to come before CheckSide, which
// uses the road without a null check: with no road the stations are 0 and the first test already
// returns.
void RoadObstructionClass::ValidatePlacement() {
    ComputeStations();
    placementMessages.clear();
    placementFault.fill(false);
    RoadClass* road = Road();
    const int32_t n = road ? road->ModelCount() : 0;
    if (leadInStation <= 1) {
        RecordForAll("Obstruction too close it the start of the road");
        return;
    }
    if (leadOutStation >= n) {
        RecordForAll("Obstruction too close it the end of the road");
        return;
    }
    // Lengths from a file can be negative or the ends swapped: stations beyond the road are refused
    // the same way, as the lane records are read at them.
    if (closureStartStation <= 1 || closureEndStation <= 1) {
        RecordForAll("Obstruction too close it the start of the road");
        return;
    }
    if (closureStartStation >= n || closureEndStation >= n) {
        RecordForAll("Obstruction too close it the end of the road");
        return;
    }
    for (bool left : {true, false})
        if (!CheckSide(left)) return;
    CheckOthers();
}

bool RoadObstructionClass::CheckSide(bool left) {
    RoadClass& road = *Road();
    const Side side = SideOf(left);
    const Taper t = TaperOf(side);
    // The lane count at the first taper point is the reference for the other three stations. Flags
    // set for lanes beyond that count are ignored, and a side with nothing blocked passes at once.
    const int32_t count = LaneCountAt(road, t.a, side.carriageway);
    bool blocked = false;
    for (int32_t lane = 1; lane <= std::min(count, MaxLane); ++lane)
        blocked = blocked || IsLaneBlocked(left, lane);
    if (!blocked) return true;
    for (int32_t station : {t.b, t.c, t.e})
        if (LaneCountAt(road, station, side.carriageway) != count) {
            RecordForAll("The number of lanes changes within the obstruction area");
            return false;
        }
    // Open lanes are checked too, since each may become a merge target. Every lane must stay on a
    // single curve through all four stations, because the merge building takes curve points there
    // and PointOf asserts that they exist.
    for (int32_t lane = 1; lane <= count; ++lane) {
        const CarriagewayLaneInfoType* at[4] = {
            LaneRecord(road, t.a, side.carriageway, lane), LaneRecord(road, t.b, side.carriageway, lane),
            LaneRecord(road, t.c, side.carriageway, lane), LaneRecord(road, t.e, side.carriageway, lane)};
        RoadLaneCurveClass* curve = at[0]->laneCurve;
        bool same = curve != nullptr;
        for (const CarriagewayLaneInfoType* r : at)
            same = same && r->laneCurve == curve;
        if (!same) {
            RecordForAll("Obstruction too close to a transition");
            return false;
        }
        // Looks ahead from the first taper point to the nearest pathfinder on the lane. It is a
        // conflict if it belongs to something other than an obstruction and sits no further than
        // the last taper point.
        IZvPathfinder* faulty = nullptr;
        for (int32_t i = at[0]->curvePointIndex; i <= curve->LastPointIndex(); ++i)
            if (IZvPathfinder* p = curve->GetPointData(i).Pathfinder) {
                if (!IsObstructions(p) && i <= at[3]->curvePointIndex) faulty = p;
                break;
            }
        // Looks back from the closure's first station as well: a pathfinder that sits earlier on
        // the curve can still have a stretch reaching the lead-in point. Only the nearest one
        // behind is considered.
        if (!faulty)
            for (int32_t i = at[1]->curvePointIndex; i >= curve->FirstPointIndex(); --i)
                if (IZvPathfinder* p = curve->GetPointData(i).Pathfinder) {
                    if (!IsObstructions(p) &&
                        p->CoversDistance(curve, curve->PointDistance(at[0]->curvePointIndex)))
                        faulty = p;
                    break;
                }
        if (faulty) {
            RecordForAll(ZvAs<IntersectionEntrypointClass>(faulty->GetObject())
                             ? "Obstruction too close to an intersection"
                             : "Obstruction too close to a transition");
            return false;
        }
    }
    return true;
}

void RoadObstructionClass::CheckOthers() {
    RoadClass& road = *Road();
    const ProjectClass* project = road.OwningProject();
    for (int32_t k = 1; k <= road.GetObstructionCount(); ++k) {
        RoadObstructionClass* other = road.GetObstruction(k);
        if (!other || other == this) continue;
        // The other obstruction's stations are computed afresh, as they may date from before its
        // placement or the road last changed.
        other->ComputeStations();
        // Ranges are compared by station number. With this one on stations 10 to 20, another on 21
        // to 30 is clear, one on 20 to 30 touches and is reported as too close, and one on 15 to
        // 30 overlaps.
        if (other->leadInStation > leadOutStation || leadInStation > other->leadOutStation) continue;
        if ((BlockedSides() & other->BlockedSides()) == 0) continue;
        const bool touch = other->leadInStation == leadOutStation || leadInStation == other->leadOutStation;
        const std::string message = (touch ? "Obstruction is too close to another obstruction ("
                                           : "Obstruction overlaps another obstruction (") +
                                    other->Description + ")";
        bool recorded = false;
        for (int32_t v = 0; v < VariantCount; ++v) {
            const std::string variant = project ? project->visibilitySelectionList[size_t(v)] : std::string();
            // Two closures conflict only in a named variant that shows both of them. The same
            // stretch can therefore hold different closures in different variants.
            if (variant.empty() || !IsDisplayedIn(v) || !other->IsDisplayedIn(v)) continue;
            placementMessages.push_back("[" + variant + "]" + message);
            placementFault[size_t(v)] = true;
            recorded = true;
        }
        // The first obstruction that conflicts in some variant ends the search, so messages name
        // one neighbour at a time.
        if (recorded) return;
    }
}

// A refused name leaves the name and placement fields as they were, though the faults are already
// set. A refused placement is different: the new values are stored before they are validated, so
// they remain when false is returned.
bool RoadObstructionClass::SetNameAndPlacement(const std::string& name, double start, double end,
                                               double leadIn, double leadOut) {
    placementMessages.clear();
    placementFault.fill(false);
    // Blank after trimming: nothing but spaces and control characters.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
        RecordForAll("Obstruction name can not be blank");
        return false;
    }
    RoadClass* road = Road();
    if (const ProjectClass* project = road ? road->OwningProject() : nullptr)
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i) {
            const RoadClass& r = *project->GetRoad(i);
            for (int32_t k = 1; k <= r.GetObstructionCount(); ++k) {
                const RoadObstructionClass* other = r.GetObstruction(k);
                // The comparison is exact and covers the obstructions of every road in the
                // project, so names that differ in case or in surrounding spaces count as
                // different.
                if (other && other != this && other->Description == name) {
                    RecordForAll("Obstruction must have a unique name");
                    return false;
                }
            }
        }
    Description = name;
    StartObstruction = start;
    EndObstruction = end;
    LeadIn = leadIn;
    LeadOut = leadOut;
    ValidatePlacement();
    return placementMessages.empty();
}

// Looks at the two ends of the closure only and takes the smaller count for each side; a narrower
// stretch between them is not seen. Without a road or stations both results are 0.
void RoadObstructionClass::GetSmallestLaneCounts(int32_t& left, int32_t& right) {
    left = right = 0;
    RoadClass* road = Road();
    if (!road || road->ModelCount() < 1) return;
    const bool onRight = road->DrivesOnRight();
    // The left lanes' traffic runs forward where traffic keeps left.
    auto smallest = [&](bool forward) {
        return std::min(road->GetLaneCount(forward, float(StartObstruction)),
                        road->GetLaneCount(forward, float(EndObstruction)));
    };
    left = smallest(!onRight);
    right = smallest(onRight);
}

void RoadObstructionClass::SetTexture(IZvTexture* texture) {
    Texture = texture ? ZvAs<TextureClass>(texture->GetObject()) : nullptr;
}

// ---------------------------------------------------------------------------
// The merge network

void RoadObstructionClass::Rebuild() {
    // A closure that goes away must give the road its surface back.
    const bool wasBuilt = lanesBuilt;
    // The old network goes first, while its tables still describe what is on the road. Validation
    // then scans lane curves that no longer carry this obstruction's pathfinders.
    RemoveMergePathfinders();
    ValidatePlacement();
    RoadClass* road = Road();
    if (!road) return;
    if (wasBuilt) road->InvalidateDisplayLists();
    const double middle = StartObstruction + (EndObstruction - StartObstruction) / 2;
    if (road->ModelCount() >= 1) {
        Centre = road->GetPointAt(middle);
        Radius = std::max({road->GetEdgeOffset(true, middle), road->GetEdgeOffset(false, middle),
                           EndObstruction - StartObstruction});
    }
    // Recorded before the early return, so it is also current when the obstruction is hidden or
    // wrongly placed and no network is built.
    shownState = IsDisplayedInCurrentView();
    if (!shownState || PlacementFaultInView()) return;
    road->InvalidateDisplayLists();
    BuildMergePaths();
    if (lanesBuilt) RerouteCars();
}

void RoadObstructionClass::RebuildObstruction() {
    // Rebuilding frees curves and pathfinders that cars may be using, so the simulation step has
    // to be over before it begins.
    ProjectClass::WaitStepIdle();
    Rebuild();
}

RoadLanePathfinderClass* RoadObstructionClass::NewPathfinder(uint8_t kind) {
    // The vector owns the pathfinder and the tables hold plain pointers. These stay valid when the
    // vector grows, since only the owning pointers move.
    pathfinders_.push_back(std::make_unique<RoadLanePathfinderClass>(this, kind));
    return pathfinders_.back().get();
}

RoadLaneCurveClass* RoadObstructionClass::NewCurve(bool forwards) {
    std::unique_ptr<RoadLaneCurveClass> curve = RoadLaneCurveClass::CreateOnRoad(this, forwards ? 1 : 0);
    // The local pointer keeps hold of the curve until the list has it, so a throwing Add does not
    // leak it. The obstruction is given as the curve's owner, which is how IsOwnCurve recognises
    // it later.
    laneCurves->Add(curve.get());
    return curve.release();
}

void RoadObstructionClass::BuildMergePaths() {
    lanesBuilt = false;
    RoadClass& road = *Road();
    // Sorts closures by how many stations lie inside. With stations every 10, a closure from 45 to
    // 65 has 50 and 60 inside and is class 0; 45 to 55 has just 50 and is class 1; 42 to 48 has
    // none, its start station 50 lies after its end station 40, and it is class 2. Shorter classes
    // leave no stretch of target lane between merging in and merging out, so routes are cut
    // differently.
    if (closureEndStation > closureStartStation)
        closureClass = 0;
    else if (closureEndStation == closureStartStation)
        closureClass = 1;
    else
        closureClass = 2;
    for (bool left : {true, false}) {
        const Side side = SideOf(left);
        const Taper t = TaperOf(side);
        const int32_t n = std::min(LaneCountAt(road, t.a, side.carriageway), MaxLane);
        bool fullyClosed = false;
        for (int32_t lane = 1; lane <= n; ++lane) {
            if (!IsLaneBlocked(left, lane)) continue;
            // Finds the nearest open lane on each side, with 0 for none. With lane 2 of 3 closed,
            // both neighbours are one lane away and traffic splits between them. With lanes 2 and
            // 3 of 4 closed, lane 2 goes to lane 1 and lane 3 to lane 4.
            int32_t below = 0, above = 0;
            for (int32_t k = lane - 1; k >= 1 && !below; --k)
                if (!IsLaneBlocked(left, k)) below = k;
            for (int32_t k = lane + 1; k <= n && !above; ++k)
                if (!IsLaneBlocked(left, k)) above = k;
            if (below && above && lane - below == above - lane) {
                BuildMergeCurve(side, lane, below, true);
                BuildMergeCurve(side, lane, above, true);
            } else if (below && (!above || lane - below < above - lane)) {
                BuildMergeCurve(side, lane, below, false);
            } else if (above) {
                BuildMergeCurve(side, lane, above, false);
            } else {
                // No open lane in either direction means that all lanes of this side are closed,
                // so each gets a stop route and there are no merges to link.
                BuildStopRoute(side, lane);
                fullyClosed = true;
            }
        }
        if (!fullyClosed) LinkMerges(side);
    }
    // Set last, so an exception on the way leaves it false. Removal does not depend on it and
    // still clears a partly built network from the tables.
    lanesBuilt = true;
}

namespace {

// Relies on CheckSide having accepted the placement, which proves that each lane has a record and
// a curve at all four taper stations.
LanePoint PointOf(const RoadClass& road, size_t carriageway, int32_t station, int32_t lane) {
    const CarriagewayLaneInfoType* r = LaneRecord(road, station, carriageway, lane);
    ZV_ASSERT(r && r->laneCurve, "obstruction lane without a curve at its taper station");
    return LanePoint{r->laneCurve, r->curvePointIndex, r->laneCurve->PointDistance(r->curvePointIndex)};
}

// The taper between two lanes: k/10 of the way from one lane's point to the other's at each tenth
// of the distance range.
void AddTaperPoints(RoadLaneCurveClass& curve, RoadClass& road, int32_t laneSide, int32_t from, int32_t to,
                    double d0, double d1, int32_t laneNumber, float bank) {
    // Eleven points, both ends included. From 100 to 150, step 3 lies at 115 and is 30 percent of
    // the way across. On a side driven against the road d1 is smaller than d0 and the steps run
    // downwards.
    for (int32_t k = 0; k <= 10; ++k) {
        const double d = d0 + (d1 - d0) * k / 10;
        ZvPointType p, q;
        road.GetLanePointAt(from, laneSide, float(d), p);
        road.GetLanePointAt(to, laneSide, float(d), q);
        const float f = float(k) / 10;
        const ZvPointType point{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.z + (q.z - p.z) * f, 1};
        curve.AddPoint(point, laneNumber, bank, 0);
    }
}

} // namespace

// Builds the detour of one closed lane through one open lane: a merge curve across the lead-in, a
// stretch on the target lane, and a curve back across the lead-out. Lead-in pathfinders stand on
// both lanes at the first taper point and a closure pathfinder stands on the target lane at the
// closure's end. A lane between two equally near targets comes here twice, and the second call
// adds its routes to the lead-in pathfinder made by the first.
void RoadObstructionClass::BuildMergeCurve(const Side& side, int32_t lane, int32_t target, bool split) {
    RoadClass& road = *Road();
    const Taper t = TaperOf(side);
    const LanePoint la = PointOf(road, side.carriageway, t.a, lane);
    const LanePoint ta = PointOf(road, side.carriageway, t.a, target);
    const LanePoint tb = PointOf(road, side.carriageway, t.b, target);
    const LanePoint tc = PointOf(road, side.carriageway, t.c, target);
    const LanePoint lc = PointOf(road, side.carriageway, t.c, lane);
    const LanePoint le = PointOf(road, side.carriageway, t.e, lane);
    const double middle = (StartObstruction + EndObstruction) / 2;

    RoadLanePathfinderClass*& leadIn = leadInPathfinders[size_t(side.index)][size_t(lane)];
    if (!leadIn) {
        leadIn = NewPathfinder(split ? kindSplitLane : kindMergeLane);
        la.curve->SetPathfinderAt(la.index, AsInterface(leadIn), true);
    }

    RoadLaneCurveClass* merge = NewCurve(side.forward);
    merge->AppendPointOf(*la.curve, la.index);
    AddTaperPoints(*merge, road, side.laneSide, lane, target, t.da, t.db, target,
                   la.curve->GetPointData(la.index).BankAngle);
    merge->AppendPointOf(*tb.curve, tb.index);
    merge->SetPathfinderAt(merge->FirstPointIndex(), AsInterface(leadIn), false);

    RoadLanePathfinderClass* closure = nullptr;
    // In class 0 the merge is followed by a stretch on the target lane. Otherwise the route hands
    // over directly to the closure pathfinder, which must therefore exist already. In class 2 the
    // merge and lead-out curves overlap, so the handover is at the middle of the closure: 45 for a
    // closure from 42 to 48.
    if (closureClass == 0) {
        RoadLanePathfinderProbabilityClass* route = leadIn->AddRoute(merge, 1, 0, 1);
        route->AppendSegment(tb.curve, 0, tb.distance);
    } else {
        closure = BuildClosurePathfinder(side, target);
        const float end =
            closureClass == 1 ? merge->Length() : merge->CurveDistanceAtRoadDistance(float(middle));
        leadIn->AddRouteToPathfinder(merge, closure, 0, end, 1, 1);
    }
    // The closed lane also gets a route of weight 0 onto the target lane, the counterpart of the
    // one the target lane gets onto the merge curve below.
    leadIn->AddRoute(ta.curve, 0, ta.distance, 1);

    RoadLanePathfinderClass*& targetLeadIn = leadInPathfinders[size_t(side.index)][size_t(target)];
    // Several closed lanes can share a target, so its lead-in pathfinder is made once. The route
    // straight on along the target lane must be added before any other, because RerouteCars takes
    // route 1 to be that one and asserts it.
    if (!targetLeadIn) {
        targetLeadIn = NewPathfinder(kindMergeLane);
        ta.curve->SetPathfinderAt(ta.index, AsInterface(targetLeadIn), true);
        if (closureClass == 0) {
            RoadLanePathfinderProbabilityClass* route = targetLeadIn->AddRoute(ta.curve, 1, ta.distance, 1);
            route->AppendSegment(ta.curve, 0, tb.distance);
        } else {
            const float end =
                closureClass == 2 ? ta.curve->CurveDistanceAtRoadDistance(float(middle)) : tc.distance;
            targetLeadIn->AddRouteToPathfinder(ta.curve, closure, ta.distance, end, 1, 1);
        }
    }
    // LinkMerges finds the merges into this lane by their weight of 0, so this value must stay
    // distinct from the weight of the lane's own route.
    targetLeadIn->AddRoute(merge, 0, 0, 1);

    RoadLaneCurveClass* leadOut = NewCurve(side.forward);
    leadOut->AppendPointOf(*tc.curve, tc.index);
    AddTaperPoints(*leadOut, road, side.laneSide, target, lane, t.dc, t.de, lane,
                   tc.curve->GetPointData(tc.index).BankAngle);
    leadOut->AppendPointOf(*le.curve, le.index);
    // Class 0 has not needed the closure pathfinder until now; the other classes made it above.
    if (!closure) closure = BuildClosurePathfinder(side, target);
    const float outStart = closureClass == 2 ? leadOut->CurveDistanceAtRoadDistance(float(middle)) : 0.0f;
    RoadLanePathfinderProbabilityClass* back = closure->AddRoute(leadOut, 1, outStart, 1);
    back->AppendSegment(le.curve, 0, le.distance);
    if (split) {
        // The open lane on the opposite side of the split: for lane 2 and target 3 it is lane 1.
        // The first of the two calls may find no closure pathfinder there yet, while the second
        // finds the one made by the first.
        const int32_t other = 2 * lane - target;
        if (RoadLanePathfinderClass* otherClosure = closurePathfinders[size_t(side.index)][size_t(other)])
            otherClosure->AddRoute(leadOut, 0, 0, 1);
        closure->AddRoute(lc.curve, 0, lc.distance, 1);
    }
    leadOut->SetPathfinderAt(leadOut->FirstPointIndex(), AsInterface(closure), false);
}

// Made once per side and open lane, then shared by the closed lanes that merge into it. Its first
// route keeps to the open lane; BuildMergeCurve adds the ways back to the closed lanes after that.
RoadLanePathfinderClass* RoadObstructionClass::BuildClosurePathfinder(const Side& side, int32_t lane) {
    RoadLanePathfinderClass*& closure = closurePathfinders[size_t(side.index)][size_t(lane)];
    if (closure) return closure;
    RoadClass& road = *Road();
    const Taper t = TaperOf(side);
    const LanePoint c = PointOf(road, side.carriageway, t.c, lane);
    const LanePoint e = PointOf(road, side.carriageway, t.e, lane);
    closure = NewPathfinder(kindClosure);
    c.curve->SetPathfinderAt(c.index, AsInterface(closure), true);
    // In class 2 the route begins at the middle of the closure, the same point at which the
    // incoming routes hand over, so that the two meet without a gap.
    const float from =
        closureClass == 2
            ? c.curve->CurveDistanceAtRoadDistance(float((StartObstruction + EndObstruction) / 2))
            : c.distance;
    RoadLanePathfinderProbabilityClass* route = closure->AddRoute(c.curve, 1, from, 1);
    route->AppendSegment(e.curve, 0, e.distance);
    return closure;
}

void RoadObstructionClass::BuildStopRoute(const Side& side, int32_t lane) {
    RoadClass& road = *Road();
    const Taper t = TaperOf(side);
    const LanePoint a = PointOf(road, side.carriageway, t.a, lane);
    const LanePoint b = PointOf(road, side.carriageway, t.b, lane);
    RoadLanePathfinderClass*& stop = leadInPathfinders[size_t(side.index)][size_t(lane)];
    ZV_ASSERT(!stop, "a closed lane has a stop route already");
    stop = NewPathfinder(kindStop);
    a.curve->SetPathfinderAt(a.index, AsInterface(stop), true);
    // The route ends at the closure's first station with no pathfinder to follow, so nothing leads
    // a car on past it.
    stop->AddRouteToPathfinder(a.curve, nullptr, a.distance, b.distance, 1, 4);
}

// Ties together closed lanes that merge into the same open lane. With lanes 1 and 2 closed and 3
// open, lane 3 holds weight-0 routes onto both merge curves; lane 1 then gets a weight-0 route
// onto the merge of lane 2, and lane 2 one onto the merge of lane 1. It needs the finished tables
// of the whole side, so it runs after all merges are built.
void RoadObstructionClass::LinkMerges(const Side& side) {
    const auto& leadIns = leadInPathfinders[size_t(side.index)];
    for (int32_t open = 1; open <= MaxLane; ++open) {
        RoadLanePathfinderClass* target = leadIns[size_t(open)];
        if (!target || IsLaneBlocked(side.left, open)) continue;
        std::vector<RoadLaneCurveClass*> merges;
        for (int32_t r = 1; r <= target->RouteCount(); ++r)
            if (target->Routes(r)->Weight() == 0 && target->Routes(r)->SegmentCount() > 0)
                merges.push_back(target->Routes(r)->SegmentData(1).curve);
        if (merges.size() < 2) continue;
        for (int32_t blocked = 1; blocked <= MaxLane; ++blocked) {
            RoadLanePathfinderClass* from = leadIns[size_t(blocked)];
            if (!from || !IsLaneBlocked(side.left, blocked)) continue;
            ZV_ASSERT(from->RouteCount() > 0, "a blocked lane's lead-in pathfinder has no route");
            // The route count grows while this loop runs, but the routes added have weight 0 and
            // are skipped, so it comes to an end.
            for (int32_t r = 1; r <= from->RouteCount(); ++r) {
                RoadLanePathfinderProbabilityClass* route = from->Routes(r);
                if (route->Weight() != 1 || route->SegmentCount() == 0) continue;
                RoadLaneCurveClass* own = route->SegmentData(1).curve;
                if (std::find(merges.begin(), merges.end(), own) == merges.end()) continue;
                for (RoadLaneCurveClass* curve : merges)
                    if (curve != own) from->AddRoute(curve, 0, 0, 1);
            }
        }
    }
}

// The order matters. Pathfinders first come off the lane curves, so that cars looking for their
// next one find the road's own. Cars are then unhooked while the tables are still filled, because
// IsLeadIn and IsClosure search them. After that the tables are emptied and the pathfinders and
// curves are freed.
void RoadObstructionClass::RemoveMergePathfinders() {
    lanesBuilt = false;
    for (auto* table : {&leadInPathfinders, &closurePathfinders})
        for (auto& side : *table)
            for (RoadLanePathfinderClass* p : side) {
                if (!p) continue;
                RoadLaneCurveClass* curve = p->LocationCurve();
                const int32_t i = p->LocationIndex();
                // The slot is cleared only if the index is still on the curve and the pathfinder
                // there is still this one, as another may have taken its place.
                if (curve && i >= curve->FirstPointIndex() && i <= curve->LastPointIndex() &&
                    curve->GetPointData(i).Pathfinder == AsInterface(p))
                    curve->SetPathfinderAt(i, nullptr, false);
            }
    if (!pathfinders_.empty()) UnhookCars();
    for (auto* table : {&leadInPathfinders, &closurePathfinders})
        for (auto& side : *table)
            side.fill(nullptr);
    pathfinders_.clear();
    laneCurves->Clear();
}

// Drops the first driver of each of this obstruction's curves without touching the drivers
// themselves, whose own links remain.
void RoadObstructionClass::ClearLaneCurveDrivers() {
    for (int32_t i = 1; i <= laneCurves->Count(); ++i)
        laneCurves->Item(i)->SetFirstDriver(nullptr);
}

// ---------------------------------------------------------------------------
// Cars on the road

bool RoadObstructionClass::IsLeadIn(IZvPathfinder* pathfinder) const {
    RoadLanePathfinderClass* p = AsLanePathfinder(pathfinder);
    // Unused table slots are null, so a null pathfinder has to be turned away here or it would be
    // found in the table.
    if (!p) return false;
    for (const auto& side : leadInPathfinders)
        if (std::find(side.begin(), side.end(), p) != side.end()) return true;
    return false;
}

bool RoadObstructionClass::IsClosure(IZvPathfinder* pathfinder) const {
    RoadLanePathfinderClass* p = AsLanePathfinder(pathfinder);
    if (!p) return false;
    for (const auto& side : closurePathfinders)
        if (std::find(side.begin(), side.end(), p) != side.end()) return true;
    return false;
}

bool RoadObstructionClass::IsOwnCurve(IZvDrivableCurve* curve) const {
    auto* object = curve ? ZvAs<RoadLaneCurveClass>(curve->GetObject()) : nullptr;
    return object && object->Owner() == this;
}

// Calls f for each car that still drives and has a current route entry. The moving-object lock is
// held throughout, and being recursive it can be taken again by the same thread inside f.
template <class F> void RoadObstructionClass::ForEachDriver(F&& f) {
    RoadClass* road = Road();
    ProjectClass* project = road ? road->OwningProject() : nullptr;
    if (!project) return;
    std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
    for (MovingObjectInstanceClass* m = project->movingObjectHead; m; m = m->Next) {
        auto* car = ZvAs<CarInstanceClass>(m);
        if (car && car->Driver && !car->Driver->Finished && car->Driver->currentEntry) f(*car, *car->Driver);
    }
}

// Fits cars already on the road to a network just built. Cars on a closed lane within the affected
// stretch are ended; others have their planned route cut at the first pathfinder of this
// obstruction, so that they choose a route there.
void RoadObstructionClass::RerouteCars() {
    RoadClass& road = *Road();
    std::vector<IZvDrivableCurve*> closed;
    for (bool left : {true, false}) {
        const Side side = SideOf(left);
        for (int32_t lane = 1; lane <= MaxLane; ++lane)
            if (IsLaneBlocked(left, lane))
                if (const CarriagewayLaneInfoType* r =
                        LaneRecord(road, closureStartStation, side.carriageway, lane))
                    closed.push_back(r->laneCurve);
    }
    ForEachDriver([&](CarInstanceClass& car, CarDriverClass& d) {
        IZvDrivableCurve* curve = d.currentEntry->Curve;
        if (std::find(closed.begin(), closed.end(), curve) != closed.end()) {
            const double at = curve->RoadDistanceAt(d.distanceAlongPath);
            // Both bounds are exclusive. With a closure from 100 to 200 and a lead-in of 50, a car
            // on the closed lane at 60 is ended and one at exactly 50 is not.
            if (at > StartObstruction - LeadIn && at < EndObstruction) {
                d.Finished = 1;
                car.Finished = true;
                return;
            }
        }
        for (DrivingCurveDetailsClass* e = d.currentEntry; e; e = e->Next) {
            float found = 0;
            IZvPathfinder* p = nullptr;
            // On the entry being driven the search starts at the car, so pathfinders behind it are
            // ignored; on later entries it starts where the entry begins.
            e->Curve->NextPathfinder(found, p, e == d.currentEntry ? d.distanceAlongPath : e->StartDistance);
            RoadLanePathfinderClass* mine = AsLanePathfinder(p);
            if (!mine || mine->Owner() != this) continue;
            if (IsClosure(p) && e == d.currentEntry) {
                // Already past the lead-in on the target lane: the route it chose there is taken up again.
                float at = 0;
                IZvPathfinder* behind = nullptr;
                e->Curve->PreviousPathfinder(at, behind, d.distanceAlongPath);
                ZV_ASSERT(behind, "previousPathfinder");
                RoadLanePathfinderClass* leadIn = AsLanePathfinder(behind);
                ZV_ASSERT(IsLeadIn(behind) && leadIn->RouteCount() > 0 &&
                              static_cast<IZvDrivableCurve*>(leadIn->Routes(1)->SegmentData(1).curve) ==
                                  e->Curve,
                          "mergepathfinder 1st path");
                RoadLanePathfinderProbabilityClass* route = leadIn->Routes(1);
                const RoadLanePathSegmentType first = route->SegmentData(1);
                // Before the end of the first segment, the car is put on the lead-in's route as if
                // it had chosen it: the entry is shortened to that segment and the next segment,
                // if there is one, is appended. With a single segment, the pathfinder that ends
                // the route becomes the end of the entry. A car already past that point keeps its
                // route.
                if (d.distanceAlongPath < first.endDistance) {
                    d.DriverState = CarDriverClass::_inTransition;
                    e->EndDistance = first.endDistance;
                    d.TruncateRouteAfter(e);
                    if (route->SegmentCount() > 1) {
                        PathDefinitionType next;
                        route->GetSegment(2, next);
                        d.AppendRouteEntry(next.Curve, next.Flag, next.NextPathfinder,
                                           route->SegmentCount() == 2 && !next.NextPathfinder,
                                           next.EndDistance, next.StartDistance);
                    } else {
                        PathDefinitionType only;
                        route->GetSegment(1, only);
                        e->EndPathfinder = only.NextPathfinder;
                    }
                }
                return;
            }
            // A pathfinder beyond the end of the entry is not reached on it, so the search goes on
            // with the next entry.
            if (found <= e->EndDistance) {
                e->EndDistance = found;
                e->EndPathfinder = p;
                d.TruncateRouteAfter(e);
                return;
            }
        }
    });
    // Runs after the driver walk has released its lock.
    if (ProjectClass* project = road.OwningProject()) project->StepSimulation(0);
}

// Takes each car off pathfinders and curves that are about to be freed. It must run after the
// pathfinders have left the lane curves, otherwise the search for a new end would find them again.
void RoadObstructionClass::UnhookCars() {
    ForEachDriver([&](CarInstanceClass&, CarDriverClass& d) {
        // The curve's own next pathfinder ends the entry instead, from the given distance on.
        auto endAtNextOwn = [&](DrivingCurveDetailsClass* e, float from) {
            float found = 0;
            IZvPathfinder* p = nullptr;
            e->Curve->NextPathfinder(found, p, from);
            e->EndDistance = found;
            e->EndPathfinder = p;
            d.TruncateRouteAfter(e);
        };
        // Covers cars that have yet to reach the closure: the first entry ending at a lead-in is
        // extended to the road's next pathfinder and what was planned after it is dropped.
        for (DrivingCurveDetailsClass* e = d.currentEntry; e; e = e->Next)
            if (IsLeadIn(e->EndPathfinder)) {
                endAtNextOwn(e, e->StartDistance);
                break;
            }
        // If the previous entry ended at one of these pathfinders, the car is now on a route
        // chosen there, either changing lanes or stopping.
        DrivingCurveDetailsClass* previous = d.previousEntry;
        if (previous && (IsLeadIn(previous->EndPathfinder) || IsClosure(previous->EndPathfinder))) {
            const uint8_t state = d.DriverState;
            ZV_ASSERT(state == CarDriverClass::_inTransition || state == CarDriverClass::_mustStop,
                      "a car behind a merge is neither changing lanes nor stopping");
            // A car on a merge or lead-out curve has its lane change completed first, so the state
            // and the new route end are then set on the entry that is current afterwards.
            if (IsOwnCurve(d.currentEntry->Curve) && state == CarDriverClass::_inTransition)
                d.CompleteLaneTransition();
            d.DriverState = CarDriverClass::_onRoad;
            endAtNextOwn(d.currentEntry, d.distanceAlongPath);
            // The previous entry outlives this call, so its pointer to a pathfinder about to be
            // freed is cleared.
            previous->EndPathfinder = nullptr;
        } else if (IsClosure(d.currentEntry->EndPathfinder)) {
            endAtNextOwn(d.currentEntry, d.distanceAlongPath);
        }
        if (d.previousEntry && IsOwnCurve(d.previousEntry->Curve)) d.FreePreviousEntry();
        // Nothing may stay queued on a curve about to go; a car still on one cannot drive on.
        for (int32_t set = 1; set >= 0; --set)
            if (IsOwnCurve(d.LinkedCurve(set))) {
                d.UnlinkFromCurve(d.LinkedCurve(set), set);
                // Set 1 is the link recorded in secondCurve, which must not keep pointing at a
                // freed curve.
                if (set == 1) d.secondCurve = nullptr;
            }
        // Checked last, after a lane change had its chance to bring the car back onto a road lane.
        if (IsOwnCurve(d.currentEntry->Curve)) d.Finished = 1;
    });
    RoadClass* road = Road();
    if (ProjectClass* project = road ? road->OwningProject() : nullptr) project->StepSimulation(0);
}

ZV_DEFINE_ABSTRACT_CLASS(RoadObstructionListClass, ObjectListClass)

RoadObstructionListClass::RoadObstructionListClass() : ObjectListClass(true) {
    // GetItem casts to this class without a check, so the list must hold nothing but obstructions.
    ItemClass = &RoadObstructionClass::Class;
}

RoadObstructionClass* RoadObstructionListClass::GetItem(int32_t index) const {
    return static_cast<RoadObstructionClass*>(ObjectListClass::GetItem(index));
}
