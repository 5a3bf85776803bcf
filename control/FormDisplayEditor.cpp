/*
 * Runs a tabbed tool window whose controls change how the scene is drawn. Showing the window or
 * changing its tab fills that page from the project, sky, terrain, view or shadow renderer; a
 * change by the user then goes through a handler that writes the value back, in many cases saves
 * it in the settings, and repaints. The flag filling_ tells most handlers that a change comes from
 * a fill and not from the user, while the sun page blocks signals instead. The form and the
 * project are looked up at each use because either may be absent. SetTerrainAndSky supplies the
 * terrain and sky pointers.
 */
#include "control/FormDisplayEditor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "control/ActiveFormX.h"
#include "control/FormDisplayEditorSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/settings/Environment.h"
#include "models/instances/ObjectInstance.h"
#include "platform/Bitmap.h"
#include "platform/DebugLog.h"
#include "platform/QtGLSurface.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "project/ShadowClass.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/SkyClass.h"
#include "scenery/Sound.h"
#include "scenery/Tree3DInstance.h"
#include "scenery/TreeClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainTexture.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"


// The labels stand in the order of the display items. List rows, DisplaySwitches and the names
// used for saving share one numbering, so moving a label here would tie it to another switch.
const std::array<const char*, 30> TFormDisplayEditor::DisplayLabels{
    "Wire Frame", "Transparent Terrain", "Street Map",   "Road",      "Road Signs",        "Trees",
    "Models",     "Backdrops",           "Flightpaths",  "Shoreline", "Shadows",           "Fog",
    "Weather",    "Clouds",              "Sky",          "Moon",      "Stars",             "Sun",
    "Sun Flare",  "Sun Light",           "Eye Light",    "Spot Light", "Compass",          "Cockpit",
    "Dashboard",  "Position Map",        "Rotate Position Map", "Show Date and Time", "Sound", "Use Joystick"};

TFormDisplayEditor::TFormDisplayEditor(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle("Visual Options");
    // The window appears without becoming the active one, so the keyboard stays with the window
    // that had it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    PageControl = new QTabWidget(this);
    PageControl->setUsesScrollButtons(true);
    BuildDisplayPage();
    BuildTexturePage();
    BuildTerrainPage();
    BuildSkyPage();
    BuildCloudsPage();
    BuildFogPage();
    BuildWeatherPage();
    BuildSunPositionPage();
    BuildShadowsPage();
    BuildPerformancePage();
    BuildMiscellaneousPage();
    // Connected after the pages are built, because QTabWidget reports a page change when its first
    // page goes in, and the fills need controls from pages that would not exist yet.
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int page) { FillPage(page); });

    ButtonClose = new QPushButton("Close", this);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
    ButtonHelp = new QPushButton("Help", this);
    // Help files are not shipped: the button stays disabled and does nothing.
    ButtonHelp->setEnabled(false);
    PlaceControls();

    // Colours are held with red in the lowest byte, then green, then blue: 0xFF8000 is red 0,
    // green 128, blue 255. A cancelled dialog returns false and leaves the colour as it was, so
    // callers can hand in the live value; an accepted one clears the top byte.
    AskColour = [this](uint32_t& colour) {
        const QColor initial(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
        const QColor chosen = QColorDialog::getColor(initial, this);
        if (!chosen.isValid()) return false;
        colour = uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
        return true;
    };
    // Of the chosen font the family name is kept; size and style are dropped. The name changes
    // only when the dialog is accepted.
    AskFont = [this](std::string& faceName) {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, QFont(QString::fromStdString(faceName)), this);
        if (ok) faceName = font.family().toStdString();
        return ok;
    };
    {
        // Setting the picker in code is no change of the scene's time: only the user's changes write it.
        const QSignalBlocker block(DatePicker);
        DatePicker->setDate(QDate::currentDate());
    }
}

TFormDisplayEditor::~TFormDisplayEditor() {
    // The callback set in SetTerrainAndSky captures this window, so the project must not call it
    // once the window is gone. It is cleared while the project still has the sky that was handed
    // over there.
    if (CurrentProject && sky_ == CurrentProject->sky.get()) CurrentProject->ShowSunAndMoonTexts = nullptr;
}

// ---- showing ----

TActiveFormX* TFormDisplayEditor::Form() const {
    // The parent wins if it is a main form; otherwise the global current form is used. That may be
    // null, so callers test the result.
    if (auto* form = qobject_cast<TActiveFormX*>(parentWidget())) return form;
    return CurrentForm;
}

void TFormDisplayEditor::SetTerrainAndSky(TerrainClass* terrain, SkyClass* sky) {
    // Both pointers are borrowed and may be null. They have to be handed over again when the
    // project gets another terrain or sky, as the handlers go on using the ones kept here.
    terrain_ = terrain;
    sky_ = sky;
    if (CurrentProject)
        CurrentProject->ShowSunAndMoonTexts = [this](const std::string& sunText, const std::string& moonText) {
            ShowSunAndMoonTexts(sunText, moonText);
        };
}

void TFormDisplayEditor::ShowSunAndMoonTexts(const std::string& sunText, const std::string& moonText) {
    PanelSun->setText(QString::fromStdString(sunText));
    PanelMoon->setText(QString::fromStdString(moonText));
}

// 325 x 309 with its pages over the top 273 pixels, as drawn; wider or taller where the fonts here make a
// page need more, so that no label or switch is cut.
void TFormDisplayEditor::PlaceControls() {
    QSize pages(0, 0);
    for (int i = 0; i < PageControl->count(); ++i)
        pages = pages.expandedTo(PageControl->widget(i)->minimumSizeHint());
    // The page area is the tab widget less its tab bar and frame.
    const QSize frame = PageControl->minimumSizeHint() - PageControl->currentWidget()->minimumSizeHint();
    // The page size plus tab bar and frame, but at least the drawn size. Pages of 340 x 250 with a
    // frame of 4 x 30 give 344 x 280; a frame that comes out negative counts as 0.
    pages = (pages + frame.expandedTo(QSize(0, 0))).expandedTo(QSize(325, 273));
    const QSize button = QSize(75, 25).expandedTo(ButtonClose->sizeHint()).expandedTo(ButtonHelp->sizeHint());
    PageControl->setGeometry(0, 0, pages.width(), pages.height());
    const int top = pages.height() + 5;
    ButtonHelp->setGeometry(pages.width() - 8 - button.width(), top, button.width(), button.height());
    ButtonClose->setGeometry(ButtonHelp->x() - 7 - button.width(), top, button.width(), button.height());
    // With the drawn sizes the sum meets the minimum exactly: 273 for the pages, 5 for the gap, 25
    // for the button and 6 below it make 309. Larger fonts push the window beyond that.
    setFixedSize(pages.width(), std::max(309, top + button.height() + 6));
}

void TFormDisplayEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TFormDisplayEditor::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (OnClose) OnClose();
}

void TFormDisplayEditor::FormShow() {
    if (TActiveFormX* form = Form()) {
        const QPoint origin = form->mapToGlobal(QPoint(0, 0));
        int viewTop = 0;
        // Only a surface with a window of its own has a screen position to measure from. For
        // another kind of surface viewTop stays 0.
        if (auto* surface = form->View() ? dynamic_cast<TQtGLSurface*>(form->View()->Surface()) : nullptr)
            if (QWindow* window = surface->Window()) viewTop = window->mapToGlobal(QPoint(0, 0)).y() - origin.y();
        move(origin.x() + 20, origin.y() + 2 * viewTop + 20);
    }
    SpinFOV->setSuffix(de::kDegree);
    SpinVisibilityAngle->setSuffix(de::kDegree);
    for (QWidget* w : std::initializer_list<QWidget*>{TreeRules, ImageRule, ButtonAddRule, ButtonDeleteRule,
                                                      ButtonChangeRule, ListSkyTexture, LabelSkyTexture,
                                                      ButtonSkyDownload, ListCloudTexture, LabelCloudTexture,
                                                      GroupCockpit})
        w->setEnabled(false);
    // Signals are blocked so that going back to the first tab does not fill it through
    // currentChanged as well. The call below fills it once, also when that tab was current
    // already.
    if (PageControl->currentIndex() != pgDisplay) {
        const QSignalBlocker block(PageControl);
        PageControl->setCurrentIndex(pgDisplay);
    }
    FillPage(pgDisplay);
}

// Runs at each showing and tab change, so that the controls follow values changed elsewhere. A
// fill that throws midway would leave filling_ set, and the handlers that test it would then
// ignore the user; that is why the catch block clears it.
void TFormDisplayEditor::FillPage(int page) {
    try {
        FillPageUnguarded(page);
    } catch (const std::exception& e) {
        // A page that cannot show its values is reported; the window stays usable.
        filling_ = false;
        DebugLog(std::string("visual options: ") + e.what());
        LastNotice = e.what();
        // LastNotice keeps the text even when there is no form or the form has no message
        // callback.
        if (TActiveFormX* form = Form(); form && form->ShowMessage) form->ShowMessage(e.what());
    }
}

