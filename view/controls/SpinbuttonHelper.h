#pragma once
#include "view/controls/ButtonHelper.h"
#include "view/controls/EditorConstraints.h"

#include <QEvent>
#include <memory>

class QTimer;

// Up and down buttons at an edit's right edge plus the rules of numeric
// typing. A hidden helper keeps only the value and the formatting.
class TSpinbuttonHelper : public TButtonHelper {
public:
    using ChangeCallback = std::function<void(TSpinbuttonHelper* sender, float value)>;

    explicit TSpinbuttonHelper(ISupportButtonHelpers* host);
    ~TSpinbuttonHelper() override;

    void Attach(QLineEdit* window, TButtonHelper* target) override;
    int PlaceButton(int right, int width) override;
    bool HitTest(const QPoint& p) const override;
    bool IsDisabledHit(const QPoint& p) const override;
    void Press(const QPoint& p) override;
    void Track(const QPoint& p) override;
    void Release() override;
    void Click() override;
    void Paint(QPainter& painter, bool draw) override;
    void TextSet(QString& text) override;
    bool KeyInput(QKeyEvent* e) override;
    void FocusLost() override;
    void SetHidden(bool value) override;

    void SetValue(float x);
    void StepUp();
    void StepDown();
    // Arrow keys press and release the buttons; true when the key was one of them.
    bool KeyToButton(QEvent::Type message, int key);
    void UpdateButtonStates(bool enabled);
    std::string FormatValue(float x) const { return EditRules::FormatValue(constraints_, x); }
    std::string StripTail(const std::string& text) const { return EditRules::StripTail(constraints_, text); }
    bool NormalizeText(std::string& text, float& value, bool full) const;
    std::string GetText() const;
    bool SetText(const std::string& text);
    void RepeatTimer();
    // Clipboard text put in at the selection under the typing rules.
    void Paste();
    // The selection goes to the clipboard and leaves the text as Delete would.
    void Cut();
    void DeleteSelection();

    const TEditorConstraintsInfo& Constraints() const { return constraints_; }
    void SetConstraints(const TEditorConstraintsInfo& c);
    void SetMaxNumericCharacters(int32_t v);
    void SetMinValue(float v);
    void SetMaxValue(float v);
    void SetEnforceNumericRange(bool v);
    void SetIncrement(float v) { constraints_.Increment = v; }
    void SetDecimalPlaces(int32_t v);
    void SetWholePlaces(int32_t v);
    void SetTail(const std::string& v);
    void SetNaughtyNumbersAction(TNaughtyNumbersAction v);
    void Refresh();

    float Value() const { return value_; }
    bool ValueSet() const { return valueSet_; }
    bool Valid() const { return valid_; }
    void SetOnChange(ChangeCallback cb) { onChange_ = std::move(cb); }
    TButtonHelper& UpButton() { return *up_; }
    TButtonHelper& DownButton() { return *down_; }
    QTimer* Timer() const { return timer_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Changed();
    // Puts an edit of the rules into the window; false when it was refused (with a beep).
    bool ApplyEdit(const EditRules::KeyEdit& r);
    void SelectionOf(int& selStart, int& selEnd) const;
    void InsertText(const QString& text);
    // A change the window made by itself (undo, word deletion, input method).
    void TextEdited();

    TEditorConstraintsInfo constraints_;
    std::unique_ptr<TButtonHelper> up_;
    std::unique_ptr<TButtonHelper> down_;
    bool valid_ = true;
    float value_ = 0;
    bool valueSet_ = false;
    QTimer* timer_;
    TButtonHelper* repeating_ = nullptr;
    ChangeCallback onChange_;
};
