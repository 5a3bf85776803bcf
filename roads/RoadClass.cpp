/*
 * Creates, copies, loads and numbers roads with the things they own, gathers paired left and right
 * terrain-crossing outlines, and answers questions about a road's stations. Loading takes two
 * steps: ImportField keeps the ramp roads as the numbers it reads, and AfterLoad turns them into
 * pointers through the project; Clone can produce either form. The queries read the stations in
 * models, which count from 1, and mostly work from a station's section. MarkLaneChanges writes
 * flags into those same stations, so they have to exist before it runs.
 */
#include "roads/RoadClass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "alignment/curves/RoadVertex.h"
#include "alignment/curves/TurningPointTCT.h"
#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/ImportedObject.h"
#include "foundation/objectmodel/Import.h"
// A road owns the one-road intersections along it.
#include "intersections/OneRoadIntersection.h"
#include "platform/ZvAssert.h"
// A road resolves its ramp roads and display order through its project.
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/TrafficGeneratorClass.h"

ZV_DEFINE_CLASS(RoadClass, PathClass)

namespace road_class {

// The lists these sizes make hold pointers; what they point to is charged when it is read.
int32_t CheckedSize(ImportVariantClass& value) {
    return ImportCount(value, PathClass::MaxArraySize, sizeof(void*));
}

} // namespace road_class

// ---------------------------------------------------------------------------
// Terrain-crossing outlines

void TerrainCrossingsType::Reset() {
    // Slot 0 of the lists and point 0 of an outline are placeholders. StartNewOutline then adds
    // the first real pair, so current is 1 afterwards and points may be appended at once.
    left.assign(1, PlanOutlineType(1));
    right.assign(1, PlanOutlineType(1));
    current = 0;
    StartNewOutline();
}

void TerrainCrossingsType::StartNewOutline() {
    // Both sides share current, so a pair of outlines has to be added together.
    ZV_ASSERT(left.size() == right.size(), "terrain-crossing outlines out of step");
    left.emplace_back(1);
    right.emplace_back(1);
    current = static_cast<int32_t>(left.size()) - 1;
}

void TerrainCrossingsType::AppendLeft(const TPoint2D& point) {
    left[size_t(current)].push_back(point);
}

void TerrainCrossingsType::AppendRight(const TPoint2D& point) {
    right[size_t(current)].push_back(point);
}

void TerrainCrossingsType::AppendPair(const TPoint2D& leftPoint, const TPoint2D& rightPoint) {
    AppendLeft(leftPoint);
    AppendRight(rightPoint);
}

TerrainCrossingsType::Mark TerrainCrossingsType::Marked() const {
    return Mark{current, left[size_t(current)].size(), right[size_t(current)].size()};
}

// Takes back at most one point per side, and just those added since the mark. Marked at sizes 4
// and 4, then extended on the left to 5, the left loses one and the right stays at 4. The limit of
// 1 for a newer outline keeps its placeholder point.
void TerrainCrossingsType::RemoveLastPoints(const Mark& since) {
    // An outline started since the mark holds nothing from before it.
    const bool same = current == since.outline;
    if (left[size_t(current)].size() > (same ? since.left : 1)) left[size_t(current)].pop_back();
    if (right[size_t(current)].size() > (same ? since.right : 1)) right[size_t(current)].pop_back();
}

// ---------------------------------------------------------------------------
// Lifecycle

RoadClass::RoadClass(TObject* owner) : PathClass(owner) {
    things.resize(1);
    chunks.resize(1);
    oneRoadIntersections.resize(1);
    obstructions = std::make_unique<RoadObstructionListClass>();
    // Clone and AfterLoad call both generators without a null test, so a road has them from the
    // start.
    trafficGeneratorStart = std::make_unique<TrafficGeneratorClass>(this);
    trafficGeneratorFinish = std::make_unique<TrafficGeneratorClass>(this);
}

RoadClass::~RoadClass() {
    // Intersections linked to the lanes let go of them before the lanes go.
    oneRoadIntersections.clear();
    FreeLanes();
}

void RoadClass::FreeLanes() {
    laneCurves.clear();
    pathfinders.clear();
}

