// Fuzz target: the fields of a texture in a scene file, embedded bitmap included.
#include <stdlib.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "foundation/objectmodel/Import.h"
#include "fuzz/ReaderLimits.h"
#include "platform/Stream.h"

namespace {

// Temporary images go to a folder of this run, emptied after every input.
const std::string& FuzzWorkFolder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data())) setenv("TMPDIR", (pattern + "/").c_str(), 1);
        return pattern;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& work = FuzzWorkFolder();
    std::string text = "product = \"KavroRoad\"\r\nversion = \"1.03.28\"\r\nmodel = TextureClass\r\n";
    text.append(reinterpret_cast<const char*>(data), size);
    TMemoryStream stream(text);
    try {
        ImportClass reader(stream);
    } catch (const std::exception&) {
    }
    std::error_code ec;
    std::filesystem::remove_all(work + "/KavroWork/TemporaryFiles", ec);
    return 0;
}
