// Fuzz target: laying out and drawing captions with symbol markers (list items
// may carry names from scene files).
#include <cstdint>
#include <string>

#include "platform/Bitmap.h"
#include "tests/support/ProgramStart.h"
#include "view/controls/ZvMixedSymbols.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartProgramOffscreen();
    if (size < 4) return 0;
    // Head: flags, font height, orientation choice, rectangle width.
    uint32_t flags = data[0] & (DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM | DT_WORDBREAK);
    TBitmap bmp;
    bmp.SetSize(64, 48);
    TCanvas canvas(bmp);
    canvas.Font.Name = "DejaVu Sans";
    canvas.Font.Height = -static_cast<int32_t>(data[1] % 40) - 1;
    canvas.Font.Orientation = (data[2] % 4) * 900;
    canvas.Font.Charset = (data[2] & 0x80) ? SHIFTJIS_CHARSET : DEFAULT_CHARSET;
    std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);
    TRect rect{2, 3, 2 + data[3] % 80, 40};
    DrawMixedSymbolText(canvas, text, rect, flags);
    TRect calc{0, 0, data[3] % 80, 0};
    DrawMixedSymbolText(canvas, text, calc, flags | DT_CALCRECT);
    return 0;
}
