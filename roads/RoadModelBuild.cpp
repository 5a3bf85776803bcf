// The road model build: the walk from the road's start to its end in steps of 0.1 m, one
// station per step, of which only those the road's shape needs are kept.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
// The intersections that a road passes through are the project's.
#include "project/ProjectClass.h"
#include "roads/RoadModelBuilder.h"
#include "roads/TerrainProbe.h"
#include "terrain/TerrainHeight.h"
#include "view/controls/ZvProgressState.h"

namespace road_model_build {

std::string Quoted(const RoadClass& road) {
    return "Road \"" + road.FriendlyName + "\"";
}

// Steps of 0.1 m between kept stations, by what the road does at the newest station.
inline int32_t Spacing(const RoadConstructionStatusType& s, RoadModelFlagsType last, double radius) {
    int32_t n = 100;
    if (s.flags & _rmTransition) n = std::min(n, s.mergeInitialShape > 0 || s.mergeFinalShape > 0 ? 10 : 40);
    if ((s.flags & _rmDoubleSection) && s.doubleSection.leadIn != 0) n = std::min(n, 10);
    if (s.flags & _rmTunnel) n = std::min(n, (s.flags & _rmInCurve) ? 40 : 100);
    if (s.flags & _rmInCurve) {
        if (last & _rmTunnelExposed)
            n = std::min(n, 10);
        else if (radius == 0)
            n = std::min(n, 20);
        else
            n = std::min(n, static_cast<int32_t>(std::trunc(10 * std::clamp(radius / 50, 2.0, 10.0))));
    }
    return n;
}

// 0 fill (the outer point lies lower), 1 cut, 2 level.
inline int32_t SlopeClass(double outer, double edge) {
    if (outer + 0.01 < edge) return 0;
    if (edge < outer - 0.01) return 1;
    return 2;
}

inline bool Compatible(int32_t a, int32_t b) {
    return a == b || a == 2 || b == 2;
}

} // namespace road_model_build

void RoadClass::ClearModel() {
    models.assign(1, RoadModelType{});
    modelMemory.Release();
    derivedSections.clear();
    MaxWidth = 0;
    FreeLanes();
    terrainCrossings.Reset();
    footprint.clear();
    BuildFootprintBatches();
}

void RoadClass::LeaveOut(const std::string& reason) {
    ClearModel();
    leftOutReason_ = reason;
    DebugLog(road_model_build::Quoted(*this) + " left without a model: " + reason);
}

void RoadClass::LeaveOut(const std::exception& failure) {
    const auto* assertion = dynamic_cast<const EAssertionFailed*>(&failure);
    if (assertion) DebugLog(road_model_build::Quoted(*this) + ": " + failure.what());
    LeaveOut(assertion ? assertion->Message() : std::string(failure.what()));
}

void RoadClass::BuildModel(IZvProgress* progress, int32_t roadIndex, int32_t roadCount) {
    ClearModel();
    leftOutReason_.clear();
    // A hostile file could ask for a road that takes days to walk.
    if (!(Length <= MaxBuildLength)) {
        char text[160];
        std::snprintf(text, sizeof text, "it is %.3f m long, more than 1,000 km", Length);
        LeaveOut(text);
        return;
    }
    if (static_cast<int64_t>(things.size()) - 1 > MaxBuildThings) {
        LeaveOut("it has " + std::to_string(things.size() - 1) + " things along it, more than 2,500");
        return;
    }
    if (TurningPointCount() < 2 || !verticalCurve || verticalCurve->PointCount() < 2) {
        LeaveOut("it lacks two turning points or a vertical curve");
        return;
    }
    OneRoadIntersectionArray previous;
    RecreateOneRoadIntersections(previous);
    RoadModelBuilder builder(*this);
    builder.Run(progress, roadIndex, roadCount);
    if (ModelCount() >= 2) MakeOneRoadIntersections(progress, previous);
}

