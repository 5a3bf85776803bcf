/*
 * Answers the WGL extension, pixel format and pbuffer calls from the current TGLSurface and its
 * format chooser. A caller gets the function addresses by name from StandIn, chooses or queries a
 * format number, and creates a pbuffer with it. The pbuffer handle is a TGLRenderTarget pointer,
 * which also serves as its device context and must go back through DestroyPbufferARB to be freed.
 * The device context arguments do not select a surface: format queries and pbuffer creation need a
 * current one and fail without it.
 */
#include "platform/WglStandIns.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>

#include "platform/GLExtensions.h"
#include "platform/GLRenderTarget.h"
#include "platform/GLSurface.h"

namespace wgl {

namespace {

std::string WglGLString(GLenum name) {
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    // glGetString can answer null, for instance without a current context, and a std::string must
    // not be built from that.
    return s ? s : "";
}

int WglMaxRenderbufferSize() {
    // Starts at 0, so a query that fails and writes nothing answers 0.
    GLint size = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &size);
    return size;
}

// One attribute of a format; false for attributes this layer does not know.
bool WglAttribute(const TGLConfigChooser& chooser, const TGLPixelFormat& f, int attribute, int& value) {
    switch (attribute) {
    case NUMBER_PIXEL_FORMATS_ARB:
        // The one value that does not depend on f, which lets GetPixelFormatAttribivARB ask for it
        // without a valid format.
        value = static_cast<int>(chooser.Formats().size());
        return true;
    case DRAW_TO_WINDOW_ARB:
        value = f.DrawToWindow;
        return true;
    case DRAW_TO_PBUFFER_ARB:
        value = f.DrawToPbuffer;
        return true;
    // The backend's renderer is the only one there is: the view asks for full acceleration.
    case ACCELERATION_ARB:
        value = FULL_ACCELERATION_ARB;
        return true;
    case SWAP_METHOD_ARB:
        value = SWAP_UNDEFINED_ARB;
        return true;
    case SUPPORT_OPENGL_ARB:
        value = 1;
        return true;
    case DOUBLE_BUFFER_ARB:
        value = f.DoubleBuffer;
        return true;
    case PIXEL_TYPE_ARB:
        value = TYPE_RGBA_ARB;
        return true;
    case COLOR_BITS_ARB:
        value = f.ColourBits;
        return true;
    case RED_BITS_ARB:
        value = f.RedBits;
        return true;
    case GREEN_BITS_ARB:
        value = f.GreenBits;
        return true;
    case BLUE_BITS_ARB:
        value = f.BlueBits;
        return true;
    case ALPHA_BITS_ARB:
        value = f.AlphaBits;
        return true;
    case DEPTH_BITS_ARB:
        value = f.DepthBits;
        return true;
    case STENCIL_BITS_ARB:
        value = f.StencilBits;
        return true;
    case SAMPLE_BUFFERS_ARB:
        value = f.SampleBuffers;
        return true;
    case SAMPLES_ARB:
        value = f.Samples;
        return true;
    case MAX_PBUFFER_WIDTH_ARB:
    case MAX_PBUFFER_HEIGHT_ARB:
        // A pbuffer is limited by the largest renderbuffer; a format that cannot draw to one
        // reports 0.
        value = f.DrawToPbuffer ? WglMaxRenderbufferSize() : 0;
        return true;
    case MAX_PBUFFER_PIXELS_ARB: {
        long long side = f.DrawToPbuffer ? WglMaxRenderbufferSize() : 0;
        // Multiplied in 64 bits and clipped to the largest int: a side of 16384 gives 268435456,
        // while 65536 would give 4294967296 and answers 2147483647.
        value = side * side > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(side * side);
        return true;
    }
    case DRAW_TO_BITMAP_ARB:
    case NEED_PALETTE_ARB:
    case NEED_SYSTEM_PALETTE_ARB:
    case SWAP_LAYER_BUFFERS_ARB:
    case NUMBER_OVERLAYS_ARB:
    case NUMBER_UNDERLAYS_ARB:
    case TRANSPARENT_ARB:
    case SHARE_DEPTH_ARB:
    case SHARE_STENCIL_ARB:
    case SHARE_ACCUM_ARB:
    case SUPPORT_GDI_ARB:
    case STEREO_ARB:
    case ACCUM_BITS_ARB:
    case AUX_BUFFERS_ARB:
        // Known attributes that these formats do not offer: answering 0 keeps the query
        // successful, where an unknown attribute would fail it.
        value = 0;
        return true;
    default:
        return false;
    }
}

} // namespace