void RoadClass::Renumber() {
    PathClass::Renumber();
    RenumberObjectList(*obstructions);
    // Import sizes this list before its items arrive, so a slot can be empty.
    for (size_t i = 1; i < oneRoadIntersections.size(); ++i)
        if (oneRoadIntersections[i]) oneRoadIntersections[i]->SetIndex(int32_t(i));
}

// The base class makes the copy and this method fills in the road's own part, cloning what the
// road owns with the copy as owner. Ramp roads are not owned, so they are passed on as numbers,
// for AfterLoad to resolve, or as shared pointers.
std::unique_ptr<DBObjectClass> RoadClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = PathClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* road = ZvAs<RoadClass>(copy.get());
    if (!road) return copy;
    road->displayOrder = displayOrder;
    road->offRamp = offRamp;
    road->leftOffRamp = leftOffRamp;
    road->rightOffRamp = rightOffRamp;
    road->onRamp = onRamp;
    road->leftOnRamp = leftOnRamp;
    road->rightOnRamp = rightOnRamp;
    road->offRampAttachStation = offRampAttachStation;
    road->onRampAttachStation = onRampAttachStation;
    road->offRampFindSection1 = offRampFindSection1;
    road->offRampFindSection2 = offRampFindSection2;
    road->onRampFindSection1 = onRampFindSection1;
    road->onRampFindSection2 = onRampFindSection2;
    road->built = false;
    if (referencesAsIndices) {
        // 0 stands for no road, and AfterLoad leaves such a ramp unlinked.
        road->offRampRoadIndex = IndexOrDefault(offRampRoad, 0);
        road->leftOffRampRoadIndex = IndexOrDefault(leftOffRampRoad, 0);
        road->rightOffRampRoadIndex = IndexOrDefault(rightOffRampRoad, 0);
        road->onRampRoadIndex = IndexOrDefault(onRampRoad, 0);
        road->leftOnRampRoadIndex = IndexOrDefault(leftOnRampRoad, 0);
        road->rightOnRampRoadIndex = IndexOrDefault(rightOnRampRoad, 0);
    } else {
        road->offRampRoad = offRampRoad;
        road->leftOffRampRoad = leftOffRampRoad;
        road->rightOffRampRoad = rightOffRampRoad;
        road->onRampRoad = onRampRoad;
        road->leftOnRampRoad = leftOnRampRoad;
        road->rightOnRampRoad = rightOnRampRoad;
    }
    // The copy's constructor has already made generators; these replace them. The static_cast
    // relies on Clone with a null classRef giving back the source's own class.
    auto cloneGenerator = [&](const std::unique_ptr<TrafficGeneratorClass>& source) {
        std::unique_ptr<DBObjectClass> generator = source->Clone(road, referencesAsIndices, nullptr);
        return std::unique_ptr<TrafficGeneratorClass>(
            static_cast<TrafficGeneratorClass*>(generator.release()));
    };
    road->trafficGeneratorStart = cloneGenerator(trafficGeneratorStart);
    road->trafficGeneratorFinish = cloneGenerator(trafficGeneratorFinish);
    for (int32_t i = 1; i <= obstructions->Count(); ++i) {
        std::unique_ptr<DBObjectClass> obstruction =
            obstructions->GetItem(i)->Clone(road, referencesAsIndices, nullptr);
        // The unique_ptr lets go after Add has returned, so an exception in Add still frees the
        // clone.
        road->obstructions->Add(obstruction.get());
        obstruction.release();
    }
    // Same size and same slots, empty ones included, so an intersection keeps its number in the
    // copy.
    road->oneRoadIntersections.clear();
    road->oneRoadIntersections.resize(oneRoadIntersections.size());
    for (size_t i = 1; i < oneRoadIntersections.size(); ++i)
        if (oneRoadIntersections[i])
            road->oneRoadIntersections[i].reset(static_cast<OneRoadIntersectionClass*>(
                oneRoadIntersections[i]->Clone(road, referencesAsIndices, nullptr).release()));
    return copy;
}