void RoadModelBuilder::Run(IZvProgress* progress, int32_t roadIndex, int32_t roadCount) {
    using namespace road_model_build;
    RoadModelArrayType& models = road.models;
    road.BuildChanges(changes);
    ZV_ASSERT(changes.Count() >= 1, "a road needs at least one change along it");
    S = RoadConstructionStatusType{};
    *dropped_ = RoadModelType{};
    S.section = changes.entries[1].section;
    changes.current = 2;
    if (changes.Count() == 1) changes.active = false;
    P = road.PlanPointAtDistance(-0.2);
    Pa = 0;
    S.centre = road.PlanPointAtDistance(-0.1);
    UpdateHeading();
    AdvancePosition();
    // From here on the place of a step is worked out when a station needs it.
    step_ = 0;
    steps_[3] = StepPlace{-1, -0.1, P, Pa, true, true};
    steps_[0] = StepPlace{0, S.distance, S.centre, 0, true, false};
    models.assign(1, RoadModelType{});
    r = 0;
    road.MaxWidth = 0;
    if (road.ApplyChanges(S, changes, road.terrainCrossings)) r = 0;
    if (S.distance == 0 && (S.changes & ChangeBit(_StartBridge))) S.changes &= ~ChangeBit(_StartBridge);
    const double length = road.Length;
    int32_t lastPercent = -1;

    // The first turning point (from the second) whose curve ends past the walk: those before it end
    // behind the walk and stay behind it while it goes on, so the search resumes there.
    const int32_t turningPoints = road.TurningPointCount();
    int32_t curveIndex = 2;
    TurningPointClass* curvePoint = nullptr;
    double curveEnd = 0, curveSearchedAt = -INFINITY;
    int64_t widthCheckedAt = stationEdits_;

    while (S.distance <= length) {
        S.flags &= ~_rmInCurve;
        R = 0;
        // A change may set the walk back to its own distance.
        if (!(S.distance >= curveSearchedAt)) curveIndex = 2, curvePoint = nullptr;
        curveSearchedAt = S.distance;
        for (; curveIndex <= turningPoints; ++curveIndex, curvePoint = nullptr) {
            if (!curvePoint) {
                curvePoint = road.TurningPoints(curveIndex);
                curveEnd = curvePoint->EndDistance();
            }
            if (curveEnd > S.distance) break;
        }
        if (curveIndex <= turningPoints && curvePoint->ContainsDistance(S.distance)) {
            S.flags |= _rmInCurve;
            R = curvePoint->CurvatureAt(S.distance);
            if (R > 0) R = 1 / R;
        }
        placed_ = false;

        auto closing = [&](ChangeKindType kind, RoadModelFlagsType add, RoadModelFlagsType remove) {
            if (!(S.changes & ChangeBit(kind))) return false;
            EmitStation((S.flags | add) & ~remove);
            r = 0;
            return true;
        };
        constexpr ChangeKindSet closingKinds = ChangeBit(_StartBridge) | ChangeBit(_EndBridge) |
                                               ChangeBit(_StartTunnel) | ChangeBit(_EndTunnel) |
                                               ChangeBit(_StartIntersection) | ChangeBit(_EndIntersection);
        if (S.changes & closingKinds) {
            closing(_StartBridge, _rmRunEnd, _rmBridge);
            if (closing(_EndBridge, _rmBridge, 0)) S.flags |= _rmRunStart;
            closing(_StartTunnel, _rmRunEnd, _rmTunnel);
            if (closing(_EndTunnel, _rmTunnel, 0)) S.flags |= _rmRunStart;
            if (closing(_StartIntersection, _rmRunEnd, _rmIntersection))
                road.OfferOneRoadSectionStart(road.ModelCount(), S.distance);
            if (closing(_EndIntersection, _rmIntersection, 0)) {
                road.OfferOneRoadSectionEnd(road.ModelCount(), S.distance);
                S.flags |= _rmRunStart;
            }
        }

        // A station certain to be dropped is passed: only what outlives it is worked out.
        bool passed = false;
        if (S.changes & TransitionStartKinds)
            EmitStation((S.flags | _rmRunEnd) & ~_rmTransition);
        else if (S.changes & DoubleSectionStartKinds)
            EmitStation((S.flags | _rmRunEnd) & ~_rmDoubleSection);
        else if (S.changes & SectionChangeKinds)
            EmitStation(S.flags | _rmRunEnd);
        else if ((passed = CertainlyDropped()))
            PassStation(S.flags);
        else if (!(passed = PlainStationDropped()))
            EmitStation(S.flags);
        r += 1;

        const int32_t n = road.ModelCount();
        if (!passed && n >= 1 && r % Spacing(S, models[size_t(n)].flags, R) != 1) {
            const RoadModelType& last = models[size_t(n)];
            if ((S.flags & (_rmIntersection | _rmBridge)) ||
                ((S.flags & _rmTunnel) && !(last.flags & _rmTunnelExposed)))
                DropLastStation(S.flags);
            else if (n >= 2 && SameStationShape(last, models[size_t(n - 1)]))
                DropLastStation(S.flags);
            else
                r = 1;
        }
        S.keptLeftPolygon = S.leftPolygon;
        S.keptRightPolygon = S.rightPolygon;
        S.flags &= ~_rmRunStart;

        if (S.changes & SectionChangeKinds) {
            if (S.flags & _rmTransition) S.flags &= ~(_rmTransition | _rmMergeRight);
            if (!(S.changes & DoubleSectionStartKinds) && (S.flags & _rmDoubleSection))
                S.flags &= ~(_rmDoubleSection | _rmMergeRight);
            road.CommitStagedSection(S);
            EmitStation(S.flags | _rmSectionStart);
        } else if (S.changes & TransitionStartKinds) {
            if (S.flags & _rmDoubleSection) S.flags &= ~(_rmDoubleSection | _rmMergeRight);
            road.CommitStagedSection(S);
            EmitStation(S.flags);
        }

        S.distance = static_cast<double>(static_cast<long double>(S.distance) + 0.1L);
        // The widest of the last stations: one already measured measures the same again.
        if (stationEdits_ != widthCheckedAt && road.ModelCount() >= 1) {
            const GLPointArray& points = models.back().points;
            road.MaxWidth = std::max(road.MaxWidth, double(VectorDistance(points.front(), points.back())));
            widthCheckedAt = stationEdits_;
        }
        if (road.ApplyChanges(S, changes, road.terrainCrossings)) r = 0;
        ++step_;
        StepAt(step_) = StepPlace{step_, S.distance};
        placed_ = false;

        if (progress && roadCount > 0 && length > 0) {
            const double share = (double(roadIndex - 1) / roadCount + S.distance / length / roadCount) * 100;
            const int32_t percent = static_cast<int32_t>(std::trunc(std::clamp(share, 0.0, 100.0)));
            if (percent != lastPercent) {
                progress->SetPercent(percent);
                lastPercent = percent;
            }
        }
    }

    // The end takes the heading of the last step walked, at the road's end.
    if (step_ > 0) {
        const float before = AngleOf(step_ - 2), a = AngleOf(step_ - 1);
        S.heading = HeadingOf(before, a);
        S.centre = CentreOf(step_);
    }
    S.distance = length;
    AdvancePosition();
    placed_ = true;
    EmitStation(S.flags);
    if (S.flags & _rmTunnel) {
        S.flags &= ~_rmTunnel;
        road.terrainCrossings.StartNewOutline();
        S.covered = false;
        EmitStation(S.flags | _rmTunnelUncovers);
        EmitStation(S.flags);
    }
    // A stretch that runs past the road's end closes at the last station.
    if ((S.flags & _rmIntersection) || (S.changes & ChangeBit(_EndIntersection)))
        road.OfferOneRoadSectionEnd(road.ModelCount(), length);

    if (road.ModelCount() < 2) {
        // No section lies along the road (only a bridge, say): nothing to stand on.
        road.LeaveOut("it has fewer than two stations");
        return;
    }
    road.BuildFootprint();
    road.MarkLaneChanges();
    road.BuildLaneRecords();
    road.BuildLanes();
}

