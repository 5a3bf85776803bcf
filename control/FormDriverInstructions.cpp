/*
 * Runs a modal dialog that edits one driving record and also lets the user reorder the project's
 * roads. Each showing refills the road list, clips the record to what the controls allow and puts
 * it on screen. From then on the radio and spin handlers write straight into Instructions, while
 * the chosen road is held in SelectedRoad and copied into the record on OK. List row r stands for
 * Roads[r + 1], and the list, Roads and SelectedRoad are brought into step by FillRoadList.
 */
#include "control/FormDriverInstructions.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "view/controls/ZvRealSpinEdit.h"

namespace driver_instructions_form {

TZvRealSpinEdit* MakeSpin(QWidget* parent, const char* name, float min, float max, float step, int32_t decimals,
                          const char* tail) {
    auto* spin = new TZvRealSpinEdit(parent);
    spin->setObjectName(name);
    spin->SetDecimalPlaces(decimals);
    spin->SetMinValue(min);
    spin->SetMaxValue(max);
    spin->SetIncrement(step);
    spin->SetTail(tail);
    return spin;
}

// The spin shows the value within its bounds.
void SetClamped(TZvRealSpinEdit* spin, double value) {
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires. With bounds 0 and 250, a value of 400 becomes 250.
    spin->SetValue(std::clamp(float(value), spin->MinValue(), std::max(spin->MinValue(), spin->MaxValue())));
}

} // namespace driver_instructions_form