// Has to run when the project's roads are all in place, because a ramp's number may name a road
// that was read after this one.
void RoadClass::AfterLoad() {
    PathClass::AfterLoad();
    auto* project = FindOwner<ProjectClass>();
    ZV_ASSERT(project, "a road needs its project after loading");
    trafficGeneratorStart->AfterLoad();
    trafficGeneratorFinish->AfterLoad();
    const struct {
        int32_t index;
        RoadClass** road;
    } ramps[] = {{offRampRoadIndex, &offRampRoad},           {leftOffRampRoadIndex, &leftOffRampRoad},
                 {rightOffRampRoadIndex, &rightOffRampRoad}, {onRampRoadIndex, &onRampRoad},
                 {leftOnRampRoadIndex, &leftOnRampRoad},     {rightOnRampRoadIndex, &rightOnRampRoad}};
    // A number that names no road, below 1 or beyond the last, leaves the ramp unlinked.
    for (const auto& ramp : ramps)
        if (ramp.index >= 1 && ramp.index <= project->GetRoadCount()) *ramp.road = project->GetRoad(ramp.index);
    for (size_t i = 1; i < oneRoadIntersections.size(); ++i)
        if (oneRoadIntersections[i]) oneRoadIntersections[i]->AfterLoad();
    // 0 means no order was given: with 7 as the project's highest, this road gets 8.
    if (displayOrder == 0) displayOrder = project->GetMaxRoadDisplayOrder() + 1;
}

// Returns true once the field is dealt with; names unknown here go to PathClass. The tables map a
// name to a member pointer, so a plain field needs just one more row.
bool RoadClass::ImportField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value) {
    using namespace road_class;
    struct Flag {
        const char* key;
        bool RoadClass::*field;
    };
    static const Flag flags[] = {
        {"offRamp", &RoadClass::offRamp},           {"leftOffRamp", &RoadClass::leftOffRamp},
        {"rightOffRamp", &RoadClass::rightOffRamp}, {"onRamp", &RoadClass::onRamp},
        {"leftOnRamp", &RoadClass::leftOnRamp},     {"rightOnRamp", &RoadClass::rightOnRamp}};
    for (const Flag& f : flags)
        if (name == f.key) {
            this->*f.field = value.AsBoolean();
            return true;
        }
    struct Whole {
        const char* key;
        int32_t RoadClass::*field;
    };
    static const Whole wholes[] = {{"displayOrder", &RoadClass::displayOrder},
                                   {"offRampRoad", &RoadClass::offRampRoadIndex},
                                   {"leftOffRampRoad", &RoadClass::leftOffRampRoadIndex},
                                   {"rightOffRampRoad", &RoadClass::rightOffRampRoadIndex},
                                   {"onRampRoad", &RoadClass::onRampRoadIndex},
                                   {"leftOnRampRoad", &RoadClass::leftOnRampRoadIndex},
                                   {"rightOnRampRoad", &RoadClass::rightOnRampRoadIndex},
                                   {"p_model.size", &RoadClass::storedModelCount}};
    for (const Whole& w : wholes)
        if (name == w.key) {
            this->*w.field = value.AsInteger();
            return true;
        }
    struct Text {
        const char* key;
        std::string RoadClass::*field;
    };
    static const Text texts[] = {{"offRampFindSection1.name", &RoadClass::offRampFindSection1},
                                 {"offRampFindSection2.name", &RoadClass::offRampFindSection2},
                                 {"onRampFindSection1.name", &RoadClass::onRampFindSection1},
                                 {"onRampFindSection2.name", &RoadClass::onRampFindSection2}};
    for (const Text& t : texts)
        if (name == t.key) {
            this->*t.field = value.AsString();
            return true;
        }
    // Accepted without being stored; true tells the caller that the name is known.
    if (name == "offRampSection" || name == "onRampSection") return true;
    if (name == "trafficGeneratorStart") {
        trafficGeneratorStart = TakeImportedObject<TrafficGeneratorClass>(value);
        return true;
    }
    if (name == "trafficGeneratorFinish") {
        trafficGeneratorFinish = TakeImportedObject<TrafficGeneratorClass>(value);
        return true;
    }
    if (name == "obstruction.size") {
        obstructions->SetCapacity(CheckedSize(value));
        return true;
    }
    if (name == "obstruction") {
        std::unique_ptr<RoadObstructionClass> obstruction = TakeImportedObject<RoadObstructionClass>(value);
        obstructions->Add(obstruction.get());
        obstruction.release();
        return true;
    }
    if (name == "oneRoadIntersection.count") {
        // One more for slot 0: a count of 3 gives slots 0 to 3. The count has to come before the
        // items, whose index is checked against this size.
        oneRoadIntersections.resize(size_t(CheckedSize(value)) + 1);
        return true;
    }
    if (name == "oneRoadIntersection") {
        // Slot 0 must stay empty and slots past the count do not exist, so both are refused, as is
        // an item without an index.
        if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= oneRoadIntersections.size())
            throw ERangeError();
        std::unique_ptr<OneRoadIntersectionClass> intersection =
            TakeImportedObject<OneRoadIntersectionClass>(value);
        intersection->SetOwner(this);
        oneRoadIntersections[size_t(indices[0])] = std::move(intersection);
        return true;
    }
    if (name == "p_model.state") {
        const ImportBytes bytes = value.AsBinary();
        storedModelState.assign(size_t(bytes.Size) + 1, 0);
        std::copy(bytes.Data, bytes.Data + bytes.Size, storedModelState.begin() + 1);
        return true;
    }
    if (name == "p_model.data") {
        const ImportBytes bytes = value.AsBinary();
        // Whole 4-byte floats are taken and a remainder is dropped: 10 bytes give 2 values.
        const size_t n = size_t(bytes.Size) / 4;
        storedModelData.assign(n + 1, 0.0f);
        // Copied bytewise because the source need not be aligned for float; the bytes are taken in
        // the machine's own order.
        for (size_t i = 0; i < n; ++i)
            std::memcpy(&storedModelData[i + 1], bytes.Data + 4 * i, 4);
        return true;
    }
    if (name == "end") {
        const bool known = PathClass::ImportField(name, indices, value);
        // Fills in a generator that import left empty, because Clone and AfterLoad use both
        // unchecked.
        if (!trafficGeneratorStart) trafficGeneratorStart = std::make_unique<TrafficGeneratorClass>(this);
        if (!trafficGeneratorFinish) trafficGeneratorFinish = std::make_unique<TrafficGeneratorClass>(this);
        return known;
    }
    return PathClass::ImportField(name, indices, value);
}

