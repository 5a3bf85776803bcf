#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "alignment/curves/CurveBasics.h"
#include "alignment/curves/PiecewiseBezierCurve.h"
#include "platform/Canvas.h"

class PiecewiseHermiteCurvePieceClass;

// A knot of a Hermite curve: position and tangent(s), linked to its neighbours through the pieces.
class PiecewiseHermiteCurveKnotClass : public DBObjectClass {
    ZV_DECLARE_CLASS(PiecewiseHermiteCurveKnotClass)
public:
    explicit PiecewiseHermiteCurveKnotClass(TObject* owner);
    ~PiecewiseHermiteCurveKnotClass() override;

    ZvPointType position{0, 0, 0, 0};
    bool locked = false;
    bool singleTangent = true;
    ZvPointType tangent{0, 0, 0, 0};
    ZvPointType exitTangent{0, 0, 0, 0};
    bool autoTangent = false;
    PiecewiseHermiteCurvePieceClass* upstream = nullptr;   // owned by the previous knot
    PiecewiseHermiteCurvePieceClass* downstream = nullptr; // owned by this knot
    TRect planRect;
    int32_t pickName = 0;

    PiecewiseHermiteCurveKnotClass* Previous() const;
    PiecewiseHermiteCurveKnotClass* Next() const;
    const ZvPointType& EntryTangent() const { return tangent; }
    const ZvPointType& ExitTangent() const { return singleTangent ? tangent : exitTangent; }

    virtual void SetPosition(const ZvPointType& p);
    virtual void SetTangent(const ZvPointType& t);
    virtual void SetEntryTangent(const ZvPointType& t);
    virtual void SetExitTangent(const ZvPointType& t);
    virtual void SetAutoTangent(bool flag);
    virtual void SetSingleTangent(bool flag);
    virtual void ComputeAutoTangent(const PiecewiseHermiteCurveKnotClass* nudgedKnot,
                                    const ZvPointType& nudgedPosition, ZvPointType& result) const;
    // Refreshes the tangents and pieces that depend on the position.
    void PositionMoved();
    // Applies the automatic tangent when this knot has one.
    void RefreshAutoTangent();

    // Makes the piece from this knot to next, owned by this knot.
    PiecewiseHermiteCurvePieceClass* LinkTo(PiecewiseHermiteCurveKnotClass* next, bool suspended,
                                            float spacing, float precision);
    // Frees the downstream piece and unlinks both ends.
    void DropDownstream();

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

    // The knot read as this one's downstream vertex, until a curve takes it over.
    std::unique_ptr<PiecewiseHermiteCurveKnotClass> readNext;

private:
    std::unique_ptr<PiecewiseHermiteCurvePieceClass> ownedDownstream_;
};

// One cubic Hermite piece between two knots, sampled at a fixed 3D spacing.
class PiecewiseHermiteCurvePieceClass {
public:
    PiecewiseHermiteCurvePieceClass(PiecewiseHermiteCurveKnotClass* start,
                                    PiecewiseHermiteCurveKnotClass* end, bool suspended, float spacing,
                                    float precision);
    virtual ~PiecewiseHermiteCurvePieceClass() = default;

    PiecewiseHermiteCurveKnotClass* startKnot;
    PiecewiseHermiteCurveKnotClass* endKnot;
    TDrawpoints drawpoints; // 0-based
    double length3D = 0;
    double planLength = 0;
    float spacing = 1.0f;
    float precision = 0.01f;
    bool updatesSuspended = false;
    bool needsResampling = false;

    // Most draw points one piece may take.
    static constexpr size_t MaxDrawpoints = 200000;

    virtual void Resample();
    virtual double Length3D();
    virtual double PlanLength();
    virtual ZvPointType Point(double t) const;
    virtual ZvPointType FirstDerivative(double t) const;
    virtual ZvPointType SecondDerivative(double t) const;
    virtual ZvPointType ThirdDerivative(double t) const;
    virtual ZvPointType PointAtDistance3D(double d);
    virtual ZvPointType PointAtPlanDistance(double d);
    virtual ZvPointType DirectionAtPlanDistance(double d);
    virtual ZvPointType CurvatureVectorAtPlanDistance(double d);
    virtual ZvPointType CurvatureRateVectorAtPlanDistance(double d);
    // Smallest plan distance from the point to a draw point, and that draw point's distance along the piece.
    virtual double NearestDrawpoint(const TPoint2D& point, double& along);

    void SetSpacing(float value);
    void SetUpdatesSuspended(bool flag);
    // Samples now when a resampling is pending.
    void EnsureSampled();

