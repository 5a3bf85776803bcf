/*
 * Runs the OpenGL side of a view: it chooses a pixel format, creates the surface, reads what the
 * context can do, and supplies small GL and geometry helpers. The constructor makes no surface;
 * WMCreate does, then makes it current, loads the entry points and fills the capability fields
 * from the extension string and those entry points. ShareLists may later replace the surface with
 * one in another view's share group. Code that issues GL calls depends on a current context, which
 * MakeCurrent sets or releases.
 */
#include "view/opengl/ZvOpenGL.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/helpers/FastTrig.h"
#include "platform/Bitmap.h"
#include "platform/Cursors.h"
#include "platform/DebugLog.h"
#include "platform/EglSurface.h"
#include "platform/GLExtensions.h"
#include "platform/IniSettings.h"
#include "view/opengl/GLEntryPoints.h"
#include "view/opengl/Texture.h"

namespace {

constexpr const char* kZvOpenGLSection = "OpenGL";

// The default values of the system colours (COLOR_SCROLLBAR .. COLOR_MENUBAR).
constexpr uint32_t kZvOpenGLSystemColours[] = {
    0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};

// glGetString answers null on an error, and a std::string must not be built from null.
std::string ZvOpenGLString(GLenum name) {
    const char* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

} // namespace

// The filter's value is the index into the table, so the table must keep the order of
// MinFilterType.
uint32_t MinFilterToGL(MinFilterType filter) {
    static constexpr uint32_t table[] = {GL_NEAREST,
                                         GL_LINEAR,
                                         GL_NEAREST_MIPMAP_NEAREST,
                                         GL_LINEAR_MIPMAP_NEAREST,
                                         GL_NEAREST_MIPMAP_LINEAR,
                                         GL_LINEAR_MIPMAP_LINEAR};
    return table[filter];
}

// Magnification has no mipmap variants in GL, so whatever is not ffNearest becomes GL_LINEAR.
uint32_t MagFilterToGL(MagFilterType filter) {
    return filter == ffNearest ? GL_NEAREST : GL_LINEAR;
}

TZvGLSurfaceSource HeadlessSurfaceSource() {
    TZvGLSurfaceSource source;
    source.Formats = []() -> const TGLConfigChooser& { return TEglSurface::Formats(); };
    source.Create = [](int formatId, int width, int height, TGLSurface*,
                       TGLSurface* shareWith) -> std::unique_ptr<TGLSurface> {
        // A view may still have no size, so each side is raised to at least 1. A surface to share
        // with that is not a TEglSurface casts to null.
        return std::make_unique<TEglSurface>(std::max(width, 1), std::max(height, 1), formatId,
                                             dynamic_cast<TEglSurface*>(shareWith));
    };
    return source;
}

TZvOpenGL::TZvOpenGL(TZvGLSurfaceSource source, int width, int height)
    : source_(std::move(source)), width_(width), height_(height) {
    OffscreenBitmap = std::make_unique<TBitmap>();
    camera_ = std::make_unique<GLCameraClass>(this);
    lights_ = std::make_unique<GLLightsClass>(this);
    // The point's w is carried over from the camera's own default instead of being set here.
    camera_->Eye = GLPointClass(45, 10, 45, camera_->Eye.w);
    camera_->ViewAngle = 30;
    camera_->FlyingSpeed = 0.1;
    camera_->TimerInterval = 10;
    camera_->SetSpinning(false);
    DrawLensFlare = [this](GLOneLightClass& light) { DrawViewLensFlare(light); };
    static const char* const cursorNames[] = {"ZV_HAND_MOVE",  "ZV_ROTATE_3D",   "ZV_MOVE",
                                              "ZV_IN_OUT",     "ZV_FLY",         "ZV_UP_DOWN",
                                              "ZV_MOVE_ABOUT", "ZV_ROTATE_ABOUT"};
    // Cursor ids run on from crHandMove in the order of the names, so crHandMove + 2 is ZV_MOVE.
    // Reordering the names would give the ids other shapes.
    for (int i = 0; i < 8; ++i)
        platform::RegisterCursor(crHandMove + i, cursorNames[i]);
    // The tables are built once per process and read-only afterwards, so a
    // later view has nothing to fill again.
    FastTrigStartUp();
}

// Timers and the idle hook go first, so that neither can call into a half-destroyed view. The
// camera and lights, which were given a pointer to this view, go while the surface still exists;
// the surface is released last.
TZvOpenGL::~TZvOpenGL() {
    TMessagePump::Current().KillTimers(this);
    IdleHook.reset();
    camera_.reset();
    lights_.reset();
    OffscreenBitmap.reset();
    if (surface_ && surface_->IsCurrent()) surface_->DoneCurrent();
    surface_.reset();
}

// A top byte of 0xFF marks a Windows system colour whose index is in the low byte: 0xFF00000F is
// index 15 and becomes 0xF0F0F0. An index beyond the table gives black. Other colours just lose
// their top byte.
void TZvOpenGL::SetBackgroundColour(uint32_t colour) {
    if ((colour & 0xFF000000u) == 0xFF000000u) {
        uint32_t index = colour & 0xFF;
        colour = index < std::size(kZvOpenGLSystemColours) ? kZvOpenGLSystemColours[index] : 0;
    }
    backgroundColour_ = colour & 0xFFFFFF;
}

// The new size is stored first, so it holds even before a surface exists. An EGL surface is
// resized directly; other surfaces, a missing one and empty sizes go through ResizeWindow.
void TZvOpenGL::SetBounds(int width, int height) {
    width_ = width;
    height_ = height;
    if (auto* egl = dynamic_cast<TEglSurface*>(surface_.get()); egl && width > 0 && height > 0)
        egl->Resize(width, height);
    else
        ResizeWindow(width, height);
}

double TZvOpenGL::DevicePixelRatio() const {
    return surface_ ? surface_->DevicePixelRatio() : 1.0;
}

// Width and height are kept in logical units and scaled here to device pixels: 801 at a ratio of
// 1.5 is 1201.5, rounded to 1202. Before there is a surface the ratio is 1.
int TZvOpenGL::PixelWidth() const {
    return int(std::lround(width_ * DevicePixelRatio()));
}

int TZvOpenGL::PixelHeight() const {
    return int(std::lround(height_ * DevicePixelRatio()));
}

// Can be called again: settings and capabilities are read afresh each time, but the surface is
// replaced only when there is none or the format differs.
void TZvOpenGL::WMCreate() {
    {
        platform::TIniSettings registry;
        anisotropicFiltering_ = registry.ReadBool(kZvOpenGLSection, "anisotropicFiltering", false);
        antialiasing_ = registry.ReadBool(kZvOpenGLSection, "antialiasing", false);
    }
    if (surface_ && surface_->IsCurrent()) surface_->DoneCurrent();
    // HasMultisample is set further down, from the context in use, so this choice goes by what was
    // known before the call. A view that finds multisampling in one WMCreate can get an
    // antialiased format in the next.
    const int format = SetupPixelFormat(true);
    // The host creates again once its form is shown; with the format
    // unchanged the surface stays, and with it what was uploaded into it.
    if (!surface_ || format != chosenFormat_) {
        // The old surface stays alive while the new one is created, since Create receives it, and
        // is destroyed before the window is connected. The new context shares with no other, hence
        // the reset of sharedContext_.
        std::unique_ptr<TGLSurface> previous = std::move(surface_);
        surface_ = source_.Create(format, width_, height_, previous.get(), nullptr);
        previous.reset();
        chosenFormat_ = format;
        sharedContext_ = 0;
        ConnectWindow();
    }
    surface_->MakeCurrent();

    GLVendor = ZvOpenGLString(GL_VENDOR);
    GLRenderer = ZvOpenGLString(GL_RENDERER);
    GLVersion = ZvOpenGLString(GL_VERSION);
    std::string glExtensions = ZvOpenGLString(GL_EXTENSIONS);
    // Must follow MakeCurrent and precede the capability tests below, which check the loaded
    // function pointers.
    zvgl::LoadEntryPoints(*surface_, glExtensions, GLVersion);
    GLExtensions = glExtensions;
    // The WGL names are kept in a string of their own; appending them lets HasExtension find both
    // sorts.
    if (zvgl::wglGetExtensionsStringARB) GLExtensions += zvgl::wglGetExtensionsStringARB(nullptr);

    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    MaxTextureSize = value;
    value = 0;
    glGetIntegerv(GL_DEPTH_BITS, &value);
    DepthBits = value;
    GLint r = 0, g = 0, b = 0;
    glGetIntegerv(GL_RED_BITS, &r);
    glGetIntegerv(GL_GREEN_BITS, &g);
    glGetIntegerv(GL_BLUE_BITS, &b);
    ColourBits = r + g + b;
    value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &value);
    // A context that does not know this query leaves value at 0, which counts as one unit. The GL
    // error it raises is dropped by the call below, so it is not later blamed on other code.
    MaxTextureUnits = value < 1 ? 1 : value;
    ClearGLErrors();

