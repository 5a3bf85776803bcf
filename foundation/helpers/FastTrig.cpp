#include "foundation/helpers/FastTrig.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace fasttrig {
struct Tables {
    double arcCos[2001];
    double cosDeg[3601];
    double sinDeg[3601];
    Tables() {
        for (int i = 0; i <= 2000; ++i)
            arcCos[i] = std::acos((i - 1000) / 1000.0);
        for (int i = 0; i <= 3600; ++i) {
            double a = i / 10.0 * M_PI / 180.0;
            cosDeg[i] = std::cos(a);
            sinDeg[i] = std::sin(a);
        }
    }
};

// A function-local static is built exactly once even when threads race to it.
const Tables& Get() {
    static const Tables tables;
    return tables;
}

int DegreeIndex(double angle) {
    double scaled = angle * 10.0;
    // Keep huge or non-finite angles inside the table instead of overflowing the conversion.
    if (!(std::fabs(scaled) < 1e18)) return 0;
    int64_t index = std::llrint(scaled) % 3600; // halves to even, as the table was specified
    return int(index < 0 ? index + 3600 : index);
}
} // namespace fasttrig

void FastTrigStartUp() {
    fasttrig::Get();
}

double FastArcCos(double x) {
    if (std::isnan(x)) x = 0;
    int index = int(std::nearbyint(std::clamp(x, -1.0, 1.0) * 1000.0));
    return fasttrig::Get().arcCos[index + 1000];
}

double FastCosDeg(double angle) {
    return fasttrig::Get().cosDeg[fasttrig::DegreeIndex(angle)];
}
double FastSinDeg(double angle) {
    return fasttrig::Get().sinDeg[fasttrig::DegreeIndex(angle)];
}
