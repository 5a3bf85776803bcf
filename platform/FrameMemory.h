#pragma once
#include <cstddef>

namespace platform {
// Blocks up to this size come from the heap, so that they too are reused once freed.
constexpr size_t FrameBlockFromHeap = size_t(32) << 20;
// Freed memory up to this much stays with the process rather than going back to the system.
constexpr size_t FrameMemoryKept = size_t(64) << 20;
// Mesa's software renderer frees a frame's binned triangles and buffers when the frame is drawn and
// allocates them again for the next one. Handed back each time, those pages are faulted in and zeroed
// afresh every frame; kept up to FrameMemoryKept, they are reused. Memory beyond that still goes back.
// These are the sizes the C library's own adaptive thresholds reach at most; it would only get there
// after the first large blocks had come and gone.
void KeepFrameMemory();
} // namespace platform
