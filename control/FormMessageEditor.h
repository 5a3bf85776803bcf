#pragma once
#include <functional>
#include <string>
#include <vector>

#include <QDialog>

#include "foundation/plugins/PluginInterfaces.h"
#include "platform/Font.h"

class QButtonGroup;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// The modal "Script Message Editor": the corner messages that presentation scripts show.
class TFormMessageEditor : public QDialog {
public:
    explicit TFormMessageEditor(QWidget* owner);

    // Whether "OK" may store the messages (only with a script-editor plug-in).
    bool OKAllowed = false;
    // Shows the window modally over the current project's messages; true when it ended with "OK".
    bool ShowModal();

    QListWidget* ListBox;
    QPushButton* ButtonAdd;
    QPushButton* ButtonDelete;
    QPushButton* ButtonOK;
    QPushButton* ButtonCancel;
    QPushButton* ButtonHelp;
    QGroupBox* GroupMessage;
    QLineEdit* EditName;
    QSpinBox* SpinEditWidth;
    QSpinBox* SpinEditHeight;
    QPushButton* ColorButton;
    QLineEdit* EditFont;
    QPushButton* ButtonChangeFont;
    QPlainTextEdit* Memo;
    QGroupBox* GroupPosition;
    QRadioButton* RadioTopLeft;
    QRadioButton* RadioTopRight;
    QRadioButton* RadioBottomLeft;
    QRadioButton* RadioBottomRight;

    // The 0-based working copy of the project's messages and the selected one (-1 for none).
    std::vector<ScriptMessageType> Messages;
    int Selected = -1;
    // The colour the colour button shows (0x00BBGGRR or a system colour).
    uint32_t ButtonColour = 0;
    // The last validation message (the control's message box shows nothing).
    std::string LastMessage;
    // The font dialog; tests answer it themselves. False when the user cancels.
    std::function<bool(TFont& font)> AskFont;
    // The colour picker; false when the user cancels.
    std::function<bool(uint32_t& colour)> AskColour;

    void FormShow();
    void ListBoxClick();
    void ButtonAddClick();
    void ButtonDeleteClick();
    void ButtonOKClick();
    void ButtonCancelClick();
    void ButtonHelpClick() {}
    void SpinEditWidthChange();
    void SpinEditHeightChange();
    void ColorButtonColorChange(uint32_t colour);
    void EditNameKeyUp();
    void ButtonChangeFontClick();
    // Shows the selected message in the data controls; stores them back into it.
    void ShowSelected();
    void StoreSelected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ApplyMemoFont(const TFont& font);
    void ApplyMemoColour();
    void ApplyMemoSize();
    TFont memoFont_;
};
