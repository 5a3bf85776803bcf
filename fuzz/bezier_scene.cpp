// Fuzz target: scene text of Bezier control point arrays, handed to a curve
// the way a scene file does, then measured and queried.
#include <cmath>
#include <cstdint>
#include <exception>

#include "alignment/curves/PiecewiseBezierCurve.h"
#include "foundation/objectmodel/Import.h"
#include "fuzz/SceneInput.h"

namespace {

// Takes ownership of points and feeds them in through ImportField under the given key. An
// exception from those imports is not caught here: it ends in FuzzSceneInput and skips a following
// run.
void ExerciseCurve(std::unique_ptr<DBObjectClass> points, const char* key, int32_t flavour) {
    PiecewiseBezierCurveClass curve(nullptr);
    ImportVariantClass f;
    f.SetNumber(flavour);
    curve.ImportField("Flavour", {}, f);
    ImportVariantClass value;
    value.SetObject(std::move(points));
    curve.ImportField(key, {}, value);
    try {
        double length = curve.VertexDistance(0);
        for (int i = -1; i <= 9; ++i) {
            // Samples reach one eighth beyond both ends: length 80 gives -10, 0, 10 up to 90. With
            // an infinite or NaN length the products would be useless, so the bare index serves as
            // distance.
            double d = std::isfinite(length) ? length * i / 8 : i;
            try {
                curve.GetPointAt(d);
                curve.GetDirectionAt(d);
                curve.CurvatureAt(d);
            } catch (const std::exception&) {
            }
        }
        curve.GetEndTangents(nullptr, nullptr, nullptr, nullptr);
        if (curve.DrawpointCount() > 1) curve.NearestDistance(TPoint2D{curve.drawpoints[1].point.x, 0});
        // The curve is intersected with itself, and the drawpoint limit bounds that work.
        if (curve.DrawpointCount() < 200) {
            PiecewiseBezierCurve2DIntersectionArray crossings;
            int32_t side = 0;
            curve.FindIntersections2D(curve, crossings, side);
        }
    } catch (const std::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [&](DBObjectClass& top) {
        auto* points = ZvAs<BezierControlpointsClass>(&top);
        if (!points || points->GetCount() > 3000) return;
        // The last input byte, which is also scene text, picks a flavour from 0 to 3; a final
        // newline (10) gives 2.
        int32_t flavour = size > 0 ? data[size - 1] % 4 : 2;
        // Each run consumes its points, so it gets a clone and the original stays with the reader.
        ExerciseCurve(points->Clone(nullptr, false, nullptr), "BezierPoints", flavour);
        ExerciseCurve(points->Clone(nullptr, false, nullptr), "controlPoint", flavour);
    });
    return 0;
}
