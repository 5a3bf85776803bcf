// The form's commands: the tool bars of the control bar, the main menus and what the form carries out
// itself (traffic and environment movement, shadows, texture reload, the before/after variants).
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <string>

#include "control/ActiveFormX.h"
#include "control/ControlBarLayout.h"
#include "control/Form2D.h"
#include "control/FormDisplayEditor.h"
#include "control/FormRunTrafficSim.h"
#include "control/FormScriptListEditor.h"
#include "control/FormTrafficGenerators.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/DebugLog.h"
#include "platform/MessagePump.h"
#include "platform/ZvAssert.h"
#include "project/DrivingThread.h"
#include "project/FrameClock.h"
#include "project/ProjectClass.h"
#include "project/ShadowClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/SceneryObjects.h"
#include "scenery/SkyClass.h"
#include "terrain/TerrainClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/DriverClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

// The product picture of the logo panel, as tall as the menu bar: a road running into the distance
// and the name.
QPixmap KavroCommandsLogo(int height) {
    // The proportions come from a design 28 units high, and less than 16 pixels is raised to 16.
    // At 28 the font is 13 pixels and the text starts at 34; at 16 the font would be 7 pixels, so
    // the minimum of 9 applies, and the text starts at 19.
    height = std::max(height, 16);
    QFont font;
    font.setBold(true);
    font.setPixelSize(std::max(height * 13 / 28, 9));
    const int textLeft = height * 34 / 28;
    const int width = textLeft + QFontMetrics(font).horizontalAdvance("KavroRoad") + height / 4;
    QPixmap picture(width, height);
    picture.fill(QColor(40, 72, 120));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The road is drawn in the 28-unit design coordinates, so the painter is scaled for it alone.
    // The scale has to be undone before the text, whose rectangle is already in pixels.
    painter.save();
    painter.scale(height / 28.0, height / 28.0);
    QPainterPath road;
    road.moveTo(4, 28);
    road.lineTo(30, 28);
    road.lineTo(19, 6);
    road.lineTo(16, 6);
    road.closeSubpath();
    painter.fillPath(road, QColor(90, 90, 90));
    painter.setPen(QPen(QColor(255, 220, 0), 1.5, Qt::DashLine));
    painter.drawLine(QPointF(17, 27), QPointF(17.5, 7));
    painter.restore();
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRect(textLeft, 0, width - textLeft, height), Qt::AlignVCenter | Qt::AlignLeft, "KavroRoad");
    return picture;
}

// The "&" accelerator marks of a caption removed ("&&" stands for one "&").
std::string KavroStripAccelerator(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            // The pair is consumed as a whole, so its second mark cannot count as an accelerator.
            // "R&&D &Plan" becomes "R&D Plan", and a single mark at the very end is dropped.
            if (i + 1 < caption.size() && caption[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}

std::vector<std::string> KavroVariantNames() {
    std::vector<std::string> names;
    if (!CurrentProject) return names;
    // Empty names are left out, so a position in this result can differ from the one in
    // visibilitySelectionList. With "Now", "" and "After", the last has index 1 here and 2 there,
    // which is why SelectVariant searches by name.
    for (const std::string& name : CurrentProject->visibilitySelectionList)
        if (!name.empty()) names.push_back(name);
    return names;
}

} // namespace

// Pairs a caption of the Options menu with the tool button it clicks. BuildCommandControls makes
// the menu items from it and MenuOptionsPopup finds them again by the same captions, so the
// buttons must exist before the first call. These items are not in commandItems_, so
// SetCommandEnabled does not reach them.
std::vector<std::pair<const char*, QToolButton*>> TActiveFormX::ButtonMenuItems() const {
    return {{"Edit/Run Scri&pts...", buttonScripts_},
            {"Edit Traffic &Generators...", buttonTrafficGenerators_}};
}

namespace {

// Returns the first marked letter in upper case, or a null character when there is none. A doubled
// mark is stepped over as a pair, so "Save && &Exit" gives E, and a mark at the very end is
// ignored because nothing follows it.
QChar MarkedLetter(const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] != '&') return caption[i + 1].toUpper();
        ++i;
    }
    return {};
}

// A menu's marked letter moves among the items that can be chosen: a greyed item sharing the letter
// would otherwise take the highlight, and the next press would start again at the first item, so the
// items after it could never be reached by their letter. A letter that one item alone marks runs it.
class MarkedLetters : public QObject {
public:
    using QObject::QObject;
    // Returning true consumes the key press, and returning false hands it on to the menu. The
    // filter steps in where an item with the pressed letter is disabled or hidden, and leaves
    // other presses to Qt.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift and Alt may accompany a letter. Other modifiers, and keys that do not yield
        // exactly one character, such as the arrows, go to the menu untouched.
        if (key->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier) || key->text().size() != 1) return false;
        const QChar letter = key->text()[0].toUpper();
        std::vector<QAction*> open;
        bool greyed = false;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator() || MarkedLetter(action->text()) != letter) continue;
            // Hidden items count as greyed too. If no item with this letter can be chosen, the
            // test after the loop returns true and the key is swallowed.
            if (action->isEnabled() && action->isVisible())
                open.push_back(action);
            else
                greyed = true;
        }
        // Without a greyed item in the way, the menu's own handling is right.
        if (!greyed || open.empty()) return greyed;
        // The single item is run by making it active and sending the menu a Return press. That
        // event passes through this filter again, but it carries no text, so the length test lets
        // it through to the menu.
        if (open.size() == 1) {
            menu->setActiveAction(open.front());
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &enter);
            return true;
        }
        // Steps to the next item that can be chosen and wraps at the end. With A, B and C open, an
        // active B leads to C, while an active C, or an active item outside the list, leads to A.
        const auto current = std::find(open.begin(), open.end(), menu->activeAction());
        menu->setActiveAction(current == open.end() || current + 1 == open.end() ? open.front() : *(current + 1));
        return true;
    }
};

} // namespace

// The menus that share the letter filter and the common enabling. Edit, Options, Help and Tools
// are created in BuildCommandControls, so this list is usable only once that method has made them.
std::vector<QMenu*> TActiveFormX::MainMenus() const {
    return {menuFile_, menuEdit_, menuCamera_, menuOptions_, menuHelp_, menuTools_};
}

