#pragma once
// Lanes, cars and drivers without a scene: straight lane curves, cars of a given length, and a step
// loop that moves the drivers in the order the simulation walks them.
#include <cmath>
#include <memory>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "models/store/ThreeDeeStudio.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"

namespace drivertest {

inline ZvPointType P(float x, float y, float z) {
    ZvPointType p;
    p.x = x;
    p.y = y;
    p.z = z;
    p.w = 1;
    return p;
}

// A straight lane along +x at z, points every step metres.
inline void Straight(RoadLaneCurveClass& curve, float length, float z = 0, float step = 10, float x0 = 0) {
    for (float d = 0; d <= length + 1e-3f; d += step)
        curve.AddPoint(P(x0 + d, 0, z), 1, 0, 0);
}

// A lane turning left (toward +z) on a circle of the radius given, from the origin along +x, a point
// every step metres of arc.
inline void Arc(RoadLaneCurveClass& curve, float radius, float length, float step = 1) {
    for (float s = 0; s <= length + 1e-3f; s += step) {
        const float a = s / radius;
        curve.AddPoint(P(radius * std::sin(a), 0, radius * (1 - std::cos(a))), 1, 0, 0);
    }
}

// A car whose model reaches front metres ahead of and rear metres behind its reference point.
struct TestCar {
    ThreeDeeStudioClass model{nullptr};
    CarInstanceClass car{nullptr};
    TestCar(int32_t kmh, float front = 2, float rear = 2.5f) {
        model.Maximum.z = front;
        model.Minimum.z = -rear;
        car.Model = &model;
        car.InitialSpeed = kmh;
    }
    // The driver starts at the beginning of the curve and is the curve's rearmost car.
    CarDriverClass& Drive(IZvDrivableCurve& curve) {
        car.Driver = std::make_unique<CarDriverClass>(&car, 0.0f, &curve);
        return *car.Driver;
    }
    CarDriverClass& D() { return *car.Driver; }
};

// Moves a driver to a distance on its first entry without running any rule.
inline void PlaceAt(CarDriverClass& driver, float distance) {
    IZvDrivableCurve* curve = driver.LinkedCurve(0);
    driver.UnlinkFromCurve(curve, 0);
    driver.distanceAlongPath = distance;
    driver.LinkIntoCurve(curve, 0, distance);
}

} // namespace drivertest
