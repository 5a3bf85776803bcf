/*
 * Builds and runs a modal dialog in which the user lines up flight paths as entries with a start,
 * finish, speed, height and roll choice. Showing it copies the pilot's sequence into WorkingCopy;
 * edits go to that copy until OK writes it back, while Cancel leaves the pilot as it was. Slot 0
 * of the sequence is a placeholder, so an entry's index equals its grid row under the header. The
 * add, move and delete handlers change WorkingCopy and then call Refresh, which corrects the
 * entries, redraws the grid and sets the buttons. SetProject has to come before the showing, which
 * reads both of its pointers.
 */
#include "control/FormAutoPilot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "alignment/curves/FlightPath.h"
#include "foundation/helpers/ZvHelpers.h"
#include "project/ProjectClass.h"
#include "scenery/SceneryCurves.h"
#include "view/controls/EditorConstraints.h"
#include "view/controls/StringGridEx.h"
#include "view/controls/ZvStringGridEx.h"

namespace autopilot {

constexpr const char* RollText = "Roll";
constexpr const char* DontRollText = "Don't Roll";

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

TEditorConstraintsInfo Numeric(double low, double high, int decimals, float step, const char* tail) {
    // Starts from the grid's defaults and sets what a number cell needs. The limits become float
    // here, about seven significant digits, while the entry's own finish stays a double.
    TEditorConstraintsInfo c = GridDefaultConstraints();
    c.MinValue = float(low);
    c.MaxValue = float(high);
    // The editor keeps what the user types within the limits; a cell shows the entry as it stands.
    c.EnforceNumericRange = true;
    c.DecimalPlaces = decimals;
    c.Increment = step;
    c.Tail = tail;
    return c;
}

} // namespace autopilot

TFormAutoPilot::TFormAutoPilot(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Auto Pilot");
    setModal(true);
    LabelAll = new QLabel("Flight Path List", this);
    ListBoxAll = new QListWidget(this);
    LabelSequence = new QLabel("Flight Path Sequence", this);
    Grid = new TZvStringGridEx(this);
    Memo = new QPlainTextEdit("No Flight Paths Defined", this);
    Memo->setReadOnly(true);
    ButtonRight = new QToolButton(this);
    ButtonRight->setArrowType(Qt::RightArrow);
    ButtonUp = new QToolButton(this);
    ButtonUp->setArrowType(Qt::UpArrow);
    ButtonDown = new QToolButton(this);
    ButtonDown->setArrowType(Qt::DownArrow);
    ButtonDelete = new QToolButton(this);
    ButtonDelete->setText("X");
    ButtonOK = new QPushButton("OK", this);
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton("Cancel", this);
    ButtonHelp = new QPushButton("Help", this);
    ButtonHelp->setEnabled(false);

    Grid->SetColCount(6);
    Grid->SetRowCount(2);
    Grid->SetScrollBars(TScrollStyle::ssVertical);
    Grid->SetDefaultColWidth(70);
    Grid->InternalGrid()->setColumnWidth(0, 161);
    static const char* const headers[] = {"Flightpaths", "Start", "Finish", "Speed", "Height", "Roll"};
    for (int c = 0; c < 6; ++c)
        Grid->SetCellText(c, 0, headers[c]);

    auto* left = new QVBoxLayout;
    left->addWidget(LabelAll);
    left->addWidget(ListBoxAll);
    auto* middle = new QVBoxLayout;
    middle->addStretch();
    for (QToolButton* b : {ButtonRight, ButtonUp, ButtonDown, ButtonDelete})
        middle->addWidget(b);
    middle->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(LabelSequence);
    right->addWidget(Grid);
    right->addWidget(Memo);
    auto* lists = new QHBoxLayout;
    lists->addLayout(left);
    lists->addLayout(middle);
    lists->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ButtonOK, ButtonCancel, ButtonHelp})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(lists);
    all->addLayout(buttons);
    resize(720, 320);

    connect(ListBoxAll, &QListWidget::itemClicked, this, [this] { ListBoxAllClick(); });
    connect(ListBoxAll, &QListWidget::itemDoubleClicked, this, [this] { ListBoxAllDblClick(); });
    connect(ButtonRight, &QToolButton::clicked, this, [this] { ButtonRightClick(); });
    connect(ButtonUp, &QToolButton::clicked, this, [this] { ButtonUpClick(); });
    connect(ButtonDown, &QToolButton::clicked, this, [this] { ButtonDownClick(); });
    connect(ButtonDelete, &QToolButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    Grid->OnSelectCell() = [this](int col, int row, bool&) { GridSelectCell(col, row); };
    Grid->OnInplaceEditorEdited() = [this](int col, int row, const std::string& text,
                                           const TEditorConstraintsInfo&) {
        GridInplaceEditorEdited(col, row, text);
    };
    Grid->OnPopulatePicklist() = [this](int col, int row, TStringList& items) {
        GridPopulatePicklist(col, row, items);
    };
}