// The caption is the key and must match exactly, marks and trailing spaces included; an unknown
// one changes nothing. Several entries may share a caption: "Edit Traffic Generators" stands for
// two tool buttons and an Edit menu item, and one call switches them together.
void TActiveFormX::SetCommandEnabled(const std::string& caption, bool enabled) {
    for (const CommandItemType& item : commandItems_)
        if (item.caption == caption) {
            if (item.action) item.action->setEnabled(enabled);
            if (item.button) item.button->setEnabled(enabled);
        }
}

// Works through the action, since a widget in a QToolBar is shown and hidden by the action that
// addWidget returned. Entries registered without an action, such as the mode buttons, are passed
// over.
void TActiveFormX::SetCommandVisible(const std::string& caption, bool visible) {
    for (const CommandItemType& item : commandItems_)
        if (item.caption == caption && item.action) item.action->setVisible(visible);
}

// Builds the tool bars first and the menus after them, because many menu items are tied to buttons
// made here. The form must already have a QVBoxLayout, the open button, the movement tool bar with
// its mode and pause buttons, and the menu bar with its File and Camera menus, since all of these
// are used without a check.
void TActiveFormX::BuildCommandControls() {
    auto* formLayout = qobject_cast<QVBoxLayout*>(layout());
    controlBar_ = new QWidget(this);
    controlBar_->setObjectName("ControlBar");
    auto* bar = new TControlBarLayout(controlBar_);
    // The control bar takes the place of the open button and the movement tool bar.
    formLayout->removeWidget(buttonOpen_);
    formLayout->removeWidget(toolBarOpenGLControls_);
    formLayout->insertWidget(0, controlBar_);

    // The tool bar arrives as a reference to the member pointer, so the member is set here and can
    // be used as soon as the call returns.
    auto makeBar = [this, bar](QToolBar*& toolBar, const char* name, const char* caption) {
        toolBar = new QToolBar(caption, controlBar_);
        toolBar->setObjectName(name);
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        bar->AddToolBar(toolBar);
    };
    // Adds an entry to the table that SetCommandEnabled and SetCommandVisible search. Either
    // pointer may be null, and the code that reads the table tests for that.
    auto registerItem = [this](const std::string& caption, QAction* action, QToolButton* button) {
        commandItems_.push_back(CommandItemType{caption, action, button});
    };
    // The hint serves as text, tool tip and registered caption at once, so changing one also means
    // changing the captions used in the enabling lists. An existing button is moved to the tool
    // bar instead of being created, which keeps the pointers and connections others hold to it.
    auto addButton = [&](QToolBar* toolBar, const char* name, const char* hint, bool checkable,
                         QToolButton* existing = nullptr) {
        QToolButton* button = existing ? existing : new QToolButton(toolBar);
        button->setParent(toolBar);
        button->setObjectName(name);
        button->setText(hint);
        button->setToolTip(hint);
        button->setCheckable(checkable);
        QAction* action = toolBar->addWidget(button);
        action->setObjectName(QString(name) + "Action");
        registerItem(hint, action, button);
        return button;
    };

    makeBar(toolBarStart_, "ToolBarStart", "Scene Tool");
    addButton(toolBarStart_, "ButtonNew", "New", false);
    addButton(toolBarStart_, "ButtonOpen", "Open", false, buttonOpen_);
    addButton(toolBarStart_, "ButtonSave", "Save As", false);
    SetCommandVisible("New", false);
    SetCommandVisible("Save As", false);

    toolBarOpenGLControls_->setParent(controlBar_);
    toolBarOpenGLControls_->setWindowTitle("Movement Tool");
    toolBarOpenGLControls_->setMovable(false);
    toolBarOpenGLControls_->setFloatable(false);
    bar->AddToolBar(toolBarOpenGLControls_);
    // Mode buttons are registered under their own text, so the captions listed in
    // EnableCommandControls and UpdateCommandStates must equal that text to have an effect. They
    // carry no action and therefore cannot be hidden through SetCommandVisible.
    for (int i = 0; i < ModeButtonCount; ++i)
        registerItem(modeButtons_[size_t(i)]->text().toStdString(), nullptr, modeButtons_[size_t(i)]);
    registerItem("Pause/Continue Driving", nullptr, buttonPause_);

    makeBar(toolBarOptions_, "ToolBarOptions", "Options Tool");
    buttonDisplayTool_ = addButton(toolBarOptions_, "ButtonDisplayTool", "Visual Options", true);
    comboBoxBeforeAfter_ = new QComboBox(toolBarOptions_);
    comboBoxBeforeAfter_->setObjectName("ComboBoxBeforeAfter");
    comboBoxBeforeAfter_->addItems({"Now", "Before", "After"});
    // Only a click gives it the keyboard: a window made active again (as a desktop does when a dialog
    // closes) hands the keyboard to the first widget that takes it by tab, and the arrows would then
    // change the variant rather than move the camera.
    comboBoxBeforeAfter_->setFocusPolicy(Qt::ClickFocus);
    // The table has no place for a combo box, so the action that holds it in the tool bar stands
    // in for it. QWidgetAction passes its enabled state on to its widget.
    registerItem("ComboBoxBeforeAfter", toolBarOptions_->addWidget(comboBoxBeforeAfter_), nullptr);
    buttonTrafficMovement_ = addButton(toolBarOptions_, "ButtonTrafficMovement", "Traffic Movement", true);
    buttonEnvironment_ = addButton(toolBarOptions_, "ButtonEnvironment", "Environment Movement", true);
    button2D_ = addButton(toolBarOptions_, "Button2D", "2D", true);
    // Just the tool tip changes. The command was registered as "2D" by addButton and is still
    // found under that caption.
    button2D_->setToolTip("Orthographic View");
    buttonScripts_ = addButton(toolBarOptions_, "ButtonScripts", "Edit/Run Scripts", false);
    buttonTrafficGenerators_ =
        addButton(toolBarOptions_, "ButtonTrafficGenerators", "Edit Traffic Generators", false);
    buttonRunTrafficSimulation_ =
        addButton(toolBarOptions_, "ButtonRunTrafficSimulation", "Run Traffic Simulation", false);
    buttonResetTraffic_ = addButton(toolBarOptions_, "ButtonResetTraffic", "Reset Traffic Simulation", false);
    addButton(toolBarOptions_, "ButtonTrafficPause", "P", true)->setToolTip("Pause Traffic");
    addButton(toolBarOptions_, "ButtonTrafficStep", "S", false)->setToolTip("Traffic Step");
    SetCommandVisible("P", false);
    SetCommandVisible("S", false);

    makeBar(toolBarLoad_, "ToolBarLoad", "Load Tool");
    // The object names keep the spaces of the hints, as in "ButtonLoad Terrain Patch", so a search
    // by name has to include them.
    for (const char* hint : {"Load Terrain", "Load Terrain Patch", "Load Street Maps", "Load Models",
                             "Load MD3 Characters", "Load Trees"})
        addButton(toolBarLoad_, (std::string("Button") + hint).c_str(), hint, false);

    makeBar(toolBarEdit_, "ToolBarEdit", "Edit Tool");
    addButton(toolBarEdit_, "ButtonDraftMode", "Draft Mode", true);
    addButton(toolBarEdit_, "ButtonEditLayout", "Edit Layout in Plan View", false);
    addButton(toolBarEdit_, "ButtonEditSections", "Edit Road Sections", false);
    addButton(toolBarEdit_, "ButtonEditRoadsideObjects", "Edit Roadside Objects", false);
    addButton(toolBarEdit_, "ButtonEditTrafficGenerators", "Edit Traffic Generators", false);
    QToolButton* editScripts = addButton(toolBarEdit_, "ButtonEditScripts", "Edit/Run Scripts", false);
    addButton(toolBarEdit_, "ButtonAddDetails", "Add Details", true);
    addButton(toolBarEdit_, "ButtonRecordFlightPath", "Record Flight Path", false);

    makeBar(toolBarStuff_, "ToolBarStuff", "ToolBarStuff");
    addButton(toolBarStuff_, "ButtonPrt", "Prt", false);
    addButton(toolBarStuff_, "ButtonProf", "Prof", false);
    QToolButton* skyTool = addButton(toolBarStuff_, "ButtonSkyTool", "Sky and Atmosphere Tool", true);
    QToolButton* terrainTool = addButton(toolBarStuff_, "ButtonTerrainTextureTool", "Terrain Texture Tool", true);
    buttonReloadTextures_ = addButton(toolBarStuff_, "ButtonReloadTextures", "Reload Textures", false);

    makeBar(toolBarHelp_, "ToolBarHelp", "Help Tool");
    addButton(toolBarHelp_, "ButtonInquiry", "Inquiry", false);
    addButton(toolBarHelp_, "ButtonHelp", "Help", false);

    // The logo stands at the top right, in the menu bar's corner, where no row of tool bars needs room.
    logoPanel_ = new QLabel(menuBar_);
    logoPanel_->setObjectName("PanelLogo");
    logoPanel_->setPixmap(KavroCommandsLogo(menuBar_->sizeHint().height()));
    menuBar_->setCornerWidget(logoPanel_, Qt::TopRightCorner);

    // Which bars show at start; hidden bars stay out of the user's reach.
    toolBarLoad_->hide();
    toolBarEdit_->hide();
    toolBarStuff_->hide();
    toolBarHelp_->hide();

    // These handlers hang on clicked, which setChecked does not emit. Code can therefore bring a
    // button in line with the state, as HideToolWindows and MenuRunTrafficSimulationClick do,
    // without running the command again. With toggled instead, those calls would start the
    // handlers.
    connect(buttonTrafficMovement_, &QToolButton::clicked, this, [this] { ButtonTrafficMovementClick(); });
    connect(buttonEnvironment_, &QToolButton::clicked, this, [this] { ButtonEnvironmentClick(); });
    connect(button2D_, &QToolButton::clicked, this, [this] { Button2DClick(); });
    connect(buttonDisplayTool_, &QToolButton::clicked, this, [this] { ButtonDisplayToolClick(); });
    connect(buttonScripts_, &QToolButton::clicked, this, [this] { ButtonScriptsClick(); });
    connect(editScripts, &QToolButton::clicked, this, [this] { ButtonScriptsClick(); });
    connect(buttonTrafficGenerators_, &QToolButton::clicked, this,
            [this] { ButtonPresentationTrafficGeneratorClick(); });
    connect(buttonRunTrafficSimulation_, &QToolButton::clicked, this, [this] { MenuRunTrafficSimulationClick(); });
    connect(buttonResetTraffic_, &QToolButton::clicked, this, [this] { ButtonResetTrafficClick(); });
    connect(buttonReloadTextures_, &QToolButton::clicked, this, [this] { ButtonReloadTexturesClick(); });
    // The signal activated comes from a choice by the user and not from setCurrentIndex, so
    // FillVariantList and SelectVariantByNumber can move the selection without selecting a variant
    // a second time.
    connect(comboBoxBeforeAfter_, qOverload<int>(&QComboBox::activated), this,
            [this](int) { ComboBoxBeforeAfterChange(); });

    // Menus. Each item is named by its caption so that enabling and showing can find it.
    auto item = [&](QMenu* menu, const char* caption) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(caption);
        registerItem(caption, action, nullptr);
        return action;
    };
    // A menu item that toggles its tool button and runs the button's handler.
    auto toggles = [this](QAction* action, QToolButton* button, void (TActiveFormX::*handler)()) {
        // The handlers read the button's checked state, so the button is flipped before the
        // handler runs. As setChecked emits no clicked, the handler has to be called here, and it
        // runs exactly once. MenuOptionsPopup later copies the button's state back to the menu
        // item.
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, button, handler] {
            button->setChecked(!button->isChecked());
            (this->*handler)();
        });
    };

    // The File menu's commands that this control never offers.
    auto hiddenFileItem = [&](const char* caption, QAction* before) {
        // The item is hidden and disabled but still registered, so the enabling lists can name it.
        // Enabling it later does not show it.
        auto* action = new QAction(caption, menuFile_);
        action->setObjectName(caption);
        action->setVisible(false);
        action->setEnabled(false);
        menuFile_->insertAction(before, action);
        registerItem(caption, action, nullptr);
        return action;
    };
    // New goes in front of Open, and the others go one by one directly in front of Exit, which
    // keeps them in the listed order. The two spaces at the end of "Load &Terrain...  " belong to
    // its key and appear again in UpdateCommandStates.
    hiddenFileItem("&New", actionOpen_);
    QAction* exitItem = actionExit_;
    for (const char* caption : {"Merge...", "Load &Terrain...  ", "Load Terrain &Patch...", "Load Street &Maps...",
                                "Load M&odels...", "Load MD3 &Characters...", "Load Trees...", "Save",
                                "&Save As...", "&Print...", "Save As Bitmap..."})
        hiddenFileItem(caption, exitItem);
    // UpdateCommandStates enables "&Print..." when there is a project, so these commands are
    // disabled again on each opening of the menu.
    connect(menuFile_, &QMenu::aboutToShow, this, [this] {
        for (const char* caption : {"&Print...", "Merge...", "Save", "&Save As..."})
            SetCommandEnabled(caption, false);
    });

    // Builds the main menus in their order between "&File" and "&Camera".
    menuEdit_ = new QMenu("&Edit", menuBar_);
    menuBar_->insertMenu(menuCamera_->menuAction(), menuEdit_);
    for (const char* caption :
         {"Draft Mode", "Add Details", "Record &Flight Path...", "Edit Layout in Plan View", "Edit Road Sections",
          "Edit Roadside Objects", "Edit Traffic Generators", "Edit &Scripts...", "&Create Terrain Patch...",
          "&Edit Terrain Patch", "&Delete Terrain Patch", "Edit Intersection", "Replace Intersection With 3DS",
          "Deselect Terrain", "Edit Bad Obstructions..."})
        item(menuEdit_, caption);
    QMenu* deleteSelected = menuEdit_->addMenu("Delete Selected Objects");
    for (const char* caption :
         {"Delete Selected Models", "Delete Selected Trees", "Delete Selected Flags", "Delete Selected 3D Trees"})
        item(deleteSelected, caption);
    // Hides the whole menu while its items stay registered. UpdateCommandStates changes just the
    // enabled state of this menu, so it remains hidden there.
    menuEdit_->menuAction()->setVisible(false);

    menuOptions_ = menuBar_->addMenu("&Options");
    toggles(item(menuOptions_, "&Visual Options..."), buttonDisplayTool_, &TActiveFormX::ButtonDisplayToolClick);
    QAction* atmospheric = item(menuOptions_, "&Atmospheric Options...");
    atmospheric->setCheckable(true);
    connect(atmospheric, &QAction::triggered, this, [skyTool] { skyTool->setChecked(!skyTool->isChecked()); });
    QAction* terrainOptions = item(menuOptions_, "&Terrain Options...");
    terrainOptions->setCheckable(true);
    connect(terrainOptions, &QAction::triggered, this,
            [terrainTool] { terrainTool->setChecked(!terrainTool->isChecked()); });
    // The two tools of a bar the control never shows, which do nothing here: never offered either.
    atmospheric->setVisible(false);
    terrainOptions->setVisible(false);
    // Adding details is an editing tool this control never offers.
    QAction* addDetails = item(menuOptions_, "&Add Details...");
    addDetails->setCheckable(true);
    addDetails->setVisible(false);
    menuOptions_->addSeparator();
    menuBeforeAfter_ = menuOptions_->addMenu("Before/After");
    menuBeforeAfter_->setObjectName("Before/After");
    // The submenu's own action is registered, so hiding that caption hides the submenu as a whole.
    // Its contents are filled in by MenuOptionsPopup.
    registerItem("Before/After", menuBeforeAfter_->menuAction(), nullptr);
    toggles(item(menuOptions_, "Start/Stop &Traffic Movement"), buttonTrafficMovement_,
            &TActiveFormX::ButtonTrafficMovementClick);
    toggles(item(menuOptions_, "&Environment Movement"), buttonEnvironment_, &TActiveFormX::ButtonEnvironmentClick);
    toggles(item(menuOptions_, "&Orthographic View"), button2D_, &TActiveFormX::Button2DClick);
    // The tool bar's two dialogs, so that the keyboard reaches every command of the bar.
    for (const auto& [caption, button] : ButtonMenuItems()) {
        // Unlike the items made with toggles, these call click, which emits clicked and so reaches
        // the handler already connected to the button. A disabled button ignores the call.
        QAction* action = menuOptions_->addAction(caption);
        action->setObjectName(caption);
        connect(action, &QAction::triggered, button, &QToolButton::click);
    }
    connect(item(menuOptions_, "&Run Traffic Simulation"), &QAction::triggered, this,
            [this] { MenuRunTrafficSimulationClick(); });
    connect(item(menuOptions_, "Re&set Traffic Simulation"), &QAction::triggered, this,
            [this] { ButtonResetTrafficClick(); });
    menuOptions_->addSeparator();
    connect(item(menuOptions_, "&Recast Shadows"), &QAction::triggered, this, [this] { MenuRecastShadowsClick(); });
    connect(item(menuOptions_, "&Reload Textures"), &QAction::triggered, this,
            [this] { ButtonReloadTexturesClick(); });
    menuOptions_->addSeparator();
    menuToolbars_ = menuOptions_->addMenu("&Toolbars");
    menuToolbars_->setObjectName("&Toolbars");
    menuToolbars_->menuAction()->setObjectName("&Toolbars");
    registerItem("&Toolbars", menuToolbars_->menuAction(), nullptr);
    const std::pair<const char*, QToolBar*> toolbarItems[] = {
        {"Scene", toolBarStart_},           {"Movement", toolBarOpenGLControls_}, {"Load", toolBarLoad_},
        {"Edit", toolBarEdit_},             {"Options", toolBarOptions_},         {"Help", toolBarHelp_}};
    for (const auto& [caption, toolBar] : toolbarItems) {
        QAction* action = item(menuToolbars_, caption);
        action->setCheckable(true);
        // A plain copy for the lambda, because before C++20 a structured binding cannot be
        // captured.
        QToolBar* target = toolBar;
        connect(action, &QAction::triggered, this, [target](bool checked) { target->setVisible(checked); });
        // strcmp compares the text, where == would compare two pointers. The same three captions
        // are hidden again in UpdateCommandStates.
        if (!std::strcmp(caption, "Scene") || !std::strcmp(caption, "Load") || !std::strcmp(caption, "Edit"))
            action->setVisible(false);
    }
    connect(menuToolbars_, &QMenu::aboutToShow, this, [this] { MenuToolbarsPopup(); });
    menuOptions_->addSeparator();
    // "Memory Watch...", "Test" and "&View Textures..." are the "&Tools" menu's.
    for (const char* caption :
         {"Model &Visibility...", "&Colour Options...", "&Options...", "Plugin Manager...", "&Convert To 3DS...",
          "&Download Resources...", "Host Game...", "Join Game...", "Leave Game", "Stop Following",
          "Chat Window..."})
        item(menuOptions_, caption);
    SetCommandVisible("Model &Visibility...", false);
    SetCommandVisible("&Colour Options...", false);
    SetCommandVisible("&Options...", false);
    SetCommandVisible("Plugin Manager...", false);
    connect(menuOptions_, &QMenu::aboutToShow, this, [this] { MenuOptionsPopup(); });

    menuHelp_ = menuBar_->addMenu("&Help");
    for (const char* caption : {"&How To Use Help...", "&Inquiry by Internet use..."})
        item(menuHelp_, caption)->setEnabled(false);
    menuHelp_->addSeparator()->setVisible(false);
    QAction* about = item(menuHelp_, "&About...");
    about->setEnabled(false);
    about->setVisible(false);

    menuTools_ = menuBar_->addMenu("&Tools");
    menuTools_->menuAction()->setVisible(false);

    // One filter object serves the listed menus and belongs to the form. It is installed last
    // because MainMenus needs them all to exist. Submenus such as Toolbars are not covered, since
    // an event filter watches just the object it was installed on.
    auto* letters = new MarkedLetters(this);
    for (QMenu* menu : MainMenus())
        menu->installEventFilter(letters);
}

