// The navigation modes: the "Movement" tool bar, entering and leaving a mode, pause and the script
// switches.
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "alignment/curves/FlightPath.h"
#include "control/ActiveFormX.h"
#include "control/FormPedestrian.h"
#include "foundation/objectmodel/DBObject.h"
#include "platform/MessagePump.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "scenery/CharacterInstance.h"
#include "scenery/MessageClass.h"
#include "scenery/PedestrianClass.h"
#include "scenery/SceneryCurves.h"
#include "terrain/TerrainHeight.h"
#include "traffic/DriverClass.h"
#include "traffic/PilotClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace {
// Builds the movement controls and moves the camera between modes. A tool button and its Camera
// menu item both go through PressAndRun, which marks the button down and then lets ButtonClick act
// on it. The free camera modes run LeaveMode, SetMoveMode and EnterMode in that order, while
// walking, driving and flying a path go through dialogs. The button states, Driving, FlyingPath
// and the two paused flags are shared state and have to change together. The script switches at
// the end set the same state, starting without a dialog and stopping through the Look button.
struct ModeButtonText {
    const char* name;
    const char* caption;
};
// Indexed by ModeButtonType, so the rows must stay in the order of that enum. A swapped pair would
// put one mode's caption on another mode's button.
constexpr ModeButtonText kModeButtons[TActiveFormX::ModeButtonCount] = {
    {"ButtonLook", "Look About"},
    {"ButtonInOut", "Move In and Out"},
    {"ButtonUpDown", "Panning"},
    {"ButtonFly", "Fly About"},
    {"ButtonSpin", "Spin About"},
    {"ButtonSatellite", "Satellite"},
    {"ButtonPedestrian", "Pedestrian"},
    {"ButtonDrive", "Drive On Road"},
    {"ButtonFlightPath", "Fly Flight Path"},
};

// The form's message timer as the timed lines see it.
class FormMessageTimer : public MessageTimerClass {
public:
    // Holds only a reference: the QTimer belongs to the form and has to outlive this adapter.
    explicit FormMessageTimer(QTimer& timer) : timer_(timer) {}
    uint32_t GetInterval() const override { return uint32_t(timer_.interval()); }
    // QTimer::start on a running timer begins its interval again, so enabling twice gives the
    // latest call the full interval.
    void SetEnabled(bool enabled) override {
        if (enabled)
            timer_.start();
        else
            timer_.stop();
    }

private:
    QTimer& timer_;
};
} // namespace

