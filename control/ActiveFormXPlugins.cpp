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

std::string TActiveFormX::PrivilegedIdentity() {
    return platform::TIniSettings().ReadString("Plugins", "PrivilegedIdentity", "");
}

namespace form_plugins {
// Marks the menu items made for plug-in commands.
constexpr const char* PluginCommandProperty = "kavroPluginCommand";
} // namespace form_plugins

bool TActiveFormX::IsPrivilegedToolOn() {
    if (!GlobalAppServices || !pluginManager_) return false;
    // Without a configured identity no plug-in is privileged.
    const std::string privileged = PrivilegedIdentity();
    if (privileged.empty()) return false;
    for (int i = 0; i < pluginManager_->PluginCount(); ++i) {
        IInterface* plugin = pluginManager_->Plugin(i);
        auto* identified = ZvQuery<IupfPlugin>(plugin);
        if (!identified) continue;
        std::string identity;
        identified->GetIdentity(identity);
        if (identity != privileged) continue;
        auto* tool = ZvQuery<IZvToolPlugin>(plugin);
        if (tool && tool->IsToolOn()) return true;
    }
    return false;
}

QMenu* TActiveFormX::MainMenuByCaption(const QString& caption) const {
    if (!menuBar_) return nullptr;
    for (QAction* action : menuBar_->actions())
        if (action->menu() && action->text() == caption) return action->menu();
    return nullptr;
}

QMenu* TActiveFormX::ToolsMenu() {
    if (QMenu* tools = MainMenuByCaption("&Tools")) return tools;
    if (!menuBar_) return nullptr;
    QMenu* tools = menuBar_->addMenu("&Tools");
    tools->setObjectName("MenuTools");
    for (const char* caption : {"Test", "Memory Watch...", "&View Textures..."}) {
        QAction* item = tools->addAction(caption);
        item->setObjectName(caption);
        item->setVisible(false);
    }
    connect(tools, &QMenu::aboutToShow, this, [this] { MenuToolsClick(); });
    // Plug-in commands are not offered in the menu bar.
    tools->menuAction()->setVisible(false);
    return tools;
}

void TActiveFormX::PluginManagerNewCommand(TObject*, IInterface*, IupfCommand* command) {
    QMenu* tools = ToolsMenu();
    if (!tools || !command) return;
    auto* item = new QAction(QString::fromStdString(command->GetCaption()), tools);
    item->setObjectName(QString::fromStdString(command->GetComponentName()));
    item->setToolTip(QString::fromStdString(command->GetHint()));
    item->setStatusTip(item->toolTip());
    item->setProperty(form_plugins::PluginCommandProperty, true);
    TNotifyEvent click = command->GetOnClick();
    if (click) connect(item, &QAction::triggered, this, [click] { click(nullptr); });
    const QList<QAction*> items = tools->actions();
    tools->insertAction(items.isEmpty() ? nullptr : items.first(), item);
}

void TActiveFormX::RemovePluginCommands() {
    QMenu* tools = MainMenuByCaption("&Tools");
    if (!tools) return;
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
        const bool testing =
            std::filesystem::is_directory(platform::ProgramFolder() + "/TestingDirectory/", ec);
        test->setVisible(testing && IsPrivilegedToolOn());
    }
    if (QAction* memory = item("Memory Watch...")) memory->setVisible(true);
    if (QAction* textures = item("&View Textures...")) textures->setVisible(false);
}

void TActiveFormX::NotifyPluginsOfFrame() {
    if (!pluginManager_) return;
    for (int i = 0; i < pluginManager_->PluginCount(); ++i) {
        IInterface* plugin = pluginManager_->Plugin(i);
        if (auto* events = ZvQuery<IZvViewEvents>(plugin)) events->FrameDrawn();
        auto* capture = ZvQuery<IZvFrameCapture>(plugin);
        if (!capture || !capture->WantsFrame()) continue;
        if (!frameBitmap_) frameBitmap_ = std::make_unique<TBitmap>();
        if (view_) view_->CopyToBitmap(frameBitmap_.get());
        capture->TakeFrame(frameBitmap_.get());
    }
}

void TActiveFormX::NotifyPluginsOfSelection() {
    if (!pluginManager_) return;
    for (int i = 0; i < pluginManager_->PluginCount(); ++i)
        if (auto* events = ZvQuery<IZvViewEvents>(pluginManager_->Plugin(i))) events->ObjectSelected();
}