// Switches the commands as a block, without looking at roads, selection or flight paths. With true
// it also enables "Help" and "Drive On Road", so UpdateCommandStates has to run afterwards for the
// finer conditions to hold. The pause button is released and disabled whichever value is passed.
void TActiveFormX::EnableCommandControls(bool enable) {
    buttonPause_->setChecked(false);
    buttonPause_->setEnabled(false);
    for (const char* caption :
         {"Load Terrain", "Load Terrain Patch", "Load Street Maps", "Load Models", "Load MD3 Characters",
          "Edit/Run Scripts", "Edit Traffic Generators", "Pedestrian", "Drive On Road", "Inquiry", "Help",
          "Save As", "Open", "Traffic Movement", "Environment Movement", "Visual Options",
          "Edit Layout in Plan View", "Edit Road Sections", "Edit Roadside Objects", "Add Details", "New",
          "Satellite", "Fly Flight Path", "Reload Textures", "ComboBoxBeforeAfter", "Record Flight Path",
          "Look About", "Move In and Out", "Panning", "Fly About", "Load Trees", "Draft Mode", "Spin About",
          "2D", "Run Traffic Simulation", "Reset Traffic Simulation"})
        SetCommandEnabled(caption, enable);
    for (QMenu* menu : MainMenus())
        menu->menuAction()->setEnabled(enable);
}

