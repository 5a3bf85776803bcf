// The traffic step and the chains of moving objects. The step runs on the worker thread while the
// user-interface thread draws and picks: the chains are touched only under their locks.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>

#include "alignment/curves/CurveBasics.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficController.h"
#include "models/instances/MovingObjectInstance.h"
#include "models/instances/ObjectInstance.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "project/ProjectSignals.h"
#include "roads/RoadClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"
#include "traffic/WaypointClass.h"

// Cars move first, then the road generators run, then the signals advance. The chain lock is held
// for the cars only and is released before the other two.
void ProjectClass::StepSimulation(double ms) {
    {
        std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
        MovingObjectInstanceClass* car = movingObjectHead;
        while (car) {
            // Only this car leaves the chain during the walk, so the three ahead stay in it.
            if (MovingObjectInstanceClass* ahead = car->Next) {
                ahead->PrefetchForStep(1);
                if (MovingObjectInstanceClass* second = ahead->Next) {
                    second->PrefetchForStep(0);
                    if (MovingObjectInstanceClass* third = second->Next) third->PrefetchLinks();
                }
            }
            car->MoveInTrafficStep(0, std::chrono::duration<double, std::milli>(ms));
            // Next is read after the move and before the removal, because RemoveMovingObject
            // reuses that link for the removed chain. A car added during the walk goes in at the
            // head, behind the walk, and first moves in the next step.
            MovingObjectInstanceClass* next = car->Next;
            if (car->Finished) RemoveMovingObject(car);
            car = next;
        }
    }
    for (int32_t i = 1; i <= roads.Count(); ++i) {
        RoadClass* road = GetRoad(i);
        project_signals::StepGenerator(road->trafficGeneratorStart.get(), ms);
        project_signals::StepGenerator(road->trafficGeneratorFinish.get(), ms);
    }
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        if (auto* x = ZvAs<IntersectionDriveBaseClass>(GetIntersection(i)))
            project_signals::AdvanceSignalsOf(*x, ms);
}

// New cars go in at the head, which needs no search and leaves the links between the other cars
// alone.
void ProjectClass::AddMovingObject(MovingObjectInstanceClass* car) {
    ZV_ASSERT(car, "AddMovingObject: no car");
    std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
    car->Next = movingObjectHead;
    car->Previous = nullptr;
    if (movingObjectHead) movingObjectHead->Previous = car;
    movingObjectHead = car;
    ++movingObjectCount;
}

// The object is not deleted but moved to a second chain, where it waits for FreeRemovedObjects.
// The caller may already hold the chain lock, as the step does, since that mutex is recursive.
void ProjectClass::RemoveMovingObject(MovingObjectInstanceClass* object) {
    ZV_ASSERT(object, "RemoveMovingObject: no object");
    {
        std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
        if (object->Next) object->Next->Previous = object->Previous;
        if (object->Previous) {
            object->Previous->Next = object->Next;
        } else {
            // An object without a predecessor has to be the head. Anything else is not linked
            // here, and unlinking it would lose the real chain.
            ZV_ASSERT(object == movingObjectHead, "RemoveMovingObject: object is not in the chain");
            movingObjectHead = object->Next;
        }
        object->Previous = nullptr;
        --movingObjectCount;
    }
    std::lock_guard<std::recursive_mutex> guard(removedObjectLock);
    // The removed chain is linked one way through Next alone, so the object's old successor is
    // gone after this line.
    object->Next = removedObjectHead;
    removedObjectHead = object;
}

void ProjectClass::RemoveTraffic() {
    // The wait comes before the lock. A running step needs the same lock to finish, so waiting
    // while holding it could block both threads.
    WaitStepIdle();
    std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
    MovingObjectInstanceClass* car = movingObjectHead;
    while (car) {
        MovingObjectInstanceClass* next = car->Next;
        // Cars are deleted directly and do not pass through the removed chain, which this method
        // leaves as it is.
        delete car;
        car = next;
    }
    movingObjectHead = nullptr;
    for (int32_t i = 1; i <= roads.Count(); ++i)
        GetRoad(i)->ResetTraffic();
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        if (auto* x = ZvAs<IntersectionDriveBaseClass>(GetIntersection(i))) x->ClearTraffic();
    movingObjectCount = 0;
}

