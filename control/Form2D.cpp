/*
 * Shows the project from straight above in a parallel projection, in a floating window with a
 * marker where the main view's viewer stands. It has an OpenGL view of its own, linked to the main
 * view while shown, and shares display lists with it. The view calls back to set up the camera and
 * to paint; buttons, and a timer while a zoom button is held, change Zoom and ask for a repaint. A
 * paint borrows global state, such as DisplaySwitches and MapWindowDrawing, and must give it back.
 */
#include "control/Form2D.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <exception>
#include <string>

#include "control/ActiveFormX.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Visible.h"
#include "models/store/TransparentPolygons.h"
#include "platform/DebugLog.h"
#include "platform/QtGLSurface.h"
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "terrain/TerrainHeight.h"
#include "view/opengl/ZvOpenGL.h"

namespace form2d {

constexpr int kWidth = 703;
constexpr int kHeight = 662;

// These two Qt platforms put no windows on a screen, so the view gets a headless surface there.
bool WindowSystemPresent() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}

// What a paint of the map shows: the ground, roads and what stands on them, lit plainly, without sky,
// weather or anything drawn over the frame.
void SetMapSwitches() {
    // A switch in neither list keeps its present value. The caller saves the whole set first,
    // since these are the same switches other views use.
    for (DisplayType on : {_Road, _RoadSign, _Trees, _Models, _Backdrops, _Shoreline, _SunLight})
        DisplaySwitches[on] = true;
    for (DisplayType off :
         {_WireFrame, _TransparentGround, _FlightPath, _Shadows, _Fog, _Weather, _Clouds, _Sky, _Moon, _Stars,
          _Sun, _SunFlare, _EyeLight, _SpotLight, _Compass, _Cockpit, _Dashboard, _PositionMap,
          _RotatePositionMap, _ShowCurrentDateTime})
        DisplaySwitches[off] = false;
}

QToolButton* SpeedButton(QWidget* parent, QLayout* layout, const char* caption, const char* name) {
    auto* button = new QToolButton(parent);
    button->setText(caption);
    button->setToolTip(caption);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

} // namespace form2d

