#pragma once
// Runs a scene's traffic from a seed as the program's frames do (a 200 ms step, then the finished cars
// freed and queued commands run) and hashes the exact bits of what every car did: the step it was made
// in, its front point and speed after every step, and the step it finished in with its last point. Any
// change to any car's path changes the hash.
#include <cstdint>
#include <mutex>
#include <ostream>
#include <unordered_map>

#include "foundation/helpers/ZvRandom.h"
#include "project/ProjectClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"

namespace demo_scene {

struct TrafficPrint {
    uint64_t hash = 14695981039346656037ull;
    int64_t made = 0, finished = 0;

    // FNV-1a.
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash ^= p[i];
            hash *= 1099511628211ull;
        }
    }
    template <typename T> void Add(T v) { Add(&v, sizeof v); }
    void Add(const ZvPointType& p) {
        Add(p.x);
        Add(p.y);
        Add(p.z);
    }
};

inline std::ostream& operator<<(std::ostream& out, const TrafficPrint& p) {
    return out << "hash " << std::hex << "0x" << p.hash << std::dec << ", " << p.made << " made, "
               << p.finished << " finished";
}

inline TrafficPrint FingerprintTraffic(ProjectClass& project, uint32_t seed, int32_t steps) {
    project.ResetTraffic();
    project.FreeRemovedObjects();
    zvrandom::SetRandSeed(seed);
    TrafficPrint print;
    std::unordered_map<const MovingObjectInstanceClass*, int32_t> madeIn;
    for (int32_t step = 1; step <= steps; ++step) {
        project.StepSimulation(200);
        project.FreeRemovedObjects([&](MovingObjectInstanceClass& o) {
            auto* car = ZvAs<CarInstanceClass>(&o);
            if (!car || !car->Driver) return;
            ++print.finished;
            print.Add(madeIn[&o]);
            print.Add(step);
            print.Add(car->Driver->GetFrontPoint());
            madeIn.erase(&o);
        });
        project.RunQueuedInstanceCommands();
        std::lock_guard<std::recursive_mutex> guard(project.movingObjectLock);
        for (MovingObjectInstanceClass* o = project.movingObjectHead; o; o = o->Next) {
            auto* car = ZvAs<CarInstanceClass>(o);
            if (!car || !car->Driver) continue;
            if (madeIn.emplace(o, step).second) {
                ++print.made;
                print.Add(step);
            }
            print.Add(car->Driver->GetFrontPoint());
            print.Add(car->Driver->p_speed.load());
        }
    }
    project.ResetTraffic();
    project.FreeRemovedObjects();
    return print;
}

} // namespace demo_scene
