#include "models/store/ModelAnimation.h"

#include <cmath>

#include "platform/ZvAssert.h"
#include "scenery/Sound.h"

SoundSystemClass* ModelSoundSystem = nullptr;

CommandActionType::CommandActionType() = default;
CommandActionType::~CommandActionType() = default;
CommandActionType::CommandActionType(CommandActionType&&) noexcept = default;
CommandActionType& CommandActionType::operator=(CommandActionType&&) noexcept = default;

namespace modelanimation {

void Finish(CommandActionType& a) {
    a.Finished = true;
    a.Active = false;
}

} // namespace modelanimation

bool IsSpecialMovementID(int32_t id) {
    return id >= -5 && id <= -1;
}

void ThreeDeeStudioClass::CopyInstanceState(GroupHierarchyArrayType& hierarchy, CommandArrayType& commands,
                                            KeyCommandType& keyCommands) const {
    hierarchy = Hierarchy;
    commands.clear();
    commands.resize(Commands.size());
    for (size_t i = 0; i < Commands.size(); ++i) {
        const CommandType& from = Commands[i];
        CommandType& to = commands[i];
        to.ID = from.ID;
        to.Name = from.Name;
        to.MaxActionID = from.MaxActionID;
        to.Running = from.Running;
        to.AutoRepeat = from.AutoRepeat;
        to.Actions.resize(from.Actions.size());
        for (size_t j = 0; j < from.Actions.size(); ++j) {
            const CommandActionType& a = from.Actions[j];
            CommandActionType& b = to.Actions[j];
            b.ID = a.ID;
            b.MovementID = a.MovementID;
            b.Start = a.Start;
            b.IDsString = a.IDsString;
            b.IDs = a.IDs;
            b.AmountType = a.AmountType;
            b.Amount = a.Amount;
            b.Speed = a.Speed;
            b.SoundFile = a.SoundFile;
        }
    }
    keyCommands = KeyCommands;
    LinkCommandActions(hierarchy, commands);
}

void LinkCommandActions(GroupHierarchyArrayType& hierarchy, CommandArrayType& commands) {
    for (size_t c = 1; c < commands.size(); ++c)
        for (size_t j = 1; j < commands[c].Actions.size(); ++j) {
            CommandActionType& a = commands[c].Actions[j];
            a.Movement = nullptr;
            for (size_t n = 1; n < hierarchy.size() && !a.Movement; ++n)
                for (size_t m = 1; m < hierarchy[n].Movements.size(); ++m)
                    if (hierarchy[n].Movements[m].ID == a.MovementID) {
                        a.Movement = &hierarchy[n].Movements[m];
                        break;
                    }
            ZV_ASSERT(a.Movement || IsSpecialMovementID(a.MovementID),
                      "ThreeDeeStudio: action without movement");
        }
}

void StartCommand(CommandArrayType& commands, const std::string& name, double argument) {
    for (size_t c = 1; c < commands.size(); ++c) {
        CommandType& cmd = commands[c];
        if (cmd.Name != name || cmd.Running) continue;
        bool anyActive = false;
        for (size_t j = 1; j < cmd.Actions.size(); ++j)
            anyActive = anyActive || cmd.Actions[j].Active;
        if (!anyActive)
            for (size_t j = 1; j < cmd.Actions.size(); ++j) {
                cmd.Actions[j].Finished = false;
                cmd.Actions[j].Active = cmd.Actions[j].Start == 0;
            }
        cmd.Running = true;
        cmd.Argument = argument;
        return;
    }
}

void StopCommandByName(CommandArrayType& commands, const std::string& name) {
    for (size_t c = 1; c < commands.size(); ++c)
        if (commands[c].Name == name) {
            commands[c].Running = false;
            return;
        }
}

void ResetCommandStates(CommandArrayType& commands, GroupHierarchyArrayType& hierarchy) {
    for (size_t c = 1; c < commands.size(); ++c) {
        commands[c].Running = false;
        for (size_t j = 1; j < commands[c].Actions.size(); ++j) {
            auto& a = commands[c].Actions[j];
            a.Active = false;
            a.Finished = false;
            a.Progress = 0;
        }
    }
    for (size_t n = 1; n < hierarchy.size(); ++n)
        for (size_t m = 1; m < hierarchy[n].Movements.size(); ++m)
            hierarchy[n].Movements[m].CurrentAmount = 0;
}