void TFormDisplayEditor::FillPageUnguarded(int page) {
    switch (page) {
    case pgDisplay: FillDisplayPage(); break;
    case pgTexture: FillTexturePage(); break;
    case pgTerrain: FillTerrainPage(); break;
    case pgSky: FillSkyPage(); break;
    case pgClouds: FillCloudsPage(); break;
    case pgFog: FillFogPage(); break;
    case pgWeather: FillWeatherPage(); break;
    case pgSunPosition: FillSunPositionPage(); break;
    case pgShadows: FillShadowsPage(); break;
    case pgPerformance: FillPerformancePage(); break;
    case pgMiscellaneous: FillMiscellaneousPage(); break;
    default: break;
    }
}

void TFormDisplayEditor::RepaintView() {
    if (TActiveFormX* form = Form()) form->PaintView();
}

// ---- Display page ----

bool TFormDisplayEditor::ShadowSupport() const {
    // Shadows need a form, its shadow renderer and the renderer's own finding that the extensions
    // are there; if one is missing the Shadows item cannot be switched on.
    TActiveFormX* form = Form();
    return form && form->Shadow() && form->Shadow()->ExtensionsOk;
}

void TFormDisplayEditor::SetDisplayItem(int item, bool checked, bool enabled) {
    // QListWidget reports an item change for the check mark and for the flags alike, so callers
    // set filling_ first. Otherwise a fill would look like a click by the user.
    CheckListDisplay->item(item)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    EnableDisplayItem(item, enabled);
}

void TFormDisplayEditor::FillDisplayPage() {
    filling_ = true;
    const bool device = SoundDeviceAvailable();
    // The window's own sound system is made before the items are set, because the test further
    // down asks it whether sound works.
    if (DisplaySwitches[_Sound] && device && !soundSystem_) soundSystem_ = std::make_unique<SoundSystemClass>();
    for (int i = 0; i < DisplayTypeCount; ++i)
        SetDisplayItem(i, DisplaySwitches[size_t(i)], true);
    SetDisplayItem(_Joystick, false, false);
    // Sound is unusable without a device, or when a system that exists or is needed does not work.
    // With the switch off, a device present and no system made yet, the result is false, so the
    // item stays free for the user to turn on.
    const bool noSound = (soundSystem_ && !soundSystem_->Available()) || !device ||
                         (DisplaySwitches[_Sound] && (!soundSystem_ || !soundSystem_->Available()));
    if (noSound) {
        soundSystem_.reset();
        DisplaySwitches[_Sound] = false;
        SetDisplayItem(_Sound, false, false);
    }
    if (!ShadowSupport()) SetDisplayItem(_Shadows, false, false);
    // Comes after the loop that enabled the items, since it takes some of them back.
    UpdateDisplayEnabling();
    // The InTunnel callback decides when it is set: in a tunnel the three light items are greyed.
    // Without it the last value given to EnableLightItems counts.
    const bool lights = InTunnel ? !InTunnel() : lightItemsEnabled_;
    for (int item : {int(_SunLight), int(_EyeLight), int(_SpotLight)})
        EnableDisplayItem(item, lights);
    filling_ = false;
}

void TFormDisplayEditor::EnableDisplayItem(int item, bool enabled) {
    QListWidgetItem* entry = CheckListDisplay->item(item);
    // Changes the enabled bit alone. The check mark and the other flags stay, so a greyed item
    // still shows its state.
    entry->setFlags(enabled ? (entry->flags() | Qt::ItemIsEnabled) : (entry->flags() & ~Qt::ItemIsEnabled));
}

void TFormDisplayEditor::UpdateDisplayEnabling() {
    // Wire frame, transparent terrain and shadows exclude one another. The one that is on stays
    // enabled so that it can be switched off, and it greys the other two: with wire frame on,
    // shadows and transparent terrain are locked. With none on, shadows still depend on
    // ShadowSupport.
    const bool wire = DisplaySwitches[_WireFrame], transparent = DisplaySwitches[_TransparentGround],
               shadows = DisplaySwitches[_Shadows];
    EnableDisplayItem(_Shadows, ShadowSupport() && !transparent && !wire);
    EnableDisplayItem(_WireFrame, !transparent && !shadows);
    EnableDisplayItem(_TransparentGround, !wire && !shadows);
}

void TFormDisplayEditor::EnableLightItems(bool enable) {
    lightItemsEnabled_ = enable;
    // The earlier value is put back rather than false, so that a call made while a page is being
    // filled does not end that fill's protection.
    const bool wasFilling = filling_;
    filling_ = true;
    for (int item : {int(_SunLight), int(_EyeLight), int(_SpotLight)})
        EnableDisplayItem(item, enable);
    filling_ = wasFilling;
}

void TFormDisplayEditor::ApplyLights() {
    TActiveFormX* form = Form();
    if (!form || !form->View()) return;
    TZvOpenGL& view = *form->View();
    // The lights are set through OpenGL, which needs the view's context to be current. If it
    // cannot be made current the lights are left alone, and a successful call is paired with a
    // release.
    if (view.MakeCurrent(true)) {
        view.ApplyLights();
        view.MakeCurrent(false);
    }
}

void TFormDisplayEditor::WriteDisplaySwitches() {
    TEnvironment& settings = Environment();
    // Writes the whole set at each change, each switch under its own name, so the stored set also
    // takes in switches that code has turned off, such as sound without a device.
    for (int i = 0; i < DisplayTypeCount; ++i)
        settings.WriteBool("Display", de::kSwitchNames[size_t(i)], DisplaySwitches[size_t(i)]);
}

void TFormDisplayEditor::CheckListDisplayClickCheck(int item) {
    // Item changes made by this window itself and rows outside the list end here. What follows
    // runs in two passes: the first sets which items can be clicked, with filling_ on, and the
    // second carries the change out in the scene.
    if (filling_ || item < 0 || item >= DisplayTypeCount) return;
    TActiveFormX* form = Form();
    const bool checked = CheckListDisplay->item(item)->checkState() == Qt::Checked;
    DisplaySwitches[size_t(item)] = checked;
    filling_ = true;
    const bool support = ShadowSupport();
    switch (item) {
    case _TransparentGround:
        // Transparent terrain being on locks shadows and wire frame; turning it off frees them,
        // shadows only with support. The two cases below do the same from their own side, in
        // keeping with UpdateDisplayEnabling.
        EnableDisplayItem(_Shadows, support && !DisplaySwitches[_TransparentGround]);
        EnableDisplayItem(_WireFrame, !DisplaySwitches[_TransparentGround]);
        break;
    case _WireFrame:
        EnableDisplayItem(_Shadows, support && !DisplaySwitches[_WireFrame]);
        EnableDisplayItem(_TransparentGround, !DisplaySwitches[_WireFrame]);
        break;
    case _Shadows:
        EnableDisplayItem(_WireFrame, !DisplaySwitches[_Shadows]);
        EnableDisplayItem(_TransparentGround, !DisplaySwitches[_Shadows]);
        break;
    default:
        break;
    }
    filling_ = false;
    switch (item) {
    case _WireFrame:
        if (CurrentProject) CurrentProject->InvalidateDisplayLists();
        break;
    case _Shadows:
        // The menu item follows the switch. Turning shadows on also forces one shadow update, so
        // that they show even when the renderer is not set to update all the time.
        UpdateRecastShadowsItem();
        if (checked) RecastShadowsOnce();
        break;
    case _Weather:
        RespawnWeather();
        if (form) form->ResetFrameClock();
        break;
    case _Sound:
        if (checked) {
            // The main form's sound system has to come up before this window makes its own. If it
            // does not, the switch goes back to off and the item is greyed, with filling_ set so
            // that this correction does not call the handler again.
            SoundSystemClass* main = form ? form->MakeSoundSystem() : nullptr;
            if (main && main->Available()) {
                if (!soundSystem_) soundSystem_ = std::make_unique<SoundSystemClass>();
            } else {
                if (form) form->FreeSoundSystem();
                DisplaySwitches[_Sound] = false;
                filling_ = true;
                SetDisplayItem(_Sound, false, false);
                filling_ = false;
            }
        } else if (CurrentProject) {
            // Models, road models and moving objects can each have a sound running. Null slots and
            // objects that are not instances are passed over.
            for (DBObjectArray* array : {&CurrentProject->ModelInstances, &CurrentProject->RoadModelInstances,
                                         &CurrentProject->movingObjects})
                for (DBObjectClass* object : *array)
                    if (auto* instance = object ? ZvAs<ObjectInstanceClass>(object) : nullptr) instance->StopSound();
        }
        break;
    case _SunLight:
    case _EyeLight:
    case _SpotLight:
        if (form && form->View()) {
            GLLightsClass& lights = *form->View()->Lights();
            // Light 1 is the sun, 0 the eye light and 2 the spot light. All three are copied
            // whichever was clicked, so they match the switches afterwards.
            lights.Light(1)->IsOn = DisplaySwitches[_SunLight];
            lights.Light(0)->IsOn = DisplaySwitches[_EyeLight];
            lights.Light(2)->IsOn = DisplaySwitches[_SpotLight];
        }
        // Runs after light 1 has its new state, so the sun update finds the light and the switch
        // in agreement.
        if (item == _SunLight && CurrentProject) CurrentProject->UpdateSunAndMoon();
        break;
    case _StreetMap:
    case _Road:
        if (terrain_) terrain_->InvalidateAllCells();
        break;
    default:
        break;
    }
    AfterDisplayChange();
}

