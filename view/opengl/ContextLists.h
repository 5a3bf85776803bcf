#pragma once

#include <cstdint>

class TZvTextureUploader;

// Display lists are compiled in the main view's context and belong to it: they are freed there only,
// and only while that context lives. Names of another context are not ours to delete; a context that
// is gone took its lists along.
void DeleteMainViewLists(uint32_t first, int32_t count, uint64_t context);

// What the lists made in `context` (0: none yet) are to the view about to draw.
enum class ListsInView {
    Own,     // made here, or not made yet: call them, or make them here
    Foreign, // the main view's, and this is another view: draw without them
    Gone     // their context is gone (the main view made a new one, a snapshot's ended): make them again
};
ListsInView ListsInViewOf(uint64_t context, const TZvTextureUploader& view);

// Whether the owner's lists may be called, or made, in the view's context now. Lists whose context is
// gone are forgotten first: `forget` clears the owner's names and the context is reset.
template <class Forget>
bool ListsServeView(uint64_t& context, const TZvTextureUploader& view, Forget&& forget) {
    switch (ListsInViewOf(context, view)) {
    case ListsInView::Own:
        return true;
    case ListsInView::Foreign:
        return false;
    case ListsInView::Gone:
        break;
    }
    forget();
    context = 0;
    return true;
}

// `count` new list names in the view's context, which the owner then records as its lists' context
// (left alone when none could be had: 0 is returned).
uint32_t MakeContextLists(int32_t count, uint64_t& context, const TZvTextureUploader& view);
