// Fuzz target: the extractor on an arbitrary archive, unpacked into memory.
// The archive itself sits on a memory file system, as the extractor reads
// archives by name.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "foundation/archive/Unzip.h"
#include "platform/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/dev/shm/kavro-fuzz-unzip-" + std::to_string(::getpid()) + ".zip";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
    TMemoryStream out;
    UnzipMatching(path, "", "*.*", {}, [](int32_t, pReportRec) {}, &out);
    ViewZipEntries(path, "*", [](int32_t, pReportRec rec) {
        std::string clean;
        bool folder = false;
        SafeMemberPath(rec->FileName, clean, folder);
    });
    std::remove(path.c_str());
    return 0;
}
