// Georeference of the terrain and its elevation data in the ".rdm" text layout.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "foundation/archive/ZvUnzip.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "platform/Folders.h"
#include "platform/ProgramFolder.h"
#include "platform/Stream.h"
// The project formats latitudes and longitudes.
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"

namespace terrain_elevation {

// Block (bx, bz) fills grid vertices 200*bx + 1 to 200*bx + 200 along x, and likewise along z, so
// neighbouring blocks share no vertex.
constexpr int32_t BlockSize = 200;
constexpr int32_t FieldWidth = 5;
// Characters skipped at the start of each row of a file read from disk; rows from the archive
// begin with their first height.
constexpr int32_t PlainPrefix = 9;

std::string DataFolder() {
    return platform::ProgramFolder() + "\\Data\\";
}

std::string FilePart(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Carries whole sixties of lower into upper; a value that is not finite stays as it is, and a large
// one is carried by division rather than one step at a time.
void CarrySixties(double& lower, double& upper) {
    // NaN and infinity must leave here: subtracting 60 from infinity would never bring the loop
    // below to an end.
    if (!std::isfinite(lower) || lower < 60) return;
    if (lower < 60 * 1000) {
        while (lower >= 60) {
            lower -= 60;
            upper += 1;
        }
    } else {
        // With lower = 90000, whole is 1500, so lower becomes 0 and upper grows by 1500 in one
        // step.
        const double whole = std::floor(lower / 60);
        lower -= whole * 60;
        upper += whole;
    }
}

// Carries seconds into minutes and minutes into degrees.
void Carry(double seconds, DegreesMinutesSecondsType& dms) {
    double minutes = dms.minutes, degrees = dms.degrees;
    CarrySixties(seconds, minutes);
    CarrySixties(minutes, degrees);
    dms.seconds = seconds;
    dms.minutes = int32_t(minutes);
    // Converting a double outside the int32_t range is undefined, hence the clamp before the cast.
    dms.degrees = int32_t(std::clamp(degrees, -2147483648.0, 2147483647.0));
}

} // namespace terrain_elevation

// LoadElevationFile recognises the built-in terrain by comparing its argument with this exact
// string, so callers must pass this result unaltered.
std::string TerrainClass::BuiltInElevationName() {
    return terrain_elevation::DataFolder() + "543737.rdm";
}

// The corners have to be set before the load, which derives the grid spacing from them. Index 0 of
// a corner runs along plan x and index 1 along plan z.
void TerrainClass::LoadDefaultTerrain() {
    coordinateSystem = 8;
    origin = {-55809.3774, 27633.2733};
    planOrigin = origin;
    topRight = {-44529.3585, 36813.1073};
    bottomRight = {-44577.0524, 27568.1603};
    topLeft = {-55749.6938, 36878.4172};
    east = {137, 42, 0};
    north = {54, 18, 0};
    LoadElevationFile(BuiltInElevationName(), 0, 0, true);
}

void TerrainClass::LoadElevationFile(const std::string& fileName, int32_t bx, int32_t bz, bool buildGrid,
                                     const std::function<void(double)>& progress) {
    using namespace terrain_elevation;
    moreThanOnePlot = bx != 0 || bz != 0;
    // Checked before the spacings are assigned, so this exception leaves the previous ones in
    // place; only moreThanOnePlot has changed by then.
    if (GridSizeX <= 0 || GridSizeZ <= 0) throw std::domain_error("Floating point division by zero");
    // The four corners need not form an upright rectangle. The top and right edges take the
    // smaller coordinate, while the bottom and left edges are moved outward by the difference
    // between their two corners. For the default terrain, bottom is 27568.1603 - 65.1130 =
    // 27503.0473 and left is -55809.3774 - 59.6836 = -55869.0610.
    const double top = std::min(topLeft[1], topRight[1]);
    const double bottom = std::min(origin[1], bottomRight[1]) -
                          (std::max(origin[1], bottomRight[1]) - std::min(origin[1], bottomRight[1]));
    const double left =
        std::min(origin[0], topLeft[0]) - (std::max(origin[0], topLeft[0]) - std::min(origin[0], topLeft[0]));
    const double right = std::min(bottomRight[0], topRight[0]);
    gridDeltaX = (right - left) / GridSizeX;
    gridDeltaZ = (top - bottom) / GridSizeZ;
    // ToLatLong divides by this depth and width, so they must change together with the spacings.
    TerrainPlanDepth = GridSizeZ * gridDeltaZ;
    TerrainPlanWidth = GridSizeX * gridDeltaX;

    bool builtIn = false;
    std::unique_ptr<TStream> stream;
    if (fileName.empty()) {
        // no data
    } else if (fileName == BuiltInElevationName()) {
        // The program carries no built-in block.
        loadedTerrainFile = "543737";
        QuietMessageDlg("Can't Find File \"" + BuiltInElevationName() + "\"", 0, 0, 0);
        // Leaves with the new spacings set, but without touching the heights or building the grid,
        // whatever buildGrid says.
        return;
    } else if (const std::string archive = platform::ResolveScenePath(DataFolder() + "Japan.map");
               FileExistsQuiet(archive)) {
        // Once the archive exists, it alone is consulted for a non-empty name, and the folder part
        // of that name is dropped. If extraction fails or gives no bytes, stream stays null and
        // the block is laid flat rather than read from disk.
        builtIn = true;
        loadedTerrainFile = FilePart(fileName);
        auto memory = std::make_unique<TMemoryStream>();
        TZvUnzip unzip;
        unzip.ZipFileName = archive;
        unzip.FilesToExtract = FilePart(fileName) + ".rdm";
        unzip.TargetStream = memory.get();
        const int32_t result = unzip.Unzip();
        if (result != 1)
            QuietMessageDlg(TZvUnzip::ErrorText(result), 0, 0, 0);
        else if (memory->Size() > 0) {
            // The read loop runs from the current position to the end, so the filled stream has to
            // be rewound first.
            memory->SetPosition(0);
            stream = std::move(memory);
        }
    } else {
        stream = std::make_unique<TFileStream>(platform::ResolveScenePath(fileName), TFileStream::fmOpenRead);
    }

    ReadElevationData(stream.get(), bx, bz, builtIn, progress);
    // Passing false lets a caller load several blocks and build the grid once afterwards.
    if (buildGrid) BuildGrid();
}

// A null stream sets the whole block to height 0. A stream with fewer than 200 rows leaves the
// vertices of the remaining rows as they were.
void TerrainClass::ReadElevationData(TStream* stream, int32_t bx, int32_t bz, bool builtIn,
                                     const std::function<void(double)>& progress) {
    using namespace terrain_elevation;
    auto place = [&](int32_t i, int32_t r, double height) {
        // Grid indices start at 1 while positions start at 0: with bx = 1 and i = 1, gi is 201 and
        // x is 200 * gridDeltaX.
        const int32_t gi = BlockSize * bx + i, gj = BlockSize * bz + r;
        VertexType& v = Vertex(gi, gj);
        v.position =
            ZvPointType{float((gi - 1) * gridDeltaX), float(height), float((gj - 1) * gridDeltaZ), 1};
    };
    EditScope edit(*this);
    // Height queries read the corners' plan positions as the grid's build left them.
    NoteBaseListChanged();
    if (!stream) {
        for (int32_t r = 1; r <= BlockSize; ++r) {
            for (int32_t i = 1; i <= BlockSize; ++i)
                place(i, r, 0);
            // Halving the row number turns 200 rows into a percentage, reaching 100 at the last
            // row.
            if (progress) progress(r / 2.0);
        }
        return;
    }
    std::string line;
    int32_t r = 1;
    // Disk files have one line ahead of the rows, which is read and dropped; archive data starts
    // directly with a row.
    if (!builtIn) ReadStreamLine(stream, line);
    while (stream->Position() < stream->Size()) {
        ReadStreamLine(stream, line);
        size_t column = builtIn ? 0 : PlainPrefix;
        for (int32_t i = 1; i <= BlockSize; ++i) {
            // substr throws when its start lies past the end, so a short line gives empty fields
            // instead.
            const std::string field = column < line.size() ? line.substr(column, FieldWidth) : "";
            int32_t v = zvutils::StrToInt(field);
            column += FieldWidth;
            // This value becomes height 0 instead of -999.9.
            if (v == -9999) v = 0;
            // Heights are stored as whole tenths: 1234 becomes 123.4.
            place(i, r, v / 10.0);
        }
        ++r;
        if (progress) progress(r / 2.0);
    }
}

void TerrainClass::ToLatLong(double px, double py, DegreesMinutesSecondsType& latitude,
                             DegreesMinutesSecondsType& longitude) const {
    // The angle is preset because Carry adds to its minutes and degrees; the starting seconds go
    // in through the argument instead.
    latitude = north;
    // Every 200 cells span 5 minutes of latitude, and 7.5 minutes of longitude below. On a
    // 200-cell grid starting at 137 degrees 42 minutes, a point halfway across adds 225 seconds,
    // giving 137 degrees 45 minutes 45 seconds.
    terrain_elevation::Carry(py / TerrainPlanDepth * ((GridSizeZ / 200) * 5 * 60) + north.seconds, latitude);
    longitude = east;
    terrain_elevation::Carry(px / TerrainPlanWidth * ((GridSizeX / 200) * 7.5 * 60) + east.seconds,
                             longitude);
}

void TerrainClass::FormatPositionText(std::string& text, double px, double py) const {
    DegreesMinutesSecondsType latitude, longitude;
    ToLatLong(px, py, latitude, longitude);
    text = ProjectClass::FormatDMSText(latitude, longitude);
    // The z coordinate is printed before x, both shifted by planOrigin. With the default origin,
    // px = 100 and py = 200 give (27833.3, -55709.4).
    text += "  -  (" + FormatFixed(py + planOrigin[1], 1) + ", " + FormatFixed(px + planOrigin[0], 1) + ")";
}
