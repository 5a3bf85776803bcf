#pragma once
#include <string>

#include <QDialog>

#include "traffic/PilotClass.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class ProjectClass;
class TZvStringGridEx;

// The modal "Auto Pilot" window: the user composes the pilot's flight sequence from the project's
// flight paths before the automatic flight starts.
class TFormAutoPilot : public QDialog {
public:
    explicit TFormAutoPilot(QWidget* parent = nullptr);

    // The main form hands over the project and its pilot before each showing.
    void SetProject(ProjectClass* project, PilotClass* pilot);

    QLabel* LabelAll;
    QListWidget* ListBoxAll;
    QLabel* LabelSequence;
    TZvStringGridEx* Grid;
    QPlainTextEdit* Memo;
    QToolButton* ButtonRight;
    QToolButton* ButtonUp;
    QToolButton* ButtonDown;
    QToolButton* ButtonDelete;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QPushButton* ButtonHelp;

    // The sequence being edited; the pilot takes it on OK.
    FlightSequenceType WorkingCopy{1};

    void FormShow();
    void ListBoxAllClick();
    void ListBoxAllDblClick();
    void ButtonRightClick();
    void ButtonUpClick();
    void ButtonDownClick();
    void ButtonDeleteClick();
    void GridSelectCell(int col, int row);
    void GridInplaceEditorEdited(int col, int row, const std::string& text);
    void GridPopulatePicklist(int col, int row, TStringList& items);
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonHelpClick() {}
    void ListBoxSelectedClick();
    // Shows the working copy in the grid and sets which buttons work, for a grid row.
    void Refresh(int row);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ProjectClass* project_ = nullptr;
    PilotClass* pilot_ = nullptr;
    // Items of the list that are 3D flight paths: they come first.
    int threeDCount_ = 0;
    bool refreshing_ = false;
    int EntryCount() const { return int(WorkingCopy.size()) - 1; }
    // Commits the open editor by focusing column 0 of the current row.
    void CommitEditor();
    void FitColumns();
    void Exchange(int row, int other);
};
