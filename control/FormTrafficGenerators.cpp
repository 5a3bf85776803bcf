/*
 * Provides two modal dialogs for the traffic generators at the ends of roads: a list that switches
 * them on and off, and an editor for one generator's rate, initial speed and profile. Items carry
 * plain pointers to the project's objects, so both dialogs refill their items at every new
 * showing. The list changes generators at once, while the editor writes only on OK. Every change
 * first waits for the simulation step to be idle, because the worker reads the same fields.
 */
#include "control/FormTrafficGenerators.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QVBoxLayout>

#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/TrafficGeneratorClass.h"
#include "traffic/TrafficProfileClass.h"
#include "view/controls/ZvCheckListBox.h"

namespace trafficgenerators {

// A generator's profile is found again among the list's items by the pointer each one carries.
QVariant Carry(const void* p) {
    // The pointer travels as an integer of pointer size, without ownership or type information.
    // The object must outlive the item.
    return QVariant::fromValue(reinterpret_cast<quintptr>(p));
}
// T must be the type that was given to Carry, as nothing checks it. An empty variant yields 0 and
// so a null pointer.
template <class T> T* Carried(const QVariant& v) {
    return reinterpret_cast<T*>(v.value<quintptr>());
}

} // namespace trafficgenerators

TFormTrafficGeneratorEditor::TFormTrafficGeneratorEditor(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Traffic Generator Editor");
    setModal(true);
    SpinEditBasicRate = new QSpinBox(this);
    // Zero can be entered here, but UpdateButtons keeps OK disabled until the rate is above it.
    // The speed works the same way.
    SpinEditBasicRate->setRange(0, 10000);
    SpinEditBasicRate->setSingleStep(1);
    SpinEditBasicRate->setSuffix(" /hr");
    SpinEditInitialSpeed = new QSpinBox(this);
    SpinEditInitialSpeed->setRange(0, 200);
    SpinEditInitialSpeed->setSingleStep(1);
    SpinEditInitialSpeed->setSuffix(" km/h");
    ComboBasicProfile = new QComboBox(this);
    BtnOK = new QPushButton("OK", this);
    BtnOK->setDefault(true);
    BtnCancel = new QPushButton("Cancel", this);
    BtnHelp = new QPushButton("Help", this);

    auto* fields = new QFormLayout;
    fields->addRow("Rate:", SpinEditBasicRate);
    fields->addRow("Initial Speed:", SpinEditInitialSpeed);
    fields->addRow("Profile:", ComboBasicProfile);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {BtnOK, BtnCancel, BtnHelp})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(fields);
    all->addLayout(buttons);

    connect(SpinEditBasicRate, &QSpinBox::valueChanged, this, [this] { UpdateButtons(); });
    connect(SpinEditInitialSpeed, &QSpinBox::valueChanged, this, [this] { UpdateButtons(); });
    connect(ComboBasicProfile, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    // Escape reaches QDialog::reject as well.
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
}

// Set Generator before calling this, since FormShow reads it while the window opens.
bool TFormTrafficGeneratorEditor::ShowModal() {
    return exec() == QDialog::Accepted;
}

void TFormTrafficGeneratorEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window shows it again without a new showing.
    if (!event->spontaneous()) FormShow();
}

void TFormTrafficGeneratorEditor::FormShow() {
    ComboBasicProfile->clear();
    // Without a generator the profile list stays empty, which leaves OK disabled.
    if (!Generator) {
        UpdateButtons();
        return;
    }
    SpinEditBasicRate->setValue(Generator->rate);
    SpinEditInitialSpeed->setValue(Generator->initialSpeed);
    ProjectClass* project = CurrentProject;
    int selected = -1;
    for (int32_t i = 1; project && i <= project->GetTrafficProfileCount(); ++i) {
        TrafficProfileClass* p = project->GetTrafficProfile(i);
        ComboBasicProfile->addItem(QString::fromStdString(p->name), trafficgenerators::Carry(p));
        // Profiles are compared by address, so two with the same name are still told apart.
        if (p == Generator->profile) selected = ComboBasicProfile->count() - 1;
    }
    // Adding the first item to an empty combo box selects it, so the index is always set here. It
    // is -1 when the generator's profile is not in the project's list, and OK then waits for the
    // user to choose one.
    ComboBasicProfile->setCurrentIndex(selected);
    UpdateButtons();
}

