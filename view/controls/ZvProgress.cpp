/*
 * Shows the progress of a long operation in a panel with two rows, one for the whole run and one
 * for the current section. Calls arrive as Start, then NextSection or AddSection, then SetPercent,
 * and end with Finish; the counters live in state_, and a changed percent redraws both rows. A row
 * is either a plain bar or a picture painted into a paint box, and Resize both chooses between
 * them and places the children. Drawing reads the sizes that Resize set, so layout has to come
 * first. A text that would not fit widens the panel, which is then laid out again.
 */
#include "view/controls/ZvProgress.h"

#include "foundation/helpers/ZvHelpers.h"
#include "platform/Bitmap.h"
#include "view/plan/PaintBoxWidget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

namespace {
constexpr int ProgressMargin = 12;

QFont ProgressTitleFont() {
    QFont f("Arial");
    f.setPointSize(18);
    f.setBold(true);
    return f;
}

void ProgressSetLabelColour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}
} // namespace

const char* ProgressImageName(ProgressImageSet image) {
    static const char* const names[] = {"None", "Progress_1", "Progress_2", "Progress_3", "Progress_4"};
    return names[static_cast<int>(image)];
}

QImage LoadProgressPicture(ProgressImageSet image) {
    if (image == ProgressImageSet::_NoImage) return QImage();
    // A road running into the distance under a sky; each picture has its own time of day.
    struct Look {
        QColor skyTop, skyBottom, ground, road, marking;
    };
    static const Look looks[] = {
        {QColor(40, 90, 200), QColor(170, 210, 250), QColor(70, 140, 60), QColor(70, 70, 75),
         QColor(250, 250, 250)},
        {QColor(230, 120, 40), QColor(250, 220, 130), QColor(120, 110, 50), QColor(60, 55, 55),
         QColor(250, 230, 90)},
        {QColor(10, 15, 50), QColor(60, 60, 120), QColor(25, 45, 30), QColor(35, 35, 40),
         QColor(230, 230, 160)},
        {QColor(150, 160, 170), QColor(220, 225, 230), QColor(230, 235, 240), QColor(90, 90, 95),
         QColor(255, 200, 0)},
    };
    // _NoImage is 0 and has no look, so the first picture, value 1, takes looks[0]; the early
    // return above keeps the index from becoming -1.
    const Look& look = looks[static_cast<int>(image) - 1];
    QImage pic(256, 64, QImage::Format_RGB32);
    QPainter p(&pic);
    QLinearGradient sky(0, 0, 0, 28);
    sky.setColorAt(0, look.skyTop);
    sky.setColorAt(1, look.skyBottom);
    p.fillRect(0, 0, 256, 28, sky);
    p.fillRect(0, 28, 256, 36, look.ground);
    p.setPen(Qt::NoPen);
    p.setBrush(look.road);
    p.drawPolygon(QPolygon({QPoint(120, 28), QPoint(136, 28), QPoint(256, 64), QPoint(0, 64)}));
    p.setBrush(look.marking);
    // Four dashes that widen towards the viewer: k = 0 spans y 30 to 35 with half widths 1 and 2,
    // k = 3 spans y 57 to 62 with 4 and 5. The next dash starts as wide as the last one ended.
    for (int k = 0; k < 4; ++k) {
        int top = 30 + k * 9, bottom = top + 5;
        int halfTop = 1 + k, halfBottom = 2 + k;
        p.drawPolygon(QPolygon({QPoint(128 - halfTop, top), QPoint(128 + halfTop, top),
                                QPoint(128 + halfBottom, bottom), QPoint(128 - halfBottom, bottom)}));
    }
    return pic;
}