    HasTextureCompression = HasExtension("GL_ARB_texture_compression");
    HasHPOcclusionTest = HasExtension("GL_HP_occlusion_test");
    HasNVOcclusionQuery = HasExtension("GL_NV_occlusion_query");
    HasARBOcclusionQuery = zvgl::glGenQueriesARB && zvgl::glBeginQueryARB && zvgl::glEndQueryARB &&
                           zvgl::glGetQueryObjectuivARB && zvgl::glDeleteQueriesARB;
    HasAnisotropicFiltering = HasExtension("GL_EXT_texture_filter_anisotropic");
    HasMultisample = HasExtension("WGL_ARB_pixel_format") && HasExtension("WGL_ARB_multisample");
    DetectPBufferSupport();
}

// Returns the first format that meets a colour and depth pair, trying the pairs from best to
// worst. With antialiasing, all pairs are tried at 4 samples before any at 2, so 16-bit colour
// with 4 samples wins over 32-bit colour with 2.
int TZvOpenGL::SetupPixelFormat(bool forWindow) {
    static constexpr int pairs[6][2] = {{32, 32}, {32, 24}, {24, 32}, {24, 24}, {16, 32}, {16, 24}};
    if (!forWindow || !HasMultisample || !antialiasing_) {
        for (const auto& pair : pairs)
            if (int id = ChooseStandardPixelFormat(pair[0], pair[1])) return id;
    } else {
        for (int samples : {4, 2})
            for (const auto& pair : pairs)
                if (int id = ChooseMultisamplePixelFormat(pair[0], pair[1], samples)) return id;
    }
    // Last resort when no pair matched, in either branch: the chooser's answer is taken without
    // the depth check.
    return source_.Formats().ChooseStandard(32, 32, !Offscreen);
}

