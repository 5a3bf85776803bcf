// Speed of the ground: height queries on the largest grid, beside a bare interpolation of the
// same points from the same vertex array, and the time to build that grid.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/support/ProgramStart.h"

namespace {

constexpr int32_t N = TerrainGridCapacity;
constexpr double Spacing = 10;

void FillVertices(TerrainClass& terrain) {
    std::mt19937 rng(401);
    std::uniform_real_distribution<float> height(-50, 900);
    for (int32_t i = 1; i <= N; ++i)
        for (int32_t j = 1; j <= N; ++j)
            terrain.Vertex(i, j).position = {float((i - 1) * Spacing), height(rng), float((j - 1) * Spacing),
                                             1};
}

// One project with a built 401 x 401 terrain, and a million plan points on it.
struct Ground {
    std::unique_ptr<ProjectClass> project = std::make_unique<ProjectClass>(nullptr);
    std::vector<TPoint2D> points;
    // The same number of points within 20 x 20 cells, whose data stays in the caches.
    std::vector<TPoint2D> nearby;
    Ground() {
        StartProgramOffscreen();
        HelperUnitStartUp();
        GridSizeX = GridSizeZ = N;
        gridDeltaX = gridDeltaZ = Spacing;
        CurrentProject = project.get();
        project->terrain = std::make_unique<TerrainClass>(project.get());
        FillVertices(*project->terrain);
        project->terrain->BuildGrid();
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> along(0, (N - 1) * Spacing);
        points.resize(1000000);
        for (TPoint2D& p : points)
            p = {along(rng), along(rng)};
        std::uniform_real_distribution<double> near(1000, 1000 + 20 * Spacing);
        nearby.resize(points.size());
        for (TPoint2D& p : nearby)
            p = {near(rng), near(rng)};
    }
};

Ground& TheGround() {
    static Ground ground;
    return ground;
}

const std::vector<TPoint2D>& Points(const benchmark::State& state) {
    return state.range(0) ? TheGround().nearby : TheGround().points;
}

void BM_TerrainHeightAt(benchmark::State& state) {
    const std::vector<TPoint2D>& points = Points(state);
    for (auto _ : state) {
        double sum = 0;
        for (const TPoint2D& p : points)
            sum += TerrainHeightAt(p.x, p.y);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
// Argument 0: points all over the grid; 1: points within a few cells.
BENCHMARK(BM_TerrainHeightAt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same split and interpolation straight from the vertex array, without any test.
void BM_BareInterpolation(benchmark::State& state) {
    const std::vector<TPoint2D>& points = Points(state);
    const VertexType* v = &TheGround().project->terrain->Vertex(1, 1);
    auto h = [v](int32_t i, int32_t j) { return double(v[size_t(i) * N + size_t(j)].position.y); };
    for (auto _ : state) {
        double sum = 0;
        for (const TPoint2D& p : points) {
            const double qx = p.x / Spacing, qz = p.y / Spacing;
            const auto i = int32_t(qx), j = int32_t(qz);
            const double fx = qx - i, fz = qz - j;
            const double h00 = h(i, j), h11 = h(i + 1, j + 1);
            sum += fz > fx ? h00 + fz * (h(i, j + 1) - h00) + fx * (h11 - h(i, j + 1))
                           : h00 + fx * (h(i + 1, j) - h00) + fz * (h11 - h(i + 1, j));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_BareInterpolation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuildGrid401(benchmark::State& state) {
    TheGround();
    for (auto _ : state) {
        state.PauseTiming();
        auto terrain = std::make_unique<TerrainClass>(nullptr);
        FillVertices(*terrain);
        state.ResumeTiming();
        terrain->BuildGrid();
        state.PauseTiming();
        terrain.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildGrid401)->Unit(benchmark::kMillisecond);

} // namespace
