#pragma once
// One model build of a road: the walk along it and the steps that make each station.
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "alignment/curves/VerticalCurve.h"
#include "roads/RoadClass.h"

class IZvProgress;

// Pairs of indices (into the larger profile, into the smaller one), one per blended point.
using CorrespondingIndicesArrayType = std::vector<std::pair<int32_t, int32_t>>;

// The (x, height) of every profile point and the first and last carriageway among points 1..n - 1.
void ProfileSummary(const SectionBitArrayType& profile, SectionSummaryType& summary);
// Blends two profiles of any point counts (with the same number of carriageways) by a blend pair.
void BlendProfiles(const BlendType& left, const BlendType& right, const SectionBitArrayType& from,
                   const SectionBitArrayType& to, SectionSummaryType& out);

// tan of a slope angle in degrees, capped just short of 90. Every station asks it of the same few
// angles, so the last two answers are kept.
class SlopeTangents {
public:
    double operator()(double degrees);

private:
    bool held_[2] = {false, false};
    uint64_t keys_[2] = {0, 0};
    double values_[2] = {0, 0};
    int next_ = 0;
};

// What every unblended station of one section takes of it: the walk asks it of the same section
// thousands of times, and nothing changes a section while a road is walked.
struct SectionFacts {
    const SectionClass* section = nullptr;
    SectionSummaryType road, bridge, tunnel;
    double tunnelHeight = 0;
    int32_t leftLanes = 0, rightLanes = 0;
};

class RoadModelBuilder {
public:
    explicit RoadModelBuilder(RoadClass& road) : road(road) {}
    // It points into itself.
    RoadModelBuilder(const RoadModelBuilder&) = delete;
    void Run(IZvProgress* progress, int32_t roadIndex, int32_t roadCount);

    RoadClass& road;
    RoadConstructionStatusType S;
    ChangesType changes;
    // The centre one step back and the direction angle there.
    TPoint2D P;
    float Pa = 0;
    // Steps since the last kept station, and the curve radius of this step (0 on straights).
    int32_t r = 0;
    double R = 0;
    // What the walk holds of the scene's memory budget: room for heldStations stations of
    // widestStation bytes.
    int64_t heldStations = 0;
    int64_t widestStation = 0;
    // The section whose profiles widestStation has seen last.
    const SectionClass* chargedSection_ = nullptr;

    void UpdateHeading();
    void AdvancePosition();
    // Makes S.centre and S.heading those of the step the walk has reached: worked out only for the
    // steps that make or probe a station, each step's centre and direction at most once. (P and Pa
    // serve the eager UpdateHeading alone.)
    void Place();
    void EmitStation(RoadModelFlagsType flags);
    // Whether the plain station of this step is dropped whatever its shape, and the work of such a
    // station that outlives it: its budget charge and the ground it finds beside it.
    bool CertainlyDropped() const;
    void PassStation(RoadModelFlagsType flags);
    // Whether the plain station of this step would be made only to be dropped; if so, what outlives it
    // is done instead.
    bool PlainStationDropped();
    void DropLastStation(RoadModelFlagsType flags);
    bool SameStationShape(const RoadModelType& m, const RoadModelType& q) const;
    // The same for a station that meets the ground in these polygons with these slope classes.
    bool SameStationShape(const PolygonClass* left, const PolygonClass* right, int32_t leftClass,
                          int32_t rightClass, const RoadModelType& q) const;

    // Transitions and double sections (blends of the station being emitted).
    void TransitionBlendPair(RoadModelFlagsType flags, BlendType& left, BlendType& right) const;
    // The two sections a station in a transition or double section blends, per its flags.
    void BlendedSections(RoadModelFlagsType flags, SectionClass*& from, SectionClass*& to) const;

