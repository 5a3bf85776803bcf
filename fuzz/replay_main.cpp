// Replays saved fuzz inputs through a fuzz target's entry point:
//   fuzz_replay TARGET DIR...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <vector>

#include "tests/support/PooledThreads.h"

#define KAVRO_FUZZ_TARGET(name) extern "C" int kavro_fuzz_##name(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef KAVRO_FUZZ_TARGET

namespace {
struct FuzzTarget {
    const char* name;
    int (*run)(const uint8_t*, size_t);
};
const FuzzTarget kTargets[] = {
#define KAVRO_FUZZ_TARGET(name) {#name, kavro_fuzz_##name},
#include "FuzzTargets.inc"
#undef KAVRO_FUZZ_TARGET
};
}  // namespace

namespace {
// libFuzzer's own -rss_limit_mb: a saved input that needs more is a finding.
constexpr long kRssLimitMb = 2048;

long PeakRssMb() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes: 2097152 becomes 2048. It is a high-water mark that never
    // falls, so main must stop at the first input that passes the limit.
    return usage.ru_maxrss / 1024;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_replay TARGET DIR...\n");
        return 2;
    }
    KeepPooledThreads();
    const FuzzTarget* target = nullptr;
    for (const auto& t : kTargets)
        if (std::strcmp(t.name, argv[1]) == 0) target = &t;
    if (!target) {
        std::fprintf(stderr, "unknown fuzz target: %s\n", argv[1]);
        return 2;
    }
    int count = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path dir(argv[i]);
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            // The extra parentheses keep this from being parsed as a function declaration.
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            target->run(bytes.data(), bytes.size());
            ++count;
            if (PeakRssMb() > kRssLimitMb) {
                std::fprintf(stderr, "%s: peak memory %ld MB, more than %ld MB\n", entry.path().c_str(),
                             PeakRssMb(), kRssLimitMb);
                return 1;
            }
        }
    }
    std::printf("replayed %d inputs\n", count);
    // Replaying nothing counts as failure, so an empty or mistyped directory cannot pass.
    return count > 0 ? 0 : 1;
}
