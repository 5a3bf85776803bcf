#pragma once
#include <cstdint>

#include "foundation/objectmodel/ZvPoint.h"

// A point of the view (camera positions, light positions and directions).
class GLPointClass {
public:
    GLPointClass() = default;
    GLPointClass(float ax, float ay, float az, float aw = 0) : x(ax), y(ay), z(az), w(aw) {}

    float x = 0, y = 0, z = 0, w = 0;

    // Components 1 to 4 (x, y, z, w); any other index is a range error.
    float Get(int32_t index) const;
    void Set(int32_t index, float value);
    void SetPoint(const ZvPointType& p);
    ZvPointType AsZvPoint() const { return ZvPointType{x, y, z, w}; }
};

// A colour of a light; every component starts at 1.
class GLColourClass {
public:
    GLColourClass() = default;
    GLColourClass(float r, float g, float b, float a) : Red(r), Green(g), Blue(b), Alpha(a) {}

    float Red = 1, Green = 1, Blue = 1, Alpha = 1;

    // Components 1 to 4 (Red, Green, Blue, Alpha); any other index is a range error.
    float Get(int32_t index) const;
    void Set(int32_t index, float value);
};