TForm2D::TForm2D(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), owner_(owner) {
    setObjectName("Form2D");
    setWindowTitle("Orthographic View");
    // Keeps the keyboard focus in the window the user is working in when the map appears.
    setAttribute(Qt::WA_ShowWithoutActivating);
    resize(form2d::kWidth, form2d::kHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolPanel = new QWidget(this);
    ToolPanel->setObjectName("ToolPanel");
    auto* tools = new QHBoxLayout(ToolPanel);
    tools->setContentsMargins(2, 2, 2, 2);
    ButtonZoomIn = form2d::SpeedButton(ToolPanel, tools, "Zoom In", "ButtonZoomIn");
    ButtonZoomOut = form2d::SpeedButton(ToolPanel, tools, "Zoom Out", "ButtonZoomOut");
    ButtonMaxZoom = form2d::SpeedButton(ToolPanel, tools, "Max Zoom", "ButtonMaxZoom");
    ButtonDefaultZoom = form2d::SpeedButton(ToolPanel, tools, "Default Zoom", "ButtonDefaultZoom");
    ButtonMinZoom = form2d::SpeedButton(ToolPanel, tools, "Min Zoom", "ButtonMinZoom");
    ButtonMoveWithViewer = form2d::SpeedButton(ToolPanel, tools, "Move With Viewer", "ButtonMoveWithViewer");
    ButtonMoveWithViewer->setCheckable(true);
    ButtonMoveWithViewer->setChecked(true);
    tools->addStretch();
    layout->addWidget(ToolPanel);

    viewHolder_ = new QWidget(this);
    viewHolder_->setObjectName("OpenGL");
    viewHolder_->setMinimumSize(64, 48);
    auto* holderLayout = new QVBoxLayout(viewHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewHolder_, 1);

    StatusBar = new QStatusBar(this);
    StatusBar->setSizeGripEnabled(false);
    StatusPanel = new QLabel(StatusBar);
    StatusPanel->setMinimumWidth(100);
    StatusBar->addWidget(StatusPanel);
    layout->addWidget(StatusBar);

    Timer = new QTimer(this);
    Timer->setObjectName("Timer");
    // The timer runs only while a zoom button is held; with so short an interval, the repaints
    // themselves set the pace.
    Timer->setInterval(1);

    const int w = form2d::kWidth, h = form2d::kHeight - 60;
    view_ = std::make_unique<TZvOpenGL>(
        form2d::WindowSystemPresent() ? WindowSurfaceSource() : HeadlessSurfaceSource(), w, h);
    try {
        view_->WMCreate();
    } catch (const std::exception& e) {
        // A failure is logged and goes no further, so the form is still built.
        DebugLog(std::string("map view: ") + e.what());
    }
    // Only a window surface has a widget to embed; with a headless one the holder stays empty.
    if (auto* window = dynamic_cast<TQtGLSurface*>(view_->Surface())) {
        QWidget* container = window->CreateContainer(viewHolder_);
        holderLayout->addWidget(container);
        container->show();
    }
    view_->SetBackgroundColour(0xFFFFFF);
    view_->HiddenSurfaceRemoval = true;
    // Agrees with the Move With Viewer button, which starts checked: the camera follows the main
    // view and is not dragged.
    view_->Camera()->SetMoveMode(mNone);
    view_->Lights()->EyeLight()->IsOn = true;
    // The map answers no picks: a click there selects nothing.
    view_->SelectObjects = false;
    view_->OnSetupCamera = [this] { OpenGLSetupCamera(); };
    view_->OnPaint = [this](int32_t mode) { OpenGLPaint(mode); };
    view_->OnKeyDown = [this](int key, TShiftState shift) { FormKeyDown(key, shift); };
    view_->OnKeyUp = [this](int key, TShiftState shift) { FormKeyUp(key, shift); };

    // The zoom buttons act for as long as they are held, so they need press and release; the
    // others act once per click.
    connect(ButtonZoomIn, &QToolButton::pressed, this, [this] { ButtonZoomInPressed(); });
    connect(ButtonZoomIn, &QToolButton::released, this, [this] { ButtonZoomInReleased(); });
    connect(ButtonZoomOut, &QToolButton::pressed, this, [this] { ButtonZoomOutPressed(); });
    connect(ButtonZoomOut, &QToolButton::released, this, [this] { ButtonZoomOutReleased(); });
    connect(ButtonMaxZoom, &QToolButton::clicked, this, [this] { ButtonMaxZoomClick(); });
    connect(ButtonDefaultZoom, &QToolButton::clicked, this, [this] { ButtonDefaultZoomClick(); });
    connect(ButtonMinZoom, &QToolButton::clicked, this, [this] { ButtonMinZoomClick(); });
    connect(ButtonMoveWithViewer, &QToolButton::clicked, this, [this] { ButtonMoveWithViewerClick(); });
    connect(Timer, &QTimer::timeout, this, [this] { TimerTimer(); });
    FormCreate();
}

// The order matters: no timeout may reach a view that is gone, and Unlink compares against view_,
// so it must run before the view is deleted, or the main view would keep a dangling pointer.
TForm2D::~TForm2D() {
    Timer->stop();
    Unlink();
    view_.reset();
}

// Both flags put work off: sharing until a paint that finds the main view ready, placing the
// window until it is first shown.
void TForm2D::FormCreate() {
    SharePending = true;
    FirstShowPending = true;
    Zoom = DefaultZoom;
}

// The owner comes first, then the current form; the result can be null, and callers must test for
// it.
TActiveFormX* TForm2D::MainForm() const {
    if (auto* form = dynamic_cast<TActiveFormX*>(owner_)) return form;
    return CurrentForm;
}

TZvOpenGL* TForm2D::MainView() const {
    TActiveFormX* form = MainForm();
    return form ? form->View() : nullptr;
}

void TForm2D::Unlink() {
    // The main view may have been linked to another view since; that link is left as it is.
    if (linkedTo_ && linkedTo_->LinkedView == view_.get()) linkedTo_->LinkedView = nullptr;
    linkedTo_ = nullptr;
}

void TForm2D::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for instance on minimising, and must not
    // break the link or reset the buttons.
    if (!event->spontaneous()) FormShow();
}

