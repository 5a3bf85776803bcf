#pragma once
// The checks of "kavro-inspect traffic --check", run on the project between two traffic steps.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/objectmodel/InterfacedObject.h"
#include "intersections/DrivingCurveDetails.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"

// Checks every traffic car of the project between two steps: no two car bodies overlapping in plan
// unless one car follows the other in a lane, no car over its stop line while its light is red, every
// car on its curve and in that curve's queue, every number finite. Also counts the cars that leave a
// crossing and the cars of one lane that overlap.
class TrafficChecker {
public:
    // The plan distance (m) under which the middles of two cars of one lane touch: a car's width.
    static constexpr double kTouch = 1.5;
    // Bodies of cars on different ways that overlap by more than this (m) have collided.
    static constexpr double kBodyTolerance = 0.01;

    int64_t collisions = 0, red = 0, lost = 0, nan = 0, overlaps = 0, through = 0;

    void Check(ProjectClass& project, double time) {
        time_ = time;
        cars_.clear();
        {
            std::lock_guard<std::recursive_mutex> guard(project.movingObjectLock);
            for (MovingObjectInstanceClass* o = project.movingObjectHead; o; o = o->Next)
                if (auto* car = ZvAs<CarInstanceClass>(o); car && car->Driver) cars_.push_back(car);
        }
        std::unordered_set<CarDriverClass*> queued;
        std::unordered_set<IZvDrivableCurve*> curves;
        for (CarInstanceClass* car : cars_)
            if (IZvDrivableCurve* c = car->Driver->LinkedCurve(0)) curves.insert(c);
        for (IZvDrivableCurve* curve : curves)
            CheckQueue(curve, queued);
        std::unordered_map<CarInstanceClass*, Track> seen;
        for (CarInstanceClass* car : cars_) {
            CarDriverClass& d = *car->Driver;
            Track now = Follow(car, d);
            if (!queued.count(&d) || !d.currentEntry || d.LinkedCurve(0) != d.currentEntry->Curve)
                Fault(lost, "lost", d.Name, "not in its curve's queue");
            seen.emplace(car, now);
        }
        tracks_ = std::move(seen);
        CheckPairs();
    }

    void Finish(int64_t spawned, int64_t running, int64_t finished) {
        if (spawned != running + finished) {
            ++lost;
            std::printf("lost spawned=%lld running=%lld finished=%lld\n", (long long)spawned,
                        (long long)running, (long long)finished);
        }
    }

private:
    struct Track {
        IZvDrivableCurve* curve = nullptr;
        float distance = 0;
        int32_t signal = -1;
        bool intersection = false;
    };

    void Fault(int64_t& counter, const char* kind, const std::string& who, const char* what) {
        ++counter;
        std::printf("%s t=%.1f car=%s %s\n", kind, time_, who.c_str(), what);
    }