// Takes cars that have a driver out of the lane network and retires them through the removed
// chain. Objects without a driver stay in the moving chain.
void ProjectClass::TakeTrafficOffTheLanes() {
    WaitStepIdle();
    const auto leave = [](MovingObjectInstanceClass* object) {
        auto* car = ZvAs<CarInstanceClass>(object);
        if (!car || !car->Driver) return false;
        car->Driver->LeaveLaneNetwork();
        car->Finished = true;
        return true;
    };
    {
        std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
        for (MovingObjectInstanceClass* object = movingObjectHead; object;) {
            // The next link is saved first, because a removal overwrites it.
            MovingObjectInstanceClass* next = object->Next;
            if (leave(object)) RemoveMovingObject(object);
            object = next;
        }
    }
    // A finished car not freed yet may still stand in a queue (one taken off without its last move).
    std::lock_guard<std::recursive_mutex> guard(removedObjectLock);
    // This walk changes the cars but not the chain, so freeing them is still left to
    // FreeRemovedObjects.
    for (MovingObjectInstanceClass* object = removedObjectHead; object; object = object->Next)
        leave(object);
}

void ProjectClass::ResetTraffic() {
    RemoveTraffic();
    // Traffic run after a reset starts afresh: every signal at the start of its cycle, as the scene's
    // opening leaves it, not where the last run stopped.
    std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        if (auto* x = ZvAs<IntersectionDriveBaseClass>(GetIntersection(i))) x->ResetSignals();
}

// Returns how many objects were freed. The callback sees each one while it is still alive, with
// the lock held.
int32_t ProjectClass::FreeRemovedObjects(const std::function<void(MovingObjectInstanceClass&)>& beforeFree) {
    int32_t freed = 0;
    std::lock_guard<std::recursive_mutex> guard(removedObjectLock);
    // Tested inside the lock: the worker may be pushing a car this very moment.
    while (removedObjectHead) {
        std::unique_ptr<MovingObjectInstanceClass> object(removedObjectHead);
        // The head moves on before the callback runs, so the object is already out of the chain by
        // then. The unique_ptr deletes it at the end of the round, even if the callback throws.
        removedObjectHead = object->Next;
        ++freed;
        if (beforeFree) beforeFree(*object);
    }
    return freed;
}

namespace {

// One hook serves the whole program. The owner is just an identity to compare and is not
// dereferenced here.
struct StepIdleHook {
    std::mutex mutex;
    const void* owner = nullptr;
    std::function<void()> wait;
};

StepIdleHook& TheStepIdleHook() {
    static StepIdleHook hook;
    return hook;
}

} // namespace

void ProjectClass::SetStepIdleHook(const void* owner, std::function<void()> wait) {
    StepIdleHook& hook = TheStepIdleHook();
    std::lock_guard<std::mutex> lock(hook.mutex);
    // A new registration replaces the previous one, whoever made it.
    hook.owner = owner;
    hook.wait = std::move(wait);
}

void ProjectClass::ClearStepIdleHook(const void* owner) {
    StepIdleHook& hook = TheStepIdleHook();
    std::lock_guard<std::mutex> lock(hook.mutex);
    // Only the current owner can clear the hook. If A registers, then B, a late clear from A
    // leaves B's wait in place.
    if (hook.owner != owner) return;
    hook.owner = nullptr;
    hook.wait = nullptr;
}

void ProjectClass::WaitStepIdle() {
    std::function<void()> wait;
    {
        StepIdleHook& hook = TheStepIdleHook();
        std::lock_guard<std::mutex> lock(hook.mutex);
        // The copy keeps the function alive for the call below, even if the hook is cleared
        // meanwhile.
        wait = hook.wait;
    }
    // Outside the hook's lock: the wait may be long, and the worker may reach here itself.
    if (wait) wait();
}