void TFormDisplayEditor::AfterDisplayChange() {
    // The lights go to OpenGL before the repaint, so that the next frame is drawn with the new
    // state.
    ApplyLights();
    WriteDisplaySwitches();
    RepaintView();
    RepaintView();
}

void TFormDisplayEditor::RespawnWeather() {
    TActiveFormX* form = Form();
    if (!CurrentProject || !CurrentProject->weather || !form || !form->View()) return;
    // The particles are placed afresh around the camera's eye. Without a project, weather, form or
    // view there is nothing to place or no eye to place it around, and the call does nothing.
    const GLPointClass& eye = form->View()->Camera()->Eye;
    CurrentProject->weather->RespawnAll(ZvPointType{eye.x, eye.y, eye.z, 1});
}

namespace display_editor {
QAction* FindRecastShadowsAction(TActiveFormX* form) {
    if (!form) return nullptr;
    // The menu item is found by its exact text, ampersand included. If the form's menu text
    // changes, this one has to change with it, or the search returns null and the item's state is
    // no longer kept up to date.
    for (QAction* action : form->findChildren<QAction*>())
        if (action->text() == "&Recast Shadows") return action;
    return nullptr;
}
} // namespace display_editor

void TFormDisplayEditor::UpdateRecastShadowsItem() {
    TActiveFormX* form = Form();
    // A null form gives no action, so form needs no test of its own here. Recasting by hand makes
    // sense only with shadows on and a renderer that does not already update by itself.
    if (QAction* recast = de::FindRecastShadowsAction(form))
        recast->setEnabled(DisplaySwitches[_Shadows] && form->Shadow() && !form->Shadow()->AlwaysUpdate);
}

void TFormDisplayEditor::RecastShadowsOnce() {
    TActiveFormX* form = Form();
    if (!form || !form->Shadow()) return;
    ShadowClass& shadow = *form->Shadow();
    // The renderer updates its shadows for one paint and then gets its old setting back. This
    // works because the paint happens inside RepaintView; a paint put off until later would find
    // the flag restored.
    const bool always = shadow.AlwaysUpdate;
    shadow.AlwaysUpdate = true;
    RepaintView();
    shadow.AlwaysUpdate = always;
}

// ---- Texture page ----

void TFormDisplayEditor::FillTexturePage() {
    TActiveFormX* form = Form();
    if (!form || !form->View()) return;
    TZvOpenGL& view = *form->View();
    filling_ = true;
    // The filter values are used as combo indexes here and turned back in FilterChange, so the
    // combos must list the filters in the order of the enum values.
    ComboMagFilter->setCurrentIndex(int(view.MagFilter));
    ComboMinFilter->setCurrentIndex(int(view.MinFilter));
    ComboTreeMagFilter->setCurrentIndex(int(TreeMagFilter));
    ComboTreeMinFilter->setCurrentIndex(int(TreeMinFilter));
    ComboSignMagFilter->setCurrentIndex(int(SignMagFilter));
    ComboSignMinFilter->setCurrentIndex(int(SignMinFilter));
    // Where the view lacks the feature the box is shown unchecked and greyed, whatever the stored
    // setting says.
    CheckAntialiasing->setEnabled(view.HasMultisample);
    CheckAntialiasing->setChecked(view.HasMultisample && view.Antialiasing());
    CheckAnisotropic->setEnabled(view.HasAnisotropicFiltering);
    CheckAnisotropic->setChecked(view.HasAnisotropicFiltering && view.AnisotropicFiltering());
    filling_ = false;
}

void TFormDisplayEditor::ReleaseTextureCategory(int category) {
    TActiveFormX* form = Form();
    if (!CurrentProject || !form || !form->View()) return;
    TZvOpenGL& view = *form->View();
    const TextureListType& list = CurrentProject->TextureCategory(category);
    if (!view.MakeCurrent(true)) return;
    // FirstIndex may be negative, in which case the walk starts at 0; null slots are skipped. The
    // texture objects stay, only their OpenGL side is released, so they can be uploaded again with
    // the current settings.
    for (size_t i = size_t(std::max(list.FirstIndex, 0)); i < list.Textures.size(); ++i)
        if (TextureClass* texture = list.Textures[i]) texture->ReleaseGLTexture(view);
    view.MakeCurrent(false);
}

void TFormDisplayEditor::ReleaseTerrainGroundTextures() {
    ReleaseTextureCategory(ProjectClass::TerrainGroundTextureCategory);
}

void TFormDisplayEditor::FilterChange(QComboBox* combo) {
    if (filling_ || combo->currentIndex() < 0) return;
    TActiveFormX* form = Form();
    if (!form || !form->View()) return;
    TZvOpenGL& view = *form->View();
    // The combo's index is the filter's value. The six combos form three groups, for ground, trees
    // and signs, and each group stores its value, saves it under its own name and releases the
    // textures it applies to. Keeping those textures would keep the filter they were uploaded
    // with.
    const int value = combo->currentIndex();
    TEnvironment& settings = Environment();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (combo == ComboMagFilter || combo == ComboMinFilter) {
        if (combo == ComboMagFilter) {
            view.MagFilter = MagFilterType(value);
            settings.WriteInteger("Display", "MagFilter", value);
        } else {
            view.MinFilter = MinFilterType(value);
            settings.WriteInteger("Display", "MinFilter", value);
        }
        ReleaseTerrainGroundTextures();
    } else if (combo == ComboTreeMagFilter || combo == ComboTreeMinFilter) {
        if (combo == ComboTreeMagFilter) {
            TreeMagFilter = MagFilterType(value);
            settings.WriteInteger("Display", "TreeMagFilter", value);
        } else {
            TreeMinFilter = MinFilterType(value);
            settings.WriteInteger("Display", "TreeMinFilter", value);
        }
        if (CurrentProject && view.MakeCurrent(true)) {
            // Trees hold their textures themselves instead of in a project category, so they are
            // reached through the tree list. Null entries, other classes and trees without a
            // texture are skipped.
            for (DBObjectClass* object : CurrentProject->treeList)
                if (auto* tree = object ? ZvAs<TreeClass>(object) : nullptr)
                    if (tree->texture) tree->texture->ReleaseGLTexture(view);
            view.MakeCurrent(false);
        }
    } else {
        if (combo == ComboSignMagFilter) {
            SignMagFilter = MagFilterType(value);
            settings.WriteInteger("Display", "SignMagFilter", value);
        } else {
            SignMinFilter = MinFilterType(value);
            settings.WriteInteger("Display", "SignMinFilter", value);
        }
        // Signs and road markings share one pair of filters, so both categories have to be
        // released.
        ReleaseTextureCategory(ProjectClass::SignTextureCategory);
        ReleaseTextureCategory(ProjectClass::MarkingTextureCategory);
    }
    QApplication::restoreOverrideCursor();
    RepaintView();
}

void TFormDisplayEditor::CheckAntialiasingClick() {
    if (filling_) return;
    if (TActiveFormX* form = Form(); form && form->View()) form->View()->SetAntialiasing(CheckAntialiasing->isChecked());
    LastNotice = "Antialias Change Will Take Effect The Next Time Kavro Road Is Run.";
}

void TFormDisplayEditor::CheckAnisotropicClick() {
    if (filling_) return;
    if (TActiveFormX* form = Form(); form && form->View())
        form->View()->SetAnisotropicFiltering(CheckAnisotropic->isChecked());
    LastNotice = "Anisotropic Filtering Change Will Take Effect The Next Time Kavro Road Is Run.";
}

// ---- Terrain page ----

