// Fuzz target: scene text of paths, turning points and vertical curves, read
// and then computed and queried as a scene does after loading.
#include <cstdint>
#include <exception>
#include <string>

#include "alignment/curves/Path.h"
#include "alignment/curves/VerticalCurve.h"
#include "fuzz/SceneInput.h"

namespace {

void Exercise(PathClass& path) {
    if (path.TurningPointCount() < 1) return;
    path.RecalculateAlignment();
    path.EnsureVerticalCurve();
    const double step = path.Length / 16;
    for (int i = -2; i <= 18; ++i) {
        double d = i * step;
        try {
            path.PointAtDistance(d);
            path.GetDirectionAt(d);
            path.CurvatureAt(d);
            path.CurvatureRateAt(d);
        } catch (const std::exception&) {
        }
    }
    if (path.drawpoints.size() > 2 && path.drawpoints.size() < 400) {
        path.NearestDistance(path.drawpoints[1].position);
        path.FindSelfCrossings();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        if (auto* path = ZvAs<PathClass>(&top)) Exercise(*path);
        if (auto* profile = ZvAs<VerticalCurveClass>(&top))
            for (double d : {-10.0, 0.0, 55.5, 1e4})
                profile->ElevationAt(d);
    });
    return 0;
}
