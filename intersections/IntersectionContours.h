#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "alignment/curves/PiecewiseBezierCurve.h"
#include "foundation/objectmodel/DBObjectArray.h"
#include "intersections/IntersectionRoads.h"

class IntersectionMakeLogClass;

// A curve bounding an intersection's surface, with the kerb heights at its two ends.
class IntersectionContourClass : public PiecewiseBezierCurveClass {
    ZV_DECLARE_CLASS(IntersectionContourClass)
public:
    explicit IntersectionContourClass(TObject* owner);

    float StartHeight = 0;
    bool StartHeightSet = false;
    float EndHeight = 0;
    bool EndHeightSet = false;

    void SetStartHeight(float value);
    void SetEndHeight(float value);
    bool HeightsSet() const { return StartHeightSet && EndHeightSet; }

    void UpdateBounds() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};

class IntersectionGroundContourClass : public IntersectionContourClass {
    ZV_DECLARE_CLASS(IntersectionGroundContourClass)
public:
    using IntersectionContourClass::IntersectionContourClass;
};

class IntersectionSidewalkContourClass : public IntersectionContourClass {
    ZV_DECLARE_CLASS(IntersectionSidewalkContourClass)
public:
    using IntersectionContourClass::IntersectionContourClass;
};

class IntersectionCarriagewayContourClass : public IntersectionContourClass {
    ZV_DECLARE_CLASS(IntersectionCarriagewayContourClass)
public:
    using IntersectionContourClass::IntersectionContourClass;
};

class IntersectionMedianContourClass : public IntersectionContourClass {
    ZV_DECLARE_CLASS(IntersectionMedianContourClass)
public:
    using IntersectionContourClass::IntersectionContourClass;
    // One curve through the control points of all the contours, its out-and-back arms and repeated
    // vertices removed.
    static std::unique_ptr<PiecewiseBezierCurveClass>
    CreateCombined(TObject* owner, uint8_t flavour, const class IntersectionContoursClass& contours);
};

// The 1-based contours of one level.
class IntersectionContoursClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(IntersectionContoursClass)
public:
    explicit IntersectionContoursClass(TObject* owner);
    IntersectionContoursClass(TObject* owner, ClassRef elementClass);
    ClassRef ElementClass() const override { return &IntersectionContourClass::Class; }

    IntersectionContourClass* Item(int32_t i) const;
    void SetItem(int32_t i, IntersectionContourClass* contour) { DBObjectArrayClass::SetItem(i, contour); }
};

// How one contour of a level starts and ends; every level must agree.
struct IntersectionTestInfoType {
    int32_t StartPart = 0;
    uint8_t StartSide = 0;
    bool StartForwards = false;
    int32_t EndPart = 0;
    uint8_t EndSide = 0;
    bool EndForwards = false;
    bool operator==(const IntersectionTestInfoType&) const = default;
};
// 1-based.
using IntersectionTestInfoArray = std::vector<IntersectionTestInfoType>;

// Removes repeated vertices and out-and-back arms from a closed list of control points.
void SimplifyControlpoints(BezierControlpointsClass& points);

// The point of a road part's road at a distance, on a side (0 left, 1 median, 2 right) and a level
// (0 median, 1 carriageway, 2 sidewalk, 3 ground).
ZvPointType EdgePointAt(const IntersectionRoadClass& part, uint8_t side, int level, double distance);
// The crossing of segment a - 1..a of A with segment b - 1..b of B.
std::optional<IntersectionPointType> SegmentCrossing(const TIntersectionPointsForOneCurve& A, size_t a,
                                                     const TIntersectionPointsForOneCurve& B, size_t b);
// The distance along A of the first crossing of A and B.
std::optional<double> FirstCrossing(const TIntersectionPointsForOneCurve& A,
                                    const TIntersectionPointsForOneCurve& B);
// Traces one level of contours into the list.
void TraceContours(IntersectionRoadsClass& parts, IntersectionPointsListsType& lists,
                   IntersectionContoursClass& contours, IntersectionMakeLogClass* log, int32_t extent,
                   bool startAtSecond, int level, IntersectionTestInfoArray& info);
