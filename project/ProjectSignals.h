#pragma once
// What the project asks of the signal controllers and traffic generators. Intersections and roads
// gain these operations with the traffic and signal work; until a class has one, the call is left
// out at compile time, so the project's walks are in place when they arrive.

namespace project_signals {

template <class Intersection> void AdvanceSignalsOf(Intersection& x, double ms) {
    if constexpr (requires {
                      x.TypeOfTrafficControl();
                      x.SignalController();
                  }) {
        if (x.TypeOfTrafficControl() == decltype(x.TypeOfTrafficControl())::_itcSignals)
            if (auto* controller = x.SignalController()) controller->Advance(ms);
    }
}

template <class Generator> void StepGenerator(Generator* generator, double ms) {
    if constexpr (requires { generator->Step(ms); })
        if (generator) generator->Step(ms);
}

} // namespace project_signals