TFormDriverInstructions::TFormDriverInstructions(QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    using driver_instructions_form::MakeSpin;
    setObjectName("FormDriverInstructions");
    setWindowTitle("Driver Instructions");
    setModal(true);
    ListBoxRoads = new QListWidget(this);
    ListBoxRoads->setObjectName("ListBoxRoads");
    ButtonUp = new QToolButton(this);
    ButtonUp->setObjectName("ButtonUp");
    ButtonUp->setArrowType(Qt::UpArrow);
    ButtonDown = new QToolButton(this);
    ButtonDown->setObjectName("ButtonDown");
    ButtonDown->setArrowType(Qt::DownArrow);

    auto* group = new QGroupBox(" Instructions ", this);
    group->setObjectName("RadioGroupInstructions");
    RadioButtonSF = new QRadioButton("Drive from Start of road to End of road.", group);
    RadioButtonSF->setObjectName("RadioButtonSF");
    RadioButtonSF->setChecked(true);
    RadioButtonFS = new QRadioButton("Drive from End of road to Start of road.", group);
    RadioButtonFS->setObjectName("RadioButtonFS");
    RadioButtonLoop = new QRadioButton("Drive in a Loop.", group);
    RadioButtonLoop->setObjectName("RadioButtonLoop");
    auto* radios = new QVBoxLayout(group);
    radios->addWidget(RadioButtonSF);
    radios->addWidget(RadioButtonFS);
    radios->addWidget(RadioButtonLoop);

    SpinEditSpeed = MakeSpin(this, "SpinEditSpeed", 0, 1000, 5, 0, " km/h");
    SpinEditLane = MakeSpin(this, "SpinEditLane", 1, 12, 1, 0, "");
    SpinEditHeight = MakeSpin(this, "SpinEditHeight", 0.2f, 10, 0.1f, 2, " m");
    // The range stays at zero until a road is known; FormShow and ListBoxRoadsClick then set its
    // upper end to the road's length.
    SpinEditPosition = MakeSpin(this, "SpinEditPosition", 0, 0, 1, 0, " m");

    ButtonOK = new QPushButton("OK", this);
    ButtonOK->setObjectName("ButtonOK");
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton("Cancel", this);
    ButtonCancel->setObjectName("ButtonCancel");
    ButtonHelp = new QPushButton("Help", this);
    ButtonHelp->setObjectName("ButtonHelp");
    ButtonHelp->setEnabled(false);

    auto* upDown = new QVBoxLayout;
    upDown->addStretch();
    upDown->addWidget(ButtonUp);
    upDown->addWidget(ButtonDown);
    upDown->addStretch();
    auto* spins = new QGridLayout;
    int row = 0;
    for (auto [caption, spin] : {std::pair<const char*, TZvRealSpinEdit*>{"Initial Speed", SpinEditSpeed},
                                 {"Lane", SpinEditLane},
                                 {"Height", SpinEditHeight},
                                 {"Initial Position", SpinEditPosition}}) {
        spins->addWidget(new QLabel(caption, this), row, 0);
        spins->addWidget(spin, row, 1);
        ++row;
    }
    auto* right = new QVBoxLayout;
    right->addWidget(group);
    right->addLayout(spins);
    auto* top = new QHBoxLayout;
    top->addWidget(ListBoxRoads, 1);
    top->addLayout(upDown);
    top->addLayout(right);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    buttons->addWidget(ButtonHelp);
    auto* box = new QVBoxLayout(this);
    box->addLayout(top);
    box->addLayout(buttons);

    // FillRoadList clears the list and sets the current row itself. The flag keeps those changes
    // from being taken for a choice by the user, which would alter SelectedRoad halfway through
    // the refill.
    connect(ListBoxRoads, &QListWidget::currentRowChanged, this, [this] {
        if (!filling_) ListBoxRoadsClick();
    });
    // The clicked signal comes from the user and not from setChecked, so FormShow can set the
    // buttons without running these handlers.
    connect(RadioButtonSF, &QRadioButton::clicked, this, [this] { RadioButtonSFClick(); });
    connect(RadioButtonFS, &QRadioButton::clicked, this, [this] { RadioButtonFSClick(); });
    connect(RadioButtonLoop, &QRadioButton::clicked, this, [this] { RadioButtonLoopClick(); });
    SpinEditSpeed->OnChange = [this](TZvRealSpinEdit*) { SpinEditSpeedChange(); };
    SpinEditLane->OnChange = [this](TZvRealSpinEdit*) { SpinEditLaneChange(); };
    SpinEditHeight->OnChange = [this](TZvRealSpinEdit*) { SpinEditHeightChange(); };
    SpinEditPosition->OnChange = [this](TZvRealSpinEdit*) { SpinEditPositionChange(); };
    connect(ButtonUp, &QToolButton::clicked, this, [this] { ButtonUpClick(); });
    connect(ButtonDown, &QToolButton::clicked, this, [this] { ButtonDownClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
}

void TFormDriverInstructions::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Running FormShow then would refill the form in the middle of an edit.
    if (!event->spontaneous()) FormShow();
}

void TFormDriverInstructions::FormShow() {
    if (Instructions.lane == 0) Instructions.lane = 1;
    // The copy is needed because the calls below overwrite Instructions while the form is being
    // filled: ListBoxRoadsClick, for one, stores whatever position its spin still holds.
    const DriverInstructionsType record = Instructions;
    FillRoadList();
    ListBoxRoads->setFocus();
    ListBoxRoadsClick();
    using driver_instructions_form::SetClamped;
    SetClamped(SpinEditSpeed, record.speed);
    SetClamped(SpinEditLane, record.lane);
    SetClamped(SpinEditHeight, record.height);
    // The limit has to be set before the position, since SetClamped clips to the limits in force.
    // On a road 250 m long a stored position of 400 is shown as 250.
    SpinEditPosition->SetMaxValue(SelectedRoad ? float(SelectedRoad->Length) : 0.0f);
    SetClamped(SpinEditPosition, record.position);
    // The spins clip what they show; the record keeps what the spins hold.
    Instructions.speed = uint32_t(std::max(SpinEditSpeed->iValue(), 0));
    Instructions.lane = uint32_t(std::max(SpinEditLane->iValue(), 1));
    Instructions.height = SpinEditHeight->Value();
    Instructions.position = SpinEditPosition->Value();
    if (record.loop) {
        // A loop goes with the forward direction, whatever direction the record held, just as
        // RadioButtonLoopClick sets it.
        Instructions.direction = true;
        Instructions.loop = true;
        RadioButtonLoop->setChecked(true);
    } else {
        Instructions.direction = record.direction;
        Instructions.loop = false;
        (record.direction ? RadioButtonSF : RadioButtonFS)->setChecked(true);
    }
}

void TFormDriverInstructions::FillRoadList() {
    // Entry 0 is a placeholder that makes the real entries start at 1. It is there even with no
    // project, so the size is at least one and the subtraction below cannot wrap round.
    Roads.assign(1, {0, nullptr});
    if (CurrentProject)
        for (int32_t i = 1; i <= CurrentProject->GetRoadCount(); ++i)
            if (RoadClass* road = CurrentProject->GetRoad(i)) Roads.emplace_back(road->displayOrder, road);
    const size_t n = Roads.size() - 1;
    // An exchange sort: roads of equal order keep the places it leaves them in.
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = i + 1; j <= n; ++j)
            if (Roads[j].first < Roads[i].first) std::swap(Roads[i], Roads[j]);
    filling_ = true;
    ListBoxRoads->clear();
    // Row 0 is the fallback when the earlier SelectedRoad is not among the project's roads, as on
    // a first showing.
    int selected = 0;
    for (size_t i = 1; i <= n; ++i) {
        ListBoxRoads->addItem(QString::fromStdString(Roads[i].second->FriendlyName));
        if (Roads[i].second == SelectedRoad) selected = int(i - 1);
    }
    if (n > 0) ListBoxRoads->setCurrentRow(selected);
    filling_ = false;
    // Taken from the list again, so that SelectedRoad is a road of the current project, or null
    // when there are none.
    SelectedRoad = n > 0 ? Roads[size_t(selected) + 1].second : nullptr;
    EnableUpDown();
}

