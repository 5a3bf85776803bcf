/*
 * Applies numeric constraints to text: it filters typed or pasted characters, turns the result
 * into a number and writes it back in canonical form. The rules work on the body, the text without
 * its unit tail; the key functions return just that body, so the caller has to add the tail again.
 * They check characters and positions but not the range: ValueOfText clamps, and NormalizeText
 * builds on it. No state is kept between calls.
 */
#include "view/controls/EditorConstraints.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

TEditorConstraintsInfo SpinEditDefaultConstraints() {
    TEditorConstraintsInfo c;
    c.AllowEmptyText = true;
    c.MaxNumericCharacters = 9;
    c.EnforceNumericRange = true;
    c.DecimalPlaces = 0;
    return c;
}

TEditorConstraintsInfo GridDefaultConstraints() {
    return TEditorConstraintsInfo{};
}

float StrToSingleClamped(const std::string& text, float def) {
    double v = StrToFloatDef(text, def);
    // NaN fails each comparison and would slip through this clamp and ClampToRange alike, so it
    // has its own test.
    if (std::isnan(v) || v > 3.4e38) return 3.4e38f;
    if (v < -3.4e38) return -3.4e38f;
    if (std::fabs(v) < 1.5e-45) return 0.0f;
    return static_cast<float>(v);
}

std::string TextBefore(const std::string& text, const std::string& separator) {
    if (separator.empty()) return text;
    size_t p = text.find(separator);
    if (p == std::string::npos) return std::string();
    return text.substr(0, p);
}

bool IsDigitAt(const std::string& text, int index) {
    return index >= 0 && index < static_cast<int>(text.size()) &&
           std::isdigit(static_cast<unsigned char>(text[index]));
}