void TFormDisplayEditor::FillRuleTree() {
    TreeRules->clear();
    // Rule numbers change when rules are added or deleted, so a selection from before the refill
    // must not be used again.
    selectedRule_ = 0;
    if (!terrain_ || !terrain_->textureRules) return;
    const TerrainTextureClass& rules = *terrain_->textureRules;
    QTreeWidgetItem* heightNode = nullptr;
    int32_t lastHeight = 0;
    // Rules are numbered from 1 and shown from the last to the first. A new height node starts
    // whenever the height differs from the one before, so equal heights share a node only when
    // they are neighbours: heights 0, 0, 100 for rules 1 to 3 give "100 m" with one child and "0
    // m" with two.
    for (int32_t i = rules.RuleCount(); i >= 1; --i) {
        const TerrainTextureRuleType& rule = rules.rules[size_t(i)];
        if (!heightNode || rule.height != lastHeight) {
            heightNode = new QTreeWidgetItem(TreeRules, QStringList(QString::number(rule.height) + " m"));
            lastHeight = rule.height;
        }
        auto* child = new QTreeWidgetItem(heightNode, QStringList("Slope > " + QString::number(rule.angle) + de::kDegree));
        // The child keeps the rule's number; height nodes carry none because they stand for a
        // group of rules.
        child->setData(0, Qt::UserRole, i);
    }
    TreeRules->expandAll();
}

void TFormDisplayEditor::FillTerrainPage() {
    if (CurrentProject) CurrentProject->ScanTextureFolder(ProjectClass::TerrainGroundTextureCategory);
    filling_ = true;
    if (terrain_) {
        SpinViewDistance->setValue(int(terrain_->viewDistance));
        // Alpha is held as 0 to 1 and shown in percent. Rounding matters here: 0.29 * 100 is
        // slightly below 29 in floating point and would be cut to 28.
        SpinAlpha->setValue(int(std::lround(terrain_->alphaValue * 100)));
    }
    FillRuleTree();
    filling_ = false;
}

void TFormDisplayEditor::ApplyViewDistance(double distance) {
    // Callers have checked that there is a terrain. The camera's limit is kept 50 below the
    // terrain's distance, so 2500 gives the camera 2450; the two have to change together.
    terrain_->viewDistance = distance;
    if (TActiveFormX* form = Form(); form && form->View())
        form->View()->Camera()->MaxViewDistance = terrain_->viewDistance - 50;
    RepaintView();
}

void TFormDisplayEditor::ViewDistanceChange() {
    if (filling_ || !terrain_) return;
    ApplyViewDistance(SpinViewDistance->value());
}

void TFormDisplayEditor::ButtonDefaultViewDistanceClick() {
    if (!terrain_) return;
    // The spin box gets the number for display, and the distance is applied directly afterwards,
    // so the result does not depend on the box reporting a change.
    de::SetSpin(SpinViewDistance, 2500);
    ApplyViewDistance(2500);
}

void TFormDisplayEditor::AlphaChange() {
    if (filling_ || !terrain_) return;
    terrain_->alphaValue = SpinAlpha->value() / 100.0;
    RepaintView();
}

void TFormDisplayEditor::ButtonDeleteRuleClick() {
    if (!terrain_ || !terrain_->textureRules || selectedRule_ <= 0 ||
        selectedRule_ > terrain_->textureRules->RuleCount())
        return;
    // The number was checked against 1 to RuleCount() because slot 0 is not a rule. The tree is
    // filled again straight after, which renumbers the children and clears the selection, and the
    // ground textures are then assigned by the remaining rules.
    terrain_->textureRules->DeleteRule(&terrain_->textureRules->rules[size_t(selectedRule_)]);
    FillRuleTree();
    TActiveFormX* form = Form();
    terrain_->AssignPolygonTextures(form ? form->View() : nullptr, 0);
    RepaintView();
}

// ---- Sky page ----

void TFormDisplayEditor::FillSkyPage() {
    if (!sky_) return;
    TActiveFormX* form = Form();
    filling_ = true;
    de::PaintColourButton(ButtonSkyColour, sky_->colour);
    de::PaintColourButton(ButtonNightSkyColour, sky_->nightColour);
    CheckSmoothSky->setChecked(sky_->smoothSky);
    // Compression is offered only where the view supports it; elsewhere the box is greyed and
    // unchecked although the sky keeps its own setting.
    const bool compression = form && form->View() && form->View()->HasTextureCompression;
    CheckCompressTexture->setEnabled(compression);
    CheckCompressTexture->setChecked(compression && sky_->compressTexture);
    if (CurrentProject) SpinStars->setValue(CurrentProject->numberOfStars);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ListSkyTexture->clear();
    std::vector<std::string> folders = sky_->SkyFolders();
    for (const std::string& folder : folders) {
        const QDir dir(QString::fromStdString(folder));
        if (!dir.exists()) continue;
        const QStringList files = dir.entryList(QDir::Files, QDir::Name);
        for (const QString& file : files) {
            // A sky is found by its front picture. "duskFT.JPG" has "FT." at 4, which gives the
            // stem "dusk" and the extension "jpg". A name without the mark, or with nothing before
            // it, is passed over.
            const int ft = file.indexOf("FT.", 0, Qt::CaseInsensitive);
            if (ft <= 0) continue;
            const QString stem = file.left(ft), extension = file.mid(ft + 3).toLower();
            if (extension != "jpg" && extension != "jpeg" && extension != "bmp" && extension != "png" &&
                extension != "tga")
                continue;
            bool complete = true;
            // The other four pictures must lie in the same folder with the same stem and
            // extension; letter case does not matter. For "duskFT.JPG" these are "dusklf.jpg",
            // "duskbk.jpg", "duskrt.jpg" and "duskup.jpg".
            for (const char* face : {"LF.", "BK.", "RT.", "UP."}) {
                const QString wanted = (stem + face + file.mid(ft + 3)).toLower();
                complete = complete && std::any_of(files.begin(), files.end(),
                                                   [&](const QString& f) { return f.toLower() == wanted; });
            }
            // A stem already listed from an earlier folder is not added again, so the order of
            // SkyFolders decides which one is shown.
            if (!complete || !ListSkyTexture->findItems(stem, Qt::MatchExactly).isEmpty()) continue;
            QImage picture(dir.filePath(file));
            auto* item = new QListWidgetItem(stem, ListSkyTexture);
            // A picture that cannot be read still gets its entry, just without an icon.
            if (!picture.isNull()) item->setIcon(QIcon(QPixmap::fromImage(picture.scaled(60, 60))));
            if (stem.toStdString() == sky_->textureName) ListSkyTexture->setCurrentItem(item);
        }
    }
    QApplication::restoreOverrideCursor();
    filling_ = false;
}

void TFormDisplayEditor::ButtonSkyColourClick() {
    // AskColour writes straight into the sky's colour and leaves it alone on cancel, so there is
    // nothing to undo. The view clears with this colour and has to be told separately.
    if (!sky_ || !AskColour(sky_->colour)) return;
    de::PaintColourButton(ButtonSkyColour, sky_->colour);
    if (TActiveFormX* form = Form(); form && form->View()) form->View()->SetBackgroundColour(sky_->colour);
    RepaintView();
}

void TFormDisplayEditor::ButtonNightSkyColourClick() {
    if (!sky_ || !AskColour(sky_->nightColour)) return;
    de::PaintColourButton(ButtonNightSkyColour, sky_->nightColour);
    RepaintView();
}

void TFormDisplayEditor::StarsChange() {
    if (filling_ || !CurrentProject) return;
    CurrentProject->numberOfStars = SpinStars->value();
    RepaintView();
}

void TFormDisplayEditor::ListSkyTextureClick() {
    if (filling_ || !sky_ || !ListSkyTexture->currentItem()) return;
    sky_->textureName = ListSkyTexture->currentItem()->text().toStdString();
    // The faces belong to the old name, so the texture objects themselves are dropped. A change of
    // smoothing or compression keeps them and releases only their OpenGL side.
    for (auto& face : sky_->skyTextures)
        face.reset();
    RepaintView();
}

namespace display_editor {
// The sky's faces are uploaded again with the new smoothing or compression.
void ReleaseSkyFaces(SkyClass& sky, TActiveFormX* form) {
    // Releasing needs the view's context to be current; if that fails the faces keep their present
    // textures.
    if (!form || !form->View() || !form->View()->MakeCurrent(true)) return;
    for (auto& face : sky.skyTextures)
        if (face) face->ReleaseGLTexture(*form->View());
    form->View()->MakeCurrent(false);
}
} // namespace display_editor

