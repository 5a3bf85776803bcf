#pragma once
#include <mutex>
#include <string>

#include "models/store/ThreeDeeStudio.h"

class SoundSystemClass;

// The control's sound system, through which "* START SOUND *" plays; none: sounds stay silent.
extern SoundSystemClass* ModelSoundSystem;

// What an animation is told about the instance it belongs to.
class AnimatedInstance {
public:
    virtual ~AnimatedInstance() = default;
    // Moving objects take "* CHANGE SPEED *" from a command that ends with an argument.
    virtual bool IsMovingObject() const = 0;
    virtual void ExecuteCommand(const std::string& name, double value) = 0;
};

bool IsSpecialMovementID(int32_t id);
void LinkCommandActions(GroupHierarchyArrayType& hierarchy, CommandArrayType& commands);
void StartCommand(CommandArrayType& commands, const std::string& name, double argument);
void StopCommandByName(CommandArrayType& commands, const std::string& name);
void ResetCommandStates(CommandArrayType& commands, GroupHierarchyArrayType& hierarchy);
void StepCommandAnimation(CommandArrayType& commands, AnimatedInstance* instance, const ZvPointType& point,
                          double dT);

// One owner's animation state. The traffic worker steps it while the user-interface
// thread draws from it, so every use goes through its lock.
class ModelAnimationState {
public:
    void Bind(const ThreeDeeStudioClass& model);
    void Start(const std::string& name, double argument);
    void Stop(const std::string& name);
    void Reset();
    void Step(AnimatedInstance* instance, const ZvPointType& point, double dT);
    bool AnyRunning();

    // Held while the hierarchy is read for drawing; re-entrant, as critical sections are.
    std::recursive_mutex Lock;
    GroupHierarchyArrayType Hierarchy;
    CommandArrayType Commands;
    KeyCommandType KeyCommands;
};