namespace EditRules {

float ClampToRange(const TEditorConstraintsInfo& c, float v) {
    if (v < c.MinValue) v = c.MinValue;
    if (v > c.MaxValue) v = c.MaxValue;
    return v;
}

// A text that lacks a set tail strips to nothing: with the tail " kg", "12 kg" gives "12" but "12"
// gives an empty body.
std::string StripTail(const TEditorConstraintsInfo& c, const std::string& text) {
    return TextBefore(text, c.Tail);
}

std::string AppendTail(const TEditorConstraintsInfo& c, const std::string& body) {
    return body + c.Tail;
}

std::string FormatValue(const TEditorConstraintsInfo& c, float x) {
    float v = c.EnforceNumericRange ? ClampToRange(c, x) : x;
    std::string text = FormatFixed(v, c.DecimalPlaces) + c.Tail;
    size_t sep = text.find(ZvDecimalSeparator);
    if (sep != std::string::npos) {
        while (static_cast<int>(sep) < c.WholePlaces) {
            text.insert(text.begin(), '0');
            ++sep;
        }
    } else {
        // The guard ends the loop when the length cannot grow: with the tail "0", each inserted
        // zero is itself taken for the tail.
        for (int guard = 0;
             guard < c.WholePlaces && static_cast<int>(StripTail(c, text).size()) < c.WholePlaces; ++guard)
            text.insert(text.begin(), '0');
    }
    return text;
}

float ValueOfText(const TEditorConstraintsInfo& c, const std::string& text) {
    float v = StrToSingleClamped(StripTail(c, text), 0);
    return c.EnforceNumericRange ? ClampToRange(c, v) : v;
}

// The full form suits a finished entry, the other one still being typed. With DecimalPlaces 2,
// "1.5" stays as it is while typing but becomes "1.50" in full. Under an enforced maximum of 100,
// "150" turns into "100" and the result is false.
bool NormalizeText(const TEditorConstraintsInfo& c, std::string& text, float& value, bool full) {
    std::string body = StripTail(c, text);
    value = ValueOfText(c, text);
    double magnitude = std::fabs(static_cast<double>(value));
    std::string prefix, number;
    if (full) {
        if (value < 0) prefix = "-";
        number = FormatFixed(magnitude, c.DecimalPlaces) + c.Tail;
    } else {
        int i = 0;
        if (!body.empty() && (body[0] == '-' || body[0] == '+')) prefix += body[i++];
        // Leading zeros such as those of "007" survive typing. The last digit is left for
        // FormatFixed, otherwise "0" would come out as "00".
        while (i < static_cast<int>(body.size()) && body[i] == '0' && IsDigitAt(body, i + 1))
            prefix += body[i++];
        size_t sep = body.find(ZvDecimalSeparator);
        if (sep == std::string::npos)
            number = FormatFixed(magnitude, 0) + c.Tail;
        else if (sep + 1 < body.size()) {
            int typed = static_cast<int>(body.size() - sep - 1);
            number = FormatFixed(magnitude, std::min(typed, c.DecimalPlaces)) + c.Tail;
        } else
            number = FormatFixed(magnitude, 0) + ZvDecimalSeparator + c.Tail;
    }
    std::string canonical = prefix + number;
    bool same = canonical == text;
    text = canonical;
    return same;
}

ButtonStates ComputeButtonStates(const TEditorConstraintsInfo& c, const std::string& text, bool enabled) {
    ButtonStates s;
    if (!enabled) {
        s.upEnabled = s.downEnabled = false;
        return s;
    }
    float n = ClampToRange(c, StrToSingleClamped(StripTail(c, text), 0));
    // Being less than one unit of the last decimal away counts as reaching the limit: with no
    // decimals and a maximum of 10, 9 leaves the up button on and 9.5 turns it off.
    double eps = std::max(std::pow(10.0, -c.DecimalPlaces), 1e-8);
    s.downEnabled = !(c.EnforceNumericRange && std::fabs(static_cast<double>(n) - c.MinValue) < eps);
    s.upEnabled = !(c.EnforceNumericRange && std::fabs(static_cast<double>(n) - c.MaxValue) < eps);
    return s;
}

KeyEdit ApplyNumericKey(const TEditorConstraintsInfo& c, const std::string& text, int selStart, int selEnd,
                        int key) {
    KeyEdit r;
    std::string body = StripTail(c, text);
    int len = static_cast<int>(body.size());
    // A caret inside the tail moves to the end of the body: in "12 kg" position 5 becomes 2.
    selStart = std::clamp(selStart, 0, len);
    selEnd = std::clamp(selEnd, 0, len);
    if (selEnd < selStart) std::swap(selStart, selEnd);
    if (key == '\b' || key == KeyDelete) {
        if (selStart != selEnd) {
            body.erase(selStart, selEnd - selStart);
        } else if (key == '\b' && selStart > 0) {
            body.erase(--selStart, 1);
        } else if (key == KeyDelete && selStart < len) {
            body.erase(selStart, 1);
        }
        r.accepted = true;
        r.body = body;
        r.caret = selStart;
        return r;
    }
    char ch = static_cast<char>(key);
    bool allowed = key >= '0' && key <= '9';
    if (key == '+' || key == '-') allowed = selStart == 0 && (!c.EnforceNumericRange || c.MinValue < 0);
    if (key == ZvDecimalSeparator) {
        // Typing the separator in front of the existing one steps over it: "1.5" with the caret at
        // 1 keeps its text and the caret goes to 2.
        if (selStart == selEnd && selStart < len && body[selStart] == ZvDecimalSeparator) ++selEnd;
        allowed = c.DecimalPlaces > 0 &&
                  body.substr(0, selStart).find(ZvDecimalSeparator) == std::string::npos &&
                  body.substr(selEnd).find(ZvDecimalSeparator) == std::string::npos;
    }
    if (!allowed) return r;
    // The limit counts sign and separator too, and 0 means none. A selection skips it, since
    // replacing cannot lengthen the text.
    if (c.MaxNumericCharacters > 0 && selStart == selEnd && len >= c.MaxNumericCharacters) return r;
    body.replace(selStart, selEnd - selStart, 1, ch);
    r.caret = selStart + 1;
    size_t sep = body.find(ZvDecimalSeparator);
    // A digit typed among full decimals pushes out a trailing zero: with DecimalPlaces 2, 7 typed
    // at 2 in "1.50" gives "1.750", then "1.75".
    if (sep != std::string::npos && static_cast<int>(body.size() - sep - 1) > c.DecimalPlaces &&
        r.caret != static_cast<int>(body.size()) && body.back() == '0')
        body.pop_back();
    r.accepted = true;
    r.body = body;
    return r;
}

KeyEdit ApplyNumericText(const TEditorConstraintsInfo& c, const std::string& text, int selStart, int selEnd,
                         const std::string& inserted) {
    std::string chars = inserted;
    if (!c.Tail.empty() && chars.size() >= c.Tail.size() &&
        chars.compare(chars.size() - c.Tail.size(), c.Tail.size(), c.Tail) == 0)
        chars.erase(chars.size() - c.Tail.size());
    if (chars.empty()) return KeyEdit{};
    KeyEdit r;
    std::string current = text;
    for (char ch : chars) {
        // A control character would read as Backspace; bytes of other
        // characters stay above 0x7F, which no rule allows.
        auto code = static_cast<unsigned char>(ch);
        if (code < 0x20) return KeyEdit{};
        r = ApplyNumericKey(c, current, selStart, selEnd, code);
        if (!r.accepted) return KeyEdit{};
        // ApplyNumericKey strips the tail again, and without it the next call would see an empty
        // body.
        current = r.body + c.Tail;
        selStart = selEnd = r.caret;
    }
    return r;
}

} // namespace EditRules
