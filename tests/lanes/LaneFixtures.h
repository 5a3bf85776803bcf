#pragma once
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alignment/lanes/RoadLaneCurve.h"
#include "alignment/lanes/RoadLanePathfinder.h"
#include "roads/RoadClass.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/WaypointClass.h"

namespace lanetest {

class FakeRoad : public RoadClass {
public:
    FakeRoad() : RoadClass(nullptr) {}
    // The start lies above the end, so no distance is in a tunnel until a test sets both.
    double tunnelFrom = 1e30, tunnelTo = -1e30;
    bool IsInTunnelAt(double distance) override { return distance >= tunnelFrom && distance <= tunnelTo; }
    // Stations every `step` metres from 0 to length.
    void SetStations(double length, double step) {
        // Entry 0 is a placeholder, so stations count from 1: with a step of 10, models[1] is at 0
        // m and models[3] at 20 m.
        models.assign(1, RoadModelType{});
        // The small slack keeps the last station when repeated addition lands just above length.
        for (double d = 0; d <= length + 1e-9; d += step) {
            RoadModelType station;
            station.distance = d;
            models.push_back(station);
        }
        Length = length;
    }
};

struct Fired {
    std::string name;
    bool forward;
    int32_t lane;
    bool lookAt;
    ISupportWaypointCommands* receiver;
};

class FakeWaypoint : public WaypointClass {
public:
    // The log is borrowed and must outlive the waypoint. Several waypoints may share one, which
    // then shows the order of firing across them.
    explicit FakeWaypoint(std::string name, std::vector<Fired>* log)
        : WaypointClass(nullptr), name_(std::move(name)), log_(log) {}
    void ExecuteCommands(bool forward, int32_t lane, bool includeLookAt,
                         ISupportWaypointCommands* receiver) override {
        log_->push_back(Fired{name_, forward, lane, includeLookAt, receiver});
    }

private:
    std::string name_;
    std::vector<Fired>* log_;
};

class FakeObstruction : public RoadObstructionClass {
public:
    FakeObstruction() : RoadObstructionClass(nullptr) {}
};

inline ZvPointType P(float x, float y, float z) {
    return ZvPointType{x, y, z, 1};
}

// A lane along an arc of the given radius; clockwise seen from above (x right, z towards the viewer)
// unless left is set. Points every `step` metres of arc.
inline void BuildArc(RoadLaneCurveClass& curve, double radius, double bank, bool left, int count = 9,
                     double step = 5.0) {
    for (int i = 0; i < count; ++i) {
        // Arc length over radius gives the angle: 5 m steps on a 50 m radius turn 0.1 rad each, so
        // nine points span 40 m.
        const double t = i * step / radius;
        const double x = radius * std::sin(t);
        const double z = radius * (1 - std::cos(t)) * (left ? -1 : 1);
        curve.AddPoint(P(float(x), 0, float(z)), 1, float(bank), 0);
    }
}

// Rows of tests/lanes/golden/lane_golden.csv whose first field is kind.
inline std::vector<std::vector<double>> Golden(const std::string& kind) {
    // A file that cannot be opened gives no rows, just as an unknown kind does, so a caller that
    // needs data has to check for an empty result.
    std::ifstream in(std::string(KAVRO_TEST_DATA) + "/../lanes/golden/lane_golden.csv");
    std::vector<std::vector<double>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::stringstream fields(line);
        std::string field;
        std::getline(fields, field, ',');
        if (field != kind) continue;
        std::vector<double> row;
        while (std::getline(fields, field, ','))
            row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

} // namespace lanetest