QImage RenderProgressRow(const QImage& picture, int firstSourceRow, int lastSourceRow, QSize size,
                         double done) {
    if (size.isEmpty() || picture.isNull()) return QImage();
    firstSourceRow = std::clamp(firstSourceRow, 0, picture.height() - 1);
    lastSourceRow = std::clamp(lastSourceRow, firstSourceRow + 1, picture.height());
    QImage source = picture.copy(QRect(0, firstSourceRow, picture.width(), lastSourceRow - firstSourceRow));
    QImage normal = source.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                        .convertToFormat(QImage::Format_RGB32);
    // The copy shares its pixels with normal until invertPixels detaches it, so normal keeps the
    // true colours for the done part.
    QImage result = normal;
    result.invertPixels();
    // A fraction outside 0..1, such as the negative one before the first section, leaves the whole
    // row as a negative. Otherwise 0.375 of a 200 pixel row restores the left 75 pixels.
    if (done >= 0.0 && done <= 1.0) {
        int w = RoundHalfEven(done * size.width());
        if (w > 0) {
            QPainter p(&result);
            p.drawImage(QRect(0, 0, w, size.height()), normal, QRect(0, 0, w, size.height()));
        }
    }
    return result;
}

TZvProgress::TZvProgress(QWidget* parent)
    : TZvPanel(parent), overallBox_(std::make_unique<TZvPaintBox>()),
      sectionBox_(std::make_unique<TZvPaintBox>()) {
    // The look of the program's one instance.
    BorderStyle = TBorderStyle::bsSingle;
    BevelOuter = TBevelCut::bvNone;
    shadow_ = new QLabel("Title...", this);
    shadow_->setFont(ProgressTitleFont());
    ProgressSetLabelColour(shadow_, Qt::gray);
    title_ = new QLabel("Title...", this);
    title_->setFont(ProgressTitleFont());
    ProgressSetLabelColour(title_, Qt::blue);
    title_->setAttribute(Qt::WA_TranslucentBackground);
    title_->setFixedHeight(QFontMetrics(title_->font()).height());
    shadow_->setFixedHeight(title_->height());
    overallRow_ = MakeRow(*overallBox_, overallFront_);
    overallBar_ = new QProgressBar(this);
    section_ = new QLabel("Section", this);
    QFont sectionFont("MS Sans Serif");
    sectionFont.setPointSize(8);
    section_->setFont(sectionFont);
    ProgressSetLabelColour(section_, Qt::blue);
    section_->setFixedHeight(QFontMetrics(sectionFont).height());
    sectionRow_ = MakeRow(*sectionBox_, sectionFront_);
    sectionBar_ = new QProgressBar(this);
    for (QProgressBar* bar : {overallBar_, sectionBar_}) {
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        bar->hide();
    }
    cancel_ = new QPushButton("Cancel", this);
    cancel_->setObjectName("ProgressCancel");
    cancel_->hide();
    // Taken from the member at the click: the handler may end what showed the panel.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (auto onCancel = onCancel_) onCancel();
    });
    hide();
}

// The body runs before the members are destroyed, whereas the QWidget base would delete the child
// rows only after the boxes in the unique_ptr members were gone. Deleting a row here also takes it
// out of the parent's child list, so it is not deleted twice.
TZvProgress::~TZvProgress() {
    // The rows hold the windows that show the boxes: they go first.
    delete overallRow_;
    delete sectionRow_;
}

TZvPanel* TZvProgress::MakeRow(TZvPaintBox& box, QWidget*& front) {
    auto* row = new TZvPanel(this);
    row->BevelOuter = TBevelCut::bvNone;
    row->BevelInner = TBevelCut::bvLowered;
    front = new TZvPaintBoxWidget(box, row);
    row->hide();
    return row;
}

// The box fills the row inside its bevel.
void TZvProgress::PlaceRow(TZvPanel* row, TZvPaintBox& box, QWidget* front) {
    // One bevel width is enough, since MakeRow gives the row an inner bevel and no outer one. At
    // width 1, a row of 100 by 20 leaves a box of 98 by 18.
    int inset = row->BevelWidth;
    int w = std::max(0, row->width() - 2 * inset), h = std::max(0, row->height() - 2 * inset);
    front->setGeometry(inset, inset, w, h);
    // A hidden window hears of its size only when shown; the box needs it now.
    box.SetSize(w, h);
}

