// The services the control offers plug-ins, and the form's plug-in hooks.
#include "tests/overlays/OverlayTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/settings/Environment.h"
#include "platform/Bitmap.h"
#include "platform/IniSettings.h"
#include "project/FrameClock.h"

using namespace overlay_test;

namespace {

// With no plug-in loaded, every lookup answers false, whether or not QueryPluginByTag also asks
// for the tool state. The service and the form must agree that no privileged tool is on.
TEST_F(OverlayTest, WithoutPluginsNothingIsFoundOrPrivileged) {
    TZvApplicationServices& s = Services();
    EXPECT_EQ(s.Form, form.get());
    void* found = reinterpret_cast<void*>(1);
    EXPECT_FALSE(s.FindPluginInterface(IZvViewEvents::IID, &found));
    EXPECT_FALSE(s.QueryPluginByTag(7, false));
    EXPECT_FALSE(s.QueryPluginByTag(7, true));
    EXPECT_FALSE(s.IsPrivilegedToolOn());
    EXPECT_FALSE(form->IsPrivilegedToolOn());
    // A frame and a pick with no plug-in to tell.
    form->PaintView();
    form->OpenGLSelect({}, 0);
    // Painting leaves no bitmap behind unless a plug-in asks for the frame.
    EXPECT_EQ(form->FrameBitmap(), nullptr);
}

// A handler is identified by its code and object pointers together. Adding returns its index in
// the list of its kind, or the index it already has when added again. Kind 16 is still accepted;
// 17 is refused with -1.
TEST_F(OverlayTest, EventHandlersAreKeptOncePerMethodAndObjectInOrder) {
    TZvApplicationServices& s = Services();
    int a = 0, b = 0, c = 0, code = 0, other = 0;
    // The ints only lend their addresses as code and object pointers, so these handlers can be
    // compared but must never be called.
    const TMethod first{&code, &a}, second{&other, &b}, third{&code, &c};
    EXPECT_EQ(s.AddEventHandler(3, first), 0);
    EXPECT_EQ(s.AddEventHandler(3, first), 0);
    EXPECT_EQ(s.EventHandlers[3].size(), 1u);
    // The same code for another object is another handler.
    EXPECT_EQ(s.AddEventHandler(3, TMethod{&code, &b}), 1);
    EXPECT_EQ(s.AddEventHandler(3, second), 2);
    EXPECT_EQ(s.AddEventHandler(16, third), 0);
    EXPECT_EQ(s.AddEventHandler(17, third), -1);

    // The list handed out is the kind's own: later changes show in it.
    TMethodArray* list = nullptr;
    s.GetEventHandlers(3, list);
    ASSERT_EQ(list, &s.EventHandlers[3]);
    // Removing the middle entry closes the gap and keeps the order of the others.
    s.RemoveEventHandler(3, TMethod{&code, &b});
    EXPECT_EQ(*list, (TMethodArray{first, second}));
    // third was added under kind 16 only. It shares its code with first, but the object differs,
    // so nothing may be removed here.
    s.RemoveEventHandler(3, third);
    EXPECT_EQ(*list, (TMethodArray{first, second}));
    s.RemoveEventHandler(17, first);
    // list still points at the handlers of kind 3, so the null afterwards proves that a refused
    // kind clears the pointer and does not leave the old one.
    s.GetEventHandlers(17, list);
    EXPECT_EQ(list, nullptr);
    EXPECT_TRUE(s.EventHandlers[0].empty());
}

TEST_F(OverlayTest, FixedFrameRateSetsTheViewsTickTime) {
    TZvApplicationServices& s = Services();
    s.SetFixedFrameRate(25);
    EXPECT_EQ(s.GetFixedFrameRate(), 25);
    EXPECT_EQ(form->Clock().FixedFrameRate.load(), 25);
    // The rate is in frames a second and the tick time in milliseconds: 1000 / 25 = 40. A rate of
    // 0 gives a time of 0, meaning no fixed step.
    EXPECT_DOUBLE_EQ(form->View()->FixedFrameTime, 40);
    s.SetFixedFrameRate(0);
    EXPECT_EQ(s.GetFixedFrameRate(), 0);
    EXPECT_DOUBLE_EQ(form->View()->FixedFrameTime, 0);
    // A rate below zero from a plug-in would run the frame clock backwards: it measures real time instead.
    s.SetFixedFrameRate(25);
    // The rate is 25 just before, so reading 0 afterwards shows that the negative rate was turned
    // into 0 and not merely ignored.
    s.SetFixedFrameRate(-25);
    EXPECT_EQ(s.GetFixedFrameRate(), 0);
    EXPECT_DOUBLE_EQ(form->View()->FixedFrameTime, 0);
    int64_t stamp = form->Clock().Now();
    EXPECT_GE(form->Clock().TakeElapsed(stamp), 0);
}

TEST_F(OverlayTest, LanguageIsTwoToFourOrElseOne) {
    TZvApplicationServices& s = Services();
    // The language lives outside the fixture, so the value found is put back at the end for later
    // tests. The loop uses EXPECT, which lets a failing case still reach that line.
    const int32_t saved = Environment().Language;
    const struct {
        int32_t language;
        uint8_t want;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 1}, {9, 1}, {-2, 1}};
    // Anything outside 2 to 4 falls back to 1 on both sides of the range. A plain narrowing to
    // uint8_t would turn -2 into 254.
    for (const auto& c : cases) {
        Environment().Language = c.language;
        EXPECT_EQ(s.GetLanguage(), c.want) << c.language;
    }
    Environment().Language = saved;
}

