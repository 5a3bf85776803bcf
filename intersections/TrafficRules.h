/*
 * Declares the answers that signals and give-way logic ask of a country, with the small types that
 * carry them. UsedSignalTimes tells which parts a phase has, DefaultTimes fills in their lengths,
 * and LightCommands gives the lamps for one state. The driving side, the median rule and
 * LightCommands are pure virtual, so a new country has to decide them, while the other answers
 * have defaults.
 */
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/plugins/PluginInterfaces.h"

// Derived from the last enumerator, so _China has to stay last, with the values running from 0
// without gaps, for this to be the count.
constexpr int TrafficControlCountryCount = int(TrafficControlCountryType::_China) + 1;

// The timed parts of a signal phase; the first three are also the state of a running phase.
enum class SignalTimeType : uint8_t { _stGreen, _stYellow, _stRed, _stLeadinRedAmber, _stGreenFlashing };
// Sizes SignalTimesType, so a part added after _stGreenFlashing has to be named here, or its index
// falls outside the array.
constexpr int SignalTimeCount = int(SignalTimeType::_stGreenFlashing) + 1;

// A set of SignalTimeType in one byte, bit k for part k.
using SignalTimeSetType = uint8_t;
constexpr SignalTimeSetType SignalTimeBit(SignalTimeType t) {
    // Part 3, _stLeadinRedAmber, gives 1 << 3 = 8. One byte has room for eight parts; the bit of a
    // ninth would be lost in the cast.
    return SignalTimeSetType(1u << unsigned(t));
}
// Seconds, indexed by SignalTimeType.
using SignalTimesType = std::array<float, SignalTimeCount>;

// Pairs a direction with the command it is to receive. One LightCommands call can return settings
// for two directions, so the direction travels with the command instead of being implied by the
// call.
struct TrafficRulesSignalSetting {
    SignalDirectionType direction;
    SignalCommandType command;
};
using TrafficRulesSignalSettingsArray = std::vector<TrafficRulesSignalSetting>;

// The per-country answers of signals and give-way logic. Pure behaviour: no state.
class TrafficRulesClass : public InterfacedObjectClass {
    ZV_DECLARE_CLASS(TrafficRulesClass)
public:
    explicit TrafficRulesClass(TObject* owner) : InterfacedObjectClass(owner) {}

    virtual bool PlanTurnsAwayFromMedianGiveWay() const = 0;
    virtual bool DrivesOnRight() const = 0;
    // Override this together with DefaultTimes, as China does, so that each part in the set also
    // has a length.
    virtual SignalTimeSetType UsedSignalTimes() const;
    // False unless a country overrides it; of the four countries only New Zealand does.
    virtual bool TurnersGiveWayVariant() const { return false; }
    // The lamps to set, in order, for one direction in one state of a phase.
    virtual TrafficRulesSignalSettingsArray LightCommands(SignalTimeType state, SignalDirectionType direction,
                                                          SignalCommandType command,
                                                          SignalCommandType nextCommand) const = 0;
    // Overwrites all five entries, so values the caller had put in times are lost.
    virtual void DefaultTimes(SignalTimesType& times) const;

protected:
    // Needs nothing from the object, hence static. The result holds exactly one setting, for the
    // direction asked about.
    static TrafficRulesSignalSettingsArray PlainRule(SignalTimeType state, SignalDirectionType direction,
                                                     SignalCommandType command,
                                                     SignalCommandType nextCommand);
    // Returns one setting, or two when a green arrow ends in the yellow state. mainLightAfterArrow
    // is used only for that second setting and is ignored when the direction is the main light
    // itself.
    static TrafficRulesSignalSettingsArray ArrowRule(SignalTimeType state, SignalDirectionType direction,
                                                     SignalCommandType command, SignalCommandType nextCommand,
                                                     SignalCommandType mainLightAfterArrow);
};

class TrafficRulesJapanClass : public TrafficRulesClass {
    ZV_DECLARE_CLASS(TrafficRulesJapanClass)
public:
    using TrafficRulesClass::TrafficRulesClass;
    bool PlanTurnsAwayFromMedianGiveWay() const override { return false; }
    bool DrivesOnRight() const override { return false; }
    TrafficRulesSignalSettingsArray LightCommands(SignalTimeType state, SignalDirectionType direction,
                                                  SignalCommandType command,
                                                  SignalCommandType nextCommand) const override;
};

class TrafficRulesNewZealandClass : public TrafficRulesClass {
    ZV_DECLARE_CLASS(TrafficRulesNewZealandClass)
public:
    using TrafficRulesClass::TrafficRulesClass;
    bool PlanTurnsAwayFromMedianGiveWay() const override { return false; }
    bool DrivesOnRight() const override { return false; }
    bool TurnersGiveWayVariant() const override { return true; }
    TrafficRulesSignalSettingsArray LightCommands(SignalTimeType state, SignalDirectionType direction,
                                                  SignalCommandType command,
                                                  SignalCommandType nextCommand) const override;
};

class TrafficRulesKoreaClass : public TrafficRulesClass {
    ZV_DECLARE_CLASS(TrafficRulesKoreaClass)
public:
    using TrafficRulesClass::TrafficRulesClass;
    bool PlanTurnsAwayFromMedianGiveWay() const override { return true; }
    bool DrivesOnRight() const override { return true; }
    TrafficRulesSignalSettingsArray LightCommands(SignalTimeType state, SignalDirectionType direction,
                                                  SignalCommandType command,
                                                  SignalCommandType nextCommand) const override;
};

class TrafficRulesChinaClass : public TrafficRulesClass {
    ZV_DECLARE_CLASS(TrafficRulesChinaClass)
public:
    using TrafficRulesClass::TrafficRulesClass;
    bool PlanTurnsAwayFromMedianGiveWay() const override { return false; }
    bool DrivesOnRight() const override { return true; }
    SignalTimeSetType UsedSignalTimes() const override;
    TrafficRulesSignalSettingsArray LightCommands(SignalTimeType state, SignalDirectionType direction,
                                                  SignalCommandType command,
                                                  SignalCommandType nextCommand) const override;
    void DefaultTimes(SignalTimesType& times) const override;
};