// A free-form point is a vertex whatever the road is. On an off-ramp the turning point is created
// without an owner and joined to the road afterwards, so its creation is not given the road.
std::unique_ptr<TurningPointClass> RoadClass::NewTurningPoint(bool freeForm) {
    if (freeForm) return std::make_unique<RoadVertexClass>(this);
    if (!offRamp) return std::make_unique<TurningPointTCTClass>(this);
    std::unique_ptr<TurningPointClass> point =
        TurningPointClass::CreateDetached(&TurningPointTCTClass::Class);
    point->SetOwner(this);
    return point;
}

// ---------------------------------------------------------------------------
// Queries on the stations

bool RoadClass::IsPointOnRoad(const TPoint2D& point) const {
    return FootprintHolds(point);
}

int32_t RoadClass::FindModelCarriageways(int32_t station, double& leftStart, double& leftEnd,
                                         double& rightStart, double& rightEnd) const {
    const SectionClass* section = models.at(size_t(station)).section;
    ZV_ASSERT(section, "station without a section");
    return section->GetCarriagewayEdges(leftStart, leftEnd, rightStart, rightEnd);
}

void RoadClass::GetCarriagewayEdgeHeights(int32_t station, double& leftStart, double& leftEnd,
                                          double& rightStart, double& rightEnd) const {
    const SectionClass* section = models.at(size_t(station)).section;
    ZV_ASSERT(section, "station without a section");
    section->GetCarriagewayEdgeHeights(leftStart, leftEnd, rightStart, rightEnd);
}