    // Slopes and terrain crossings of station m (an index: a tunnel portal may be inserted before it).
    void FindOuterPoint(size_t& m, bool left, const SectionSummaryType& summary, double elevation);
    void BuildSlopes(RoadModelType& m);

private:
    // A profile point placed at the station: the centre plus (0, x) turned by the heading.
    ZvPointType PlaceProfilePoint(double x, double height, double elevation) const;
    // v turned by the heading, bit for bit as Rotate2DValue.
    TPoint2D Turned(const TPoint2D& v) const;
    void PlaceProfile(const SectionSummaryType& summary, double elevation, GLPointArray& points) const;
    // The scene budget's charge for a station about to be made.
    void ChargeStation();
    // Its budget hold grown to room for more stations than the road has.
    void HoldStations();
    // A station's distance, section, flags, roof, blends and profile summary; bridge and tunnel are
    // set to its bridge and tunnel profiles. Returns its profile as the walk reads it.
    const SectionSummaryType* BeginStation(RoadModelType& M, RoadModelFlagsType flags, double elevation,
                                           const SectionSummaryType*& bridge,
                                           const SectionSummaryType*& tunnel);
    // Both outer points of the station of this step, probed as its make probes them, and its charge.
    struct OuterProbe {
        ZvPointType edge, hit;
        PolygonClass* triangle = nullptr;
        bool met = false;
    };
    // Null where there is no ground to meet: every probe misses.
    const OuterProbe* ProbeStation(RoadModelFlagsType flags);
    const OuterProbe* ProbeSides(RoadModelFlagsType flags, const BlendType& leftBlend,
                                 const BlendType& rightBlend, const SectionSummaryType& summary,
                                 double elevation);
    OuterProbe probes_[2];
    // Where the slope from a station's outer edge on one side meets the ground: e the edge point;
    // false when no ground lies there.
    bool ProbeOuterPoint(RoadModelFlagsType flags, const BlendType& blend, bool left,
                         const SectionSummaryType& summary, double elevation, ZvPointType& e,
                         PolygonClass*& triangle, ZvPointType& hit);
    // The road's height at the station: its vertical curve stays as it is through the walk.
    double Elevation(double distance);
    // The facts of a section, from the few sections last asked of. Step after step asks of the same one.
    const SectionFacts& FactsOf(const SectionClass& section) {
        return lastFacts_->section == &section ? *lastFacts_ : FactsOfAnother(section);
    }
    const SectionFacts& FactsOfAnother(const SectionClass& section);
    void TunnelCover(size_t& m, bool left, const ZvPointType& hit, PolygonClass* triangle);
    void BuildSideSlope(RoadModelType& m, bool left);

    // The direction angle of the step from centre p to centre c; where the two coincide, toward the
    // centre 0.1 m past distance.
    float StepAngle(const TPoint2D& p, const TPoint2D& c, double distance) const;
    // The heading at a step whose direction angle is a, after a step at angle before.
    static float HeadingOf(float before, float a);
    // The walk's last steps, by step number modulo 4: a heading needs the centres of its step and the
    // two before.
    struct StepPlace {
        int64_t step = -4;
        double distance = 0;
        TPoint2D centre{};
        float angle = 0;
        bool centreKnown = false, angleKnown = false;
    };
    StepPlace steps_[4];
    // Counts the stations made and dropped: the road's width is measured again after either.
    int64_t stationEdits_ = 0;
    int64_t step_ = 0;
    bool placed_ = true;
    StepPlace& StepAt(int64_t step) { return steps_[size_t(step & 3)]; }
    const TPoint2D& CentreOf(int64_t step);
    float AngleOf(int64_t step);

    // cos and sin of the heading they were taken of: a station places all its points at one heading.
    mutable uint64_t turnedBy_ = ~uint64_t(0);
    mutable double turnCos_ = 0, turnSin_ = 0;
    SlopeTangents slopeTan_;
    // The walk makes a station every 0.1 m and drops most. The last station dropped is held whole (a
    // tunnel portal is made of it); the one dropped before it lends its arrays' storage to the next
    // station. The two trade places by pointer: a move of the whole record costs more than the rest
    // of a drop. The profiles of the station being made keep their storage too.
    RoadModelType stations_[2];
    RoadModelType* dropped_ = &stations_[0];
    RoadModelType* spare_ = &stations_[1];
    SectionSummaryType summary_, bridge_, tunnel_;
    // The outlines as the last station made began to add to them.
    TerrainCrossingsType::Mark outlineMark_;
    // A station asks of up to three sections (its own, the next, a double section's).
    SectionFacts facts_[4];
    int32_t nextFacts_ = 0;
    SectionFacts* lastFacts_ = &facts_[0];
    // The station passed, for its blends and profile.
    RoadModelType passing_;
    // Where the walk has got to along the road's alignment.
    PathPlanWalk walk_;
    // Read at the first station.
    std::optional<VerticalCurveReader> heights_;
};

// Inline: every station places dozens of points, millions for a large network.
inline TPoint2D RoadModelBuilder::Turned(const TPoint2D& v) const {
    // Bit for bit as Rotate2DValue: the same cos and sin, the same sums.
    const uint64_t heading = std::bit_cast<uint32_t>(S.heading);
    if (heading != turnedBy_) {
        const double angle = S.heading;
        turnCos_ = std::cos(angle);
        turnSin_ = std::sin(angle);
        turnedBy_ = heading;
    }
    return TPoint2D{v.x * turnCos_ - v.y * turnSin_, v.x * turnSin_ + v.y * turnCos_};
}

inline ZvPointType RoadModelBuilder::PlaceProfilePoint(double x, double height, double elevation) const {
    const TPoint2D offset = Turned(TPoint2D{0, x});
    return ZvPointType{static_cast<float>(S.centre.x + offset.x), static_cast<float>(elevation + height),
                       static_cast<float>(S.centre.y + offset.y), 0};
}
