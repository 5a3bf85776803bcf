#pragma once
#include <algorithm>
#include <cstdint>

#include "foundation/objectmodel/DBObjectArray.h"
#include "foundation/objectmodel/ZvPoint.h"

// One control point of a piecewise Bezier curve: a vertex or one of its two handles.
class BezierControlpointClass : public DBObjectClass {
    ZV_DECLARE_CLASS(BezierControlpointClass)
public:
    explicit BezierControlpointClass(TObject* owner);

    ZvPointType position{0, 0, 0, 1};
    bool independent = false;
    bool readOnly = false;
    bool autoHandlePending = false;
    float handleFraction = 0;
    uint8_t smoothSide = 0;

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
};

// The 1-based control point array of a curve.
class BezierControlpointsClass : public DBObjectArrayClass {
    ZV_DECLARE_CLASS(BezierControlpointsClass)
public:
    explicit BezierControlpointsClass(TObject* owner);

    ClassRef ElementClass() const override { return &BezierControlpointClass::Class; }

    // While set, an index above the count wraps around to the start.
    bool wrapAround = false;

    BezierControlpointClass* Item(int32_t index) const {
        // Inline for a place in range holding a control point of this very class, as nearly every read
        // finds; wrapping, errors and derived classes are left to the full read.
        if (index >= 1 && index <= GetCount())
            if (DBObjectClass* e = Elements[size_t(index)];
                e && e->ClassType() == &BezierControlpointClass::Class)
                return static_cast<BezierControlpointClass*>(e);
        return CheckedItem(index);
    }
    void Append(std::unique_ptr<BezierControlpointClass> point);
    // Room for this many control points in all, so that appending them allocates the array once.
    void Reserve(int32_t count) { Elements.reserve(size_t(std::max(count, 0)) + 1); }
    void Insert(int32_t index, std::unique_ptr<BezierControlpointClass> point);

    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

private:
    BezierControlpointClass* CheckedItem(int32_t index) const;
};