void ProjectClass::FireWaypoints(CurveBasicsClass* curve, double lane, double position, double step,
                                 bool forward, IZvInstance* instance, bool includeLookAtMe) {
    // An instance that does not support waypoint commands becomes a null receiver, and the
    // waypoints are still run.
    FireWaypoints(curve, lane, position, step, forward,
                  instance ? dynamic_cast<ISupportWaypointCommands*>(instance) : nullptr, includeLookAtMe);
}

void ProjectClass::FireWaypoints(CurveBasicsClass* curve, double lane, double position, double step,
                                 bool forward, ISupportWaypointCommands* receiver, bool includeLookAtMe) {
    // Without a curve nothing was passed; a waypoint not yet resolved has no curve either.
    if (!curve) return;
    // The position is the one after the step. At 105 with a step of 10, a forward move covers 95
    // to 105 and a backward one 105 to 115.
    const double previous = forward ? position - step : position + step;
    const double low = std::min(previous, position);
    const double high = std::max(previous, position);
    for (size_t i = 1; i < waypoints.size(); ++i) {
        auto* waypoint = ZvAs<WaypointClass>(waypoints[i]);
        // Flight paths carry waypoints too: the road is set only for waypoints on roads.
        if (!waypoint || (waypoint->path != curve && static_cast<CurveBasicsClass*>(waypoint->road) != curve))
            continue;
        // Both ends of the stretch count. The lane comes in as a double and is rounded to the
        // nearest whole lane, not cut off.
        if (waypoint->distance >= low && waypoint->distance <= high)
            waypoint->ExecuteCommands(forward, int32_t(std::nearbyint(lane)), includeLookAtMe, receiver);
    }
}

void ProjectClass::QueueInstanceCommand(int32_t instanceID, const std::string& command, double argument,
                                        bool start) {
    // Commands are only stored here; they take effect when RunQueuedInstanceCommands is next
    // called.
    std::lock_guard<std::mutex> guard(queuedInstanceCommandLock);
    queuedInstanceCommands.push_back({instanceID, command, argument, start});
}

void ProjectClass::RunQueuedInstanceCommands() {
    std::vector<QueuedInstanceCommandType> queued;
    {
        std::lock_guard<std::mutex> guard(queuedInstanceCommandLock);
        // The swap empties the queue in one move, and the commands then run without the lock. This
        // mutex is not recursive, so a command that queues another would otherwise block itself.
        // The new one waits for the next call.
        queued.swap(queuedInstanceCommands);
    }
    for (const QueuedInstanceCommandType& c : queued) {
        ObjectInstanceClass* instance = FindInstanceByID(c.instanceID);
        // An instance that no longer exists when its command comes up is skipped, and the rest
        // still run.
        if (!instance) continue;
        if (c.start)
            instance->ExecuteCommand(c.command, c.argument);
        else
            instance->StopCommand(c.command);
    }
}

int32_t ProjectClass::GetTrafficProfileCount() const {
    return trafficProfiles ? trafficProfiles->Count() : 0;
}

TrafficProfileClass* ProjectClass::GetTrafficProfile(int32_t i) const {
    // Unlike the count, this needs the list to exist. Places run from 1 to GetTrafficProfileCount.
    return trafficProfiles->Items(i);
}

bool ProjectClass::IsTrafficProfileNameFree(const std::string& profileName,
                                            const TrafficProfileClass* profile) const {
    for (int32_t i = 1; i <= GetTrafficProfileCount(); ++i) {
        const TrafficProfileClass* other = trafficProfiles->Items(i);
        // The profile passed in is left out of the comparison, so it may keep its own name. With
        // null, the name is compared with the whole list. Case counts: "Cars" and "cars" are
        // different names.
        if (other != profile && other->name == profileName) return false;
    }
    return true;
}
