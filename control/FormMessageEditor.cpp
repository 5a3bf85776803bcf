/*
 * Edits the project's script messages in a modal dialog, working on a copy until OK. FormShow
 * loads the copy into Messages, with one list row for each entry, and Selected is the index of the
 * message now in the fields. ShowSelected moves an entry into the fields and StoreSelected moves
 * it back, so the fields must be stored before Selected changes. Fonts are the exception: they are
 * written to the entry as soon as they are chosen. OK checks the names and then replaces the
 * project's whole set.
 */
#include "control/FormMessageEditor.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

#include "foundation/helpers/ZvHelpers.h"
#include "platform/Canvas.h"
#include "project/ProjectClass.h"

namespace messageeditor {

// Message text sits in entries 1 to 10 of the lines array; entry 0 is not used here.
constexpr int kLines = 10;

QFont ToQFont(const TFont& f) {
    QFont q(QString::fromStdString(f.Name));
    // Qt accepts point sizes above zero only, so zero and negative sizes become 1.
    q.setPointSize(std::max(1, f.Size));
    q.setBold(f.Style.Contains(TFontStyle::fsBold));
    q.setItalic(f.Style.Contains(TFontStyle::fsItalic));
    q.setUnderline(f.Style.Contains(TFontStyle::fsUnderline));
    q.setStrikeOut(f.Style.Contains(TFontStyle::fsStrikeOut));
    return q;
}

// Carries over name, size and style but leaves f.Color alone, since a QFont has no colour. The
// caller's text colour therefore survives a change of font.
void FromQFont(const QFont& q, TFont& f) {
    f.Name = q.family().toStdString();
    // Qt reports -1 for a font whose size was set in pixels; that becomes 1.
    f.Size = std::max(1, q.pointSize());
    f.Style = TFontStyles();
    if (q.bold()) f.Style.Include(TFontStyle::fsBold);
    if (q.italic()) f.Style.Include(TFontStyle::fsItalic);
    if (q.underline()) f.Style.Include(TFontStyle::fsUnderline);
    if (q.strikeOut()) f.Style.Include(TFontStyle::fsStrikeOut);
}

// For "  Intro " the first kept character is at 2 and the last at 6, so 6 - 2 + 1 = 5 characters
// are returned. A text of blanks alone gives an empty string, which the OK check relies on.
std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

// The key-up of the name edit renames the list item as the user types.
class NameKeyUpFilter : public QObject {
public:
    // The editor is also the QObject parent, so the filter is deleted with it and needs no other
    // owner.
    NameKeyUpFilter(TFormMessageEditor* editor) : QObject(editor), editor_(editor) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The filter just watches: the event goes on to the edit as usual. Text typed with a key
        // is already in the edit by the time the key is released.
        if (event->type() == QEvent::KeyRelease) editor_->EditNameKeyUp();
        return QObject::eventFilter(watched, event);
    }

private:
    TFormMessageEditor* editor_;
};

} // namespace messageeditor

