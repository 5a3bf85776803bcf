// The form's side of plug-ins: their commands in "&Tools", their frame and pick notifications, and the
// privileged tool state.
#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <filesystem>

#include "control/ActiveFormX.h"
#include "control/ZvApplicationServices.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/plugins/PluginManager.h"
#include "platform/Bitmap.h"
#include "platform/IniSettings.h"
#include "platform/ProgramFolder.h"
#include "view/opengl/ZvOpenGL.h"

// Reads the settings at each call, so a changed entry counts from the next check on. A missing
// entry gives an empty string.
std::string TActiveFormX::PrivilegedIdentity() {
    return platform::TIniSettings().ReadString("Plugins", "PrivilegedIdentity", "");
}

namespace form_plugins {
// Marks the menu items made for plug-in commands.
constexpr const char* PluginCommandProperty = "kavroPluginCommand";
// Set on "&Tools" once its own items are in.
constexpr const char* ToolsItemsProperty = "kavroToolsItems";
} // namespace form_plugins

bool TActiveFormX::IsPrivilegedToolOn() {
    if (!GlobalAppServices || !pluginManager_) return false;
    // Without a configured identity no plug-in is privileged.
    const std::string privileged = PrivilegedIdentity();
    if (privileged.empty()) return false;
    for (int i = 0; i < pluginManager_->PluginCount(); ++i) {
        IInterface* plugin = pluginManager_->Plugin(i);
        // A plug-in that does not offer this interface has no identity to compare and is passed
        // over.
        auto* identified = ZvQuery<IupfPlugin>(plugin);
        if (!identified) continue;
        std::string identity;
        identified->GetIdentity(identity);
        if (identity != privileged) continue;
        auto* tool = ZvQuery<IZvToolPlugin>(plugin);
        // A matching plug-in whose tool is off does not end the search; another one with the same
        // identity can still answer yes.
        if (tool && tool->IsToolOn()) return true;
    }
    return false;
}

// Fills the menu on the first call only. The property on the menu keeps later calls from adding
// the items again and from connecting aboutToShow twice. Returns null while there is no menu.
QMenu* TActiveFormX::ToolsMenu() {
    QMenu* tools = menuTools_;
    if (!tools || tools->property(form_plugins::ToolsItemsProperty).toBool()) return tools;
    // The menu's own items, which do nothing; plug-in commands go above them.
    tools->setProperty(form_plugins::ToolsItemsProperty, true);
    // MenuToolsClick looks the items up by these captions, ampersand included, so both places must
    // change together. They start hidden, and their visibility is decided each time the menu is
    // about to open.
    for (const char* caption : {"Test", "Memory Watch...", "&View Textures..."}) {
        QAction* item = tools->addAction(caption);
        item->setObjectName(caption);
        item->setVisible(false);
    }
    connect(tools, &QMenu::aboutToShow, this, [this] { MenuToolsClick(); });
    return tools;
}

void TActiveFormX::PluginManagerNewCommand(TObject*, IInterface*, IupfCommand* command) {
    QMenu* tools = ToolsMenu();
    if (!tools || !command) return;
    // The menu is the item's parent and owns it until RemovePluginCommands deletes it.
    auto* item = new QAction(QString::fromStdString(command->GetCaption()), tools);
    item->setObjectName(QString::fromStdString(command->GetComponentName()));
    item->setToolTip(QString::fromStdString(command->GetHint()));
    item->setStatusTip(item->toolTip());
    item->setProperty(form_plugins::PluginCommandProperty, true);
    // The handler is copied into the lambda, so a click does not go back to the command object. A
    // command without a handler still gets its item.
    TNotifyEvent click = command->GetOnClick();
    if (click) connect(item, &QAction::triggered, this, [click] { click(nullptr); });
    const QList<QAction*> items = tools->actions();
    // Each new command goes to the very top: adding A and then B gives B, A, "Test". In an empty
    // menu the null position means append.
    tools->insertAction(items.isEmpty() ? nullptr : items.first(), item);
}

void TActiveFormX::RemovePluginCommands() {
    QMenu* tools = menuTools_;
    if (!tools) return;
    // actions() returns a list of its own, so deleting items while walking it is allowed; a
    // deleted QAction takes itself out of the menu. Only items marked as plug-in commands go.
    for (QAction* action : tools->actions())
        if (action->property(form_plugins::PluginCommandProperty).toBool()) delete action;
}

void TActiveFormX::MenuToolsClick() {
    QMenu* tools = ToolsMenu();
    if (!tools) return;
    auto item = [tools](const char* caption) -> QAction* {
        for (QAction* action : tools->actions())
            if (action->text() == caption) return action;
        return nullptr;
    };
    if (QAction* test = item("Test")) {
        std::error_code ec;
        // With an error code the test yields false for a missing folder instead of throwing. The
        // plug-ins are searched only if the folder exists.
        const bool testing =
            std::filesystem::is_directory(platform::ProgramFolder() + "/TestingDirectory/", ec);
        test->setVisible(testing && IsPrivilegedToolOn());
    }
    if (QAction* memory = item("Memory Watch...")) memory->setVisible(true);
    if (QAction* textures = item("&View Textures...")) textures->setVisible(false);
}

void TActiveFormX::NotifyPluginsOfFrame() {
    if (!pluginManager_) return;
    // The window is copied once a paint, however many plug-ins ask for it.
    bool copied = false;
    for (int i = 0; i < pluginManager_->PluginCount(); ++i) {
        IInterface* plugin = pluginManager_->Plugin(i);
        // Each plug-in hears that the frame is drawn before it is asked whether it wants a copy,
        // so it can decide in FrameDrawn.
        if (auto* events = ZvQuery<IZvViewEvents>(plugin)) events->FrameDrawn();
        auto* capture = ZvQuery<IZvFrameCapture>(plugin);
        if (!capture || !capture->WantsFrame()) continue;
        // The bitmap is made when a plug-in first wants a frame and is kept for later paints. It
        // belongs to the form, and the plug-ins that want a frame receive the same one in turn.
        if (!frameBitmap_) frameBitmap_ = std::make_unique<TBitmap>();
        if (view_ && !copied) view_->CopyToBitmap(frameBitmap_.get());
        copied = true;
        capture->TakeFrame(frameBitmap_.get());
    }
}

void TActiveFormX::NotifyPluginsOfSelection() {
    if (!pluginManager_) return;
    // The call carries no object: plug-ins learn only that there was a selection, and those
    // without this interface are skipped.
    for (int i = 0; i < pluginManager_->PluginCount(); ++i)
        if (auto* events = ZvQuery<IZvViewEvents>(pluginManager_->Plugin(i))) events->ObjectSelected();
}
