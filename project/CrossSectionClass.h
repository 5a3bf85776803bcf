#pragma once
#include <array>
#include <cstdint>

#include "alignment/curves/CurveBasics.h"
#include "foundation/objectmodel/ObjectList.h"

// A straight line of two points that marks where a cross-section of the scene is taken.
class CrossSectionClass : public CurveBasicsClass {
    ZV_DECLARE_CLASS(CrossSectionClass)
public:
    using CurveBasicsClass::CurveBasicsClass;
    int32_t numberOfPoints = 0;
    // Places 1 and 2; place 0 unused.
    std::array<ZvPointType, 3> points{ZvPointType{0, 0, 0, 1}, ZvPointType{0, 0, 0, 1},
                                      ZvPointType{0, 0, 0, 1}};
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    int32_t VertexCount() override { return numberOfPoints; }
};

class CrossSectionListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(CrossSectionListClass)
public:
    explicit CrossSectionListClass(bool ownsObjects);
    CrossSectionClass* Items(int32_t i) const { return static_cast<CrossSectionClass*>(GetItem(i)); }
};