float RoadModelBuilder::StepAngle(const TPoint2D& p, const TPoint2D& c, double distance) const {
    TPoint2D d;
    if (std::fabs(p.x - c.x) < 1e-5 && std::fabs(p.y - c.y) < 1e-5)
        d = VectorNormalise2D(VectorSubtract2D(p, road.PlanPointAtDistance(distance + 0.1)));
    else
        d = VectorNormalise2D(VectorSubtract2D(p, c));
    float a = static_cast<float>(FastArcCos(d.x));
    if (d.y < 0) a = -a;
    return a;
}

float RoadModelBuilder::HeadingOf(float before, float a) {
    if ((before < 1e-5f && a > -1e-5f) || (a < 1e-5f && before > -1e-5f))
        return static_cast<float>(a + std::numbers::pi);
    return static_cast<float>((double(before) + a) / 2 + std::numbers::pi);
}

void RoadModelBuilder::UpdateHeading() {
    const float a = StepAngle(P, S.centre, S.distance);
    S.heading = HeadingOf(Pa, a);
    Pa = a;
    placed_ = true;
}

const TPoint2D& RoadModelBuilder::CentreOf(int64_t step) {
    StepPlace& place = StepAt(step);
    ZV_ASSERT(place.step == step, "a step's centre asked of after the walk left it");
    if (!place.centreKnown) {
        place.centre = road.PlanPointAtDistance(place.distance, walk_);
        place.centreKnown = true;
    }
    return place.centre;
}