TEST_F(OverlayTest, CaptionFoldersProjectAndQuietDialogs) {
    TZvApplicationServices& s = Services();
    s.SetCaption("Plug-in caption");
    std::string text;
    s.GetCaption(text);
    EXPECT_EQ(text, "Plug-in caption");
    s.GetExePath(text);
    // back() on an empty string is undefined, so the test must stop here if there is no path.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '/');
    const std::string exe = text;
    s.GetAviFolder(text);
    // The program folder already ends in a slash, so the subfolder name follows it directly.
    EXPECT_EQ(text, exe + "AVI");
    IZvProject* project = nullptr;
    s.GetProject(project);
    EXPECT_EQ(project, static_cast<IZvProject*>(CurrentProject));
    EXPECT_DOUBLE_EQ(s.GetTerrainPlanDepth(), TerrainPlanDepth);
    // The answer is the preset one; a dialog that waited for a user would hang the run.
    EXPECT_EQ(s.MessageDlg("Really?", 3, 3, 0), QuietDialogAnswer);
    EXPECT_EQ(s.GetMainMenu(), form->MainMenu());
    EXPECT_EQ(s.GetOptionsMenu(), form->MenuOptions());
    EXPECT_EQ(s.GetToolsMenu(), form->MenuTools());
    EXPECT_EQ(s.GetToolsMenu()->title(), "&Tools");
    EXPECT_EQ(s.Reserved26(5), 0);
}

TEST_F(OverlayTest, OpeningToolsShowsMemoryWatchOnly) {
    QMenu* tools = form->ToolsMenu();
    // Matches the full caption, ampersand and dots included, and gives null when no action has it.
    auto item = [&](const char* caption) -> QAction* {
        for (QAction* a : tools->actions())
            if (a->text() == caption) return a;
        return nullptr;
    };
    // The action must exist first, so that its being invisible later means hidden and not missing.
    ASSERT_NE(item("Test"), nullptr);
    // Shown beforehand, so that finding it hidden afterwards is the work of MenuToolsClick.
    item("&View Textures...")->setVisible(true);
    form->MenuToolsClick();
    EXPECT_TRUE(item("Memory Watch...")->isVisible());
    EXPECT_FALSE(item("&View Textures...")->isVisible());
    // Without a testing folder beside the program and a privileged tool, no "Test".
    EXPECT_FALSE(item("Test")->isVisible());
}

TEST_F(OverlayTest, ALoadedPluginHearsOfFramesAndPicksAndTakesFramesWhenItAsks) {
    LoadTestPlugin();
    // These references reach into the module's own variables. Nothing here relies on them starting
    // at zero, so the checks compare with the values read before the first frame.
    int& frames = Symbol<int>("upfTestFrames");
    int& selections = Symbol<int>("upfTestSelections");
    int& taken = Symbol<int>("upfTestFramesTaken");
    TBitmap*& lastFrame = Symbol<TBitmap*>("upfTestLastFrame");
    int& wants = Symbol<int>("upfTestWantsFrame");
    const int framesBefore = frames, selectionsBefore = selections, takenBefore = taken;

    form->PaintView();
    EXPECT_EQ(frames, framesBefore + 1);
    EXPECT_EQ(taken, takenBefore) << "a plug-in that does not ask gets no frame";
    EXPECT_EQ(form->FrameBitmap(), nullptr);

    wants = 1;
    form->PaintView();
    // Cleared before the checks, because a failing ASSERT leaves the test at once and would leave
    // the request switched on in the module.
    wants = 0;
    EXPECT_EQ(frames, framesBefore + 2);
    EXPECT_EQ(taken, takenBefore + 1);
    ASSERT_NE(form->FrameBitmap(), nullptr);
    // The plug-in is handed the form's own bitmap, not a copy, and its size is the view's size in
    // pixels.
    EXPECT_EQ(lastFrame, form->FrameBitmap());
    EXPECT_EQ(form->FrameBitmap()->Width(), form->View()->PixelWidth());
    EXPECT_EQ(form->FrameBitmap()->Height(), form->View()->PixelHeight());

    // Every pick is told, also one that selects nothing.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(selections, selectionsBefore + 1);
    form->OpenGLSelect({}, 0);
    EXPECT_EQ(selections, selectionsBefore + 2);

    void* found = nullptr;
    EXPECT_TRUE(Services().FindPluginInterface(IZvFrameCapture::IID, &found));
    EXPECT_NE(found, nullptr);
}

