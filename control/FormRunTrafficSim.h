#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <QDialog>

class QLabel;
class QPushButton;
class ProjectClass;

// The modal "Running Traffic Simulation": steps the traffic in 200 ms steps as fast as the machine
// allows while it is open, showing the simulated time and the number of cars.
class TFormRunTrafficSim : public QDialog {
public:
    explicit TFormRunTrafficSim(QWidget* owner);

    // Runs the simulation on the current project until "Done" (or the window is closed).
    void ShowModal();

    QLabel* LabelElapsedTimeCaption;
    QLabel* LabelVehicleCountCaption;
    QLabel* LabelElapsedTime;
    QLabel* LabelVehicleCount;
    QPushButton* BtnDone;
    QPushButton* BtnReset;
    QPushButton* ButtonHelp;

    // Simulated milliseconds since the start or the last "Reset".
    int64_t SimulatedTime = 0;
    // Loop passes since the window was shown (each one step).
    int64_t StepsRun = 0;
    // "%d:%.2d:%.2d" of a time in milliseconds.
    static std::string TimeText(int64_t ms);

    void FormShow();
    void UpdateLabels();
    void BtnResetClick();
    void BtnDoneClick();
    void ButtonHelpClick() {}

    // Called after each step while the loop runs (tests look at the window there).
    std::function<void()> AfterStep;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    // The private message's handler: steps until the window has a result.
    void RunLoop();
    ProjectClass* project_ = nullptr;
    std::string lastTimeText_;
    bool running_ = false;
    bool finished_ = false;
};
