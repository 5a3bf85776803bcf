// The form's life: creation, showing, the one activation, closing and destruction.
#include "control/ActiveFormX.h"
#include "control/ScriptEngineClass.h"
#include "platform/MediaPlayer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMetaObject>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <filesystem>

#include "control/ControlStartUp.h"
#include "foundation/archive/ScenePackage.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "control/ZvApplicationServices.h"
#include "foundation/plugins/PluginManager.h"
#include "platform/Bitmap.h"
#include "foundation/settings/ProgramVersion.h"
#include "platform/DebugLog.h"
#include "platform/IniSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/MessagePump.h"
#include "platform/QtGLSurface.h"
#include "control/FormDriverInstructions.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "project/ShadowClass.h"
#include "scenery/Sound.h"
#include "project/ViewerSwitches.h"
#include "terrain/StreetMap.h"
#include "terrain/TerrainClass.h"
#include "view/controls/ZvProgress.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/ZvPaintBox.h"

TActiveFormX* CurrentForm = nullptr;

namespace {
// A window-system view needs a real display; Qt's off-screen platform draws through EGL instead.
bool HasWindowSystem() {
    const QString platform = QGuiApplication::platformName();
    return platform != "offscreen" && platform != "minimal";
}
} // namespace

QString QtFileFilter(const std::string& filter) {
    const QString text = QString::fromStdString(filter);
    const qsizetype bar = text.indexOf('|');
    if (bar < 0) return text;
    // Qt takes the patterns from the last parentheses and splits them at blanks: those of the
    // description ("*.rd, *.rdc") would come out as "*.rd," and "*.rdc".
    QString description = text.left(bar).trimmed();
    const qsizetype open = description.lastIndexOf('(');
    if (open >= 0 && description.endsWith(')')) description = description.left(open).trimmed();
    return description + " (" + text.mid(bar + 1).split(';', Qt::SkipEmptyParts).join(' ') + ")";
}

TActiveFormX::TActiveFormX(QWidget* parent) : QWidget(parent) {
    ControlModuleStartUp();
    BuildControls();
    emit OnCreate();
    ActiveFormCreate();
}

TActiveFormX::~TActiveFormX() {
    ActiveFormDestroy();
    emit OnDestroy();
}

std::string TActiveFormX::ProductBanner() {
    return "Halvex KavroRoad";
}

void TActiveFormX::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    menuBar_ = new QMenuBar(this);
    menuFile_ = menuBar_->addMenu("&File");
    actionOpen_ = menuFile_->addAction("&Open...");
    menuReopen_ = menuFile_->addMenu("&Reopen");
    for (int n = 1; n <= 4; ++n) {
        QAction* item = menuReopen_->addAction(QString("File%1").arg(n));
        item->setObjectName(QString("File%1").arg(n));
        item->setVisible(false);
        actionRecent_[size_t(n - 1)] = item;
        connect(item, &QAction::triggered, this, [this, n] { MenuFileClick(n); });
    }
    menuFile_->addSeparator();
    actionExit_ = menuFile_->addAction("E&xit");
    connect(menuFile_, &QMenu::aboutToShow, this, [this] { menuReopen_->setEnabled(!Downloading()); });
    connect(menuReopen_, &QMenu::aboutToShow, this, [this] { UpdateReopenItems(); });
    connect(actionExit_, &QAction::triggered, this, [this] {
        close();
        if (window() != this) window()->close();
    });
    layout->setMenuBar(menuBar_);

    buttonOpen_ = new QToolButton(this);
    buttonOpen_->setText("Open");
    buttonOpen_->setObjectName("ButtonOpen");
    layout->addWidget(buttonOpen_, 0, Qt::AlignLeft);
    BuildNavigationControls();
    BuildCommandControls();
    // "&Open..." clicks the button.
    connect(actionOpen_, &QAction::triggered, buttonOpen_, &QToolButton::click);
    connect(buttonOpen_, &QToolButton::clicked, this, [this] { ButtonOpenClick(); });

    viewHolder_ = new QWidget(this);
    viewHolder_->setMinimumSize(64, 48);
    auto* holderLayout = new QVBoxLayout(viewHolder_);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewHolder_, 1);
    BuildScriptControls();

    statusBar_ = new QStatusBar(this);
    static constexpr int kPanelWidths[4] = {60, 360, 180, 180};
    for (size_t i = 0; i < statusPanels_.size(); ++i) {
        statusPanels_[i] = new QLabel(statusBar_);
        statusPanels_[i]->setMinimumWidth(kPanelWidths[i]);
        statusBar_->addWidget(statusPanels_[i], i == 1 ? 1 : 0);
    }
    layout->addWidget(statusBar_);

    progress_ = new TZvProgress(this);
    progress_->resize(441, 120);
    progress_->SetProgressImage(ProgressImageSet::_KavroRoad1);
    progress_->hide();
    // As on any tool bar, a click on a button leaves the keyboard where it was: the arrow keys keep
    // moving the camera. The keyboard reaches the commands through the menus.
    // Buttons of text only need no blank either side of it: so the bars of the default window fit it.
    for (QToolBar* bar : findChildren<QToolBar*>())
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QToolButton::pressed, this, [this] { ReturnKeyboardToView(); });
            if (button->icon().isNull() && !button->text().isEmpty())
                button->setFixedWidth(button->sizeHint().width() -
                                      2 * button->fontMetrics().horizontalAdvance(' '));
        }
    // A command chosen from a menu by its letter leaves the menu bar with the keyboard when the view's
    // window had it before (the menu bar has no widget to give it back to): the keys go to the view
    // again, as after a tool-bar click. A dialog the command opened has closed by now.
    connect(menuBar_, &QMenuBar::triggered, this, [this] {
        if (QApplication::focusWidget() == menuBar_ && !menuBar_->activeAction() &&
            !QApplication::activeModalWidget() && !QApplication::activePopupWidget())
            ReturnKeyboardToView();
    });

    ShowMessage = [this](const std::string& text) {
        QMessageBox::warning(this, QString::fromStdString(ProductBanner()), QString::fromStdString(text));
    };
    AskSceneFile = [this](const std::string& filter, const std::string& folder) {
        return QFileDialog::getOpenFileName(this, "Open", QString::fromStdString(folder),
                                            QtFileFilter(filter))
            .toStdString();
    };
}