void TActiveFormX::BuildNavigationControls() {
    toolBarOpenGLControls_ = new QToolBar("Movement", this);
    toolBarOpenGLControls_->setObjectName("ToolBarOpenGLControls");
    for (int i = 0; i < ModeButtonCount; ++i) {
        auto* button = new QToolButton(toolBarOpenGLControls_);
        button->setObjectName(kModeButtons[i].name);
        button->setText(kModeButtons[i].caption);
        button->setCheckable(true);
        toolBarOpenGLControls_->addWidget(button);
        modeButtons_[size_t(i)] = button;
        // A radio group: a click never releases the button that is down.
        connect(button, &QToolButton::clicked, this, [this, i] { PressAndRun(ModeButtonType(i)); });
    }
    // setChecked does not emit clicked, so the button shows as down here without any mode code
    // running.
    modeButtons_[ButtonLook]->setChecked(true);
    modeButtons_[ButtonSpin]->setEnabled(false);
    buttonPause_ = new QToolButton(toolBarOpenGLControls_);
    buttonPause_->setObjectName("ButtonPause");
    buttonPause_->setText("Pause/Continue Driving");
    buttonPause_->setCheckable(true);
    buttonPause_->setEnabled(false);
    toolBarOpenGLControls_->addWidget(buttonPause_);
    connect(buttonPause_, &QToolButton::clicked, this, [this] { ButtonPauseClick(); });
    // With any other kind of layout the cast gives null and the tool bar stays a plain child of
    // the form.
    if (auto* box = qobject_cast<QVBoxLayout*>(layout())) box->addWidget(toolBarOpenGLControls_);

    menuCamera_ = menuBar_->addMenu("&Camera");
    struct Item {
        const char* caption;
        int button;
    };
    // Two captions lead to ButtonSpin. The object name keeps the ampersand, so a lookup by name
    // has to include it.
    const Item items[] = {{"&Look About", ButtonLook},     {"&Move In And Out", ButtonInOut},
                          {"&Panning", ButtonUpDown},      {"&Flying", ButtonFly},
                          {"Spin About", ButtonSpin},      {"&Spin About View Point", ButtonSpin},
                          {"&Satellite", ButtonSatellite}, {"&Pedestrian", ButtonPedestrian},
                          {"&Drive On Road", ButtonDrive}, {"&Fly Flight Path", ButtonFlightPath}};
    for (const Item& item : items) {
        QAction* action = menuCamera_->addAction(item.caption);
        action->setObjectName(item.caption);
        action->setCheckable(true);
        // Copied out because the connection outlives both the loop's reference and the local
        // array.
        const int button = item.button;
        connect(action, &QAction::triggered, this, [this, button] { PressAndRun(ModeButtonType(button)); });
        // Compared as std::string, since == on two char pointers would compare addresses rather
        // than text.
        if (std::string(item.caption) == "&Spin About View Point") action->setVisible(false);
    }
    menuCamera_->addSeparator();
    for (const char* caption : {"&Pause", "&Continue Driving", "&Continue Flight"}) {
        QAction* action = menuCamera_->addAction(caption);
        action->setObjectName(caption);
        // All three captions do the same toggle. setChecked emits no clicked signal, so the
        // handler has to be called explicitly after the state has flipped.
        connect(action, &QAction::triggered, this, [this] {
            buttonPause_->setChecked(!buttonPause_->isChecked());
            ButtonPauseClick();
        });
    }
    menuCamera_->addSeparator();
    QAction* edit = menuCamera_->addAction("&Edit Camera Positions...");
    edit->setObjectName("&Edit Camera Positions...");
    edit->setVisible(false);
    menuMoveCameraTo_ = menuCamera_->addMenu("Move &Camera To");
    connect(menuCamera_, &QMenu::aboutToShow, this, [this] { MenuMainCameraClick(); });

    popupMenu3D_ = new QMenu(this);
    popupMenu3D_->addSeparator()->setObjectName("SeparatorDistance");
    QAction* distance = popupMenu3D_->addAction("Distance Between");
    distance->setObjectName("Distance Between");
    connect(distance, &QAction::triggered, this, [this] { PopupDistanceBetweenClick(); });
    QAction* save = popupMenu3D_->addAction("&Save Camera Position");
    save->setObjectName("&Save Camera Position");
    QAction* editPositions = popupMenu3D_->addAction("&Edit Camera Positions...");
    editPositions->setObjectName("&Edit Camera Positions...");
    popupMoveCameraTo_ = popupMenu3D_->addMenu("&Move Camera To");
    for (const char* caption :
         {"Adjust Terrain Height...", "Select Objects On Selected Terrain", "Create Forest...",
          "Delete Selected Objects", "Polygon Data...", "&Hide Polygon", "&Show Polygon"})
        popupMenu3D_->addAction(caption)->setObjectName(caption);
    connect(popupMenu3D_, &QMenu::aboutToShow, this, [this] { PopupMenu3DPopup(); });

    timerSunAndMoon_ = new QTimer(this);
    timerSunAndMoon_->setInterval(1000);
    connect(timerSunAndMoon_, &QTimer::timeout, this, [this] { TimerSunAndMoonTimer(); });
    timerMessages_ = new QTimer(this);
    timerMessages_->setInterval(5000);
    connect(timerMessages_, &QTimer::timeout, this, [this] { TimerMessagesTimer(); });
    // The adapter binds to the timer object itself, so timerMessages_ must already exist here.
    messageTimer_ = std::make_unique<FormMessageTimer>(*timerMessages_);
    messages_ = std::make_unique<MessageClass>();
    pedestrian_ = std::make_unique<PedestrianClass>();
    // The hook is shared by the whole class and captures no form. It looks up CurrentForm at the
    // moment of the call and does nothing when there is none.
    PhotonTorpedoInstanceClass::FlightEnded = [] {
        if (CurrentForm) CurrentForm->TorpedoFlightEnded();
    };
}

