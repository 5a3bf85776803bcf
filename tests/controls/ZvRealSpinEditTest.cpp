/*
 * Tests the numeric edit with its built-in up and down buttons, mostly by sending it mouse, key,
 * focus and clipboard events. A helper owns the buttons, the repeat timer and the rules for the
 * text, while the edit shows the text and reports changes through OnChange. Typing, pasting and
 * cutting update the value at once, even when the text breaks the rules and is marked invalid;
 * leaving the edit then turns the text into its full form. The last tests run the base button
 * helper on a plain QLineEdit through a small host.
 */
#include "ControlsTestUtil.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "view/controls/ZvRealSpinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <stdexcept>

using controls_test::SendFocusOut;
using controls_test::SendMouse;

namespace {

struct SpinEditFixture : ::testing::Test {
    TZvRealSpinEdit edit;
    // Counts OnChange calls. SetValue fires it too, so tests set this to 0 after their
    // preparation.
    int changes = 0;
    void SetUp() override {
        edit.resize(120, 24);
        edit.OnChange = [this](TZvRealSpinEdit*) { ++changes; };
    }
    // The rectangle is read from the helper at each call, so the point follows the button if the
    // edit is resized.
    QPoint UpCentre() { return edit.Helper().UpButton().ButtonRect().center(); }
    QPoint DownCentre() { return edit.Helper().DownButton().ButtonRect().center(); }
    std::string Text() { return edit.text().toStdString(); }
};

TEST_F(SpinEditFixture, UpButtonDisabledAtMaximumAndDownStepsOnRelease) {
    edit.SetMaxValue(12);
    // The value sits at its upper bound, which disables Up; the lower bound is 0 unless a test
    // sets another.
    edit.SetValue(12);
    EXPECT_EQ(Text(), "12");
    EXPECT_TRUE(edit.Helper().UpButton().Disabled());
    EXPECT_FALSE(edit.Helper().DownButton().Disabled());
    changes = 0;
    SendMouse(&edit, QEvent::MouseButtonPress, DownCentre());
    EXPECT_EQ(edit.Value(), 12.0f); // no step on the press
    EXPECT_TRUE(edit.MouseCaptured());
    SendMouse(&edit, QEvent::MouseButtonRelease, DownCentre());
    EXPECT_FALSE(edit.MouseCaptured());
    EXPECT_EQ(edit.Value(), 11.0f);
    EXPECT_EQ(Text(), "11");
    EXPECT_EQ(changes, 1);
    // Once the value has dropped to 11 there is room above it again, so Up comes back to life.
    EXPECT_FALSE(edit.Helper().UpButton().Disabled());
}

TEST_F(SpinEditFixture, HoldingRepeatsAfter500ThenEvery100AndStepsOnRelease) {
    edit.SetMaxValue(12);
    edit.SetValue(12);
    QTimer* timer = edit.Helper().Timer();
    SendMouse(&edit, QEvent::MouseButtonPress, DownCentre());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 500);
    // Calling the timer handler directly spares the test the real waiting time. The first tick
    // shortens the interval from 500 to 100 and already makes a step.
    edit.Helper().RepeatTimer();
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_EQ(edit.Value(), 11.0f);
    edit.Helper().RepeatTimer();
    EXPECT_EQ(edit.Value(), 10.0f);
    // Off the button the repeat pauses.
    SendMouse(&edit, QEvent::MouseMove, QPoint(2, 2));
    // The tick still arrives but makes no step while the pointer is elsewhere, and the timer keeps
    // running for its return.
    edit.Helper().RepeatTimer();
    EXPECT_EQ(edit.Value(), 10.0f);
    SendMouse(&edit, QEvent::MouseMove, DownCentre());
    SendMouse(&edit, QEvent::MouseButtonRelease, DownCentre());
    // The release adds its own step after the repeats: 12 went to 11 and 10 by ticks and to 9
    // here.
    EXPECT_EQ(edit.Value(), 9.0f);
    EXPECT_FALSE(timer->isActive());
}

