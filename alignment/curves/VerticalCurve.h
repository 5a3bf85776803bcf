#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/objectmodel/ZvPoint.h"

// A vertical intersection point of a profile: x the stationing, y the height.
class VCTurningPointClass : public DBObjectClass {
    ZV_DECLARE_CLASS(VCTurningPointClass)
public:
    explicit VCTurningPointClass(TObject* owner);

    TPoint2D point;
    double R = 0;
    int32_t index = 0;
    int32_t totalNumber = 0;
    double leftSlope = 0, rightSlope = 0;
    double leftL = 0, rightL = 0;
    uint8_t locked = 0;

    bool IsEnd() const { return index == 1 || index == totalNumber; }
    TPoint2D CurveStart() const;
    TPoint2D CurveEnd() const;
    double ParabolaA() const;
    double ParabolaB() const;
    double ParabolaC() const;
    double HeightAt(double d) const;

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
};

class TurningPointListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(TurningPointListClass)
public:
    TurningPointListClass();
    VCTurningPointClass* Items(int32_t i) const;
};

// Height along the line through p and q at stationing d.
double VerticalCurveGradeBetween(const TPoint2D& p, const TPoint2D& q, double d);

// The profile of a path: straight grades between VIPs, rounded by parabolas.
class VerticalCurveClass : public DBObjectClass {
    ZV_DECLARE_CLASS(VerticalCurveClass)
public:
    static constexpr size_t MaxNameLength = 20;
    explicit VerticalCurveClass(TObject* owner);

    std::string name;
    TurningPointListClass VIPs;

    void InitTwoPoints(double length, double startHeight, double endHeight);
    int32_t PointCount() const { return VIPs.Count(); }
    VCTurningPointClass* Points(int32_t i) const { return VIPs.Items(i); }
    double ElevationAt(double d) const;
    void GetElevation(double& height, double d) const { height = ElevationAt(d); }

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
};

// The heights of a curve that stays as it is while many are asked of it (a road's model walk): the
// corners of its points are read once. A curve of more points than it holds is asked itself.
class VerticalCurveReader {
public:
    explicit VerticalCurveReader(const VerticalCurveClass& curve);
    // As the curve's own ElevationAt.
    double ElevationAt(double d) const;

    struct Corner {
        TPoint2D point, start, end;
        const VCTurningPointClass* vip = nullptr;
    };
    static constexpr int32_t Capacity = 16;

private:
    const VerticalCurveClass& curve_;
    // 0 when the curve is asked itself.
    int32_t count_ = 0;
    std::array<Corner, Capacity + 1> corners_{};
};
