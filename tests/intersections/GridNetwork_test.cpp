// A 3 x 3 grid of two-lane roads generated as opening a scene generates it: its drive paths, their
// relations, every lane curve and the roadway triangles the curves are laid on must come out bit for bit
// as they did before the generation was made faster. The fingerprints below were taken from the slower
// code.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "intersections/IntersectionDrivepath.h"
#include "intersections/IntersectionRoadLaneCurve.h"
#include "intersections/SurfaceTriangles.h"
#include "roads/RoadList.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace isect_test {
namespace {

// FNV-1a over the exact bits of every value.
class Fingerprint {
public:
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= 1099511628211ull;
        }
        ++values_;
    }
    void Add(float v) { Add(&v, sizeof v); }
    void Add(int32_t v) { Add(&v, sizeof v); }
    void Add(const ZvPointType& p) {
        Add(p.x);
        Add(p.y);
        Add(p.z);
    }
    void Add(const RoadLaneCurveClass& curve) {
        Add(curve.FirstPointIndex());
        Add(curve.LastPointIndex());
        for (int32_t k = curve.FirstPointIndex(); k <= curve.LastPointIndex(); ++k) {
            const RoadLaneCurveDataType p = curve.GetPointData(k);
            Add(p.Position);
            Add(p.Distance);
            Add(p.Curvature);
            Add(p.CurveSpeed);
            Add(p.BankAngle);
            Add(p.Lane);
            Add(p.RoadModelIndex);
        }
    }
    uint64_t Hash() const { return hash_; }
    int64_t Values() const { return values_; }

private:
    uint64_t hash_ = 14695981039346656037ull;
    int64_t values_ = 0;
};

class GridNetworkTest : public IntersectionTest {
protected:
    void Generate3x3() {
        std::vector<road_test::RoadSpec> roads;
        for (int k = -1; k <= 1; ++k) {
            roads.push_back(RoadAlong({0, 250, 250, 200.0 * k}, "east " + std::to_string(k + 2)));
            roads.push_back(RoadAlong({90, 250, 250, 200.0 * k}, "north " + std::to_string(k + 2)));
        }
        Read(road_test::SceneSpec{{road_test::DualCarriageway(2)}, roads});
        project->GenerateRoadsAndIntersections(nullptr, 7);
        ASSERT_EQ(project->GetIntersectionCount(), 9);
    }
};

int32_t PlaceOf(const IntersectionClass& x, const IntersectionDrivepathClass* path) {
    for (int32_t j = 1; j <= x.DrivepathCount(); ++j)
        if (x.intersectionDrivepaths->Item(j) == path) return j;
    return -1;
}

void AddZone(Fingerprint& f, const IntersectionClass& x, const IntersectionDrivepathMergeConflictType& r) {
    f.Add(PlaceOf(x, r.Other));
    f.Add(r.ThisStart);
    f.Add(r.ThisEnd);
    f.Add(r.OtherStart);
    f.Add(r.OtherEnd);
}

TEST_F(GridNetworkTest, DrivePathsRelationsAndLaneCurvesAreAsBefore) {
    ASSERT_NO_FATAL_FAILURE(Generate3x3());

    Fingerprint f;
    int32_t paths = 0, laneCurves = 0, relations = 0;
    for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i) {
        const IntersectionClass& x = *project->intersections->Intersection(i);
        ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
        for (int32_t j = 1; j <= x.DrivepathCount(); ++j) {
            IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(j);
            ++paths;
            f.Add(p.Length());
            f.Add(p.StopPoint);
            f.Add(int32_t(p.direction));
            for (int32_t k = 1; k <= p.DrawpointCount(); ++k)
                f.Add(p.drawpoints[size_t(k)].point);
            f.Add(p.GiveWayCount());
            for (int32_t k = 1; k <= p.GiveWayCount(); ++k)
                f.Add(PlaceOf(x, p.GiveWay(k)));
            f.Add(p.MergeCount());
            for (int32_t k = 1; k <= p.MergeCount(); ++k)
                AddZone(f, x, p.Merge(k));
            f.Add(p.ConflictCount());
            for (int32_t k = 1; k <= p.ConflictCount(); ++k)
                AddZone(f, x, p.Conflict(k));
            relations += p.GiveWayCount() + p.MergeCount() + p.ConflictCount();
            if (p.LaneCurve) {
                f.Add(*p.LaneCurve);
                ++laneCurves;
            }
        }
    }
    for (int32_t r = 1; r <= project->GetRoadCount(); ++r)
        for (const auto& curve : Road(r).laneCurves)
            if (curve) {
                f.Add(*curve);
                ++laneCurves;
            }
    // Four entries of two lanes at each crossing, every lane to every exit lane.
    EXPECT_EQ(paths, 9 * 64);
    EXPECT_GT(relations, paths);
    EXPECT_GT(laneCurves, 9 * 16);
    std::printf("grid fingerprint %016llx over %lld values\n", (unsigned long long)f.Hash(),
                (long long)f.Values());
    EXPECT_EQ(f.Hash(), 0xf6d736e3bd6a419cull);
}

