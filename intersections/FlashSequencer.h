#pragma once
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"

// One step of a flashing sequence: command i goes to direction i for duration seconds.
struct FlashSequenceItemType {
    SignalDirectionArrayType directions;
    SignalCommandArrayType commands;
    float duration = 0;
};

// The lamp steps a signal controller without phases plays round and round.
// Not a scene class: never read from or written to a scene file.
class FlashSequencerClass : public DBObjectClass {
    ZV_DECLARE_CLASS(FlashSequencerClass)
public:
    explicit FlashSequencerClass(TObject* owner);

    void AddStep(const SignalDirectionArrayType& directions, const SignalCommandArrayType& commands,
                 float duration);
    // Keeps the active flag.
    void Clear();
    // Activation needs at least two steps.
    void SetActive(bool value);
    bool Active() const { return active_; }
    int32_t CurrentIndex() const { return currentIndex_; }
    int32_t StepCount() const { return static_cast<int32_t>(steps_.size()); }

    // Main light off for no time while there is no current step.
    void CurrentStep(SignalDirectionArrayType& directions, SignalCommandArrayType& commands,
                     float& duration) const;
    // Advances round the steps; asserts that the sequence is active.
    void NextStep(SignalDirectionArrayType& directions, SignalCommandArrayType& commands, float& duration);

private:
    int32_t currentIndex_ = -1; // 0-based
    std::vector<FlashSequenceItemType> steps_;
    bool active_ = false;

    static void MainLightOff(SignalDirectionArrayType& directions, SignalCommandArrayType& commands,
                             float& duration);
};
