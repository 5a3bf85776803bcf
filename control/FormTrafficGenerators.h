#pragma once
#include <string>

#include <QDialog>

class QComboBox;
class QPushButton;
class QSpinBox;
class ProjectClass;
class TrafficGeneratorClass;
class TZvCheckListBoxClass;

// The modal "Traffic Generator Editor": one generator's rate, initial speed and profile.
class TFormTrafficGeneratorEditor : public QDialog {
public:
    explicit TFormTrafficGeneratorEditor(QWidget* owner);

    // The generator the next showing edits.
    TrafficGeneratorClass* Generator = nullptr;
    // Shows the window modally; true when the user ended it with "OK".
    bool ShowModal();

    QSpinBox* SpinEditBasicRate;
    QSpinBox* SpinEditInitialSpeed;
    QComboBox* ComboBasicProfile;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

    void FormShow();
    void UpdateButtons();
    void BtnOKClick();
    void BtnHelpClick() {}

protected:
    void showEvent(QShowEvent* event) override;
};

// The modal "Traffic Generator List": switches the project's usable generators on and off.
class TFormTrafficGeneratorListEditor : public QDialog {
public:
    explicit TFormTrafficGeneratorListEditor(QWidget* owner);

    // Shows the window modally over the current project's generators.
    void ShowModal();

    TZvCheckListBoxClass* LBoxGenerators;
    QPushButton* BtnEdit;
    QPushButton* BtnDelete;
    QPushButton* BtnEnableAll;
    QPushButton* BtnDisableAll;
    QPushButton* BtnClose;
    QPushButton* BtnHelp;
    QPushButton* ButtonTrafficProfiles;

    // The generator an item carries, or nullptr for an index outside the list.
    TrafficGeneratorClass* GeneratorAt(int index) const;
    // The single generator editor, made on first use and kept.
    TFormTrafficGeneratorEditor* GeneratorEditor() const { return editor_; }
    // "<road> start - (500/hr)" or "<road> finish - (...)".
    static std::string GeneratorText(const TrafficGeneratorClass& generator);

    void FormShow();
    void UpdateButtons();
    void LBoxGeneratorsGetCheckState(int index, bool& checked) const;
    void LBoxGeneratorsCheckClick(int index);
    void LBoxGeneratorsClick() { UpdateButtons(); }
    void LBoxGeneratorsDblClick() {}
    void BtnEditClick();
    void BtnDeleteClick();
    void BtnEnableAllClick();
    void BtnDisableAllClick();
    void ButtonTrafficProfilesClick() {}
    void BtnHelpClick() {}

protected:
    void showEvent(QShowEvent* event) override;

private:
    void RenewItemText(int index);
    TFormTrafficGeneratorEditor* editor_ = nullptr;
};
