#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <vector>

#include "platform/FrameMemory.h"
#include "tests/support/ProgramStart.h"

namespace {

// The main heap's size after blocks of `total` bytes are taken one by one and given back in turn.
struct HeapSizes {
    size_t grown = 0, afterFree = 0;
};

HeapSizes TakeAndGiveBack(size_t total) {
    constexpr size_t block = 16 * 1024; // well under the size the C library maps on its own
    std::vector<void*> blocks;
    blocks.reserve(total / block);
    for (size_t n = 0; n < total / block; ++n) {
        void* p = std::malloc(block);
        static_cast<volatile char*>(p)[0] = 1;
        blocks.push_back(p);
    }
    HeapSizes sizes;
    sizes.grown = mallinfo2().arena;
    for (size_t n = blocks.size(); n-- > 0;)
        std::free(blocks[n]);
    sizes.afterFree = mallinfo2().arena;
    return sizes;
}

// What a frame frees stays for the next one, up to the kept size; beyond it, memory goes back.
// Large blocks come from the heap up to their bound, so that they are kept as well.
TEST(FrameMemory, TheProgramKeepsAFramesFreedMemoryUpToItsBound) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers bring their own allocator";
#endif
    StartProgramOffscreen();
    constexpr size_t MB = size_t(1) << 20;
    const HeapSizes kept = TakeAndGiveBack(platform::FrameMemoryKept / 2);
    EXPECT_GE(kept.afterFree + MB, kept.grown) << "a frame's worth of freed memory is kept";
    const HeapSizes large = TakeAndGiveBack(platform::FrameMemoryKept * 2);
    EXPECT_LE(large.afterFree + platform::FrameMemoryKept, large.grown) << "beyond the bound it goes back";

    // A large block under the bound comes from the heap and is kept in turn; a larger one is mapped apart.
    const size_t mapped = mallinfo2().hblkhd;
    void* frameBlock = std::malloc(platform::FrameBlockFromHeap - MB);
    EXPECT_EQ(mallinfo2().hblkhd, mapped) << "from the heap";
    const size_t withBlock = mallinfo2().arena;
    std::free(frameBlock);
    EXPECT_EQ(mallinfo2().arena, withBlock) << "kept";
    void* huge = std::malloc(platform::FrameBlockFromHeap + MB);
    EXPECT_GT(mallinfo2().hblkhd, mapped) << "mapped apart";
    std::free(huge);
}

} // namespace
