#pragma once
// Intersections of straight roads that meet at one point far from the origin, built as the scene
// generation builds them: roads made, the intersection set up from the crossing, the roads made again
// so that their stations meet the intersection, then the make.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "intersections/Intersection.h"
#include "intersections/IntersectionMakeLog.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/ObjectInstanceList.h"
#include "foundation/objectmodel/Import.h"
#include "tests/roads/RoadTestSupport.h"
#include "view/controls/ZvProgressState.h"

namespace isect_test {

using road_test::kEast;
using road_test::kNorth;

// A straight road through the meeting point along a heading in degrees, from `before` metres before it
// to `after` metres beyond it.
// A road may pass the meeting point at a lateral distance (positive to the left).
struct ArmSpec {
    double heading;
    double before;
    double after;
    double aside = 0;
    double height = 10;
};

inline TPoint2D Along(const ArmSpec& arm, double d) {
    const double a = arm.heading * std::numbers::pi / 180;
    return TPoint2D{kEast + d * std::cos(a) - arm.aside * std::sin(a),
                    kNorth + d * std::sin(a) + arm.aside * std::cos(a)};
}

inline road_test::RoadSpec RoadAlong(const ArmSpec& arm, const std::string& name) {
    const TPoint2D a = Along(arm, -arm.before), b = Along(arm, arm.after);
    road_test::RoadSpec r = road_test::Straight(a.x, a.y, b.x, b.y, name);
    r.startHeight = arm.height;
    return r;
}

inline std::string LogText(const IntersectionBaseClass& x) {
    std::string text;
    for (const std::string& line : x.MakeLog->Lines().Strings)
        text += line + "\n";
    return text;
}

// Gives one reference to an instance list as the reader would.
inline void Reference(ObjectInstanceListManagerClass& list, int32_t i, const std::string& className,
                      int32_t number) {
    ImportVariantClass name, id;
    name.SetString(className);
    id.SetNumber(number);
    list.ImportField("Classname", {i}, name);
    list.ImportField("ExportID", {i}, id);
}

class IntersectionTest : public road_test::RoadTest {
protected:
    IZvProgress* progress = nullptr;
    // Reads the roads (with any further project keys), sets up one intersection of the extent given
    // where they meet and makes it.
    IntersectionClass& Build(const std::vector<ArmSpec>& arms, const road_test::SectionSpec& section,
                             const std::string& projectKeys = "", int32_t extent = 50) {
        std::vector<road_test::RoadSpec> roads;
        for (size_t i = 0; i < arms.size(); ++i)
            roads.push_back(RoadAlong(arms[i], "road " + std::to_string(i + 1)));
        Generate(road_test::SceneSpec{{section}, roads, projectKeys});
        auto* x = new IntersectionClass(project->intersections.get());
        project->intersections->SetIntersection(1, x);
        x->intersectionExtent = extent;
        std::vector<IntersectionCrossingEntryType> entries;
        for (size_t i = 0; i < 2; ++i)
            entries.push_back({&Road(int32_t(i + 1)), arms[i].before, arms[i].height});
        x->InitFromCrossing(nullptr, TPoint2D{kEast, kNorth}, entries);
        for (size_t i = 2; i < arms.size(); ++i) {
            IntersectionRoadClass part(nullptr);
            part.Init(&Road(int32_t(i + 1)), arms[i].before, x->intersectionExtent);
            x->AddRoadPartFrom(part);
        }
        x->MarkRoadsForRebuild();
        bool moved = false;
        project->GenerateRoads(nullptr, 7, moved);
        x->Make(progress, 1, 1);
        return *x;
    }
};

// Plan polygons of the test checks, as (x, z) points.
using Polygon = std::vector<TPoint2D>;

inline Polygon ContourPolygon(IntersectionContoursClass& contours) {
    Polygon p;
    for (int32_t i = 1; i <= contours.GetCount(); ++i) {
        IntersectionContourClass& c = *contours.Item(i);
        c.HasDrawpoints();
        for (size_t k = 1; k < c.drawpoints.size(); ++k) {
            const TPoint2D q{c.drawpoints[k].point.x, c.drawpoints[k].point.z};
            if (p.empty() || std::hypot(q.x - p.back().x, q.y - p.back().y) > 1e-3) p.push_back(q);
        }
    }
    if (p.size() > 1 && std::hypot(p.front().x - p.back().x, p.front().y - p.back().y) <= 1e-3) p.pop_back();
    return p;
}

// Turns the middle third of a contour's control points over about the plan point: its outline then
// crosses the median line and itself, as no make draws it.
inline void TwistContour(IntersectionContourClass& contour, const TPoint2D& centre) {
    const int32_t n = contour.ControlpointCount();
    for (int32_t c = n / 3 + 1; c <= 2 * n / 3; ++c) {
        ZvPointType& p = contour.Controlpoint(c)->position;
        p.x = float(2 * centre.x - p.x);
        p.z = float(2 * centre.y - p.z);
    }
    contour.Invalidate();
}

inline double SignedArea(const Polygon& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const TPoint2D& u = p[i];
        const TPoint2D& v = p[(i + 1) % p.size()];
        a += (u.x - kEast) * (v.y - kNorth) - (v.x - kEast) * (u.y - kNorth);
    }
    return a / 2;
}

inline bool SegmentsCross(const TPoint2D& a, const TPoint2D& b, const TPoint2D& c, const TPoint2D& d) {
    auto orient = [](const TPoint2D& p, const TPoint2D& q, const TPoint2D& r) {
        return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x);
    };
    const double d1 = orient(c, d, a), d2 = orient(c, d, b), d3 = orient(a, b, c), d4 = orient(a, b, d);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0)) && d1 != 0 && d2 != 0 && d3 != 0 && d4 != 0;
}

// The first pair of non-adjacent edges that cross, as "i/j", or empty for a simple polygon.
inline std::string FirstSelfCrossing(const Polygon& p) {
    const size_t n = p.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            if (SegmentsCross(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n]))
                return std::to_string(i) + "/" + std::to_string(j);
        }
    return "";
}

inline bool Inside(const Polygon& p, const TPoint2D& q) {
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > q.y) != (p[j].y > q.y) &&
            q.x < (p[j].x - p[i].x) * (q.y - p[i].y) / (p[j].y - p[i].y) + p[i].x)
            in = !in;
    return in;
}

} // namespace isect_test