TEST_F(SpinEditFixture, RepeatStopsWhenTheButtonReachesItsBound) {
    edit.SetMaxValue(12);
    edit.SetValue(1);
    SendMouse(&edit, QEvent::MouseButtonPress, DownCentre());
    edit.Helper().RepeatTimer();
    EXPECT_EQ(edit.Value(), 0.0f);
    EXPECT_TRUE(edit.Helper().DownButton().Disabled());
    // The step to 0 has disabled the button; it is the following tick that notices this and stops
    // the timer.
    edit.Helper().RepeatTimer();
    EXPECT_FALSE(edit.Helper().Timer()->isActive());
    EXPECT_EQ(edit.Value(), 0.0f);
}

TEST_F(SpinEditFixture, ReleaseOffTheButtonDoesNotStepButMovingBackDoes) {
    edit.SetMaxValue(12);
    edit.SetValue(5);
    SendMouse(&edit, QEvent::MouseButtonPress, UpCentre());
    SendMouse(&edit, QEvent::MouseMove, QPoint(2, 2));
    // Letting go away from the button cancels the press, so the value stays at 5.
    SendMouse(&edit, QEvent::MouseButtonRelease, QPoint(2, 2));
    EXPECT_EQ(edit.Value(), 5.0f);
    SendMouse(&edit, QEvent::MouseButtonPress, UpCentre());
    SendMouse(&edit, QEvent::MouseMove, QPoint(2, 2));
    // The press is still pending after leaving the button, so coming back before the release makes
    // it count.
    SendMouse(&edit, QEvent::MouseMove, UpCentre());
    SendMouse(&edit, QEvent::MouseButtonRelease, UpCentre());
    EXPECT_EQ(edit.Value(), 6.0f);
}

TEST_F(SpinEditFixture, DoubleClickOnTheButtonIsASecondPress) {
    edit.SetMaxValue(12);
    edit.SetValue(5);
    SendMouse(&edit, QEvent::MouseButtonPress, UpCentre());
    SendMouse(&edit, QEvent::MouseButtonRelease, UpCentre());
    // Qt sends the second press of a quick pair as a double click. Unless it is treated as a
    // press, fast clicking would lose a step: 5 has to reach 7, not 6.
    SendMouse(&edit, QEvent::MouseButtonDblClick, UpCentre());
    SendMouse(&edit, QEvent::MouseButtonRelease, UpCentre());
    EXPECT_EQ(edit.Value(), 7.0f);
}

TEST_F(SpinEditFixture, PressOnADisabledButtonIsSwallowed) {
    edit.SetMaxValue(12);
    edit.SetValue(12);
    // The caret starts at the far left, so a press that reached the edit would show by moving it
    // to the end of the text.
    edit.setCursorPosition(0);
    SendMouse(&edit, QEvent::MouseButtonPress, UpCentre());
    EXPECT_FALSE(edit.Helper().UpButton().Pressed());
    EXPECT_FALSE(edit.Helper().Timer()->isActive());
    EXPECT_EQ(edit.cursorPosition(), 0); // the edit never saw the press
    // A release with no accepted press before it must not make a step either.
    SendMouse(&edit, QEvent::MouseButtonRelease, UpCentre());
    EXPECT_EQ(edit.Value(), 12.0f);
}