// Puts view timer 1 back to what the present mode needs: running while traffic moves or the drive
// button is down, otherwise stopped. Custom painting stays on only if that timer runs and Fly
// About is down.
void TActiveFormX::TorpedoFlightEnded() {
    if (!view_) return;
    const bool timer = TrafficMovement || IsDown(ButtonDrive);
    if (timer)
        TMessagePump::Current().SetTimer(view_.get(), 1,
                                         uint32_t(std::max(view_->Camera()->TimerInterval, 0)));
    else
        TMessagePump::Current().KillTimer(view_.get(), 1);
    view_->Camera()->CustomPaint = timer && IsDown(ButtonFly);
}

bool TActiveFormX::IsDown(ModeButtonType which) const {
    return modeButtons_[size_t(which)]->isChecked();
}

// Pressing releases every other button, which is what makes the group exclusive. Releasing touches
// just the one button, so it can leave none down; callers then press another.
void TActiveFormX::SetDown(ModeButtonType which, bool down) {
    if (down)
        for (int i = 0; i < ModeButtonCount; ++i)
            modeButtons_[size_t(i)]->setChecked(i == which);
    else
        modeButtons_[size_t(which)]->setChecked(false);
}

// The button goes down first because LeaveMode and ButtonClick read IsDown to learn which mode is
// coming. It also presses again a button that the user's click has just toggled off.
void TActiveFormX::PressAndRun(ModeButtonType which) {
    SetDown(which, true);
    ButtonClick(which);
}

void TActiveFormX::ShowTimedMessage(const std::string& text) {
    messages_->AddTimedMessage(text, *messageTimer_);
}

bool TActiveFormX::HasFlightPaths() const {
    if (!CurrentProject) return false;
    return (CurrentProject->flightPaths && CurrentProject->flightPaths->Count() > 0) ||
           (CurrentProject->flightPaths3D && CurrentProject->flightPaths3D->Count() > 0);
}

// Closes the old mode while the new button is already down but the camera still has its old move
// mode. That is why IsDown here describes the new mode and MoveMode the old one.
void TActiveFormX::LeaveMode() {
    Clock().ResetPaintClock();
    if (view_->IdleHook) view_->IdleHook->ContinuousAnimation = false;
    GLCameraClass& camera = *view_->Camera();
    bool keep = true;
    // While paused, keep stays true. Otherwise a flight, a drive or mSpin gives true, and leaving
    // mLook with neither running gives false.
    if (!buttonPause_->isChecked()) {
        if (FlyingPath) {
            FlyingPath = false;
            keep = true;
        } else {
            keep = camera.MoveMode() == mSpin;
        }
        if (Driving) {
            SetDriving(false);
            keep = true;
        }
    }
    // Any mode but driving lets go of the followed car. DrivePaused is left alone, so a paused
    // drive can still come back when the pause button is released.
    if (!IsDown(ButtonDrive)) {
        if (driver_) driver_->FollowCar(nullptr);
        if (TrafficMovement) TellUserCar(nullptr, 0, 0);
        SetDriving(false);
    }
    if (!IsDown(ButtonFly)) FlyingPath = false;
    // The satellite view point lies 20 below the eye. It is moved to 2 below, with a tiny z offset
    // that keeps the line of sight from being exactly vertical.
    if (camera.MoveMode() == mSatellite) {
        camera.ViewPoint.y = camera.Eye.y - 2;
        camera.ViewPoint.z = camera.Eye.z - 0.001f;
    }
    camera.SetEyeDistance(keep, 2);
    camera.UpsideDown = false;
}

