// Fuzz target: the scene-file reader on arbitrary bytes.
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "fuzz/ReaderLimits.h"
#include "platform/Stream.h"

// Puts the input through the ImportClass constructor alone and treats a std::exception from it as
// an ordinary refusal, not as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        ImportClass reader(stream);
    } catch (const std::exception&) {
    }
    return 0;
}