void TActiveFormX::SetStatusText(int panel, const std::string& text) {
    if (panel < 1 || panel > 4) return;
    StatusTexts[size_t(panel - 1)] = text;
    statusPanels_[size_t(panel - 1)]->setText(QString::fromStdString(text));
    statusBar_->update();
}

void TActiveFormX::ActiveFormCreate() {
    frameClock_ = std::make_unique<FrameClock>();
    drivingThread_ = std::make_unique<TDrivingThread>(*frameClock_);
    WireTunnelLighting(true);
    FontsPending = true;
    dataFile_.clear();
    dataURL_.clear();
    Activated = false;
}

std::string TActiveFormX::WorkFolder() {
    std::string folder;
    if (!GetWorkFolder(folder)) return "";
    return folder + "/";
}

bool TActiveFormX::CreateWorkFolders() {
    const std::string work = WorkFolder();
    if (work.empty()) return false;
    std::error_code ec;
    bool ok = true;
    for (const char* sub : {"Sounds", "Video", "Save"}) {
        std::filesystem::create_directories(work + sub, ec);
        ok = ok && std::filesystem::is_directory(work + sub, ec);
    }
    return ok;
}

void TActiveFormX::ActiveFormShow() {
    CurrentForm = this;
    Closing = false;
    closed_ = false;
    // The control never loads a plug-in package; its manager only stands ready with its services.
    pluginManager_ = std::make_unique<TupfPluginManager>(nullptr);
    ConfigureControlPluginManager(*pluginManager_);
    pluginManager_->OnNewCommand = [this](TObject* sender, IInterface* plugin, IupfCommand* command) {
        PluginManagerNewCommand(sender, plugin, command);
    };
    pluginManager_->Loaded();
    if (auto* services = ZvAs<TZvApplicationServices>(pluginManager_->Services())) services->Form = this;
    MenuToolsClick();
    CreateWorkFolders();
    setWindowTitle(QString::fromStdString(ProductBanner()));

    SetViewerStartSwitches();

    InitialiseView();
    // The keys go to the view from the start.
    if (viewContainer_) viewContainer_->setFocus();
    // Red in the lowest byte: the road faces grey, intersection carriageways in plan yellow,
    // intersections white.
    SolidFaceColour = 0x808080;
    BankingColour = 0x00FFFF;
    SidewalkColour = 0xFFFFFF;
    ReloadPending = false;
    Modified = false;
    FontsPending = true;

    platform::TIniSettings settings;
    // The settings write-back of the models folder only: nothing reads it here.
    settings.WriteString("Location", "Models", platform::ProgramFolder() + "/Models/");
    ResetStreetMapOptions();
    ReadStreetMapOptions(settings);
    FontName = settings.ReadString("Settings", "FontName", "MS Gothic");
    ::IgnoreErrorDialog = settings.ReadBool("Settings", "ignoreErrorDialog", false);
    ::UseNetworkTexturePath = settings.ReadBool("Settings", "useNetworkTexturePath", false);
    ::NetworkTexturePath = settings.ReadString("Settings", "networkTexturePath", "");
    // The list an earlier run kept, so that "&Reopen" offers it.
    ReadRecentFiles();

    if (CurrentProject && CurrentProject->terrain)
        CurrentProject->terrain->PaintMiniPlan(MiniPlan(), 128, view_.get());
    PaintView();
    PaintView();
    UpdateControlStates();
    // Until a scene is open.
    menuOptions_->menuAction()->setEnabled(false);
    // The activation runs once the host has finished showing the control and set its properties.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QCoreApplication::processEvents();
            ActiveFormActivate();
        },
        Qt::QueuedConnection);
}

