#pragma once
#include <QDialog>

#include <cstdint>
#include <utility>
#include <vector>

#include "traffic/DriverClass.h"

class QListWidget;
class QPushButton;
class QRadioButton;
class QToolButton;
class RoadClass;
class TZvRealSpinEdit;

// "Driver Instructions": the road, the direction or a loop, and the speed, lane, eye height and start
// position of the user's car. Made once and kept, so the chosen road stays chosen.
class TFormDriverInstructions : public QDialog {
public:
    explicit TFormDriverInstructions(QWidget* owner = nullptr);

    // Filled by the form before each showing; read back after OK.
    DriverInstructionsType Instructions;
    RoadClass* SelectedRoad = nullptr;
    // (display order, road), 1-based, in the list's order.
    std::vector<std::pair<int32_t, RoadClass*>> Roads;

    QListWidget* ListBoxRoads = nullptr;
    QToolButton* ButtonUp = nullptr;
    QToolButton* ButtonDown = nullptr;
    QRadioButton* RadioButtonSF = nullptr;
    QRadioButton* RadioButtonFS = nullptr;
    QRadioButton* RadioButtonLoop = nullptr;
    TZvRealSpinEdit* SpinEditSpeed = nullptr;
    TZvRealSpinEdit* SpinEditLane = nullptr;
    TZvRealSpinEdit* SpinEditHeight = nullptr;
    TZvRealSpinEdit* SpinEditPosition = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;

    void FormShow();
    void ListBoxRoadsClick();
    void RadioButtonSFClick();
    void RadioButtonFSClick();
    void RadioButtonLoopClick();
    void SpinEditSpeedChange();
    void SpinEditLaneChange();
    void SpinEditHeightChange();
    void SpinEditPositionChange();
    void ButtonUpClick();
    void ButtonDownClick();
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonHelpClick() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The list filled from the project's roads in display order, the selected road's item selected.
    void FillRoadList();
    void EnableUpDown();
    // The selected road and the one `step` places from it in the list swap their display orders.
    void MoveSelectedRoad(int step);
    bool filling_ = false;
};
