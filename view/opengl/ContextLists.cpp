/*
 * Ties display lists to the context that made them. MakeContextLists records the view's context id
 * beside the new names, ListsInViewOf compares that id with the drawing view's, and
 * DeleteMainViewLists acts only while the id is still the main view's.
 */
#include "view/opengl/ContextLists.h"

#include <GL/gl.h>

#include "platform/GLSurface.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"
#include "view/opengl/ZvOpenGL.h"

void DeleteMainViewLists(uint32_t first, int32_t count, uint64_t context) {
    if (first == 0) return;
    auto* mainView = dynamic_cast<TZvOpenGL*>(TextureMainView);
    TGLSurface* current = TGLSurface::Current();
    if (mainView && mainView->ContextId() == context && (!current || current == mainView->Surface())) {
        // With nothing current, the main view's context is borrowed for the call and released
        // again; one that was already current stays so.
        const bool made = !current && mainView->MakeCurrent(true);
        glDeleteLists(first, GLsizei(count));
        if (made) mainView->MakeCurrent(false);
    }
}

ListsInView ListsInViewOf(uint64_t context, const TZvTextureUploader& view) {
    if (context == 0 || context == view.ContextId()) return ListsInView::Own;
    // Without a main view the last context to make them was a passing one, and it has ended.
    if (TextureMainView && TextureMainView != &view) return ListsInView::Foreign;
    return ListsInView::Gone;
}

uint32_t MakeContextLists(int32_t count, uint64_t& context, const TZvTextureUploader& view) {
    const uint32_t first = count > 0 ? glGenLists(GLsizei(count)) : 0;
    if (first != 0) context = view.ContextId();
    return first;
}
