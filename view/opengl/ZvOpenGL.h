#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/objectmodel/ZvPoint.h"
#include "platform/GLPixelFormat.h"
#include "platform/InputEvents.h"
#include "platform/MessagePump.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/GLFonts.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/LensFlare.h"
#include "view/opengl/GLPoint.h"
#include "view/opengl/TextureUpload.h"
#include "view/opengl/ZvTimer.h"

class TBitmap;
class TGLSurface;

enum MinFilterType {
    fNearest,
    fLinear,
    fNearestMipmapNearest,
    fLinearMipmapNearest,
    fNearestMipmapLinear,
    fLinearMipmapLinear
};
enum MagFilterType { ffNearest, ffLinear };

uint32_t MinFilterToGL(MinFilterType filter);
uint32_t MagFilterToGL(MagFilterType filter);

// Where a view's surfaces come from. The surface stands for the window's
// device context and rendering context together: a new pixel format means a
// new surface. Formats() lists what the backend offers; Create makes a
// surface of one of them at the size given, in place of previous when there
// is one (a window stays where it was; previous is freed right after). With
// shareWith (a surface of the same source), the new context shares its
// display lists and textures.
struct TZvGLSurfaceSource {
    std::function<const TGLConfigChooser&()> Formats;
    std::function<std::unique_ptr<TGLSurface>(int formatId, int width, int height, TGLSurface* previous,
                                              TGLSurface* shareWith)>
        Create;
};
// Off-screen surfaces through EGL (tests, headless use).
TZvGLSurfaceSource HeadlessSurfaceSource();

// The 3D view: one rendering context, the camera and eight lights; turns
// mouse drags into camera moves and renders frames through the host's handlers.
class TZvOpenGL : public TTimerTarget, public TZvTextureUploader {
public:
    using TPaintEvent = std::function<void(int32_t mode)>;
    using TSetupCameraEvent = std::function<void()>;
    using TSelectEvent = std::function<void(TShiftState shift, int32_t selectedObject)>;
    using TClickEvent = std::function<void(TMouseButton button, TShiftState shift, int32_t X, int32_t Y)>;
    using TMoveEvent = std::function<void(double X, double Y, double Z)>;
    using TRotateEvent = std::function<void(double angle)>;
    using TNotifyEvent = std::function<void()>;

    // Cursor numbers of the view's drag pictures.
    enum : int32_t {
        crHandMove = 15,
        crRotate3D = 16,
        crMove = 17,
        crInOut = 18,
        crFly = 19,
        crUpDown = 20,
        crMoveAbout = 21,
        crRotateAbout = 22
    };
    static constexpr int SelectBufferSize = 512;

    explicit TZvOpenGL(TZvGLSurfaceSource source = HeadlessSurfaceSource(), int width = 320,
                       int height = 240);
    ~TZvOpenGL() override;
    TZvOpenGL(const TZvOpenGL&) = delete;
    TZvOpenGL& operator=(const TZvOpenGL&) = delete;

    // Published properties.
    TPaintEvent OnPaint;
    TSetupCameraEvent OnSetupCamera;
    TSelectEvent OnSelect;
    TNotifyEvent OnDblClick;
    // Keys of the view's window (virtual-key codes), for the host.
    std::function<void(int key, TShiftState shift)> OnKeyDown;
    std::function<void(int key, TShiftState shift)> OnKeyUp;
    TClickEvent OnClick;
    // A right click in the view's window (its pop-up menu's place), in the control's pixels.
    std::function<void(int32_t X, int32_t Y)> OnContextPopup;
    TMoveEvent OnMove;
    TRotateEvent OnRotate;
    bool Enabled = true;
    bool Visible = true;
    bool HiddenSurfaceRemoval = true;
    bool FlatLighting = false;
    uint32_t BackgroundColour() const { return backgroundColour_; }
    // System colours are resolved to the RGB value they stand for.
    void SetBackgroundColour(uint32_t colour);
    bool SelectObjects = true;
    GLCameraClass* Camera() const { return camera_.get(); }
    GLLightsClass* Lights() const { return lights_.get(); }
    MinFilterType MinFilter = fNearestMipmapLinear;
    MagFilterType MagFilter = ffLinear;
    uint32_t GetGLMinFilter() const { return MinFilterToGL(MinFilter); }
    uint32_t GetGLMagFilter() const { return MagFilterToGL(MagFilter); }