// Works out the state of the commands afresh from the project, the selected object and the
// buttons. Later steps deliberately override or read earlier ones, so their order matters.
void TActiveFormX::UpdateCommandStates() {
    // The four flags combine below: p is an open project, r a project with at least one road, d a
    // pressed "Add Details" button and z a pressed pause button.
    const bool p = CurrentProject != nullptr;
    const bool r = p && CurrentProject->GetRoadCount() > 0;
    // The Edit menu has an item with the same caption but no button, so the button is tested
    // before it is read.
    const bool d = std::any_of(commandItems_.begin(), commandItems_.end(), [](const CommandItemType& i) {
        return i.caption == "Add Details" && i.button && i.button->isChecked();
    });
    const bool z = buttonPause_->isChecked();
    for (QMenu* menu : {menuEdit_, menuCamera_, menuOptions_})
        menu->menuAction()->setEnabled(p);
    for (const char* caption : {"&Print...", "Save As Bitmap..."})
        SetCommandEnabled(caption, p);
    for (const char* caption :
         {"Look About", "Move In and Out", "Panning", "Fly About", "Visual Options", "Satellite",
          "Edit/Run Scripts", "Traffic Movement", "Environment Movement", "2D", "Run Traffic Simulation",
          "Reset Traffic Simulation", "ComboBoxBeforeAfter"})
        SetCommandEnabled(caption, p);
    // The Options bar's generator button needs just a project, because its handler reports missing
    // roads with a message of its own. The Edit bar's button of the same caption needs a road.
    buttonTrafficGenerators_->setEnabled(p);
    SetCommandEnabled("Edit Roadside Objects", r);
    // The two buttons share a caption and SetCommandEnabled would switch both, so they are told
    // apart by pointer.
    for (const CommandItemType& i : commandItems_)
        if (i.caption == "Edit Traffic Generators" && i.button && i.button != buttonTrafficGenerators_)
            i.button->setEnabled(r);
    // While paused, Drive and Fly Flight Path cannot be pressed but Pedestrian can. With a road,
    // no detail editing and pause down, r is true, d false and z true, so Drive is off and
    // Pedestrian on.
    SetCommandEnabled("Drive On Road", r && !d && !z);
    SetCommandEnabled("Pedestrian", r && !d);
    SetCommandEnabled("Fly Flight Path", p && HasFlightPaths() && !d && !z);
    // The Camera menu copies the state of the mode buttons, so this loop must come after the calls
    // that set those buttons.
    for (QAction* action : menuCamera_->actions()) {
        const std::string name = action->objectName().toStdString();
        if (name == "&Drive On Road") action->setEnabled(ModeButton(ButtonDrive)->isEnabled());
        if (name == "&Fly Flight Path") action->setEnabled(ModeButton(ButtonFlightPath)->isEnabled());
        if (name == "&Pedestrian") action->setEnabled(ModeButton(ButtonPedestrian)->isEnabled());
    }
    SetCommandEnabled("Spin About", p && SelectedObject != nullptr);
    for (const char* caption : {"Load Terrain Patch", "Load &Terrain...  ", "Load Terrain &Patch..."})
        SetCommandEnabled(caption, true);
    menuTools_->menuAction()->setVisible(false);
    // Recasting works by raising AlwaysUpdate for one paint, so it is offered when shadows are on,
    // a shadow object exists and the flag is not already set.
    SetCommandEnabled("&Recast Shadows", DisplaySwitches[_Shadows] && shadow_ && !shadow_->AlwaysUpdate);
    // Overrides the value from the first loop: the Options menu can be opened without a project,
    // and the items that need one are hidden by the next loop instead.
    menuOptions_->menuAction()->setEnabled(true);
    for (const char* caption : {"&Visual Options...", "Before/After", "Start/Stop &Traffic Movement",
                                "&Environment Movement", "&Recast Shadows", "&Orthographic View", "&Toolbars"})
        SetCommandVisible(caption, p);
    // Hidden whatever the project, although some of these, such as "&Print...", were enabled
    // above.
    for (const char* caption :
         {"&Print...", "Save As Bitmap...", "Model &Visibility...", "&Colour Options...", "&Options..."})
        SetCommandVisible(caption, false);
    for (const char* caption : {"Scene", "Load", "Edit"})
        SetCommandVisible(caption, false);
    SetCommandEnabled("&Inquiry by Internet use...", false);
    SetCommandEnabled("Inquiry", false);
    // There is no help file: the Help tool bar's "Help" stays disabled as the "&Help" menu's items are.
    if (auto* help = toolBarHelp_->findChild<QToolButton*>("ButtonHelp")) help->setEnabled(false);
}

