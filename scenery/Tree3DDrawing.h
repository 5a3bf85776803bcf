#pragma once
#include <cstdint>

class Tree3DClass;

// Whether the tree has grown a trunk to draw: one of no length (no age, no size) draws nothing.
bool HasDrawableTrunk(const Tree3DClass& tree);

// What drawing one leaf or blossom gathers: four corners of 4 position, 2 texture and 3 colour floats.
// The batch grows to a whole tree's leaves and is kept between frames.
inline constexpr int64_t FoliageBytesPerSquare = 4 * (4 + 2 + 3) * int64_t(sizeof(float));
