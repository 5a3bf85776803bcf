// The script list editor and the script message editor over the form's open scene.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "control/ActiveFormX.h"
#include "control/FormMessageEditor.h"
#include "control/FormScriptListEditor.h"
#include "control/ScriptEditorPlugin.h"
#include "foundation/plugins/PluginManager.h"
#include "models/instances/ModelInstance.h"
#include "platform/Canvas.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "tests/input/InputTestSupport.h"
#include "tests/support/FakeInterfaces.h"

namespace {

// A script-editor plug-in whose answer and edit the test chooses.
class FakeScriptEditor final : public IupfPlugin, public IZvScriptEditorPlugin {
public:
    // Each interface is a separate base with its own address, so the cast has to name the one
    // asked for. An unknown id stores null and returns E_NOINTERFACE. No reference is added for
    // the caller.
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        void* found = nullptr;
        if (iid == IupfPlugin::IID) found = static_cast<IupfPlugin*>(this);
        if (iid == IZvScriptEditorPlugin::IID) found = static_cast<IZvScriptEditorPlugin*>(this);
        if (obj) *obj = found;
        return found ? S_OK : E_NOINTERFACE;
    }
    TEST_NO_REFERENCE_COUNT
    void GetIdentity(std::string& identity) override { identity = "kavro.test.scripteditor"; }
    std::string GetName() override { return "Script editor"; }
    // The edit is applied whatever the answer is, so a test can change the script, decline, and
    // check that the change is lost.
    int32_t EditScript(ScriptClass*& script) override {
        ++calls;
        seen = script;
        if (edit) edit(*script);
        return answer;
    }
    // 1 accepts the edit and 0 declines it.
    int32_t answer = 1;
    int calls = 0;
    // Not owned, and possibly freed once the list has dealt with the answer, so the tests only
    // compare the address.
    ScriptClass* seen = nullptr;
    std::function<void(ScriptClass&)> edit;
};

// Gives the tests the form's own script list editor, a separately owned message editor and a
// plug-in that takes part only after RegisterEditor. Scripts and messages go straight into the
// current project, and a dialog picks them up when it is shown, so they must be added before
// List() or Messages().
class ScriptEditorsTest : public input_test::InputTest {
protected:
    void TearDown() override {
        // The plug-in is a member of the fixture, so the form's plug-in manager has to forget it
        // while both still exist. The form may be absent when SetUp did not finish.
        if (registered && form) form->PluginManager()->AppServices()->UnRegisterPlugin(static_cast<IupfPlugin*>(&plugin));
        messages.reset();
        input_test::InputTest::TearDown();
    }
    // The project's list takes the script. Zero actions makes a script that can be listed and
    // selected but not run.
    ScriptClass* AddScript(const std::string& name, int actions) {
        auto* script = new ScriptClass(CurrentProject);
        script->SetName(name);
        for (int i = 0; i < actions; ++i) {
            ScriptRecord r;
            r.time = 100 + i;
            script->AddAction(r);
        }
        CurrentProject->scriptList.push_back(script);
        return script;
    }
    // Call this before List(), because the list editor looks for a plug-in when it is shown.
    void RegisterEditor() {
        form->PluginManager()->AppServices()->RegisterPlugin(static_cast<IupfPlugin*>(&plugin));
        registered = true;
    }
    // Shows the form's own editor, the same object on every call, and waits for the window so that
    // simulated clicks reach it. The failure is only noted, as a function that returns a reference
    // cannot use ASSERT.
    TFormScriptListEditor& List() {
        TFormScriptListEditor* list = form->FormScriptListEditor();
        list->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list));
        return *list;
    }
    std::vector<std::string> ScriptNames() const {
        std::vector<std::string> names;
        // Scripts are numbered from 1 and slot 0 of the list is no script, so two scripts sit at
        // indices 1 and 2.
        for (int32_t i = 1; i <= CurrentProject->GetScriptCount(); ++i)
            names.push_back(static_cast<ScriptClass*>(CurrentProject->scriptList[size_t(i)])->GetName());
        return names;
    }
    static ScriptMessageType Message(const std::string& name) {
        ScriptMessageType m;
        m.name = name;
        m.width = 100;
        m.height = 50;
        m.colour = 0x00FF00;
        m.fontName = "Sans";
        m.fontSize = 10;
        // Lines count from 1. Carrying the name in the text lets a test see when one message's
        // fields were written into another.
        m.lines[1] = name + " says";
        // Position 2 is the bottom left corner, 1 the top right.
        m.position = 2;
        return m;
    }
    // The editor is created once and reused, so a reference from an earlier call stays valid after
    // a later one. OKAllowed is set before show(), since the showing decides whether "OK" is
    // enabled.
    TFormMessageEditor& Messages(bool okAllowed) {
        if (!messages) messages = std::make_unique<TFormMessageEditor>(nullptr);
        messages->OKAllowed = okAllowed;
        messages->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(messages.get()));
        return *messages;
    }

    std::unique_ptr<TFormMessageEditor> messages;
    FakeScriptEditor plugin;
    bool registered = false;
};

