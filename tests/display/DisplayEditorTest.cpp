// The "Visual Options" window over the level ground scene: each group of settings changed through the
// window's own widgets, applied to the scene and read back when its page is shown again.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include <cmath>
#include <set>

#include "control/FormDisplayEditor.h"
#include "project/RenderPasses.h"
#include "project/ShadowClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/SkyClass.h"
#include "scenery/Sound.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainTexture.h"
#include "tests/input/InputTestSupport.h"
#include "view/opengl/GLLights.h"

namespace display_test {

// Each test sends key presses or clicks to the window and checks the field they should reach in
// the project, sky, terrain, weather, shadow, view or camera. The way back is checked by writing
// to the scene directly and calling Refill, since a page reads the scene when it is shown and not
// when a field changes. DisplaySwitches is a global array shared with the rest of the program, so
// the fixture copies it before the base class sets up the scene and puts it back after the base
// class has torn it down. Grid sizes and two of the texture filters are global as well and are put
// right by the tests that change them. Tests that depend on the machine's sound, shadow or
// occlusion support either skip or branch.
class DisplayEditorTest : public input_test::InputTest {
protected:
    void SetUp() override {
        // Copied before the base SetUp and before the early return below, because Google Test runs
        // TearDown even after a skip or a fatal failure and would otherwise write back an array of
        // false values.
        savedSwitches = DisplaySwitches;
        input_test::InputTest::SetUp();
        // A skip or a failed ASSERT in the base SetUp only leaves that function, so it has to be
        // asked for here before form and CurrentProject are used.
        if (IsSkipped() || HasFatalFailure()) return;
        editor = form->DisplayEditor();
        // The editor works on the terrain and sky it is given, so it gets those of the current
        // project before its first show fills the Display page.
        editor->SetTerrainAndSky(CurrentProject->terrain.get(), CurrentProject->sky.get());
        editor->show();
        // Key presses and clicks need a window that is really on screen; without one the tests end
        // here instead of failing one by one.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    }
    void TearDown() override {
        // The base class goes first, so that nothing it does to the switches while closing the
        // scene outlasts the restore on the next line.
        input_test::InputTest::TearDown();
        DisplaySwitches = savedSwitches;
    }

    // Moves one tab at a time with the arrow keys. PageType values double as tab indices, so
    // comparing them gives the direction. The loop ends only on the wanted tab, which must
    // therefore be one the keyboard can reach. If the page is already current no key is sent and
    // the page is not filled again; Refill exists for that case.
    void ShowPage(TFormDisplayEditor::PageType page) {
        QTabBar* tabs = editor->PageControl->tabBar();
        // Tabs beyond the visible strip are reached with the keyboard, as a person would.
        tabs->setFocus();
        while (tabs->currentIndex() != page)
            QTest::keyClick(tabs, tabs->currentIndex() < page ? Qt::Key_Right : Qt::Key_Left);
    }
    // Shows the page again, so that it fills its controls from the scene.
    void Refill(TFormDisplayEditor::PageType page) {
        // Goes to a different page first, because selecting the current tab again changes nothing.
        // Display serves as the other page, and Texture stands in when Display itself is to be
        // refilled.
        ShowPage(page == TFormDisplayEditor::pgDisplay ? TFormDisplayEditor::pgTexture
                                                        : TFormDisplayEditor::pgDisplay);
        ShowPage(page);
    }
    // Replaces the whole content: Ctrl+A selects the old text, the keys overwrite it, and Return
    // ends the edit so that the value is taken. The spin box checks the text while it is typed, so
    // it must lie within the range of the field.
    static void Type(QAbstractSpinBox* spin, const QString& text) {
        spin->setFocus();
        QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }
    // Starts from the first entry and steps down, so the result does not depend on what was
    // selected before. The entries passed on the way are selected too: index 2 goes through 0 and
    // 1, and their change handlers run as well.
    static void Choose(QComboBox* combo, int index) {
        combo->setFocus();
        QTest::keyClick(combo, Qt::Key_Home);
        for (int i = 0; i < index; ++i)
            QTest::keyClick(combo, Qt::Key_Down);
        // In a helper a failed ASSERT returns from the helper only; the calling test is marked as
        // failed but carries on.
        ASSERT_EQ(combo->currentIndex(), index);
    }
    // Clicks 6 pixels from the left edge at half height. A check box or radio button reacts only
    // on its indicator and text, so a click in the middle of a wide one with a short caption could
    // miss.
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2)); }
    // Space on the item toggles its check box, as it does for a person.
    void ToggleItem(int item) {
        QListWidget* list = editor->CheckListDisplay;
        list->setFocus();
        // Space goes to the current row, so the row is set first. A disabled item can be made
        // current as well but ignores the key, which the joystick and light tests use to show that
        // it is locked.
        list->setCurrentRow(item);
        QTest::keyClick(list, Qt::Key_Space);
    }
    bool ItemEnabled(int item) const {
        return editor->CheckListDisplay->item(item)->flags().testFlag(Qt::ItemIsEnabled);
    }
    bool ItemChecked(int item) const { return editor->CheckListDisplay->item(item)->checkState() == Qt::Checked; }
    // A form without a shadow object counts as having no support, the same as one whose extensions
    // are not there.
    bool ShadowSupport() const { return form->Shadow() && form->Shadow()->ExtensionsOk; }

    std::array<bool, DisplayTypeCount> savedSwitches{};
    // Handed out by the form in SetUp and not deleted here; null until then.
    TFormDisplayEditor* editor = nullptr;
};