int TZvOpenGL::ChooseStandardPixelFormat(int colourBits, int depthBits) const {
    const TGLConfigChooser& formats = source_.Formats();
    int id = formats.ChooseStandard(colourBits, depthBits, !Offscreen);
    const TGLPixelFormat* described = formats.Describe(id);
    // A format with less depth than asked counts as no match. If 32 bits were asked and 24 came
    // back, the 0 sends SetupPixelFormat on to the next pair.
    return described && described->DepthBits >= depthBits ? id : 0;
}

int TZvOpenGL::ChooseMultisamplePixelFormat(int colourBits, int depthBits, int samples) const {
    const TGLConfigChooser& formats = source_.Formats();
    for (int id : formats.ChooseMultisample(colourBits, depthBits, samples, 256)) {
        const TGLPixelFormat* described = formats.Describe(id);
        // The sample count must match exactly, so a format with 8 samples is passed over when 4
        // are asked for.
        if (described && described->DepthBits >= depthBits && described->Samples == samples) return id;
    }
    return 0;
}

bool TZvOpenGL::MakeCurrent(bool on) {
    if (!surface_) return false;
    if (on) return surface_->MakeCurrent();
    surface_->DoneCurrent();
    return true;
}

// Replaces this view's context unless it already belongs to the other's group, so textures and
// lists made in the old context do not carry over and should be uploaded after this call. The
// result tells whether this view's context was made current, not whether it shares.
bool TZvOpenGL::ShareLists(TZvOpenGL& other) {
    if (!surface_ || !other.surface_) return false;
    const uint64_t group = other.surface_->ContextId();
    if (sharedContext_ != group && &other != this) {
        // A context joins a share group only when it is made.
        std::unique_ptr<TGLSurface> previous = std::move(surface_);
        try {
            surface_ = source_.Create(chosenFormat_, width_, height_, previous.get(), other.surface_.get());
            // Recorded only once Create has succeeded. After a failure the old surface is put back
            // and the group stays unset, so the next call tries again.
            sharedContext_ = group;
        } catch (const std::exception& e) {
            DebugLog(std::string("OpenGL: no shared context: ") + e.what());
            surface_ = std::move(previous);
        }
        previous.reset();
        ConnectWindow();
    }
    return surface_->MakeCurrent();
}

