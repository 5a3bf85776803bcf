/*
 * Defines the program's table of OpenGL extension function pointers and fills it by name. The
 * pointers start as null and stay so until LoadEntryPoints runs with a context current, so code
 * must not call through them earlier and should test for null afterwards. There is one table for
 * the whole program: each load overwrites every pointer, and the values are those of the context
 * loaded last. A new entry needs its extern declaration, its definition here and its line in
 * LoadEntryPoints.
 */
#include "view/opengl/GLEntryPoints.h"

#include "platform/GLExtensions.h"

namespace zvgl {

// The wgl types are the header's own aliases, with void* in place of the Windows handle types.
PFNWGLGETEXTENSIONSSTRINGARB wglGetExtensionsStringARB = nullptr;
PFNGLGETCOMPRESSEDTEXIMAGEARBPROC glGetCompressedTexImageARB = nullptr;
PFNWGLGETPIXELFORMATATTRIBIVARB wglGetPixelFormatAttribivARB = nullptr;
PFNWGLGETPIXELFORMATATTRIBFVARB wglGetPixelFormatAttribfvARB = nullptr;
PFNWGLCHOOSEPIXELFORMATARB wglChoosePixelFormatARB = nullptr;
PFNWGLCREATEPBUFFERARB wglCreatePbufferARB = nullptr;
PFNWGLGETPBUFFERDCARB wglGetPbufferDCARB = nullptr;
PFNWGLRELEASEPBUFFERDCARB wglReleasePbufferDCARB = nullptr;
PFNWGLDESTROYPBUFFERARB wglDestroyPbufferARB = nullptr;
PFNWGLQUERYPBUFFERARB wglQueryPbufferARB = nullptr;
PFNWGLBINDTEXIMAGEARB wglBindTexImageARB = nullptr;
PFNWGLRELEASETEXIMAGEARB wglReleaseTexImageARB = nullptr;
PFNGLCOMBINERPARAMETERINVPROC glCombinerParameteriNV = nullptr;
PFNGLCOMBINERPARAMETERFVNVPROC glCombinerParameterfvNV = nullptr;
PFNGLCOMBINEROUTPUTNVPROC glCombinerOutputNV = nullptr;
PFNGLCOMBINERINPUTNVPROC glCombinerInputNV = nullptr;
PFNGLFINALCOMBINERINPUTNVPROC glFinalCombinerInputNV = nullptr;
PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB = nullptr;
PFNGLMULTITEXCOORD3FARBPROC glMultiTexCoord3fARB = nullptr;
PFNGLMULTITEXCOORD2FVARBPROC glMultiTexCoord2fvARB = nullptr;
// Has no vendor suffix because it is part of core OpenGL since 1.2.
PFNGLTEXIMAGE3DPROC glTexImage3D = nullptr;
PFNGLGENOCCLUSIONQUERIESNVPROC glGenOcclusionQueriesNV = nullptr;
PFNGLDELETEOCCLUSIONQUERIESNVPROC glDeleteOcclusionQueriesNV = nullptr;
PFNGLISOCCLUSIONQUERYNVPROC glIsOcclusionQueryNV = nullptr;
PFNGLBEGINOCCLUSIONQUERYNVPROC glBeginOcclusionQueryNV = nullptr;
PFNGLENDOCCLUSIONQUERYNVPROC glEndOcclusionQueryNV = nullptr;
PFNGLGETOCCLUSIONQUERYIVNVPROC glGetOcclusionQueryivNV = nullptr;
PFNGLGETOCCLUSIONQUERYUIVNVPROC glGetOcclusionQueryuivNV = nullptr;
// These five work as a set: names are generated, a query is begun and ended around the drawing,
// its result is read, and the names are deleted.
PFNGLGENQUERIESARBPROC glGenQueriesARB = nullptr;
PFNGLDELETEQUERIESARBPROC glDeleteQueriesARB = nullptr;
PFNGLBEGINQUERYARBPROC glBeginQueryARB = nullptr;
PFNGLENDQUERYARBPROC glEndQueryARB = nullptr;
PFNGLGETQUERYOBJECTUIVARBPROC glGetQueryObjectuivARB = nullptr;

// A pointer found for an earlier context does not survive a load: it is replaced even when the
// lookup now gives null.
void LoadEntryPoints(const TGLSurface& surface, const std::string& glExtensions,
                     const std::string& glVersion) {
    auto load = [&](auto& pointer, const char* name) {
        // The target type is deduced from the variable, so one lambda serves every signature. The
        // cast checks nothing, so a wrong declared type would show only when the function is
        // called.
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(
            glext::EntryPoint(surface, glExtensions, glVersion, name));
    };
// Variable and lookup string come from the same token: ZVGL_LOAD(glTexImage3D) becomes
// load(glTexImage3D, "glTexImage3D"). The variable must therefore be spelt exactly like the GL
// function.
#define ZVGL_LOAD(name) load(name, #name)
    ZVGL_LOAD(wglGetExtensionsStringARB);
    ZVGL_LOAD(glGetCompressedTexImageARB);
    ZVGL_LOAD(wglGetPixelFormatAttribivARB);
    ZVGL_LOAD(wglGetPixelFormatAttribfvARB);
    ZVGL_LOAD(wglChoosePixelFormatARB);
    ZVGL_LOAD(wglCreatePbufferARB);
    ZVGL_LOAD(wglGetPbufferDCARB);
    ZVGL_LOAD(wglReleasePbufferDCARB);
    ZVGL_LOAD(wglDestroyPbufferARB);
    ZVGL_LOAD(wglQueryPbufferARB);
    ZVGL_LOAD(wglBindTexImageARB);
    ZVGL_LOAD(wglReleaseTexImageARB);
    ZVGL_LOAD(glCombinerParameteriNV);
    ZVGL_LOAD(glCombinerParameterfvNV);
    ZVGL_LOAD(glCombinerOutputNV);
    ZVGL_LOAD(glCombinerInputNV);
    ZVGL_LOAD(glFinalCombinerInputNV);
    ZVGL_LOAD(glActiveTextureARB);
    ZVGL_LOAD(glMultiTexCoord2fARB);
    ZVGL_LOAD(glMultiTexCoord3fARB);
    ZVGL_LOAD(glMultiTexCoord2fvARB);
    ZVGL_LOAD(glTexImage3D);
    ZVGL_LOAD(glGenOcclusionQueriesNV);
    ZVGL_LOAD(glDeleteOcclusionQueriesNV);
    ZVGL_LOAD(glIsOcclusionQueryNV);
    ZVGL_LOAD(glBeginOcclusionQueryNV);
    ZVGL_LOAD(glEndOcclusionQueryNV);
    ZVGL_LOAD(glGetOcclusionQueryivNV);
    ZVGL_LOAD(glGetOcclusionQueryuivNV);
    ZVGL_LOAD(glGenQueriesARB);
    ZVGL_LOAD(glDeleteQueriesARB);
    ZVGL_LOAD(glBeginQueryARB);
    ZVGL_LOAD(glEndQueryARB);
    ZVGL_LOAD(glGetQueryObjectuivARB);
#undef ZVGL_LOAD
}

} // namespace zvgl
