#pragma once

// Linux has no WGL. The view loads WGL entry points by name; for the
// capabilities this layer really has, these functions stand in with the
// WGL signatures. The device-context argument is not used: they answer for
// the surface whose context is current (TGLSurface::Current()). A pbuffer is
// an off-screen render target (TGLRenderTarget) in that context, and its
// "device context" is the pbuffer itself.
namespace wgl {

enum : int {
    NUMBER_PIXEL_FORMATS_ARB = 0x2000,
    DRAW_TO_WINDOW_ARB = 0x2001,
    DRAW_TO_BITMAP_ARB = 0x2002,
    ACCELERATION_ARB = 0x2003,
    NEED_PALETTE_ARB = 0x2004,
    NEED_SYSTEM_PALETTE_ARB = 0x2005,
    SWAP_LAYER_BUFFERS_ARB = 0x2006,
    SWAP_METHOD_ARB = 0x2007,
    NUMBER_OVERLAYS_ARB = 0x2008,
    NUMBER_UNDERLAYS_ARB = 0x2009,
    TRANSPARENT_ARB = 0x200A,
    SHARE_DEPTH_ARB = 0x200C,
    SHARE_STENCIL_ARB = 0x200D,
    SHARE_ACCUM_ARB = 0x200E,
    SUPPORT_GDI_ARB = 0x200F,
    SUPPORT_OPENGL_ARB = 0x2010,
    DOUBLE_BUFFER_ARB = 0x2011,
    STEREO_ARB = 0x2012,
    PIXEL_TYPE_ARB = 0x2013,
    COLOR_BITS_ARB = 0x2014,
    RED_BITS_ARB = 0x2015,
    GREEN_BITS_ARB = 0x2017,
    BLUE_BITS_ARB = 0x2019,
    ALPHA_BITS_ARB = 0x201B,
    ACCUM_BITS_ARB = 0x201D,
    DEPTH_BITS_ARB = 0x2022,
    STENCIL_BITS_ARB = 0x2023,
    AUX_BUFFERS_ARB = 0x2024,
    NO_ACCELERATION_ARB = 0x2025,
    GENERIC_ACCELERATION_ARB = 0x2026,
    FULL_ACCELERATION_ARB = 0x2027,
    SWAP_UNDEFINED_ARB = 0x202A,
    TYPE_RGBA_ARB = 0x202B,
    DRAW_TO_PBUFFER_ARB = 0x202D,
    MAX_PBUFFER_PIXELS_ARB = 0x202E,
    MAX_PBUFFER_WIDTH_ARB = 0x202F,
    MAX_PBUFFER_HEIGHT_ARB = 0x2030,
    PBUFFER_WIDTH_ARB = 0x2034,
    PBUFFER_HEIGHT_ARB = 0x2035,
    PBUFFER_LOST_ARB = 0x2036,
    SAMPLE_BUFFERS_ARB = 0x2041,
    SAMPLES_ARB = 0x2042,
};

const char* GetExtensionsStringARB(void* dc);
int ChoosePixelFormatARB(void* dc, const int* intAttribs, const float* floatAttribs, unsigned maxFormats,
                         int* formats, unsigned* numFormats);
int GetPixelFormatAttribivARB(void* dc, int format, int layer, unsigned count, const int* attributes,
                              int* values);
int GetPixelFormatAttribfvARB(void* dc, int format, int layer, unsigned count, const int* attributes,
                              float* values);
void* CreatePbufferARB(void* dc, int format, int width, int height, const int* attribs);
void* GetPbufferDCARB(void* pbuffer);
int ReleasePbufferDCARB(void* pbuffer, void* dc);
// The pbuffer's context must be current, as for any GL object.
int DestroyPbufferARB(void* pbuffer);
int QueryPbufferARB(void* pbuffer, int attribute, int* value);

// The stand-in for a WGL name and the WGL extension that must be offered for
// it to count; nullptr for names without one.
void* StandIn(const char* name, const char** extension);

} // namespace wgl
