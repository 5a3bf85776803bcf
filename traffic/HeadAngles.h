#pragma once
#include <cstdint>
#include <string>

class TZvOpenGL;

// The head of a camera that rides along (the pilot's, the user's car's): turn and tilt in degrees and
// the angles they move toward.

// Moves both toward their targets at 45 degrees a second (at least one degree a step, never past the
// target) over dT milliseconds and hands them to the view.
void StepHeadAngles(int32_t& turn, int32_t& tilt, int32_t turnTarget, int32_t tiltTarget, TZvOpenGL* view,
                    double dT);
// The head commands of waypoints and scripts; false for any other command.
bool ExecuteHeadCommand(const std::string& command, double argument, int32_t& turn, int32_t& tilt,
                        int32_t& turnTarget, int32_t& tiltTarget);
// The speed, km/h, that a "* CHANGE SPEED *" or "* RESET *" argument gives: 0 to 1000 as the speed keys
// allow; an argument that is no number keeps the current speed.
int32_t CommandSpeed(double argument, int32_t current);
