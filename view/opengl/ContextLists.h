#pragma once

#include <cstdint>

// Display lists are compiled in the main view's context and belong to it: they are freed there only,
// and only while that context lives. Names of another context are not ours to delete; a context that
// is gone took its lists along.
void DeleteMainViewLists(uint32_t first, int32_t count, uint64_t context);
