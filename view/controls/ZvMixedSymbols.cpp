/*
 * Splits marked-up text into pieces of one font each and works out where each is drawn. Layout
 * walks the text twice with the same tokenizer: pass 1 measures, chooses the word wraps and
 * records every line, and pass 2 uses those records to align the lines and place the pieces. Both
 * passes must see the same pieces in the same order, since wraps are remembered by piece number.
 * The canvas font serves as base and as measuring tool, so it is changed on the way and put back
 * at the end.
 */
#include "view/controls/ZvMixedSymbols.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/helpers/ZvUtils.h"

// The first matching rule wins, so their order counts. The result is added to the piece's top, so
// negative values move it up: a lowered piece with d1 = 19 gives -3, and a raised "2" with d2 = 5
// gives -2. A lowered piece with d1 of 17 or 21 misses the first rule and is caught by the later
// one, giving -1 or -5.
int32_t JapaneseTopAdjustment(const JapaneseFlags& flags, int32_t d1, int32_t d2, const std::string& piece,
                              bool textStartsWithLetter) {
    char first = piece.empty() ? '\0' : piece[0];
    if (flags.Lowered && d1 > 17 && d1 <= 20) return -(d1 - 16);
    if (flags.Raised && d2 < 8 && (first == '2' || first == '3' || first == '4')) return -2;
    if (d1 == 12 && d2 == 0) return 2;
    if (flags.Symbol && d1 == 12 && d2 == -3) return 2;
    if ((flags.Lowered || flags.Symbol) && d1 >= 17 && d1 <= 21) return -(d1 - 16);
    if (!flags.Raised && !textStartsWithLetter && d2 > 20) return 2;
    return 0;
}

namespace zvmixedsymbols {

// Y is the offset pass 2 starts the line with. Pieces there hang above their offset, so for plain
// text it is the line's bottom: two lines of 16 pixels have Y 16 and 32.
struct LineRecord {
    int32_t Width = 0, Height = 0, Y = 0;
};

// Both passes walk the same tokens; the first lays the lines out, the second places the pieces.
class Layout {
public:
    Layout(TCanvas& canvas, const std::string& text, TRect& rect, uint32_t flags)
        : c_(canvas), s_(text), rect_(rect), flags_(flags), base_(canvas.Font) {
        // Orientation counts tenths of a degree.
        angle_ = base_.Orientation / 10.0;
        japanese_ = base_.Charset == SHIFTJIS_CHARSET && canvas.TextMetrics().InternalLeading == 0;
        // Looks at the raw text, so a caption that opens with a marker does not count as starting
        // with a letter.
        startsWithLetter_ =
            !text.empty() && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    }

    std::vector<MixedSymbolPiece> Run() {
        Walk(1);
        if (!endedInBreak_ || lines_.empty()) EndLine();
        int32_t sum = 0;
        for (const LineRecord& l : lines_)
            sum += l.Height;
        if (flags_ & DT_CALCRECT) {
            rect_.Right = rect_.Left + widest_ + 1;
            rect_.Bottom = rect_.Top + 1 + sum;
            return {};
        }
        int32_t height = rect_.Height();
        int32_t shift = 0;
        // Text taller than the rectangle starts at the top whatever the flags say, and DT_VCENTER
        // wins over DT_BOTTOM. Two 16-pixel lines in a height of 52 move down by 10.
        if ((flags_ & (DT_VCENTER | DT_BOTTOM)) && sum < height)
            shift = (flags_ & DT_VCENTER) ? (height - sum) / 2 : height - sum;
        for (LineRecord& l : lines_)
            l.Y += shift;
        // Walk resets lineTop_ in pass 1 only, so pass 2 relies on this value.
        lineTop_ = shift;
        Walk(2);
        return std::move(pieces_);
    }

private:
    void Walk(int pass) {
        pass_ = pass;
        x_ = 0;
        offset_ = lineBase_ = 0;
        if (pass == 1) lineTop_ = lineBottom_ = firstBottom_ = 0;
        firstPiece_ = true;
        symbolMode_ = false;
        jflags_ = {};
        desc_ = base_;
        // Each pass starts from the base font, or the second would measure with what the first
        // left behind.
        c_.Font = desc_;
        line_ = 0;
        pieceNo_ = 0;
        endedInBreak_ = false;
        if (pass == 2) StartLine(0);
        const bool wrap = flags_ & DT_WORDBREAK;
        size_t i = 0, n = s_.size();
        while (i < n) {
            char ch = s_[i];
            if (ch == '/' || ch == '\r') {
                if (i + 1 >= n) break; // a lone slash or CR at the end
                char next = s_[i + 1];
                if (ch == '/' && next == '/') {
                    Piece(ReadPiece(i, wrap));
                } else if (ch == '\r' && next == '\n') {
                    LineBreak();
                    i += 2;
                    endedInBreak_ = i >= n;
                    continue;
                } else {
                    Marker(next);
                    i += 2;
                }
            } else {
                Piece(ReadPiece(i, wrap));
            }
            endedInBreak_ = false;
        }
        c_.Font = base_;
    }

