// What building roads takes from the scene's memory budget is what it really allocates: networks of
// narrow and of wide roads are charged about what the heap grows by, so that real networks open and
// hostile ones are still refused; and the benchmark's network of 100 roads is built whole.
#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <string>

#include "bench/BenchRoadScenes.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/objectmodel/SceneBudget.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers bring their own allocator, which glibc's figures do not see; its runtime counts the
// bytes in use itself (declared here: GCC installs the runtime without its headers).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
int64_t HeapInUse() {
    return int64_t(__sanitizer_get_current_allocated_bytes());
}
#else
int64_t HeapInUse() {
    // Freed blocks that the allocator keeps do not count.
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks) + int64_t(info.hblkhd);
}
#endif

struct Measured {
    int64_t heap = 0;    // what the heap grew by while the roads were built
    int64_t charged = 0; // what the budget was charged for it
    int built = 0;
};

// The network of the road benchmarks, its section lanes a side wide; built as opening builds it.
Measured BuildNetwork(int roads, int lanes) {
    std::string text = bench_roads::NetworkScene(roads, false);
    const size_t a = text.find("  sectionList[1]"), b = text.find("  road.size");
    text.replace(a, b - a, bench_roads::Section(1, lanes, 3.5));
    std::unique_ptr<ProjectClass> project = bench_roads::ReadSceneText(text);
    ReplaceGlobalVertexTree();
    SceneMemoryBudget& budget = project->memoryBudget;
    Measured m;
    const int64_t heapBefore = HeapInUse(), usedBefore = budget.Used();
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    for (int32_t i = 1; i <= project->GetRoadCount(); ++i) {
        project->GetRoad(i)->BuildChunks();
        m.built += project->GetRoad(i)->ModelCount() >= 2;
    }
    m.heap = HeapInUse() - heapBefore;
    m.charged = budget.Used() - usedBefore;
    CurrentProject = nullptr;
    return m;
}

TEST(RoadBudget, ARoadIsChargedAboutWhatItsBuildAllocates) {
    // The difference of two networks leaves out what any network costs once.
    for (int lanes : {2, 6}) {
        SCOPED_TRACE(std::to_string(lanes) + " lanes a side");
        const Measured few = BuildNetwork(2, lanes), many = BuildNetwork(10, lanes);
        ASSERT_EQ(few.built, 2);
        ASSERT_EQ(many.built, 10);
        const double heap = double(many.heap - few.heap) / 8, charged = double(many.charged - few.charged) / 8;
        // Never less than the heap takes (the budget bounds memory), and not much more (it must not
        // refuse what fits).
        EXPECT_GE(charged, heap) << "charged per road " << charged << ", heap per road " << heap;
        EXPECT_LE(charged, 1.3 * heap) << "charged per road " << charged << ", heap per road " << heap;
    }
}

TEST(RoadBudget, TheBenchmarksNetworkOfAHundredRoadsIsBuiltWhole) {
    std::unique_ptr<ProjectClass> project = bench_roads::ReadSceneText(bench_roads::NetworkScene(100, false));
    ReplaceGlobalVertexTree();
    bool moved = false;
    project->GenerateRoads(nullptr, 7, moved);
    EXPECT_EQ(project->RoadsLeftOut(), std::vector<std::string>{});
    CurrentProject = nullptr;
}

} // namespace