void TForm2D::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TForm2D::FormShow() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* first = screens.isEmpty() ? nullptr : screens.first();
    // Only the first show sets size and place; later ones keep what the user chose.
    if (FirstShowPending) {
        FirstShowPending = false;
        resize(form2d::kWidth, form2d::kHeight);
        if (first) {
            const QRect area = first->availableGeometry();
            // Half the size is taken from the centre in whole pixels: a centre of (960, 540) puts
            // the corner at (609, 209).
            move(area.center() - QPoint(form2d::kWidth / 2, form2d::kHeight / 2));
        }
    }
    if (TZvOpenGL* main = MainView(); main && main != view_.get()) {
        // Frees the main view of an earlier show, which may not be the present one.
        Unlink();
        main->LinkedView = view_.get();
        linkedTo_ = main;
    }
    // The lists are shared again at the next paint, as the main view may have changed since the
    // last show.
    SharePending = true;
    // A button held when the window went away would otherwise keep zooming.
    ButtonZoomIn->setDown(false);
    ButtonZoomOut->setDown(false);
    ZoomInHeld = false;
    ZoomOutHeld = false;
    Timer->stop();
    if (TActiveFormX* form = MainForm()) {
        QWidget* main = form->window();
        // The map is maximised only if the main window fills a screen other than the first; with a
        // single screen it keeps its size, so as not to cover the main window.
        if (main->isMaximized() && first && main->screen() != first)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
}

void TForm2D::FormHide() {
    Unlink();
    // Called after unlinking, so the handler finds the main view already free of this map.
    if (OnHidden) OnHidden();
}

// The press itself changes nothing; each timeout takes a step while the flag is set.
void TForm2D::ButtonZoomInPressed() {
    ZoomInHeld = true;
    Timer->start();
}

void TForm2D::ButtonZoomInReleased() {
    ZoomInHeld = false;
    Timer->stop();
}

void TForm2D::ButtonZoomOutPressed() {
    ZoomOutHeld = true;
    Timer->start();
}

void TForm2D::ButtonZoomOutReleased() {
    ZoomOutHeld = false;
    Timer->stop();
}

// Zoom is half the width of ground shown, so MaxZoom shows the most ground and MinZoom the least.
void TForm2D::ButtonMaxZoomClick() {
    Zoom = MaxZoom;
    RepaintView();
}

void TForm2D::ButtonDefaultZoomClick() {
    Zoom = DefaultZoom;
    RepaintView();
}

void TForm2D::ButtonMinZoomClick() {
    Zoom = MinZoom;
    RepaintView();
}

void TForm2D::ButtonMoveWithViewerClick() {
    // Up, the picture stays put and the user drags it as from a satellite.
    view_->Camera()->SetMoveMode(ButtonMoveWithViewer->isChecked() ? mNone : mSatellite);
    RepaintView();
}

// Keys are passed to the main form, so they work the same whichever of the two windows has the
// focus.
void TForm2D::FormKeyDown(int key, TShiftState shift) {
    if (TActiveFormX* form = MainForm()) form->ActiveFormKeyDown(key, shift);
}

void TForm2D::FormKeyUp(int key, TShiftState shift) {
    if (TActiveFormX* form = MainForm()) form->ActiveFormKeyUp(key, shift);
}