    // The control's size; the surface follows it. Mouse positions count in
    // these pixels; GL counts device pixels (PixelWidth, PixelHeight), which
    // are more on a scaled display.
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int width, int height);
    double DevicePixelRatio() const;
    int PixelWidth() const;
    int PixelHeight() const;

    // Context.
    TGLSurface* Surface() const { return surface_.get(); }
    void WMCreate();
    bool MakeCurrent(bool on);
    // Puts the view's context into the share group of other's context (display lists and textures),
    // giving it a new context unless it is there already; the view's own lists are lost with the old
    // one. The view's context is current afterwards. False when there is no context to share.
    bool ShareLists(TZvOpenGL& other);
    // The format the last WMCreate chose (an id of the source's formats).
    int ChosenPixelFormat() const { return chosenFormat_; }
    int SetupPixelFormat(bool forWindow);
    int ChooseStandardPixelFormat(int colourBits, int depthBits) const;
    int ChooseMultisamplePixelFormat(int colourBits, int depthBits, int samples) const;

    // HasTextureCompression and HasAnisotropicFiltering come with the texture uploader.
    bool HasHPOcclusionTest = false;
    bool HasNVOcclusionQuery = false;
    // Not a flag of the original: Mesa's occlusion query, used in place of the two above.
    bool HasARBOcclusionQuery = false;
    bool HasMultisample = false;
    bool PBufferSupport = false;
    bool AnisotropicFiltering() const { return anisotropicFiltering_; }
    bool Antialiasing() const { return antialiasing_; }
    void SetAnisotropicFiltering(bool value);
    void SetAntialiasing(bool value);
    std::string GLVendor, GLRenderer, GLVersion, GLExtensions;
    int32_t MaxTextureSize = 0;
    int32_t DepthBits = 0;
    int32_t ColourBits = 0;
    int32_t MaxTextureUnits = 1;
    bool HasExtension(const std::string& name) const;
    bool IsGLVersionAtLeast(double version) const;
    bool DetectPBufferSupport();
    void DisablePBuffers() { PBufferSupport = false; }

    // Frame state.
    int32_t HeadTurn = 0;
    int32_t HeadTilt = 0;
    double Roll = 0, AppliedRoll = 0, ExtraRoll = 0;
    double PanX = 0, PanY = 0;
    double FixedFrameTime = 0;
    bool SkipPainting = false;
    bool IgnoreMouse = false;
    // Created by the host, freed by the view.
    std::unique_ptr<ZvTimerClass> IdleHook;
    TZvOpenGL* LinkedView = nullptr;
    bool ReflectionPass = false;
    std::array<double, 16> ReflectionMatrix{};
    int32_t ReflectionSize = 0;
    std::array<int32_t, 4> Viewport{};
    std::array<double, 16> ModelViewMatrix{};
    std::array<double, 16> ProjectionMatrix{};

    // Mouse state.
    int32_t PressX = 0, PressY = 0, LastX = 0, LastY = 0;
    bool Dragging = false;
    bool MouseReleased = false;
    bool ModifierDrag = false;
    bool SwallowNextPress = false;
    bool FastFlying = false;
    double FlyClock = 0;
    int32_t SavedCursor = 0;

    // Off-screen rendering, fonts and flares (filled by the text and flare unit).
    std::unique_ptr<TBitmap> OffscreenBitmap;
    bool Offscreen = false;
    int32_t OffscreenWidth = 0, OffscreenHeight = 0;
    // Draws one light's lens flare at the end of a frame; empty draws none.
    // It draws with the view's flares unless the host hangs in another.
    std::function<void(GLOneLightClass& light)> DrawLensFlare;
    void DrawViewLensFlare(GLOneLightClass& light);

    // Texture upload: UploadTexture, its wrappers, DeleteTexture, ConstantOpacity
    // and the fallback name counter come with the texture uploader, which asks these.
    TGLSurface* TextureSurface() const override { return surface_.get(); }
    uint32_t TextureMinFilter() const override { return GetGLMinFilter(); }
    uint32_t TextureMagFilter() const override { return GetGLMagFilter(); }
    bool UseAnisotropicFiltering() const override { return HasAnisotropicFiltering && anisotropicFiltering_; }
    bool GLVersionAtLeast12() const override { return IsGLVersionAtLeast(1.2); }

    // Text (display lists from real fonts).
    TZvGLFonts Fonts;
    void Build2DFont(const std::string& faceName);
    void Build3DFont(const std::string& faceName);
    int32_t GetTextWidth2D(const std::string& text) const { return Fonts.GetTextWidth2D(text); }
    int32_t GetTextHeight2D(const std::string& text) const { return Fonts.GetTextHeight2D(text); }
    double GetTextWidth3D(const std::string& text) const { return Fonts.GetTextWidth3D(text); }
    // Lens flares.
    TZvLensFlares Flares;
    void LoadFlares();
    // Off-screen frames into OffscreenBitmap, and copies of the window's pixels.
    void RenderToBitmap(int32_t width, int32_t height, bool showHourglass);
    void RenderOffscreen();
    void CopyToBitmap(TBitmap* bitmap);

    // Repaint request of the window (invalidate without erasing); the
    // window front sets it. Without one the request is only counted.
    std::function<void()> OnInvalidate;
    int InvalidateCount = 0;
    void Invalidate();

    // Errors.
    int LogGLErrors();
    void ClearGLErrors();

    // Frames (frame timing and painting).
    void TimerFired(int id) override;
    void AnimationTick();
    // One frame. A paint asked for while a frame is drawn (a handler that changes the mode and
    // repaints, or that dispatches messages) becomes the next frame. What a handler throws ends the
    // frame, the context released, and goes on to the caller.
    void Paint();
    // A frame for the event loop (window, timers, idle hook, the host's repaints): nothing leaves it;
    // a failed frame is logged (each new error once), counted and kept.
    void PaintForEvent();
    bool Painting() const { return painting_; }
    std::string LastPaintError;
    int PaintFailures = 0;
    void ApplyCamera();
    void SetupProjection();
    int GetViewportWidth() const;
    int GetViewportHeight() const;
    void ResetRoll();

    // Lights.
    void ApplyLights();
    void SetDefaultLighting();

    // Picking.
    void PickObject(TShiftState shift, int32_t X, int32_t Y);
    // The first name of the nearest hit record of a select buffer; -1 for no hits.
    static int32_t NearestHit(const uint32_t* buffer, size_t bufferSize, int32_t hits);

    // Mouse.
    void MouseDown(TMouseButton button, TShiftState shift, int32_t X, int32_t Y);
    void MouseMove(TShiftState shift, int32_t X, int32_t Y);
    void MouseUp(TMouseButton button, TShiftState shift, int32_t X, int32_t Y);
    void DblClick();
    // Shows cursor n, remembering the one shown before (unless it is n already).
    void SetDragCursor(int32_t cursor);