// Profile bit i runs from point i to point i + 1, so a carriageway at bit 3 has its edges at
// points 3 and 4. A side without a carriageway keeps the zero point; with several on one side the
// last one wins.
void RoadClass::GetCarriagewayEdgePoints(int32_t station, ZvPointType& leftStart, ZvPointType& leftEnd,
                                         ZvPointType& rightStart, ZvPointType& rightEnd) const {
    leftStart = leftEnd = rightStart = rightEnd = ZvPointType{};
    const RoadModelType& m = models.at(size_t(station));
    ZV_ASSERT(m.section, "station without a section");
    const SectionBitArrayType& profile = m.section->points;
    for (size_t i = 1; i + 1 < profile.size() && i + 1 < m.points.size(); ++i) {
        if (profile[i].designation != 1) continue;
        (profile[i].left ? leftStart : rightStart) = m.points[i];
        (profile[i].left ? leftEnd : rightEnd) = m.points[i + 1];
    }
}

void RoadClass::GetCarriagewayEdges2D(int32_t station, TPoint2D& leftStart, TPoint2D& leftEnd,
                                      TPoint2D& rightStart, TPoint2D& rightEnd) const {
    // Plan view: the height y is dropped. A missing side comes out as (0, 0), which callers cannot
    // tell from a real point there.
    ZvPointType a, b, c, d;
    GetCarriagewayEdgePoints(station, a, b, c, d);
    leftStart = TPoint2D{a.x, a.z};
    leftEnd = TPoint2D{b.x, b.z};
    rightStart = TPoint2D{c.x, c.z};
    rightEnd = TPoint2D{d.x, d.z};
}

// Measures how far the roadside rises above the carriageway's outer edge, at the first station at
// or beyond distance. Left heights of 11.5 and 10.2 before a carriageway start at 10 give 1.5. The
// edge itself takes part in the maximum, so the result is not negative; 0 also stands for no
// station or no carriageway.
double RoadClass::GetRoadsideHeight(bool leftSide, double distance) const {
    for (int32_t s = 1; s <= ModelCount(); ++s) {
        const RoadModelType& m = models[size_t(s)];
        if (m.distance < distance) continue;
        ZV_ASSERT(m.section, "station without a section");
        const SectionClass& section = *m.section;
        const int32_t n = section.PointCount();
        // The right side belongs to the second carriageway, or to the first where there is just
        // one.
        const int32_t wanted = leftSide || section.CarriagewayCount() < 2 ? 1 : 2;
        double highest = -2147483647.0;
        int32_t found = 0;
        for (int32_t j = 1; j <= n; ++j) {
            if (leftSide) highest = std::max(highest, section.points[size_t(j)].y);
            if (j < n && section.points[size_t(j)].designation == 1 && ++found == wanted) {
                if (leftSide) return highest - section.points[size_t(j)].y;
                for (int32_t k = j + 1; k <= n; ++k)
                    highest = std::max(highest, section.points[size_t(k)].y);
                return highest - section.points[size_t(j + 1)].y;
            }
        }
        return 0;
    }
    return 0;
}

// Finds the stations just outside the run of flagged ones. With 5 to 8 flagged and station 6
// asked, b climbs to 9 and a falls from 7 to 4. If the run lasts to the road's end, b is the last
// station itself, though it is flagged.
void RoadClass::GetTransitionSpan(int32_t station, int32_t& a, int32_t& b) const {
    const int32_t n = ModelCount();
    auto flagged = [&](int32_t i) { return (models[size_t(i)].flags & _rmTransition) != 0; };
    ZV_ASSERT(station >= 1 && station <= n && flagged(station), "transition span asked outside a transition");
    b = station + 1;
    while (b < n && flagged(b))
        ++b;
    b = std::min(b, n);
    a = b - 2;
    while (a >= 1 && flagged(a))
        --a;
    a = std::max(a, 0);
    ZV_ASSERT(flagged(a + 1), "the station after the transition's start is not in the transition");
    ZV_ASSERT(flagged(b - 1), "the station before the transition's end is not in the transition");
    ZV_ASSERT(a <= 1 || !flagged(a), "the transition's start station is in the transition");
    ZV_ASSERT(b >= n || !flagged(b), "the transition's end station is in the transition");
    // There has to be a station before the run for the transition to start from.
    ZV_ASSERT(a >= 1, "a transition run begins at the road's first station");
}