// A spin edit below another edit in an active window.
struct SpinEditInForm : ::testing::Test {
    QWidget form;
    QLineEdit* other = nullptr;
    TZvRealSpinEdit* edit = nullptr;
    void SetUp() override {
        // The layout and both edits are children of form, which deletes them when the fixture
        // goes.
        auto* layout = new QVBoxLayout(&form);
        other = new QLineEdit(&form);
        edit = new TZvRealSpinEdit(&form);
        layout->addWidget(other);
        layout->addWidget(edit);
        form.show();
        form.activateWindow();
        // Focus is only given inside an active window. If activation fails here, the test body is
        // not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
};

TEST_F(SpinEditInForm, OnlyAPressThatIsNotSwallowedTakesTheFocus) {
    edit->SetMaxValue(12);
    edit->SetValue(12);
    other->setFocus();
    QPoint up = edit->Helper().UpButton().ButtonRect().center();
    QTest::mousePress(edit, Qt::LeftButton, {}, up); // disabled at the maximum
    EXPECT_TRUE(other->hasFocus());
    QTest::mouseRelease(edit, Qt::LeftButton, {}, up);
    QPoint down = edit->Helper().DownButton().ButtonRect().center();
    // Down is enabled at 12, so its press is acted on and brings the focus along.
    QTest::mousePress(edit, Qt::LeftButton, {}, down);
    EXPECT_TRUE(edit->hasFocus());
    QTest::mouseRelease(edit, Qt::LeftButton, {}, down);
    EXPECT_EQ(edit->Value(), 11.0f);
}

TEST_F(SpinEditInForm, ButtonsStayInsideTheFocusFrame) {
    edit->resize(120, 26);
    QRect client = ClientRectOf(edit);
    // The style has to draw a frame, or there would be nothing for the buttons to stay inside.
    ASSERT_NE(client, edit->rect());
    const QRect& up = edit->Helper().UpButton().ButtonRect();
    const QRect& down = edit->Helper().DownButton().ButtonRect();
    // QRect::bottom is the last row inside, hence the + 1. A client area from 2 to 23 gives 13: Up
    // takes rows 2 to 12 and Down rows 13 to 23.
    int mid = (client.top() + client.bottom() + 1) / 2;
    EXPECT_EQ(up, QRect(QPoint(client.right() + 1 - edit->ButtonWidth(), client.top()),
                        QPoint(client.right(), mid - 1)));
    EXPECT_EQ(down, QRect(QPoint(up.left(), mid), QPoint(client.right(), client.bottom())));
    // The frame shows whole on the right as on the left, focused or not.
    for (QWidget* focus : {static_cast<QWidget*>(other), static_cast<QWidget*>(edit)}) {
        focus->setFocus();
        // Each frame column on the right is compared with its mirror image on the left, over the
        // height of the buttons, where a button drawn too wide would cover it.
        QImage shot = edit->grab().toImage();
        int w = shot.width();
        // Antialiased corners differ by a shade between the sides.
        auto near = [](QRgb a, QRgb b) {
            return std::abs(qRed(a) - qRed(b)) <= 4 && std::abs(qGreen(a) - qGreen(b)) <= 4 &&
                   std::abs(qBlue(a) - qBlue(b)) <= 4;
        };
        for (int y = up.top(); y <= down.bottom(); ++y)
            for (int k = 0; k < client.left(); ++k)
                ASSERT_TRUE(near(shot.pixel(w - 1 - k, y), shot.pixel(k, y)))
                    << "x " << w - 1 - k << " y " << y;
    }
}

TEST_F(SpinEditFixture, ArrowKeysPressTheButtons) {
    edit.SetMaxValue(12);
    edit.SetValue(5);
    QTest::keyPress(&edit, Qt::Key_Up);
    QTest::keyRelease(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 6.0f);
    // Alt with an arrow steps in the same way as the arrow alone.
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(edit.Value(), 5.0f);
    // The helper translates key events only, so a mouse event type is a mistake of the caller and
    // trips the assertion.
    EXPECT_THROW(edit.Helper().KeyToButton(QEvent::MouseButtonPress, Qt::Key_Up), EAssertionFailed);
}

TEST_F(SpinEditFixture, HeldArrowStepsOnceOnReleaseAndOtherKeysRepeat) {
    edit.SetMaxValue(100000);
    edit.SetValue(5);
    // While a key is held, X repeats it as release and press pairs.
    auto send = [&](QEvent::Type type, int key, const QString& text, bool repeat) {
        QKeyEvent e(type, key, Qt::NoModifier, text, repeat);
        QApplication::sendEvent(&edit, &e);
    };
    auto hold = [&](int key, const QString& text = QString()) {
        send(QEvent::KeyPress, key, text, false);
        for (int i = 0; i < 3; ++i) {
            // This release carries the auto-repeat flag and must not count as letting go.
            // Otherwise the value would move during the hold and not once at its end.
            send(QEvent::KeyRelease, key, text, true);
            send(QEvent::KeyPress, key, text, true);
        }
    };
    auto release = [&](int key, const QString& text = QString()) {
        send(QEvent::KeyRelease, key, text, false);
    };
    hold(Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 5.0f) << "the repeats leave the button down";
    release(Qt::Key_Up);
    EXPECT_EQ(edit.Value(), 6.0f);
    hold(Qt::Key_Down);
    EXPECT_EQ(edit.Value(), 6.0f);
    release(Qt::Key_Down);
    EXPECT_EQ(edit.Value(), 5.0f);
    edit.setCursorPosition(1);
    hold(Qt::Key_7, "7");
    release(Qt::Key_7, "7");
    // One press and three repeats type four sevens behind the 5; the maximum of 100000 leaves room
    // for them.
    EXPECT_EQ(Text(), "57777");
    hold(Qt::Key_Left);
    release(Qt::Key_Left);
    // Four moves to the left take the caret from 5 to 1, so the repeats still work for keys that
    // do not belong to the buttons.
    EXPECT_EQ(edit.cursorPosition(), 1);
}

TEST_F(SpinEditFixture, ThirdDecimalBeforeATrailingZeroDropsIt) {
    edit.SetMaxValue(100);
    edit.SetDecimalPlaces(2);
    edit.SetTail(" m");
    edit.SetValue(0.2f);
    EXPECT_EQ(Text(), "0.20 m");
    // The caret stands between the 2 and the 0. Typing 5 would make 0.250, one decimal too many,
    // so the zero at the end gives way and the caret stops before the tail.
    edit.setCursorPosition(3);
    QTest::keyClick(&edit, '5');
    EXPECT_EQ(Text(), "0.25 m");
    EXPECT_EQ(edit.cursorPosition(), 4);
    EXPECT_FLOAT_EQ(edit.Value(), 0.25f);
}

TEST_F(SpinEditFixture, MinusAtStartDependsOnTheLowerBound) {
    edit.SetMaxValue(100);
    edit.SetValue(5);
    edit.setCursorPosition(0);
    // The beep counter is shared by all controls, so only the difference counts.
    int beeps = ControlBeepCount();
    QTest::keyClick(&edit, '-');
    EXPECT_EQ(ControlBeepCount(), beeps + 1);
    EXPECT_EQ(Text(), "5");
    // A lower bound below zero is enough to allow the sign. Whether the resulting number fits the
    // range is judged separately.
    edit.SetMinValue(-1);
    edit.setCursorPosition(0);
    QTest::keyClick(&edit, '-');
    EXPECT_EQ(Text(), "-5");
    EXPECT_EQ(edit.Value(), -1.0f); // clamped reading: the text breaks the range and shows red
    EXPECT_FALSE(edit.Helper().Valid());
}

TEST_F(SpinEditFixture, EmptiedTextStaysRedUntilTheEditIsLeft) {
    edit.SetMaxValue(100);
    edit.SetValue(42);
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(Text(), "");
    // An empty text is allowed while typing, as a new number may follow, but it counts as invalid
    // until then.
    EXPECT_FALSE(edit.Helper().Valid());
    edit.grab(); // paint once
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::red));
    SendFocusOut(&edit);
    EXPECT_EQ(Text(), "0");
    EXPECT_TRUE(edit.Helper().Valid());
    EXPECT_EQ(edit.Value(), 0.0f);
}