private:
    void RunHandler(const char* name, const std::function<void()>& call);
    void PaintFrame();
    void PickFrame(TShiftState shift, int32_t X, int32_t Y);
    void ReportPaintError(const std::string& what);
    void ContinuousMove();
    void ConnectWindow();
    void RequestWindowPaint();
    void ResizeWindow(int width, int height);

    TZvGLSurfaceSource source_;
    std::unique_ptr<TGLSurface> surface_;
    std::unique_ptr<GLCameraClass> camera_;
    std::unique_ptr<GLLightsClass> lights_;
    uint32_t backgroundColour_ = 0xFFFFFF;
    bool anisotropicFiltering_ = false;
    bool antialiasing_ = false;
    int width_ = 0, height_ = 0;
    int chosenFormat_ = 0;
    // The context whose share group the view's context joined (0: none).
    uint64_t sharedContext_ = 0;
    // A frame or a pick is being drawn.
    bool painting_ = false;
};

// A head turn in whole degrees as the view takes it, 0 to 359: commands may turn the head round more
// than once, or the other way.
int32_t NormalHeadTurn(int32_t degrees);
// Deletes display list |id| (the sign is ignored) and sets id to 0; makes the
// view's context current for the call when none is.
void DeleteDisplayList(TZvOpenGL* view, int32_t& id);
ZvPointType MakeZvPoint(float x, float y, float z, float w);
bool ArePointsCollinear(const TPoint2D& A, const TPoint2D& B, const TPoint2D& C);
// Rotation by angle (radians) about (x, y, z), GL column order.
void RotationMatrixAboutAxis(float (&matrix)[16], float x, float y, float z, float angle);
uint32_t FogModeToGL(int32_t mode);

// Surfaces in Qt windows (needs a QGuiApplication). A view on them takes the
// window's mouse, resize and paint requests; a new format keeps the window
// (its parent, place and container) and gives it a new context.
TZvGLSurfaceSource WindowSurfaceSource();