// OK needs a rate and a speed above zero and a chosen profile. For example, 300 /hr at 0 km/h is
// refused.
void TFormTrafficGeneratorEditor::UpdateButtons() {
    BtnOK->setEnabled(SpinEditBasicRate->value() > 0 && SpinEditInitialSpeed->value() > 0 &&
                      ComboBasicProfile->currentIndex() >= 0);
}

void TFormTrafficGeneratorEditor::BtnOKClick() {
    if (Generator) {
        // The worker's step reads these.
        ProjectClass::WaitStepIdle();
        Generator->SetRate(SpinEditBasicRate->value());
        Generator->initialSpeed = SpinEditInitialSpeed->value();
        // OK is enabled only while a profile is selected, so the current item carries a profile
        // pointer here.
        Generator->SetProfile(trafficgenerators::Carried<TrafficProfileClass>(ComboBasicProfile->currentData()));
    }
    accept();
}

TFormTrafficGeneratorListEditor::TFormTrafficGeneratorListEditor(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Traffic Generator List");
    setModal(true);
    LBoxGenerators = new TZvCheckListBoxClass(this);
    LBoxGenerators->SetItemHeight(16);
    LBoxGenerators->SetHighLight(QColor(0, 0, 128));
    LBoxGenerators->SetExStyle(TZvListBoxExStyle::flbChecks);
    BtnEdit = new QPushButton("Edit", this);
    BtnDelete = new QPushButton("Delete", this);
    BtnEnableAll = new QPushButton("Enable All", this);
    BtnDisableAll = new QPushButton("Disable All", this);
    BtnClose = new QPushButton("Close", this);
    BtnHelp = new QPushButton("Help", this);
    BtnHelp->setEnabled(false);
    ButtonTrafficProfiles = new QPushButton("Profiles", this);
    ButtonTrafficProfiles->setVisible(false);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {BtnEdit, BtnDelete, BtnEnableAll, BtnDisableAll, ButtonTrafficProfiles})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton* b : {BtnClose, BtnHelp})
        buttons->addWidget(b);
    auto* all = new QHBoxLayout(this);
    all->addWidget(LBoxGenerators, 1);
    all->addLayout(buttons);
    resize(420, 300);

    // The check marks are not stored in the items. The list box asks for each state through this
    // callback, which reads the generator, so there is no second copy to keep in step.
    LBoxGenerators->OnGetCheckState = [this](TZvCheckListBoxClass*, int index, bool& checked) {
        LBoxGeneratorsGetCheckState(index, checked);
    };
    LBoxGenerators->OnCheckClick = [this](TZvCheckListBoxClass*, int index) { LBoxGeneratorsCheckClick(index); };
    connect(LBoxGenerators, &QListWidget::itemSelectionChanged, this, [this] { LBoxGeneratorsClick(); });
    connect(LBoxGenerators, &QListWidget::itemDoubleClicked, this, [this] { LBoxGeneratorsDblClick(); });
    connect(BtnEdit, &QPushButton::clicked, this, [this] { BtnEditClick(); });
    connect(BtnDelete, &QPushButton::clicked, this, [this] { BtnDeleteClick(); });
    connect(BtnEnableAll, &QPushButton::clicked, this, [this] { BtnEnableAllClick(); });
    connect(BtnDisableAll, &QPushButton::clicked, this, [this] { BtnDisableAllClick(); });
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnHelp, &QPushButton::clicked, this, [this] { BtnHelpClick(); });
    connect(ButtonTrafficProfiles, &QPushButton::clicked, this, [this] { ButtonTrafficProfilesClick(); });
}

void TFormTrafficGeneratorListEditor::ShowModal() {
    exec();
}

void TFormTrafficGeneratorListEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window shows it again without a new showing.
    if (!event->spontaneous()) FormShow();
}

// A generator at the end of "Road 1" with rate 120 gives "Road 1 finish - (120/hr)". Without a
// road the name part is empty and the text begins with a space.
std::string TFormTrafficGeneratorListEditor::GeneratorText(const TrafficGeneratorClass& generator) {
    RoadClass* road = generator.Road();
    std::string text = road ? road->FriendlyName : std::string();
    text += generator.IsAtRoadEnd() ? " finish" : " start";
    return text + " - (" + std::to_string(generator.rate) + "/hr)";
}

