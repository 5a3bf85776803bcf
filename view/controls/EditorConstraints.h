#pragma once
#include <cstdint>
#include <string>

#include "foundation/helpers/ZvHelpers.h"

// Numeric and text constraints shared by the spin edit and the grid cells, and
// the rules that turn typed text into numbers and back. The rules are plain
// functions so that the widgets stay thin.

enum class TNaughtyNumbersAction : uint8_t { nnaPrevent, nnaRedText };

struct TEditorConstraintsInfo {
    bool AllowEmptyText = true;
    int32_t MaxNumericCharacters = 0;
    float MinValue = 0;
    float MaxValue = 0;
    bool EnforceNumericRange = false;
    float Increment = 1.0f;
    int32_t DecimalPlaces = 2;
    int32_t WholePlaces = 0;
    std::string Tail;
    TNaughtyNumbersAction NaughtyNumbersAction = TNaughtyNumbersAction::nnaRedText;

    bool operator==(const TEditorConstraintsInfo&) const = default;
};

TEditorConstraintsInfo SpinEditDefaultConstraints();
TEditorConstraintsInfo GridDefaultConstraints();

// StrToFloatDef kept inside the range of a Single; non-numbers read as the largest value.
float StrToSingleClamped(const std::string& text, float def);
// Characters before the first separator; the whole text for an empty
// separator; empty when the separator is missing or stands first.
std::string TextBefore(const std::string& text, const std::string& separator);
bool IsDigitAt(const std::string& text, int index);

namespace EditRules {

float ClampToRange(const TEditorConstraintsInfo& c, float v);
std::string FormatValue(const TEditorConstraintsInfo& c, float x);
std::string StripTail(const TEditorConstraintsInfo& c, const std::string& text);
std::string AppendTail(const TEditorConstraintsInfo& c, const std::string& body);
// The value a text stands for: tail stripped, read leniently, clamped when the range is enforced.
float ValueOfText(const TEditorConstraintsInfo& c, const std::string& text);
// Brings text to canonical form (full, or the form kept while typing);
// true when it already had it.
bool NormalizeText(const TEditorConstraintsInfo& c, std::string& text, float& value, bool full);

struct ButtonStates {
    bool upEnabled = true;
    bool downEnabled = true;
};
ButtonStates ComputeButtonStates(const TEditorConstraintsInfo& c, const std::string& text, bool enabled);

// One key typed into a numeric text. key is the character, '\b' for
// Backspace, or KeyDelete for the Delete key.
constexpr int KeyDelete = -1;
struct KeyEdit {
    bool accepted = false; // false: beep, text unchanged
    std::string body;      // the text without tail after the key
    int caret = 0;
};
KeyEdit ApplyNumericKey(const TEditorConstraintsInfo& c, const std::string& text, int selStart, int selEnd,
                        int key);
// Text put in at the selection (a paste) as though its characters were typed
// one after another; one refused character refuses it all. A unit tail at its
// end goes first: the edit's own text is copied with it.
KeyEdit ApplyNumericText(const TEditorConstraintsInfo& c, const std::string& text, int selStart, int selEnd,
                         const std::string& inserted);

} // namespace EditRules