TEST_F(DisplayEditorTest, OpensOnTheDisplayPageWithTheCaptionsAndSwitchesOfTheScene) {
    EXPECT_EQ(editor->windowTitle(), "Visual Options");
    // As drawn, or larger where the fonts here need it.
    EXPECT_GE(editor->width(), 325);
    EXPECT_GE(editor->height(), 309);
    EXPECT_EQ(editor->PageControl->currentIndex(), TFormDisplayEditor::pgDisplay);
    EXPECT_EQ(editor->pos().x(), form->mapToGlobal(QPoint(0, 0)).x() + 20);
    const QStringList pages{"Display", "Texture", "Terrain", "Sky", "Clouds", "Fog", "Weather",
                            "Sun Position", "Shadows", "Performance", "Miscellaneous"};
    // Has to be an ASSERT, since the loop below uses the list's indices on the tabs.
    ASSERT_EQ(editor->PageControl->count(), pages.size());
    for (int i = 0; i < pages.size(); ++i)
        EXPECT_EQ(editor->PageControl->tabText(i), pages[i]);
    // Items stand in the order of the display type values, so a type such as _Fog is used directly
    // as a row number throughout these tests.
    ASSERT_EQ(editor->CheckListDisplay->count(), DisplayTypeCount);
    EXPECT_EQ(editor->CheckListDisplay->item(_WireFrame)->text(), "Wire Frame");
    EXPECT_EQ(editor->CheckListDisplay->item(_TransparentGround)->text(), "Transparent Terrain");
    EXPECT_EQ(editor->CheckListDisplay->item(_FlightPath)->text(), "Flightpaths");
    EXPECT_EQ(editor->CheckListDisplay->item(_ShowCurrentDateTime)->text(), "Show Date and Time");
    EXPECT_EQ(editor->CheckListDisplay->item(_Joystick)->text(), "Use Joystick");
    EXPECT_EQ(editor->CheckAlwaysUpdate->text(), "Always Update Shadows ");
    EXPECT_EQ(editor->ComboQuality->itemText(3), "Excelent");
    for (int i = 0; i < DisplayTypeCount; ++i) {
        // Sound and shadows depend on what the machine can do, so their check marks need not match
        // the switches; the joystick is checked on its own below.
        if (i != _Joystick && i != _Sound && i != _Shadows) {
            EXPECT_EQ(ItemChecked(i), DisplaySwitches[size_t(i)]) << i;
        }
    }
    // The joystick is never offered; the pages' pickers that need a download are off.
    EXPECT_FALSE(ItemChecked(_Joystick));
    EXPECT_FALSE(ItemEnabled(_Joystick));
    EXPECT_FALSE(editor->ListSkyTexture->isEnabled());
    EXPECT_FALSE(editor->ListCloudTexture->isEnabled());
    EXPECT_FALSE(editor->GroupCockpit->isEnabled());
    EXPECT_FALSE(editor->ButtonHelp->isEnabled());
    // The list runs from -12 to +12 hours, so the index is the offset plus 12: index 0 is -12,
    // index 12 is zero and index 21 is +9.
    EXPECT_EQ(editor->ComboGMT->count(), 25);
    EXPECT_EQ(editor->ComboGMT->itemText(0), "GMT -12:00");
    EXPECT_EQ(editor->ComboGMT->itemText(12), "GMT ");
    EXPECT_EQ(editor->ComboGMT->itemText(21), "GMT +09:00");
}

// Whatever font the machine gives: on every page each label, switch, button and field gets the room its
// text needs, inside the window, and the switch list shows every switch whole in its two columns.
TEST_F(DisplayEditorTest, EveryPageShowsItsControlsWhole) {
    const QRect window = editor->rect();
    for (int page = 0; page < editor->PageControl->count(); ++page) {
        ShowPage(TFormDisplayEditor::PageType(page));
        QWidget* shown = editor->PageControl->widget(page);
        for (QWidget* w : shown->findChildren<QWidget*>()) {
            // Only kinds of widget that show text are measured, and those hidden on this page are
            // passed over. isVisibleTo asks about visibility within the editor.
            if (!w->isVisibleTo(editor) || !(qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                             qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSpinBox*>(w)))
                continue;
            const std::string what = editor->PageControl->tabText(page).toStdString() + ": " +
                                     w->metaObject()->className() + " " + w->objectName().toStdString();
            // The minimum size hint comes from the font and text in use, so the check holds for
            // whatever font is installed, where a fixed width would not.
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what;
            // A widget's own position is relative to its parent, for instance a group box, so it
            // is mapped to the editor before it is compared with the window's rectangle.
            const QRect place(w->mapTo(editor, QPoint(0, 0)), w->size());
            EXPECT_TRUE(window.contains(place)) << what;
        }
    }
    ShowPage(TFormDisplayEditor::pgDisplay);
    QListWidget* list = editor->CheckListDisplay;
    const QFontMetrics metrics(list->font());
    const int box = list->style()->pixelMetric(QStyle::PM_IndicatorWidth);
    // Collects the distinct left edges of the items; the size of the set is then the number of
    // columns.
    std::set<int> columns;
    for (int i = 0; i < list->count(); ++i) {
        const QRect item = list->visualItemRect(list->item(i));
        EXPECT_TRUE(list->viewport()->rect().contains(item)) << list->item(i)->text().toStdString();
        // An item needs room for the check box and its text together. Spacing between the two is
        // not counted, so this is a lower bound.
        EXPECT_GE(item.width(), box + metrics.horizontalAdvance(list->item(i)->text()))
            << list->item(i)->text().toStdString();
        columns.insert(item.x());
    }
    EXPECT_EQ(columns.size(), 2u);
    // Items fill a column from top to bottom, so with rows 0 to 14 in the first column, row 15 is
    // level with row 0.
    EXPECT_EQ(list->visualItemRect(list->item(15)).y(), list->visualItemRect(list->item(0)).y())
        << "fifteen switches a column";
}

TEST_F(DisplayEditorTest, SwitchListChangesTheSwitchesAndKeepsThemOnTheNextShow) {
    // The scene's own starting values are not fixed here, so the old ones are kept and the checks
    // ask for their opposite.
    const bool fog = DisplaySwitches[_Fog], compass = DisplaySwitches[_Compass];
    ToggleItem(_Fog);
    ToggleItem(_Compass);
    EXPECT_EQ(DisplaySwitches[_Fog], !fog);
    EXPECT_EQ(DisplaySwitches[_Compass], !compass);
    // Hiding and showing the window makes the page read the switches again, which shows that the
    // change was stored and not just drawn.
    editor->hide();
    editor->show();
    EXPECT_EQ(ItemChecked(_Fog), !fog);
    EXPECT_EQ(ItemChecked(_Compass), !compass);
    // The joystick item cannot be switched.
    ToggleItem(_Joystick);
    EXPECT_FALSE(DisplaySwitches[_Joystick]);
}

