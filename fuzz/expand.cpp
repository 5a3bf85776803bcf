// Fuzz target: the compressed-file container (".rdc", ".RSC") expanded in
// stream mode, as the control host does.
#include <cstdint>
#include <string>

#include "foundation/archive/Compress.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size)), out;
    TZvCompress expander;
    expander.UseStream = true;
    expander.InputStream = &in;
    expander.OutputStream = &out;
    try {
        expander.Decompress();
    } catch (const ELzrw1Exception&) {
    }
    return 0;
}