void TFormTrafficGeneratorListEditor::FormShow() {
    LBoxGenerators->clear();
    ProjectClass* project = CurrentProject;
    for (int32_t i = 1; project && i <= project->GetRoadCount(); ++i) {
        RoadClass* road = project->GetRoad(i);
        // A road gives up to two rows, its start before its finish. Missing and unusable
        // generators are skipped, so a row number says nothing about the road number and each row
        // carries its own pointer.
        for (TrafficGeneratorClass* g : {road->trafficGeneratorStart.get(), road->trafficGeneratorFinish.get()}) {
            if (!g || !g->usable) continue;
            // Passing the list box to the constructor adds the item to it and gives it ownership.
            auto* item = new QListWidgetItem(QString::fromStdString(GeneratorText(*g)), LBoxGenerators);
            item->setData(Qt::UserRole, trafficgenerators::Carry(g));
        }
    }
    UpdateButtons();
}

// Accepts any index, including the -1 that currentRow gives for no row, and returns nullptr
// outside the list. Callers test the result instead of checking the range themselves.
TrafficGeneratorClass* TFormTrafficGeneratorListEditor::GeneratorAt(int index) const {
    if (index < 0 || index >= LBoxGenerators->count()) return nullptr;
    return trafficgenerators::Carried<TrafficGeneratorClass>(LBoxGenerators->item(index)->data(Qt::UserRole));
}

void TFormTrafficGeneratorListEditor::UpdateButtons() {
    // A list can have a current row that is not selected, so both conditions are tested.
    const bool selected = LBoxGenerators->currentRow() >= 0 && !LBoxGenerators->selectedItems().isEmpty();
    BtnEdit->setEnabled(selected);
    BtnDelete->setEnabled(selected);
    // Editing single generators is not offered from the list.
    BtnEdit->setVisible(false);
    BtnDelete->setVisible(false);
}

void TFormTrafficGeneratorListEditor::LBoxGeneratorsGetCheckState(int index, bool& checked) const {
    // For a row without a generator, checked keeps the value the caller gave it.
    if (TrafficGeneratorClass* g = GeneratorAt(index)) checked = g->enabled;
}

void TFormTrafficGeneratorListEditor::LBoxGeneratorsCheckClick(int index) {
    TrafficGeneratorClass* g = GeneratorAt(index);
    if (!g) return;
    ProjectClass::WaitStepIdle();
    // Switching off always works, but switching on needs an active generator. A click on an
    // inactive, disabled one therefore leaves it unchecked.
    if (g->enabled)
        g->enabled = false;
    else if (g->IsActive())
        g->enabled = true;
    // No item data has changed, so the list must be told to repaint to show the new check state.
    LBoxGenerators->viewport()->update();
}

void TFormTrafficGeneratorListEditor::BtnEnableAllClick() {
    ProjectClass::WaitStepIdle();
    for (int i = 0; i < LBoxGenerators->count(); ++i)
        if (TrafficGeneratorClass* g = GeneratorAt(i)) g->enabled = g->IsActive();
    LBoxGenerators->viewport()->update();
}

void TFormTrafficGeneratorListEditor::BtnDisableAllClick() {
    ProjectClass::WaitStepIdle();
    for (int i = 0; i < LBoxGenerators->count(); ++i)
        if (TrafficGeneratorClass* g = GeneratorAt(i)) g->enabled = false;
    LBoxGenerators->viewport()->update();
}

void TFormTrafficGeneratorListEditor::RenewItemText(int index) {
    if (TrafficGeneratorClass* g = GeneratorAt(index))
        LBoxGenerators->item(index)->setText(QString::fromStdString(GeneratorText(*g)));
}

void TFormTrafficGeneratorListEditor::BtnEditClick() {
    const int index = LBoxGenerators->currentRow();
    TrafficGeneratorClass* g = GeneratorAt(index);
    if (!g) return;
    if (!editor_) editor_ = new TFormTrafficGeneratorEditor(this);
    editor_->Generator = g;
    if (editor_->ShowModal()) RenewItemText(index);
}

void TFormTrafficGeneratorListEditor::BtnDeleteClick() {
    const int index = LBoxGenerators->currentRow();
    TrafficGeneratorClass* g = GeneratorAt(index);
    if (!g) return;
    ProjectClass::WaitStepIdle();
    g->Reset();
    RenewItemText(index);
}
