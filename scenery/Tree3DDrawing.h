#pragma once

class Tree3DClass;

// Whether the tree has grown a trunk to draw: one of no length (no age, no size) draws nothing.
bool HasDrawableTrunk(const Tree3DClass& tree);