void TActiveFormX::InitialiseView() {
    const int w = std::max(viewHolder_->width(), 64), h = std::max(viewHolder_->height(), 48);
    const bool windowed = HasWindowSystem();
    view_ = std::make_unique<TZvOpenGL>(windowed ? WindowSurfaceSource() : HeadlessSurfaceSource(), w, h);
    try {
        view_->WMCreate();
    } catch (const std::exception& e) {
        DebugLog(std::string("view: ") + e.what());
    }
    if (auto* window = dynamic_cast<TQtGLSurface*>(view_->Surface())) {
        viewContainer_ = window->CreateContainer(viewHolder_);
        viewHolder_->layout()->addWidget(viewContainer_);
        viewContainer_->show();
        // Queued: Qt settles its own focus first.
        connect(
            qApp, &QGuiApplication::focusWindowChanged, viewContainer_, [this] { KeepKeyboardWithView(); },
            Qt::QueuedConnection);
        connect(
            qApp, &QApplication::focusChanged, viewContainer_, [this] { KeepKeyboardWithView(); },
            Qt::QueuedConnection);
    }
    view_->OnSetupCamera = [this] { OpenGLSetupCamera(); };
    view_->OnPaint = [this](int32_t mode) { OpenGLPaint(mode); };
    view_->OnKeyDown = [this](int key, TShiftState shift) { ActiveFormKeyDown(key, shift); };
    view_->OnKeyUp = [this](int key, TShiftState shift) { ActiveFormKeyUp(key, shift); };
    view_->OnClick = [this](TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
        OpenGLClick(button, shift, x, y);
    };
    view_->OnDblClick = [this] { OpenGLDblClick(); };
    view_->OnContextPopup = [this](int32_t x, int32_t y) { OpenGLContextPopup(x, y); };
    view_->OnSelect = [this](TShiftState shift, int32_t pickName) { OpenGLSelect(shift, pickName); };
    view_->OnMove = [this](double dx, double dy, double dz) { OpenGLMove(dx, dy, dz); };
    view_->OnRotate = [this](double angle) { OpenGLRotate(angle); };
    TZvOpenGL* view = view_.get();
    shadow_ = std::make_unique<ShadowClass>(
        *view_, [view](uint8_t kind, const double* projection, int32_t, const double* modelView) {
            if (CurrentProject) CurrentProject->DrawShadowPass(*view, kind, projection, modelView);
        });
    view_->IdleHook = std::make_unique<ZvTimerClass>(nullptr, [view] { view->AnimationTick(); });
    // The scene marks, counts and limits its textures in the form's view.
    TextureMainView = view_.get();
    if (view_->MaxTextureSize > 0) TextureSizeLimit = view_->MaxTextureSize;

    platform::TIniSettings settings;
    view_->MinFilter = MinFilterType(std::clamp(settings.ReadInteger("Display", "MinFilter", 3), 0, 5));
    view_->MagFilter = MagFilterType(std::clamp(settings.ReadInteger("Display", "MagFilter", 1), 0, 1));
    view_->Camera()->ViewAngle = settings.ReadInteger("Display", "FOV", 30);
    GLLightsClass& lights = *view_->Lights();
    lights.Light(1)->IsOn = DisplaySwitches[_SunLight];
    lights.Light(0)->IsOn = DisplaySwitches[_EyeLight];
    lights.Light(2)->IsOn = DisplaySwitches[_SpotLight];
    const float eye = float(settings.ReadInteger("Display", "EyeLightIntensity", 90)) / 100.0f;
    lights.Light(0)->Diffuse = GLColourClass(eye, eye, eye, lights.Light(0)->Diffuse.Alpha);
    lights.Light(0)->Specular = GLColourClass(eye, eye, eye, lights.Light(0)->Specular.Alpha);
}