void TFormAutoPilot::SetProject(ProjectClass* project, PilotClass* pilot) {
    // Both pointers are borrowed and may be null: without a pilot the sequence starts empty and OK
    // stores nothing, without a project the path list stays empty. The list and grid take up a new
    // pair at the next showing.
    project_ = project;
    pilot_ = pilot;
}

void TFormAutoPilot::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFormAutoPilot::FormShow() {
    // A fresh copy at each showing drops the edits of a cancelled run. Slot 0 must exist even
    // without entries, because EntryCount is the size less one and would be -1 for an empty
    // vector.
    WorkingCopy = pilot_ ? pilot_->FlightSequence : FlightSequenceType(1);
    if (WorkingCopy.empty()) WorkingCopy.resize(1);
    Grid->SetColumnReadonly(0, true);
    for (int c = 1; c <= 4; ++c)
        Grid->SetColumnEditStyle(c, TEditStyleEx::esTextNumeric);
    Grid->SetColumnEditStyle(5, TEditStyleEx::esTextPickList);
    ListBoxAll->clear();
    // The 3D paths go into the list first and are counted here, so a list row below this count is
    // a 3D path. ListBoxAllDblClick relies on that order.
    threeDCount_ = 0;
    auto add = [this](CurveBasicsClass* path) {
        auto* item = new QListWidgetItem(QString::fromStdString(path->FriendlyName));
        // The item carries the path's address and does not own it, so the path must live as long
        // as the list is used.
        item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(path)));
        ListBoxAll->addItem(item);
    };
    if (project_ && project_->flightPaths3D)
        for (int32_t i = 1; i <= project_->flightPaths3D->Count(); ++i) {
            add(project_->flightPaths3D->Items(i));
            ++threeDCount_;
        }
    if (project_ && project_->flightPaths)
        for (int32_t i = 1; i <= project_->flightPaths->Count(); ++i)
            add(project_->flightPaths->Items(i));
    // The list as wide as its longest name, beside the grid that takes the rest.
    int widest = 0;
    for (int i = 0; i < ListBoxAll->count(); ++i)
        widest = std::max(widest, ListBoxAll->fontMetrics().horizontalAdvance(ListBoxAll->item(i)->text()));
    ListBoxAll->setMinimumWidth(std::max(120, widest + 2 * ListBoxAll->frameWidth() +
                                                  ListBoxAll->verticalScrollBar()->sizeHint().width() + 12));
    Refresh(0);
}

void TFormAutoPilot::Refresh(int row) {
    // Grid calls further down can report a selection, which leads through GridSelectCell back to
    // this method; the flag makes such a nested call return at once.
    if (refreshing_) return;
    refreshing_ = true;
    const int n = EntryCount();
    ButtonOK->setEnabled(n >= 1);
    if (n >= 1) {
        Grid->show();
        Memo->hide();
        Grid->SetRowCount(n + 1);
        for (int i = 1; i <= n; ++i) {
            FlightSequenceEntryType& entry = WorkingCopy[size_t(i)];
            const double length = FlightCurveLength(entry.curve);
            // An entry marked flyToEnd takes the path's present length, even if that has changed
            // since the sequence was accepted. The mark is then cleared so that the user's own
            // finish counts; ButtonOKClick sets it again where it applies.
            if (entry.flyToEnd) {
                entry.finish = length;
                entry.flyToEnd = false;
            } else {
                // A finish beyond the path's end is cut back, and below, a start at or past the
                // end returns to 0. On a path of 800 m, 200 to 1000 becomes 200 to 800, and a
                // start of 900 becomes 0.
                entry.finish = std::min(entry.finish, length);
            }
            if (entry.start >= length) entry.start = 0;
            // Start and finish limit each other, so an edit within the limits cannot turn the
            // stretch round. Both limits are set again at each refresh because an edit of one
            // value moves the limit of the other.
            Grid->SetCellConstraints(1, i, autopilot::Numeric(0, entry.finish, 2, 1.0f, " m"));
            Grid->SetCellConstraints(2, i, autopilot::Numeric(entry.start, length, 2, 1.0f, " m"));
            Grid->SetCellConstraints(3, i, autopilot::Numeric(1, 1000, 0, 1.0f, " km/h"));
            Grid->SetCellConstraints(4, i, autopilot::Numeric(-50, 50, 2, 0.1f, " m"));
            Grid->SetCellText(0, i, entry.curve ? entry.curve->FriendlyName : std::string());
            // The entry as it stands, also where it lies outside the limits the editor keeps to.
            auto show = [this, i](int col, const std::string& text) {
                Grid->InternalGrid()->SetCells(
                    col, i, text + Grid->InternalGrid()->GetEditorInfo(col, i)->Constraints.Tail);
            };
            show(1, autopilot::Format("%0.2f", entry.start));
            show(2, autopilot::Format("%0.2f", entry.finish));
            show(3, std::to_string(entry.speed));
            show(4, autopilot::Format("%0.2f", entry.height));
            Grid->SetCellText(5, i, entry.noRoll ? autopilot::DontRollText : autopilot::RollText);
        }
        FitColumns();
    } else {
        Grid->hide();
        Memo->show();
    }
    const bool shows = n >= 1;
    const int rows = Grid->GetRowCount();
    ButtonRight->setEnabled(ListBoxAll->currentRow() >= 0 && ListBoxAll->currentItem() &&
                            ListBoxAll->currentItem()->isSelected());
    // Moving needs two entries, which with the header make three rows. With three entries there
    // are 4 rows: row 1 can go down but not up, row 3 up but not down.
    ButtonUp->setEnabled(shows && row > 1 && rows > 2);
    ButtonDown->setEnabled(shows && row > 0 && rows > 2 && row < rows - 1);
    ButtonDelete->setEnabled(shows && row > 0);
    refreshing_ = false;
}

