// Fuzz target: the WAV header reader and sample reads on arbitrary bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "scenery/Sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WaveFileReaderType reader;
    auto stream = std::make_unique<TMemoryStream>(std::string(reinterpret_cast<const char*>(data), size));
    if (ReadWaveHeader(std::move(stream), reader)) {
        std::vector<uint8_t> buffer(4096);
        while (ReadWaveData(reader, static_cast<int64_t>(buffer.size()), buffer.data()) > 0) {
        }
    }
    CloseWaveFile(reader);
    return 0;
}
