// The scene's camera positions: going to one, and the menus that list them.
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <utility>

#include "control/ActiveFormX.h"
#include "project/ProjectClass.h"
#include "view/opengl/ZvOpenGL.h"

// Moves the scene's camera to a stored position of the current project and keeps the menus that
// offer those positions up to date. GoToCameraPosition first brings the mode buttons into a mode
// that suits the position, then sets the eye and view point and asks the view to repaint.
// FillCameraPositionItems rebuilds a menu whose items call it with a number counted from 1.
// MenuMainCameraClick and PopupMenu3DPopup refill their submenus that way and set the other items
// from the project, buttons and pause state.
void TActiveFormX::GoToCameraPosition(int32_t i) {
    if (!CurrentProject || !view_ || i < 1 || i > CurrentProject->GetCameraPositionCount()) return;
    const CameraPositionType& position = CurrentProject->cameraPositions[size_t(i)];
    GLCameraClass& camera = *view_->Camera();
    if (camera.MoveMode() == mSatellite && !position.bSatelliteCamera) PressAndRun(ButtonLook);
    if (IsDown(ButtonSpin) || IsDown(ButtonPedestrian) || IsDown(ButtonFlightPath) || IsDown(ButtonDrive)) {
        PressAndRun(ButtonLook);
        // The mode is read again after the first press: if the camera still reports spinning, Look
        // is pressed once more.
        if (camera.MoveMode() == mSpin) PressAndRun(ButtonLook);
    }
    camera.Eye = GLPointClass(position.eye.x, position.eye.y, position.eye.z, 1);
    camera.ViewPoint = GLPointClass(position.viewPoint.x, position.viewPoint.y, position.viewPoint.z, 1);
    camera.UpsideDown = false;
    if (camera.MoveMode() != mSatellite && position.bSatelliteCamera) {
        // Remembers which movement button is down, with Look as the fallback, and presses it again
        // after Satellite. With ButtonFly down the presses are Satellite, then Fly.
        ModeButtonType previous = ButtonLook;
        for (ModeButtonType b : {ButtonInOut, ButtonUpDown, ButtonFly, ButtonLook})
            if (IsDown(b)) {
                previous = b;
                break;
            }
        PressAndRun(ButtonSatellite);
        PressAndRun(previous);
    }
    if (position.bCameraInTunnel) CameraFree = true;
    view_->Invalidate();
}

void TActiveFormX::FillCameraPositionItems(QMenu* menu) {
    menu->clear();
    if (!CurrentProject) return;
    // Positions count from 1 and index cameraPositions directly, so slot 0 is not listed and a
    // count of 3 needs four elements.
    for (int32_t i = 1; i <= CurrentProject->GetCameraPositionCount(); ++i) {
        QAction* item =
            menu->addAction(QString::fromStdString(CurrentProject->cameraPositions[size_t(i)].name));
        item->setData(i);
        // The number is captured by value and checked against the current project again on the
        // click.
        connect(item, &QAction::triggered, this, [this, i] { GoToCameraPosition(i); });
    }
}

void TActiveFormX::MenuMainCameraClick() {
    const bool any = CurrentProject && CurrentProject->GetCameraPositionCount() > 0;
    // The result is used without a null check, so each name passed in must be the object name of
    // an action under menuCamera_.
    auto item = [this](const char* name) { return menuCamera_->findChild<QAction*>(name); };
    item("&Edit Camera Positions...")->setEnabled(any);
    menuMoveCameraTo_->setEnabled(any);
    menuMoveCameraTo_->menuAction()->setEnabled(any);
    FillCameraPositionItems(menuMoveCameraTo_);
    item("&Spin About View Point")->setChecked(IsDown(ButtonSpin));
    const std::pair<const char*, ModeButtonType> checks[] = {{"&Look About", ButtonLook},
                                                             {"&Move In And Out", ButtonInOut},
                                                             {"&Panning", ButtonUpDown},
                                                             {"&Flying", ButtonFly},
                                                             {"Spin About", ButtonSpin},
                                                             {"&Satellite", ButtonSatellite},
                                                             {"&Pedestrian", ButtonPedestrian},
                                                             {"&Drive On Road", ButtonDrive},
                                                             {"&Fly Flight Path", ButtonFlightPath}};
    for (const auto& [name, button] : checks)
        item(name)->setChecked(IsDown(button));
    item("Spin About")->setEnabled(SelectedObject != nullptr);
    item("&Pause")->setEnabled(buttonPause_->isEnabled());
    // Pause and the two Continue items exclude each other: a checked pause button hides Pause and
    // shows Continue for whichever of Driving or FlyingPath is set.
    item("&Pause")->setVisible(!buttonPause_->isChecked());
    item("&Continue Driving")->setVisible(buttonPause_->isChecked() && Driving);
    item("&Continue Flight")->setVisible(buttonPause_->isChecked() && FlyingPath);
}

void TActiveFormX::PopupMenu3DPopup() {
    const bool show = CurrentProject != nullptr;
    for (QAction* action : popupMenu3D_->actions())
        action->setVisible(false);
    if (!show) return;
    auto item = [this](const char* name) { return popupMenu3D_->findChild<QAction*>(name); };
    item("SeparatorDistance")->setVisible(true);
    item("Distance Between")->setVisible(true);
    popupMoveCameraTo_->menuAction()->setVisible(true);
    const bool any = CurrentProject->GetCameraPositionCount() > 0;
    popupMoveCameraTo_->menuAction()->setEnabled(any);
    FillCameraPositionItems(popupMoveCameraTo_);
}