// Reads the check marks from the tool bars each time the submenu opens, since a bar can be shown
// or hidden by other code. An item whose name matches no bar keeps its mark.
void TActiveFormX::MenuToolbarsPopup() {
    for (QAction* action : menuToolbars_->actions()) {
        const std::string caption = action->objectName().toStdString();
        QToolBar* toolBar = caption == "Movement" ? toolBarOpenGLControls_
                            : caption == "Options" ? toolBarOptions_
                            : caption == "Help"    ? toolBarHelp_
                            : caption == "Scene"   ? toolBarStart_
                            : caption == "Load"    ? toolBarLoad_
                            : caption == "Edit"    ? toolBarEdit_
                                                   : nullptr;
        if (toolBar) action->setChecked(toolBar->isVisible());
    }
}

void TActiveFormX::MenuOptionsPopup() {
    // Copies a button's checked state to the menu item with the given caption. The item is found
    // by its caption and the button by its object name, and if either is absent nothing happens.
    // setChecked does not emit triggered, so no command runs.
    auto follow = [this](const char* caption, const char* buttonName) {
        for (const CommandItemType& i : commandItems_)
            if (i.caption == caption && i.action)
                if (auto* button = findChild<QToolButton*>(buttonName)) i.action->setChecked(button->isChecked());
    };
    follow("&Visual Options...", "ButtonDisplayTool");
    follow("&Atmospheric Options...", "ButtonSkyTool");
    follow("&Terrain Options...", "ButtonTerrainTextureTool");
    follow("&Add Details...", "ButtonAddDetails");
    follow("Start/Stop &Traffic Movement", "ButtonTrafficMovement");
    follow("&Environment Movement", "ButtonEnvironment");
    follow("&Orthographic View", "Button2D");
    // These two items are outside the command table, so their enabled state is taken from their
    // buttons at each opening.
    for (const auto& [caption, button] : ButtonMenuItems())
        if (auto* action = menuOptions_->findChild<QAction*>(caption))
            action->setEnabled(button->isEnabled());
    // Without a project the submenu keeps its old entries, but UpdateCommandStates hides it in
    // that case.
    if (!CurrentProject) return;
    menuBeforeAfter_->clear();
    auto* group = new QActionGroup(menuBeforeAfter_);
    const std::vector<std::string> names = KavroVariantNames();
    for (size_t tag = 0; tag < names.size(); ++tag) {
        QAction* action = menuBeforeAfter_->addAction(QString::fromStdString(names[tag]));
        action->setObjectName(QString::fromStdString(names[tag]));
        action->setCheckable(true);
        action->setActionGroup(group);
        // The number is the position among the non-empty names. FillVariantList fills the combo
        // box from the same list, so it can be used as the combo box index below.
        action->setData(int(tag));
        action->setChecked(QString::fromStdString(names[tag]) == comboBoxBeforeAfter_->currentText());
        connect(action, &QAction::triggered, this, [this, action] {
            // Qt does not support exceptions that leave a slot, so a failure is caught and logged
            // here. The combo box then keeps its selection and no repaint is asked for.
            try {
                SelectVariant(action->text().toStdString());
            } catch (const std::exception& e) {
                DebugLog(std::string("Before/After: ") + e.what());
                return;
            }
            // This does not emit activated, so ComboBoxBeforeAfterChange does not run and the
            // variant is selected just once.
            comboBoxBeforeAfter_->setCurrentIndex(action->data().toInt());
            PaintView();
        });
    }
}