TFormMessageEditor::TFormMessageEditor(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Script Message Editor");
    setModal(true);
    ListBox = new QListWidget(this);
    ButtonAdd = new QPushButton("Add", this);
    ButtonDelete = new QPushButton("Delete", this);
    ButtonOK = new QPushButton("OK", this);
    ButtonCancel = new QPushButton("Cancel", this);
    ButtonHelp = new QPushButton("Help", this);
    GroupMessage = new QGroupBox(" Message ", this);
    EditName = new QLineEdit(GroupMessage);
    SpinEditWidth = new QSpinBox(GroupMessage);
    SpinEditWidth->setRange(10, 309);
    SpinEditHeight = new QSpinBox(GroupMessage);
    SpinEditHeight->setRange(10, 137);
    ColorButton = new QPushButton("Background Colour", GroupMessage);
    EditFont = new QLineEdit(GroupMessage);
    EditFont->setReadOnly(true);
    ButtonChangeFont = new QPushButton("Change Font", GroupMessage);
    Memo = new QPlainTextEdit(GroupMessage);
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    GroupPosition = new QGroupBox(" Position ", GroupMessage);
    RadioTopLeft = new QRadioButton("Top Left", GroupPosition);
    RadioTopRight = new QRadioButton("Top Right", GroupPosition);
    RadioBottomLeft = new QRadioButton("Bottom Left", GroupPosition);
    RadioBottomRight = new QRadioButton("Bottom Right", GroupPosition);
    auto* positions = new QButtonGroup(this);
    auto* positionLayout = new QGridLayout(GroupPosition);
    int p = 0;
    for (QRadioButton* r : {RadioTopLeft, RadioTopRight, RadioBottomLeft, RadioBottomRight}) {
        // The ids 0 to 3 follow the same order as the position numbers in ShowSelected and
        // StoreSelected. The grid places them two to a row, so p = 2 lands in row 1, column 0.
        positions->addButton(r, p);
        positionLayout->addWidget(r, p / 2, p % 2);
        ++p;
    }

    auto* fields = new QFormLayout;
    fields->addRow("Name", EditName);
    fields->addRow("Width", SpinEditWidth);
    fields->addRow("Height", SpinEditHeight);
    fields->addRow(ColorButton);
    auto* fontRow = new QHBoxLayout;
    fontRow->addWidget(EditFont, 1);
    fontRow->addWidget(ButtonChangeFont);
    fields->addRow(fontRow);
    auto* messageLayout = new QHBoxLayout(GroupMessage);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(GroupPosition);
    left->addStretch();
    messageLayout->addLayout(left);
    messageLayout->addWidget(Memo, 1, Qt::AlignTop | Qt::AlignLeft);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(ButtonAdd);
    listButtons->addWidget(ButtonDelete);
    auto* listSide = new QVBoxLayout;
    listSide->addWidget(ListBox, 1);
    listSide->addLayout(listButtons);
    auto* top = new QHBoxLayout;
    top->addLayout(listSide);
    top->addWidget(GroupMessage, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton* b : {ButtonOK, ButtonCancel, ButtonHelp})
        buttons->addWidget(b);
    auto* all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);
    resize(760, 360);

    // The two choosers are held as callable members, and their callers test them for being empty.
    // Each returns false on cancel and leaves its argument as it was.
    AskFont = [this](TFont& font) {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, messageeditor::ToQFont(font), this);
        if (ok) messageeditor::FromQFont(chosen, font);
        return ok;
    };
    AskColour = [this](uint32_t& colour) {
        const QColor chosen = QColorDialog::getColor(QColor::fromRgba(ColorToArgb(colour)), this);
        if (!chosen.isValid()) return false;
        // Packs the colour with red in the lowest byte: red 255, green 128 and blue 0 give
        // 0x0080FF.
        colour = uint32_t(chosen.red()) | uint32_t(chosen.green()) << 8 | uint32_t(chosen.blue()) << 16;
        return true;
    };

    EditName->installEventFilter(new messageeditor::NameKeyUpFilter(this));
    // The selection follows the keyboard as well as the mouse; the editor's own changes of the list
    // are made with its signals blocked.
    connect(ListBox, &QListWidget::currentRowChanged, this, [this] { ListBoxClick(); });
    connect(ButtonAdd, &QPushButton::clicked, this, [this] { ButtonAddClick(); });
    connect(ButtonDelete, &QPushButton::clicked, this, [this] { ButtonDeleteClick(); });
    connect(ButtonOK, &QPushButton::clicked, this, [this] { ButtonOKClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] { ButtonCancelClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] { ButtonHelpClick(); });
    connect(SpinEditWidth, &QSpinBox::valueChanged, this, [this] { SpinEditWidthChange(); });
    connect(SpinEditHeight, &QSpinBox::valueChanged, this, [this] { SpinEditHeightChange(); });
    connect(ColorButton, &QPushButton::clicked, this, [this] {
        // The chooser works on a local copy, so ButtonColour changes through
        // ColorButtonColorChange and not before the user has agreed.
        uint32_t colour = ButtonColour;
        if (AskColour && AskColour(colour)) ColorButtonColorChange(colour);
    });
    connect(ButtonChangeFont, &QPushButton::clicked, this, [this] { ButtonChangeFontClick(); });
}

bool TFormMessageEditor::ShowModal() {
    return exec() == QDialog::Accepted;
}

void TFormMessageEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Restoring a minimised window shows it again without a new showing.
    if (!event->spontaneous()) FormShow();
}

void TFormMessageEditor::FormShow() {
    memoFont_ = TFont();
    memoFont_.Name = "MS Gothic";
    memoFont_.Size = 8;
    memoFont_.Color = clBlack;
    EditFont->setText(QString::fromStdString(memoFont_.Name));
    // Without this, clearing and refilling the list would call ListBoxClick, whose StoreSelected
    // would write the fields of the last showing into the messages being loaded.
    const QSignalBlocker quiet(ListBox);
    Messages.clear();
    ListBox->clear();
    if (ProjectClass* project = CurrentProject) {
        // The project counts its messages from 1, while Messages and the list rows count from 0.
        for (int32_t i = 1; i <= project->GetScriptMessageCount(); ++i) {
            ScriptMessageType m;
            project->GetScriptMessage(i, m);
            Messages.push_back(m);
            ListBox->addItem(QString::fromStdString(m.name));
        }
    }
    // -1 means that no message is selected; ShowSelected then empties and disables the fields.
    Selected = Messages.empty() ? -1 : 0;
    ListBox->setCurrentRow(Selected);
    ButtonOK->setEnabled(OKAllowed);
    ShowSelected();
}