TEST_F(SpinEditFixture, LeavingWithCanonicalTextKeepsItAndTheCaret) {
    edit.SetMinValue(-10);
    edit.SetMaxValue(10);
    edit.SetValue(-5);
    changes = 0;
    // A caret in the middle and no selection show that leaving did not rewrite a text already in
    // its full form.
    edit.setCursorPosition(1);
    SendFocusOut(&edit);
    EXPECT_EQ(Text(), "-5");
    EXPECT_EQ(edit.Value(), -5.0f);
    EXPECT_FALSE(edit.hasSelectedText());
    EXPECT_EQ(changes, 0);
}

TEST_F(SpinEditFixture, LeavingWithOtherTextSelectsItsFullForm) {
    edit.SetMaxValue(100);
    edit.SetDecimalPlaces(1);
    edit.SetValue(4.5f);
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // A number cut off after its point is accepted as an intermediate state.
    EXPECT_EQ(Text(), "4.");
    SendFocusOut(&edit);
    EXPECT_EQ(Text(), "4.0");
    // Since the text had to be rewritten, all of it ends up selected.
    EXPECT_EQ(edit.selectedText().toStdString(), "4.0");
}

// Text that reached the edit past the typing rules, as an owner's setText does.
TEST_F(SpinEditFixture, LeavingBringsTheValueToTheText) {
    edit.SetMaxValue(100);
    edit.SetDecimalPlaces(2);
    edit.SetTail(" m");
    edit.SetValue(5);
    changes = 0;
    edit.setText("42.00 m");
    // QLineEdit::setText alone leaves the value behind; losing the focus is what makes the edit
    // read its text again, with a single OnChange.
    EXPECT_EQ(edit.Value(), 5.0f);
    SendFocusOut(&edit);
    EXPECT_EQ(Text(), "42.00 m");
    EXPECT_EQ(edit.Value(), 42.0f);
    EXPECT_EQ(changes, 1);
}

