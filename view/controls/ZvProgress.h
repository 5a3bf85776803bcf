#pragma once
#include "view/controls/ZvPanel.h"
#include "view/controls/ZvProgressState.h"
#include "view/plan/ZvPaintBox.h"

#include <QImage>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

enum class ProgressImageSet : uint8_t { _NoImage, _KavroRoad1, _KavroRoad2, _KavroRoad3, _KavroRoad4 };

// Resource name of each picture; "None" is never loaded.
const char* ProgressImageName(ProgressImageSet image);
// Our own pictures for the progress rows, drawn in code.
QImage LoadProgressPicture(ProgressImageSet image);

// One row of the panel in picture mode: the given source rows of the picture
// stretched over size, shown as a negative, and the done part (the left
// fraction done, when 0 <= done <= 1) in its own colours.
QImage RenderProgressRow(const QImage& picture, int firstSourceRow, int lastSourceRow, QSize size,
                         double done);

// The panel that long operations show in front of the control: a title with
// a drop shadow, an overall row, the current section's caption and a section
// row, each row a picture that fills from the left or a plain progress bar.
class TZvProgress : public TZvPanel, public IZvProgress {
public:
    explicit TZvProgress(QWidget* parent = nullptr);
    ~TZvProgress() override;

    void Start(const std::string& title, int32_t sections) override;
    void NextSection(const std::string& caption) override;
    void AddSection(const std::string& caption) override;
    void SetPercent(double percent) override;
    void Finish() override;
    bool Showing() const override { return isVisible(); }
    // A "Cancel" button in the panel that runs onCancel, shown until Finish.
    void ShowCancel(std::function<void()> onCancel);
    QPushButton* CancelButton() const { return cancel_; }

    ProgressImageSet ProgressImage() const { return progressImage_; }
    void SetProgressImage(ProgressImageSet image);
    int32_t iProgress() const { return state_.iProgress; }
    void SetiProgress(int32_t value);
    const TZvProgressState& State() const { return state_; }

    // The layout and row drawing, public for the host and for tests.
    void Resize();
    void DrawOverallRow();
    void DrawSectionRow();
    int RedrawCount() const { return redraws_; }
    bool PictureLoaded() const { return !picture_.isNull(); }

    QLabel* TitleLabel() const { return title_; }
    QLabel* ShadowLabel() const { return shadow_; }
    QLabel* SectionLabel() const { return section_; }
    TZvPanel* OverallRow() const { return overallRow_; }
    TZvPanel* SectionRow() const { return sectionRow_; }
    TZvPaintBox* OverallBox() const { return overallBox_.get(); }
    TZvPaintBox* SectionBox() const { return sectionBox_.get(); }
    QProgressBar* OverallBar() const { return overallBar_; }
    QProgressBar* SectionBar() const { return sectionBar_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    TZvPanel* MakeRow(TZvPaintBox& box, QWidget*& front);
    void PlaceRow(TZvPanel* row, TZvPaintBox& box, QWidget* front);
    static void DrawRow(TZvPaintBox& box, QWidget* front, const QImage& rendered);
    void WidenFor(const QLabel* label, const QString& text, int extra);
    int TitleExtra() const;

    ProgressImageSet progressImage_ = ProgressImageSet::_NoImage;
    TZvProgressState state_;
    // The boxes outlive the windows that show them (see the destructor).
    std::unique_ptr<TZvPaintBox> overallBox_, sectionBox_;
    QLabel* shadow_;
    QLabel* title_;
    TZvPanel* overallRow_;
    QWidget* overallFront_;
    QProgressBar* overallBar_;
    QLabel* section_;
    TZvPanel* sectionRow_;
    QWidget* sectionFront_;
    QProgressBar* sectionBar_;
    QPushButton* cancel_;
    std::function<void()> onCancel_;
    QImage picture_;
    int redraws_ = 0;
};