void TFormMessageEditor::ApplyMemoSize() {
    // The memo takes the message's width and height as its own fixed size, so it serves as a
    // preview.
    Memo->setFixedSize(SpinEditWidth->value(), SpinEditHeight->value());
}

// Reads both ButtonColour and the colour in memoFont_, so those have to be up to date first. The
// button gets the same background as the memo.
void TFormMessageEditor::ApplyMemoColour() {
    QPalette palette = Memo->palette();
    palette.setColor(QPalette::Base, QColor::fromRgba(ColorToArgb(ButtonColour)));
    palette.setColor(QPalette::Text, QColor::fromRgba(ColorToArgb(memoFont_.Color)));
    Memo->setPalette(palette);
    QPalette buttonPalette = ColorButton->palette();
    buttonPalette.setColor(QPalette::Button, QColor::fromRgba(ColorToArgb(ButtonColour)));
    ColorButton->setPalette(buttonPalette);
}

void TFormMessageEditor::ApplyMemoFont(const TFont& font) {
    memoFont_ = font;
    EditFont->setText(QString::fromStdString(font.Name));
    EditFont->setFont(messageeditor::ToQFont(font));
    Memo->setFont(messageeditor::ToQFont(font));
    // The text colour is part of the font record but goes through the palette, so a new font means
    // painting the colours again.
    ApplyMemoColour();
}

void TFormMessageEditor::ShowSelected() {
    const bool any = Selected >= 0 && Selected < int(Messages.size());
    for (QWidget* w : {static_cast<QWidget*>(EditName), static_cast<QWidget*>(SpinEditWidth),
                       static_cast<QWidget*>(SpinEditHeight), static_cast<QWidget*>(ColorButton),
                       static_cast<QWidget*>(EditFont), static_cast<QWidget*>(ButtonChangeFont),
                       static_cast<QWidget*>(Memo), static_cast<QWidget*>(GroupPosition),
                       static_cast<QWidget*>(ButtonDelete)})
        w->setEnabled(any);
    if (!any) {
        EditName->clear();
        Memo->clear();
        RadioTopLeft->setChecked(true);
        return;
    }
    // The reference stays good while the fields are filled: the spin boxes do signal their
    // changes, but those handlers only resize the memo and leave Messages alone.
    const ScriptMessageType& m = Messages[size_t(Selected)];
    EditName->setText(QString::fromStdString(m.name));
    SpinEditWidth->setValue(m.width);
    SpinEditHeight->setValue(m.height);
    ButtonColour = uint32_t(m.colour);
    QStringList lines;
    // All ten lines go in, empty ones included, so the memo shows ten lines even for a short
    // message and each keeps its number when stored again.
    for (int i = 1; i <= messageeditor::kLines; ++i)
        lines << QString::fromStdString(m.lines[size_t(i)]);
    Memo->setPlainText(lines.join('\n'));
    // Called directly because a spin box does not signal when it is given the value it already
    // has.
    ApplyMemoSize();
    QRadioButton* positions[] = {RadioTopLeft, RadioTopRight, RadioBottomLeft, RadioBottomRight};
    // A position of 4 or more has no button and is shown as Top Left.
    positions[m.position < 4 ? m.position : 0]->setChecked(true);
    TFont font;
    font.Name = m.fontName;
    font.Size = m.fontSize;
    font.Color = uint32_t(m.fontColour);
    font.Style = m.fontStyle;
    ApplyMemoFont(font);
}

// Writes the fields back into the entry at Selected and does nothing when there is none. The font
// is left out, since ButtonChangeFontClick has stored it already.
void TFormMessageEditor::StoreSelected() {
    if (Selected < 0 || Selected >= int(Messages.size())) return;
    ScriptMessageType& m = Messages[size_t(Selected)];
    m.name = EditName->text().toStdString();
    m.width = SpinEditWidth->value();
    m.height = SpinEditHeight->value();
    m.colour = int32_t(ButtonColour);
    // Clearing first keeps old text from staying behind when the memo now has fewer lines.
    for (int i = 1; i <= messageeditor::kLines; ++i)
        m.lines[size_t(i)].clear();
    const QStringList lines = Memo->toPlainText().split('\n');
    // Memo line i goes to entry i + 1. Text beyond the tenth line is dropped: of twelve lines, the
    // last two are not kept.
    for (int i = 0; i < lines.size() && i < messageeditor::kLines; ++i)
        m.lines[size_t(i + 1)] = lines[i].toStdString();
    m.position = RadioTopRight->isChecked() ? 1 : RadioBottomLeft->isChecked() ? 2
                                            : RadioBottomRight->isChecked() ? 3
                                                                            : 0;
}