float RoadModelBuilder::AngleOf(int64_t step) {
    StepPlace& place = StepAt(step);
    ZV_ASSERT(place.step == step, "a step's direction asked of after the walk left it");
    if (!place.angleKnown) {
        // Along the road, so that the walk need not go back.
        const TPoint2D& before = CentreOf(step - 1);
        place.angle = StepAngle(before, CentreOf(step), place.distance);
        place.angleKnown = true;
    }
    return place.angle;
}

void RoadModelBuilder::Place() {
    if (placed_) return;
    const float before = AngleOf(step_ - 1), a = AngleOf(step_);
    S.centre = CentreOf(step_);
    S.heading = HeadingOf(before, a);
    placed_ = true;
}

void RoadModelBuilder::AdvancePosition() {
    P = S.centre;
    S.centre = road.PlanPointAtDistance(S.distance, walk_);
}

void RoadModelBuilder::PlaceProfile(const SectionSummaryType& summary, double elevation,
                                    GLPointArray& points) const {
    const size_t n = summary.points.size() - 1;
    points.assign(n + 2, ZvPointType{});
    for (size_t i = 1; i <= n; ++i)
        points[i] = PlaceProfilePoint(summary.points[i].x, summary.points[i].y, elevation);
}

inline void RoadModelBuilder::ChargeStation() {
    // The walk's stations are paid for as they are kept (at the widest profile seen so far); their
    // lanes once the walk is done, by BuildLaneRecords. Nothing changes a section while a road is
    // walked, and step after step is on the same one.
    const SectionClass& s = *S.section;
    if (&s != chargedSection_) {
        const int64_t points =
            int64_t(std::max({s.points.size(), s.bridgePoints.size(), s.tunnelPoints.size()})) + 2;
        widestStation = std::max(widestStation, points * RoadClass::StationPointBytes);
        chargedSection_ = &s;
    }
    if (int64_t(road.models.size()) > heldStations) HoldStations();
}

void RoadModelBuilder::HoldStations() {
    const int64_t stations = int64_t(road.models.size());
    heldStations = stations + 1 + stations / 8;
    road.modelMemory.Set(heldStations * widestStation,
                         road_model_build::Quoted(road) + ": " + std::to_string(heldStations) + " stations");
}