// Gives each plane its initial speed and start place again. Other moving objects are left alone.
void TActiveFormX::PlacePlanesAtStart() {
    if (!CurrentProject) return;
    for (DBObjectClass* object : CurrentProject->movingObjects)
        if (auto* plane = ZvAs<PlaneInstanceClass>(object)) {
            plane->Speed = plane->InitialSpeed;
            plane->PlaceAtStart();
        }
}

// Takes the wanted state from the button, so a caller has to set the button first, as the menu's
// toggle does. Starting rebuilds the links between vehicles and gives them their initial speeds;
// stopping clears speed, movement and sound but leaves the positions.
void TActiveFormX::ButtonTrafficMovementClick() {
    const bool on = buttonTrafficMovement_->isChecked();
    // Must be read before SetTrafficMovement switches the state. It tells a real start from a
    // repeated one, and on a repeated one the planes are sent back to their start from here.
    const bool wasOn = TrafficMovement;
    // Switches the project's traffic and the view's traffic timer; planes go back to their start there.
    SetTrafficMovement(on);
    if (on) {
        buttonTrafficMovement_->setToolTip("");
        if (wasOn) PlacePlanesAtStart();
        if (CurrentProject) {
            ProjectClass& project = *CurrentProject;
            // Clearing and linking need separate passes. If A follows B and comes first in the
            // list, a single pass would set B's Follower to A and then wipe it on reaching B. When
            // two objects follow the same one, the later in the list becomes its Follower.
            for (DBObjectClass* object : project.movingObjects)
                if (auto* moving = ZvAs<MovingObjectInstanceClass>(object)) moving->Follower = nullptr;
            for (DBObjectClass* object : project.movingObjects)
                if (auto* moving = ZvAs<MovingObjectInstanceClass>(object); moving && moving->Followed)
                    moving->Followed->Follower = moving;
            // The user's place on the road goes into each car's appear condition. Without a driver
            // it is no road and distance 0.
            RoadClass* userRoad = driver_ ? driver_->GetRoad() : nullptr;
            const double userDistance = driver_ ? driver_->GetDistance() : 0;
            for (DBObjectClass* object : project.movingObjects)
                if (auto* moving = ZvAs<MovingObjectInstanceClass>(object)) {
                    moving->Speed = moving->InitialSpeed;
                    if (auto* car = ZvAs<CarInstanceClass>(moving)) {
                        car->Reset();
                        car->CheckAppearCondition(userRoad, userDistance, 0);
                    }
                }
            Clock().ResetPaintClock();
            const bool roads = project.GetRoadCount() > 0;
            // Runs after the previous pass has reset the cars and checked their appear conditions.
            // A car starts if the project has roads and its Conditions is not set; other objects
            // need just the roads. Sound starts for those that move, so in a project without roads
            // nothing starts.
            for (DBObjectClass* object : project.movingObjects)
                if (auto* moving = ZvAs<MovingObjectInstanceClass>(object)) {
                    if (ZvAs<CarInstanceClass>(moving))
                        moving->Moving = roads && !moving->Conditions;
                    else
                        moving->Moving = roads;
                    if (moving->Moving) moving->PlaySound();
                }
        }
    } else {
        // Setting the speed to 0 loses nothing, because the next start takes it from InitialSpeed
        // again.
        if (CurrentProject)
            for (DBObjectClass* object : CurrentProject->movingObjects)
                if (auto* moving = ZvAs<MovingObjectInstanceClass>(object)) {
                    moving->Moving = false;
                    moving->Speed = 0;
                    moving->StopSound();
                }
        // A camera riding in a traffic car has nothing to ride any more.
        if (driver_ && driver_->IsFollowingOtherCar()) {
            // The link to the car is cut and Driving cleared before Look is pressed, so the mode
            // change no longer finds the camera attached to a stopped car.
            driver_->FollowCar(nullptr);
            Driving = false;
            PressAndRun(ButtonLook);
        }
        buttonTrafficMovement_->setToolTip("Traffic Movement");
    }
    ResetFrameClock();
    PaintView();
}