void TFormDisplayEditor::CheckSmoothSkyClick() {
    if (filling_ || !sky_) return;
    sky_->smoothSky = CheckSmoothSky->isChecked();
    de::ReleaseSkyFaces(*sky_, Form());
    Environment().WriteBool("Display", "SmoothSky", sky_->smoothSky);
    RepaintView();
}

void TFormDisplayEditor::CheckCompressTextureClick() {
    if (filling_ || !sky_) return;
    sky_->compressTexture = CheckCompressTexture->isChecked();
    de::ReleaseSkyFaces(*sky_, Form());
    Environment().WriteBool("Display", "CompressSkyTexture", sky_->compressTexture);
    RepaintView();
}

// ---- Clouds page ----

void TFormDisplayEditor::FillTextureList(QListWidget* list, int category, int from, int selected) {
    list->clear();
    if (!CurrentProject) return;
    const TextureListType& textures = CurrentProject->TextureCategory(category);
    // Slot 0 is not listed, whatever from says. A selected value of 0 therefore matches no entry
    // and leaves the list without a choice made here.
    for (size_t i = size_t(std::max(from, 1)); i < textures.Textures.size(); ++i) {
        TextureClass* texture = textures.Textures[i];
        if (!texture) continue;
        auto* item = new QListWidgetItem(de::IconOf(texture),
                                         QString::fromStdString(std::filesystem::path(texture->fileName).filename().string()),
                                         list);
        // The item stores its place in the category because null slots are skipped: textures at 1
        // and 3 with a gap at 2 become rows 0 and 1, carrying 1 and 3.
        item->setData(Qt::UserRole, int(i));
        if (int(i) == selected) list->setCurrentItem(item);
    }
}

void TFormDisplayEditor::FillCloudsPage() {
    if (!sky_) return;
    if (CurrentProject) CurrentProject->ScanTextureFolder(ProjectClass::CloudsTextureCategory);
    filling_ = true;
    // Finds the place of the sky's lower cloud texture by its address. No texture, or one that is
    // not in the category, gives 0, which selects nothing.
    const int selected = [&] {
        if (!CurrentProject || !sky_->lowerCloudTexture) return 0;
        const TextureArrayType& t = CurrentProject->TextureCategory(ProjectClass::CloudsTextureCategory).Textures;
        const auto found = std::find(t.begin(), t.end(), sky_->lowerCloudTexture);
        return found == t.end() ? 0 : int(found - t.begin());
    }();
    FillTextureList(ListCloudTexture, ProjectClass::CloudsTextureCategory, 1, selected);
    de::SetSpin(SpinCloudHeight[0], sky_->height);
    de::SetSpin(SpinCloudPlusMinus[0], sky_->heightPlusOrMinus);
    de::SetSpin(SpinCloudDensity[0], sky_->density);
    de::SetSpin(SpinCloudSize[0], sky_->size);
    de::SetSpin(SpinCloudRandomness[0], sky_->randomness);
    CheckTwoCloudLayers->setChecked(sky_->twoCloudLayers);
    de::SetSpin(SpinCloudHeight[1], sky_->height2);
    de::SetSpin(SpinCloudPlusMinus[1], sky_->heightPlusOrMinus2);
    de::SetSpin(SpinCloudDensity[1], sky_->density2);
    de::SetSpin(SpinCloudSize[1], sky_->size2);
    de::SetSpin(SpinCloudRandomness[1], sky_->randomness2);
    filling_ = false;
}

void TFormDisplayEditor::ApplyCloudSizeRule(int32_t gridCells, int32_t density, int32_t& size,
                                            int32_t& randomness) {
    // The space for one cloud: the grid's width at 50 per cell, shared among density + 1 clouds in
    // whole numbers. 200 cells and a density of 19 give 10000 / 20 = 500. The density must not be
    // -1, which would divide by zero.
    const int32_t spacing = gridCells * 50 / (density + 1);
    // Randomness gives way first and size only once randomness is 0. At a spacing of 500, size 450
    // with randomness 100 becomes 450 and 50, while size 600 with randomness 100 becomes 500 and
    // 0.
    while (size + randomness > spacing) {
        if (randomness > 0)
            --randomness;
        else if (size > 0)
            --size;
        else
            break; // a spacing below zero cannot be met
    }
}

void TFormDisplayEditor::ApplyCloudSizeRules() {
    // The longer side of the grid counts. Both layers are checked whichever one changed, and the
    // boxes are set again because the rule may have lowered what the user just entered.
    const int32_t cells = std::max(GridSizeX, GridSizeZ);
    ApplyCloudSizeRule(cells, sky_->density, sky_->size, sky_->randomness);
    ApplyCloudSizeRule(cells, sky_->density2, sky_->size2, sky_->randomness2);
    de::SetSpin(SpinCloudDensity[0], sky_->density);
    de::SetSpin(SpinCloudRandomness[0], sky_->randomness);
    de::SetSpin(SpinCloudSize[0], sky_->size);
    de::SetSpin(SpinCloudDensity[1], sky_->density2);
    de::SetSpin(SpinCloudRandomness[1], sky_->randomness2);
    de::SetSpin(SpinCloudSize[1], sky_->size2);
}

void TFormDisplayEditor::CloudChange(int layer, QSpinBox* spin) {
    if (filling_ || !sky_) return;
    // Layers are counted from 1 and the arrays of boxes from 0, so layer must be 1 or 2. The box's
    // address tells which value changed.
    const size_t i = size_t(layer - 1);
    const bool lower = layer == 1;
    const int value = spin->value();
    if (spin == SpinCloudHeight[i])
        (lower ? sky_->height : sky_->height2) = value;
    else if (spin == SpinCloudPlusMinus[i])
        (lower ? sky_->heightPlusOrMinus : sky_->heightPlusOrMinus2) = value;
    else if (spin == SpinCloudDensity[i])
        (lower ? sky_->density : sky_->density2) = value;
    else if (spin == SpinCloudSize[i])
        (lower ? sky_->size : sky_->size2) = value;
    else if (spin == SpinCloudRandomness[i])
        (lower ? sky_->randomness : sky_->randomness2) = value;
    // Height and its spread have no part in the size rule, so they skip it.
    if (spin == SpinCloudDensity[i] || spin == SpinCloudSize[i] || spin == SpinCloudRandomness[i])
        ApplyCloudSizeRules();
    sky_->changed = true;
    // The project's own update flag is raised for the lower layer only; the sky's changed flag is
    // raised for both.
    if (lower && CurrentProject) CurrentProject->skyNeedsUpdate = true;
    RepaintView();
}

void TFormDisplayEditor::CheckTwoCloudLayersClick() {
    if (filling_ || !sky_) return;
    sky_->twoCloudLayers = CheckTwoCloudLayers->isChecked();
    sky_->changed = true;
    RepaintView();
}

void TFormDisplayEditor::ListCloudTextureClick(int layer) {
    QListWidget* list = layer == 1 ? ListCloudTexture : ListCloudTexture2;
    if (filling_ || !sky_ || !CurrentProject || !list->currentItem()) return;
    const TextureArrayType& textures = CurrentProject->TextureCategory(ProjectClass::CloudsTextureCategory).Textures;
    const int place = list->currentItem()->data(Qt::UserRole).toInt();
    // The stored place is tested against the category as it is now, because the list may have been
    // filled before the textures changed.
    if (place <= 0 || size_t(place) >= textures.size() || !textures[size_t(place)]) return;
    TextureClass* texture = textures[size_t(place)];
    if (TActiveFormX* form = Form(); form && form->View()) texture->MarkUsed(*form->View());
    if (layer == 1) {
        // The texture is kept both as a pointer and as its place in the category, and the two must
        // name the same one.
        sky_->lowerCloudTexture = texture;
        sky_->cloudTexture = place;
        CurrentProject->skyNeedsUpdate = true;
    } else {
        sky_->upperCloudTexture = texture;
        sky_->cloudTexture2 = place;
    }
    sky_->changed = true;
    RepaintView();
}

// ---- Fog page ----

void TFormDisplayEditor::FillFogPage() {
    if (!sky_) return;
    filling_ = true;
    de::PaintColourButton(ButtonFogColour, sky_->fogColour);
    // A stored mode outside the three entries shows as the nearest one.
    ComboFogType->setCurrentIndex(std::clamp(int(sky_->fogMode), 0, 2));
    BarFogStart->setValue(int(sky_->fogStart));
    BarFogEnd->setValue(int(sky_->fogEnd));
    // The bar holds whole numbers, so the density is shown times 100000: 0.0015 stands at 150.
    // FogDensityChange divides by the same factor.
    BarFogDensity->setValue(int(std::lround(sky_->fogDensity * 100000)));
    UpdateFogEnabling();
    filling_ = false;
}

