#pragma once
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QImage>
#include <functional>
#include <string>

#include "view/controls/ZvPanel.h"

// Date, time and check-box cells are edited by a control that lies over the
// grid's in-place editor; its value travels back to the cell as text.
class ISupportZvStringGridEx {
public:
    virtual std::string GetText() = 0;
    virtual void SetText(const std::string& text) = 0;
    virtual QWidget* GetHandle() = 0;
    // The editor lost the focus.
    virtual void Reset() = 0;

protected:
    ~ISupportZvStringGridEx() = default;
};

using CoverupChangeProc = std::function<void(ISupportZvStringGridEx* sender)>;

enum class TDateTimeKind : uint8_t { dtkDate, dtkTime };

// Date and time formats of cell texts: the short date and the long time of the user's locale.
QString CellDateFormat();
QString CellTimeFormat();

class TInplaceDateTime : public QDateTimeEdit, public ISupportZvStringGridEx {
public:
    TInplaceDateTime(QWidget* parent, TDateTimeKind kind, CoverupChangeProc onChange);

    std::string GetText() override;
    void SetText(const std::string& text) override;
    QWidget* GetHandle() override { return this; }
    void Reset() override;
    TDateTimeKind Kind() const { return kind_; }

private:
    TDateTimeKind kind_;
    CoverupChangeProc onChange_;
};

// A check box that always draws its focus look.
class TFocusedCheckbox : public QCheckBox {
public:
    explicit TFocusedCheckbox(QWidget* parent) : QCheckBox(parent) {}

protected:
    void paintEvent(QPaintEvent*) override;
};

class TInplaceCheckbox : public TZvPanel, public ISupportZvStringGridEx {
public:
    TInplaceCheckbox(QWidget* parent, CoverupChangeProc onChange);

    std::string GetText() override;
    void SetText(const std::string& text) override;
    QWidget* GetHandle() override { return this; }
    void Reset() override {}

    void SetAllowGrayed(bool value) { box_->setTristate(value); }
    TFocusedCheckbox* Box() const { return box_; }
    // The check box glyph alone, cropped to the non-white pixels of a rendering.
    QImage MakeImage(Qt::CheckState state, bool disabled);
    // Whether the owning editor has the focus (the panel then shows the highlight).
    std::function<bool()> OwnerFocused;

    // The glyph rectangle found by the last rendering; used to centre the box.
    static QRect GlyphRect;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void PlaceBox();

    TFocusedCheckbox* box_;
    CoverupChangeProc onChange_;
};

// Cell texts of the three check states.
const char* CheckStateText(Qt::CheckState state);
