// Plan drawing: world polylines through the paint box, and laying out marker captions.
#include <benchmark/benchmark.h>

#include <cmath>

#include "tests/support/ProgramStart.h"
#include "view/controls/ZvMixedSymbols.h"
#include "view/plan/ZvPaintBox.h"

namespace {

void BM_WorldPolyline(benchmark::State& state) {
    TZvPaintBox box;
    box.SetSize(512, 512);
    box.SetWorldWindow({1000, 0, 0, 1000});
    std::vector<TPoint2D> points;
    for (int i = 0; i < state.range(0); ++i) {
        // x turns 7 times while y turns 5, both between 50 and 950. The curve closes at a = 2 pi,
        // about point 628, so longer inputs retrace it and add points without widening the drawn
        // area.
        double a = i * 0.01;
        points.push_back({500 + 450 * std::cos(a * 7), 500 + 450 * std::sin(a * 5)});
    }
    for (auto _ : state)
        box.Polyline(points);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldPolyline)->Arg(1000)->Arg(10000);

void BM_LayoutCaption(benchmark::State& state) {
    StartProgramOffscreen();
    TBitmap bmp;
    bmp.SetSize(200, 40);
    TCanvas canvas(bmp);
    canvas.Font.Name = "DejaVu Sans";
    canvas.Font.Height = -13;
    for (auto _ : state) {
        // Set anew in each pass, so every layout starts from the full 200 x 40 box whatever the
        // call does to its rectangle.
        TRect r{0, 0, 200, 40};
        benchmark::DoNotOptimize(
            LayoutMixedSymbolText(canvas, "Curve radius R/bmin/n = 250 m, /gD/tx/p2/n", r, DT_VCENTER));
    }
}
BENCHMARK(BM_LayoutCaption);

} // namespace
