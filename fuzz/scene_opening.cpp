// Fuzz target: a whole scene file through everything opening it does: read and set up, generated with
// its intersections, its road chunks built, its traffic reset and run for a few seconds with the signal
// controllers stepping, and one frame drawn headless. A compressed scene (".rdc") is unpacked first, as
// File > Open unpacks it, and budgeted for its own size. Run it with fuzz/scene_opening.dict (every key
// the scene classes know), -rss_limit_mb=1024 and -timeout=10: a small file that makes any of these
// take gigabytes or minutes is a finding like a crash. Under AddressSanitizer the target also measures
// what the heap grew to while it opened the input: more than the input's budget (a smaller one than the
// program's, so that a charge that falls short shows) and what the program takes for itself is a
// finding too, whatever the machine's memory.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "foundation/archive/Compress.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Import.h"
#include "fuzz/ReaderLimits.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "project/ProjectSnapshot.h"
#include "project/ViewerSwitches.h"
#include "terrain/TerrainClass.h"
#include "tests/support/ProgramStart.h"
#include "view/controls/ZvProgressState.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRO_OPENING_HEAP_WATCH 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KAVRO_OPENING_HEAP_WATCH 1
#endif

#ifdef KAVRO_OPENING_HEAP_WATCH
// The sanitizer runtime's allocator hooks, declared here: GCC installs the runtime without its headers.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace {

// The budget the target reads with: the program's rule with a smaller base.
const ImportMemoryBudget kOpeningReadBudget{int64_t(32) << 20, 16};
// What opening takes beyond the scene's budget whatever the scene: the ground's grid, the headless
// frame's context and rasteriser, the traffic worker's tables.
constexpr int64_t kOpeningOwnBytes = int64_t(160) << 20;

#ifdef KAVRO_OPENING_HEAP_WATCH
std::atomic<int64_t> openingLiveBytes{0}, openingPeakBytes{0};

void OpeningOnMalloc(const volatile void*, size_t size) {
    const int64_t now = openingLiveBytes.fetch_add(int64_t(size), std::memory_order_relaxed) + int64_t(size);
    int64_t peak = openingPeakBytes.load(std::memory_order_relaxed);
    while (now > peak && !openingPeakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void OpeningOnFree(const volatile void* p) {
    openingLiveBytes.fetch_sub(int64_t(__sanitizer_get_allocated_size(p)),
                        std::memory_order_relaxed);
}

// The heap's growth over one input, against the input's budget.
struct OpeningHeapWatch {
    OpeningHeapWatch() {
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(OpeningOnMalloc, OpeningOnFree) != 0;
        (void)installed;
        start = openingLiveBytes.load();
        openingPeakBytes.store(start);
    }
    void Check(int64_t limit) const {
        const int64_t grown = openingPeakBytes.load() - start;
        if (grown > limit + kOpeningOwnBytes) {
            std::fprintf(stderr, "opening took %lld MB of heap, beyond its budget of %lld MB and %lld MB\n",
                         static_cast<long long>(grown >> 20), static_cast<long long>(limit >> 20),
                         static_cast<long long>(kOpeningOwnBytes >> 20));
            std::abort();
        }
    }
    int64_t start = 0;
};
#else
struct OpeningHeapWatch {
    void Check(int64_t) const {}
};
#endif

bool IsCompressedOpeningInput(const uint8_t* data, size_t size) {
    return size >= 4 && (std::memcmp(data, "WRZL", 4) == 0 || std::memcmp(data, "!HZL", 4) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    HelperUnitStartUp();
    ReplaceGlobalVertexTree();
    GridSizeX = GridSizeZ = 0;
    gridDeltaX = gridDeltaZ = 0;
    CurrentProject = nullptr;
    EnsureSceneClassesRegistered();
    zvrandom::SetRandSeed(1);
    const OpeningHeapWatch watch;
    const std::string input(reinterpret_cast<const char*>(data), size);
    ImportMemoryBudget budget = kOpeningReadBudget;
    budget.ReceivedBytes = int64_t(size);
    std::unique_ptr<ProjectClass> project;
    try {
        TMemoryStream file(input), unpacked;
        TStream* stream = &file;
        if (IsCompressedOpeningInput(data, size)) {
            TZvCompress::ExpandScene(file, unpacked, budget.Limit(budget.ReceivedBytes));
            unpacked.Seek(0, TSeekOrigin::soBeginning);
            stream = &unpacked;
        }
        project = ProjectClass::OpenScene(*stream, budget);
        CurrentProject = project.get();
        TZvProgressRecorder progress;
        project->PrepareOpenedScene(&progress, nullptr);
        project->BuildPendingRoadChunks();
        project->ResetTraffic();
        project->ResetSignals();
        // Five seconds of traffic in the worker's 200 ms steps, with what a frame does between them.
        for (int step = 0; step < 25; ++step) {
            project->StepSimulation(200);
            project->FreeRemovedObjects();
            project->RunQueuedInstanceCommands();
        }
        SetViewerStartSwitches();
        ProjectSnapshotOptions options;
        options.width = 64;
        options.height = 48;
        TBitmap picture;
        RenderProjectSnapshot(*project, options, picture);
    } catch (const std::exception&) {
    }
    if (project) project->ResetTraffic();
    project.reset();
    CurrentProject = nullptr;
    watch.Check(budget.Limit(budget.ReceivedBytes));
    return 0;
}