void TFormDisplayEditor::UpdateFogEnabling() {
    // Entry 2 is linear fog, which runs between a start and an end distance; the other two use a
    // density. The controls that have no effect on the chosen type are greyed.
    const bool linear = ComboFogType->currentIndex() == 2;
    GroupStartEnd->setEnabled(linear);
    BarFogStart->setEnabled(linear);
    BarFogEnd->setEnabled(linear);
    LabelFogDensity->setEnabled(!linear);
    BarFogDensity->setEnabled(!linear);
}

void TFormDisplayEditor::ButtonFogColourClick() {
    if (!sky_ || !AskColour(sky_->fogColour)) return;
    de::PaintColourButton(ButtonFogColour, sky_->fogColour);
    RepaintView();
}

void TFormDisplayEditor::ComboFogTypeChange() {
    if (filling_ || !sky_ || ComboFogType->currentIndex() < 0) return;
    sky_->fogMode = uint8_t(ComboFogType->currentIndex());
    UpdateFogEnabling();
    RepaintView();
}

void TFormDisplayEditor::FogStartChange() {
    if (filling_ || !sky_) return;
    sky_->fogStart = BarFogStart->value();
    // Keeps the end at least 10 beyond the start: a start of 500 with the end at 505 moves the end
    // to 510. The new end is not stored here but through that bar's own change, in FogEndChange,
    // which then finds a gap of 10 and stops.
    if (BarFogEnd->value() - BarFogStart->value() < 10) BarFogEnd->setValue(BarFogStart->value() + 10);
    RepaintView();
}

void TFormDisplayEditor::FogEndChange() {
    if (filling_ || !sky_) return;
    sky_->fogEnd = BarFogEnd->value();
    // The same rule from the other side: an end of 300 with the start at 295 moves the start to
    // 290.
    if (BarFogEnd->value() - BarFogStart->value() < 10) BarFogStart->setValue(BarFogEnd->value() - 10);
    RepaintView();
}

void TFormDisplayEditor::FogDensityChange() {
    if (filling_ || !sky_) return;
    sky_->fogDensity = BarFogDensity->value() / 100000.0;
    RepaintView();
}

// ---- Weather page ----

void TFormDisplayEditor::FillWeatherPage() {
    if (!CurrentProject || !CurrentProject->weather) return;
    const ParticleSystemClass& weather = *CurrentProject->weather;
    filling_ = true;
    RadioSnow->setChecked(weather.snow);
    RadioRain->setChecked(!weather.snow);
    SpinFlakes->setValue(weather.GetFlakeCount());
    SpinFlakeSize->setValue(weather.flakeSize);
    CheckWind->setChecked(weather.windOn);
    SpinWindSpeed->setValue(weather.windSpeed);
    // Eight directions, 0 to 7; a stored value outside them is shown as the nearest.
    ComboWindDirection->setCurrentIndex(std::clamp(int(weather.windDirection), 0, 7));
    filling_ = false;
}

void TFormDisplayEditor::WeatherTypeClick() {
    if (filling_ || !CurrentProject || !CurrentProject->weather) return;
    CurrentProject->weather->snow = RadioSnow->isChecked();
    if (TActiveFormX* form = Form()) form->ResetFrameClock();
    // The setting is named for rain while the weather holds snow, so the value is turned round
    // when it is saved.
    Environment().WriteBool("Display", "Rain", !CurrentProject->weather->snow);
    RespawnWeather();
    RepaintView();
}

void TFormDisplayEditor::FlakesChange() {
    if (filling_ || !CurrentProject || !CurrentProject->weather) return;
    CurrentProject->weather->SetFlakeCount(SpinFlakes->value());
    // The count is read back from the weather before it is saved, so the setting holds what the
    // particle system took and not simply what was typed.
    Environment().WriteInteger("Display", "NumberOfFlakes", CurrentProject->weather->GetFlakeCount());
    RespawnWeather();
    RepaintView();
}

void TFormDisplayEditor::FlakeSizeChange() {
    if (filling_ || !CurrentProject || !CurrentProject->weather) return;
    CurrentProject->weather->flakeSize = SpinFlakeSize->value();
    Environment().WriteInteger("Display", "FlakeSize", SpinFlakeSize->value());
    RespawnWeather();
    RepaintView();
}

void TFormDisplayEditor::CheckWindClick() {
    if (filling_ || !CurrentProject || !CurrentProject->weather) return;
    CurrentProject->weather->SetWindEnabled(CheckWind->isChecked());
    Environment().WriteBool("Display", "Wind", CheckWind->isChecked());
    RespawnWeather();
    RepaintView();
}

void TFormDisplayEditor::WindSpeedChange() {
    if (filling_ || !CurrentProject || !CurrentProject->weather) return;
    CurrentProject->weather->SetWindSpeed(SpinWindSpeed->value());
    // The 3D trees move with the wind too. They are updated after the weather has its new speed;
    // null entries and other classes are skipped.
    for (DBObjectClass* object : CurrentProject->Tree3DInstances)
        if (auto* tree = object ? ZvAs<Tree3DInstanceclass>(object) : nullptr) tree->ApplyWind();
    Environment().WriteInteger("Display", "WindSpeed", SpinWindSpeed->value());
    RespawnWeather();
    RepaintView();
}

void TFormDisplayEditor::WindDirectionChange() {
    if (filling_ || !CurrentProject || !CurrentProject->weather || ComboWindDirection->currentIndex() < 0) return;
    CurrentProject->weather->SetWindDirection(ComboWindDirection->currentIndex());
    Environment().WriteInteger("Display", "WindDirection", ComboWindDirection->currentIndex());
    RespawnWeather();
    RepaintView();
}

// ---- Sun Position page ----

void TFormDisplayEditor::FillSunPositionPage() {
    if (!CurrentProject) return;
    ProjectClass& project = *CurrentProject;
    ProjectClass::DateTimePartsType parts;
    {
        // The sun page's handlers do not test filling_, so signals are blocked instead. These
        // controls must be right before the boxes below are set, because CheckDateTimeClick writes
        // the project's time back from them. A time that cannot be decoded leaves them as they
        // were.
        const QSignalBlocker b1(SpinHour), b2(SpinMinute), b3(DatePicker), b4(ComboGMT);
        if (ProjectClass::DecodeDateTime(project.dateTime, parts)) {
            SpinHour->setValue(parts.hour);
            SpinMinute->setValue(parts.minute);
            DatePicker->setDate(QDate(parts.year, parts.month, parts.day));
        }
        // The offsets -12 to 12 stand at entries 0 to 24, so GMT -5 is entry 7. ComboGMTChange
        // subtracts the 12 again.
        ComboGMT->setCurrentIndex(std::clamp(project.GMT + 12, 0, 24));
    }
    // Setting a box runs its click handler, as a click would.
    auto set = [](QCheckBox* box, bool value, void (TFormDisplayEditor::*handler)(), TFormDisplayEditor* self) {
        // A box that already shows the right value is left alone, and its handler does not run.
        // The handler is called by hand because setChecked does not emit clicked.
        if (box->isChecked() == value) return;
        box->setChecked(value);
        (self->*handler)();
    };
    set(CheckDateTime, project.positionSunAndMoon, &TFormDisplayEditor::CheckDateTimeClick, this);
    set(CheckChangeWithTime, project.changeOverTime, &TFormDisplayEditor::CheckChangeWithTimeClick, this);
    set(CheckCurrentTime, project.useCurrentTime, &TFormDisplayEditor::CheckCurrentTimeClick, this);
    set(CheckDaylightSaving, project.daylightSaving == 1, &TFormDisplayEditor::CheckDaylightSavingClick, this);
    // Needed here as well, because the handlers that would have done it are skipped when no box
    // changed.
    UpdateSunEnabling();
}

void TFormDisplayEditor::UpdateSunEnabling() {
    // A chain of conditions: without positioning by date the whole group is greyed. With it, the
    // date and time can be typed only while the current time is not in use. The boxes keep their
    // check marks when greyed.
    const bool byDate = CheckDateTime->isChecked();
    CheckCurrentTime->setEnabled(byDate);
    ComboGMT->setEnabled(byDate);
    LabelGMT->setEnabled(byDate);
    CheckDaylightSaving->setEnabled(byDate);
    CheckChangeWithTime->setEnabled(CheckCurrentTime->isEnabled());
    const bool manual = CheckCurrentTime->isEnabled() && !CheckCurrentTime->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{DatePicker, SpinHour, SpinMinute, LabelDate, LabelTime})
        w->setEnabled(manual);
}