// Up needs a row above and Down a row below. With a single road the index is 0 and the count 1, so
// both are off; with no current row the index is -1 and both are off too.
void TFormDriverInstructions::EnableUpDown() {
    const int index = ListBoxRoads->currentRow();
    ButtonUp->setEnabled(index > 0);
    ButtonDown->setEnabled(index >= 0 && index < ListBoxRoads->count() - 1);
}

void TFormDriverInstructions::ListBoxRoadsClick() {
    const int index = ListBoxRoads->currentRow();
    // With no current row the earlier choice stands. Row 0 reads Roads[1], past the placeholder.
    if (index >= 0 && size_t(index) + 1 < Roads.size()) SelectedRoad = Roads[size_t(index) + 1].second;
    const float length = SelectedRoad ? float(SelectedRoad->Length) : 0.0f;
    // A new road brings a new length, so the position is clipped again: moving from a 900 m road
    // at 600 to a 250 m road leaves it at 250. The result is then stored explicitly, without
    // counting on the spin's own callback.
    SpinEditPosition->SetMaxValue(length);
    driver_instructions_form::SetClamped(SpinEditPosition, SpinEditPosition->Value());
    Instructions.position = SpinEditPosition->Value();
    EnableUpDown();
}

void TFormDriverInstructions::RadioButtonSFClick() {
    Instructions.direction = true;
    Instructions.loop = false;
}

void TFormDriverInstructions::RadioButtonFSClick() {
    Instructions.direction = false;
    Instructions.loop = false;
}

void TFormDriverInstructions::RadioButtonLoopClick() {
    Instructions.direction = true;
    Instructions.loop = true;
}

void TFormDriverInstructions::SpinEditSpeedChange() {
    // The value is signed, so it is held at zero or above before the conversion; a negative number
    // would turn into a huge unsigned speed.
    Instructions.speed = uint32_t(std::max(SpinEditSpeed->iValue(), 0));
}

void TFormDriverInstructions::SpinEditLaneChange() {
    Instructions.lane = uint32_t(std::max(SpinEditLane->iValue(), 0));
}

void TFormDriverInstructions::SpinEditHeightChange() {
    Instructions.height = SpinEditHeight->Value();
}

void TFormDriverInstructions::SpinEditPositionChange() {
    Instructions.position = SpinEditPosition->Value();
}

// Works on the roads' own displayOrder and then rebuilds the list from it. The arithmetic amounts
// to a swap when the two orders differ by one: moving down from order 3 past order 4 uses step 1,
// so the selected road becomes 4 and its neighbour 3.
void TFormDriverInstructions::MoveSelectedRoad(int step) {
    const int index = ListBoxRoads->currentRow();
    const int other = index + step;
    // Stops at either end of the list and when no row is current, so the two lookups below stay
    // inside Roads and off its placeholder.
    if (index < 0 || other < 0 || other >= ListBoxRoads->count()) return;
    RoadClass* neighbour = Roads[size_t(other) + 1].second;
    RoadClass* selected = Roads[size_t(index) + 1].second;
    neighbour->displayOrder -= step;
    selected->displayOrder += step;
    SelectedRoad = selected;
    // The refill finds SelectedRoad at its new row, so the moved road stays highlighted and can be
    // moved again with the next click.
    FillRoadList();
}

void TFormDriverInstructions::ButtonUpClick() {
    MoveSelectedRoad(-1);
}

void TFormDriverInstructions::ButtonDownClick() {
    MoveSelectedRoad(1);
}

void TFormDriverInstructions::ButtonOKClick() {
    Instructions.road = SelectedRoad;
    // A loop needs a second carriageway. With fewer than two, the radio choice is overruled and
    // the record says forward, no loop. This comes before accept so that the caller reads the
    // finished record.
    if (SelectedRoad && SelectedRoad->GetCarriagewayCount() < 2) {
        Instructions.loop = false;
        Instructions.direction = true;
    }
    accept();
}

void TFormDriverInstructions::ButtonCancelClick() {
    // The handlers have already changed Instructions by now, so it is the dialog's result that
    // tells the caller whether to use the record.
    reject();
}
