// Fuzz target: the small text parsers of the helpers (integer lists, version
// texts, stream lines) on arbitrary bytes.
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    VersionToInt(text);
    TMemoryStream stream(text);
    std::string line;
    for (int64_t guard = 0; stream.Position() < stream.Size() && guard <= int64_t(size); ++guard)
        ReadStreamLine(&stream, line);
    IntegerArray list;
    try {
        ParseIntegerList(text, ",", list);
    } catch (const std::exception&) {
        return 0;
    }
    if (list.empty()) return 0;
    // What the formatter writes, the parser reads back unchanged.
    std::string written;
    FormatIntegerList(list, int32_t(list.size()) - 1, false, written, ",");
    IntegerArray again;
    ParseIntegerList(written, ",", again);
    if (again != list) __builtin_trap();
    return 0;
}
