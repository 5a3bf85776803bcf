// Fuzz target: ".rdm" elevation data read into a terrain, as a plain file (first byte even) or as
// built-in data (odd), into one of the four blocks, then built into the grid.
#include <cstdint>
#include <exception>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "fuzz/ReaderLimits.h"
#include "platform/Stream.h"
#include "terrain/TerrainClass.h"
#include "tests/support/ProgramStart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    StartProgramOffscreen();
    HelperUnitStartUp();
    const bool builtIn = data[0] & 1;
    const int32_t bx = (data[0] >> 1) & 1, bz = (data[0] >> 2) & 1;
    GridSizeX = GridSizeZ = (data[0] & 8) ? 401 : 200;
    gridDeltaX = gridDeltaZ = 10;
    TMemoryStream stream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    TerrainClass terrain(nullptr);
    try {
        terrain.ReadElevationData(&stream, bx, bz, builtIn, [](double) {});
        terrain.BuildGrid();
    } catch (const std::exception&) {
    }
    GridSizeX = GridSizeZ = 0;
    return 0;
}
