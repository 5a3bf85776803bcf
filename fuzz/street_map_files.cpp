// Fuzz target: the source files of street maps. The first byte picks the parser: survey-layer arc
// file followed by line and polygon files (split at the first two 0x01 bytes), digital-map records, or
// a land-use grid; the map is then drawn into a small plan canvas.
#include <cstdint>
#include <exception>
#include <string>

#include "fuzz/ReaderLimits.h"
#include "platform/Stream.h"
#include "terrain/StreetMapDM.h"
#include "terrain/StreetMapGSI.h"
#include "terrain/StreetmapLandUsage.h"
#include "tests/support/ProgramStart.h"
#include "view/plan/ZvPaintBox.h"

namespace {

void DrawInto(StreetMapClass& map) {
    TZvPaintBox box;
    box.SetSize(64, 48);
    box.SetFreeAspect(true);
    box.SetWorldWindow({3000, 0, 0, 4000});
    map.Draw(box, false, 0, 0, 4000, 3000);
    map.DrawHeightPoints(box, 0, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    StartProgramOffscreen();
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        switch (data[0] % 3) {
        case 0: {
            StreetMapGSIClass map(nullptr);
            const size_t a = text.find('\x01'), b = a == std::string::npos ? a : text.find('\x01', a + 1);
            TMemoryStream arcs(text.substr(0, a));
            TMemoryStream lines(
                a == std::string::npos ? "" : text.substr(a + 1, b == std::string::npos ? b : b - a - 1));
            TMemoryStream polygons(b == std::string::npos ? "" : text.substr(b + 1));
            try {
                map.ReadArcFile(arcs);
                map.ReadLineFile(lines, map.lists[StreetMapGSIClass::lRoads]);
                map.ReadPolygonFile(polygons, map.lists[StreetMapGSIClass::lBlocks]);
            } catch (const std::exception&) {
            }
            DrawInto(map);
            break;
        }
        case 1: {
            StreetMapDMClass map(nullptr);
            TMemoryStream stream(text);
            try {
                map.ReadRecords(stream, nullptr);
            } catch (const std::exception&) {
            }
            DrawInto(map);
            break;
        }
        default: {
            StreetmapLandUsageClass map(nullptr);
            TMemoryStream stream(text);
            try {
                map.ReadGrid(stream, nullptr);
            } catch (const std::exception&) {
            }
            DrawInto(map);
        }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