TEST_F(SpinEditFixture, ClipboardKeysFollowTheTypingRules) {
    // Each row starts from "5.00 m". Pasting "7" at caret 1 gives 57, while "-3" is refused with a
    // beep because the lower bound is 0. A selection of 0 to 4 covers only the number, so the tail
    // survives the paste. Cutting a selection that includes the tail copies all of it to the
    // clipboard but removes only the digits.
    struct Case {
        const char* clipboard;
        QKeySequence::StandardKey key;
        int selStart, selLength;
        const char* text;
        float value;
        int changes, beeps;
        const char* clipboardAfter;
    } cases[] = {
        {"42.00 m", QKeySequence::Paste, 0, 6, "42.00 m", 42, 1, 0, "42.00 m"},
        {"42.5", QKeySequence::Paste, 0, 4, "42.5 m", 42.5f, 1, 0, "42.5"},
        {"4x", QKeySequence::Paste, 0, 4, "5.00 m", 5, 0, 1, "4x"},
        {"-3", QKeySequence::Paste, 0, 0, "5.00 m", 5, 0, 1, "-3"},
        {"7", QKeySequence::Paste, 1, 0, "57.00 m", 57, 1, 0, "7"},
        {"", QKeySequence::Cut, 2, 2, "5. m", 5, 0, 0, "00"},
        {"", QKeySequence::Cut, 2, 4, "5. m", 5, 0, 0, "00 m"}, // the tail stays
        {"", QKeySequence::Cut, 0, 1, ".00 m", 0, 0, 0, "5"},   // breaks the rules: red, no OnChange
        {"", QKeySequence::Cut, 0, 0, "5.00 m", 5, 0, 0, ""},
    };
    for (const auto& c : cases) {
        edit.SetMaxValue(100);
        edit.SetDecimalPlaces(2);
        edit.SetTail(" m");
        edit.SetValue(5);
        ASSERT_EQ(Text(), "5.00 m");
        QGuiApplication::clipboard()->setText(c.clipboard);
        edit.setSelection(c.selStart, c.selLength);
        // An empty selection stands for a plain caret, which is placed explicitly.
        if (c.selLength == 0) edit.setCursorPosition(c.selStart);
        // Reset after the preparation above, which may itself have fired OnChange.
        changes = 0;
        int beeps = ControlBeepCount();
        QKeySequence seq(c.key);
        QTest::keySequence(&edit, seq);
        EXPECT_EQ(Text(), c.text) << c.clipboard << " " << seq.toString().toStdString();
        EXPECT_FLOAT_EQ(edit.Value(), c.value) << c.clipboard << " " << seq.toString().toStdString();
        EXPECT_EQ(changes, c.changes) << c.clipboard << " " << seq.toString().toStdString();
        EXPECT_EQ(ControlBeepCount() - beeps, c.beeps) << c.clipboard << " " << seq.toString().toStdString();
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), c.clipboardAfter);
    }
    // After a paste the buttons step from the pasted value.
    QGuiApplication::clipboard()->setText("42");
    edit.selectAll();
    QTest::keySequence(&edit, QKeySequence(QKeySequence::Paste));
    // Up continues from the pasted 42, not from a value remembered before it.
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(Text(), "43.00 m");
}

