#pragma once

// Cubic blend curves with end slopes, used to shape transitions between cross-sections.
struct BlendType {
    float weight = 0; // the linear mixing weight, set by the owner
    float limit = 0;
    float smoothA = 0;
    float offsetA = 0;
    float smoothB = 0;
    float offsetB = 0;
};

// Cubic(t; s0, s1): 0 at t = 0, 1 at t = 1, slope s0 at 0 and s1 at 1.
double BlendCurve(double t, double startSlope, double endSlope);
double BlendCubic(double endSlope, double startSlope, double t);
double InverseBlend(double endSlope, double startSlope, double value);
void SetBlend(BlendType& blend, double t, double slopeA, double slopeB, double limit);
void SetPlainBlend(BlendType& blend, double t);
void ReverseBlend(const BlendType& source, BlendType& destination);
double BlendValues(const BlendType& blend, bool clamp, double x, double y);