// A fractional lane lies between two lanes: lane 1.25 with offsets 2 and 6 gives 0.75 * 2 + 0.25 *
// 6 = 3. A fraction beyond the last lane is dropped, and a lane number out of range gives 0.
float StationLaneOffset(const RoadModelType& station, int32_t side, double lane) {
    const CarriagewayLaneInfoArray& lanes = station.carriageways[side == 0 ? 1 : 2].lanes;
    const int32_t count = static_cast<int32_t>(lanes.size()) - 1;
    const double whole = std::trunc(lane);
    // Written as a negated test so that NaN fails it too and does not reach the cast.
    if (!(whole >= 0 && whole <= count)) return 0;
    const int32_t k = static_cast<int32_t>(whole);
    if (k < 1) return 0;
    const double fraction = lane - k;
    if (fraction > 0.0001 && k < count)
        return static_cast<float>((1 - fraction) * lanes[size_t(k)].offset +
                                  fraction * lanes[size_t(k + 1)].offset);
    return lanes[size_t(k)].offset;
}

// In a transition the lane offsets of the two neighbouring stations are blended; elsewhere the
// offset comes from the next station's section, or is 0 without one.
float RoadClass::GetLaneOffset(int32_t side, double lane, double distance) {
    const RoadmodelNeighboursType n = FindNeighbourModels(distance);
    if (n.next.flags & _rmTransition) {
        const float a = StationLaneOffset(n.previous, side, lane);
        if (n.offset < 0.001) return a;
        return static_cast<float>(
            InterpolateClamped(a, StationLaneOffset(n.next, side, lane), n.offset, n.gap));
    }
    if (!n.next.section) return 0;
    return static_cast<float>(
        LaneCentreOffset(side == 0 ? n.next.section->leftDetails : n.next.section->rightDetails, lane));
}

void RoadClass::MarkLaneChanges() {
    // Filled by position, so the order must match the members of LaneChangeFlags. Left lanes
    // beginning is paired with right lanes ending, and left lanes ending with right lanes
    // beginning.
    MarkLaneChangesWith(LaneChangeFlags{_rmLeftLanesBegin, _rmRightLanesEnd, _rmLeftLanesEnd,
                                        _rmRightLanesBegin, _rmLeftLanesBegin, _rmLeftLanesEnd,
                                        _rmRightLanesEnd, _rmRightLanesBegin});
}

// Station flags are only added here, so marks from an earlier call stay unless the stations were
// made anew. The stations examined must have a section.
void RoadClass::MarkLaneChangesWith(const LaneChangeFlags& marks) {
    leftOffRamp = leftOnRamp = rightOffRamp = rightOnRamp = false;
    const int32_t n = ModelCount();
    if (n < 1) return;
    auto twoCarriageways = [&](int32_t i) { return models[size_t(i)].section->CarriagewayCount() == 2; };
    // With offRamp set the first station gets no mark; with onRamp set the last gets none.
    if (!offRamp) {
        models[1].flags |= marks.first;
        if (twoCarriageways(1)) models[1].flags |= marks.firstOther;
    }
    if (!onRamp) {
        models[size_t(n)].flags |= marks.last;
        if (twoCarriageways(n)) models[size_t(n)].flags |= marks.lastOther;
    }
    for (int32_t i = 2; i <= n - 1; ++i) {
        RoadModelType& m = models[size_t(i)];
        RoadModelType& next = models[size_t(i + 1)];
        if (!(m.flags & (_rmRunStart | _rmRunEnd)) || (m.flags & _rmTransition)) continue;
        if (m.section->CarriagewayCount() != next.section->CarriagewayCount()) continue;
        const int32_t left = m.section->LeftLaneCount(), nextLeft = next.section->LeftLaneCount();
        const int32_t right = m.section->RightLaneCount(), nextRight = next.section->RightLaneCount();
        // The mark goes to the station that has the extra lane. From 2 to 3 left lanes between
        // stations 14 and 15, station 15 is marked; from 3 to 2, station 14.
        if (left < nextLeft) next.flags |= marks.leftGrows;
        if (left > nextLeft) m.flags |= marks.leftShrinks;
        if (right < nextRight) next.flags |= marks.rightGrows;
        if (right > nextRight) m.flags |= marks.rightShrinks;
    }
}
