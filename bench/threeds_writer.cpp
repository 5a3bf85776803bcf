// Speed of welding and writing a 3DS mesh: a grid of n x n quads, two triangles each
// (n = 180 is near the 65,535 triangles one mesh object can hold).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

#include "models/store/ThreeDSWriter.h"

// Each quad asks for its own four corners, so an inner corner is requested four times: n = 180
// makes 129,600 AddVertex calls for 32,761 distinct corners, and 64,800 triangles.
static void ThreeDSFillGrid(NamedObjectClass& obj, MaterialRecord* material, int n) {
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            auto v = [&](int a, int b) {
                // Every value depends on the corner's indices alone, so neighbouring quads pass
                // identical numbers for a shared corner; (3, 4) has height 12 % 7 * 0.1 = 0.5 from
                // each.
                return obj.AddVertex(a * 0.5, b * 0.5, (a * b) % 7 * 0.1, a * 0.1, b * 0.1);
            };
            WeldedVertexRecord *p = v(i, j), *q = v(i + 1, j), *r = v(i + 1, j + 1), *s = v(i, j + 1);
            obj.AddTriangle(p, q, r, material);
            obj.AddTriangle(p, r, s, material);
        }
}

static void BM_ThreeDSWeld(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // A new model each pass keeps vertices of the previous one out of the weld; its set-up and
        // destruction are timed too.
        _3dsModelClass model;
        MaterialRecord* m = model.AddMaterial(ColourNotSet, 0xFF, ColourNotSet, -1, -1, 5, "");
        ThreeDSFillGrid(*model.AddObject(true), m, n);
        benchmark::DoNotOptimize(model.GetObject(1)->GetVertexCount());
    }
    // The fit is against quads, not n: 180 counts as 32,400.
    state.SetComplexityN(int64_t(n) * n);
}
BENCHMARK(BM_ThreeDSWeld)->Arg(32)->Arg(64)->Arg(128)->Arg(180)->Complexity()->Unit(benchmark::kMillisecond);

static void BM_ThreeDSWrite(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    _3dsModelClass model;
    MaterialRecord* m = model.AddMaterial(ColourNotSet, 0xFF, ColourNotSet, -1, -1, 5, "");
    // Filled once before the loop, so welding stays out of the write time.
    ThreeDSFillGrid(*model.AddObject(true), m, n);
    const std::string path = "/tmp/kavro-bench-" + std::to_string(getpid()) + ".3ds";
    for (auto _ : state) {
        T3dsFileStream s(path);
        model.WriteChunks(s);
    }
    unlink(path.c_str());
}
BENCHMARK(BM_ThreeDSWrite)->Arg(64)->Arg(180)->Unit(benchmark::kMillisecond);
