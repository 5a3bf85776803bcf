#pragma once
// Process-wide state the render passes read besides the display switches.
#include <cstddef>

#include "foundation/objectmodel/DBObject.h"
#include "view/opengl/ZvOpenGL.h"

// True while the 2D map window renders the scene into its own view.
extern bool MapWindowDrawing;
// The filters that signs (and the other flat pictures) and trees upload with; the form sets them
// when it is shown and the visual options change them.
extern MagFilterType SignMagFilter;
extern MinFilterType SignMinFilter;
extern MagFilterType TreeMagFilter;
extern MinFilterType TreeMinFilter;

// Place i of one of the project's object arrays as a T; nullptr for an empty place or another class.
template <class T> T* PassInstanceAt(const DBObjectArray& array, size_t i) {
    return array[i] ? ZvAs<T>(array[i]) : nullptr;
}
