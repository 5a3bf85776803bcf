#pragma once
#include <cstdint>

#include "alignment/curves/Path.h"
#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "scenery/BackdropClass.h"
#include "scenery/RiverClass.h"
#include "scenery/ShorelineClass.h"

class TextureClass;

// The curve families of the scenery. Each reads and keeps its alignment through its base; what it
// draws and builds along that alignment comes with the scenery issues.

// A free curve in space that the camera or a plane flies along (scenery/FlightPath3D.cpp).
class FlightPath3DClass : public PiecewiseHermiteCurveClass, public IZvInstance {
    ZV_DECLARE_CLASS(FlightPath3DClass)
public:
    using PiecewiseHermiteCurveClass::PiecewiseHermiteCurveClass;
    void GetClickInfo(int32_t knotIndex, int32_t segment, int32_t& tag, DBObjectClass*& owner,
                      int32_t& clickList) override;
    void SetDefaultDrawStyle() override;
    void DrawCurveLines3D(bool selected) override;
    void DrawKnot3D(PiecewiseHermiteCurveKnotClass& knot, bool highlighted, double eyeDistance) override;
    // The path's length in metres.
    double GetLength();

    // IZvInstance: the name and the scene object's own answers.
    int32_t GetID() override { return Index; }
    std::string GetDescription() override { return FriendlyName; }
    ZvPointType GetInstanceCentre() override { return GetCentre(); }
    bool IsScriptable() override { return false; }
    bool HasCommands() override { return false; }
    void ResetCommands() override {}
    void UpdateBounds() override { PiecewiseHermiteCurveClass::UpdateBounds(); }
    bool IsMarked() override { return false; }
    void SetMarked(bool) override {}
    void SetSignalLight(SignalDirectionType, SignalCommandType) override {}
    ZV_FORWARD_IZVDBOBJECT(PiecewiseHermiteCurveClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    // Whether the lines were drawn as selected; the knots drawn after them take the same colour.
    bool linesSelected_ = false;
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
