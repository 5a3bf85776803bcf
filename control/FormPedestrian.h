#pragma once
#include <QDialog>

#include <cstdint>

class QComboBox;
class QPushButton;
class TZvRealSpinEdit;

// "Pedestrian Instructions": the road to walk on, the position along it and the eye height.
class TFormPedestrian : public QDialog {
public:
    explicit TFormPedestrian(QWidget* parent = nullptr);

    // 1-based in the project's road list.
    int32_t roadNumber = 1;
    double eyeHeight = 1.5;
    double position = 100;

    QComboBox* ComboBoxRoads = nullptr;
    TZvRealSpinEdit* EditPosition = nullptr;
    TZvRealSpinEdit* EditHeight = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QPushButton* ButtonHelp = nullptr;

    void FormShow();
    void ComboBoxRoadsChange();
    void ButtonOKClick();
    void ButtonCancelClick();

protected:
    void showEvent(QShowEvent* event) override;
};
