#pragma once
#include <cstdint>

class GLCameraClass;

// The walker of the "Pedestrian" mode: stays on one road, between its outer edges and within its
// length, with the eye at a fixed height above the road surface.
class PedestrianClass {
public:
    PedestrianClass() = default;

    // The next update puts the walker at the road edge of the driving side, looking along the road.
    bool placed = false;
    // Metres from the centre line, positive toward the road's left edge.
    double lateral = 0;
    // 1-based in the project's road list.
    int32_t roadNumber = 1;
    double distance = 100;
    // Metres above the road surface.
    double eyeHeight = 1.5;
    // Requested for the next update, which clears them.
    double forwardStep = 0;
    double sidewaysStep = 0;

    // One frame of walking on the current project's roads; nothing without roads. A road number
    // beyond the project's roads falls back to road 1, placed anew.
    void UpdateCamera(GLCameraClass& camera);
};