TEST_F(OverlayTest, TagsAreLookedUpAndAskedForTheToolState) {
    LoadTestPlugin();
    int& toolOn = Symbol<int>("upfTestToolOn");
    int& tag = Symbol<int>("upfTestTag");
    TZvApplicationServices& s = Services();
    // With false the tag alone decides; with true the plug-in's tool must be on as well.
    EXPECT_TRUE(s.QueryPluginByTag(tag, false));
    EXPECT_FALSE(s.QueryPluginByTag(tag + 1, false));
    toolOn = 0;
    EXPECT_FALSE(s.QueryPluginByTag(tag, true));
    toolOn = 1;
    EXPECT_TRUE(s.QueryPluginByTag(tag, true));
    toolOn = 0;
}

TEST_F(OverlayTest, APluginIsPrivilegedOnlyWithTheConfiguredIdentityAndItsToolOn) {
    LoadTestPlugin();
    int& toolOn = Symbol<int>("upfTestToolOn");
    toolOn = 1;
    EXPECT_EQ(TActiveFormX::PrivilegedIdentity(), "");
    EXPECT_FALSE(form->IsPrivilegedToolOn()) << "no identity is privileged unless configured";

    platform::TIniSettings settings;
    // The identity must match exactly: another case or a trailing space is enough to refuse it. A
    // match still needs the tool to be on.
    const struct {
        const char* identity;
        int toolOn;
        bool want;
    } cases[] = {{"kavro.test.plugin", 1, true},
                 {"kavro.test.plugin", 0, false},
                 {"KAVRO.TEST.PLUGIN", 1, false},
                 {"kavro.test.plugin ", 1, false}};
    for (const auto& c : cases) {
        // The setting takes effect on the next query, without loading the plug-in again.
        settings.WriteString("Plugins", "PrivilegedIdentity", c.identity);
        toolOn = c.toolOn;
        EXPECT_EQ(form->IsPrivilegedToolOn(), c.want) << c.identity << " " << c.toolOn;
        EXPECT_EQ(Services().IsPrivilegedToolOn(), c.want);
    }
    toolOn = 0;
}

TEST_F(OverlayTest, CommandsOfALoadedPluginReachTheToolsMenu) {
    LoadTestPlugin();
    using AddCommand = void (*)(const char*);
    // Symbol<T> casts to an object pointer, so the address of a function is fetched and cast by
    // hand.
    auto add = reinterpret_cast<AddCommand>(platform::TModule::Symbol(module, "upfTestAddCommand"));
    ASSERT_NE(add, nullptr);
    int& clicks = Symbol<int>("upfTestCommandClicks");
    const int before = clicks;
    add("Alpha");
    add("Beta");
    const QList<QAction*> items = form->ToolsMenu()->actions();
    ASSERT_GE(items.size(), 2);
    // Each new command goes to the top of the menu, so Beta, added last, comes before Alpha.
    EXPECT_EQ(items[0]->text(), "Beta");
    EXPECT_EQ(items[1]->text(), "Alpha");
    EXPECT_EQ(items[0]->objectName(), "CommandBeta");
    EXPECT_EQ(items[0]->toolTip(), "Beta hint");
    items[0]->trigger();
    EXPECT_EQ(clicks, before + 1);
    // The menu of plug-in commands is not offered in the menu bar.
    EXPECT_FALSE(form->MenuTools()->menuAction()->isVisible());
}

TEST_F(OverlayTest, ClosingTheFormUnloadsThePluginPackages) {
    LoadTestPlugin();
    // Our own hold keeps the module and its counter after the form lets go.
    const std::string file = env.Root() + "/Test.bpl";
    void* held = platform::TModule::Load(file);
    // This pointer leads into the module's memory and may be read only while held keeps the module
    // loaded, which is why Unload comes last.
    const int* unregistrations =
        static_cast<const int*>(platform::TModule::Symbol(held, "upfTestUnRegisterCalls"));
    ASSERT_NE(unregistrations, nullptr);
    const int before = *unregistrations;
    // Destroying the form must unregister the plug-in exactly once. The fixture's form pointer is
    // null from here on.
    form.reset();
    EXPECT_EQ(*unregistrations, before + 1);
    platform::TModule::Unload(held);
}

} // namespace
