#pragma once
#include <chrono>
#include <cstdint>

#include "models/instances/ObjectInstance.h"

class RoadClass;

// Elapsed time handed to a move. The traffic step counts in milliseconds and the
// frame update in seconds; carrying the unit in the type keeps an object reached
// by both from moving a thousand times too far.
struct MoveTime {
    enum class Source : uint8_t { TrafficStep, FrameUpdate };
    std::chrono::duration<double> Elapsed{0};
    Source From = Source::FrameUpdate;

    // The time in the unit its caller counts in: milliseconds from the traffic step,
    // seconds from the frame update.
    double CallerUnits() const {
        return From == Source::TrafficStep ? std::chrono::duration<double, std::milli>(Elapsed).count()
                                           : Elapsed.count();
    }
    double Seconds() const { return Elapsed.count(); }
    double Milliseconds() const { return std::chrono::duration<double, std::milli>(Elapsed).count(); }
};

// Base of every placed object that moves by itself.
class MovingObjectInstanceClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(MovingObjectInstanceClass)
public:
    explicit MovingObjectInstanceClass(TObject* owner);

    bool Finished = false;
    // Links of the project's chains of traffic cars (Previous only in the chain of cars that drive).
    MovingObjectInstanceClass* Next = nullptr;
    MovingObjectInstanceClass* Previous = nullptr;
    // The car this one follows (cars are the only moving objects that are followed).
    MovingObjectInstanceClass* Followed = nullptr;
    ObjectInstanceClass* Follower = nullptr;
    int32_t FollowID = 0;
    double FollowDistance = 0;
    RoadClass* Road = nullptr;
    uint8_t Direction = 0;
    int32_t InitialSpeed = 0;
    double InitialPosition = 0;
    bool InitialPositionAllLaps = false;
    int32_t Lane = 0;
    int32_t Speed = 0;
    double Pitch = 0, Roll = 0;
    bool DontRotate = false;
    ZvPointType PathStart, PathEnd;
    bool Conditions = false;
    // Cleared while traffic movement holds the object still; the frame update moves only moving objects.
    bool Moving = true;
    double AppearPosition = 0;

    virtual void* GetDriver() { return nullptr; }
    virtual void CheckAppearCondition(RoadClass*, double, double) {}
    // Pass 0 advances the object; pass 1 lets a car re-apply its following rule.
    virtual void Move(int32_t pass, const MoveTime& dT) = 0;

    // The traffic step moves thousands of objects lying far apart in memory and would wait on fetching
    // each: it asks for an object's memory a few objects ahead of the one it moves. Its links first, then
    // (stage 0) the object's own lines a move reads, then (stage 1) what those lines point to.
    void PrefetchLinks() const {
        __builtin_prefetch(this);
        __builtin_prefetch(&Next);
    }
    virtual void PrefetchForStep(int32_t /*stage*/) const {}
    // The traffic step on the worker thread: milliseconds, at most 200.
    void MoveInTrafficStep(int32_t pass, std::chrono::duration<double, std::milli> dT) {
        Move(pass, MoveTime{dT, MoveTime::Source::TrafficStep});
    }
    // The per-frame update on the user-interface thread: the frame time in seconds.
    void MoveInFrame(int32_t pass, std::chrono::duration<double> dT) {
        Move(pass, MoveTime{dT, MoveTime::Source::FrameUpdate});
    }

    void PositionChanged(const ZvPointType& position) override {
        ObjectInstanceClass::PositionChanged(position);
    }
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    bool IsMovingObject() const override { return true; }
};
