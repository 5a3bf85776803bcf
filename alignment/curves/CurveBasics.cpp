/*
 * Maps curve classes to kind codes and display names, holds the import and copy steps common to
 * curves, and tracks what is selected in a plan view. A kind is found by comparing class names up
 * the parent chain with one table, whose row number is the code. A selection stores its four
 * values together and calls its change event only when one of them differs.
 */
#include "alignment/curves/CurveBasics.h"

#include <cstring>

#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_ABSTRACT_CLASS(CurveBasicsClass, DBObjectClass)

namespace curve_basics {

struct KindEntry {
    const char* className;
    const char* name;
    const char* numbered;
};

// Codes 0..12; the classes of later subsystems are matched by name so that
// the table does not depend on them being linked.
const KindEntry kKinds[CurveKindCount] = {
    {"", "", ""},
    {"RoadClass", "Road", "Road %d"},
    {"FlightPathClass", "Flightpath", "Flightpath %d"},
    {"FlightPath3DClass", "Flightpath", "3D Flightpath %d"},
    {"RiverClass", "River", "River %d"},
    {"CrossSectionClass", "Cross Section", "Cross Section %d"},
    {"BackdropClass", "Backdrop", "Backdrop %d"},
    {"ShorelineClass", "Shoreline", "Shoreline %d"},
    {"IntersectionGroundContourClass", "Intersection Contour", "Intersection Contour %d"},
    {"IntersectionSidewalkContourClass", "Intersection Contour", "Intersection Contour %d"},
    {"IntersectionCarriagewayContourClass", "Intersection Contour", "Intersection Contour %d"},
    {"IntersectionMedianContourClass", "Intersection Contour", "Intersection Contour %d"},
    {"IntersectionDrivepathClass", "Intersection Drive Path", "Intersection Drive Path %d"},
};

} // namespace curve_basics

CurveBasicsClass::CurveBasicsClass(TObject* owner) : DBObjectClass(owner) {}

// The nearest matching ancestor wins, so a class derived from RiverClass without its own row gets
// code 4. Codes start at 1 because row 0 is an empty placeholder. If the chain ends without a
// match, the abstract error is raised.
uint8_t CurveBasicsClass::CurveKindOf(ClassRef cls) {
    for (ClassRef c = cls; c; c = c->Parent)
        for (int code = 1; code < CurveKindCount; ++code)
            if (std::strcmp(c->Name, curve_basics::kKinds[code].className) == 0) return uint8_t(code);
    throw EAbstractError();
}

// The mask and remainder keep the index inside the table. Codes 1 to 12 pass through unchanged.
std::string CurveKindName(ClassRef cls) {
    return curve_basics::kKinds[(CurveBasicsClass::CurveKindOf(cls) & 0x7F) % CurveKindCount].name;
}

// The result still holds its %d, which the caller fills in with the number.
std::string CurveKindNumberedName(ClassRef cls) {
    return curve_basics::kKinds[(CurveBasicsClass::CurveKindOf(cls) & 0x7F) % CurveKindCount].numbered;
}

bool CurveBasicsClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                   ImportVariantClass& value) {
    if (name == "FriendlyName" || name == "name") {
        FriendlyName = value.AsString();
        return true;
    }
    // Accepted but not stored, so these fields do not reach the base import.
    if (name == "CurveID" || name == "number" || name == "indexOf" || name == "id") return true;
    return DBObjectClass::ImportField(name, indices, value);
}

std::unique_ptr<DBObjectClass> CurveBasicsClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                       ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* curve = ZvAs<CurveBasicsClass>(copy.get())) curve->FriendlyName = FriendlyName;
    return copy;
}

// Clear runs while insideConstructor_ is still true, so the event cannot fire with a half-built
// sender. The flag drops only afterwards.
CurveSelectableClass::CurveSelectableClass(ChangeEvent onChange) : onChange_(std::move(onChange)) {
    Clear(0);
    insideConstructor_ = false;
}

// Takes only 0, and resets the whole selection, not just its part. The event fires if something
// was selected before.
void CurveSelectableClass::Clear(uint8_t partKind) {
    ZV_ASSERT(partKind == 0, "Clear called with a part kind");
    Select(0, nullptr, 0, 0);
}

void CurveSelectableClass::Select(uint8_t curveKind, CurveBasicsClass* curve, uint8_t partKind,
                                  int32_t partIndex) {
    // Compared before the fields are overwritten. The event comes last, so its handler already
    // sees the new selection, and selecting the same thing again stays silent.
    bool changed =
        curveKind != curveKind_ || curve != curve_ || partKind != partKind_ || partIndex != partIndex_;
    curveKind_ = curveKind;
    curve_ = curve;
    partKind_ = partKind;
    partIndex_ = partIndex;
    if (changed && onChange_ && !insideConstructor_) onChange_(*this);
}

void CurveBasicsClass::Draw2DSelectingCurve(TZvPaintBox* canvas, int32_t mode, int32_t drawMode,
                                            CurveBasicsClass* curve) {
    // A temporary selection without an event, so no listener hears of it and the caller's own
    // selection is untouched. It ends with this call, and curve must not be null because its kind
    // is read.
    CurveSelectableClass selectable;
    selectable.Select(curve->CurveKind(), curve, 0, 0);
    Draw2D(canvas, mode, drawMode, &selectable);
}
