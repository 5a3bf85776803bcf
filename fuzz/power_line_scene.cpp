// Fuzz target: scene text of power lines, hung between two poles as the set-up after loading
// does, then their wire ends, bounds and description taken and their wires made again from the poles.
#include <cstdint>
#include <exception>
#include <memory>

#include "fuzz/SceneInput.h"
#include "models/instances/ModelInstance.h"
#include "scenery/PowerLineClass.h"
#include "scenery/SceneryObjects.h"

namespace {

void ExercisePowerLine(PowerLineClass& line) {
    ModelInstanceClass placed(nullptr);
    RoadModelInstanceClass alongRoad(nullptr);
    placed.Position = {10, 2, -4, 1};
    placed.Angle = 30;
    alongRoad.Position = {-25, 0, 60, 1};
    alongRoad.placement = 1;
    alongRoad.rotate = 15;
    line.pole = {&placed, line.poleType[1] == 1 ? static_cast<ObjectInstanceClass*>(&alongRoad) : &placed};
    for (int32_t i = 0; i <= line.WireCount() + 1 && i <= 64; ++i) {
        ZvPointType from, to;
        if (line.GetWireEnds(i, from, to))
            for (int32_t j = 0; j <= PowerLineClass::WireSegments; j += 6)
                (void)PowerLineClass::WirePoint(from, to, line.wires[size_t(i)].droop, j);
        if (i >= 1 && i <= line.WireCount()) (void)PowerLineClass::HalfThickness(line.wires[size_t(i)]);
    }
    line.UpdateBounds();
    (void)line.GetDescription();
    Quietly([&] { (void)line.Clone(nullptr, true, nullptr); });
    line.UpdateFromPoles();
    line.pole = {nullptr, nullptr};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        if (auto* line = ZvAs<PowerLineClass>(&top)) ExercisePowerLine(*line);
    });
    return 0;
}
