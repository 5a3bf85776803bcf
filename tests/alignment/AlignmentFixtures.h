/*
 * Builds small alignments for tests and reads scene text into objects. A test describes its
 * turning points as PointSpec records, and MakePath turns them into a linked path that is already
 * calculated. Points covers the case where only positions matter.
 */
#pragma once
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "alignment/curves/FlightPath.h"
#include "alignment/curves/RoadVertex.h"
#include "alignment/curves/TurningPointTCT.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"

namespace alignment_test {

// Far from the origin, as real scenes are.
constexpr double kEast = 41250.0, kNorth = -27830.0;

inline TPoint2D Far(double x, double z) {
    return {kEast + x, kNorth + z};
}

struct PointSpec {
    TPoint2D position;
    double R0 = 200, R1 = 0, R4 = 0, Lr = 50;
    uint8_t TPParam = 0;
    double Aa = 0, Ab = 0;
};

// A path of turning points of one shape (the ends take the same class), linked and computed.
template <class Shape = TurningPointTCTClass>
std::unique_ptr<FlightPathClass> MakePath(const std::vector<PointSpec>& specs) {
    auto path = std::make_unique<FlightPathClass>(nullptr);
    for (size_t i = 0; i < specs.size(); ++i) {
        auto p = std::make_unique<Shape>(path.get());
        // Numbers start at 1, like the index of TurningPoints below.
        p->p_number = int32_t(i + 1);
        p->position = specs[i].position;
        p->p_R0 = specs[i].R0, p->p_R1 = specs[i].R1, p->p_R4 = specs[i].R4, p->p_Lr = specs[i].Lr;
        p->TPParam = specs[i].TPParam, p->p_Aa = specs[i].Aa, p->p_Ab = specs[i].Ab;
        path->turningPoints.emplace_back(std::move(p));
    }
    int32_t n = path->TurningPointCount();
    // Linking waits until all points exist, since each needs both neighbours; the two ends get
    // nullptr. The recalculation comes last so that it finds the chain complete.
    for (int32_t i = 1; i <= n; ++i) {
        path->TurningPoints(i)->SetPrevious(i > 1 ? path->TurningPoints(i - 1) : nullptr);
        path->TurningPoints(i)->SetNext(i < n ? path->TurningPoints(i + 1) : nullptr);
    }
    path->RecalculateAlignment();
    return path;
}

inline std::vector<PointSpec> Points(const std::vector<TPoint2D>& positions) {
    std::vector<PointSpec> specs;
    // Only the position is given, so the other members take PointSpec's defaults.
    for (const TPoint2D& p : positions)
        specs.push_back(PointSpec{p});
    return specs;
}

inline double Dist(const TPoint2D& a, const TPoint2D& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Puts the product and version lines in front of the body, so callers pass only what follows them.
// Classes are registered before the reader runs, and the caller owns the returned object.
inline std::unique_ptr<DBObjectClass> ReadSceneText(const std::string& body,
                                                    const std::string& version = "2.00.43") {
    EnsureSceneClassesRegistered();
    std::string text = "product = \"KavroRoad\"\nversion = \"" + version + "\"\n" + body;
    TMemoryStream stream(text);
    ImportClass reader(stream);
    return reader.TakeTopObject();
}

} // namespace alignment_test
