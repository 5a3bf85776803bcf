#pragma once
#include <GL/gl.h>
#include <GL/glext.h>
#include <string>

class TGLSurface;

// Program-wide extension entry points, filled when a view creates its
// context (nullptr while the context lacks the extension). In a namespace of
// their own because GL's headers declare some of the same names.
namespace zvgl {

using PFNWGLGETEXTENSIONSSTRINGARB = const char* (*)(void* dc);
using PFNWGLGETPIXELFORMATATTRIBIVARB = int (*)(void*, int, int, unsigned, const int*, int*);
using PFNWGLGETPIXELFORMATATTRIBFVARB = int (*)(void*, int, int, unsigned, const int*, float*);
using PFNWGLCHOOSEPIXELFORMATARB = int (*)(void*, const int*, const float*, unsigned, int*, unsigned*);
using PFNWGLCREATEPBUFFERARB = void* (*)(void*, int, int, int, const int*);
using PFNWGLGETPBUFFERDCARB = void* (*)(void*);
using PFNWGLRELEASEPBUFFERDCARB = int (*)(void*, void*);
using PFNWGLDESTROYPBUFFERARB = int (*)(void*);
using PFNWGLQUERYPBUFFERARB = int (*)(void*, int, int*);
using PFNWGLBINDTEXIMAGEARB = int (*)(void*, int);
using PFNWGLRELEASETEXIMAGEARB = int (*)(void*, int);

extern PFNWGLGETEXTENSIONSSTRINGARB wglGetExtensionsStringARB;
extern PFNGLGETCOMPRESSEDTEXIMAGEARBPROC glGetCompressedTexImageARB;
extern PFNWGLGETPIXELFORMATATTRIBIVARB wglGetPixelFormatAttribivARB;
extern PFNWGLGETPIXELFORMATATTRIBFVARB wglGetPixelFormatAttribfvARB;
extern PFNWGLCHOOSEPIXELFORMATARB wglChoosePixelFormatARB;
extern PFNWGLCREATEPBUFFERARB wglCreatePbufferARB;
extern PFNWGLGETPBUFFERDCARB wglGetPbufferDCARB;
extern PFNWGLRELEASEPBUFFERDCARB wglReleasePbufferDCARB;
extern PFNWGLDESTROYPBUFFERARB wglDestroyPbufferARB;
extern PFNWGLQUERYPBUFFERARB wglQueryPbufferARB;
extern PFNWGLBINDTEXIMAGEARB wglBindTexImageARB;
extern PFNWGLRELEASETEXIMAGEARB wglReleaseTexImageARB;
extern PFNGLCOMBINERPARAMETERINVPROC glCombinerParameteriNV;
extern PFNGLCOMBINERPARAMETERFVNVPROC glCombinerParameterfvNV;
extern PFNGLCOMBINEROUTPUTNVPROC glCombinerOutputNV;
extern PFNGLCOMBINERINPUTNVPROC glCombinerInputNV;
extern PFNGLFINALCOMBINERINPUTNVPROC glFinalCombinerInputNV;
extern PFNGLACTIVETEXTUREARBPROC glActiveTextureARB;
extern PFNGLMULTITEXCOORD2FARBPROC glMultiTexCoord2fARB;
extern PFNGLMULTITEXCOORD3FARBPROC glMultiTexCoord3fARB;
extern PFNGLMULTITEXCOORD2FVARBPROC glMultiTexCoord2fvARB;
extern PFNGLTEXIMAGE3DPROC glTexImage3D;
extern PFNGLGENOCCLUSIONQUERIESNVPROC glGenOcclusionQueriesNV;
extern PFNGLDELETEOCCLUSIONQUERIESNVPROC glDeleteOcclusionQueriesNV;
extern PFNGLISOCCLUSIONQUERYNVPROC glIsOcclusionQueryNV;
extern PFNGLBEGINOCCLUSIONQUERYNVPROC glBeginOcclusionQueryNV;
extern PFNGLENDOCCLUSIONQUERYNVPROC glEndOcclusionQueryNV;
extern PFNGLGETOCCLUSIONQUERYIVNVPROC glGetOcclusionQueryivNV;
extern PFNGLGETOCCLUSIONQUERYUIVNVPROC glGetOcclusionQueryuivNV;

// Mesa has neither the HP nor the NV occlusion extensions; the occlusion
// tests of the visibility hierarchy use the ARB query in their place.
extern PFNGLGENQUERIESARBPROC glGenQueriesARB;
extern PFNGLDELETEQUERIESARBPROC glDeleteQueriesARB;
extern PFNGLBEGINQUERYARBPROC glBeginQueryARB;
extern PFNGLENDQUERYARBPROC glEndQueryARB;
extern PFNGLGETQUERYOBJECTUIVARBPROC glGetQueryObjectuivARB;

// Loads every pointer above for the surface's context (current), given its
// extension and version strings.
void LoadEntryPoints(const TGLSurface& surface, const std::string& glExtensions,
                     const std::string& glVersion);

} // namespace zvgl