const SectionSummaryType* RoadModelBuilder::BeginStation(RoadModelType& M, RoadModelFlagsType flags,
                                                         double elevation, const SectionSummaryType*& bridge,
                                                         const SectionSummaryType*& tunnel) {
    // The station's own summary may move with it (a tunnel portal inserted before it): the walk reads
    // a copy, or the section's facts when the station is unblended.
    const SectionSummaryType* summary = &summary_;
    bridge = &bridge_;
    tunnel = &tunnel_;
    M.distance = S.distance;
    M.section = S.section;
    M.flags = flags;
    if (flags & (_rmTransition | _rmDoubleSection)) {
        M.roofHeight = elevation + FactsOf(*S.section).tunnelHeight;
        TransitionBlendPair(flags, M.leftBlend, M.rightBlend);
        BlendedSections(flags, M.fromSection, M.toSection);
        ZV_ASSERT(M.fromSection && M.toSection, "a transition between sections that are missing");
        const SectionClass &from = *M.fromSection, &to = *M.toSection;
        BlendProfiles(M.leftBlend, M.rightBlend, from.points, to.points, M.summary);
        BlendProfiles(M.leftBlend, M.rightBlend, from.bridgePoints, to.bridgePoints, bridge_);
        BlendProfiles(M.leftBlend, M.rightBlend, from.tunnelPoints, to.tunnelPoints, tunnel_);
        if ((flags & _rmTransition) && to.PointCount() > from.PointCount()) M.section = M.toSection;
        summary_ = M.summary;
    } else {
        const SectionFacts& facts = FactsOf(*S.section);
        M.roofHeight = elevation + facts.tunnelHeight;
        M.leftBlend = M.rightBlend = NeutralBlend;
        M.summary = facts.road;
        summary = &facts.road;
        bridge = &facts.bridge;
        tunnel = &facts.tunnel;
    }
    ZV_ASSERT(summary->points.size() - 1 >= 1, "a section without a road profile");
    return summary;
}

bool RoadModelBuilder::CertainlyDropped() const {
    // A station in an intersection is dropped unless the spacing keeps it; it adds no terrain crossing
    // and grows no slope, and nothing is made of it once dropped. (A tunnel portal is made of a dropped
    // station only when a station at the same distance covers the tunnel after it: never after the
    // plain station of a step.) Bridges grow slopes.
    const RoadModelFlagsType f = S.flags;
    if (!S.section || !(f & _rmIntersection) || (f & _rmBridge) || ((f & _rmTunnel) && (f & _rmTunnelCovers)))
        return false;
    return (r + 1) % road_model_build::Spacing(S, f, R) != 1;
}

const RoadModelBuilder::OuterProbe* RoadModelBuilder::ProbeStation(RoadModelFlagsType flags) {
    ChargeStation();
    if (!(flags & (_rmTransition | _rmDoubleSection))) {
        // An unblended station's profile is its section's: read in place, not copied into a station.
        const SectionSummaryType& summary = FactsOf(*S.section).road;
        ZV_ASSERT(summary.points.size() - 1 >= 1, "a section without a road profile");
        if (!TerrainToProbe()) return nullptr;
        Place();
        return ProbeSides(flags, NeutralBlend, NeutralBlend, summary, Elevation(S.distance));
    }
    const double elevation = Elevation(S.distance);
    const SectionSummaryType *bridge, *tunnel;
    const SectionSummaryType* summary = BeginStation(passing_, flags, elevation, bridge, tunnel);
    if (!TerrainToProbe()) return nullptr;
    Place();
    return ProbeSides(flags, passing_.leftBlend, passing_.rightBlend, *summary, elevation);
}

const RoadModelBuilder::OuterProbe* RoadModelBuilder::ProbeSides(RoadModelFlagsType flags,
                                                                 const BlendType& leftBlend,
                                                                 const BlendType& rightBlend,
                                                                 const SectionSummaryType& summary,
                                                                 double elevation) {
    for (const bool left : {true, false}) {
        OuterProbe& p = probes_[left ? 0 : 1];
        p = OuterProbe{};
        p.met = ProbeOuterPoint(flags, left ? leftBlend : rightBlend, left, summary, elevation, p.edge,
                                p.triangle, p.hit);
    }
    return probes_;
}