TEST_F(DisplayEditorTest, WireFrameExcludesTransparentTerrainAndShadows) {
    // Writing to the array does not touch the items in the list, so the page is refilled before
    // they are looked at.
    DisplaySwitches[_WireFrame] = DisplaySwitches[_TransparentGround] = DisplaySwitches[_Shadows] = false;
    Refill(TFormDisplayEditor::pgDisplay);
    ASSERT_TRUE(ItemEnabled(_WireFrame));
    // Even with nothing excluding it, the shadows item is enabled only where the view supports
    // shadows.
    EXPECT_EQ(ItemEnabled(_Shadows), ShadowSupport());
    ToggleItem(_WireFrame);
    EXPECT_TRUE(DisplaySwitches[_WireFrame]);
    EXPECT_FALSE(ItemEnabled(_TransparentGround));
    EXPECT_FALSE(ItemEnabled(_Shadows));
    ToggleItem(_WireFrame);
    EXPECT_FALSE(DisplaySwitches[_WireFrame]);
    EXPECT_TRUE(ItemEnabled(_TransparentGround));
    EXPECT_EQ(ItemEnabled(_Shadows), ShadowSupport());

    // The same exclusion from the other side: transparent terrain locks out wire frame as well as
    // shadows.
    ToggleItem(_TransparentGround);
    EXPECT_TRUE(DisplaySwitches[_TransparentGround]);
    EXPECT_FALSE(ItemEnabled(_WireFrame));
    EXPECT_FALSE(ItemEnabled(_Shadows));
    ToggleItem(_TransparentGround);
    EXPECT_TRUE(ItemEnabled(_WireFrame));
}

TEST_F(DisplayEditorTest, FillingEnablesTheExclusiveItemsFromTheSwitches) {
    struct Case {
        bool wire, transparent, shadows;
    };
    // No case sets two of the switches together, as the window itself does not let a user reach
    // such a state from all three off.
    for (const Case& c : {Case{false, false, false}, Case{true, false, false}, Case{false, true, false},
                          Case{false, false, true}}) {
        DisplaySwitches[_WireFrame] = c.wire;
        DisplaySwitches[_TransparentGround] = c.transparent;
        DisplaySwitches[_Shadows] = c.shadows;
        Refill(TFormDisplayEditor::pgDisplay);
        // Names the failing case by its three flags, so "010" is the one with transparent terrain
        // only.
        const std::string which = std::to_string(c.wire) + std::to_string(c.transparent) + std::to_string(c.shadows);
        // Only the two other switches disable an item, not its own. With wire frame on, "100",
        // wire frame stays enabled so that it can be switched off again, while the other two are
        // locked.
        EXPECT_EQ(ItemEnabled(_WireFrame), !c.transparent && !c.shadows) << which;
        EXPECT_EQ(ItemEnabled(_TransparentGround), !c.wire && !c.shadows) << which;
        EXPECT_EQ(ItemEnabled(_Shadows), ShadowSupport() && !c.wire && !c.transparent) << which;
    }
}

TEST_F(DisplayEditorTest, ShadowsSwitchedOnDisableWireFrameAndTransparentTerrain) {
    if (!ShadowSupport()) GTEST_SKIP() << "the view has no shadow support";
    DisplaySwitches[_WireFrame] = DisplaySwitches[_TransparentGround] = DisplaySwitches[_Shadows] = false;
    Refill(TFormDisplayEditor::pgDisplay);
    ToggleItem(_Shadows);
    EXPECT_TRUE(DisplaySwitches[_Shadows]);
    EXPECT_FALSE(ItemEnabled(_WireFrame));
    EXPECT_FALSE(ItemEnabled(_TransparentGround));
    // The recast left the renderer's own choice as it was.
    ToggleItem(_Shadows);
    EXPECT_TRUE(ItemEnabled(_WireFrame));
    EXPECT_TRUE(ItemEnabled(_TransparentGround));
}

TEST_F(DisplayEditorTest, LightItemsSwitchTheViewsLightsAndCanBeLockedOut) {
    GLLightsClass& lights = *form->View()->Lights();
    const bool sun = DisplaySwitches[_SunLight], eye = DisplaySwitches[_EyeLight];
    ToggleItem(_SunLight);
    ToggleItem(_EyeLight);
    // The view numbers its lights separately from the switches: 1 follows the sun light item, 0
    // the eye light and 2 the spot light.
    EXPECT_EQ(lights.Light(1)->IsOn, !sun);
    EXPECT_EQ(lights.Light(0)->IsOn, !eye);
    ToggleItem(_SpotLight);
    // Compares the light with the switch after the toggle, so it shows that the two agree whatever
    // the spot light's state was before.
    EXPECT_EQ(lights.Light(2)->IsOn, DisplaySwitches[_SpotLight]);

    editor->EnableLightItems(false);
    for (int item : {int(_SunLight), int(_EyeLight), int(_SpotLight)})
        EXPECT_FALSE(ItemEnabled(item)) << item;
    // The moon is not among the light items, so locking those must leave it alone.
    EXPECT_TRUE(ItemEnabled(_Moon));
    const bool before = DisplaySwitches[_SunLight];
    ToggleItem(_SunLight);
    // The key reaches a disabled item, so neither its check mark nor the switch behind it may
    // change.
    EXPECT_EQ(DisplaySwitches[_SunLight], before);
    editor->EnableLightItems(true);
    for (int item : {int(_SunLight), int(_EyeLight), int(_SpotLight)})
        EXPECT_TRUE(ItemEnabled(item)) << item;

    // Inside a tunnel the items stay off when the page fills again.
    bool inTunnel = true;
    // The callback reads the local variable by reference, so setting it to false below changes the
    // answer at the next fill without a new callback.
    editor->InTunnel = [&] { return inTunnel; };
    Refill(TFormDisplayEditor::pgDisplay);
    EXPECT_FALSE(ItemEnabled(_EyeLight));
    inTunnel = false;
    Refill(TFormDisplayEditor::pgDisplay);
    EXPECT_TRUE(ItemEnabled(_EyeLight));
}

