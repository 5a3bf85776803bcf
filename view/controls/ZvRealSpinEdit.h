/*
 * Declares a line edit for a number whose value, bounds, increment, decimals and tail are all kept
 * by one TSpinbuttonHelper. The property methods read the helper's constraints and write through
 * its setters, so the edit holds no second copy that could drift. In the other direction the
 * helper reaches the edit through ISupportButtonHelpers, to have it repainted or to get at the
 * widget. The edit itself keeps just the button width, the normal text colour and the capture
 * flag.
 */
#pragma once
#include "view/controls/SpinbuttonHelper.h"

#include <QColor>
#include <QLineEdit>
#include <functional>
#include <memory>

class QMenu;

// An edit for lengths, speeds, counts and angles: up and down buttons at its
// right edge, a unit tail after the number, bounds, an increment and fixed
// decimals. OnChange follows the value, not every keystroke.
class TZvRealSpinEdit : public QLineEdit, public ISupportButtonHelpers {
public:
    using NotifyEvent = std::function<void(TZvRealSpinEdit* sender)>;

    explicit TZvRealSpinEdit(QWidget* parent = nullptr);
    ~TZvRealSpinEdit() override;

    // May be left empty. An exception thrown by the handler is caught and logged, and does not
    // reach the code that changed the value.
    NotifyEvent OnChange;

    int ButtonWidth() const { return buttonWidth_; }
    void SetButtonWidth(int w);
    float Value() const { return helper_->Value(); }
    void SetValue(float v) { helper_->SetValue(v); }
    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    int32_t iValue() const { return RoundHalfEven(Value()); }
    int32_t MaxNumericCharacters() const { return helper_->Constraints().MaxNumericCharacters; }
    void SetMaxNumericCharacters(int32_t v) { helper_->SetMaxNumericCharacters(v); }
    float MaxValue() const { return helper_->Constraints().MaxValue; }
    void SetMaxValue(float v) { helper_->SetMaxValue(v); }
    float MinValue() const { return helper_->Constraints().MinValue; }
    void SetMinValue(float v) { helper_->SetMinValue(v); }
    bool EnforceNumericRange() const { return helper_->Constraints().EnforceNumericRange; }
    void SetEnforceNumericRange(bool v) { helper_->SetEnforceNumericRange(v); }
    float Increment() const { return helper_->Constraints().Increment; }
    void SetIncrement(float v) { helper_->SetIncrement(v); }
    int32_t DecimalPlaces() const { return helper_->Constraints().DecimalPlaces; }
    void SetDecimalPlaces(int32_t v); // 0..3
    int32_t WholePlaces() const { return helper_->Constraints().WholePlaces; }
    void SetWholePlaces(int32_t v); // 0..12
    std::string Tail() const { return helper_->Constraints().Tail; }
    void SetTail(const std::string& v) { helper_->SetTail(v); }
    TNaughtyNumbersAction NaughtyNumbersAction() const { return helper_->Constraints().NaughtyNumbersAction; }
    void SetNaughtyNumbersAction(TNaughtyNumbersAction v) { helper_->SetNaughtyNumbersAction(v); }

    int GetMinHeight() const;
    // The edit's menu; its Cut, Paste and Delete keep the typing rules.
    QMenu* CreateContextMenu();
    TSpinbuttonHelper& Helper() { return *helper_; }

    // ISupportButtonHelpers
    void SetMouseCapture(bool value) override { mouseCaptured_ = value; }
    // Schedules a paint instead of painting at once, so several requests in a row can merge into
    // one.
    void PaintWindow() override { update(); }
    QWidget* HostControl() override { return this; }
    bool MouseCaptured() const { return mouseCaptured_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void NotifyChange();
    void PlaceButtons();

    int buttonWidth_;
    std::unique_ptr<TSpinbuttonHelper> helper_;
    // Text colour taken at construction; paintEvent returns to it whenever the number is not to be
    // shown in red.
    QColor savedFontColour_;
    // Records what was last passed to SetMouseCapture; the edit grabs no mouse itself.
    bool mouseCaptured_ = false;
};