void TFormMessageEditor::ListBoxClick() {
    // Selected still names the message being left, so its fields are saved before the index moves
    // on. In the other order the old text would land in the newly chosen message.
    StoreSelected();
    Selected = ListBox->currentRow();
    ShowSelected();
}

void TFormMessageEditor::ButtonAddClick() {
    // Saves the current edits first, which also lets the search for a free name see a name that
    // has just been typed.
    StoreSelected();
    auto used = [this](const std::string& name) {
        return std::any_of(Messages.begin(), Messages.end(), [&](const ScriptMessageType& m) { return m.name == name; });
    };
    std::string name = "Message 1";
    // Takes the lowest free number: with "Message 1" and "Message 3" present, the new one is
    // "Message 2".
    for (int n = 2; used(name); ++n)
        name = "Message " + std::to_string(n);
    ScriptMessageType m;
    m.name = name;
    // The new message starts at the largest size that the two spin boxes allow.
    m.width = 309;
    m.height = 137;
    m.colour = int32_t(clInfoBk);
    m.fontName = "MS Gothic";
    m.fontSize = 8;
    m.fontColour = int32_t(clBlack);
    Messages.push_back(m);
    // Selected points to the new entry before the row changes. If the list signalled, ListBoxClick
    // would store the previous message's fields over the new one.
    const QSignalBlocker quiet(ListBox);
    ListBox->addItem(QString::fromStdString(name));
    Selected = int(Messages.size()) - 1;
    ListBox->setCurrentRow(Selected);
    ShowSelected();
}

void TFormMessageEditor::ButtonDeleteClick() {
    if (Selected < 0 || Selected >= int(Messages.size())) return;
    // The fields are not stored first, as they belong to the entry being removed.
    Messages.erase(Messages.begin() + Selected);
    // Taking out the current row makes the list choose another. An unblocked signal would then
    // store the deleted message's fields into the entry that has moved up to its index.
    const QSignalBlocker quiet(ListBox);
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ListBox->takeItem(Selected);
    // No neighbour is chosen in its place; with -1 the next StoreSelected has nothing to write.
    Selected = -1;
    ListBox->setCurrentRow(-1);
    ShowSelected();
}

void TFormMessageEditor::ButtonOKClick() {
    // Brings the edits still in the fields into Messages, so that the checks and the save below
    // include them.
    StoreSelected();
    std::set<std::string> names;
    for (const ScriptMessageType& m : Messages)
        if (messageeditor::Trimmed(m.name).empty()) {
            LastMessage = "Script message names cannot be blank";
            QuietMessageDlg(LastMessage, 0, 0, 0);
            return;
        }
    // Names are compared without outer blanks but with their case, so "Intro" and "Intro " clash
    // while "Intro" and "intro" do not. The first pass has already ruled out blank names.
    for (const ScriptMessageType& m : Messages)
        if (!names.insert(messageeditor::Trimmed(m.name)).second) {
            LastMessage = "Script message name is not unique";
            QuietMessageDlg(LastMessage, 0, 0, 0);
            return;
        }
    if (ProjectClass* project = CurrentProject) {
        // Reached once both checks have passed, so a refused name leaves the project as it was and
        // the dialog open. The set is replaced as a whole, which covers added, deleted and changed
        // messages alike.
        project->ClearScriptMessages();
        for (const ScriptMessageType& m : Messages)
            project->AddScriptMessage(m);
    }
    accept();
}

void TFormMessageEditor::ButtonCancelClick() {
    // The edits were made in Messages, not in the project, and the next FormShow clears them.
    reject();
}

void TFormMessageEditor::SpinEditWidthChange() {
    ApplyMemoSize();
}

void TFormMessageEditor::SpinEditHeightChange() {
    ApplyMemoSize();
}

void TFormMessageEditor::ColorButtonColorChange(uint32_t colour) {
    // Changes the preview at once; the message itself receives the colour at the next
    // StoreSelected.
    ButtonColour = colour;
    ApplyMemoColour();
}

void TFormMessageEditor::EditNameKeyUp() {
    // Updates the list caption alone. The name reaches Messages later, through StoreSelected.
    if (Selected >= 0 && Selected < ListBox->count()) ListBox->item(Selected)->setText(EditName->text());
}

void TFormMessageEditor::ButtonChangeFontClick() {
    // A copy is offered to the chooser, so cancelling leaves the memo's font untouched.
    TFont font = memoFont_;
    if (!AskFont || !AskFont(font)) return;
    ApplyMemoFont(font);
    if (Selected < 0 || Selected >= int(Messages.size())) return;
    ScriptMessageType& m = Messages[size_t(Selected)];
    // Stored here because StoreSelected does not write the font; without these lines the choice
    // would be lost on moving to another message.
    m.fontName = font.Name;
    m.fontSize = font.Size;
    m.fontColour = int32_t(font.Color);
    m.fontStyle = font.Style;
}
