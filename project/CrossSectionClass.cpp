#include "project/CrossSectionClass.h"

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"

ZV_DEFINE_CLASS(CrossSectionClass, CurveBasicsClass)
ZV_DEFINE_ABSTRACT_CLASS(CrossSectionListClass, ObjectListClass)

bool CrossSectionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "FNumberOfPoints") {
        // A line has at most its two points: a larger count would reach past them.
        const int64_t n = value.AsInteger();
        if (n < 0 || n > 2) throw ERangeError();
        numberOfPoints = int32_t(n);
        return true;
    }
    if (name == "point") {
        if (indices.size() < 2 || indices[0] < 1 || indices[0] > 2 || indices[1] < 1 || indices[1] > 4)
            throw ERangeError();
        ZvPointType& p = points[size_t(indices[0])];
        const float v = float(value.AsDouble());
        switch (indices[1]) {
        case 1:
            p.x = v;
            break;
        case 2:
            p.y = v;
            break;
        case 3:
            p.z = v;
            break;
        default:
            p.w = v;
            break;
        }
        return true;
    }
    return CurveBasicsClass::ImportField(name, indices, value);
}

CrossSectionListClass::CrossSectionListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &CrossSectionClass::Class;
}
