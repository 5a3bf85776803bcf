/*
 * Turns the state of a signal phase and two commands, the present one and the next, into lamp
 * settings for one direction. Two static rules do the work: PlainRule answers for that direction
 * alone, while ArrowRule may add a setting for the main light when an arrow ends. The
 * LightCommands overrides only pick a rule and, with ArrowRule, the main light's command. Nothing
 * is stored, so a result depends on the arguments alone.
 */
#include "intersections/TrafficRules.h"

using enum SignalTimeType;
using enum SignalDirectionType;
using enum SignalCommandType;

ZV_DEFINE_ABSTRACT_CLASS(TrafficRulesClass, InterfacedObjectClass)
ZV_DEFINE_CLASS(TrafficRulesJapanClass, TrafficRulesClass)
ZV_DEFINE_CLASS(TrafficRulesNewZealandClass, TrafficRulesClass)
ZV_DEFINE_CLASS(TrafficRulesKoreaClass, TrafficRulesClass)
ZV_DEFINE_CLASS(TrafficRulesChinaClass, TrafficRulesClass)

SignalTimeSetType TrafficRulesClass::UsedSignalTimes() const {
    // Bits 0, 1 and 2, so the set is 7; a country with more parts has to override this.
    return SignalTimeBit(_stGreen) | SignalTimeBit(_stYellow) | SignalTimeBit(_stRed);
}

void TrafficRulesClass::DefaultTimes(SignalTimesType& times) const {
    // Seconds in SignalTimeType order: green 10, yellow 3, red 2. The last two are 0 because the
    // base set leaves those parts out.
    times = {10, 3, 2, 0, 0};
}

TrafficRulesSignalSettingsArray TrafficRulesClass::PlainRule(SignalTimeType state,
                                                             SignalDirectionType direction,
                                                             SignalCommandType command,
                                                             SignalCommandType nextCommand) {
    // Starts as off, which is also the answer for the lead-in and flashing parts, as the switch
    // has no case for them.
    TrafficRulesSignalSettingsArray result{{direction, _scOff}};
    switch (state) {
    case _stGreen:
        result[0].command = command;
        break;
    case _stYellow:
    case _stRed:
        // Only a green has to be wound down. If the next command is green too, the lamp stays
        // green through yellow and red; otherwise it shows yellow, then red. Other commands are
        // held unchanged.
        if (command == _scGreenOn)
            result[0].command =
                nextCommand == _scGreenOn ? _scGreenOn : (state == _stYellow ? _scYellowOn : _scRedOn);
        else
            result[0].command = command;
        break;
    default:
        break;
    }
    return result;
}

TrafficRulesSignalSettingsArray
TrafficRulesClass::ArrowRule(SignalTimeType state, SignalDirectionType direction, SignalCommandType command,
                             SignalCommandType nextCommand, SignalCommandType mainLightAfterArrow) {
    if (direction == _sdMainLight) return PlainRule(state, direction, command, nextCommand);
    TrafficRulesSignalSettingsArray result{{direction, _scOff}};
    // An arrow that is green now and next stays lit through yellow and red; other arrows are off
    // in both.
    bool staysGreen = command == _scGreenOn && nextCommand == _scGreenOn;
    switch (state) {
    case _stGreen:
        result[0].command = command;
        break;
    case _stYellow:
        // An ending arrow goes dark and a second setting takes over on the main light. For Japan
        // the result is the arrow with _scOff, then _sdMainLight with _scYellowOn.
        if (staysGreen)
            result[0].command = _scGreenOn;
        else if (command == _scGreenOn)
            result.push_back({_sdMainLight, mainLightAfterArrow});
        break;
    case _stRed:
        if (staysGreen) result[0].command = _scGreenOn;
        break;
    default:
        break;
    }
    return result;
}

TrafficRulesSignalSettingsArray TrafficRulesJapanClass::LightCommands(SignalTimeType state,
                                                                      SignalDirectionType direction,
                                                                      SignalCommandType command,
                                                                      SignalCommandType nextCommand) const {
    return ArrowRule(state, direction, command, nextCommand, _scYellowOn);
}

TrafficRulesSignalSettingsArray
TrafficRulesNewZealandClass::LightCommands(SignalTimeType state, SignalDirectionType direction,
                                           SignalCommandType command, SignalCommandType nextCommand) const {
    return PlainRule(state, direction, command, nextCommand);
}

TrafficRulesSignalSettingsArray TrafficRulesKoreaClass::LightCommands(SignalTimeType state,
                                                                      SignalDirectionType direction,
                                                                      SignalCommandType command,
                                                                      SignalCommandType nextCommand) const {
    // Differs from Japan only in the command the main light gets when a green arrow ends.
    return ArrowRule(state, direction, command, nextCommand, _scRedAndYellowOn);
}

TrafficRulesSignalSettingsArray TrafficRulesChinaClass::LightCommands(SignalTimeType state,
                                                                      SignalDirectionType direction,
                                                                      SignalCommandType command,
                                                                      SignalCommandType nextCommand) const {
    return PlainRule(state, direction, command, nextCommand);
}

SignalTimeSetType TrafficRulesChinaClass::UsedSignalTimes() const {
    return SignalTimeBit(_stGreen) | SignalTimeBit(_stYellow) | SignalTimeBit(_stRed) |
           SignalTimeBit(_stLeadinRedAmber) | SignalTimeBit(_stGreenFlashing);
}

void TrafficRulesChinaClass::DefaultTimes(SignalTimesType& times) const {
    // The two parts that China adds in UsedSignalTimes need a length, here 2 seconds each; the
    // first three keep the base values.
    times = {10, 3, 2, 2, 2};
}