TEST_F(ScriptEditorsTest, WithoutAnEditorPluginTheListOnlyRunsScripts) {
    AddScript("Tour", 2);
    AddScript("Empty", 0);
    TFormScriptListEditor& list = List();
    EXPECT_FALSE(list.EditorPlugin);
    EXPECT_TRUE(list.isModal());
    ASSERT_EQ(list.ListBox->count(), 2);
    EXPECT_EQ(list.ListBox->item(0)->text().toStdString(), "Tour");
    // The first script is selected on showing.
    EXPECT_EQ(list.SelectedIndex, 0);
    EXPECT_FALSE(list.ButtonNew->isEnabled());
    EXPECT_FALSE(list.ButtonEdit->isEnabled());
    // "Delete" is enabled because a script is selected, but without the plug-in it is hidden along
    // with the other editing buttons.
    EXPECT_TRUE(list.ButtonDelete->isEnabled());
    EXPECT_TRUE(list.ButtonRun->isEnabled());
    for (QPushButton* hidden : {list.ButtonNew, list.ButtonEdit, list.ButtonDelete, list.ButtonMessages})
        EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(list.ButtonHelp->isEnabled());

    // A double-click without the plug-in changes nothing.
    const QRect r = list.ListBox->visualItemRect(list.ListBox->item(1));
    QTest::mouseClick(list.ListBox->viewport(), Qt::LeftButton, {}, r.center());
    // A real double-click arrives as a click followed by a double-click, so both are sent.
    QTest::mouseDClick(list.ListBox->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(list.SelectedIndex, 1);
    EXPECT_EQ(ScriptNames(), (std::vector<std::string>{"Tour", "Empty"}));
    // A script without actions cannot run.
    EXPECT_FALSE(list.ButtonRun->isEnabled());
    // Calling the handler goes round the disabled button and checks that the handler itself
    // refuses a script without actions.
    list.ButtonRunClick();
    EXPECT_TRUE(list.isVisible());
    EXPECT_EQ(form->ScriptEngine(), nullptr);
}

// The arrow keys move the selection as a click does: "Run" follows the script the highlight is on,
// and "Delete" removes the message the user moved to, leaving the others as they were.
TEST_F(ScriptEditorsTest, TheKeyboardSelectsInBothLists) {
    AddScript("Tour", 2);
    AddScript("Empty", 0);
    TFormScriptListEditor& list = List();
    ASSERT_TRUE(list.ButtonRun->isEnabled());
    list.ListBox->setFocus();
    QTest::keyClick(list.ListBox, Qt::Key_Down);
    EXPECT_EQ(list.SelectedIndex, 1);
    // Row 1 of the list is script 2, since the project counts from 1.
    EXPECT_EQ(list.SelectedScript, CurrentProject->scriptList[2]);
    EXPECT_FALSE(list.ButtonRun->isEnabled()) << "the highlighted script has no action";
    QTest::keyClick(list.ListBox, Qt::Key_Up);
    EXPECT_EQ(list.SelectedIndex, 0);
    EXPECT_TRUE(list.ButtonRun->isEnabled());
    list.reject();

    for (const char* name : {"One", "Two", "Three"})
        CurrentProject->AddScriptMessage(Message(name));
    TFormMessageEditor& editor = Messages(true);
    editor.ListBox->setFocus();
    QTest::keyClick(editor.ListBox, Qt::Key_Down);
    EXPECT_EQ(editor.EditName->text().toStdString(), "Two");
    // "Two" is on show when it is deleted. Its fields must not be written back into the message
    // that moves up to its place, which the text and position checks below would reveal.
    QTest::mouseClick(editor.ButtonDelete, Qt::LeftButton);
    ASSERT_EQ(editor.Messages.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const std::string name = i == 0 ? "One" : "Three";
        EXPECT_EQ(editor.Messages[i].name, name);
        EXPECT_EQ(editor.Messages[i].lines[1], name + " says") << "a message the user did not touch changed";
        EXPECT_EQ(editor.Messages[i].position, 2);
    }
    editor.ListBox->setFocus();
    // The delete left nothing selected, so the first key press lands on the top row and not on the
    // second.
    QTest::keyClick(editor.ListBox, Qt::Key_Down);
    EXPECT_EQ(editor.EditName->text().toStdString(), "One");
    QTest::keyClick(editor.ListBox, Qt::Key_End);
    EXPECT_EQ(editor.EditName->text().toStdString(), "Three");
    editor.reject();
}

// Opening the list finds the objects scripts name afresh: an orbit and a pointer reach their object, and
// plug-ins walk the scriptable objects. An object gone since is forgotten, not left dangling.
TEST_F(ScriptEditorsTest, OpeningTheListFindsTheObjectsScriptsName) {
    auto* statue = new ModelInstanceClass(CurrentProject);
    statue->ID = 7;
    statue->Scriptable = true;
    CurrentProject->ModelInstances.push_back(statue);
    ScriptClass* tour = AddScript("Tour", 0);
    // One action of each kind that names an object, both with the statue's ID of 7 as their
    // argument.
    for (uint8_t code : {uint8_t(_saOrbitInstance), uint8_t(_saPointToInstance)}) {
        ScriptRecord r;
        r.time = 1;
        r.action = code;
        r.intArg = 7;
        tour->AddAction(r);
    }
    TFormScriptListEditor& list = List();
    // The conversion to the interface gives the address the actions hold, which need not equal
    // that of the whole object.
    const IZvInstance* expected = statue;
    EXPECT_EQ(tour->Action(1).instance, expected);
    EXPECT_EQ(tour->Action(2).instance, expected);
    IZvInstance* next = nullptr;
    // Starting from null asks for the first scriptable object.
    CurrentProject->GetNextScriptableInstance(nullptr, next);
    EXPECT_EQ(next, expected);
    list.reject();

    // The statue leaves the project's list before it is deleted, so that the next search cannot
    // find it and the project does not free it again. The actions must not be followed until the
    // list has been shown once more.
    CurrentProject->ModelInstances.pop_back();
    delete statue;
    List();
    EXPECT_EQ(tour->Action(1).instance, nullptr);
    CurrentProject->GetNextScriptableInstance(nullptr, next);
    EXPECT_EQ(next, nullptr);
    list.reject();
}

TEST_F(ScriptEditorsTest, RunStartsTheSelectedScriptAndClosesTheList) {
    AddScript("Tour", 3);
    TFormScriptListEditor& list = List();
    list.CheckBoxRepeat->setChecked(false);
    QTest::mouseClick(list.ButtonRun, Qt::LeftButton);
    EXPECT_FALSE(list.isVisible());
    // The form has no engine until a script starts, so a non-null one shows that the run began.
    EXPECT_NE(form->ScriptEngine(), nullptr);
}

// After a delete the selection keeps its row if a script has moved into it, and otherwise goes up
// by one. Deleting C at row 2 selects B at row 1; deleting A at row 0 leaves row 0, now B;
// deleting B leaves -1 and a null script.
TEST_F(ScriptEditorsTest, DeleteFreesTheScriptAndMovesTheSelectionUpFromTheLast) {
    AddScript("A", 1);
    AddScript("B", 1);
    AddScript("C", 1);
    TFormScriptListEditor& list = List();
    list.ListBox->setCurrentRow(2);
    list.ListBoxClick();
    // The button is hidden without a plug-in, so the handler is called directly.
    list.ButtonDeleteClick();
    EXPECT_EQ(ScriptNames(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(list.SelectedIndex, 1);
    EXPECT_EQ(list.ListBox->currentRow(), 1);
    list.ListBox->setCurrentRow(0);
    list.ListBoxClick();
    list.ButtonDeleteClick();
    EXPECT_EQ(ScriptNames(), (std::vector<std::string>{"B"}));
    EXPECT_EQ(list.SelectedIndex, 0);
    list.ButtonDeleteClick();
    EXPECT_TRUE(ScriptNames().empty());
    EXPECT_EQ(list.SelectedIndex, -1);
    EXPECT_EQ(list.SelectedScript, nullptr);
    EXPECT_FALSE(list.ButtonDelete->isEnabled());
    EXPECT_FALSE(list.ButtonRun->isEnabled());
}

TEST_F(ScriptEditorsTest, AnEditorPluginMakesNewScriptsAndReplacesEditedOnes) {
    // This name is taken on purpose, so the first new script has to be called "Script 2".
    AddScript("Script 1", 1);
    RegisterEditor();
    TFormScriptListEditor& list = List();
    EXPECT_TRUE(list.EditorPlugin);
    EXPECT_TRUE(list.ButtonNew->isEnabled());
    EXPECT_TRUE(list.ButtonEdit->isEnabled());

    // "New" declined: nothing is added.
    plugin.answer = 0;
    list.ButtonNewClick();
    EXPECT_EQ(ScriptNames(), (std::vector<std::string>{"Script 1"}));
    // Accepted: the new script, named to be unique, is appended and selected.
    plugin.answer = 1;
    list.ButtonNewClick();
    ASSERT_EQ(ScriptNames(), (std::vector<std::string>{"Script 1", "Script 2"}));
    EXPECT_EQ(list.SelectedIndex, 1);
    // A new script is handed to the plug-in itself and then appended, whereas "Edit" below hands
    // over a copy.
    EXPECT_EQ(list.SelectedScript, plugin.seen);

    // "Edit" works on a copy: declined, the script stays as it was.
    ScriptClass* original = list.SelectedScript;
    plugin.edit = [](ScriptClass& s) { s.SetName("Renamed"); };
    plugin.answer = 0;
    list.ButtonEditClick();
    EXPECT_NE(plugin.seen, original);
    EXPECT_EQ(ScriptNames(), (std::vector<std::string>{"Script 1", "Script 2"}));
    EXPECT_EQ(list.SelectedScript, original);
    // Accepted (by a double-click): the copy takes the script's place.
    plugin.answer = 1;
    const QRect r = list.ListBox->visualItemRect(list.ListBox->item(1));
    // The click and the double-click together must open the editor exactly once.
    const int callsBefore = plugin.calls;
    QTest::mouseClick(list.ListBox->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list.ListBox->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(plugin.calls, callsBefore + 1);
    EXPECT_EQ(ScriptNames(), (std::vector<std::string>{"Script 1", "Renamed"}));
    // The accepted copy is now the project's script, and the pointer kept in original must no
    // longer be used.
    EXPECT_EQ(list.SelectedScript, plugin.seen);
    EXPECT_EQ(list.ListBox->item(1)->text().toStdString(), "Renamed");
}

TEST_F(ScriptEditorsTest, MessagesEndedWithCancelLeaveTheProjectsMessages) {
    CurrentProject->AddScriptMessage(Message("Hello"));
    RegisterEditor();
    TFormScriptListEditor& list = List();
    // ButtonMessagesClick runs the message editor modally and does not return until it is closed.
    // The work is therefore queued first and runs inside the editor's event loop.
    QTimer::singleShot(0, [&] {
        TFormMessageEditor* editor = list.MessageEditor();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(editor->ButtonOK->isEnabled());
        // The added message exists only in the editor's own list, so "Cancel" leaves the project's
        // count at 1.
        editor->ButtonAddClick();
        QTest::mouseClick(editor->ButtonCancel, Qt::LeftButton);
    });
    list.ButtonMessagesClick();
    ASSERT_EQ(CurrentProject->GetScriptMessageCount(), 1);
    ScriptMessageType m;
    CurrentProject->GetScriptMessage(1, m);
    EXPECT_EQ(m.name, "Hello");
    // Ended with OK, the edited messages stay.
    QTimer::singleShot(0, [&] {
        list.MessageEditor()->ButtonAddClick();
        QTest::mouseClick(list.MessageEditor()->ButtonOK, Qt::LeftButton);
    });
    list.ButtonMessagesClick();
    EXPECT_EQ(CurrentProject->GetScriptMessageCount(), 2);
    // Without the plug-in the message editor cannot store.
    form->PluginManager()->AppServices()->UnRegisterPlugin(static_cast<IupfPlugin*>(&plugin));
    // Keeps TearDown from unregistering the plug-in a second time.
    registered = false;
    // The list is still open, so its search for a plug-in has to be run again by hand.
    list.FormShow();
    QTimer::singleShot(0, [&] {
        EXPECT_FALSE(list.MessageEditor()->ButtonOK->isEnabled());
        // With "OK" disabled the editor must be ended this way, or the call below would never
        // return.
        list.MessageEditor()->reject();
    });
    list.ButtonMessagesClick();
}

TEST_F(ScriptEditorsTest, MessageEditorShowsTheProjectsMessagesAndStoresOnOK) {
    CurrentProject->AddScriptMessage(Message("One"));
    CurrentProject->AddScriptMessage(Message("Two"));
    TFormMessageEditor& editor = Messages(true);
    ASSERT_EQ(editor.ListBox->count(), 2);
    EXPECT_EQ(editor.Selected, 0);
    EXPECT_EQ(editor.EditName->text().toStdString(), "One");
    EXPECT_EQ(editor.SpinEditWidth->value(), 100);
    EXPECT_TRUE(editor.RadioBottomLeft->isChecked());
    EXPECT_EQ(editor.Memo->toPlainText().split('\n').first().toStdString(), "One says");

    // Twelve lines typed: ten are kept. The name typed renames the list item as the keys go up.
    editor.Memo->clear();
    QTest::mouseClick(editor.Memo->viewport(), Qt::LeftButton);
    for (int i = 1; i <= 12; ++i) {
        QTest::keyClicks(editor.Memo, QString("line %1").arg(i));
        // Return is pressed between lines only, so twelve lines take eleven presses and no empty
        // line follows.
        if (i < 12) QTest::keyClick(editor.Memo, Qt::Key_Return);
    }
    editor.EditName->clear();
    // Clearing the field sends no key events; the typed keys are what rename the list item.
    QTest::keyClicks(editor.EditName, "First");
    EXPECT_EQ(editor.ListBox->item(0)->text().toStdString(), "First");
    QTest::mouseClick(editor.RadioTopRight, Qt::LeftButton);
    editor.SpinEditHeight->setValue(60);
    // Stands in for the choice of a colour in the colour button.
    editor.ColorButtonColorChange(0x0000FF);
    QTest::mouseClick(editor.ButtonOK, Qt::LeftButton);
    EXPECT_FALSE(editor.isVisible());
    ASSERT_EQ(CurrentProject->GetScriptMessageCount(), 2);
    ScriptMessageType m;
    CurrentProject->GetScriptMessage(1, m);
    EXPECT_EQ(m.name, "First");
    EXPECT_EQ(m.position, 1);
    EXPECT_EQ(m.height, 60);
    EXPECT_EQ(m.colour, 0x0000FF);
    EXPECT_EQ(m.lines[1], "line 1");
    EXPECT_EQ(m.lines[10], "line 10");
    // The second message was never selected and must come through the store unchanged.
    CurrentProject->GetScriptMessage(2, m);
    EXPECT_EQ(m.name, "Two");
}

TEST_F(ScriptEditorsTest, BlankOrRepeatedNamesKeepTheMessageEditorOpen) {
    struct Case {
        std::vector<std::string> names;
        const char* message;
    };
    const Case cases[] = {{{"A", "  "}, "Script message names cannot be blank"},
                          {{"", "B"}, "Script message names cannot be blank"},
                          {{"A", "A"}, "Script message name is not unique"}};
    for (const Case& c : cases) {
        CurrentProject->ClearScriptMessages();
        // A single stored message makes any storing by a refused "OK" visible, as it would replace
        // this name or change the count.
        CurrentProject->AddScriptMessage(Message("Kept"));
        TFormMessageEditor& editor = Messages(true);
        // The stored names are what the list shows; the last is typed into the name edit.
        editor.Messages.clear();
        editor.ListBox->clear();
        for (const std::string& n : c.names) {
            editor.Messages.push_back(Message(n));
            editor.ListBox->addItem(QString::fromStdString(n));
        }
        // The fields must show the first message before "OK" is pressed, or they would still hold
        // what was there before the lists were replaced.
        editor.Selected = 0;
        editor.ShowSelected();
        // The first two cases expect the same text, so a message left from the one before could
        // pass for a new one.
        editor.LastMessage.clear();
        QTest::mouseClick(editor.ButtonOK, Qt::LeftButton);
        EXPECT_TRUE(editor.isVisible()) << c.message;
        EXPECT_EQ(editor.LastMessage, c.message);
        ScriptMessageType m;
        ASSERT_EQ(CurrentProject->GetScriptMessageCount(), 1);
        CurrentProject->GetScriptMessage(1, m);
        EXPECT_EQ(m.name, "Kept");
        editor.reject();
    }
}

TEST_F(ScriptEditorsTest, AddNamesTheFirstFreeNumberAndDeleteLeavesNoSelection) {
    CurrentProject->AddScriptMessage(Message("Message 1"));
    CurrentProject->AddScriptMessage(Message("Message 3"));
    TFormMessageEditor& editor = Messages(false);
    EXPECT_TRUE(editor.isModal());
    EXPECT_FALSE(editor.ButtonOK->isEnabled());
    // "Message 1" and "Message 3" are taken, so the gap at 2 is filled first and the next add goes
    // on to 4. Adding works even though "OK" is disabled.
    QTest::mouseClick(editor.ButtonAdd, Qt::LeftButton);
    ASSERT_EQ(editor.Messages.size(), 3u);
    // This refers into the vector, which the next add may reallocate, so it must not be used after
    // that click.
    const ScriptMessageType& added = editor.Messages[2];
    EXPECT_EQ(added.name, "Message 2");
    EXPECT_EQ(added.width, 309);
    EXPECT_EQ(added.height, 137);
    EXPECT_EQ(uint32_t(added.colour), clInfoBk);
    EXPECT_EQ(added.fontName, "MS Gothic");
    EXPECT_EQ(added.fontSize, 8);
    EXPECT_EQ(editor.Selected, 2);
    EXPECT_EQ(editor.EditName->text().toStdString(), "Message 2");
    QTest::mouseClick(editor.ButtonAdd, Qt::LeftButton);
    EXPECT_EQ(editor.Messages[3].name, "Message 4");

    // Removes "Message 4", the one just added. Although three messages remain, none is selected,
    // and the fields are emptied and disabled.
    QTest::mouseClick(editor.ButtonDelete, Qt::LeftButton);
    EXPECT_EQ(editor.Messages.size(), 3u);
    EXPECT_EQ(editor.Selected, -1);
    EXPECT_TRUE(editor.EditName->text().isEmpty());
    EXPECT_FALSE(editor.EditName->isEnabled());
    EXPECT_TRUE(editor.RadioTopLeft->isChecked());
    editor.reject();
    // A project without messages: nothing selected, the fields disabled; Add starts at "Message 1".
    CurrentProject->ClearScriptMessages();
    // The same editor object is shown again, so the reference above sees the new state.
    Messages(true);
    EXPECT_EQ(editor.Selected, -1);
    EXPECT_FALSE(editor.Memo->isEnabled());
    editor.ButtonAddClick();
    EXPECT_EQ(editor.Messages[0].name, "Message 1");
    EXPECT_EQ(editor.Selected, 0);
    EXPECT_TRUE(editor.Memo->isEnabled());
    editor.reject();
}

TEST_F(ScriptEditorsTest, AnAddedMessageShowsOnTheTooltipColourWhenAScriptShowsIt) {
    TFormMessageEditor& editor = Messages(true);
    editor.ButtonAddClick();
    QTest::mouseClick(editor.ButtonOK, Qt::LeftButton);
    ASSERT_EQ(CurrentProject->GetScriptMessageCount(), 1);
    // Messages are numbered from 1 while the memos on the form are numbered from 0.
    form->ShowScriptMessage(1);
    // A new message stores clInfoBk, which names a system colour and is no RGB value. Both the
    // memo on the form and the one in the editor have to resolve it before painting, here to the
    // pale yellow of tooltips.
    EXPECT_EQ(form->ScriptMemo(0)->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE1));
    EXPECT_EQ(editor.Memo->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xE1));
}

TEST_F(ScriptEditorsTest, ChangeFontStoresTheChosenFontInTheSelectedMessage) {
    CurrentProject->AddScriptMessage(Message("One"));
    TFormMessageEditor& editor = Messages(true);
    EXPECT_EQ(editor.EditFont->text().toStdString(), "Sans");
    // Takes the place of the font dialog: it changes the font it is given and returns true for a
    // choice, false for a cancel.
    editor.AskFont = [](TFont& font) {
        font.Name = "Serif";
        font.Size = 14;
        font.Style.Include(TFontStyle::fsBold);
        return true;
    };
    QTest::mouseClick(editor.ButtonChangeFont, Qt::LeftButton);
    EXPECT_EQ(editor.EditFont->text().toStdString(), "Serif");
    // The choice goes into the editor's own list at once, before "OK".
    EXPECT_EQ(editor.Messages[0].fontName, "Serif");
    EXPECT_EQ(editor.Messages[0].fontSize, 14);
    EXPECT_TRUE(editor.Messages[0].fontStyle.Contains(TFontStyle::fsBold));
    EXPECT_TRUE(editor.Memo->font().bold());
    // A cancelled font dialog changes nothing.
    editor.AskFont = [](TFont& font) {
        // The name is changed although the dialog is cancelled, so the test fails if the editor
        // takes over the font without looking at the result.
        font.Name = "Other";
        return false;
    };
    QTest::mouseClick(editor.ButtonChangeFont, Qt::LeftButton);
    EXPECT_EQ(editor.Messages[0].fontName, "Serif");
    editor.reject();
}

} // namespace