void TActiveFormX::EnterMode() {
    // Pause stays usable only while it is down, so that a paused drive or flight can still be
    // continued from another mode.
    buttonPause_->setEnabled(buttonPause_->isChecked());
    ResetFrameClock();
    PaintView();
    PaintView();
    UpdateAnimating();
    if (TrafficMovement) {
        view_->Camera()->FullSpeedTimer = false;
        // The interval is clamped before the cast: -1 would otherwise become 4294967295 as
        // uint32_t.
        TMessagePump::Current().SetTimer(view_.get(), 1,
                                         uint32_t(std::max(view_->Camera()->TimerInterval, 0)));
    }
}

void TActiveFormX::ButtonClick(ModeButtonType which) {
    if (!view_) return;
    GLCameraClass& camera = *view_->Camera();
    switch (which) {
    case ButtonLook:
    case ButtonInOut:
    case ButtonUpDown:
    case ButtonFly:
    case ButtonSpin:
    case ButtonSatellite: {
        // Indexed by the button value, so these six modes must follow the order of the first six
        // buttons.
        static constexpr MoveModeType kModes[] = {mLook, mInOut, mMove, mFlyAt, mSpin, mSatellite};
        LeaveMode();
        // Set after LeaveMode, which on the way out of the satellite mode writes the view point's
        // y and z and would overwrite the centre.
        if (which == ButtonSpin && SelectedObject) {
            const ZvPointType centre = SelectedObject->Centre;
            camera.ViewPoint = GLPointClass(centre.x, centre.y, centre.z, 1);
        }
        // Looks down from above the present spot. With ground at 35 the view point goes to 215 and
        // the eye to 235.
        if (which == ButtonSatellite) {
            camera.ViewPoint.x = camera.Eye.x;
            camera.ViewPoint.z = camera.Eye.z;
            camera.ViewPoint.y = float(TerrainHeightAtSearchingNeighbours(camera.Eye.x, camera.Eye.z) + 180);
            camera.Eye.y = camera.ViewPoint.y + 20;
        }
        camera.SetMoveMode(kModes[which]);
        EnterMode();
        return;
    }
    case ButtonPedestrian:
        // Runs the whole change to Look first, which ends any drive or flight and leaves the
        // camera in mLook. That releases the pedestrian button, so it is pressed again below.
        PressAndRun(ButtonLook);
        if (view_->IdleHook) view_->IdleHook->ContinuousAnimation = ObjectsAnimating;
        buttonPause_->setEnabled(buttonPause_->isChecked());
        camera.CustomPaint = false;
        SetDown(ButtonPedestrian, true);
        if (!CurrentProject || CurrentProject->GetRoadCount() == 0) {
            ShowTimedMessage("Error: No Roads Defined");
            SetDown(ButtonPedestrian, false);
            PressAndRun(ButtonLook);
        } else {
            // Created on first use and then kept. Its fields are filled from pedestrian_ each
            // time, so values from a cancelled dialog do not reappear.
            if (!formPedestrian_) formPedestrian_ = new TFormPedestrian(this);
            formPedestrian_->roadNumber = pedestrian_->roadNumber;
            formPedestrian_->position = pedestrian_->distance;
            formPedestrian_->eyeHeight = pedestrian_->eyeHeight;
            const bool accepted = formPedestrian_->exec() == QDialog::Accepted;
            ReturnKeyboardToView();
            if (accepted) {
                pedestrian_->roadNumber = formPedestrian_->roadNumber;
                pedestrian_->distance = formPedestrian_->position;
                pedestrian_->eyeHeight = formPedestrian_->eyeHeight;
                pedestrian_->placed = true;
            } else {
                SetDown(ButtonPedestrian, false);
                PressAndRun(ButtonLook);
            }
        }
        UpdateAnimating();
        PaintView();
        return;
    case ButtonDrive:
    case ButtonFlightPath: {
        const bool drive = which == ButtonDrive;
        // Remembered before anything changes the camera, so that a cancelled dialog can go back to
        // it.
        const MoveModeType previous = camera.MoveMode();
        if (drive)
            FlyingPath = false;
        else
            Driving = false;
        const bool possible = drive ? CurrentProject && CurrentProject->GetRoadCount() > 0 : HasFlightPaths();
        // With nothing to drive or fly along, the form falls back to Fly About, not to the mode it
        // came from.
        if (!possible) {
            (drive ? Driving : FlyingPath) = false;
            ShowTimedMessage(drive ? "Error: No Roads Defined" : "Error: No Flightpaths Defined");
            SetDown(which, false);
            SetDown(ButtonFly, true);
            camera.SetMoveMode(mFlyAt);
            PaintView();
            return;
        }
        camera.CustomPaint = false;
        (drive ? Driving : FlyingPath) = IsDown(which);
        // A paused drive or flight skips the dialog and goes straight to the common ending below.
        if (IsDown(which) && !(drive ? DrivePaused : FlightPaused)) {
            if (camera.FullSpeedTimer) {
                if (view_->IdleHook) view_->IdleHook->ContinuousAnimation = ObjectsAnimating;
            } else {
                TMessagePump::Current().KillTimer(view_.get(), 1);
            }
            // Look is shown as down while the dialog is open, which releases the drive or flight
            // button.
            SetDown(ButtonLook, true);
            if (drive) Driving = false;
            if (drive ? RunDriverDialog() : RunAutoPilotDialog()) {
                // The button was released before the dialog, so this is true only if it was
                // pressed again meanwhile, as StartFlightPath does.
                if (!drive) CameraFree = IsDown(ButtonFlightPath);
                UpdateAnimating();
                PaintView();
                return;
            }
            // Cancelled: the remembered mode returns.
            buttonPause_->setChecked(false);
            buttonPause_->setEnabled(false);
            SetDown(which, false);
            ModeButtonType back = ButtonLook;
            MoveModeType mode = previous;
            // Finds the button for the remembered mode, for example mMove gives ButtonUpDown. A
            // mode without a button of its own, such as the mNone set by StartDriving, becomes
            // mLook.
            switch (previous) {
            case mSpin:
                back = ButtonSpin;
                break;
            case mMove:
                back = ButtonUpDown;
                break;
            case mInOut:
                back = ButtonInOut;
                break;
            case mFlyAt:
                back = ButtonFly;
                break;
            case mSatellite:
                back = ButtonSatellite;
                break;
            case mLook:
                break;
            default:
                mode = mLook;
                break;
            }
            SetDown(back, true);
            camera.SetMoveMode(mode);
            if (!drive) FlyingPath = false;
        }
        if (!drive) CameraFree = IsDown(ButtonFlightPath);
        UpdateAnimating();
        PaintView();
        return;
    }
    case ModeButtonCount:
        return;
    }
}