TEST_F(SpinEditFixture, MenuPasteAndDeleteFollowTheRulesToo) {
    edit.SetMaxValue(100);
    edit.SetValue(5);
    QGuiApplication::clipboard()->setText("x");
    edit.selectAll();
    QMenu* menu = edit.CreateContextMenu();
    auto action = [&](const char* name) { return menu->findChild<QAction*>(name); };
    ASSERT_NE(action("edit-paste"), nullptr);
    int beeps = ControlBeepCount();
    // The refused paste leaves the selection in place, so the "12" below replaces the 5 and is not
    // added to it.
    action("edit-paste")->trigger();
    EXPECT_EQ(Text(), "5");
    EXPECT_EQ(ControlBeepCount(), beeps + 1);
    QGuiApplication::clipboard()->setText("12");
    action("edit-paste")->trigger();
    EXPECT_EQ(edit.Value(), 12.0f);
    edit.selectAll();
    action("edit-delete")->trigger();
    EXPECT_EQ(Text(), "");
    // Deleting everything reads as 0 at once, although the text stays empty.
    EXPECT_EQ(edit.Value(), 0.0f);
    // The menu belongs to the caller, here the test.
    delete menu;
}

TEST_F(SpinEditFixture, ReadonlyEditOnlyCopies) {
    edit.SetMaxValue(100);
    edit.SetValue(5);
    edit.setReadOnly(true);
    edit.selectAll();
    QGuiApplication::clipboard()->setText("7");
    QTest::keySequence(&edit, QKeySequence(QKeySequence::Paste));
    QTest::keyClick(&edit, '8');
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "7");
    // On a read-only edit Cut acts as Copy: the clipboard changes from 7 to 5 and the text
    // remains.
    QTest::keySequence(&edit, QKeySequence(QKeySequence::Cut));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "5");
    EXPECT_EQ(Text(), "5");
    EXPECT_EQ(edit.Value(), 5.0f);
}

