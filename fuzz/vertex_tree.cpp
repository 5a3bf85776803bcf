// Fuzz target: the vertex tree on arbitrary plan coordinates, including the
// rebuild that may meet records its tolerance calls equal.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/helpers/VertexTree.h"
#include "platform/ZvAssert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VertexTreeClass tree;
    // Two 16-bit coordinates a vertex, in millimetres, so that points land within the tolerance often.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        int16_t x, z;
        std::memcpy(&x, data + i, 2);
        std::memcpy(&z, data + i + 2, 2);
        TPoint2D p{x * 0.001, z * 0.001};
        TPoint2D* stored = tree.AddVertex(p);
        if (!stored || std::fabs(stored->x - p.x) > 0.01 + 1e-12) __builtin_trap();
    }
    int32_t before = tree.Count();
    try {
        tree.ForEach(
            nullptr, true, [](void*, void*, void*) {}, nullptr);
    } catch (const EAssertionFailed&) {
    }
    int32_t walked = 0;
    tree.ForEach(
        nullptr, false, [](void* c, void*, void*) { ++*static_cast<int32_t*>(c); }, &walked);
    if (walked != before) __builtin_trap();
    return 0;
}