void TZvProgress::DrawRow(TZvPaintBox& box, QWidget* front, const QImage& rendered) {
    if (rendered.isNull()) return;
    box.SetBuffered(true);
    TBitmap picture;
    picture.Image() = rendered;
    box.GetCanvas().Draw(0, 0, picture);
    box.FlushBuffer();
    front->update();
}

void TZvProgress::SetProgressImage(ProgressImageSet image) {
    progressImage_ = image;
    Resize();
}

void TZvProgress::Resize() {
    Caption.clear();
    bool pictures = progressImage_ != ProgressImageSet::_NoImage;
    if (pictures && picture_.isNull()) picture_ = LoadProgressPicture(progressImage_);
    overallRow_->setVisible(pictures);
    sectionRow_->setVisible(pictures);
    overallBar_->setVisible(!pictures);
    sectionBar_->setVisible(!pictures);

    // The 16 pixels are the gaps: 4 above the title, 2 after each of the first three parts and 6
    // left at the bottom. A height of 120 with a title of 28 and a caption of 14 gives rows of
    // (120 - 28 - 14 - 16) / 2 = 31.
    int rowHeight = std::max(0, (height() - title_->height() - section_->height() - 16) / 2);
    int clientWidth = width();
    title_->setGeometry(ProgressMargin, 4, clientWidth - ProgressMargin, title_->height());
    shadow_->setGeometry(ProgressMargin + 2, 6, clientWidth - ProgressMargin - 2, shadow_->height());
    QRect overall(ProgressMargin, title_->y() + title_->height() + 2, width() - 2 * ProgressMargin,
                  rowHeight);
    section_->setGeometry(ProgressMargin, overall.y() + overall.height() + 2, clientWidth - ProgressMargin,
                          section_->height());
    QRect sectionRect(ProgressMargin, section_->y() + section_->height() + 2, width() - 2 * ProgressMargin,
                      rowHeight);
    overallRow_->setGeometry(overall);
    overallBar_->setGeometry(overall);
    sectionRow_->setGeometry(sectionRect);
    sectionBar_->setGeometry(sectionRect);
    PlaceRow(overallRow_, *overallBox_, overallFront_);
    PlaceRow(sectionRow_, *sectionBox_, sectionFront_);
    // Beside the title, at the right: the rows keep their size.
    const QSize button = cancel_->sizeHint();
    cancel_->setGeometry(clientWidth - ProgressMargin - button.width(),
                         std::max(2, title_->y() + (title_->height() - button.height()) / 2), button.width(),
                         button.height());
    cancel_->raise();
}

// An empty handler hides the button. Visibility is set first, because TitleExtra adds the button's
// width only when it shows; the final Resize is needed when the title already fits and WidenFor
// returns early.
void TZvProgress::ShowCancel(std::function<void()> onCancel) {
    onCancel_ = std::move(onCancel);
    cancel_->setVisible(bool(onCancel_));
    WidenFor(shadow_, shadow_->text(), TitleExtra());
    Resize();
}

void TZvProgress::DrawOverallRow() {
    if (progressImage_ == ProgressImageSet::_NoImage) {
        overallBar_->setValue(state_.OverallBarPosition());
        return;
    }
    // Both rows are windows on one picture, stretched from the top of the first to the bottom of
    // the second. With rows 31 high at y 34 and 83, span is 80, and a picture 64 high gives this
    // row its first 24 source rows (64 * 31 / 80 = 24.8, cut).
    int span = sectionRow_->y() + sectionRow_->height() - overallRow_->y();
    if (span <= 0 || picture_.isNull()) return;
    int last = static_cast<int>(static_cast<double>(picture_.height()) * overallRow_->height() / span);
    DrawRow(*overallBox_, overallFront_,
            RenderProgressRow(picture_, 0, last, QSize(overallBox_->Width(), overallBox_->Height()),
                              state_.OverallFraction()));
}