void TZvOpenGL::SetAnisotropicFiltering(bool value) {
    anisotropicFiltering_ = value;
    platform::TIniSettings().WriteBool(kZvOpenGLSection, "anisotropicFiltering", value);
}

// Stored for the next WMCreate, which reads it back and picks the format by it; the present
// surface keeps its format.
void TZvOpenGL::SetAntialiasing(bool value) {
    antialiasing_ = value;
    platform::TIniSettings().WriteBool(kZvOpenGLSection, "antialiasing", value);
}

bool TZvOpenGL::HasExtension(const std::string& name) const {
    return GLExtensions.find(name) != std::string::npos;
}

// Parses the first three characters of the version by hand: "4.6.0" is cut to "4.6" and read as 4
// + 6 * 0.1. An empty string, or one that does not start with a digit, answers false.
bool TZvOpenGL::IsGLVersionAtLeast(double version) const {
    // Read with a period whatever the user's locale says.
    std::string head = GLVersion.substr(0, 3);
    double number = 0;
    int digitsBefore = 0, digitsAfter = 0;
    size_t i = 0;
    for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i, ++digitsBefore)
        number = number * 10 + (head[i] - '0');
    if (i < head.size() && head[i] == '.') {
        double scale = 0.1;
        for (++i; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i, ++digitsAfter, scale /= 10)
            number += (head[i] - '0') * scale;
    }
    if (digitsBefore == 0 || i != head.size()) return false;
    // The tolerance absorbs the rounding of decimal fractions, so that a version read as 1.2 still
    // meets a demand for 1.2.
    return number >= version - 1e-9;
}

// Needs the extension names as well as the function pointers, so it has to run after both are in
// place, as in WMCreate.
bool TZvOpenGL::DetectPBufferSupport() {
    PBufferSupport = HasExtension("WGL_ARB_pixel_format") && HasExtension("WGL_ARB_multisample") &&
                     HasExtension("GL_ARB_texture_env_combine") && HasExtension("WGL_ARB_pbuffer") &&
                     zvgl::wglGetPixelFormatAttribivARB && zvgl::wglGetPixelFormatAttribfvARB &&
                     zvgl::wglChoosePixelFormatARB && zvgl::wglCreatePbufferARB && zvgl::wglGetPbufferDCARB &&
                     zvgl::wglReleasePbufferDCARB && zvgl::wglDestroyPbufferARB && zvgl::wglQueryPbufferARB;
    return PBufferSupport;
}

// A host that sets OnInvalidate takes over the repainting; the window's own paint request is then
// not made. The count rises either way.
void TZvOpenGL::Invalidate() {
    ++InvalidateCount;
    if (OnInvalidate)
        OnInvalidate();
    else
        RequestWindowPaint();
}