// The container gives up the widget focus once the view's own window has the keyboard. A click on a
// tool-bar button or the status bar then makes the top-level window the focus window with no widget
// focused, and the keys would go to the host's main window, never to the view: give them back.
void TActiveFormX::KeepKeyboardWithView() {
    if (!viewContainer_ || !viewContainer_->isVisible()) return;
    QWidget* top = window();
    if (!top->windowHandle() || QGuiApplication::focusWindow() != top->windowHandle()) return;
    if (top->focusWidget() || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
    viewContainer_->setFocus(Qt::OtherFocusReason);
}

// After one of the form's dialogs, a tool-bar click or a choice of variant the keys go to the view again.
// A desktop's window manager activates the main window when a dialog closes, at a time of its own that
// can be later than the program's last event, so the view's own request for the keyboard may come too
// late: activating the window first makes sure the keys reach the form, which passes them on.
void TActiveFormX::ReturnKeyboardToView() {
    QWidget* top = window();
    if (!top->isVisible()) return;
    // Focusing the container while its window has the keyboard would pass the focus on, as a Tab does.
    if (auto* surface = view_ ? dynamic_cast<TQtGLSurface*>(view_->Surface()) : nullptr;
        surface && QGuiApplication::focusWindow() == surface->Window())
        return;
    if (!top->isActiveWindow()) top->activateWindow();
    if (viewContainer_ && viewContainer_->isVisible())
        viewContainer_->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void TActiveFormX::PaintView() {
    if (view_) view_->PaintForEvent();
}

void TActiveFormX::ActiveFormActivate() {
    if (Activated) return;
    Activated = true;
    QCoreApplication::processEvents();
    OpenPackage(dataURL_.toStdString(), dataFile_.toStdString());
}

void TActiveFormX::ActiveFormResize() {
    if (progress_) progress_->move(width() - progress_->width(), height() - progress_->height());
    // The view takes the client width once the layout has settled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (view_ && viewHolder_) view_->SetBounds(viewHolder_->width(), viewHolder_->height());
        },
        Qt::QueuedConnection);
}

void TActiveFormX::ActiveFormClose() {
    if (closed_) return;
    closed_ = true;
    CancelDownload();
    Closing = true;
    if (view_) view_->SkipPainting = true;
    if (timerSunAndMoon_) timerSunAndMoon_->stop();
    if (view_) {
        TMessagePump::Current().KillTimer(view_.get(), 1);
        TMessagePump::Current().KillTimer(view_.get(), 2);
    }
    if (view_)
        StopAllModes();
    else
        TrafficMovement = false;
    SelectedObject = nullptr;
    FollowedInstance = nullptr;
    // A run's engine points into the project.
    scriptEngine_.reset();
    retiredScriptEngines_.clear();
    // The objects measured or pointed at go with the scene.
    EndDistanceTool();
    PointedInstance = nullptr;
    if (drivingThread_) drivingThread_->WaitStepIdle();
    FreeDriver();
    if (CurrentProject) {
        delete CurrentProject;
        CurrentProject = nullptr;
    }
}

void TActiveFormX::ActiveFormDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    WireTunnelLighting(false);
    ActiveFormClose();
    drivingThread_.reset();
    if (timerMessages_) timerMessages_->stop();
    // The commands' handlers are code of the packages: their items go first.
    RemovePluginCommands();
    if (pluginManager_) UnloadAllPackages(*pluginManager_);
    pluginManager_.reset();
    if (TextureMainView == view_.get()) TextureMainView = nullptr;
    FreeForm2D();
    shadow_.reset();
    view_.reset();
    if (CurrentForm == this) CurrentForm = nullptr;
}

void TActiveFormX::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (shown_) return;
    shown_ = true;
    ActiveFormShow();
}

void TActiveFormX::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        if (shown_) ActiveFormActivate();
        emit OnActivate();
    } else {
        emit OnDeactivate();
    }
}

void TActiveFormX::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) emit OnClick();
}

void TActiveFormX::mouseDoubleClickEvent(QMouseEvent* event) {
    QWidget::mouseDoubleClickEvent(event);
    emit OnDblClick();
}

void TActiveFormX::keyPressEvent(QKeyEvent* event) {
    const QString text = event->text();
    if (text.size() == 1) {
        const int16_t typed = int16_t(text.at(0).unicode());
        int16_t key = typed;
        emit OnKeyPress(key);
        // Only the low byte of what the handler left counts. A key whose character is 0 already (Ctrl
        // and Shift with 2 on a US keyboard) was not swallowed by the host.
        if ((key & 0xFF) == 0 && (typed & 0xFF) != 0) {
            event->accept();
            return;
        }
    }
    // Keys that reach the form rather than the view's window take the view's path.
    if (const int vk = VirtualKeyOfQt(*event)) {
        ActiveFormKeyDown(vk, ShiftStateOfQt(*event));
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TActiveFormX::keyReleaseEvent(QKeyEvent* event) {
    const int vk = VirtualKeyOfQt(*event);
    if (vk && !event->isAutoRepeat()) {
        ActiveFormKeyUp(vk, ShiftStateOfQt(*event));
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TActiveFormX::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    emit OnPaint();
}

void TActiveFormX::closeEvent(QCloseEvent* event) {
    ActiveFormClose();
    event->accept();
}

void TActiveFormX::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ActiveFormResize();
}
