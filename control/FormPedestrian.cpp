/*
 * Asks for a road, a starting distance along it and an eye height, and keeps the answers in plain
 * fields for the caller. Each new showing copies the fields into the controls and rebuilds the
 * road list from CurrentProject, then limits the distance to the chosen road's length. Picking
 * another road applies that limit again. Only OK copies the controls back, so after Cancel the
 * fields stay as FormShow left them.
 */
#include "control/FormPedestrian.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QString>
#include <QVBoxLayout>

#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "view/controls/ZvRealSpinEdit.h"

TFormPedestrian::TFormPedestrian(QWidget* parent) : QDialog(parent, Qt::Tool) {
    setObjectName("FormPedestrian");
    setWindowTitle("Pedestrian Instructions");
    ComboBoxRoads = new QComboBox(this);
    ComboBoxRoads->setObjectName("ComboBoxRoads");
    EditPosition = new TZvRealSpinEdit(this);
    EditPosition->setObjectName("EditPosition");
    EditPosition->SetMinValue(0);
    EditPosition->SetMaxValue(1000);
    EditPosition->SetIncrement(1);
    EditPosition->SetDecimalPlaces(2);
    EditPosition->SetTail(" m");
    EditHeight = new TZvRealSpinEdit(this);
    EditHeight->setObjectName("EditHeight");
    EditHeight->SetMinValue(0);
    EditHeight->SetMaxValue(5);
    EditHeight->SetIncrement(0.1f);
    EditHeight->SetDecimalPlaces(2);
    EditHeight->SetTail(" m");
    ButtonOK = new QPushButton("OK", this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton("Cancel", this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonHelp = new QPushButton("Help", this);
    ButtonHelp->setObjectName("ButtonHelp");
    ButtonHelp->setEnabled(false);

    auto* fields = new QFormLayout;
    fields->addRow("Road", ComboBoxRoads);
    fields->addRow("Initial Position", EditPosition);
    fields->addRow("Eye Height", EditHeight);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);
    auto* box = new QVBoxLayout(this);
    box->addLayout(fields);
    box->addLayout(buttons);

    connect(ComboBoxRoads, &QComboBox::currentIndexChanged, this, [this] { ComboBoxRoadsChange(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
}

void TFormPedestrian::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Reloading then would throw away what the user has typed.
    if (!event->spontaneous()) FormShow();
}

void TFormPedestrian::FormShow() {
    EditPosition->SetMinValue(0);
    EditPosition->SetValue(float(position));
    EditHeight->SetValue(float(eyeHeight));
    // Clearing and refilling the combo box would emit an index change for each passing state. With
    // signals blocked, the limit is worked out once, by the direct call at the end.
    const QSignalBlocker quiet(ComboBoxRoads);
    ComboBoxRoads->clear();
    if (CurrentProject)
        for (int32_t i = 1; i <= CurrentProject->GetRoadCount(); ++i)
            ComboBoxRoads->addItem(QString::fromStdString(CurrentProject->GetRoad(i)->FriendlyName));
    // A number kept from a scene with more roads starts on the first road.
    if (roadNumber < 1 || roadNumber > ComboBoxRoads->count()) roadNumber = 1;
    // Road numbers count from 1 and combo rows from 0, so road 3 is row 2. With no roads the index
    // stays -1.
    ComboBoxRoads->setCurrentIndex(roadNumber - 1);
    ComboBoxRoadsChange();
}

void TFormPedestrian::ComboBoxRoadsChange() {
    // With no row chosen, the last accepted road is selected again. The blocker keeps this from
    // calling the handler recursively.
    if (ComboBoxRoads->currentIndex() < 0) {
        const QSignalBlocker quiet(ComboBoxRoads);
        ComboBoxRoads->setCurrentIndex(roadNumber - 1);
    }
    const int32_t i = ComboBoxRoads->currentIndex() + 1;
    if (!CurrentProject || i < 1 || i > CurrentProject->GetRoadCount()) return;
    const double length = CurrentProject->GetRoad(i)->GetLength();
    // A position beyond the road's end moves to the end: 100 m on a 60 m road becomes 60 m.
    if (EditPosition->Value() > length) EditPosition->SetValue(float(length));
    EditPosition->SetMaxValue(float(length));
}

void TFormPedestrian::ButtonOKClick() {
    // An empty road list gives index -1, and the old road number is then kept.
    if (ComboBoxRoads->currentIndex() >= 0) roadNumber = ComboBoxRoads->currentIndex() + 1;
    position = EditPosition->Value();
    eyeHeight = EditHeight->Value();
    accept();
}

void TFormPedestrian::ButtonCancelClick() {
    reject();
}
