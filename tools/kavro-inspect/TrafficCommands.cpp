#include "TrafficCommands.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "RoadCommands.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "intersections/DrivingCurveDetails.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficGeneratorClass.h"

namespace {

// Checks every traffic car of the project between two steps: no two cars closer in plan than a car's
// width unless one follows the other in a lane, no car over its stop line while its light is red, every
// car on its curve and in that curve's queue, every number finite. Also counts the cars that leave a
// crossing and the cars of one lane that overlap.
class TrafficChecker {
public:
    // The plan distance (m) under which two cars touch: a car's width.
    static constexpr double kTouch = 1.5;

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

    void CheckPairs() {
        // Cars by plan cell of kTouch: a touching pair lies in one cell or in neighbouring ones.
        struct Cell {
            int64_t key;
            size_t car;
        };
        std::vector<Cell> cells;
        std::vector<ZvPointType> at(cars_.size());
        const auto key = [](int64_t i, int64_t j) { return (i << 32) ^ (j & 0xFFFFFFFF); };
        for (size_t k = 0; k < cars_.size(); ++k) {
            at[k] = cars_[k]->Driver->GetFrontPoint();
            if (!std::isfinite(at[k].x) || !std::isfinite(at[k].z)) continue;
            cells.push_back(
                {key(int64_t(std::floor(at[k].x / kTouch)), int64_t(std::floor(at[k].z / kTouch))), k});
        }
        std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.key < b.key; });
        for (const Cell& c : cells) {
            const int64_t i = int64_t(std::floor(at[c.car].x / kTouch)),
                          j = int64_t(std::floor(at[c.car].z / kTouch));
            for (int64_t di = -1; di <= 1; ++di)
                for (int64_t dj = -1; dj <= 1; ++dj) {
                    const int64_t k = key(i + di, j + dj);
                    auto range = std::equal_range(cells.begin(), cells.end(), Cell{k, 0},
                                                  [](const Cell& a, const Cell& b) { return a.key < b.key; });
                    for (auto it = range.first; it != range.second; ++it) {
                        if (it->car <= c.car) continue;
                        const double dx = at[c.car].x - at[it->car].x, dz = at[c.car].z - at[it->car].z;
                        const double distance = std::sqrt(dx * dx + dz * dz);
                        if (distance >= kTouch) continue;
                        CarDriverClass& a = *cars_[c.car]->Driver;
                        CarDriverClass& b = *cars_[it->car]->Driver;
                        if (InOneLane(a, b)) {
                            Overlap(&a, &b, distance - kTouch);
                        } else if (collisionPairs_.insert(PairOf(&a, &b)).second) {
                            ++collisions;
                            std::printf(
                                "collision t=%.1f cars=%s,%s distance=%.2f along=%.2f,%.2f speeds=%.2f,%.2f"
                                "%s\n",
                                time_, a.Name.c_str(), b.Name.c_str(), distance, a.distanceAlongPath,
                                b.distanceAlongPath, a.p_speed.load(), b.p_speed.load(),
                                PathsOf(a, b).c_str());
                        }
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

} // namespace

int InspectTraffic(const std::string& file, double seconds, std::optional<uint32_t> seed, bool check) {
    const std::unique_ptr<ProjectClass> project = BuildSceneOrReport(file);
    if (!project) return 1;
    if (seed)
        zvrandom::SetRandSeed(*seed);
    else
        zvrandom::Randomize();
    FrameClock clock;
    // Five frames a second: every step covers 200 ms.
    clock.FixedFrameRate = 5;
    const int64_t steps = std::llround(seconds * 5);
    int64_t updates = 0, finished = 0;
    std::unique_ptr<TrafficChecker> checker = check ? std::make_unique<TrafficChecker>() : nullptr;
    const auto started = std::chrono::steady_clock::now();
    {
        TDrivingThread worker(clock, [&] { return project.get(); });
        for (int64_t i = 0; i < steps; ++i) {
            {
                std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
                updates += project->movingObjectCount;
            }
            worker.StartStep();
            worker.WaitStepDone();
            if (checker) checker->Check(*project, double(i + 1) / 5);
            // What a frame does between steps: the finished cars freed, queued commands run.
            finished += project->FreeRemovedObjects();
            project->RunQueuedInstanceCommands();
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    int64_t spawned = 0;
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
        spawned += project->GetRoad(i)->trafficGeneratorStart->spawnedCount +
                   project->GetRoad(i)->trafficGeneratorFinish->spawnedCount;
    int32_t running;
    {
        std::lock_guard<std::recursive_mutex> guard(project->movingObjectLock);
        running = project->movingObjectCount;
    }
    std::printf("cars=%d spawned=%lld finished=%lld updates=%lld ups=%.0f\n", running, (long long)spawned,
                (long long)finished, (long long)updates, wall > 0 ? double(updates) / wall : 0.0);
    int status = 0;
    if (checker) {
        checker->Finish(spawned, running, finished);
        std::printf("check collisions=%lld red=%lld lost=%lld nan=%lld overlaps=%lld through=%lld\n",
                    (long long)checker->collisions, (long long)checker->red, (long long)checker->lost,
                    (long long)checker->nan, (long long)checker->overlaps, (long long)checker->through);
        if (checker->collisions || checker->red || checker->lost || checker->nan) status = 3;
    }
    const int leftOut = ReportRoadsLeftOut(*project);
    project->ResetTraffic();
    CurrentProject = nullptr;
    return status ? status : leftOut;
}
