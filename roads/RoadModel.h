#pragma once
// The station records of a road model and the working state of one model build.
#include <array>
#include <cstdint>
#include <vector>

#include "alignment/sections/Section.h"
#include "foundation/helpers/BlenderUtils.h"
#include "foundation/objectmodel/ZvPoint.h"

class RoadClass;
class RoadLaneCurveClass;
class PolygonClass;

using GLPointArray = std::vector<ZvPointType>;

// What lies at a station; bit k is member k of the flag enumeration.
using RoadModelFlagsType = uint32_t;
constexpr RoadModelFlagsType _rmBridge = 1u << 0;
constexpr RoadModelFlagsType _rmTunnel = 1u << 1;
constexpr RoadModelFlagsType _rmSectionStart = 1u << 2;
constexpr RoadModelFlagsType _rmTransition = 1u << 3;
constexpr RoadModelFlagsType _rmInCurve = 1u << 4;
constexpr RoadModelFlagsType _rmTunnelExposed = 1u << 5;
constexpr RoadModelFlagsType _rmTunnelCovers = 1u << 6;
constexpr RoadModelFlagsType _rmTunnelUncovers = 1u << 7;
constexpr RoadModelFlagsType _rmRunStart = 1u << 8;
constexpr RoadModelFlagsType _rmRunEnd = 1u << 9;
constexpr RoadModelFlagsType _rmIntersection = 1u << 10;
constexpr RoadModelFlagsType _rmLeftLanesBegin = 1u << 11;
constexpr RoadModelFlagsType _rmLeftLanesEnd = 1u << 12;
constexpr RoadModelFlagsType _rmRightLanesBegin = 1u << 13;
constexpr RoadModelFlagsType _rmRightLanesEnd = 1u << 14;
constexpr RoadModelFlagsType _rmRampJoinsLeft = 1u << 15;
constexpr RoadModelFlagsType _rmRampLeavesLeft = 1u << 16;
constexpr RoadModelFlagsType _rmRampJoinsRight = 1u << 17;
constexpr RoadModelFlagsType _rmRampLeavesRight = 1u << 18;
constexpr RoadModelFlagsType _rmSkewNegative = 1u << 19;
constexpr RoadModelFlagsType _rmSkewPositive = 1u << 20;
constexpr RoadModelFlagsType _rmSkewNegativeEdge = 1u << 21;
constexpr RoadModelFlagsType _rmSkewPositiveEdge = 1u << 22;
constexpr RoadModelFlagsType _rmSkewedBridgeStart = 1u << 23;
constexpr RoadModelFlagsType _rmSkewStartDone = 1u << 24;
constexpr RoadModelFlagsType _rmSkewEndBegins = 1u << 25;
constexpr RoadModelFlagsType _rmBridgeEnd = 1u << 26;
constexpr RoadModelFlagsType _rmMergeRight = 1u << 27;
constexpr RoadModelFlagsType _rmDoubleSection = 1u << 28;
// Bits 21 to 26 mark the one station where their change happens.
constexpr RoadModelFlagsType RoadModelOneShotFlags = 0x7E00000;

// One lane of a carriageway at a station.
struct CarriagewayLaneInfoType {
    // Lane centre from the carriageway's inner edge.
    float offset = 0;
    RoadLaneCurveClass* laneCurve = nullptr; // not owned
    int32_t curvePointIndex = 0;
};
// 1-based; element 0 stays empty.
using CarriagewayLaneInfoArray = std::vector<CarriagewayLaneInfoType>;

struct CarriagewayDetailsType {
    // Index into summary and points: the first carriageway point (left), the last (right).
    int32_t pointIndex = 0;
    CarriagewayLaneInfoArray lanes;
};

// One station of the road model. Section references are not owned.
struct RoadModelType {
    SectionClass* section = nullptr;
    RoadModelFlagsType flags = 0;
    double distance = 0;
    double leftLaneCount = 0;
    double rightLaneCount = 0;
    // Elements 1..n the profile points, 0 and n + 1 where the slopes meet the ground.
    GLPointArray points;
    GLPointArray bridgePoints;
    GLPointArray tunnelPoints;
    double roofHeight = 0;
    RoadClass* joiningRamp = nullptr;
    RoadClass* leavingRamp = nullptr;
    GLPointArray leftSlope;
    GLPointArray rightSlope;
    SectionClass* fromSection = nullptr;
    SectionClass* toSection = nullptr;
    SectionSummaryType summary;
    // 1 the left carriageway, 2 the right one; element 0 unused.
    std::array<CarriagewayDetailsType, 3> carriageways{};
    BlendType leftBlend;
    BlendType rightBlend;
    // Where another road's end joins here: whether its traffic enters against this road's direction,
    // for right-hand and for left-hand traffic.
    bool reversedJoinRightTraffic = false;
    bool reversedJoinLeftTraffic = false;
};
// 1-based; a built model has at least two stations, at 0 and at the road's length.
using RoadModelArrayType = std::vector<RoadModelType>;