    // Text up to the next marker or CR; with word wrap one word and the blanks after it.
    std::string ReadPiece(size_t& i, bool wrap) const {
        // Walk calls this at plain text or at "//", so at least one character is consumed and its
        // loop advances. With wrap, "ab  cd" comes out as "ab  " and then "cd"; "a//b" is the
        // single piece "a/b".
        std::string piece;
        bool sawBlank = false;
        while (i < s_.size()) {
            char ch = s_[i];
            if (ch == '\r') break;
            if (ch == '/') {
                if (i + 1 < s_.size() && s_[i + 1] == '/') {
                    if (wrap && sawBlank) break;
                    piece += '/';
                    i += 2;
                    continue;
                }
                break;
            }
            if (wrap) {
                if (ch == ' ')
                    sawBlank = true;
                else if (sawBlank)
                    break;
            }
            piece += ch;
            ++i;
        }
        return piece;
    }

    void Marker(char m) {
        // Heights are taken from the base and do not build up, but offset_ does: two shifts in a
        // row add. For a height of 20 the shift is 4 and the new height 18.
        int32_t h = base_.PixelHeight();
        switch (m) {
        case 'b':
            offset_ -= h / 5;
            desc_.Height = h * 9 / 10;
            if (pass_ == 2 && japanese_) jflags_.Lowered = true;
            break;
        case 'p':
            offset_ += h / 5;
            desc_.Height = h * 9 / 10;
            if (pass_ == 2 && japanese_) jflags_.Raised = true;
            break;
        case 'c':
            desc_.Name = "Trebuchet MS";
            break;
        case 'd':
            desc_.Style.Include(TFontStyle::fsBold);
            break;
        case 'g':
            desc_.Name = "Symbol";
            if (!japanese_)
                desc_.Height = h * 11 / 10;
            else if (pass_ == 2)
                jflags_.Symbol = true;
            symbolMode_ = true;
            break;
        case 'i':
            desc_.Style.Include(TFontStyle::fsItalic);
            break;
        case 'n':
            // Undoes shift and height but keeps typeface and style; t does the reverse for the
            // shift, restoring the whole font and leaving offset_ alone.
            offset_ = lineBase_;
            desc_.Height = h;
            break;
        case 's':
            desc_.Height = h * 4 / 5;
            break;
        case 't':
            desc_ = base_;
            symbolMode_ = false;
            break;
        default:
            // An unknown letter changes nothing, and as Walk skips both characters nothing is
            // drawn for it.
            return;
        }
        c_.Font = desc_;
    }