TEST_F(DisplayEditorTest, SoundItemWithoutAnOutputDeviceStaysOffAndDisabled) {
    if (SoundDeviceAvailable()) GTEST_SKIP() << "this machine lists a sound output device";
    // The switch is on before the fill, so the checks below show that filling the page clears the
    // switch itself and not just the check mark.
    DisplaySwitches[_Sound] = true;
    Refill(TFormDisplayEditor::pgDisplay);
    EXPECT_FALSE(ItemChecked(_Sound));
    EXPECT_FALSE(ItemEnabled(_Sound));
    EXPECT_FALSE(DisplaySwitches[_Sound]);
    EXPECT_EQ(editor->SoundSystem(), nullptr);
}

TEST_F(DisplayEditorTest, SoundItemSwitchedOnMakesTheSoundSystemsOrTurnsItselfOff) {
    if (!SoundDeviceAvailable()) GTEST_SKIP() << "no sound output device is listed";
    DisplaySwitches[_Sound] = false;
    // Frees any sound system left from the start, so that switching the item on has to make a new
    // one.
    form->FreeSoundSystem();
    Refill(TFormDisplayEditor::pgDisplay);
    ASSERT_TRUE(ItemEnabled(_Sound));
    ToggleItem(_Sound);
    // A listed device may still fail to open, so either result is accepted as long as switch, item
    // and sound system agree with each other.
    if (form->SoundSystem() && form->SoundSystem()->Available()) {
        EXPECT_TRUE(DisplaySwitches[_Sound]);
        EXPECT_TRUE(ItemChecked(_Sound));
        EXPECT_NE(editor->SoundSystem(), nullptr);
        ToggleItem(_Sound);
        EXPECT_FALSE(DisplaySwitches[_Sound]);
    } else {
        // The device is listed but does not open: sound stays off and cannot be chosen.
        EXPECT_EQ(form->SoundSystem(), nullptr);
        EXPECT_FALSE(DisplaySwitches[_Sound]);
        EXPECT_FALSE(ItemChecked(_Sound));
        EXPECT_FALSE(ItemEnabled(_Sound));
    }
}

TEST_F(DisplayEditorTest, FogPageRoundTrip) {
    SkyClass& sky = *CurrentProject->sky;
    ShowPage(TFormDisplayEditor::pgFog);
    // The entry's index is stored as the fog mode. Modes 0 and 1 work with the density, so start
    // and end are locked; mode 2 is the other way round.
    Choose(editor->ComboFogType, 0);
    EXPECT_EQ(sky.fogMode, 0);
    EXPECT_FALSE(editor->BarFogStart->isEnabled());
    EXPECT_FALSE(editor->BarFogEnd->isEnabled());
    EXPECT_TRUE(editor->BarFogDensity->isEnabled());
    editor->BarFogDensity->setFocus();
    QTest::keyClick(editor->BarFogDensity, Qt::Key_End);
    // The bar holds whole numbers and the scene gets them divided by 100000, so its top position
    // of 500 gives a density of 0.005.
    EXPECT_DOUBLE_EQ(sky.fogDensity, 500 / 100000.0);

    Choose(editor->ComboFogType, 2);
    EXPECT_EQ(sky.fogMode, 2);
    EXPECT_TRUE(editor->BarFogStart->isEnabled());
    EXPECT_FALSE(editor->BarFogDensity->isEnabled());
    // The end keeps 10 above the start.
    editor->BarFogEnd->setValue(2505);
    EXPECT_EQ(sky.fogEnd, 2505);
    editor->BarFogStart->setFocus();
    QTest::keyClick(editor->BarFogStart, Qt::Key_End);
    EXPECT_EQ(sky.fogStart, 2500);
    EXPECT_EQ(editor->BarFogEnd->value(), 2510);
    EXPECT_EQ(sky.fogEnd, 2510);
    // And the start keeps 10 below the end.
    editor->BarFogEnd->setFocus();
    // Home puts the end at its lowest value, 100, far below the start of 2500, so the start is
    // pulled down to 90.
    QTest::keyClick(editor->BarFogEnd, Qt::Key_Home);
    EXPECT_EQ(sky.fogEnd, 100);
    EXPECT_EQ(editor->BarFogStart->value(), 90);
    EXPECT_EQ(sky.fogStart, 90);

    uint32_t asked = 0;
    // Takes the place of the colour dialog: it receives the current colour, may change it, and
    // returns true to accept.
    editor->AskColour = [&](uint32_t& colour) {
        asked = colour;
        colour = 0x123456;
        return true;
    };
    Click(editor->ButtonFogColour);
    EXPECT_EQ(sky.fogColour, 0x123456u);
    sky.fogMode = 1;
    sky.fogDensity = 0.00123;
    Refill(TFormDisplayEditor::pgFog);
    EXPECT_EQ(editor->ComboFogType->currentIndex(), 1);
    // The reverse of the scaling above: 0.00123 times 100000 is 123.
    EXPECT_EQ(editor->BarFogDensity->value(), 123);
    EXPECT_FALSE(editor->GroupStartEnd->isEnabled());
}