void RoadModelBuilder::PassStation(RoadModelFlagsType flags) {
    const OuterProbe* sides = ProbeStation(flags);
    if (!sides) return;
    for (const bool left : {true, false}) {
        if (!sides[left ? 0 : 1].met) continue;
        ZV_ASSERT(!S.covered, "an intersection inside a covered tunnel");
        (left ? S.leftPolygon : S.rightPolygon) = sides[left ? 0 : 1].triangle;
    }
}

bool RoadModelBuilder::PlainStationDropped() {
    using namespace road_model_build;
    // Where the spacing does not keep the plain station of this step, where its outer points meet the
    // ground decides, and its probes tell that without the station; not so where berms move the points
    // after the probe, or where the station ends a covered tunnel. Its drop takes back the crossing
    // points it added, as every drop does; a dropped plain station is never a tunnel's portal.
    const RoadModelFlagsType f = S.flags;
    if (!S.section || S.covered || road.ModelCount() < 1 ||
        (f & (_rmIntersection | _rmBridge | _rmTunnel | _rmTransition | _rmDoubleSection)) ||
        S.section->useBermCutting || S.section->useBermBanking || (r + 1) % Spacing(S, f, R) == 1)
        return false;
    const OuterProbe* sides = ProbeStation(f);
    // Without ground neither side meets any, and an edge point that meets nothing is level with itself.
    if (!sides) return SameStationShape(S.leftPolygon, S.rightPolygon, 2, 2, road.models.back());
    const auto slopeClass = [](const OuterProbe& p) {
        return SlopeClass((p.met ? p.hit : p.edge).y, p.edge.y);
    };
    PolygonClass* const left = sides[0].met ? sides[0].triangle : S.leftPolygon;
    PolygonClass* const right = sides[1].met ? sides[1].triangle : S.rightPolygon;
    if (!SameStationShape(left, right, slopeClass(sides[0]), slopeClass(sides[1]), road.models.back()))
        return false;
    // The crossing points the station would add, its drop would take back at once: none are added.
    for (const bool l : {true, false}) {
        const OuterProbe& p = sides[l ? 0 : 1];
        if (!p.met) continue;
        ZV_ASSERT(TerrainPolygonAtPoint(S.centre), "the road's centre lies over no terrain");
        (l ? S.leftPolygon : S.rightPolygon) = p.triangle;
    }
    return true;
}

void RoadModelBuilder::EmitStation(RoadModelFlagsType flags) {
    if (!S.section) return;
    ++stationEdits_;
    Place();
    RoadModelArrayType& models = road.models;
    ChargeStation();
    const double elevation = Elevation(S.distance);
    size_t m = models.size();
    // A station starts afresh, in the arrays a dropped station leaves behind.
    RoadModelType& fresh = models.emplace_back();
    for (GLPointArray RoadModelType::*array :
         {&RoadModelType::points, &RoadModelType::bridgePoints, &RoadModelType::tunnelPoints,
          &RoadModelType::leftSlope, &RoadModelType::rightSlope}) {
        (spare_->*array).clear();
        (fresh.*array).swap(spare_->*array);
    }
    spare_->summary.points.clear();
    fresh.summary.points.swap(spare_->summary.points);
    const SectionSummaryType *bridge, *tunnel;
    const SectionSummaryType* summary = BeginStation(models[m], flags, elevation, bridge, tunnel);
    const size_t n = summary->points.size() - 1;
    models[m].points.assign(n + 2, ZvPointType{});
    outlineMark_ = road.terrainCrossings.Marked();
    FindOuterPoint(m, true, *summary, elevation);
    for (size_t i = 1; i <= n; ++i)
        models[m].points[i] = PlaceProfilePoint(summary->points[i].x, summary->points[i].y, elevation);
    FindOuterPoint(m, false, *summary, elevation);

    RoadModelType& M = models[m];
    PlaceProfile(*bridge, elevation, M.bridgePoints);
    PlaceProfile(*tunnel, elevation, M.tunnelPoints);
    M.carriageways[1].pointIndex = summary->firstCarriageway;
    M.carriageways[2].pointIndex = summary->lastCarriageway;

    // Last: the facts asked of here may take the place of those the station's points came from.
    const SectionFacts& own = FactsOf(*S.section);
    M.leftLaneCount = own.leftLanes;
    M.rightLaneCount = own.rightLanes;
    if ((flags & _rmTransition) && S.nextSection) {
        const SectionFacts& next = FactsOf(*S.nextSection);
        const int32_t left = next.leftLanes, right = next.rightLanes;
        if (M.leftLaneCount != left) M.leftLaneCount = BlendValues(M.leftBlend, false, M.leftLaneCount, left);
        if (M.rightLaneCount != right)
            M.rightLaneCount = BlendValues(M.rightBlend, false, M.rightLaneCount, right);
    } else if ((flags & _rmDoubleSection) && S.doubleSection.sectionA) {
        const SectionFacts& a = FactsOf(*S.doubleSection.sectionA);
        M.leftLaneCount = a.leftLanes;
        M.rightLaneCount = a.rightLanes;
    }
    if (!(flags & (_rmTunnel | _rmIntersection))) BuildSlopes(M);
}