void TForm2D::keyPressEvent(QKeyEvent* event) {
    // Zero means the key has no virtual key code; Qt then handles it as usual.
    if (const int vk = VirtualKeyOfQt(*event)) {
        FormKeyDown(vk, ShiftStateOfQt(*event));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm2D::keyReleaseEvent(QKeyEvent* event) {
    const int vk = VirtualKeyOfQt(*event);
    // Qt also sends releases while a held key repeats; the form must get only the real one, or it
    // would take the key as let go.
    if (vk && !event->isAutoRepeat()) {
        FormKeyUp(vk, ShiftStateOfQt(*event));
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// The step grows with the ground shown: 0.25 at MinZoom, 5.25 halfway, 10.25 at MaxZoom. Without
// the constant, zooming out from MinZoom would never begin.
double TForm2D::ZoomStep(double zoom) {
    return (zoom - MinZoom) / (MaxZoom - MinZoom) * 10 + 0.25;
}

// Runs from 1 at MinZoom to 21 at MaxZoom, in ground units, so the marker stays visible when much
// ground is shown.
double TForm2D::MarkerSize(double zoom) {
    return (zoom - MinZoom) / (MaxZoom - MinZoom) * 20 + 1;
}

void TForm2D::TimerTimer() {
    // Taken before either change, so with both flags set the two steps cancel out, except at a
    // limit.
    const double step = ZoomStep(Zoom);
    if (ZoomInHeld) {
        Zoom -= step;
        if (Zoom < MinZoom) Zoom = MinZoom;
    }
    if (ZoomOutHeld) {
        Zoom += step;
        if (Zoom > MaxZoom) Zoom = MaxZoom;
    }
    RepaintView();
}

void TForm2D::RepaintView() {
    if (view_) view_->PaintForEvent();
}

// Column by column, as OpenGL expects. Zoom 100 in an 800 by 600 view gives top 75, so 200 by 150
// units of ground are seen without distortion. The depth terms map a distance of 10 to -1 and 2000
// to 1. Neither zoom nor height may be 0, as both end up as divisors.
std::array<double, 16> TForm2D::OrthographicMatrix(double zoom, int width, int height) {
    constexpr double nearPlane = 10, farPlane = 2000;
    std::array<double, 16> m{};
    const double top = width > 0 ? zoom * height / width : zoom;
    m[0] = 1 / zoom;
    m[5] = 1 / top;
    m[10] = -2 / (farPlane - nearPlane);
    m[14] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    m[15] = 1;
    return m;
}

void TForm2D::OpenGLSetupCamera() {
    TZvOpenGL* main = MainView();
    GLCameraClass& camera = *view_->Camera();
    // Otherwise the eye stays where dragging left it, and only its height is renewed below.
    if (ButtonMoveWithViewer->isChecked() && main) {
        camera.Eye.x = main->Camera()->Eye.x;
        camera.Eye.z = main->Camera()->Eye.z;
    }
    // Needs the final x and z of the eye, so it comes after they are taken from the main view.
    MarkerHeight = TerrainHeightAtSearchingNeighbours(camera.Eye.x, camera.Eye.z);
    // Only what lies 10 to 2000 units below this height falls between the projection's near and
    // far planes.
    camera.Eye.y = float(MarkerHeight + EyeHeightAboveGround);
    camera.ViewPoint = GLPointClass(camera.Eye.x, camera.Eye.y - 10, camera.Eye.z, 1);
}

void TForm2D::OpenGLPaint(int32_t) {
    TActiveFormX* form = MainForm();
    TZvOpenGL* main = MainView();
    ProjectClass* project = CurrentProject;
    // Stands before SharePending is cleared, so a paint skipped here leaves the sharing to a later
    // one.
    if (!project || !main || project->Generating || (form && (form->Loading || form->Closing))) return;
    if (SharePending) {
        SharePending = false;
        // Sharing may give our view a new context: what the paint set so far starts again there.
        if (!view_->ShareLists(*main)) return;
        // Red is in the lowest byte: 0x0000FF would be pure red.
        const uint32_t background = view_->BackgroundColour();
        glClearColor((background & 0xFF) / 255.0f, ((background >> 8) & 0xFF) / 255.0f,
                     ((background >> 16) & 0xFF) / 255.0f, 1);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view_->ApplyLights();
    }
    CurrentRenderPass = 0;
    main->DisablePBuffers();
    // From here to the end nothing may return early, or the map's switches would stay in force for
    // other views and DetectPBufferSupport would not follow DisablePBuffers.
    const auto savedSwitches = DisplaySwitches;
    form2d::SetMapSwitches();

    const int w = view_->PixelWidth(), h = view_->PixelHeight();
    OrthoMatrix = OrthographicMatrix(Zoom, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(OrthoMatrix.data());
    // Leaves a border one pixel wide on each side: 640 pixels give 638 for the picture.
    glViewport(1, 1, w - 2, h - 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const GLCameraClass& camera = *view_->Camera();
    // The up direction is -z because the camera looks along -y, and an up vector along the line of
    // sight gives no usable matrix. So -z is at the top of the picture and +x at the right.
    gluLookAt(camera.Eye.x, camera.Eye.y, camera.Eye.z, camera.ViewPoint.x, camera.ViewPoint.y,
              camera.ViewPoint.z, 0, 0, -1);
    double modelView[16];
    // gluLookAt builds its matrix inside OpenGL, so it is read back to hand over this window's
    // matrices before anything is drawn.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    SetFrustumMatrices(OrthoMatrix.data(), modelView);

    try {
        MapWindowDrawing = true;
        project->UpdateVisibility(*main);
        project->DrawTerrainRoadsAndModels(GL_RENDER, true, *main, nullptr, false);
        project->DrawIntersections(nullptr, *main);
        project->DrawSceneryInstances(GL_RENDER, nullptr, *main);
        project->DrawSignInstances(nullptr, *main);
        MapWindowDrawing = false;
        project->CollectTransparentPolygons(project->frameTransparentPolygons, form && form->TrafficMovement);
        project->DrawShorelines(0, *main);
        DrawTransparentPolygons(*view_, project->frameTransparentPolygons);
    } catch (const std::exception& e) {
        // The error stops here so that the clean-up below still runs and the switches are
        // restored.
        DebugLog(std::string("map: ") + e.what());
    }
    // Repeated for the case where an exception skipped the same line above.
    MapWindowDrawing = false;

    DrawViewerMarker();
    main->DetectPBufferSupport();
    DisplaySwitches = savedSwitches;
}

void TForm2D::DrawViewerMarker() {
    TZvOpenGL* main = MainView();
    if (!main) return;
    // Without the depth test the marker lies over hills and models; without lighting its colours
    // stay as given.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    const GLCameraClass& viewer = *main->Camera();
    double dx = viewer.ViewPoint.x - viewer.Eye.x, dz = viewer.ViewPoint.z - viewer.Eye.z;
    const double length = std::sqrt(dx * dx + dz * dz);
    // A viewer looking straight up or down has no direction on the ground; dx and dz stay 0, the
    // angle is 0 and the chevron points along +z. Looking along +x gives 90 degrees.
    if (length > 0) {
        dx /= length;
        dz /= length;
    }
    glPushMatrix();
    // MarkerHeight belongs to the ground under the map's eye, not the viewer's, but seen from
    // straight above a different height does not shift the marker.
    glTranslated(viewer.Eye.x, MarkerHeight, viewer.Eye.z);
    // Turns the chevron, which points along +z, to the way the viewer looks.
    glRotated(std::atan2(dx, dz) * 180 / M_PI, 0, 1, 0);
    const double a = MarkerSize(Zoom);
    glLineWidth(2);
    glColor3d(1, 1, 0);
    glBegin(GL_LINE_LOOP);
    // 24 points 15 degrees apart make the full circle; the line loop joins the last to the first.
    for (int i = 0; i < 24; ++i) {
        const double t = i * 15 * M_PI / 180;
        glVertex3d(a * std::cos(t), 0, a * std::sin(t));
    }
    glEnd();
    glColor3d(0, 1, 0);
    glBegin(GL_LINE_STRIP);
    // The chevron starts level with the circle's front edge and its tip lies one radius ahead of
    // it.
    glVertex3d(-a, 0, a);
    glVertex3d(0, 0, 2 * a);
    glVertex3d(a, 0, a);
    glEnd();
    glPopMatrix();
    // These are fixed values, not saved ones: whatever held before, lighting and the depth test
    // are on afterwards.
    glLineWidth(1);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_COLOR_MATERIAL);
    view_->ClearGLErrors();
}
