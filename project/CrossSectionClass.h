#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "alignment/curves/CurveBasics.h"
#include "foundation/objectmodel/ObjectList.h"

// A straight line of two points that marks where a cross-section of the scene is taken. It is read, drawn
// in plan and deleted, never moved point by point.
class CrossSectionClass : public CurveBasicsClass {
    ZV_DECLARE_CLASS(CrossSectionClass)
public:
    using CurveBasicsClass::CurveBasicsClass;
    int32_t numberOfPoints = 0;
    // Places 1 and 2; place 0 unused.
    std::array<ZvPointType, 3> points{ZvPointType{0, 0, 0, 1}, ZvPointType{0, 0, 0, 1},
                                      ZvPointType{0, 0, 0, 1}};
    std::array<bool, 3> locked{};

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    int32_t VertexCount() override { return numberOfPoints; }
    ZvPointType GetVertex(int32_t i) override;
    bool GetVertexLocked(int32_t i) override;
    void SetVertexLocked(int32_t i, bool flag) override;
    void DeleteVertex(int32_t i) override;
    double VertexDistance(int32_t i) override;
    double NearestDistance(const TPoint2D& point) override;
    ZvPointType GetPointAt(double distance) override;
    ZvPointType GetDirectionAt(double distance) override;
    double CurvatureAt(double) override { return 0; }
    double CurvatureRateAt(double) override { return 0; }
    void Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t,
                const ReadonlyCurveSelectableClass* selection) override;
    int32_t Draw3D(TZvOpenGL&, int32_t nextPickName) override { return nextPickName; }
    void QuickDrawWithNudgedVertex(TZvPaintBox* canvas, int32_t mode, const TPoint2D& position,
                                   int32_t vertex) override;
    // The line and its two markers; highlighted is the vertex drawn in red (0 for none).
    void DrawPlan(TZvPaintBox& box, int32_t highlighted);

    static constexpr int32_t VertexClickList = 4;
    static constexpr int32_t LineClickList = 64;
};

class CrossSectionListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(CrossSectionListClass)
public:
    explicit CrossSectionListClass(bool ownsObjects);
    // Item i; another class in the list is an invalid cast.
    CrossSectionClass* Items(int32_t i) const;
};
