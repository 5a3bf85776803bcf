/*
 * Imports and copies curve control points, and guards access to the array that owns them. Places
 * count from 1, so slot 0 of Elements holds no control point, and lookup, appending and inserting
 * all rely on that. A point can read its own fields, or the array reads them for it, taking the
 * point from the first index and the coordinate from the second. Names that neither handles go on
 * to the base class.
 */
#include "alignment/curves/BezierControlpoint.h"

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"

ZV_DEFINE_CLASS(BezierControlpointClass, DBObjectClass)
ZV_DEFINE_CLASS(BezierControlpointsClass, DBObjectArrayClass)

namespace beziercontrolpoint {

// Returns a reference so that callers can assign straight into the chosen coordinate. Coordinates
// count from 1, so 2 gives y, while 0 or 5 raises a range error.
float& Component(ZvPointType& p, int32_t j) {
    switch (j) {
    case 1:
        return p.x;
    case 2:
        return p.y;
    case 3:
        return p.z;
    case 4:
        return p.w;
    default:
        throw ERangeError();
    }
}

// Here k counts from 0, unlike the indices it fetches, so a field imported with too few indices
// raises a range error instead of reading past the list.
int32_t IndexAt(const ImportIndexList& indices, size_t k) {
    if (indices.size() <= k) throw ERangeError();
    return indices[k];
}

} // namespace beziercontrolpoint

BezierControlpointClass::BezierControlpointClass(TObject* owner) : DBObjectClass(owner) {}

bool BezierControlpointClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                          ImportVariantClass& value) {
    if (name == "position") {
        beziercontrolpoint::Component(position, beziercontrolpoint::IndexAt(indices, 0)) =
            float(ImportDistance(value));
        return true;
    }
    if (name == "independent") {
        independent = value.AsBoolean();
        return true;
    }
    if (name == "readonly") {
        readOnly = value.AsBoolean();
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

// The base makes the object, and this adds the fields declared here. A new field must be added to
// this list, or copies silently keep its default.
std::unique_ptr<DBObjectClass> BezierControlpointClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                              ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* p = ZvAs<BezierControlpointClass>(copy.get())) {
        p->position = position;
        p->independent = independent;
        p->readOnly = readOnly;
        p->autoHandlePending = autoHandlePending;
        p->handleFraction = handleFraction;
        p->smoothSide = smoothSide;
    }
    return copy;
}

BezierControlpointsClass::BezierControlpointsClass(TObject* owner) : DBObjectArrayClass(owner) {}

// Only indices above the count wrap: with 4 points, index 9 becomes 5 and then 1. Zero and
// negative indices raise a range error even when wrapAround is set, and an empty array skips the
// loop, which would never end with n at 0.
BezierControlpointClass* BezierControlpointsClass::CheckedItem(int32_t index) const {
    int32_t n = GetCount();
    if (wrapAround && n > 0)
        while (index > n)
            index -= n;
    if (index < 1 || index > n) throw ERangeError();
    auto* point = ZvAs<BezierControlpointClass>(Elements[index]);
    if (!point) throw EInvalidCast();
    return point;
}

void BezierControlpointsClass::Append(std::unique_ptr<BezierControlpointClass> point) {
    point->SetOwner(this);
    Elements.push_back(point.release());
}

// An index of count + 1 is accepted and appends. Since slot 0 is unused, begin() + index is
// already the right place without subtracting one.
void BezierControlpointsClass::Insert(int32_t index, std::unique_ptr<BezierControlpointClass> point) {
    if (index < 1 || index > GetCount() + 1) throw ERangeError();
    point->SetOwner(this);
    Elements.insert(Elements.begin() + index, point.release());
}

bool BezierControlpointsClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                           ImportVariantClass& value) {
    using beziercontrolpoint::IndexAt;
    // Only the type is checked here; a fitting object falls through to the base import at the end,
    // which handles the field.
    if (name == "arrayItem" && !ZvAs<BezierControlpointClass>(value.ObjectRef())) throw EInvalidCast();
    if (name == "point.size") {
        int32_t n = value.AsInteger();
        if (n < 0 || n > MaxFileCount) throw EImportError("invalid file");
        // Charged before SetCount grows the array. The extra one covers slot 0, and the 64-bit
        // product cannot overflow for a count within the limit.
        ImportClass::ChargeMemory((int64_t(n) + 1) *
                                  int64_t(sizeof(void*) + 2 * sizeof(BezierControlpointClass)));
        SetCount(n);
        return true;
    }
    if (name == "point.point") {
        int32_t i = IndexAt(indices, 0);
        beziercontrolpoint::Component(Item(i)->position, IndexAt(indices, 1)) = float(ImportDistance(value));
        return true;
    }
    if (name == "point.independent") {
        Item(IndexAt(indices, 0))->independent = value.AsBoolean();
        return true;
    }
    if (name == "point.ignore") {
        Item(IndexAt(indices, 0))->readOnly = value.AsBoolean();
        return true;
    }
    // These fields are accepted and dropped, so files that carry them still load.
    if (name == "height1" || name == "height2" || name == "point.road1" || name == "point.road2") return true;
    return DBObjectArrayClass::ImportField(name, indices, value);
}

std::unique_ptr<DBObjectClass> BezierControlpointsClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                               ClassRef classRef) {
    auto copy = DBObjectArrayClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* a = ZvAs<BezierControlpointsClass>(copy.get())) a->wrapAround = wrapAround;
    return copy;
}