    // Evaluation with explicit end points and tangents, for drawing with a nudged knot.
    static ZvPointType Evaluate(const ZvPointType& p0, const ZvPointType& p1, const ZvPointType& t0,
                                const ZvPointType& t1, double t);

private:
    ZvPointType Combine(double a, double b, double c, double d) const;
    int32_t PlanIndex(double d);
};

// An editable 3D curve through a chain of knots, open or closed, of cubic Hermite pieces.
class PiecewiseHermiteCurveClass : public CurveBasicsClass {
    ZV_DECLARE_CLASS(PiecewiseHermiteCurveClass)
public:
    explicit PiecewiseHermiteCurveClass(TObject* owner);
    ~PiecewiseHermiteCurveClass() override;

    // The main form's selected pick name, kept here until the form holds it.
    static int32_t SelectedPickName;

    bool editableTangents = false;
    PiecewiseHermiteCurveKnotClass* firstKnot = nullptr;
    bool closed = false;
    PiecewiseHermiteCurveKnotClass* lastKnot = nullptr;
    TColor colour = 0xFF;
    TColor selectedColour = 0x80;
    float spacing = 1.0f;
    float precision = 0.01f;
    bool updatesSuspended = true;
    TDrawpoints drawpoints;

    ZvPointType boundingCentre{0, 0, 0, 1};
    double boundingRadius = 0;
    bool boundsStale = true;

    // CurveBasicsClass
    bool IsClosed() override { return closed; }
    int32_t VertexCount() override;
    ZvPointType GetVertex(int32_t i) override;
    void SetVertex(int32_t i, const ZvPointType& point) override;
    bool GetVertexLocked(int32_t i) override;
    void SetVertexLocked(int32_t i, bool flag) override;
    void DeleteVertex(int32_t i) override;
    double VertexDistance(int32_t i) override;
    double NearestDistance(const TPoint2D& point) override;
    ZvPointType GetPointAt(double d) override;
    ZvPointType GetDirectionAt(double d) override;
    double CurvatureAt(double d) override;
    double CurvatureRateAt(double d) override;
    void Draw2D(TZvPaintBox* canvas, int32_t mode, int32_t drawMode,
                const ReadonlyCurveSelectableClass* selection) override;
    int32_t Draw3D(TZvOpenGL& view, int32_t firstName) override;
    void QuickDrawWithNudgedVertex(TZvPaintBox* canvas, int32_t mode3D, const TPoint2D& position,
                                   int32_t i) override;

    virtual void SetClosed(bool flag);
    virtual void GetClickInfo(int32_t knotIndex, int32_t segment, int32_t& tag, DBObjectClass*& owner,
                              int32_t& clickList);
    virtual void SetDefaultDrawStyle();
    virtual void DrawCurveLines3D(bool selected);
    // The segments between draw points of which an end lies in the view, as one GL_LINES batch.
    void DrawVisibleSegments() const;
    virtual void DrawKnot3D(PiecewiseHermiteCurveKnotClass& knot, bool selected, double eyeDistance);

    void AppendVertex(const ZvPointType& point, bool refuseNearLast);
    void AppendVertexWithTangent(const ZvPointType& point, const ZvPointType& tangent);
    void AppendVertexWithTangents(const ZvPointType& point, const ZvPointType& entry,
                                  const ZvPointType& exit);
    void InsertVertex(const ZvPointType& point, int32_t i);
    void SetEditableTangents(bool flag);
    void SetDrawpointSpacing(float value);
    void SetUpdatesSuspended(bool flag);
    PiecewiseHermiteCurveKnotClass* Knots(int32_t i);
    double Length3D();
    ZvPointType PointAtDistance3D(double d);
    int32_t KnotIndexOfPickName(int32_t name);
    void UpdateBounds();
    void DrawPlanCurve(TZvPaintBox& canvas, const ReadonlyCurveSelectableClass* selection);
    void DrawPlanWithNudgedKnot(TZvPaintBox& canvas, int32_t mode, PiecewiseHermiteCurveKnotClass* knot,
                                const ZvPointType& nudged);

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

private:
    std::vector<std::unique_ptr<PiecewiseHermiteCurveKnotClass>> knots_; // owns the chain, in no order
    PiecewiseHermiteCurveKnotClass* Adopt(std::unique_ptr<PiecewiseHermiteCurveKnotClass> knot);
    void FreeKnot(PiecewiseHermiteCurveKnotClass* knot);
    // The piece holding plan (or 3D) distance d and the distance before it; null past the end.
    PiecewiseHermiteCurvePieceClass* PieceAt(double d, bool plan, double& before);
};
