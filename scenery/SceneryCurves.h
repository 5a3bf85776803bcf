#pragma once
#include <cstdint>

#include "alignment/curves/Path.h"
#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "foundation/objectmodel/ObjectList.h"
#include "scenery/ShorelineClass.h"

class TextureClass;

// The curve families of the scenery. Each reads and keeps its alignment through its base; what it
// draws and builds along that alignment comes with the scenery issues.

class RiverClass : public PathClass {
    ZV_DECLARE_CLASS(RiverClass)
public:
    using PathClass::PathClass;
    // Texture number in the River category, resolved after loading.
    int32_t textureIndex = 0;
    TextureClass* texture = nullptr;
};

class BackdropClass : public PathClass {
    ZV_DECLARE_CLASS(BackdropClass)
public:
    using PathClass::PathClass;
    // Texture number in the Backdrop category.
    int32_t textureIndex = 0;
    TextureClass* texture = nullptr;
};

// A free curve in space that the camera or a plane flies along.
class FlightPath3DClass : public PiecewiseHermiteCurveClass {
    ZV_DECLARE_CLASS(FlightPath3DClass)
public:
    using PiecewiseHermiteCurveClass::PiecewiseHermiteCurveClass;
};

// Owning 1-based lists of one curve class each.
template <class Item> class SceneryCurveListClass : public ObjectListClass {
public:
    explicit SceneryCurveListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
        ItemClass = &Item::Class;
    }
    Item* Items(int32_t i) const { return static_cast<Item*>(GetItem(i)); }
};

class RiverListClass : public SceneryCurveListClass<RiverClass> {
    ZV_DECLARE_CLASS(RiverListClass)
public:
    using SceneryCurveListClass::SceneryCurveListClass;
};
class BackdropListClass : public SceneryCurveListClass<BackdropClass> {
    ZV_DECLARE_CLASS(BackdropListClass)
public:
    using SceneryCurveListClass::SceneryCurveListClass;
};
class FlightPath3DListClass : public SceneryCurveListClass<FlightPath3DClass> {
    ZV_DECLARE_CLASS(FlightPath3DListClass)
public:
    using SceneryCurveListClass::SceneryCurveListClass;
};
