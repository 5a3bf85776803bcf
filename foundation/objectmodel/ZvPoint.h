#pragma once

// A position or vector in the view's coordinate system, metres, y up.
struct ZvPointType {
    float x = 0, y = 0, z = 0, w = 0;
};

// A plan position or 2D vector.
struct TPoint2D {
    double x = 0, y = 0;
};
