#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"
#include "models/instances/ObjectInstance.h"

// One wire of a power line: where it hangs on each pole, how thick it is and how far it sags.
struct PowerLineWireType {
    // Across offset, then depth below the top of the pole's model, metres.
    double pointFrom[2] = {0, 0};
    double pointTo[2] = {0, 0};
    // Degrees about the vertical.
    double rotateFrom = 0;
    double rotateTo = 0;
    // Along the pole's own x axis, metres.
    double shiftFrom = 0;
    double shiftTo = 0;
    // 0 to 5 from the table of thicknesses, 6 the custom radius.
    uint8_t lineSize = 0;
    // Sag at mid-span, metres.
    double droop = 0;
    double customRadius = 0;
    int32_t colour = 0;
};

// Wires strung between two poles, which are placed models (type 2) or road models (type 1).
class PowerLineClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(PowerLineClass)
public:
    using ObjectInstanceClass::ObjectInstanceClass;
    ~PowerLineClass() override;

    // Wires a scene file may give one power line, as many as a pole may have attachment points.
    static constexpr int32_t MaxWires = 10000;
    // Straight pieces a wire is drawn with.
    static constexpr int32_t WireSegments = 24;

    std::array<ObjectInstanceClass*, 2> pole{nullptr, nullptr};
    // 1-based: place 0 stays empty.
    std::vector<PowerLineWireType> wires{1};
    std::array<int32_t, 2> poleType{0, 0};
    std::array<int32_t, 2> poleIndex{0, 0};
    std::array<ImportPlace, 2> poleIndexPlace;

    void MarkVisible(TZvOpenGL* view) override;
    void UpdateBounds() override;
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    void Draw(TZvOpenGL* view, bool selected) override;

    int32_t WireCount() const { return int32_t(wires.size()) - 1; }
    // The wires again from the poles' attachment points: as many as the poorer pole has.
    void UpdateFromPoles();
    // World positions of the two ends of wire i; false when a pole is missing.
    bool GetWireEnds(int32_t i, ZvPointType& from, ZvPointType& to) const;
    // The pole's 1-based place among the project's placed models, else among its road models.
    int32_t PoleIndex(const ObjectInstanceClass* instance) const;
    bool HangsOn(const ObjectInstanceClass* instance) const {
        return pole[0] == instance || pole[1] == instance;
    }

    // Half the thickness of a wire, metres.
    static double HalfThickness(const PowerLineWireType& wire);
    // Point j of the wire from a to b: on the chord, lowered by droop x sin(pi j / segments).
    static ZvPointType WirePoint(const ZvPointType& a, const ZvPointType& b, double droop, int32_t j);

private:
    PowerLineWireType& WireAt(const ImportIndexList& indices, size_t components);
    ZvPointType WireEnd(int32_t end, const double (&point)[2], double rotate, double shift) const;
};