// GL can hold several error flags at once and glGetError clears one per call, hence the loop.
// Without a current context there is nothing to ask, and the answer is 0.
int TZvOpenGL::LogGLErrors() {
    if (!TGLSurface::Current()) return 0;
    int count = 0;
    // A context that has lost its device keeps answering; stop after a generous number.
    for (GLenum error; count < 1000 && (error = glGetError()) != GL_NO_ERROR; ++count) {
        const char* text = reinterpret_cast<const char*>(gluErrorString(error));
        char line[160];
        std::snprintf(line, sizeof line, "OpenGL Error code 0x%X: '%s'", unsigned(error), text ? text : "");
        DebugLog(line);
    }
    return count;
}

void TZvOpenGL::ClearGLErrors() {
    if (!TGLSurface::Current()) return;
    for (int i = 0; i < 1000 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

void TZvOpenGL::RunHandler(const char* name, const std::function<void()>& call) {
    // Errors left over from earlier calls are dropped first, so that those logged afterwards are
    // the handler's own.
    ClearGLErrors();
    call();
    if (LogGLErrors() > 0) DebugLog(std::string("Detected Errors in '") + name + "' handler");
}

// The remainder keeps the sign of the dividend, so negative turns are lifted into 0..359: -30
// gives 330, 725 gives 5 and -360 gives 0.
int32_t NormalHeadTurn(int32_t degrees) {
    const int32_t turn = degrees % 360;
    return turn < 0 ? turn + 360 : turn;
}

// The id is set to 0 once deleted, so a repeated call does nothing. The list is deleted in
// whichever context is current; the view's own is made current, and released again, only when
// there is none.
void DeleteDisplayList(TZvOpenGL* view, int32_t& id) {
    if (id == 0) return;
    bool madeCurrent = false;
    if (!TGLSurface::Current() && view) madeCurrent = view->MakeCurrent(true);
    // An id may be stored negative; its absolute value is the list's name. Widening to 64 bits
    // first keeps the lowest int32_t from overflowing.
    glDeleteLists(GLuint(std::abs(int64_t(id))), 1);
    id = 0;
    if (madeCurrent) view->MakeCurrent(false);
}

ZvPointType MakeZvPoint(float x, float y, float z, float w) {
    return ZvPointType{x, y, z, w};
}

// Compares how far C lies along AB in x and in y, as fractions of AB. For A (0, 0), B (2, 4) and C
// (1, 2) both are 0.5, so the points are collinear. Nearly vertical and nearly horizontal lines
// are handled first, because their fraction would divide by almost zero.
bool ArePointsCollinear(const TPoint2D& A, const TPoint2D& B, const TPoint2D& C) {
    if (std::fabs(B.x - A.x) < 0.001) return std::fabs(C.x - A.x) < 0.001;
    if (std::fabs(B.y - A.y) < 0.001) return std::fabs(C.y - A.y) < 0.001;
    return std::fabs((C.x - A.x) / (B.x - A.x) - (C.y - A.y) / (B.y - A.y)) < 0.001;
}

void RotationMatrixAboutAxis(float (&m)[16], float x, float y, float z, float angle) {
    double lengthSquared = double(x) * x + double(y) * y + double(z) * z;
    if (lengthSquared > 0) {
        x = float(x / lengthSquared);
        y = float(y / lengthSquared);
        z = float(z / lengthSquared);
    }
    // The angle is in radians. For the unit z axis and a quarter turn, c = 0 and s = 1 give m[1] =
    // 1 and m[4] = -1, which turns the x axis onto the y axis.
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    // Column order: element [column * 4 + row].
    m[0] = float(t * x * x + c);
    m[1] = float(t * x * y + s * z);
    m[2] = float(t * x * z - s * y);
    m[3] = 0;
    m[4] = float(t * x * y - s * z);
    m[5] = float(t * y * y + c);
    m[6] = float(t * y * z + s * x);
    m[7] = 0;
    m[8] = float(t * x * z + s * y);
    m[9] = float(t * y * z - s * x);
    m[10] = float(t * z * z + c);
    m[11] = 0;
    m[12] = m[13] = m[14] = 0;
    m[15] = 1;
}

// Modes other than 0 and 1 fall back to linear fog.
uint32_t FogModeToGL(int32_t mode) {
    return mode == 0 ? GL_EXP : mode == 1 ? GL_EXP2 : GL_LINEAR;
}
