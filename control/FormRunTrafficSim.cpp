/*
 * Runs the current project's traffic in a loop on the user interface thread while a modal dialog
 * shows the progress. Showing the dialog clears the counters and queues RunLoop, which steps the
 * project, refreshes the labels and handles pending events so that the buttons work between steps.
 * Closing the dialog sets finished_, which ends the loop. The loop also ends when CurrentProject
 * is no longer the project remembered at the showing.
 */
#include "control/FormRunTrafficSim.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

#include "control/ActiveFormX.h"
#include "platform/DebugLog.h"
#include "platform/MessagePump.h"
#include "project/ProjectClass.h"
#include "view/opengl/ZvOpenGL.h"

TFormRunTrafficSim::TFormRunTrafficSim(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Running Traffic Simulation");
    setModal(true);
    LabelElapsedTimeCaption = new QLabel("Simulation Time Elapsed:", this);
    LabelVehicleCountCaption = new QLabel("Vehicle Count:", this);
    LabelElapsedTime = new QLabel(this);
    LabelVehicleCount = new QLabel(this);
    for (QLabel* panel : {LabelElapsedTime, LabelVehicleCount}) {
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setMinimumWidth(90);
    }
    BtnDone = new QPushButton("Done", this);
    BtnReset = new QPushButton("Reset", this);
    ButtonHelp = new QPushButton("Help", this);
    ButtonHelp->setEnabled(false);

    auto* labels = new QGridLayout;
    labels->addWidget(LabelElapsedTimeCaption, 0, 0);
    labels->addWidget(LabelElapsedTime, 0, 1);
    labels->addWidget(LabelVehicleCountCaption, 1, 0);
    labels->addWidget(LabelVehicleCount, 1, 1);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {BtnDone, BtnReset, ButtonHelp})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(labels);
    all->addLayout(buttons);

    connect(BtnDone, &QPushButton::clicked, this, [this] { BtnDoneClick(); });
    connect(BtnReset, &QPushButton::clicked, this, [this] { BtnResetClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
}

void TFormRunTrafficSim::ShowModal() {
    exec();
}

// Whole-number division drops the part below a second, and hours are neither padded nor wrapped at
// 24. So 3725900 ms gives "1:02:05".
std::string TFormRunTrafficSim::TimeText(int64_t ms) {
    char text[48];
    std::snprintf(text, sizeof text, "%d:%.2d:%.2d", int(ms / 3600000), int(ms / 60000 % 60),
                  int(ms / 1000 % 60));
    return text;
}

void TFormRunTrafficSim::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window shows it again without a new showing.
    if (!event->spontaneous()) FormShow();
}

void TFormRunTrafficSim::FormShow() {
    project_ = CurrentProject;
    SimulatedTime = 0;
    StepsRun = 0;
    finished_ = false;
    // An empty remembered text differs from any formatted time, so the next UpdateLabels surely
    // writes the label.
    lastTimeText_.clear();
    UpdateLabels();
    // The dialog steps the traffic itself; the form's frames must not start steps meanwhile.
    if (CurrentForm && CurrentForm->View()) TMessagePump::Current().KillTimer(CurrentForm->View(), 2);
    // Queued so that the show event can return first. A direct call would stay inside it until the
    // simulation ended.
    QMetaObject::invokeMethod(this, [this] { RunLoop(); }, Qt::QueuedConnection);
}

void TFormRunTrafficSim::UpdateLabels() {
    const std::string text = TimeText(SimulatedTime);
    // Five steps of 200 ms fall within one displayed second, so the label is set only when its
    // text changes.
    if (text != lastTimeText_) {
        lastTimeText_ = text;
        LabelElapsedTime->setText(QString::fromStdString(" " + text));
    }
    const int32_t cars = project_ ? project_->movingObjectCount : 0;
    LabelVehicleCount->setText(QString::fromStdString(" " + std::to_string(cars)));
}

void TFormRunTrafficSim::RunLoop() {
    // Event handling inside the loop can deliver another queued call. It returns here, so loops
    // never nest.
    if (running_) return;
    running_ = true;
    while (!finished_ && project_ && project_ == CurrentProject) {
        // A step the form's worker still runs walks the same cars.
        ProjectClass::WaitStepIdle();
        try {
            project_->StepSimulation(200);
        } catch (const std::exception& e) {
            // A step that throws is logged and still counted in the time and the steps, and the
            // loop goes on.
            DebugLog(std::string("traffic simulation step: ") + e.what());
        }
        SimulatedTime += 200;
        ++StepsRun;
        UpdateLabels();
        if (AfterStep) AfterStep();
        // Clicks and repaints are handled here. Without this call "Done" could never set finished_
        // and the loop would not end.
        QApplication::processEvents(QEventLoop::AllEvents);
    }
    running_ = false;
}

void TFormRunTrafficSim::BtnResetClick() {
    if (!project_) return;
    // The cars that go away must not stay the camera's target.
    if (CurrentForm) CurrentForm->StopFollowingTrafficCar();
    project_->ResetTraffic();
    // Only the simulated time starts again. The loop keeps running and StepsRun keeps counting
    // from the showing.
    SimulatedTime = 0;
    UpdateLabels();
}

void TFormRunTrafficSim::BtnDoneClick() {
    accept();
}

// QDialog's accept and reject both end here, so "Done", Escape and closing the window all stop the
// loop.
void TFormRunTrafficSim::done(int result) {
    finished_ = true;
    QDialog::done(result);
}
