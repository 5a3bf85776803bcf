// Generating a grid network as opening a scene generates it: 10 x 10 crossing straight roads (20 roads
// of 2 km, 200 m apart, two lanes each way), their models, chunks and lanes, the 100 crossings found
// and made into signalled intersections with drive paths, and the lanes linked through them.
// `bench_grid_network --scene FILE` writes the grid as a scene file instead: bench/grid_vs_netgenerate.sh
// times `kavro-inspect intersections` on it beside SUMO's netgenerate, process for process.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "BenchBrief.h"
#include "BenchRoadScenes.h"
#include "foundation/helpers/VertexTree.h"
#include "intersections/IntersectionTycoon.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace {

using namespace bench_roads;

constexpr int GridLines = 10;
constexpr double Spacing = 200, RoadLength = 2000, Origin = 1000;

std::string GridRoad(int number, double x0, double z0, double x1, double z1) {
    std::ostringstream s;
    s.precision(17);
    s << "  road = RoadClass\n    name = \"g" << number << "\"\n    turningPoint.size = 2\n";
    const double xs[] = {x0, x1}, zs[] = {z0, z1};
    for (int i = 0; i < 2; ++i)
        s << "    turningPoint[" << i + 1 << "] = TurningPointTCTClass\n      p_number = " << i + 1
          << "\n      p_point[1] = " << xs[i] << "\n      p_point[2] = " << zs[i]
          << "\n      p_R0 = 300\n      p_Lr = 80\n    end TurningPointTCTClass\n";
    s << "    verticalCurve = VerticalCurveClass\n      name = \"v\"\n"
         "      point = VCTurningPointClass\n        point.x = 0\n        point.y = 100\n        index = 1\n"
         "        totalNumber = 2\n      end VCTurningPointClass\n"
         "      point = VCTurningPointClass\n        point.x = 2000\n        point.y = 100\n"
         "        index = 2\n        totalNumber = 2\n      end VCTurningPointClass\n"
         "    end VerticalCurveClass\n    thing.size = 1\n    thing.what[1] = 2\n"
         "    thing.sectionIndex[1] = 1\n  end RoadClass\n";
    return s.str();
}

// Ten roads running east and ten running north, crossing 100 m from their ends and every 200 m.
std::string GridNetwork() {
    std::ostringstream s;
    s << "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
      << "  sectionList.size = 1\n"
      << Section(1, 2, 3.5) << "  road.size = " << 2 * GridLines << "\n";
    for (int k = 0; k < GridLines; ++k) {
        const double across = Origin + Spacing / 2 + Spacing * k;
        s << GridRoad(k + 1, Origin, across, Origin + RoadLength, across);
        s << GridRoad(GridLines + k + 1, across, Origin, across, Origin + RoadLength);
    }
    s << "end ProjectClass\n";
    return s.str();
}

void BM_GenerateGridNetwork(benchmark::State& state) {
    const std::string text = GridNetwork();
    int32_t intersections = 0, made = 0, drivepaths = 0, chunks = 0, signalled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<ProjectClass> project = ReadSceneText(text);
        ReplaceGlobalVertexTree();
        state.ResumeTiming();
        project->GenerateRoadsAndIntersections(nullptr, 7);
        // Every crossing gets its signal controller with the default plan.
        for (int32_t i = 1; i <= project->GetIntersectionCount(); ++i)
            project->intersections->Intersection(i)->SetTypeOfTrafficControl(
                IntersectionTrafficControlType::_itcSignals);
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            project->GetRoad(i)->BuildChunks();
        state.PauseTiming();
        intersections = project->GetIntersectionCount();
        made = drivepaths = chunks = signalled = 0;
        for (int32_t i = 1; i <= intersections; ++i) {
            const IntersectionClass* x = project->intersections->Intersection(i);
            made += x->MakeSucceeded() && !x->IsIgnored();
            drivepaths += x->DrivepathCount();
            signalled += x->TypeOfTrafficControl() == IntersectionTrafficControlType::_itcSignals &&
                         x->ControllerPhaseCount() > 0;
        }
        for (int32_t i = 1; i <= project->GetRoadCount(); ++i)
            chunks += project->GetRoad(i)->ChunkCount();
        project.reset();
        CurrentProject = nullptr;
        state.ResumeTiming();
    }
    if (made != GridLines * GridLines) state.SkipWithError("not every crossing became an intersection");
    state.counters["intersections"] = intersections;
    state.counters["made"] = made;
    state.counters["drivepaths"] = drivepaths;
    state.counters["chunks"] = chunks;
    state.counters["signalled"] = signalled;
}
BENCHMARK(BM_GenerateGridNetwork)->Unit(benchmark::kMillisecond)->Iterations(bench_brief::Iterations(3));

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--scene") {
        std::ofstream out(argv[2], std::ios::binary);
        out << GridNetwork();
        return out.good() ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