// The columns are 161 and 70 pixels wide as drawn, or as wide as the fonts here need for the texts they
// show and the values their editors take (with the editor's button beside them); the grid is as wide as
// its columns, so that none lies beyond its edge.
void TFormAutoPilot::FitColumns() {
    TStringGridEx* grid = Grid->InternalGrid();
    const QFontMetrics metrics(grid->font());
    const QFontMetrics header(grid->horizontalHeader()->font());
    const int margins = 4 * metrics.horizontalAdvance(' ');
    const int button = grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    int total = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        int text = header.horizontalAdvance(QString::fromStdString(Grid->Cells(c, 0)));
        for (int r = 1; r < Grid->GetRowCount(); ++r) {
            std::vector<std::string> shown = {Grid->Cells(c, r)};
            const TEditorConstraintsInfo& limits = grid->GetEditorInfo(c, r)->Constraints;
            // The limits are measured as well as the text shown, so a value still to be typed
            // fits: with a limit of 1000 the speed column has room for "1000 km/h" while it shows
            // "50 km/h".
            if (c >= 1 && c <= 4)
                for (float bound : {limits.MinValue, limits.MaxValue})
                    shown.push_back(FormatFixed(bound, limits.DecimalPlaces) + limits.Tail);
            if (c == 5) shown.insert(shown.end(), {autopilot::RollText, autopilot::DontRollText});
            for (const std::string& s : shown)
                text = std::max(text, metrics.horizontalAdvance(QString::fromStdString(s)));
        }
        const int width = std::max(c == 0 ? 161 : 70, text + margins + (c == 0 ? 0 : button));
        grid->setColumnWidth(c, width);
        total += width;
    }
    Grid->setMinimumWidth(total + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width() + 2);
}

void TFormAutoPilot::ListBoxAllClick() {
    Refresh(Grid->GetRow());
}

void TFormAutoPilot::ListBoxSelectedClick() {
    Refresh(Grid->GetRow());
}

void TFormAutoPilot::ListBoxAllDblClick() {
    QListWidgetItem* item = ListBoxAll->currentItem();
    if (item && item->isSelected()) {
        auto* path = static_cast<CurveBasicsClass*>(item->data(Qt::UserRole).value<void*>());
        FlightSequenceEntryType entry;
        // With threeDCount_ at 4, list rows 0 to 3 give kind 3 and row 4 gives kind 2.
        entry.kindOfCurve = ListBoxAll->row(item) < threeDCount_ ? 3 : 2;
        entry.curve = path;
        entry.start = 0;
        // A new entry covers the whole path and goes to the end of the sequence. There is no test
        // for duplicates, so a path can be flown more than once.
        entry.finish = FlightCurveLength(path);
        entry.speed = 250;
        entry.height = 0;
        entry.noRoll = false;
        WorkingCopy.push_back(entry);
    }
    Refresh(Grid->GetRow());
}

void TFormAutoPilot::ButtonRightClick() {
    ListBoxAllDblClick();
    Refresh(Grid->GetRow());
}