// Expects the pause button to be in its new state already. Pausing notes in DrivePaused or
// FlightPaused what was running and stops the view timer; releasing turns those notes back into
// Driving and FlyingPath.
void TActiveFormX::ButtonPauseClick() {
    GLCameraClass& camera = *view_->Camera();
    if (buttonPause_->isChecked()) {
        UpdateAnimating();
        if (Driving) {
            DrivePaused = true;
            view_->HeadTurn = 0;
            view_->HeadTilt = 0;
        }
        if (FlyingPath) {
            FlightPaused = true;
            view_->HeadTurn = 0;
            view_->HeadTilt = 0;
        }
        camera.FullSpeedTimer = false;
        TMessagePump::Current().KillTimer(view_.get(), 1);
        UpdateControlStates();
        return;
    }
    ResetFrameClock();
    UpdateControlStates();
    // The presses come before the releases because each press also clears the rest of the group.
    if (DrivePaused) SetDown(ButtonDrive, true);
    if (FlightPaused) SetDown(ButtonFlightPath, true);
    if (!DrivePaused) SetDown(ButtonDrive, false);
    if (!FlightPaused) SetDown(ButtonFlightPath, false);
    // With neither flag set, both modes end here; StopAllModes relies on this.
    Driving = DrivePaused;
    FlyingPath = FlightPaused;
    if (DrivePaused && driver_) {
        // Pausing zeroed only the view's head angles, so the driver still has the angles to
        // restore.
        view_->HeadTurn = NormalHeadTurn(driver_->HeadTurn);
        view_->HeadTilt = driver_->HeadTilt;
    }
    DrivePaused = false;
    if (FlightPaused && CurrentProject && CurrentProject->pilot) {
        view_->HeadTurn = NormalHeadTurn(CurrentProject->pilot->HeadTurn);
        view_->HeadTilt = CurrentProject->pilot->HeadTilt;
    }
    FlightPaused = false;
    camera.SetEyeDistance(true, 2);
    camera.UpsideDown = false;
    camera.SetMoveMode(mNone);
    camera.FullSpeedTimer = false;
    TMessagePump::Current().SetTimer(view_.get(), 1, uint32_t(std::max(camera.TimerInterval, 0)));
}

