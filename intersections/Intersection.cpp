#include "intersections/Intersection.h"

#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(IntersectionClass, IntersectionDriveBaseClass)

IntersectionClass::IntersectionClass(TObject* owner) : IntersectionDriveBaseClass(owner) {}

void IntersectionClass::InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                                         const std::vector<IntersectionCrossingEntryType>& entries) {
    ZV_ASSERT(entries.size() == 2, "a crossing of two roads needs two entries");
    IntersectionDriveBaseClass::InitFromCrossing(templ, centre, entries);
    RoadHeightsOK = std::fabs(entries[0].Elevation - entries[1].Elevation) < 2.0;
    centerOfIntersection.assign({TPoint2D{0, 0}, centre});
}

void IntersectionClass::FinishLoad() {
    IntersectionDriveBaseClass::FinishLoad();
    // Intersections of files up to 1.01.12 were made by other rules: they wait until the user rebuilds them.
    if (VersionToInt(ImportFileVersion) <= 10112) SetIgnored(true);
}

void IntersectionClass::DrawPlanMarkers(TZvPaintBox& box, int32_t subTag) {
    for (size_t i = 1; i < centerOfIntersection.size(); ++i)
        DrawPlanMarker(box, subTag, centerOfIntersection[i]);
}

std::unique_ptr<DBObjectClass> IntersectionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto copy = IntersectionDriveBaseClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* c = ZvAs<IntersectionClass>(copy.get())) {
        c->RoadHeightsOK = RoadHeightsOK;
        c->centerOfIntersection = centerOfIntersection;
    }
    return copy;
}

bool IntersectionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "centerOfIntersection") {
        if (indices.empty() || indices[0] < 1 || indices[0] > 4) throw ERangeError();
        value.AsDouble();
        return true;
    }
    return IntersectionDriveBaseClass::ImportField(name, indices, value);
}