// The blend record that leaves the first value unchanged.
constexpr BlendType NeutralBlend{0, 0, 0, 0, 1, 1};
// Stations closer than this along the road are one place for the lane curves.
inline constexpr double SameStationDistance = 0.01;

// The two stations that bracket a distance.
struct RoadmodelNeighboursType {
    int32_t index = 0;
    RoadModelType previous;
    RoadModelType next;
    float offset = 0;
    float gap = 0;
};

// Plan points (x, z in y), 1-based.
using PlanOutlineType = std::vector<TPoint2D>;

// Where the road's outer slopes meet the ground, as outlines for cutting the terrain.
struct TerrainCrossingsType {
    // Outlines 1..n, the same count on both sides; element 0 empty.
    std::vector<PlanOutlineType> left{PlanOutlineType(1)};
    std::vector<PlanOutlineType> right{PlanOutlineType(1)};
    int32_t current = 0;

    void Reset();
    void StartNewOutline();
    void AppendLeft(const TPoint2D& point);
    void AppendRight(const TPoint2D& point);
    void AppendPair(const TPoint2D& leftPoint, const TPoint2D& rightPoint);
    // The outline being extended and the sizes of its two sides.
    struct Mark {
        int32_t outline = 0;
        size_t left = 0, right = 0;
    };
    Mark Marked() const;
    // The last point of each side that has gained one since the mark.
    void RemoveLastPoints(const Mark& since);
};

enum ChangeKindType : uint8_t {
    _NoChange = 0,
    _NewSection = 1,
    _StartBridge = 2,
    _EndBridge = 3,
    _EndSkewAtBridgeStart = 4,
    _StartSkewAtBridgeEnd = 5,
    _StartTunnel = 6,
    _EndTunnel = 7,
    _StartIntersection = 8,
    _EndIntersection = 9,
    _StartTransition = 10,
    _StartDoubleSection = 11,
    _EndDoubleSection = 12,
    _StartMixedDoubleSection = 13,
    _EndMixedDoubleSection = 14,
};
// The kinds met at one station, kind k as bit k.
using ChangeKindSet = uint16_t;
constexpr ChangeKindSet SectionChangeKinds = 0x3802;
constexpr ChangeKindSet TransitionStartKinds = 0x4400;
constexpr ChangeKindSet DoubleSectionStartKinds = 0x2800;
constexpr ChangeKindSet ChangeBit(ChangeKindType kind) {
    return ChangeKindSet(1u << kind);
}

struct ChangeType {
    double distance = 0;
    ChangeKindType kind = _NoChange;
    SectionClass* section = nullptr;
    // Degrees at a bridge end; the signed skew width for the skew changes.
    double angle = 0;
    double bendDistance = 0;
    bool mergeRight = false;
    int32_t mergeInitialShape = 0;
    int32_t mergeFinalShape = 0;
};

struct ChangesType {
    // 1-based.
    std::vector<ChangeType> entries{ChangeType{}};
    int32_t current = 0;
    bool active = false;

    int32_t Count() const { return static_cast<int32_t>(entries.size()) - 1; }
};

// An extra section laid beside the road, with its two copies fanned out over the lead-in.
struct DoubleSectionStateType {
    float leadIn = 0;
    float offset = 0;
    SectionClass* baseSection = nullptr;
    // Owned by the road (its derived sections), freed when its model is rebuilt or it is destroyed.
    SectionClass* sectionA = nullptr;
    SectionClass* sectionB = nullptr;
    float leftEdge = 0;
    float leftSine = 0;
    float leftCosine = 1;
    float rightEdge = 0;
    float rightSine = 0;
    float rightCosine = 1;
};

// The working state of one model build.
struct RoadConstructionStatusType {
    double distance = 0;
    TPoint2D centre;
    float heading = 0;
    RoadModelFlagsType flags = 0;
    ChangeKindSet changes = 0;
    SectionClass* section = nullptr;
    float sectionStart = 0;
    SectionClass* nextSection = nullptr;
    float sectionEnd = 0;
    SectionClass* stagedSection = nullptr;
    float stagedStart = 0;
    SectionClass* stagedNextSection = nullptr;
    float stagedEnd = 0;
    float mergeInitialShape = 0;
    float mergeFinalShape = 0;
    DoubleSectionStateType doubleSection;
    DoubleSectionStateType stagedDoubleSection;
    bool covered = false;
    ZvPointType leftCrossing;
    PolygonClass* leftCrossingPolygon = nullptr;
    ZvPointType previousTunnelLeft;
    ZvPointType previousTunnelRight;
    PolygonClass* previousTunnelLeftPolygon = nullptr;
    PolygonClass* previousTunnelRightPolygon = nullptr;
    PolygonClass* leftPolygon = nullptr;
    PolygonClass* rightPolygon = nullptr;
    PolygonClass* keptLeftPolygon = nullptr;
    PolygonClass* keptRightPolygon = nullptr;
};
