#pragma once
#include <QDialog>

class QCheckBox;
class QListWidget;
class QPushButton;
class ScriptClass;
class IZvScriptEditorPlugin;
class TFormMessageEditor;

// The modal "Script List Editor": lists the project's presentation scripts and runs one. New scripts
// and edits come from a script-editor plug-in when one is loaded.
class TFormScriptListEditor : public QDialog {
public:
    explicit TFormScriptListEditor(QWidget* owner);
    ~TFormScriptListEditor() override;
    TFormScriptListEditor(const TFormScriptListEditor&) = delete;
    TFormScriptListEditor& operator=(const TFormScriptListEditor&) = delete;

    // Shows the window modally over the current project's scripts.
    void ShowModal();

    QListWidget* ListBox;
    QPushButton* ButtonNew;
    QPushButton* ButtonEdit;
    QPushButton* ButtonDelete;
    QPushButton* ButtonMessages;
    QPushButton* ButtonRun;
    QPushButton* ButtonClose;
    QPushButton* ButtonHelp;
    QCheckBox* CheckBoxRepeat;

    // The selected item (-1 for none) and its script.
    int SelectedIndex = -1;
    ScriptClass* SelectedScript = nullptr;
    // A loaded plug-in edits scripts.
    bool EditorPlugin = false;
    // The message editor, made on first use and kept.
    TFormMessageEditor* MessageEditor() const { return messageEditor_; }

    void FormShow();
    void RefillAndUpdate();
    void ListBoxClick();
    void ListBoxDblClick();
    void ButtonNewClick();
    void ButtonEditClick();
    void ButtonDeleteClick();
    void ButtonRunClick();
    void ButtonMessagesClick();
    void ButtonCloseClick();
    void ButtonHelpClick() {}

    // The first loaded plug-in that edits scripts, or nullptr.
    static IZvScriptEditorPlugin* FindEditorPlugin();
    // The current project's scriptable instances listed afresh and its scripts prepared on them.
    static void PrepareScripts();

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFormMessageEditor* messageEditor_ = nullptr;
};