    // Where the car is, compared with where it was after the previous step.
    Track Follow(CarInstanceClass* car, CarDriverClass& d) {
        Track now;
        now.curve = d.currentEntry ? d.currentEntry->Curve : nullptr;
        now.distance = d.distanceAlongPath;
        const ZvPointType p = d.GetFrontPoint();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) ||
            !std::isfinite(d.p_speed.load()) || !std::isfinite(d.distanceAlongPath) ||
            !std::isfinite(d.p_accel))
            Fault(nan, "nan", d.Name, "has a value that is not finite");
        auto* x = ZvQuery<IZvDrivableIntersectionCurve>(now.curve);
        now.intersection = x != nullptr;
        if (x) now.signal = x->SignalState();
        const auto was = tracks_.find(car);
        if (was == tracks_.end()) return now;
        const Track& before = was->second;
        if (before.intersection && before.curve != now.curve) ++through;
        if (x && x->Priority() == IntersectionDrivePathPriorityType::_ippSignalled) {
            // Over the line in this step, with red before and after it.
            const bool sameCurve = before.curve == now.curve;
            const float stop = x->StoppingPoint();
            const int32_t signalBefore = sameCurve ? before.signal : now.signal;
            // The front bumper, as the driver measures its stop.
            const float front = car->GetFrontExtent();
            if ((!sameCurve || before.distance + front <= stop) && now.distance + front > stop &&
                signalBefore == 2 && now.signal == 2 && !redCars_.count(d.Name)) {
                redCars_.insert(d.Name);
                char what[160];
                std::snprintf(
                    what, sizeof what,
                    "passed its stop line on red: along=%.2f,%.2f stop=%.2f speed=%.2f direction=%d",
                    sameCurve ? before.distance : -1.0f, now.distance, stop, d.p_speed.load(),
                    int(x->Direction()));
                Fault(red, "red", d.Name, what);
            }
        }
        return now;
    }

    // The curve's queue runs from its rearmost car forward, each car further along than the one behind
    // and clear of it.
    void CheckQueue(IZvDrivableCurve* curve, std::unordered_set<CarDriverClass*>& queued) {
        CarDriverClass* behind = nullptr;
        size_t guard = 0;
        for (auto* c = static_cast<CarDriverClass*>(curve->FirstDriver()); c; c = c->NextCarOn(curve)) {
            if (++guard > cars_.size() + 1) {
                Fault(lost, "lost", c->Name, "in a queue that runs in a ring");
                return;
            }
            if (c->LinkedCurve(0) == curve) queued.insert(c);
            if (behind && c->Car && behind->Car) {
                const float gap = c->DistanceOnCurve(curve) - behind->DistanceOnCurve(curve) -
                                  c->Car->GetRearExtent() - behind->Car->GetFrontExtent();
                if (gap < -0.05f) {
                    if (Overlap(behind, c, gap))
                        std::printf(
                            "  on %s curve: along=%.2f,%.2f speeds=%.2f,%.2f accels=%.2f,%.2f states=%d,%d\n",
                            ZvQuery<IZvDrivableIntersectionCurve>(curve) ? "a crossing" : "a road",
                            behind->DistanceOnCurve(curve), c->DistanceOnCurve(curve), behind->p_speed.load(),
                            c->p_speed.load(), behind->p_accel, c->p_accel, int(behind->DriverState.load()),
                            int(c->DriverState.load()));
                }
            }
            behind = c;
        }
    }

    // A car a generator has just started, still within its first metres: the generators' spacing lets it
    // start closer to a long car ahead than that car's length.
    static bool JustStarted(const CarDriverClass& d) {
        return !d.previousEntry && d.currentEntry && d.distanceAlongPath - d.currentEntry->StartDistance < 10;
    }

    // Says where: at a lane's start, behind a car just started there, or in the lane.
    bool Overlap(CarDriverClass* a, CarDriverClass* b, double by) {
        if (!overlapPairs_.insert(PairOf(a, b)).second) return false;
        ++overlaps;
        std::printf("overlap t=%.1f cars=%s,%s by=%.2f where=%s\n", time_, a->Name.c_str(), b->Name.c_str(),
                    by, JustStarted(*a) || JustStarted(*b) ? "start" : "lane");
        return true;
    }

    static std::pair<std::string, std::string> PairOf(CarDriverClass* a, CarDriverClass* b) {
        return a->Name < b->Name ? std::pair{a->Name, b->Name} : std::pair{b->Name, a->Name};
    }

    static void CurvesNear(CarDriverClass& d, std::vector<IZvDrivableCurve*>& out) {
        out.clear();
        out.push_back(d.LinkedCurve(0));
        out.push_back(d.LinkedCurve(1));
        if (d.previousEntry) out.push_back(d.previousEntry->Curve);
        int n = 0;
        for (DrivingCurveDetailsClass* e = d.currentEntry; e && n < 3; e = e->Next, ++n)
            out.push_back(e->Curve);
    }

    // One is behind the other in one lane: on one curve, on consecutive curves of one car's way, or on two
    // paths that leave one lane together.
    static bool InOneLane(CarDriverClass& a, CarDriverClass& b) {
        static thread_local std::vector<IZvDrivableCurve*> near;
        IZvDrivableCurve* ca = a.currentEntry ? a.currentEntry->Curve : nullptr;
        IZvDrivableCurve* cb = b.currentEntry ? b.currentEntry->Curve : nullptr;
        CurvesNear(a, near);
        if (std::find(near.begin(), near.end(), cb) != near.end()) return true;
        if (b.LinkedCurve(1) && std::find(near.begin(), near.end(), b.LinkedCurve(1)) != near.end())
            return true;
        CurvesNear(b, near);
        if (std::find(near.begin(), near.end(), ca) != near.end()) return true;
        auto* xa = ZvQuery<IZvDrivableIntersectionCurve>(ca);
        auto* xb = ZvQuery<IZvDrivableIntersectionCurve>(cb);
        ZvDrivableIntersectionCurveMergeConflictType r;
        return xa && xb && xa->RelationWith(xb, r) && r.Kind == 1 && r.ThisStart == 0 && r.OtherStart == 0;
    }

    // For a pair in one crossing: each path's direction, light and stop line, and whom it gives way to.
    static std::string PathsOf(CarDriverClass& a, CarDriverClass& b) {
        auto* xa = ZvQuery<IZvDrivableIntersectionCurve>(a.currentEntry ? a.currentEntry->Curve : nullptr);
        auto* xb = ZvQuery<IZvDrivableIntersectionCurve>(b.currentEntry ? b.currentEntry->Curve : nullptr);
        if (!xa || !xb) return "";
        const auto yields = [](IZvDrivableIntersectionCurve* x, IZvDrivableIntersectionCurve* y) {
            for (int32_t i = 1; i <= x->GiveWayCount(); ++i) {
                IZvDrivableIntersectionCurve* g = nullptr;
                x->GiveWay(i, g);
                if (g == y) return 1;
            }
            return 0;
        };
        ZvDrivableIntersectionCurveMergeConflictType r;
        const bool related = xa->RelationWith(xb, r);
        char text[200];
        std::snprintf(text, sizeof text,
                      " directions=%d,%d lights=%d,%d stops=%.1f,%.1f yields=%d,%d giving=%d,%d "
                      "zone=%d:%.1f-%.1f,%.1f-%.1f",
                      int(xa->Direction()), int(xb->Direction()), xa->SignalState(), xb->SignalState(),
                      xa->StoppingPoint(), xb->StoppingPoint(), yields(xa, xb), yields(xb, xa),
                      int(a.givingWay), int(b.givingWay), related ? int(r.Kind) : -1, r.ThisStart, r.ThisEnd,
                      r.OtherStart, r.OtherEnd);
        return text;
    }

    // A body in plan: a rectangle about its centre, f its unit forward direction.
    struct Body {
        double cx = 0, cz = 0, fx = 1, fz = 0, halfLength = 0, halfWidth = 0;
    };

    // The rectangle of a model's extents where the frame draws it: at the origin, turned by the angle.
    static Body BodyOf(const ThreeDeeStudioClass* model, double x, double z, double angle) {
        Body b;
        b.fx = std::cos(angle);
        b.fz = -std::sin(angle);
        // The model's x axis as the frame turns it: a quarter turn clockwise in plan from its front.
        const double sx = b.fz, sz = -b.fx;
        double minX = -kTouch / 2, maxX = kTouch / 2, minZ = -kTouch / 2, maxZ = kTouch / 2;
        if (model) {
            minX = model->Minimum.x, maxX = model->Maximum.x, minZ = model->Minimum.z,
            maxZ = model->Maximum.z;
        }
        const double along = (minZ + maxZ) / 2, across = (minX + maxX) / 2;
        b.cx = x + b.fx * along + sx * across;
        b.cz = z + b.fz * along + sz * across;
        b.halfLength = (maxZ - minZ) / 2;
        b.halfWidth = (maxX - minX) / 2;
        return b;
    }

    // The car's body and its trailer's, where the points its driver published put them (a car started in
    // this step has not been moved yet); a car without a model counts as a square of kTouch.
    static void BodiesOf(const CarInstanceClass& car, std::vector<Body>& out) {
        out.clear();
        ZvPointType front, aim;
        car.Driver->GetPoints(front, aim);
        const double x = front.x, z = front.z;
        // As the car takes its heading from the two points.
        const double angle = -std::atan2(double(aim.z) - front.z, double(aim.x) - front.x);
        out.push_back(BodyOf(car.Model, x, z, angle));
        if (car.TrailerModel && car.Model) {
            const double back = car.TrailerPivot - car.Model->Maximum.z;
            out.push_back(BodyOf(car.TrailerModel, x - std::cos(angle) * back, z + std::sin(angle) * back,
                                 angle + car.TrailerYaw));
        }
    }

    // How deep two rectangles overlap (the least overlap over their four axes), 0 when apart.
    static double OverlapDepth(const Body& a, const Body& b) {
        double depth = 1e30;
        const double axes[4][2] = {{a.fx, a.fz}, {-a.fz, a.fx}, {b.fx, b.fz}, {-b.fz, b.fx}};
        const auto reach = [](const Body& r, const double* n) {
            return r.halfLength * std::fabs(r.fx * n[0] + r.fz * n[1]) +
                   r.halfWidth * std::fabs(-r.fz * n[0] + r.fx * n[1]);
        };
        for (const auto& n : axes) {
            const double apart = std::fabs((b.cx - a.cx) * n[0] + (b.cz - a.cz) * n[1]);
            depth = std::min(depth, reach(a, n) + reach(b, n) - apart);
            if (depth <= 0) return 0;
        }
        return depth;
    }

    // How far the bodies reach from the point.
    static double Radius(const ZvPointType& at, const std::vector<Body>& bodies) {
        double r = 0;
        for (const Body& b : bodies)
            r = std::max(r, std::hypot(b.cx - at.x, b.cz - at.z) + std::hypot(b.halfLength, b.halfWidth));
        return r;
    }

    void CheckPairs() {
        // Cars by plan cell, a cell as wide as the longest body's reach both ways: a touching pair lies in
        // one cell or in neighbouring ones.
        struct Cell {
            int64_t key;
            size_t car;
        };
        const size_t n = cars_.size();
        std::vector<std::vector<Body>> bodies(n);
        std::vector<double> radius(n);
        double cellSize = kTouch;
        std::vector<ZvPointType> at(n);
        for (size_t k = 0; k < n; ++k) {
            at[k] = cars_[k]->Driver->GetFrontPoint();
            BodiesOf(*cars_[k], bodies[k]);
            radius[k] = Radius(at[k], bodies[k]);
            if (std::isfinite(radius[k])) cellSize = std::max(cellSize, 2 * radius[k]);
        }
        std::vector<Cell> cells;
        const auto key = [](int64_t i, int64_t j) { return (i << 32) ^ (j & 0xFFFFFFFF); };
        for (size_t k = 0; k < n; ++k) {
            if (!std::isfinite(at[k].x) || !std::isfinite(at[k].z) || !std::isfinite(radius[k])) continue;
            cells.push_back(
                {key(int64_t(std::floor(at[k].x / cellSize)), int64_t(std::floor(at[k].z / cellSize))), k});
        }
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
        for (const Cell& c : cells) {
            const int64_t i = int64_t(std::floor(at[c.car].x / cellSize)),
                          j = int64_t(std::floor(at[c.car].z / cellSize));
            for (int64_t di = -1; di <= 1; ++di)
                for (int64_t dj = -1; dj <= 1; ++dj) {
                    const int64_t k = key(i + di, j + dj);
                    auto range = std::equal_range(cells.begin(), cells.end(), Cell{k, 0},
                                                  [](const Cell& a, const Cell& b) { return a.key < b.key; });
                    for (auto it = range.first; it != range.second; ++it) {
                        if (it->car <= c.car) continue;
                        const double dx = at[c.car].x - at[it->car].x, dz = at[c.car].z - at[it->car].z;
                        const double distance = std::sqrt(dx * dx + dz * dz);
                        if (distance >= radius[c.car] + radius[it->car]) continue;
                        CarDriverClass& a = *cars_[c.car]->Driver;
                        CarDriverClass& b = *cars_[it->car]->Driver;
                        // Cars of one lane are judged by their gap along it, as the queue check does.
                        if (InOneLane(a, b)) {
                            if (distance < kTouch) Overlap(&a, &b, distance - kTouch);
                            continue;
                        }
                        double depth = 0;
                        for (const Body& p : bodies[c.car])
                            for (const Body& q : bodies[it->car])
                                depth = std::max(depth, OverlapDepth(p, q));
                        if (depth <= kBodyTolerance || !collisionPairs_.insert(PairOf(&a, &b)).second)
                            continue;
                        ++collisions;
                        std::printf("collision t=%.1f cars=%s,%s distance=%.2f depth=%.2f lengths=%.1f,%.1f "
                                    "along=%.2f,%.2f speeds=%.2f,%.2f%s\n",
                                    time_, a.Name.c_str(), b.Name.c_str(), distance, depth,
                                    2 * bodies[c.car][0].halfLength, 2 * bodies[it->car][0].halfLength,
                                    a.distanceAlongPath, b.distanceAlongPath, a.p_speed.load(),
                                    b.p_speed.load(), PathsOf(a, b).c_str());
                    }
                }
        }
    }

    double time_ = 0;
    std::vector<CarInstanceClass*> cars_;
    std::unordered_map<CarInstanceClass*, Track> tracks_;
    std::set<std::pair<std::string, std::string>> collisionPairs_, overlapPairs_;
    std::set<std::string> redCars_;
};