    void Piece(const std::string& text) {
        if (text.empty()) return;
        TSize size = c_.TextExtent(text);
        ++pieceNo_;
        if (pass_ == 1) {
            // A word too wide for the rectangle at the start of a line closes an empty line of
            // height 0, which takes no room.
            if ((flags_ & DT_WORDBREAK) && x_ + size.cx > rect_.Width()) {
                wrapBefore_.insert(pieceNo_);
                EndLine();
                x_ = 0;
            }
            if (firstPiece_) firstBottom_ = offset_ + size.cy;
            firstPiece_ = false;
            lineBottom_ = std::max(lineBottom_, offset_ + size.cy);
            lineTop_ = std::min(lineTop_, offset_);
            x_ += size.cx;
            widest_ = std::max(widest_, x_);
            return;
        }
        // The second pass breaks where the first did, so that every line has its record.
        if (wrapBefore_.count(pieceNo_)) {
            NextLine();
            x_ = 0;
        }
        int32_t top = offset_ - size.cy;
        // The corrections apply to unrotated text only, and the flags are cleared below, so a
        // marker affects just the next piece.
        if (japanese_ && std::fabs(angle_) < 1e-7)
            top +=
                JapaneseTopAdjustment(jflags_, offset_ - lineTop_, top - lineTop_, text, startsWithLetter_);
        TIntPoint at{x_, top}, turned;
        // Turns the point about the rectangle's top left corner, which is added afterwards.
        RotateIntPoint(at, turned, -angle_);
        pieces_.push_back({text, desc_, {rect_.Left + turned.x, rect_.Top + turned.y}});
        jflags_ = {};
        x_ += size.cx;
    }

    void LineBreak() {
        if (pass_ == 1) {
            EndLine();
            x_ = 0;
        } else {
            NextLine();
            StartLine(line_);
        }
    }

    // Pass 1: records the line and starts the next one below it.
    void EndLine() {
        // Uses the extremes Piece gathered, so a shifted piece makes the line taller. The fields
        // are reset only after the record is taken.
        LineRecord rec{x_, lineBottom_ - lineTop_, offset_ - lineTop_ + firstBottom_};
        lines_.push_back(rec);
        offset_ += rec.Height;
        lineBase_ = lineTop_ = lineBottom_ = offset_;
        firstBottom_ = 0;
        firstPiece_ = true;
        ++line_;
    }

    // Pass 2.
    void NextLine() {
        lineTop_ += lines_[line_].Height;
        // After a CR LF at the very end there is no further record, so the index stays on the last
        // line.
        if (line_ + 1 < lines_.size()) ++line_;
        lineBase_ = offset_ = lines_[line_].Y;
    }
    void StartLine(size_t index) {
        const LineRecord& l = lines_[index];
        // Needs the line's full width, which is known only after pass 1.
        if (flags_ & DT_RIGHT)
            x_ = rect_.Width() - l.Width - 1;
        else if (flags_ & DT_CENTER)
            x_ = (rect_.Width() - l.Width) / 2;
        else
            x_ = 0;
        lineBase_ = offset_ = l.Y;
    }

    TCanvas& c_;
    const std::string& s_;
    TRect& rect_;
    uint32_t flags_;
    TFont base_, desc_;
    double angle_ = 0;
    bool japanese_ = false, startsWithLetter_ = false;

    int pass_ = 1;
    int32_t x_ = 0, offset_ = 0, lineBase_ = 0, lineTop_ = 0, lineBottom_ = 0, firstBottom_ = 0, widest_ = 0;
    bool firstPiece_ = true, symbolMode_ = false, endedInBreak_ = false;
    JapaneseFlags jflags_;
    size_t line_ = 0;
    int pieceNo_ = 0;
    std::set<int> wrapBefore_;
    std::vector<LineRecord> lines_;
    std::vector<MixedSymbolPiece> pieces_;
};

} // namespace zvmixedsymbols

std::vector<MixedSymbolPiece> LayoutMixedSymbolText(TCanvas& canvas, const std::string& text, TRect& rect,
                                                    uint32_t flags) {
    // Layout changes the canvas font while measuring, so it is restored on both the normal and the
    // throwing path.
    TFont saved = canvas.Font;
    try {
        auto pieces = zvmixedsymbols::Layout(canvas, text, rect, flags).Run();
        canvas.Font = saved;
        return pieces;
    } catch (...) {
        canvas.Font = saved;
        throw;
    }
}

// With DT_CALCRECT there are no pieces, so this only updates rect. Callers that paint clear the
// brush beforehand, as it is left untouched here.
void DrawMixedSymbolText(TCanvas& canvas, const std::string& text, TRect& rect, uint32_t flags) {
    std::vector<MixedSymbolPiece> pieces = LayoutMixedSymbolText(canvas, text, rect, flags);
    TFont saved = canvas.Font;
    for (const MixedSymbolPiece& p : pieces) {
        canvas.Font = p.Font;
        canvas.TextOut(p.At.x, p.At.y, p.Text);
    }
    canvas.Font = saved;
}
