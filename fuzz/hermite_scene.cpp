// Fuzz target: scene text of Hermite curves and their knot chains, resumed
// and queried as a scene does after loading, then edited.
#include <cmath>
#include <cstdint>
#include <exception>

#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "fuzz/SceneInput.h"

namespace {

// One try block covers the whole sequence, so the first exception also skips the edits. Curves
// with more than 64 vertices are left out, which bounds the work per input.
void ExerciseHermite(PiecewiseHermiteCurveClass& curve) {
    if (curve.VertexCount() > 64) return;
    try {
        curve.SetUpdatesSuspended(false);
        double length = curve.VertexDistance(0);
        for (int i = -1; i <= 17; ++i) {
            // Distances run from one eighth before the start to past twice the length: length 80
            // gives -10 up to 170, more than two laps of a closed curve.
            double d = std::isfinite(length) ? length * i / 8 : i;
            curve.GetPointAt(d);
            curve.GetDirectionAt(d);
            curve.CurvatureAt(d);
            curve.CurvatureRateAt(d);
            curve.PointAtDistance3D(d);
        }
        curve.NearestDistance(TPoint2D{1, 2});
        if (curve.VertexCount() >= 2) {
            // p is a copy, so it keeps the old position through the edits. Inserting first raises
            // the count: two vertices become three, the second is moved, and deleting the last
            // leaves two.
            ZvPointType p = curve.GetVertex(1);
            curve.InsertVertex(ZvPointType{p.x + 7, p.y, p.z - 3, 1}, 1);
            curve.SetVertex(2, ZvPointType{p.x - 5, p.y + 1, p.z + 9, 1});
            curve.DeleteVertex(curve.VertexCount());
            curve.SetClosed(!curve.IsClosed());
        }
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        if (auto* curve = ZvAs<PiecewiseHermiteCurveClass>(&top)) ExerciseHermite(*curve);
    });
    return 0;
}