const char* GetExtensionsStringARB(void*) {
    // Owns the characters behind the answered pointer, which stays valid until the next successful
    // call on the same thread. Being per thread, it is not overwritten by calls on others.
    static thread_local std::string names;
    TGLSurface* surface = TGLSurface::Current();
    if (!surface) return nullptr;
    names = glext::PlatformExtensions(*surface, WglGLString(GL_EXTENSIONS), WglGLString(GL_VERSION));
    return names.c_str();
}

int ChoosePixelFormatARB(void*, const int* intAttribs, const float*, unsigned maxFormats, int* formats,
                         unsigned* numFormats) {
    TGLSurface* surface = TGLSurface::Current();
    if (!surface || !numFormats) return 0;
    *numFormats = 0;
    TGLFormatRequest request;
    // The list is pairs of attribute and value, ended by a 0 in attribute position. A null list
    // sets no wishes and leaves the request at its defaults.
    for (const int* a = intAttribs; a && a[0] != 0; a += 2) {
        int v = a[1];
        switch (a[0]) {
        case DRAW_TO_WINDOW_ARB:
            request.DrawToWindow = v != 0;
            break;
        case DRAW_TO_PBUFFER_ARB:
            request.DrawToPbuffer = v != 0;
            break;
        case DOUBLE_BUFFER_ARB:
            request.DoubleBuffer = v != 0;
            break;
        case COLOR_BITS_ARB:
            request.ColourBits = v;
            break;
        case DEPTH_BITS_ARB:
            request.DepthBits = v;
            break;
        case STENCIL_BITS_ARB:
            request.StencilBits = v;
            break;
        case SAMPLE_BUFFERS_ARB:
            request.SampleBuffers = v;
            break;
        case SAMPLES_ARB:
            request.Samples = v;
            break;
        case ACCELERATION_ARB:
            if (v == NO_ACCELERATION_ARB) return 1; // no format of ours is unaccelerated
            break;
        case SUPPORT_OPENGL_ARB:
            // A wish no format can meet is not an error: the call succeeds with the count still 0.
            // The same goes for a pixel type other than RGBA below.
            if (!v) return 1;
            break;
        case PIXEL_TYPE_ARB:
            if (v != TYPE_RGBA_ARB) return 1;
            break;
        default:
            return 0; // unknown attribute: the call fails, as WGL's does
        }
    }
    auto ids =
        surface->Chooser().ChooseAtLeast(request, static_cast<int>(maxFormats > 4096 ? 4096 : maxFormats));
    // The count is reported even when formats is null.
    for (size_t i = 0; i < ids.size(); ++i)
        if (formats) formats[i] = ids[i];
    *numFormats = static_cast<unsigned>(ids.size());
    return 1;
}

int GetPixelFormatAttribivARB(void*, int format, int layer, unsigned count, const int* attributes,
                              int* values) {
    TGLSurface* surface = TGLSurface::Current();
    // Only layer 0, the main plane, can be described.
    if (!surface || layer != 0 || !attributes || !values) return 0;
    const auto& chooser = surface->Chooser();
    const TGLPixelFormat* f = chooser.Describe(format);
    // Stands in for the missing format when only the number of formats is asked, so there is
    // always an object to pass.
    TGLPixelFormat none;
    for (unsigned i = 0; i < count; ++i) {
        // The format count may be asked with any format number.
        if (!f && attributes[i] != NUMBER_PIXEL_FORMATS_ARB) return 0;
        // Stops at the first unknown attribute; values written before it stay written.
        if (!WglAttribute(chooser, f ? *f : none, attributes[i], values[i])) return 0;
    }
    return 1;
}