void TFormDisplayEditor::DateTimeFromControls() {
    if (!CurrentProject) return;
    const QDate epoch(1970, 1, 1);
    // Whole days, shifted so that 1 January 1970 falls on kUnixEpochDay in the project's count.
    const double day = double(epoch.daysTo(DatePicker->date()) + de::kUnixEpochDay);
    // The time of day as a fraction of 1440 minutes: 18:30 is 1110 minutes, or about 0.7708. The
    // controls have no seconds, so these are lost.
    CurrentProject->dateTime = day + (SpinHour->value() * 60 + SpinMinute->value()) / 1440.0;
}

void TFormDisplayEditor::RunSunAndMoonUpdate() {
    if (CurrentProject) CurrentProject->UpdateSunAndMoon();
    RepaintView();
}

namespace display_editor {
void SetSunTimer(TActiveFormX* form, bool on) {
    // Without a form or a timer there is nothing to switch. Starting a QTimer that is already
    // running restarts its interval.
    if (!form || !form->TimerSunAndMoon()) return;
    if (on)
        form->TimerSunAndMoon()->start();
    else
        form->TimerSunAndMoon()->stop();
}
} // namespace display_editor

void TFormDisplayEditor::CheckDateTimeClick() {
    if (!CurrentProject) return;
    CurrentProject->positionSunAndMoon = CheckDateTime->isChecked();
    UpdateSunEnabling();
    de::SetSunTimer(Form(), CheckChangeWithTime->isChecked());
    // The project's time is taken from the controls before the update, so that the sun and moon
    // are placed for the date on show.
    DateTimeFromControls();
    RunSunAndMoonUpdate();
}

void TFormDisplayEditor::CheckChangeWithTimeClick() {
    if (!CurrentProject) return;
    CurrentProject->changeOverTime = CheckChangeWithTime->isChecked();
    de::SetSunTimer(Form(), CurrentProject->changeOverTime);
}

void TFormDisplayEditor::CheckCurrentTimeClick() {
    if (!CurrentProject) return;
    CurrentProject->useCurrentTime = CheckCurrentTime->isChecked();
    // The current time is taken to the millisecond, so 06:00 gives 21600000 / 86400000 = 0.25 of a
    // day. Turning the box off goes back to what the date and time controls show.
    if (CurrentProject->useCurrentTime) {
        const QDateTime now = QDateTime::currentDateTime();
        const double day = double(QDate(1970, 1, 1).daysTo(now.date()) + de::kUnixEpochDay);
        CurrentProject->dateTime = day + now.time().msecsSinceStartOfDay() / 86400000.0;
    } else {
        DateTimeFromControls();
    }
    UpdateSunEnabling();
    RunSunAndMoonUpdate();
}

void TFormDisplayEditor::ComboGMTChange() {
    if (!CurrentProject || ComboGMT->currentIndex() < 0) return;
    CurrentProject->GMT = ComboGMT->currentIndex() - 12;
    RunSunAndMoonUpdate();
}

void TFormDisplayEditor::CheckDaylightSavingClick() {
    if (!CurrentProject) return;
    CurrentProject->daylightSaving = CheckDaylightSaving->isChecked() ? 1 : 0;
    RunSunAndMoonUpdate();
}

void TFormDisplayEditor::DatePickerChange() {
    if (!CurrentProject) return;
    DateTimeFromControls();
    RunSunAndMoonUpdate();
}

void TFormDisplayEditor::HourChange() {
    if (!CurrentProject) return;
    {
        // One step past either end of the day changes the date: 24 becomes 0 of the next day and
        // -1 becomes 23 of the day before. Both controls are blocked so that the time is written
        // and the sun updated once, below, from a matching pair.
        const QSignalBlocker b1(SpinHour), b2(DatePicker);
        if (SpinHour->value() >= 24) {
            SpinHour->setValue(0);
            DatePicker->setDate(DatePicker->date().addDays(1));
        } else if (SpinHour->value() <= -1) {
            SpinHour->setValue(23);
            DatePicker->setDate(DatePicker->date().addDays(-1));
        }
    }
    DateTimeFromControls();
    RunSunAndMoonUpdate();
}

void TFormDisplayEditor::MinuteChange() {
    if (!CurrentProject) return;
    {
        // Only the minute box is blocked. The hour box still reports its change, so that a carry
        // can go on into HourChange: at 23:59 one more minute gives minute 0 and hour 24, which
        // becomes hour 0 of the next day.
        const QSignalBlocker b(SpinMinute);
        if (SpinMinute->value() >= 60) {
            SpinMinute->setValue(0);
            SpinHour->setValue(SpinHour->value() + 1);
        } else if (SpinMinute->value() <= -1) {
            SpinMinute->setValue(59);
            SpinHour->setValue(SpinHour->value() - 1);
        }
    }
    DateTimeFromControls();
    RunSunAndMoonUpdate();
}

// ---- Shadows page ----

namespace display_editor {
// The places in these two tables are the entries of the quality and map size combos, so a table
// and its combo must change together. The light counts are the squares of 1, 3, 5 and 7.
constexpr std::array<int32_t, 4> kLightCounts{1, 9, 25, 49};
constexpr std::array<int32_t, 4> kMapSizes{128, 256, 512, 1024};
} // namespace display_editor

void TFormDisplayEditor::FillShadowsPage() {
    TActiveFormX* form = Form();
    if (!form || !form->Shadow()) return;
    const ShadowClass& shadow = *form->Shadow();
    filling_ = true;
    SpinDistanceToSun->setValue(int(shadow.DistanceToSun));
    SpinDistanceAway->setValue(int(shadow.DistanceAway));
    SpinLightRadius->setValue(int(shadow.LightRadius));
    // A renderer not yet placed has no lights: the window shows it as one.
    const int32_t count = shadow.LightCount == 0 ? 1 : shadow.LightCount;
    const auto light = std::find(de::kLightCounts.begin(), de::kLightCounts.end(), count);
    const auto size = std::find(de::kMapSizes.begin(), de::kMapSizes.end(), shadow.MaxMapSize);
    // A value that has no entry in the combo is reported as a failure instead of being shown as
    // something else. filling_ is cleared first, because the rest of this method may not run.
    if (light == de::kLightCounts.end()) {
        filling_ = false;
        ZvAssertFail("Unexpected shadow light count " + std::to_string(shadow.LightCount), "Q\\DisplayEditor", 1807);
    }
    if (size == de::kMapSizes.end()) {
        filling_ = false;
        ZvAssertFail("Unexpected shadow map size " + std::to_string(shadow.MaxMapSize), "Q\\DisplayEditor", 1817);
    }
    ComboQuality->setCurrentIndex(int(light - de::kLightCounts.begin()));
    ComboMaxTextureSize->setCurrentIndex(int(size - de::kMapSizes.begin()));
    SpinDepthBias->setValue(int(std::lround(shadow.GetDepthBias())));
    CheckLightOutside->setChecked(shadow.LightOutside);
    CheckAlwaysUpdate->setChecked(shadow.AlwaysUpdate);
    // The slider counts tenths, since it holds whole numbers: a factor of 1.1 stands at 11.
    // ShadowChange divides by 10 again.
    SpinPolygonOffset->setValue(int(std::lround(shadow.PolygonOffsetFactor * 10)));
    LabelPolygonOffset->setText(QString::asprintf("%0.1f", shadow.PolygonOffsetFactor));
    // The renderer keeps one filter for its hardware maps and another for its ramp maps; the combo
    // shows the one in use. ShadowChange must choose between them in the same way.
    ComboShadowType->setCurrentIndex(shadow.Hardware ? (shadow.HardwareMapFilter == 0x2601 ? 1 : 0)
                                                     : (shadow.RampMapFilter == 0x2601 ? 1 : 0));
    CheckShowLightVolume->setChecked(shadow.ShowLightVolume);
    filling_ = false;
}