void TZvProgress::DrawSectionRow() {
    if (!state_.SectionDrawable()) return;
    if (progressImage_ == ProgressImageSet::_NoImage) {
        sectionBar_->setValue(state_.iProgress);
        return;
    }
    // Continues the picture at this row's place in the stretch: with rows 31 high at y 34 and 83,
    // d is 49 and first is 64 * 49 / 80 = 39 (cut), so the part behind the caption is skipped.
    int d = sectionRow_->y() - overallRow_->y();
    if (d + sectionRow_->height() <= 0 || picture_.isNull()) return;
    int first = static_cast<int>(static_cast<double>(picture_.height()) * d / (d + sectionRow_->height()));
    DrawRow(*sectionBox_, sectionFront_,
            RenderProgressRow(picture_, first, picture_.height(),
                              QSize(sectionBox_->Width(), sectionBox_->Height()), state_.iProgress / 100.0));
}

void TZvProgress::SetiProgress(int32_t value) {
    if (!state_.SetProgress(value)) return;
    ++redraws_;
    DrawOverallRow();
    DrawSectionRow();
}

// The fonts here are not those the panel was drawn for, and can be wider: a text that would be cut
// widens the panel to the left, its right edge (where its owner placed it) staying.
// The shadow stands 2 pixels right of the title, and the Cancel button, when it shows, at the title's end.
int TZvProgress::TitleExtra() const {
    // isVisibleTo tells whether the button would show if the panel did. isVisible would be false
    // while the panel is hidden, and Start asks before it calls show.
    return 2 + (cancel_->isVisibleTo(this) ? cancel_->sizeHint().width() + ProgressMargin : 0);
}

void TZvProgress::WidenFor(const QLabel* label, const QString& text, int extra) {
    const int needed =
        ProgressMargin + QFontMetrics(label->font()).horizontalAdvance(text) + extra + ProgressMargin;
    if (needed <= width()) return;
    // With x 300, width 200 and 260 needed, the right edge stays at 500 and x moves to 240.
    const int right = x() + width();
    setGeometry(right - needed, y(), needed, height());
    // Qt holds back the resize event while the panel is hidden, so the layout is done here.
    Resize();
}

void TZvProgress::Start(const std::string& title, int32_t sections) {
    raise();
    state_.Start(sections);
    title_->setText(QString::fromStdString(title));
    shadow_->setText(QString::fromStdString(title));
    WidenFor(shadow_, shadow_->text(), TitleExtra());
    show();
    section_->setText(" ");
    // Lets the panel appear before the operation takes over the thread. Other waiting events are
    // handled here too, so their handlers can run inside Start.
    QCoreApplication::processEvents();
}

void TZvProgress::NextSection(const std::string& caption) {
    state_.NextSection();
    section_->setText(QString::fromStdString(caption));
    WidenFor(section_, section_->text(), 0);
    // Painted at once, since a busy operation may not return to the event loop for a while.
    section_->repaint();
}

void TZvProgress::AddSection(const std::string& caption) {
    state_.AddSection();
    section_->setText(QString::fromStdString(caption));
    WidenFor(section_, section_->text(), 0);
    section_->repaint();
}

void TZvProgress::SetPercent(double percent) {
    SetiProgress(RoundHalfEven(percent));
}

void TZvProgress::Finish() {
    hide();
    cancel_->hide();
    // Releases the handler and whatever it captured; a click still in progress runs on its own
    // copy.
    onCancel_ = nullptr;
}

void TZvProgress::resizeEvent(QResizeEvent* e) {
    TZvPanel::resizeEvent(e);
    Resize();
    DrawOverallRow();
    DrawSectionRow();
}

void TZvProgress::paintEvent(QPaintEvent* e) {
    Resize();
    TZvPanel::paintEvent(e);
}
