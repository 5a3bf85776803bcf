/*
 * Holds lamp steps in a ring and hands them out by copying them into the caller's arrays. AddStep
 * fills the list, SetActive puts an unset index on the first step, and NextStep moves on and reads
 * through CurrentStep. An index of -1 marks that no step is current.
 */
#include "intersections/FlashSequencer.h"

#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(FlashSequencerClass, DBObjectClass)

FlashSequencerClass::FlashSequencerClass(TObject* owner) : DBObjectClass(owner) {}

void FlashSequencerClass::AddStep(const SignalDirectionArrayType& directions,
                                  const SignalCommandArrayType& commands, float duration) {
    ZV_ASSERT(directions.size() == commands.size(), "Invalid array parameters");
    steps_.push_back({directions, commands, duration});
}

void FlashSequencerClass::Clear() {
    steps_.clear();
    currentIndex_ = -1;
}

void FlashSequencerClass::SetActive(bool value) {
    if (value) {
        // One step alone would never flash.
        ZV_ASSERT(steps_.size() >= 2, "Insufficient items in sequence list for flashing");
        // Only an unset index moves, so switching off and on again resumes at the step already
        // reached.
        if (currentIndex_ == -1) currentIndex_ = 0;
    }
    active_ = value;
}

void FlashSequencerClass::MainLightOff(SignalDirectionArrayType& directions, SignalCommandArrayType& commands,
                                       float& duration) {
    directions = {SignalDirectionType::_sdMainLight};
    commands = {SignalCommandType::_scOff};
    duration = 0;
}

void FlashSequencerClass::CurrentStep(SignalDirectionArrayType& directions, SignalCommandArrayType& commands,
                                      float& duration) const {
    if (currentIndex_ < 0) {
        MainLightOff(directions, commands, duration);
        return;
    }
    // The index is in range here: it is set only while two or more steps exist, and Clear resets
    // it.
    const FlashSequenceItemType& step = steps_[currentIndex_];
    directions = step.directions;
    commands = step.commands;
    duration = step.duration;
}

void FlashSequencerClass::NextStep(SignalDirectionArrayType& directions, SignalCommandArrayType& commands,
                                   float& duration) {
    ZV_ASSERT(active_, "Invalid request: not active");
    // Clear can leave an active sequence without steps.
    if (steps_.size() < 2) {
        MainLightOff(directions, commands, duration);
        return;
    }
    // With three steps the index runs 0, 1, 2, 0. From -1 it becomes 0, so steps refilled while
    // active start at the first.
    currentIndex_ = currentIndex_ + 1 >= StepCount() ? 0 : currentIndex_ + 1;
    CurrentStep(directions, commands, duration);
}
