/*
 * Fixes glibc malloc's mmap and trim thresholds at the header's sizes; elsewhere does nothing.
 */
#include "platform/FrameMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void KeepFrameMemory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, int(FrameBlockFromHeap));
    mallopt(M_TRIM_THRESHOLD, int(FrameMemoryKept));
#endif
}

} // namespace platform
