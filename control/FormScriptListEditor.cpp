/*
 * Lists the current project's scripts and starts the selected one on the active form. FormShow
 * prepares the scripts and checks for an editor plug-in. RefillAndUpdate then brings the rows,
 * SelectedIndex, SelectedScript and the button states into line, and the handlers that change the
 * script list end with it. The project owns the scripts and its list is used from entry 1, while
 * rows count from 0, so row n shows entry n + 1.
 */
#include "control/FormScriptListEditor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

#include "control/ActiveFormX.h"
#include "control/FormMessageEditor.h"
#include "control/ScriptEditorPlugin.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/plugins/PluginManager.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"

TFormScriptListEditor::TFormScriptListEditor(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Script List Editor");
    setModal(true);
    ListBox = new QListWidget(this);
    ButtonNew = new QPushButton("New", this);
    ButtonEdit = new QPushButton("Edit", this);
    ButtonDelete = new QPushButton("Delete", this);
    ButtonMessages = new QPushButton("Messages", this);
    ButtonRun = new QPushButton("Run", this);
    ButtonClose = new QPushButton("Close", this);
    ButtonHelp = new QPushButton("Help", this);
    ButtonHelp->setEnabled(false);
    CheckBoxRepeat = new QCheckBox("Repeat", this);
    // Hidden buttons keep their handlers and their enabled state. Editing can still be reached by
    // double-clicking a script.
    for (QPushButton* b : {ButtonNew, ButtonEdit, ButtonDelete, ButtonMessages})
        b->setVisible(false);

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {ButtonNew, ButtonEdit, ButtonDelete, ButtonMessages, ButtonRun})
        buttons->addWidget(b);
    buttons->addWidget(CheckBoxRepeat);
    buttons->addStretch();
    buttons->addWidget(ButtonClose);
    buttons->addWidget(ButtonHelp);
    auto* all = new QHBoxLayout(this);
    all->addWidget(ListBox, 1);
    all->addLayout(buttons);
    resize(380, 280);

    // The selection follows the keyboard as well as the mouse.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
    connect(ListBox, &QListWidget::itemDoubleClicked, this, [this] { ListBoxDblClick(); });
    connect(ButtonNew, &QPushButton::clicked, this, [this] { ButtonNewClick(); });
    connect(ButtonEdit, &QPushButton::clicked, this, [this] { ButtonEditClick(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(ButtonMessages, &QPushButton::clicked, this, [this] { ButtonMessagesClick(); });
    connect(ButtonRun, &QPushButton::clicked, this, [this] { ButtonRunClick(); });
    connect(ButtonClose, &QPushButton::clicked, this, [this] { ButtonCloseClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
}

TFormScriptListEditor::~TFormScriptListEditor() {
    // The message editor is created without a parent, so Qt's object tree does not delete it. If
    // it was never opened the pointer is null and nothing happens.
    delete messageEditor_;
}

void TFormScriptListEditor::ShowModal() {
    exec();
}

void TFormScriptListEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window shows it again without a new showing.
    if (!event->spontaneous()) FormShow();
}

// Without an active form there is no plug-in manager, and the result is nullptr. Handlers search
// again at each use, and only the yes or no found by FormShow is kept, in EditorPlugin.
IZvScriptEditorPlugin* TFormScriptListEditor::FindEditorPlugin() {
    TupfPluginManager* manager = CurrentForm ? CurrentForm->PluginManager() : nullptr;
    for (int i = 0; manager && i < manager->PluginCount(); ++i)
        if (auto* editor = ZvQuery<IZvScriptEditorPlugin>(manager->Plugin(i))) return editor;
    return nullptr;
}

void TFormScriptListEditor::PrepareScripts() {
    // The instance list holds plain pointers into the scene: it is made afresh for every preparation.
    if (!CurrentProject) return;
    // This comes before the script actions, which are prepared on the instances listed here.
    CurrentProject->BuildInstanceList();
    CurrentProject->PrepareScriptActions();
}

void TFormScriptListEditor::FormShow() {
    PrepareScripts();
    EditorPlugin = FindEditorPlugin() != nullptr;
    // A selection from an earlier showing may belong to another project, so it is dropped before
    // the list is filled.
    SelectedIndex = -1;
    RefillAndUpdate();
    if (ListBox->count() > 0) {
        ListBox->setCurrentRow(0);
        ListBoxClick();
    }
}

void TFormScriptListEditor::RefillAndUpdate() {
    // Setting the current row below would otherwise call ListBoxClick, which calls this method
    // again.
    const QSignalBlocker quiet(ListBox);
    ProjectClass* project = CurrentProject;
    const int32_t count = project ? project->GetScriptCount() : 0;
    // Items are renamed in place: a click refills the list, and the double-click that follows must
    // still find the item its first press hit.
    while (ListBox->count() > count)
        delete ListBox->takeItem(ListBox->count() - 1);
    while (ListBox->count() < count)
        ListBox->addItem(QString());
    for (int32_t i = 1; i <= count; ++i) {
        auto* script = static_cast<ScriptClass*>(project->scriptList[size_t(i)]);
        ListBox->item(i - 1)->setText(QString::fromStdString(script ? script->GetName() : std::string()));
    }
    // After a removal the index moves back to the last row: index 2 with two rows left becomes 1,
    // and with no rows it becomes -1.
    if (SelectedIndex >= ListBox->count()) SelectedIndex = ListBox->count() - 1;
    ListBox->setCurrentRow(SelectedIndex);
    // The pointer is read afresh from the project each time, so a script that a handler has
    // replaced or deleted is not kept. An index of 0 or more means there are rows, and therefore a
    // project.
    SelectedScript =
        SelectedIndex >= 0 ? static_cast<ScriptClass*>(project->scriptList[size_t(SelectedIndex + 1)]) : nullptr;
    ButtonNew->setEnabled(EditorPlugin);
    ButtonEdit->setEnabled(EditorPlugin && SelectedScript);
    ButtonDelete->setEnabled(SelectedScript != nullptr);
    // A script without actions cannot be run. Deleting needs only a selection, while editing also
    // needs the plug-in.
    ButtonRun->setEnabled(SelectedScript && SelectedScript->GetActionCount() > 0);
}

void TFormScriptListEditor::ListBoxClick() {
    SelectedIndex = ListBox->currentRow();
    RefillAndUpdate();
}

void TFormScriptListEditor::ListBoxDblClick() {
    if (SelectedScript) ButtonEditClick();
}

void TFormScriptListEditor::ButtonEditClick() {
    ProjectClass* project = CurrentProject;
    IZvScriptEditorPlugin* plugin = FindEditorPlugin();
    if (!project || !plugin || !SelectedScript) return;
    // The plug-in works on a clone, so a cancelled edit leaves the project's script untouched and
    // the unique_ptr frees the clone.
    std::unique_ptr<DBObjectClass> copy = SelectedScript->Clone(project, false, nullptr);
    auto* clone = static_cast<ScriptClass*>(copy.get());
    ScriptClass* edited = clone;
    // The edit counts only when the plug-in returns 1 and the pointer still names the clone made
    // here.
    if (plugin->EditScript(edited) == 1 && edited == clone) {
        // The reference lets the clone take the old script's place, so the order of scripts stays
        // the same. Releasing the unique_ptr hands ownership to the project; otherwise the clone
        // would be freed at the end of this method.
        DBObjectClass*& slot = project->scriptList[size_t(SelectedIndex + 1)];
        delete slot;
        slot = copy.release();
        SelectedScript = clone;
    }
    RefillAndUpdate();
}

void TFormScriptListEditor::ButtonNewClick() {
    ProjectClass* project = CurrentProject;
    IZvScriptEditorPlugin* plugin = FindEditorPlugin();
    if (!project || !plugin) return;
    // The new script belongs to this method until the plug-in accepts it, and is freed when the
    // user cancels.
    auto script = std::make_unique<ScriptClass>(project);
    ScriptClass* edited = script.get();
    if (plugin->EditScript(edited) == 1 && edited == script.get()) {
        project->scriptList.push_back(script.release());
        // The new script is the last one and becomes the selection: with four scripts that is row
        // 3.
        SelectedIndex = project->GetScriptCount() - 1;
    }
    RefillAndUpdate();
}

void TFormScriptListEditor::ButtonDeleteClick() {
    ProjectClass* project = CurrentProject;
    if (!project || !SelectedScript || SelectedIndex < 0) return;
    const size_t place = size_t(SelectedIndex + 1);
    delete project->scriptList[place];
    project->scriptList.erase(project->scriptList.begin() + std::ptrdiff_t(place));
    // The pointer names a deleted object from here on, so it is cleared before anything can read
    // it.
    SelectedScript = nullptr;
    // The script after the deleted one moves up into its row. When the last row goes, the
    // selection steps back: deleting row 3 of four selects row 2.
    if (SelectedIndex >= project->GetScriptCount()) --SelectedIndex;
    RefillAndUpdate();
}

void TFormScriptListEditor::ButtonRunClick() {
    ProjectClass* project = CurrentProject;
    if (!project || !SelectedScript || SelectedScript->GetActionCount() < 1) return;
    // Scripts may have been edited or added since FormShow prepared them, so they are prepared
    // again just before the run.
    PrepareScripts();
    ScriptClass* script = SelectedScript;
    if (CurrentForm) CurrentForm->StartScriptRun(script, CheckBoxRepeat->isChecked(), 0);
    accept();
}

void TFormScriptListEditor::ButtonMessagesClick() {
    ProjectClass* project = CurrentProject;
    if (!project) return;
    if (!messageEditor_) messageEditor_ = new TFormMessageEditor(nullptr);
    // Set before every showing, because the kept editor may have been made when the plug-in state
    // was different.
    messageEditor_->OKAllowed = EditorPlugin;
    // The whole message list is copied first, so that anything changed in it while the editor was
    // open can be undone when the editor ends without OK. The copy goes back only if the same
    // project is still current, as the old pointer may no longer be valid otherwise.
    const std::vector<ScriptMessageType> saved = project->scriptMessageList;
    if (!messageEditor_->ShowModal() && CurrentProject == project) project->scriptMessageList = saved;
}

void TFormScriptListEditor::ButtonCloseClick() {
    reject();
}