TEST_F(DisplayEditorTest, SkyAndCloudPagesRoundTrip) {
    SkyClass& sky = *CurrentProject->sky;
    ShowPage(TFormDisplayEditor::pgSky);
    Type(editor->SpinStars, "2500");
    EXPECT_EQ(CurrentProject->numberOfStars, 2500);
    editor->AskColour = [](uint32_t& colour) {
        colour = 0x00FF8040;
        return true;
    };
    Click(editor->ButtonSkyColour);
    EXPECT_EQ(sky.colour, 0x00FF8040u);
    // The new sky colour must reach the view as well as the scene, since the view clears to its
    // own background colour.
    EXPECT_EQ(form->View()->BackgroundColour(), 0x00FF8040u);
    // Returning false is the same as cancelling the dialog, so the night colour keeps the 0 it has
    // in this scene.
    editor->AskColour = [](uint32_t&) { return false; };
    Click(editor->ButtonNightSkyColour);
    EXPECT_EQ(sky.nightColour, 0u);
    const bool smooth = sky.smoothSky;
    Click(editor->CheckSmoothSky);
    EXPECT_EQ(sky.smoothSky, !smooth);
    Refill(TFormDisplayEditor::pgSky);
    EXPECT_EQ(editor->SpinStars->value(), 2500);
    // The shipped set of box pictures is offered, the scene's own selected.
    ASSERT_NE(editor->ListSkyTexture->currentItem(), nullptr);
    EXPECT_EQ(editor->ListSkyTexture->currentItem()->text().toStdString(), sky.textureName);
    EXPECT_EQ(editor->ListSkyTexture->findItems("_Default_", Qt::MatchExactly).size(), 1);
    EXPECT_EQ(editor->CheckSmoothSky->isChecked(), !smooth);

    ShowPage(TFormDisplayEditor::pgClouds);
    // Held frames keep the rebuild marks that the next frame would use up.
    form->View()->SkipPainting = true;
    // Both marks are cleared first, so that finding them set below can only come from the typed
    // height.
    sky.changed = false;
    CurrentProject->skyNeedsUpdate = false;
    Type(editor->SpinCloudHeight[0], "1200");
    EXPECT_EQ(sky.height, 1200);
    EXPECT_TRUE(sky.changed);
    EXPECT_TRUE(CurrentProject->skyNeedsUpdate);
    form->View()->SkipPainting = false;
    Type(editor->SpinCloudPlusMinus[0], "30");
    EXPECT_EQ(sky.heightPlusOrMinus, 30);

    // On a 100 x 100 cell grid with density 4 the clouds are 1000 m apart: size and randomness give way.
    const int32_t gx = GridSizeX, gz = GridSizeZ;
    GridSizeX = GridSizeZ = 100;
    // With density 3 the clouds are 1250 m apart on this grid, so a size of 1500 with randomness
    // 500 already breaks the rule. That makes it visible whether a change applies the rule or
    // leaves the values alone.
    sky.density = 3;
    sky.size = 1500;
    sky.randomness = 500;
    Refill(TFormDisplayEditor::pgClouds);
    // A height change leaves size and randomness alone.
    editor->SpinCloudHeight[0]->setFocus();
    QTest::keyClick(editor->SpinCloudHeight[0], Qt::Key_Up);
    // One step of the height field is 10 m, from the 1200 typed earlier.
    EXPECT_EQ(sky.height, 1210);
    EXPECT_EQ(sky.size, 1500);
    EXPECT_EQ(sky.randomness, 500);
    Type(editor->SpinCloudDensity[0], "4");
    EXPECT_EQ(sky.density, 4);
    // Randomness is given up first, and as 1500 alone is still more than 1000 the size is cut as
    // well.
    EXPECT_EQ(sky.randomness, 0);
    EXPECT_EQ(sky.size, 1000);
    EXPECT_EQ(editor->SpinCloudSize[0]->value(), 1000);
    EXPECT_EQ(editor->SpinCloudRandomness[0]->value(), 0);
    GridSizeX = gx;
    GridSizeZ = gz;
    Refill(TFormDisplayEditor::pgClouds);
    EXPECT_EQ(editor->SpinCloudHeight[0]->value(), 1210);
    EXPECT_EQ(editor->SpinCloudDensity[0]->value(), 4);
}

TEST(CloudSizeRule, LowersRandomnessFirstThenSize) {
    struct Case {
        int32_t cells, density, size, randomness, wantSize, wantRandomness;
    };
    // The wanted values fit a spacing of cells * 50 / (density + 1) with the fraction dropped. For
    // 100 cells and density 4 that is 5000 / 5 = 1000: size 800 leaves 200 of the 500 randomness,
    // and 600 with 400 just fits. For 10 cells and density 20 it is 500 / 21, so 23.
    for (const Case& c : {Case{100, 4, 1500, 500, 1000, 0}, Case{100, 4, 800, 500, 800, 200},
                          Case{100, 4, 600, 400, 600, 400}, Case{200, 9, 900, 200, 900, 100},
                          Case{10, 20, 100, 0, 23, 0}}) {
        // Size and randomness are passed by reference and changed in place, so the constant case
        // is copied first.
        int32_t size = c.size, randomness = c.randomness;
        TFormDisplayEditor::ApplyCloudSizeRule(c.cells, c.density, size, randomness);
        EXPECT_EQ(size, c.wantSize) << c.cells << " " << c.density;
        EXPECT_EQ(randomness, c.wantRandomness) << c.cells << " " << c.density;
    }
}

TEST_F(DisplayEditorTest, WeatherPageRoundTrip) {
    ParticleSystemClass& weather = *CurrentProject->weather;
    ShowPage(TFormDisplayEditor::pgWeather);
    // Clicks whichever button is not selected, because clicking the selected one would change
    // nothing.
    Click(weather.snow ? editor->RadioRain : editor->RadioSnow);
    const bool snow = weather.snow;
    EXPECT_EQ(snow, editor->RadioSnow->isChecked());
    Type(editor->SpinFlakes, "2500");
    EXPECT_EQ(weather.GetFlakeCount(), 2500);
    // The particle count is twice the number of flakes entered, 5000 for 2500.
    EXPECT_EQ(weather.particleCount, 5000);
    Type(editor->SpinFlakeSize, "9");
    EXPECT_EQ(weather.flakeSize, 9);
    const bool wind = weather.windOn;
    Click(editor->CheckWind);
    EXPECT_EQ(weather.windOn, !wind);
    Type(editor->SpinWindSpeed, "40");
    EXPECT_EQ(weather.windSpeed, 40);
    Choose(editor->ComboWindDirection, 2);
    EXPECT_EQ(weather.windDirection, 2);
    EXPECT_EQ(editor->ComboWindDirection->currentText(), "East");
    // The particles were placed anew around the eye.
    const GLPointClass& eye = Camera().Eye;
    // Particles are counted from 1 up to and including particleCount. A step of 97 takes a sample
    // of 52 out of 5000, and only the two level directions are checked.
    for (int32_t i = 1; i <= weather.particleCount; i += 97) {
        EXPECT_LE(std::fabs(weather.particles[size_t(i)].x - eye.x), 501) << i;
        EXPECT_LE(std::fabs(weather.particles[size_t(i)].z - eye.z), 501) << i;
    }
    Refill(TFormDisplayEditor::pgWeather);
    EXPECT_EQ(editor->RadioSnow->isChecked(), snow);
    EXPECT_EQ(editor->SpinFlakes->value(), 2500);
    EXPECT_EQ(editor->SpinFlakeSize->value(), 9);
    EXPECT_EQ(editor->CheckWind->isChecked(), !wind);
    EXPECT_EQ(editor->SpinWindSpeed->value(), 40);
    EXPECT_EQ(editor->ComboWindDirection->currentIndex(), 2);
}

