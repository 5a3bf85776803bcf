/*
 * Turns the driver's head toward its target angles at a limited rate, and interprets the head and
 * speed arguments of waypoint commands.
 */
#include "traffic/HeadAngles.h"

#include <algorithm>
#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "view/opengl/ZvOpenGL.h"

namespace head_angles {

void Approach(int32_t& angle, int32_t target, int32_t step) {
    if (angle < target)
        angle = std::min(angle + step, target);
    else if (angle > target)
        angle = std::max(angle - step, target);
}

} // namespace head_angles

void StepHeadAngles(int32_t& turn, int32_t& tilt, int32_t turnTarget, int32_t tiltTarget, TZvOpenGL* view,
                    double dT) {
    // About 45 degrees per second, but at least 1 per call, so short frames still make progress:
    // 20 ms gives 0.9, rounded to 1.
    const int32_t step = std::max(RoundHalfEven(45 * dT / 1000), 1);
    head_angles::Approach(turn, turnTarget, step);
    head_angles::Approach(tilt, tiltTarget, step);
    if (view) {
        // Only the view gets the normalised angle; turn itself stays comparable with its target.
        view->HeadTurn = NormalHeadTurn(turn);
        view->HeadTilt = tilt;
    }
}

bool ExecuteHeadCommand(const std::string& command, double argument, int32_t& turn, int32_t& tilt,
                        int32_t& turnTarget, int32_t& tiltTarget) {
    if (command == "* SLOWLY TURN HEAD *")
        turnTarget = RoundHalfEven(argument);
    else if (command == "* SLOWLY TILT HEAD *")
        tiltTarget = RoundHalfEven(argument);
    else if (command == "* TURN HEAD *")
        turn = turnTarget = RoundHalfEven(argument);
    else if (command == "* TILT HEAD *")
        tilt = tiltTarget = RoundHalfEven(argument);
    else
        return false;
    return true;
}

int32_t CommandSpeed(double argument, int32_t current) {
    // Tested first because clamp lets NaN through. Otherwise -20 becomes 0 and 1500 becomes 1000.
    if (std::isnan(argument)) return current;
    return RoundHalfEven(std::clamp(argument, 0.0, 1000.0));
}