int GetPixelFormatAttribfvARB(void* dc, int format, int layer, unsigned count, const int* attributes,
                              float* values) {
    for (unsigned i = 0; i < count; ++i) {
        int v = 0;
        // Asks for one attribute at a time through the integer version, so both give the same
        // values and fail on the same attributes. With a count of 0 the loop never runs and the
        // call succeeds without a surface.
        if (!GetPixelFormatAttribivARB(dc, format, layer, 1, attributes + i, &v)) return 0;
        values[i] = static_cast<float>(v);
    }
    return 1;
}

void* CreatePbufferARB(void*, int format, int width, int height, const int*) {
    TGLSurface* surface = TGLSurface::Current();
    if (!surface) return nullptr;
    const TGLPixelFormat* f = surface->Chooser().Describe(format);
    // Refuses unknown format numbers and formats not meant for pbuffers before anything is
    // allocated.
    if (!f || !f->DrawToPbuffer) return nullptr;
    try {
        // The caller owns the target until DestroyPbufferARB. Only the sample count and depth bits
        // are taken from the format, and the attribute list is ignored.
        return new TGLRenderTarget(*surface, width, height, f->Samples, f->DepthBits);
    } catch (const EGLRenderTargetError&) {
        // Callers of this interface expect a null handle, so the exception is turned into one
        // here; other exception types pass through.
        return nullptr;
    }
}

void* GetPbufferDCARB(void* pbuffer) {
    return pbuffer;
}
int ReleasePbufferDCARB(void* pbuffer, void* dc) {
    // Nothing is released, as the context is the pbuffer itself; this only confirms that the two
    // belong together.
    return pbuffer && pbuffer == dc;
}

int DestroyPbufferARB(void* pbuffer) {
    if (!pbuffer) return 0;
    // The cast must name the type CreatePbufferARB allocated, since the handle carries no type of
    // its own.
    delete static_cast<TGLRenderTarget*>(pbuffer);
    return 1;
}

int QueryPbufferARB(void* pbuffer, int attribute, int* value) {
    if (!pbuffer || !value) return 0;
    auto* target = static_cast<TGLRenderTarget*>(pbuffer);
    switch (attribute) {
    case PBUFFER_WIDTH_ARB:
        *value = target->Width();
        return 1;
    case PBUFFER_HEIGHT_ARB:
        *value = target->Height();
        return 1;
    case PBUFFER_LOST_ARB:
        *value = 0;
        return 1;
    default:
        return 0;
    }
}

// Looks a function up by its exact, case-sensitive name. The address comes back untyped, so the
// caller must cast it to the matching signature. For an unlisted name the answer is null and
// *extension is left untouched.
void* StandIn(const char* name, const char** extension) {
    struct Row {
        const char* name;
        const char* extension;
        void* address;
    };
    static const Row rows[] = {
        {"wglGetExtensionsStringARB", "WGL_ARB_extensions_string",
         reinterpret_cast<void*>(&GetExtensionsStringARB)},
        {"wglChoosePixelFormatARB", "WGL_ARB_pixel_format", reinterpret_cast<void*>(&ChoosePixelFormatARB)},
        {"wglGetPixelFormatAttribivARB", "WGL_ARB_pixel_format",
         reinterpret_cast<void*>(&GetPixelFormatAttribivARB)},
        {"wglGetPixelFormatAttribfvARB", "WGL_ARB_pixel_format",
         reinterpret_cast<void*>(&GetPixelFormatAttribfvARB)},
        {"wglCreatePbufferARB", "WGL_ARB_pbuffer", reinterpret_cast<void*>(&CreatePbufferARB)},
        {"wglGetPbufferDCARB", "WGL_ARB_pbuffer", reinterpret_cast<void*>(&GetPbufferDCARB)},
        {"wglReleasePbufferDCARB", "WGL_ARB_pbuffer", reinterpret_cast<void*>(&ReleasePbufferDCARB)},
        {"wglDestroyPbufferARB", "WGL_ARB_pbuffer", reinterpret_cast<void*>(&DestroyPbufferARB)},
        {"wglQueryPbufferARB", "WGL_ARB_pbuffer", reinterpret_cast<void*>(&QueryPbufferARB)},
    };
    for (const auto& row : rows)
        if (std::strcmp(row.name, name) == 0) {
            // The extension is optional: pass null when only the address is wanted.
            if (extension) *extension = row.extension;
            return row.address;
        }
    return nullptr;
}

} // namespace wgl
