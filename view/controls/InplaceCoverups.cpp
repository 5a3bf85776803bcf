/*
 * Provides the editors for dates, times and check states in a cell, each read and written as text
 * through GetText and SetText and reporting changes to an optional callback. The checkbox can also
 * render its states to images: MakeImage measures the drawn glyph into a rectangle shared by all
 * instances, and PlaceBox centres by it, so MakeImage has to run before a box can be centred. The
 * controls refuse keyboard focus and start hidden.
 */
#include "view/controls/InplaceCoverups.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

QRect TInplaceCheckbox::GlyphRect;

namespace {
// The last day before the date part starts counting: a pure time of day keeps it.
const QDate CoverupTimeDay(1899, 12, 31);

QString CoverupFormatWithoutZone(QString format) {
    format.remove('t');
    return format.trimmed();
}
} // namespace

QString CellDateFormat() {
    return QLocale().dateFormat(QLocale::ShortFormat);
}
QString CellTimeFormat() {
    return CoverupFormatWithoutZone(QLocale().timeFormat(QLocale::LongFormat));
}

const char* CheckStateText(Qt::CheckState state) {
    switch (state) {
    case Qt::Checked:
        return "yes";
    case Qt::PartiallyChecked:
        return "maybe";
    default:
        return "no";
    }
}

TInplaceDateTime::TInplaceDateTime(QWidget* parent, TDateTimeKind kind, CoverupChangeProc onChange)
    : QDateTimeEdit(parent), kind_(kind), onChange_(std::move(onChange)) {
    setCalendarPopup(false);
    setDisplayFormat(kind == TDateTimeKind::dtkDate ? CellDateFormat() : CellTimeFormat());
    setFocusPolicy(Qt::NoFocus);
    lineEdit()->setFocusPolicy(Qt::NoFocus);
    // Lets in dates before QDateTimeEdit's default minimum in 1752.
    setMinimumDate(QDate(100, 1, 1));
    // Connected last so that the setup above cannot reach onChange_. A later SetText that changes
    // the value does reach it.
    QObject::connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime&) {
        if (onChange_) onChange_(this);
    });
    hide();
}

std::string TInplaceDateTime::GetText() {
    QDateTime v = dateTime();
    QString text = kind_ == TDateTimeKind::dtkDate ? QLocale().toString(v.date(), CellDateFormat())
                                                   : QLocale().toString(v.time(), CellTimeFormat());
    return text.toStdString();
}

// Text that does not parse leaves the old value in place. Times go on one fixed day and dates at
// midnight, so equal texts give equal values and no change signal.
void TInplaceDateTime::SetText(const std::string& text) {
    QString t = QString::fromStdString(text);
    if (kind_ == TDateTimeKind::dtkTime) {
        QTime time = QLocale().toTime(t, CellTimeFormat());
        if (time.isValid()) setDateTime(QDateTime(CoverupTimeDay, time));
    } else {
        QDate date = QLocale().toDate(t, CellDateFormat());
        if (date.isValid()) setDateTime(QDateTime(date, QTime(0, 0)));
    }
}

void TInplaceDateTime::Reset() {
    // A click at the start of the text brings the first field back; it goes to
    // the text itself so that it cannot fall through to the grid below.
    QWidget* text = lineEdit();
    QPoint at = text->mapFrom(this, QPoint(2, 2));
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(at), QPointF(text->mapToGlobal(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(text, &e);
    }
}

void TFocusedCheckbox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // The box refuses focus, so the style would not draw it as focused without this flag.
    opt.state |= QStyle::State_HasFocus;
    p.drawControl(QStyle::CE_CheckBox, opt);
}

TInplaceCheckbox::TInplaceCheckbox(QWidget* parent, CoverupChangeProc onChange)
    : TZvPanel(parent), box_(new TFocusedCheckbox(this)), onChange_(std::move(onChange)) {
    BevelOuter = TBevelCut::bvNone;
    BevelInner = TBevelCut::bvNone;
    Color = clWhite;
    setFocusPolicy(Qt::NoFocus);
    box_->setFocusPolicy(Qt::NoFocus);
    // clicked comes from the user's clicks and not from setCheckState, so SetText and MakeImage do
    // not trigger the callback.
    QObject::connect(box_, &QCheckBox::clicked, this, [this](bool) {
        if (onChange_) onChange_(this);
    });
    hide();
}

std::string TInplaceCheckbox::GetText() {
    return CheckStateText(box_->checkState());
}

// Text other than the three words of CheckStateText, in exact case, leaves the state as it was.
void TInplaceCheckbox::SetText(const std::string& text) {
    for (Qt::CheckState s : {Qt::Unchecked, Qt::Checked, Qt::PartiallyChecked})
        if (text == CheckStateText(s)) box_->setCheckState(s);
}

void TInplaceCheckbox::PlaceBox() {
    // Subtracting the glyph's offset centres the glyph, not the box: in a width of 61, a glyph 13
    // wide at 2 gives (61 - 13) / 2 - 2 = 22, so it is drawn from 24 with 24 free on each side.
    // Without a callback the box stays at 0.
    int x = onChange_ ? (width() - GlyphRect.width()) / 2 - GlyphRect.left() : 0;
    box_->setGeometry(x, 0, width() - x, height());
    box_->show();
}

void TInplaceCheckbox::resizeEvent(QResizeEvent* e) {
    TZvPanel::resizeEvent(e);
    PlaceBox();
}

void TInplaceCheckbox::moveEvent(QMoveEvent* e) {
    TZvPanel::moveEvent(e);
    PlaceBox();
}

void TInplaceCheckbox::paintEvent(QPaintEvent* e) {
    // The panel's face would cover the highlight; with no bevels and no caption there is nothing else to paint.
    if (OwnerFocused && OwnerFocused()) {
        QPainter p(this);
        p.fillRect(e->rect(), palette().color(QPalette::Highlight));
        return;
    }
    TZvPanel::paintEvent(e);
}

QImage TInplaceCheckbox::MakeImage(Qt::CheckState state, bool disabled) {
    CoverupChangeProc savedChange = std::move(onChange_);
    // An empty onChange_ makes PlaceBox put the box at 0, so the glyph is measured from the box's
    // own left edge; an offset here would end up in GlyphRect and shift later centring.
    onChange_ = nullptr;
    Qt::CheckState savedState = box_->checkState();
    bool savedTristate = box_->isTristate();
    box_->setTristate(true);
    box_->setCheckState(state);
    box_->setEnabled(!disabled);
    PlaceBox();

    QImage render(size(), QImage::Format_RGB32);
    render.fill(Qt::white);
    // DrawChildren without DrawWindowBackground leaves the white fill in place, which the scan
    // below takes as empty.
    box_->render(&render, box_->pos(), QRegion(), QWidget::DrawChildren);

    // Inverted bounds, so the first coloured pixel sets all four; right stays below left when
    // nothing was drawn.
    int left = width(), top = height(), right = -1, bottom = -1;
    for (int y = 0; y < render.height(); ++y)
        for (int x = 0; x < render.width(); ++x) {
            if ((render.pixel(x, y) & 0xffffff) == 0xffffff) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    GlyphRect = right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
    QImage image = GlyphRect.isEmpty() ? QImage() : render.copy(GlyphRect);

    // The state goes back before the tristate flag, because setting PartiallyChecked turns
    // tristate on by itself.
    box_->setCheckState(savedState);
    box_->setTristate(savedTristate);
    box_->setEnabled(true);
    onChange_ = std::move(savedChange);
    return image;
}