void TActiveFormX::ButtonEnvironmentClick() {
    SetEnvironmentMovement(buttonEnvironment_->isChecked());
    // The particles are placed anew around the camera's present eye point, whether the movement
    // was switched on or off. This is skipped without a project, weather or view.
    if (CurrentProject && CurrentProject->weather && view_) {
        const GLCameraClass& camera = *view_->Camera();
        CurrentProject->weather->RespawnAll(ZvPointType{camera.Eye.x, camera.Eye.y, camera.Eye.z, 1});
    }
    ResetFrameClock();
    PaintView();
}

// Releases the traffic button by setChecked, which does not run ButtonTrafficMovementClick. The
// tool tip is therefore set here, to the same text that handler uses for stopped traffic.
void TActiveFormX::ButtonResetTrafficClick() {
    StopAllModes();
    buttonTrafficMovement_->setChecked(false);
    buttonTrafficMovement_->setToolTip("Traffic Movement");
    PaintView();
}

// Raises AlwaysUpdate for a single paint and puts the old value back. This relies on PaintView
// drawing before it returns; a paint that was merely queued would see the flag already restored.
void TActiveFormX::MenuRecastShadowsClick() {
    if (!shadow_) return;
    const bool previous = shadow_->AlwaysUpdate;
    shadow_->AlwaysUpdate = true;
    PaintView();
    shadow_->AlwaysUpdate = previous;
}

// Releases the textures first and then marks what has to be built again, so that the paint at the
// end finds the marks set.
void TActiveFormX::ButtonReloadTexturesClick() {
    // Qt keeps override cursors on a stack, so this call needs the matching restore at the end,
    // with or without a project.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (CurrentProject) {
        ProjectClass& project = *CurrentProject;
        project.ReleaseTextures();
        // Clouds and sky boxes are found again, and every model uploads its textures afresh.
        if (project.sky) project.sky->changed = true;
        // The ground's patch cells bind the released names in their display lists.
        if (project.terrain) project.terrain->InvalidateAllCells();
        project.textureReloadPending = true;
        TexturesPending = true;
        ReloadPending = true;
    }
    PaintView();
    QApplication::restoreOverrideCursor();
}

// Makes the named variant current. CurrentViewSet is an index into the full
// visibilitySelectionList, empty entries included, and not into the shorter list shown to the
// user: with "Now", "" and "After", choosing "After" sets 2 although the combo box shows it at 1.
void TActiveFormX::SelectVariant(const std::string& name) {
    if (!CurrentProject) return;
    const std::string wanted = KavroStripAccelerator(name);
    const auto& names = CurrentProject->visibilitySelectionList;
    const auto found = std::find(names.begin(), names.end(), wanted);
    // The check stands before the assignment so that an unknown name does not become an index one
    // past the end. An empty name is refused as well, since the list may hold empty entries that
    // would match it.
    ZV_ASSERT(found != names.end() && !wanted.empty(), "no before/after variant named \"" + wanted + "\"");
    CurrentViewSet = int32_t(found - names.begin());
    CurrentProject->RefreshRoadObstructions();
}

void TActiveFormX::ComboBoxBeforeAfterChange() {
    // A combo box without a selection reports -1, and then there is no variant to choose.
    if (comboBoxBeforeAfter_->currentIndex() < 0) return;
    try {
        SelectVariant(comboBoxBeforeAfter_->currentText().toStdString());
    } catch (const std::exception& e) {
        DebugLog(std::string("Before/After: ") + e.what());
    }
    PaintView();
    // Keys go to the view again rather than to the selector.
    ReturnKeyboardToView();
}