// Looks straight ahead again on starting as well as on stopping. Works without a view or a driver.
void TActiveFormX::SetDriving(bool on) {
    if (view_) {
        view_->HeadTurn = 0;
        view_->HeadTilt = 0;
    }
    if (driver_) driver_->HeadTurn = driver_->HeadTilt = driver_->HeadTurnTarget = driver_->HeadTiltTarget = 0;
    Driving = on;
}

void TActiveFormX::SetFlying(bool on) {
    FlyingPath = on;
}

// Sets the state directly instead of going through ButtonClick, so no driver dialog opens.
void TActiveFormX::StartDriving() {
    view_->Camera()->SetMoveMode(mNone);
    SetDown(ButtonDrive, true);
    SetDriving(true);
}

void TActiveFormX::StopDriving() {
    SetDown(ButtonDrive, false);
    PressAndRun(ButtonLook);
    // Changing to Look normally does this already, but without a view ButtonClick returns early
    // and Driving would stay set.
    SetDriving(false);
}

void TActiveFormX::StartFlightPath() {
    SetDown(ButtonFlightPath, true);
    FlyingPath = true;
}

void TActiveFormX::StopFlightPath() {
    SetDown(ButtonFlightPath, false);
    PressAndRun(ButtonLook);
    FlyingPath = false;
}

void TActiveFormX::StopAllModes() {
    if (IsDown(ButtonDrive) || IsDown(ButtonFlightPath) || buttonPause_->isChecked() ||
        IsDown(ButtonPedestrian)) {
        // Unchecking first makes ButtonPauseClick take its continue branch, which clears both
        // paused flags. That branch also starts the view timer and sets mNone, so Look is pressed
        // afterwards.
        buttonPause_->setChecked(false);
        ButtonPauseClick();
        if (view_->IdleHook) view_->IdleHook->ContinuousAnimation = ObjectsAnimating;
        PressAndRun(ButtonLook);
    }
    SetTrafficMovement(false);
    if (CurrentProject) {
        // Movement is switched off and the driving thread's step waited for before the traffic is
        // reset, so that no step works on it meanwhile.
        DrivingThread().WaitStepIdle();
        CurrentProject->ResetTraffic();
    }
}

// The view gets the normalised angle, the driver or pilot the angle as given. Driver angle and
// target are set together so they agree. Driving takes precedence over a flight.
void TActiveFormX::SetHeadTurn(int32_t degrees) {
    view_->HeadTurn = NormalHeadTurn(degrees);
    if (Driving && driver_)
        driver_->HeadTurn = driver_->HeadTurnTarget = degrees;
    else if (FlyingPath && CurrentProject && CurrentProject->pilot)
        CurrentProject->pilot->SetHeadTurn(degrees);
}

// Works like SetHeadTurn, except that the view takes the tilt unchanged.
void TActiveFormX::SetHeadTilt(int32_t degrees) {
    view_->HeadTilt = degrees;
    if (Driving && driver_)
        driver_->HeadTilt = driver_->HeadTiltTarget = degrees;
    else if (FlyingPath && CurrentProject && CurrentProject->pilot)
        CurrentProject->pilot->SetHeadTilt(degrees);
}