// Days since 30 December 1899 of a date and time.
double SceneDate(int y, int m, int d, int h, int min) {
    // The whole part counts days and the fraction is the time of day: 10 March 2024 at 23:00 is
    // 45361 + 1380 / 1440, about 45361.958.
    return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d))) + (h * 60 + min) / 1440.0;
}

TEST_F(DisplayEditorTest, SunPositionPageRoundTripAndClockWraps) {
    ProjectClass& project = *CurrentProject;
    // The settings this page shows are fixed first, so that the result does not depend on the
    // scene file or on today's date.
    project.positionSunAndMoon = false;
    project.useCurrentTime = false;
    project.changeOverTime = false;
    project.daylightSaving = 0;
    project.GMT = 9;
    project.dateTime = SceneDate(2024, 3, 10, 23, 0);
    ShowPage(TFormDisplayEditor::pgSunPosition);
    EXPECT_EQ(editor->SpinHour->value(), 23);
    EXPECT_EQ(editor->DatePicker->date(), QDate(2024, 3, 10));
    EXPECT_EQ(editor->ComboGMT->currentIndex(), 21);
    // While the sun and moon are not placed by date, the other controls of the page are locked;
    // the first click below releases them.
    EXPECT_FALSE(editor->CheckCurrentTime->isEnabled());
    EXPECT_FALSE(editor->ComboGMT->isEnabled());
    EXPECT_FALSE(editor->DatePicker->isEnabled());

    Click(editor->CheckDateTime);
    EXPECT_TRUE(project.positionSunAndMoon);
    EXPECT_TRUE(editor->CheckCurrentTime->isEnabled());
    EXPECT_TRUE(editor->CheckChangeWithTime->isEnabled());
    EXPECT_TRUE(editor->DatePicker->isEnabled());
    EXPECT_TRUE(editor->SpinHour->isEnabled());
    EXPECT_FALSE(editor->PanelSun->text().isEmpty());

    // 23 plus one hour is 0 of the next day.
    editor->SpinHour->setFocus();
    QTest::keyClick(editor->SpinHour, Qt::Key_Up);
    EXPECT_EQ(editor->SpinHour->value(), 0);
    EXPECT_EQ(editor->DatePicker->date(), QDate(2024, 3, 11));
    // The date is a floating-point count of days, so it is compared within 1e-9 of a day, less
    // than a thousandth of a second.
    EXPECT_NEAR(project.dateTime, SceneDate(2024, 3, 11, 0, 0), 1e-9);
    // 0:00 minus one minute is 23:59 of the day before.
    editor->SpinMinute->setFocus();
    QTest::keyClick(editor->SpinMinute, Qt::Key_Down);
    EXPECT_EQ(editor->SpinMinute->value(), 59);
    EXPECT_EQ(editor->SpinHour->value(), 23);
    EXPECT_EQ(editor->DatePicker->date(), QDate(2024, 3, 10));
    EXPECT_NEAR(project.dateTime, SceneDate(2024, 3, 10, 23, 59), 1e-9);
    QTest::keyClick(editor->SpinMinute, Qt::Key_Up);
    // The carry goes upwards through two fields: minute 59 becomes 0, hour 23 becomes 0, and the
    // date moves on to 11 March.
    EXPECT_NEAR(project.dateTime, SceneDate(2024, 3, 11, 0, 0), 1e-9);

    Choose(editor->ComboGMT, 12);
    EXPECT_EQ(project.GMT, 0);
    Click(editor->CheckDaylightSaving);
    EXPECT_EQ(project.daylightSaving, 1);
    Click(editor->CheckChangeWithTime);
    EXPECT_TRUE(project.changeOverTime);
    // The form's timer moves the sun along, so it must run just as long as the change over time is
    // on.
    EXPECT_TRUE(form->TimerSunAndMoon()->isActive());
    Click(editor->CheckChangeWithTime);
    EXPECT_FALSE(form->TimerSunAndMoon()->isActive());

    Click(editor->CheckCurrentTime);
    EXPECT_TRUE(project.useCurrentTime);
    EXPECT_FALSE(editor->DatePicker->isEnabled());
    const double today = double(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
    // Two minutes of slack are allowed, because the clock runs on between the click and this
    // check.
    EXPECT_NEAR(project.dateTime, today + QTime::currentTime().msecsSinceStartOfDay() / 86400000.0, 2.0 / 1440);
    Click(editor->CheckCurrentTime);
    EXPECT_FALSE(project.useCurrentTime);
    // Using the current time must not lose the scene's own date: it comes back as it was before
    // the click.
    EXPECT_NEAR(project.dateTime, SceneDate(2024, 3, 11, 0, 0), 1e-9);

    // Offset -5 plus 12 is index 7. Date, offset and time are set behind the window's back, so
    // only the refill can bring them into the fields.
    project.GMT = -5;
    project.dateTime = SceneDate(2023, 7, 1, 6, 45);
    Refill(TFormDisplayEditor::pgSunPosition);
    EXPECT_EQ(editor->ComboGMT->currentIndex(), 7);
    EXPECT_EQ(editor->SpinHour->value(), 6);
    EXPECT_EQ(editor->SpinMinute->value(), 45);
    EXPECT_EQ(editor->DatePicker->date(), QDate(2023, 7, 1));
    EXPECT_TRUE(editor->CheckDaylightSaving->isChecked());
    EXPECT_TRUE(editor->CheckDateTime->isChecked());
}

TEST_F(DisplayEditorTest, TerrainPageRoundTrip) {
    TerrainClass& terrain = *CurrentProject->terrain;
    ShowPage(TFormDisplayEditor::pgTerrain);
    Type(editor->SpinViewDistance, "4000");
    EXPECT_EQ(terrain.viewDistance, 4000);
    // The camera stops 50 short of the terrain's view distance: 3950 for 4000, and 2450 for the
    // default of 2500 further down.
    EXPECT_EQ(Camera().MaxViewDistance, 3950);
    Type(editor->SpinAlpha, "40");
    // The field is in percent, while the terrain keeps a fraction from 0 to 1.
    EXPECT_DOUBLE_EQ(terrain.alphaValue, 0.4);
    Refill(TFormDisplayEditor::pgTerrain);
    EXPECT_EQ(editor->SpinViewDistance->value(), 4000);
    EXPECT_EQ(editor->SpinAlpha->value(), 40);
    Click(editor->ButtonDefaultViewDistance);
    EXPECT_EQ(terrain.viewDistance, 2500);
    EXPECT_EQ(Camera().MaxViewDistance, 2450);
    EXPECT_EQ(editor->SpinViewDistance->value(), 2500);
    EXPECT_FALSE(editor->TreeRules->isEnabled());
    // A scene may come without texture rules, and the tree is then allowed to be empty.
    if (terrain.textureRules && terrain.textureRules->RuleCount() > 0) {
        EXPECT_GT(editor->TreeRules->topLevelItemCount(), 0);
    }
}

TEST_F(DisplayEditorTest, ShadowsPageRoundTrip) {
    // Only the settings are checked, not drawn shadows, so the test does not ask for shadow
    // support.
    ShadowClass& shadow = *form->Shadow();
    ShowPage(TFormDisplayEditor::pgShadows);
    Type(editor->SpinDistanceToSun, "3000");
    EXPECT_EQ(shadow.DistanceToSun, 3000);
    Type(editor->SpinDistanceAway, "700");
    EXPECT_EQ(shadow.DistanceAway, 700);
    Type(editor->SpinLightRadius, "650");
    EXPECT_EQ(shadow.LightRadius, 650);
    Choose(editor->ComboQuality, 2);
    // Quality is chosen by name but stored as a number of lights; the third entry stands for 25.
    // The refill below has to find the entry again from that number.
    EXPECT_EQ(shadow.LightCount, 25);
    Choose(editor->ComboMaxTextureSize, 1);
    EXPECT_EQ(shadow.MaxMapSize, 256);
    Type(editor->SpinDepthBias, "12");
    EXPECT_DOUBLE_EQ(shadow.GetDepthBias(), 12);
    const bool outside = shadow.LightOutside, always = shadow.AlwaysUpdate;
    Click(editor->CheckLightOutside);
    EXPECT_EQ(shadow.LightOutside, !outside);
    Click(editor->CheckAlwaysUpdate);
    EXPECT_EQ(shadow.AlwaysUpdate, !always);
    Refill(TFormDisplayEditor::pgShadows);
    EXPECT_EQ(editor->SpinDistanceToSun->value(), 3000);
    EXPECT_EQ(editor->ComboQuality->currentIndex(), 2);
    EXPECT_EQ(editor->ComboMaxTextureSize->currentIndex(), 1);
    EXPECT_EQ(editor->SpinDepthBias->value(), 12);
    EXPECT_EQ(editor->CheckAlwaysUpdate->isChecked(), !always);
    shadow.SetDepthBias(2.5);
    Refill(TFormDisplayEditor::pgShadows);
    // Filling the page must not write the field's value back to the scene, so a bias set directly
    // stays exactly 2.5.
    EXPECT_DOUBLE_EQ(shadow.GetDepthBias(), 2.5);

    // A light count the window does not offer is reported, and the window stays usable.
    std::vector<std::string> messages;
    // Collects the messages instead of showing them, so the test is not held up by a box waiting
    // for an answer.
    form->ShowMessage = [&](const std::string& text) { messages.push_back(text); };
    shadow.LightCount = 7;
    Refill(TFormDisplayEditor::pgShadows);
    // Shows that the problem is reported just once, and guards the access to the first message on
    // the next line.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("light count"), std::string::npos);
    // A fill that met an unknown value must still leave the fields connected, so a value typed
    // afterwards has to arrive in the scene.
    Type(editor->SpinDistanceToSun, "3050");
    EXPECT_EQ(shadow.DistanceToSun, 3050);
}

TEST_F(DisplayEditorTest, PerformancePageRoundTrip) {
    ProjectClass& project = *CurrentProject;
    project.performance = false;
    ShowPage(TFormDisplayEditor::pgPerformance);
    EXPECT_FALSE(editor->SpinVisibilityAngle->isEnabled());
    EXPECT_FALSE(editor->CheckOcclusion->isEnabled());
    Click(editor->CheckPerformance);
    EXPECT_TRUE(project.performance);
    EXPECT_TRUE(editor->SpinVisibilityAngle->isEnabled());
    Type(editor->SpinVisibilityAngle, "0.5");
    // The field is in degrees and the project keeps radians: 0.5 degrees is about 0.00873.
    EXPECT_NEAR(project.performanceValue, 0.5 * M_PI / 180, 1e-12);
    const bool queries = form->View()->HasARBOcclusionQuery;
    EXPECT_EQ(editor->CheckOcclusion->isEnabled(), queries);
    if (queries) {
        // Set to false and refilled so that the click below is sure to switch occlusion testing
        // on, whatever the scene had.
        project.occlusionTesting = false;
        Refill(TFormDisplayEditor::pgPerformance);
        EXPECT_FALSE(editor->SpinMinModelSize->isEnabled());
        Click(editor->CheckOcclusion);
        EXPECT_TRUE(project.occlusionTesting);
        EXPECT_TRUE(editor->SpinMinModelSize->isEnabled());
        Type(editor->SpinMinModelSize, "910");
        EXPECT_EQ(project.occlusionMinModelSize, 910);
    }
    Refill(TFormDisplayEditor::pgPerformance);
    EXPECT_NEAR(editor->SpinVisibilityAngle->value(), 0.5, 1e-9);
    EXPECT_TRUE(editor->CheckPerformance->isChecked());
    // Showing the page does not round the scene's angle to what the field shows.
    project.performanceValue = 0.123 * M_PI / 180;
    Refill(TFormDisplayEditor::pgPerformance);
    // The field shows two decimals, so 0.123 appears as 0.12. If filling it counted as an edit,
    // 0.12 would be written back and the next check would fail.
    EXPECT_NEAR(editor->SpinVisibilityAngle->value(), 0.12, 1e-9);
    EXPECT_DOUBLE_EQ(project.performanceValue, 0.123 * M_PI / 180);
}

TEST_F(DisplayEditorTest, TexturePageRoundTrip) {
    TZvOpenGL& view = *form->View();
    ShowPage(TFormDisplayEditor::pgTexture);
    Choose(editor->ComboMagFilter, 0);
    EXPECT_EQ(view.MagFilter, ffNearest);
    Choose(editor->ComboMinFilter, 5);
    EXPECT_EQ(view.MinFilter, MinFilterType(5));
    // The tree and sign filters are global variables, not settings of the view like the two before
    // them.
    Choose(editor->ComboTreeMinFilter, 2);
    EXPECT_EQ(TreeMinFilter, MinFilterType(2));
    Choose(editor->ComboSignMagFilter, 0);
    EXPECT_EQ(SignMagFilter, ffNearest);
    EXPECT_EQ(editor->ComboMinFilter->itemText(4), "Nearest Mipmap Linear *");
    // Antialiasing is offered only where the view has multisampling.
    EXPECT_EQ(editor->CheckAntialiasing->isEnabled(), view.HasMultisample);
    if (view.HasAnisotropicFiltering) {
        const bool before = view.AnisotropicFiltering();
        Click(editor->CheckAnisotropic);
        EXPECT_NE(view.AnisotropicFiltering(), before);
        EXPECT_EQ(editor->LastNotice,
                  "Anisotropic Filtering Change Will Take Effect The Next Time Kavro Road Is Run.");
    }
    Refill(TFormDisplayEditor::pgTexture);
    EXPECT_EQ(editor->ComboMagFilter->currentIndex(), 0);
    EXPECT_EQ(editor->ComboMinFilter->currentIndex(), 5);
    EXPECT_EQ(editor->ComboTreeMinFilter->currentIndex(), 2);
    EXPECT_EQ(editor->ComboSignMagFilter->currentIndex(), 0);
    // These two globals outlive the test and TearDown restores only the switches, so they are set
    // here to linear and nearest mipmap linear for the tests that follow.
    SignMagFilter = ffLinear;
    TreeMinFilter = fNearestMipmapLinear;
}

TEST_F(DisplayEditorTest, MiscellaneousPageRoundTrip) {
    TZvOpenGL& view = *form->View();
    ShowPage(TFormDisplayEditor::pgMiscellaneous);
    Type(editor->SpinFOV, "50");
    EXPECT_EQ(Camera().ViewAngle, 50);
    editor->TrackEyeLight->setFocus();
    // Home puts the slider at 0 and so gives a known start for the page steps, whatever brightness
    // the scene has.
    QTest::keyClick(editor->TrackEyeLight, Qt::Key_Home);
    EXPECT_FLOAT_EQ(view.Lights()->Light(0)->Diffuse.Red, 0);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(editor->TrackEyeLight, Qt::Key_PageUp);
    // A page step is 10, so three of them make 30, and the light gets a hundredth of that, 0.3, in
    // its diffuse and specular colour.
    EXPECT_EQ(editor->TrackEyeLight->value(), 30);
    EXPECT_FLOAT_EQ(view.Lights()->Light(0)->Diffuse.Blue, 0.3f);
    EXPECT_FLOAT_EQ(view.Lights()->Light(0)->Specular.Green, 0.3f);
    // Takes the place of the font dialog; true accepts the name it wrote.
    editor->AskFont = [](std::string& face) {
        face = "DejaVu Sans";
        return true;
    };
    Click(editor->ButtonChangeFont);
    EXPECT_EQ(form->FontName, "DejaVu Sans");
    EXPECT_EQ(editor->EditFont->text(), "DejaVu Sans");
    Refill(TFormDisplayEditor::pgMiscellaneous);
    EXPECT_EQ(editor->SpinFOV->value(), 50);
    EXPECT_EQ(editor->TrackEyeLight->value(), 30);
    view.Lights()->Light(0)->Diffuse.Red = 0.9f;
    Refill(TFormDisplayEditor::pgMiscellaneous);
    // Only red was raised to 0.9 while blue was left at 0.3, so a slider at 90 shows that the page
    // reads the red part of the diffuse colour.
    EXPECT_EQ(editor->TrackEyeLight->value(), 90);
}

TEST_F(DisplayEditorTest, ClosingCallsBackAndTheProjectsSunTextsReachThePanels) {
    bool closed = false;
    editor->OnClose = [&] { closed = true; };
    // The Sun Position page has not been opened in this test, so the texts must come from the
    // project's update and not from filling the page.
    CurrentProject->UpdateSunAndMoon();
    EXPECT_FALSE(editor->PanelSun->text().isEmpty());
    EXPECT_FALSE(editor->PanelMoon->text().isEmpty());
    QTest::mouseClick(editor->ButtonClose, Qt::LeftButton);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(editor->isVisible());
}

} // namespace display_test