double RoadModelBuilder::Elevation(double distance) {
    if (!heights_) heights_.emplace(*road.verticalCurve);
    return heights_->ElevationAt(distance);
}

const SectionFacts& RoadModelBuilder::FactsOfAnother(const SectionClass& section) {
    for (SectionFacts& facts : facts_)
        if (facts.section == &section) return *(lastFacts_ = &facts);
    SectionFacts& facts = facts_[nextFacts_];
    lastFacts_ = &facts;
    nextFacts_ = (nextFacts_ + 1) % int32_t(std::size(facts_));
    facts.section = &section;
    ProfileSummary(section.points, facts.road);
    ProfileSummary(section.bridgePoints, facts.bridge);
    ProfileSummary(section.tunnelPoints, facts.tunnel);
    facts.tunnelHeight = section.TunnelHeight();
    facts.leftLanes = section.LeftLaneCount();
    facts.rightLanes = section.RightLaneCount();
    return facts;
}

void RoadModelBuilder::DropLastStation(RoadModelFlagsType flags) {
    RoadModelArrayType& models = road.models;
    if ((flags & _rmTunnel) && (models.back().flags & _rmTunnelCovers)) return;
    ++stationEdits_;
    // The station becomes the dropped one; the one dropped before lends its storage to the next station.
    std::swap(dropped_, spare_);
    *dropped_ = std::move(models.back());
    // Its points in the outlines go with it. It has none on a bridge, in an intersection or under cover,
    // nor on a side where it met no ground: taking a point there would take a kept station's.
    road.terrainCrossings.RemoveLastPoints(outlineMark_);
    models.pop_back();
}

bool RoadModelBuilder::SameStationShape(const RoadModelType& m, const RoadModelType& q) const {
    using road_model_build::SlopeClass;
    const size_t n = m.points.size() - 2;
    return SameStationShape(S.leftPolygon, S.rightPolygon, SlopeClass(m.points[0].y, m.points[1].y),
                            SlopeClass(m.points[n + 1].y, m.points[n].y), q);
}

bool RoadModelBuilder::SameStationShape(const PolygonClass* left, const PolygonClass* right,
                                        int32_t leftClass, int32_t rightClass, const RoadModelType& q) const {
    using namespace road_model_build;
    if (S.keptLeftPolygon != left || S.keptRightPolygon != right) return false;
    // Each station's own outer points: a section change may give the two different point counts.
    // A level side goes with any; the other station's side is looked at only when it matters.
    const size_t n = q.points.size() - 2;
    return (leftClass == 2 || Compatible(leftClass, SlopeClass(q.points[0].y, q.points[1].y))) &&
           (rightClass == 2 || Compatible(rightClass, SlopeClass(q.points[n + 1].y, q.points[n].y)));
}