// Refills the selector from the project. With reset, the first variant becomes current; otherwise
// the selection stays at the same position, not at the same name, and CurrentViewSet is left
// alone.
void TActiveFormX::FillVariantList(bool reset) {
    if (!CurrentProject) return;
    // Read before clear, which sets the index to -1.
    const int previous = comboBoxBeforeAfter_->currentIndex();
    comboBoxBeforeAfter_->clear();
    for (const std::string& name : KavroVariantNames())
        comboBoxBeforeAfter_->addItem(QString::fromStdString(name));
    if (reset) {
        CurrentViewSet = 0;
        comboBoxBeforeAfter_->setCurrentIndex(comboBoxBeforeAfter_->count() > 0 ? 0 : -1);
    } else {
        // Set explicitly because adding the first item to an empty QComboBox selects it. A
        // position that no longer fits becomes no selection: a previous 2 with two names left
        // gives -1.
        comboBoxBeforeAfter_->setCurrentIndex(previous < comboBoxBeforeAfter_->count() ? previous : -1);
    }
}

// Counts from 0 over the non-empty names, the same order the combo box uses, and ignores numbers
// outside it. The combo box follows only after SelectVariant has succeeded, so a failure leaves it
// showing the old choice.
void TActiveFormX::SelectVariantByNumber(int32_t n) {
    const std::vector<std::string> names = KavroVariantNames();
    if (n < 0 || size_t(n) >= names.size()) return;
    try {
        SelectVariant(names[size_t(n)]);
    } catch (const std::exception& e) {
        DebugLog(std::string("Before/After: ") + e.what());
        return;
    }
    comboBoxBeforeAfter_->setCurrentIndex(n);
    PaintView();
}

// The button can be pressed in a project without roads, so the case is met here with a message and
// the editor stays closed. Once the editor has been shown, Modified is set whether or not anything
// was changed in it.
void TActiveFormX::ButtonPresentationTrafficGeneratorClick() {
    if (!CurrentProject || CurrentProject->GetRoadCount() == 0) {
        ShowTimedMessage("Error: No Roads Defined");
        PaintView();
        return;
    }
    FormTrafficGeneratorListEditor()->ShowModal();
    ReturnKeyboardToView();
    Modified = true;
}

// Look is pressed before the modal editor opens, so the camera leaves a mode such as driving
// first. Modified is set however the editor was closed.
void TActiveFormX::ButtonScriptsClick() {
    TFormScriptListEditor* editor = FormScriptListEditor();
    PressAndRun(ButtonLook);
    editor->ShowModal();
    ReturnKeyboardToView();
    Modified = true;
}

// Shows or hides the window to match the button, which must already have its new state when this
// runs.
void TActiveFormX::ButtonDisplayToolClick() {
    TFormDisplayEditor* window = DisplayEditor();
    // Closing the window releases the button that shows it.
    window->OnClose = [this] { buttonDisplayTool_->setChecked(false); };
    if (!buttonDisplayTool_->isChecked()) {
        window->hide();
    } else {
        // Handed over at each showing because the project may have changed since the last one. The
        // window gets plain pointers while the project stays the owner, and null for both when
        // there is no project.
        window->SetTerrainAndSky(CurrentProject ? CurrentProject->terrain.get() : nullptr,
                                 CurrentProject ? CurrentProject->sky.get() : nullptr);
        window->show();
    }
    Modified = true;
}

void TActiveFormX::Button2DClick() {
    TForm2D* window = Form2D();
    if (button2D_->isChecked())
        window->show();
    else
        window->hide();
}

// Releasing the button by setChecked does not run ButtonDisplayToolClick, so the window is hidden
// directly. The stored window pointers are tested first, as either window may not exist yet.
void TActiveFormX::HideToolWindows(bool visualOptions, bool view2D) {
    if (visualOptions) {
        buttonDisplayTool_->setChecked(false);
        if (formDisplayEditor_ && formDisplayEditor_->isVisible()) formDisplayEditor_->hide();
    }
    if (view2D && Form2DWindow && Form2DWindow->isVisible()) Form2DWindow->hide();
}

// Suspends driving and traffic, runs the modal dialog and then puts the state back. What is
// stopped before the dialog has its counterpart after it, so a change to one half needs the
// matching change in the other.
void TActiveFormX::MenuRunTrafficSimulationClick() {
    if (!view_) return;
    TMessagePump& pump = TMessagePump::Current();
    // Timer 1 goes with the drive mode and timer 2 with traffic. Both tests must come before
    // TrafficMovement is cleared below, or the traffic timer would keep running under the dialog.
    if (IsDown(ButtonDrive)) pump.KillTimer(view_.get(), 1);
    if (TrafficMovement) pump.KillTimer(view_.get(), 2);
    // The dialog steps the traffic itself: no frame may start a step of its own meanwhile.
    const bool moving = TrafficMovement, driving = Driving, drivePaused = DrivePaused;
    TrafficMovement = false;
    buttonTrafficMovement_->setChecked(false);
    Driving = false;
    DrivePaused = true;
    // The head angles are not saved like the flags, so they remain at zero after the dialog.
    view_->HeadTurn = 0;
    view_->HeadTilt = 0;
    UpdateAnimating();
    // An exception from the dialog is caught here so that the flags and timers below are restored
    // in that case too.
    try {
        TFormRunTrafficSim dialog(this);
        dialog.ShowModal();
    } catch (const std::exception& e) {
        DebugLog(std::string("Run Traffic Simulation: ") + e.what());
    }
    ReturnKeyboardToView();
    // Left paused, every later drive (the user's or a script's) would stand still.
    Driving = driving;
    DrivePaused = drivePaused;
    // Restored before the timers, because the test for timer 2 reads it. The button is set to
    // match without running its handler, so the vehicles are not sent through a new start.
    TrafficMovement = moving;
    buttonTrafficMovement_->setChecked(moving);
    // A negative interval is raised to 0 first; cast directly, -1 would become 4294967295
    // milliseconds and the timer would practically never fire.
    const uint32_t interval = uint32_t(std::max(view_->Camera()->TimerInterval, 0));
    if (IsDown(ButtonDrive)) pump.SetTimer(view_.get(), 1, interval);
    if (TrafficMovement) pump.SetTimer(view_.get(), 2, interval);
    UpdateAnimating();
    ResetFrameClock();
}