void TFormDisplayEditor::ShadowChange(QWidget* control) {
    TActiveFormX* form = Form();
    if (filling_ || !form || !form->Shadow()) return;
    ShadowClass& shadow = *form->Shadow();
    TEnvironment& settings = Environment();
    // One handler serves the whole page and tells the controls apart by address. Some of the
    // values are saved in the settings as well; the others last as long as the renderer does.
    if (control == SpinDistanceToSun) {
        shadow.DistanceToSun = SpinDistanceToSun->value();
    } else if (control == SpinDistanceAway) {
        shadow.DistanceAway = SpinDistanceAway->value();
    } else if (control == SpinLightRadius) {
        shadow.LightRadius = SpinLightRadius->value();
    } else if (control == ComboQuality) {
        // With no entry chosen the index is -1, which would reach outside the table, so the method
        // leaves before changing or redrawing anything.
        if (ComboQuality->currentIndex() < 0) return;
        shadow.PlaceLights(de::kLightCounts[size_t(ComboQuality->currentIndex())]);
    } else if (control == ComboMaxTextureSize) {
        if (ComboMaxTextureSize->currentIndex() < 0) return;
        shadow.SetMaxMapSize(de::kMapSizes[size_t(ComboMaxTextureSize->currentIndex())]);
        // Saves the size the renderer holds after the call, in case it differs from the one asked
        // for.
        settings.WriteInteger("Display", "ShadowMaxMapSize", shadow.MaxMapSize);
    } else if (control == SpinDepthBias) {
        shadow.SetDepthBias(SpinDepthBias->value());
        settings.WriteString("Display", "ShadowBias", std::to_string(shadow.GetDepthBias()));
    } else if (control == CheckLightOutside) {
        shadow.LightOutside = CheckLightOutside->isChecked();
    } else if (control == CheckAlwaysUpdate) {
        shadow.AlwaysUpdate = CheckAlwaysUpdate->isChecked();
        UpdateRecastShadowsItem();
    } else if (control == SpinPolygonOffset) {
        shadow.SetPolygonOffset(SpinPolygonOffset->value() / 10.0);
        LabelPolygonOffset->setText(QString::asprintf("%0.1f", SpinPolygonOffset->value() / 10.0));
    } else if (control == ComboShadowType) {
        // Entry 1 stands for 0x2601 and the rest for 0x2600, matching the test in FillShadowsPage.
        const int32_t filter = ComboShadowType->currentIndex() == 1 ? 0x2601 : 0x2600;
        (shadow.Hardware ? shadow.HardwareMapFilter : shadow.RampMapFilter) = filter;
    } else if (control == ComboBitDepth) {
        if (ComboBitDepth->currentIndex() < 0) return;
        shadow.SetDepthPrecision(ComboBitDepth->currentIndex());
        settings.WriteInteger("Display", "ShadowDepth", ComboBitDepth->currentIndex());
    } else if (control == CheckShowLightVolume) {
        shadow.ShowLightVolume = CheckShowLightVolume->isChecked();
    }
    // A forced update makes the new value visible at once, even when AlwaysUpdate is off.
    RecastShadowsOnce();
}

// ---- Performance page ----

void TFormDisplayEditor::FillPerformancePage() {
    if (!CurrentProject) return;
    filling_ = true;
    CheckPerformance->setChecked(CurrentProject->performance);
    // The angle is held in radians and shown in degrees: 0.05 appears as about 2.86.
    // VisibilityAngleChange turns it back.
    SpinVisibilityAngle->setValue(CurrentProject->performanceValue * 180 / de::kPi);
    CheckOcclusion->setChecked(CurrentProject->occlusionTesting);
    SpinMinModelSize->setValue(CurrentProject->occlusionMinModelSize);
    UpdatePerformanceEnabling();
    filling_ = false;
}

void TFormDisplayEditor::UpdatePerformanceEnabling() {
    TActiveFormX* form = Form();
    const bool on = CheckPerformance->isChecked();
    // One of the three kinds of occlusion test is enough.
    const bool queries = form && form->View() &&
                         (form->View()->HasARBOcclusionQuery || form->View()->HasNVOcclusionQuery ||
                          form->View()->HasHPOcclusionTest);
    SpinVisibilityAngle->setEnabled(on);
    CheckOcclusion->setEnabled(on && queries);
    // The smallest model size matters only when the performance option is on, the view can test
    // occlusion and the occlusion box is checked. The label follows the box.
    SpinMinModelSize->setEnabled(on && queries && CheckOcclusion->isChecked());
    LabelMinModelSize->setEnabled(SpinMinModelSize->isEnabled());
}

void TFormDisplayEditor::CheckPerformanceClick() {
    if (filling_ || !CurrentProject) return;
    CurrentProject->performance = CheckPerformance->isChecked();
    UpdatePerformanceEnabling();
    RepaintView();
}

void TFormDisplayEditor::VisibilityAngleChange() {
    if (filling_ || !CurrentProject) return;
    CurrentProject->performanceValue = SpinVisibilityAngle->value() * de::kPi / 180;
    RepaintView();
}

void TFormDisplayEditor::CheckOcclusionClick() {
    if (filling_ || !CurrentProject) return;
    CurrentProject->occlusionTesting = CheckOcclusion->isChecked();
    UpdatePerformanceEnabling();
    RepaintView();
}

void TFormDisplayEditor::MinModelSizeChange() {
    if (filling_ || !CurrentProject) return;
    CurrentProject->occlusionMinModelSize = SpinMinModelSize->value();
    RepaintView();
}

// ---- Miscellaneous page ----

void TFormDisplayEditor::FillMiscellaneousPage() {
    TActiveFormX* form = Form();
    if (CurrentProject) CurrentProject->ScanTextureFolder(ProjectClass::CockpitTextureCategory);
    filling_ = true;
    if (CurrentProject) {
        const TextureArrayType& t = CurrentProject->TextureCategory(ProjectClass::CockpitTextureCategory).Textures;
        // Gives the texture's place in the category, or 0 for a null or unlisted one, which then
        // selects no entry.
        auto place = [&](TextureClass* texture) {
            const auto found = std::find(t.begin(), t.end(), texture);
            return texture && found != t.end() ? int(found - t.begin()) : 0;
        };
        // The cockpit lists start at place 2, so a texture at place 1 is not offered; if it is the
        // current one, the list shows no choice.
        FillTextureList(ListPlaneCockpit, ProjectClass::CockpitTextureCategory, 2,
                        place(CurrentProject->planeCockpitTexture));
        FillTextureList(ListCarCockpit, ProjectClass::CockpitTextureCategory, 2,
                        place(CurrentProject->carCockpitTexture));
    }
    if (form) EditFont->setText(QString::fromStdString(form->FontName));
    if (form && form->View()) {
        TZvOpenGL& view = *form->View();
        // The red part stands for the whole light, because EyeLightChange gives red, green and
        // blue the same value.
        TrackEyeLight->setValue(int(std::lround(view.Lights()->Light(0)->Diffuse.Red * 100)));
        SpinFOV->setValue(int(std::lround(view.Camera()->ViewAngle)));
    }
    filling_ = false;
}

void TFormDisplayEditor::ListCockpitClick(bool plane) {
    QListWidget* list = plane ? ListPlaneCockpit : ListCarCockpit;
    if (filling_ || !CurrentProject || !list->currentItem()) return;
    const TextureArrayType& t = CurrentProject->TextureCategory(ProjectClass::CockpitTextureCategory).Textures;
    const int place = list->currentItem()->data(Qt::UserRole).toInt();
    // Tested against the category as it is now, since the list may be older than the textures in
    // it.
    if (place <= 0 || size_t(place) >= t.size() || !t[size_t(place)]) return;
    (plane ? CurrentProject->planeCockpitTexture : CurrentProject->carCockpitTexture) = t[size_t(place)];
    if (TActiveFormX* form = Form(); form && form->View()) t[size_t(place)]->MarkUsed(*form->View());
    RepaintView();
}

void TFormDisplayEditor::ButtonChangeFontClick() {
    TActiveFormX* form = Form();
    if (!form) return;
    // The dialog works on a copy, so a cancelled choice or an empty name leaves the form's font as
    // it was.
    std::string face = form->FontName;
    if (!AskFont(face) || face.empty()) return;
    form->FontName = face;
    EditFont->setText(QString::fromStdString(face));
    Environment().WriteString("Settings", "FontName", face);
    // Both sets of characters are built anew from the font, which needs the view's context. If
    // that is not to be had, the name is still stored and saved.
    if (TZvOpenGL* view = form->View(); view && view->MakeCurrent(true)) {
        view->Build3DFont(face);
        view->Build2DFont(face);
        view->MakeCurrent(false);
    }
    RepaintView();
}

void TFormDisplayEditor::EyeLightChange() {
    TActiveFormX* form = Form();
    if (filling_ || !form || !form->View()) return;
    GLOneLightClass& eye = *form->View()->Lights()->Light(0);
    const float v = float(TrackEyeLight->value()) / 100.0f;
    // The slider's 0 to 100 becomes 0 to 1 for all three colours, so 60 gives a grey of 0.6. The
    // diffuse and specular parts change together, and each keeps its own alpha.
    eye.Diffuse = GLColourClass(v, v, v, eye.Diffuse.Alpha);
    eye.Specular = GLColourClass(v, v, v, eye.Specular.Alpha);
    Environment().WriteInteger("Display", "EyeLightIntensity", TrackEyeLight->value());
    RepaintView();
}

void TFormDisplayEditor::FOVChange() {
    TActiveFormX* form = Form();
    if (filling_ || !form || !form->View()) return;
    form->View()->Camera()->ViewAngle = SpinFOV->value();
    Environment().WriteInteger("Display", "FOV", SpinFOV->value());
    RepaintView();
}