// Every relation of an intersection's drive paths, by place, with the stop points.
std::vector<double> Relations(const IntersectionClass& x) {
    std::vector<double> out;
    for (int32_t j = 1; j <= x.DrivepathCount(); ++j) {
        IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(j);
        out.insert(out.end(), {double(j), p.StopPoint, double(p.GiveWayCount())});
        for (int32_t k = 1; k <= p.GiveWayCount(); ++k)
            out.push_back(PlaceOf(x, p.GiveWay(k)));
        for (const auto* zones : {&p.Merges, &p.Conflicts}) {
            out.push_back(double(zones->size()));
            for (const IntersectionDrivepathMergeConflictType& r : *zones)
                out.insert(out.end(),
                           {double(PlaceOf(x, r.Other)), r.ThisStart, r.ThisEnd, r.OtherStart, r.OtherEnd});
        }
    }
    return out;
}

// Linking the lanes relates the paths again, from what the drive-path build worked out where the paths'
// draw points are still the ones it measured: the same relations as working them all out afresh.
TEST_F(GridNetworkTest, RelationsOfTheLinkingAreTheOnesWorkedOutAfresh) {
    ASSERT_NO_FATAL_FAILURE(Generate3x3());
    for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i) {
        IntersectionClass& x = *project->intersections->Intersection(i);
        const std::vector<double> linked = Relations(x);
        x.BuildRelations();
        EXPECT_EQ(Relations(x), linked) << i;
    }
}

// A drive path made again between the build and the linking is measured again with every other path.
TEST_F(GridNetworkTest, APathMadeAgainBeforeTheLinkingIsRelatedAfresh) {
    ASSERT_NO_FATAL_FAILURE(Generate3x3());
    IntersectionClass& x = *project->intersections->Intersection(5);
    const std::vector<double> before = Relations(x);
    x.BuildDrivepaths(nullptr);
    // A left turn that crosses other paths, moved 2 m sideways.
    IntersectionDrivepathClass* moved = nullptr;
    for (int32_t j = 1; j <= x.DrivepathCount() && !moved; ++j) {
        IntersectionDrivepathClass& p = *x.intersectionDrivepaths->Item(j);
        if (p.weight > 0 && p.ConflictCount() > 1) moved = &p;
    }
    ASSERT_NE(moved, nullptr);
    for (int32_t v = 1; v <= moved->VertexCount(); ++v) {
        ZvPointType point = moved->GetVertex(v);
        point.x += 2;
        moved->SetVertex(v, point);
    }
    x.LinkLanes();
    const std::vector<double> linked = Relations(x);
    EXPECT_NE(linked, before);
    x.BuildRelations();
    EXPECT_EQ(Relations(x), linked);
}

// The roadway triangles the lane curves are laid on, in their order, plain and with a turned texture
// (whose coordinates take part in welding corners).
TEST_F(GridNetworkTest, SurfaceTrianglesAreAsBefore) {
    ASSERT_NO_FATAL_FAILURE(Generate3x3());
    struct Case {
        float rotation;
        bool textured;
        uint64_t hash;
    };
    for (const Case& c : {Case{0, false, 0xeb8a0d9c05c1b18dull}, Case{0.6f, true, 0x69adcb362f9c668aull}}) {
        Fingerprint f;
        size_t triangles = 0;
        for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i) {
            IntersectionClass& x = *project->intersections->Intersection(i);
            x.TextureRotateInfo.Rotation = c.rotation;
            TextureStateType& state = x.TextureRotateInfo.RoadwayTextureState;
            state.Textured = c.textured;
            state.Scale = 7;
            state.OriginX = 3;
            state.OriginZ = -5;
            TTrianglesArray surface;
            x.GetSurfaceTriangles(surface);
            triangles += surface.size() - 1;
            for (size_t k = 1; k < surface.size(); ++k)
                for (const ZvPointType& p : surface[k].Points)
                    f.Add(p);
        }
        EXPECT_GT(triangles, 9u * 8);
        std::printf("surface fingerprint %016llx over %zu triangles\n", (unsigned long long)f.Hash(),
                    triangles);
        EXPECT_EQ(f.Hash(), c.hash) << c.rotation;
    }
}

} // namespace
} // namespace isect_test