namespace modelanimation {

void StepMovement(CommandActionType& a, double dT) {
    HierarchyMovementType* m = a.Movement;
    ZV_ASSERT(m && m->ID == a.MovementID, "ThreeDeeStudio: movement of another action");
    switch (a.AmountType) {
    case 0: { // Delta
        const double sign = a.Amount > 0 ? 1.0 : (a.Amount < 0 ? -1.0 : 0.0);
        const double d = sign * a.Speed * dT;
        a.Progress += d;
        if ((d > 0 && a.Progress > a.Amount) || (d < 0 && a.Progress < a.Amount)) {
            m->CurrentAmount += d - (a.Progress - a.Amount);
            a.Progress = 0;
            Finish(a);
        } else {
            m->CurrentAmount += d;
        }
        break;
    }
    case 1: { // Absolute
        const double d = a.Amount <= m->CurrentAmount ? -a.Speed * dT : a.Speed * dT;
        m->CurrentAmount += d;
        if ((d > 0 && m->CurrentAmount > a.Amount) || (d < 0 && m->CurrentAmount < a.Amount)) {
            m->CurrentAmount = a.Amount;
            Finish(a);
        }
        break;
    }
    case 2:
        m->CurrentAmount += a.Speed * dT;
        break;
    case 3:
        m->CurrentAmount -= a.Speed * dT;
        break;
    default:
        ZV_ASSERT(false, "ThreeDeeStudio: amount type");
    }
}

void StepSpecial(CommandArrayType& commands, CommandType& cmd, CommandActionType& a,
                 AnimatedInstance* instance, const ZvPointType& point, double dT) {
    switch (a.MovementID) {
    case -5: {
        const double r = std::nearbyint(a.Amount);
        for (size_t j = 1; j < cmd.Actions.size(); ++j)
            if (cmd.Actions[j].ID == r) {
                Finish(cmd.Actions[j]);
                break;
            }
        Finish(a);
        break;
    }
    case -4: {
        const double k = std::floor(a.Amount);
        if (k >= 1 && k <= static_cast<double>(commands.size()) - 1) {
            CommandType& other = commands[static_cast<size_t>(k)];
            other.Running = false;
            for (size_t j = 1; j < other.Actions.size(); ++j)
                other.Actions[j].Sound.reset();
        }
        Finish(a);
        break;
    }
    case -3:
        for (size_t c = 1; c < commands.size(); ++c)
            for (size_t j = 1; j < commands[c].Actions.size(); ++j) {
                auto& s = commands[c].Actions[j];
                if (s.MovementID == -2 && s.Sound && s.SoundFile == a.SoundFile) {
                    s.Sound->Stop();
                    s.Sound.reset();
                }
            }
        Finish(a);
        break;
    case -2:
        if (!a.Sound) {
            a.Sound = std::make_unique<SoundClass>(ModelSoundSystem);
            if (!a.Sound->Load(a.SoundFile, instance != nullptr)) a.Sound.reset();
        }
        if (a.Sound) {
            a.Sound->Play(true);
            if (instance) a.Sound->SetPosition(point);
        }
        Finish(a);
        break;
    case -1:
        a.Progress += dT;
        if (a.Progress > a.Amount) {
            a.Progress = 0;
            Finish(a);
        }
        break;
    default:
        break;
    }
}

} // namespace modelanimation

void StepCommandAnimation(CommandArrayType& commands, AnimatedInstance* instance, const ZvPointType& point,
                          double dT) {
    for (size_t c = 1; c < commands.size(); ++c) {
        if (!commands[c].Running) continue;
        for (size_t j = 1; j < commands[c].Actions.size(); ++j) {
            CommandActionType& a = commands[c].Actions[j];
            if (!a.Active) continue;
            if (IsSpecialMovementID(a.MovementID))
                modelanimation::StepSpecial(commands, commands[c], a, instance, point, dT);
            else
                modelanimation::StepMovement(a, dT);
        }
    }
    for (size_t c = 1; c < commands.size(); ++c) {
        CommandType& cmd = commands[c];
        if (!cmd.Running) continue;
        for (size_t j = 1; j < cmd.Actions.size(); ++j) {
            CommandActionType& a = cmd.Actions[j];
            if (a.Active || a.Finished || a.IDs.size() <= 1) continue;
            bool waiting = false;
            for (size_t k = 1; k < a.IDs.size() && !waiting; ++k)
                for (size_t i = 1; i < cmd.Actions.size(); ++i)
                    if (cmd.Actions[i].ID == a.IDs[k]) {
                        waiting = !cmd.Actions[i].Finished;
                        break;
                    }
            if (!waiting) a.Active = true;
        }
    }
    for (size_t c = 1; c < commands.size(); ++c) {
        CommandType& cmd = commands[c];
        if (!cmd.Running) continue;
        bool any = false;
        for (size_t j = 1; j < cmd.Actions.size(); ++j)
            any = any || cmd.Actions[j].Active;
        cmd.Running = any;
        if (any) continue;
        if (cmd.AutoRepeat)
            StartCommand(commands, cmd.Name, 0);
        else if (cmd.Argument != 0 && instance && instance->IsMovingObject())
            instance->ExecuteCommand("* CHANGE SPEED *", cmd.Argument);
    }
}

void ModelAnimationState::Bind(const ThreeDeeStudioClass& model) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    model.CopyInstanceState(Hierarchy, Commands, KeyCommands);
}

void ModelAnimationState::Start(const std::string& name, double argument) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    StartCommand(Commands, name, argument);
}

void ModelAnimationState::Stop(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    StopCommandByName(Commands, name);
}

void ModelAnimationState::Reset() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    ResetCommandStates(Commands, Hierarchy);
}

void ModelAnimationState::Step(AnimatedInstance* instance, const ZvPointType& point, double dT) {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    StepCommandAnimation(Commands, instance, point, dT);
}

bool ModelAnimationState::AnyRunning() {
    std::lock_guard<std::recursive_mutex> guard(Lock);
    for (size_t c = 1; c < Commands.size(); ++c)
        if (Commands[c].Running) return true;
    return false;
}