void TFormAutoPilot::CommitEditor() {
    // Leaving the cell makes the grid hand the editor's text to GridInplaceEditorEdited. Column 0
    // is read-only, so no new editor takes its place.
    Grid->FocusCell(0, Grid->GetRow());
    Refresh(Grid->GetRow());
}

void TFormAutoPilot::Exchange(int row, int other) {
    // Callers make sure that both rows lie within 1 to EntryCount(), as the placeholder in slot 0
    // must stay first. The focus follows the entry, so repeated clicks move the same one on.
    std::swap(WorkingCopy[size_t(row)], WorkingCopy[size_t(other)]);
    Grid->FocusCell(0, other);
    Refresh(other);
}

void TFormAutoPilot::ButtonUpClick() {
    // The commit comes before the exchange because the typed text is stored by row; afterwards it
    // would land in the other entry.
    CommitEditor();
    const int row = Grid->GetRow();
    if (row > 1 && row <= EntryCount()) Exchange(row, row - 1);
}

void TFormAutoPilot::ButtonDownClick() {
    CommitEditor();
    const int row = Grid->GetRow();
    if (row >= 1 && row < EntryCount()) Exchange(row, row + 1);
}

void TFormAutoPilot::ButtonDeleteClick() {
    const int row = Grid->GetRow();
    if (row <= 0) return;
    CommitEditor();
    if (row <= EntryCount()) WorkingCopy.erase(WorkingCopy.begin() + row);
    // After the last of three entries is deleted, row 3 becomes 2. After the sole entry is deleted
    // it becomes 0, and the memo replaces the grid.
    Refresh(std::min(row, EntryCount()));
}

void TFormAutoPilot::GridSelectCell(int, int row) {
    Refresh(row);
}

void TFormAutoPilot::GridInplaceEditorEdited(int col, int row, const std::string& text) {
    if (row <= 0 || row > EntryCount()) return;
    FlightSequenceEntryType& entry = WorkingCopy[size_t(row)];
    // The number before the unit; a text that is no number counts as 0.
    const std::string number = TextBefore(text, " ").empty() ? text : TextBefore(text, " ");
    // "250 km/h" is read as 250. The value is stored as read; Refresh later cuts a finish or start
    // that lies past the path's end.
    const double value = StrToFloatDef(number, 0);
    switch (col) {
    case 1:
        entry.start = value;
        break;
    case 2:
        entry.finish = value;
        break;
    case 3:
        // The value is held within the int32 range first, since converting a double outside it is
        // undefined in C++. Halves go to the even neighbour under the default rounding mode: 250.5
        // becomes 250.
        entry.speed = int32_t(std::nearbyint(std::clamp(value, -2147483648.0, 2147483647.0)));
        break;
    case 4:
        entry.height = value;
        break;
    case 5:
        entry.noRoll = text == autopilot::DontRollText;
        break;
    default:
        break;
    }
}

void TFormAutoPilot::GridPopulatePicklist(int col, int, TStringList& items) {
    if (col != 5) return;
    items.Add(autopilot::RollText);
    items.Add(autopilot::DontRollText);
}

void TFormAutoPilot::ButtonOKClick() {
    // OK by Enter leaves the cell's editor open: its text counts as leaving the cell would make it,
    // not as the last keys that kept within the limits left it.
    if (EntryCount() >= 1 && Grid->GetRow() >= 1) CommitEditor();
    if (pilot_) {
        pilot_->FlightSequence = WorkingCopy;
        for (size_t i = 1; i < pilot_->FlightSequence.size(); ++i) {
            FlightSequenceEntryType& entry = pilot_->FlightSequence[i];
            // A speed of 0 (or less) asks for no spacing at all: the path keeps its own.
            const float spacing = float(entry.speed / 10.0);
            // The spacing is a tenth of the speed and is lowered but not raised, on 3D paths: at
            // 250 km/h a spacing of 50 becomes 25, while one of 10 stays. This changes the path
            // itself, so a path used in several entries ends up with the smallest value.
            if (auto* path = ZvAs<FlightPath3DClass>(entry.curve);
                path && spacing > 0 && path->spacing > spacing)
                path->SetDrawpointSpacing(spacing);
            // A finish within 0.1 m of the length counts as the end, which absorbs the rounding to
            // two decimals: 1234.57 on a path of 1234.567 m still sets the mark. The next showing
            // then takes the length the path has by that time.
            entry.flyToEnd = std::fabs(entry.finish - FlightCurveLength(entry.curve)) < 0.1;
        }
    }
    done(QDialog::Accepted);
}

void TFormAutoPilot::ButtonCancelClick() {
    done(QDialog::Rejected);
}
