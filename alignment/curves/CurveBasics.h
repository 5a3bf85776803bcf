#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ZvPoint.h"

// Calling an operation that the curve's class does not supply.
class EAbstractError : public std::runtime_error {
public:
    EAbstractError() : std::runtime_error("Abstract Error") {}
};

constexpr int CurveKindCount = 13;

class TZvPaintBox;
class TZvOpenGL;
class ReadonlyCurveSelectableClass;

// Base of every editable curve of a scene.
class CurveBasicsClass : public DBObjectClass {
    ZV_DECLARE_CLASS(CurveBasicsClass)
public:
    explicit CurveBasicsClass(TObject* owner);

    std::string FriendlyName;

    // The curve-kind code of a class, answered from the class reference alone;
    // classes without their own code raise the abstract error.
    static uint8_t CurveKindOf(ClassRef cls);
    uint8_t CurveKind() const { return CurveKindOf(ClassType()); }

    virtual bool IsClosed() { return false; }
    virtual int32_t VertexCount() { throw EAbstractError(); }
    virtual ZvPointType GetVertex(int32_t) { throw EAbstractError(); }
    virtual void SetVertex(int32_t, const ZvPointType&) { throw EAbstractError(); }
    virtual bool GetVertexLocked(int32_t) { throw EAbstractError(); }
    virtual void SetVertexLocked(int32_t, bool) { throw EAbstractError(); }
    virtual void DeleteVertex(int32_t) { throw EAbstractError(); }
    virtual double VertexDistance(int32_t) { throw EAbstractError(); }
    virtual double NearestDistance(const TPoint2D&) { throw EAbstractError(); }
    virtual ZvPointType GetPointAt(double) { throw EAbstractError(); }
    virtual ZvPointType GetDirectionAt(double) { throw EAbstractError(); }
    virtual double CurvatureAt(double) { throw EAbstractError(); }
    virtual double CurvatureRateAt(double) { throw EAbstractError(); }
    // Plan drawing; only a paint box in mode 0 is supported.
    virtual void Draw2D(TZvPaintBox*, int32_t, int32_t, const ReadonlyCurveSelectableClass*) {
        throw EAbstractError();
    }
    // 3D drawing; takes the first free pick name and answers the next free one.
    virtual int32_t Draw3D(TZvOpenGL&, int32_t) { throw EAbstractError(); }
    // Fast plan redraw while vertex i is dragged to the plan position (x, z).
    virtual void QuickDrawWithNudgedVertex(TZvPaintBox*, int32_t, const TPoint2D&, int32_t) {
        throw EAbstractError();
    }

    // Draws this curve as if `curve` were selected as a whole.
    void Draw2DSelectingCurve(TZvPaintBox* canvas, int32_t mode, int32_t drawMode, CurveBasicsClass* curve);

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    // Curves of this family are read, never written.
    void Export(ExportClass&) override {}
};

// Kind name and numbering pattern of a class's curve kind.
std::string CurveKindName(ClassRef cls);
std::string CurveKindNumberedName(ClassRef cls);

// What is picked or selected of a curve in a plan view.
class ReadonlyCurveSelectableClass {
public:
    virtual ~ReadonlyCurveSelectableClass() = default;
    uint8_t CurveKind() const { return curveKind_; }
    CurveBasicsClass* Curve() const { return curve_; }
    uint8_t PartKind() const { return partKind_; }
    int32_t PartIndex() const { return partIndex_; }

protected:
    uint8_t curveKind_ = 0;
    CurveBasicsClass* curve_ = nullptr; // not owned
    uint8_t partKind_ = 0;
    int32_t partIndex_ = 0;
};

class CurveSelectableClass : public ReadonlyCurveSelectableClass {
public:
    using ChangeEvent = std::function<void(CurveSelectableClass& sender)>;
    explicit CurveSelectableClass(ChangeEvent onChange = {});

    void Clear(uint8_t partKind);
    void Select(uint8_t curveKind, CurveBasicsClass* curve, uint8_t partKind, int32_t partIndex);

private:
    ChangeEvent onChange_;
    bool insideConstructor_ = true;
};
