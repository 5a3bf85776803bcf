// Fuzz target: the numeric text rules and the check-list text of the edit controls.
#include <cstdint>
#include <string>
#include <vector>

#include "view/controls/DropdownChecklist.h"
#include "view/controls/EditorConstraints.h"

namespace {
const char* const FuzzTails[] = {"", " m", " km/h", "%", " Deg"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first bytes choose the constraints, the rest is the text.
    TEditorConstraintsInfo c;
    // One byte sets two limits: 30 gives 30 % 4 = 2 decimal places and 30 >> 2 = 7 whole places.
    // The ranges are 0 to 3 and 0 to 12.
    c.DecimalPlaces = data[0] % 4;
    c.WholePlaces = (data[0] >> 2) % 13;
    c.EnforceNumericRange = data[1] & 1;
    c.MaxNumericCharacters = (data[1] >> 1) % 12;
    c.Tail = FuzzTails[data[2] % 5];
    // The signed byte counts in quarters, from -32 to 31.75. The maximum lies 0 to 310 above it,
    // so the range is never inverted: bytes 17 and 252 give the tail " km/h", minimum -1 and
    // maximum 19.
    c.MinValue = static_cast<int8_t>(data[3]) / 4.0f;
    c.MaxValue = c.MinValue + (data[2] >> 3) * 10.0f;
    std::string text(reinterpret_cast<const char*>(data + 4), size - 4);

    float value = 0;
    // Two copies, so the second call starts from the input text whatever the first did to its own.
    std::string typing = text, full = text;
    EditRules::NormalizeText(c, typing, value, false);
    EditRules::NormalizeText(c, full, value, true);
    EditRules::FormatValue(c, value);
    EditRules::FormatValue(c, StrToSingleClamped(text, 0));
    EditRules::ComputeButtonStates(c, text, true);
    int len = static_cast<int>(text.size());
    // For an empty text the two numbers passed are 0 and 1, the second already beyond its length.
    for (int key : {int('5'), int('.'), int('-'), int('\b'), EditRules::KeyDelete, int('x')})
        EditRules::ApplyNumericKey(c, text, len / 3, len / 2 + 1, key);

    // The names include one that begins another, one with a dot and a space, and an empty one.
    std::vector<std::string> items = {"Red", "Red Car", "St. James", "", "a"};
    std::vector<std::string> pieces = SplitCheckListText(text, items);
    std::vector<bool> checked(items.size(), true);
    JoinCheckedItems(items, checked);
    FindListSeparator(text);
    return 0;
}