TEST_F(SpinEditFixture, DroppedTextIsRefused) {
    edit.SetMaxValue(100);
    QMimeData mime;
    mime.setText("7");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Start from refused, so an accepted event could only be the doing of the edit.
    enter.setAccepted(false);
    QApplication::sendEvent(&edit, &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(SpinEditFixture, ChangesTheEditMakesByItselfReachTheValue) {
    edit.SetMaxValue(100);
    edit.SetValue(5);
    changes = 0;
    edit.end(false);
    edit.insert("2"); // as undo, word deletion or an input method would
    EXPECT_EQ(Text(), "52");
    EXPECT_EQ(edit.Value(), 52.0f);
    EXPECT_EQ(changes, 1);
}

TEST_F(SpinEditFixture, DisablingAFocusedEditNormalisesItsText) {
    edit.SetMaxValue(100);
    edit.SetDecimalPlaces(1);
    edit.SetValue(4);
    edit.show();
    edit.activateWindow();
    // Disabling normalises the text by way of the lost focus, so the edit must really hold the
    // focus first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();
    edit.end(false);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(Text(), "4");
    edit.setEnabled(false);
    EXPECT_EQ(Text(), "4.0");
    // While the edit is disabled both buttons are too, although 4 lies well inside the range.
    EXPECT_TRUE(edit.Helper().UpButton().Disabled() && edit.Helper().DownButton().Disabled());
    edit.setEnabled(true);
    EXPECT_FALSE(edit.Helper().UpButton().Disabled());
}

TEST_F(SpinEditFixture, PreventReplacesRuleBreakingTextAndBeeps) {
    edit.SetMaxValue(12);
    edit.SetNaughtyNumbersAction(TNaughtyNumbersAction::nnaPrevent);
    edit.SetValue(1);
    edit.end(false);
    int beeps = ControlBeepCount();
    // Typing 5 behind the 1 would make 15, above the maximum of 12, so the text is replaced by the
    // bound itself.
    QTest::keyClick(&edit, '5');
    EXPECT_EQ(Text(), "12");
    EXPECT_GE(ControlBeepCount(), beeps + 1);
    EXPECT_TRUE(edit.Helper().Valid());
}

TEST_F(SpinEditFixture, WholePlacesPadWithZeros) {
    edit.SetMaxValue(100);
    edit.SetWholePlaces(3);
    edit.SetValue(7);
    // Whole places are a minimum number of digits before the point; the padding does not affect
    // the value.
    EXPECT_EQ(Text(), "007");
    EXPECT_EQ(edit.iValue(), 7);
}

TEST_F(SpinEditFixture, TextWithoutItsTailReadsAsZero) {
    edit.SetMaxValue(100);
    edit.SetTail(" m");
    edit.SetValue(5);
    EXPECT_EQ(Text(), "5 m");
    // The tail is part of the expected form. Without " m" the text is not a number for this edit
    // and reads as 0, not 8.
    edit.Helper().SetText("8");
    EXPECT_EQ(edit.Value(), 0.0f);
}

TEST_F(SpinEditFixture, HandlerExceptionIsLoggedNotPassedOn) {
    // Static, so that the sink can use it without a capture.
    static std::string logged;
    platform::SetDebugSink([](const std::string& line) { logged = line; });
    edit.setObjectName("Speed");
    edit.SetMaxValue(100);
    edit.OnChange = [](TZvRealSpinEdit*) { throw std::runtime_error("boom"); };
    EXPECT_NO_THROW(edit.SetValue(3));
    // The sink is removed before the check, so that later tests do not write into this string.
    platform::SetDebugSink(nullptr);
    EXPECT_NE(logged.find("OnChange handler for TZvRealSpinEdit \"Speed\" threw an exception"),
              std::string::npos);
}

TEST(SpinbuttonHelperTest, RetiredFontNameIsReplaced) {
    TZvRealSpinEdit edit;
    EXPECT_EQ(edit.font().family(), "Microsoft Sans Serif");
    QFont f = edit.font();
    // The lower case spelling shows that the old name is recognised whatever its case.
    f.setFamily("ms sans serif");
    edit.setFont(f);
    EXPECT_EQ(edit.font().family(), "Microsoft Sans Serif");
}

TEST(SpinbuttonHelperTest, IValueRoundsHalvesToEven) {
    TZvRealSpinEdit edit;
    edit.SetMaxValue(100);
    edit.SetDecimalPlaces(1);
    // Both 2.5 and 3.5 are exact as floats, so these are true halves; they go to the even
    // neighbours 2 and 4.
    edit.SetValue(2.5f);
    EXPECT_EQ(edit.iValue(), 2);
    edit.SetValue(3.5f);
    EXPECT_EQ(edit.iValue(), 4);
}

// A host with a plain line edit, for the base helper on its own.
struct LineEditHost : ISupportButtonHelpers {
    QLineEdit edit;
    int captures = 0;
    // Only taking the capture is counted, not giving it back.
    void SetMouseCapture(bool v) override { captures += v ? 1 : 0; }
    void PaintWindow() override {}
    QWidget* HostControl() override { return &edit; }
};

TEST(ButtonHelperTest, HiddenHelperLeavesEveryMessageToTheEdit) {
    LineEditHost host;
    host.edit.resize(100, 20);
    host.edit.setText("abc");
    TButtonHelper helper(&host);
    helper.Attach(&host.edit, nullptr);
    // The button takes the last 16 of the 100 pixels, so x 95 falls on it.
    helper.PlaceButton(100, 16);
    int clicks = 0;
    helper.SetOnClick([&](TButtonHelper*) { ++clicks; });
    helper.SetHidden(true);
    // A hidden button is not hit, so the press below neither takes the capture nor ends in a
    // click.
    EXPECT_FALSE(helper.HitTest(QPoint(95, 10)));
    SendMouse(&host.edit, QEvent::MouseButtonPress, QPoint(95, 10));
    SendMouse(&host.edit, QEvent::MouseButtonRelease, QPoint(95, 10));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(host.captures, 0);
    helper.SetHidden(false);
    // The same two events at the same point now produce the click, which shows that hiding alone
    // held it back.
    SendMouse(&host.edit, QEvent::MouseButtonPress, QPoint(95, 10));
    SendMouse(&host.edit, QEvent::MouseButtonRelease, QPoint(95, 10));
    EXPECT_EQ(clicks, 1);
}

TEST(ButtonHelperTest, CreationRequiresAHostControl) {
    // A helper cannot work without its host, so the constructor refuses null at once.
    EXPECT_THROW(TButtonHelper helper(nullptr), EAssertionFailed);
}

} // namespace
