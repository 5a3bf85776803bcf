/*
 * Turns a text grid of land-use codes into runs of equal codes, row by row, and draws them as one
 * stretched bitmap. ReadGrid or ImportField fills the rows, and MakePicture paints them, one pixel
 * a cell, when Draw first needs the bitmap. ImportField drops the bitmap so that the next Draw
 * paints the new rows. Export writes the runs in the form that ImportField reads back.
 */
#include "terrain/StreetmapLandUsage.h"

#include <algorithm>
#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Canvas.h"
#include "platform/Stream.h"
#include "view/controls/ZvProgressState.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(StreetmapLandUsageClass, StreetMapClass)

StreetmapLandUsageClass::StreetmapLandUsageClass(TObject* owner) : StreetMapClass(owner) {
    // Place 0 of a row is an unused entry, so that the runs count from 1; the loops over a row
    // start at 1 for this reason.
    for (auto& row : rows)
        row.resize(1);
}

std::unique_ptr<StreetmapLandUsageClass> StreetmapLandUsageClass::CreateImported(TObject* owner,
                                                                                 const std::string& fileName,
                                                                                 const std::string&,
                                                                                 IZvProgress* progress) {
    auto map = std::make_unique<StreetmapLandUsageClass>(owner);
    RunImport(progress, [&] { map->ReadGrid(*street_map::OpenSource(fileName), progress); });
    return map;
}

void StreetmapLandUsageClass::ReadGrid(TStream& stream, IZvProgress* progress) {
    std::string line;
    // The loop runs to the end of the stream, but lines after the 300th are read and ignored. A
    // shorter file leaves the remaining rows without runs.
    for (int32_t i = 1; stream.Position() < stream.Size(); ++i) {
        if (progress) progress->SetPercent(double(i) / RowCount * 100);
        ReadStreamLine(&stream, line);
        if (i > RowCount) continue;
        std::vector<LandUseRunType>& row = rows[size_t(i)];
        row.assign(1, LandUseRunType());
        int32_t previous = -1;
        for (int32_t k = 0; k < ColumnCount; ++k) {
            const int32_t code = zvutils::StrToInt(street_map::Field(line, 8 + 2 * k, 2));
            // The raw codes are compared, not the stored ones. Codes 1 to 16 are stored as 0 to 15
            // and anything else as 16, so 0 followed by 17 gives two runs of 16. The test of k
            // makes sure that a run exists before it is counted.
            if (k == 0 || code != previous)
                row.push_back({uint8_t(code >= 1 && code <= 16 ? code - 1 : 16), 0});
            ++row.back().count;
            previous = code;
        }
    }
}

void StreetmapLandUsageClass::MakePicture() {
    picture = std::make_unique<TBitmap>();
    picture->SetSize(ColumnCount, RowCount);
    TCanvas canvas(*picture);
    for (int32_t i = RowCount; i >= 1; --i) {
        // Imported counts may be negative or near the 32-bit limits, so the sum is kept in 64 bits
        // and both ends are cut to the picture: a run of 20 from x = 390 is drawn from 390 to 400.
        int64_t x = 0;
        for (size_t r = 1; r < rows[size_t(i)].size(); ++r) {
            const LandUseRunType& run = rows[size_t(i)][r];
            const int64_t from = std::clamp<int64_t>(x, 0, ColumnCount);
            const int64_t to = std::clamp<int64_t>(x + run.count, 0, ColumnCount);
            canvas.Pen.Color = LandUseColours[std::min<size_t>(run.landUse, LandUseColours.size() - 1)];
            if (to > from) {
                canvas.MoveTo(int32_t(from), i - 1);
                canvas.LineTo(int32_t(to), i - 1);
            }
            x += run.count;
        }
    }
}

void StreetmapLandUsageClass::Draw(TZvPaintBox& box, bool, double minX, double minY, double, double) {
    if (!picture) MakePicture();
    // The tile has a fixed size, so the width and height passed in are ignored. The top edge comes
    // from the larger y, which puts row 1 in the north.
    const TRect target{box.WorldXToPixel(minX), box.WorldYToPixel(minY + 3000),
                       box.WorldXToPixel(minX + 4000), box.WorldYToPixel(minY)};
    box.GetCanvas().StretchDraw(target, *picture);
}

std::unique_ptr<DBObjectClass> StreetmapLandUsageClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                              ClassRef classRef) {
    auto copy = StreetMapClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* map = ZvAs<StreetmapLandUsageClass>(copy.get())) map->rows = rows;
    return copy;
}

void StreetmapLandUsageClass::Export(ExportClass& writer) {
    for (int32_t i = 1; i <= RowCount; ++i) {
        // Land use and count alternate: a run of 5 cells of use 3 and one of 2 cells of use 0 give
        // "<3, 5, 0, 2>".
        std::string block = "<";
        for (size_t r = 1; r < rows[size_t(i)].size(); ++r) {
            if (r > 1) block += ", ";
            block +=
                std::to_string(rows[size_t(i)][r].landUse) + ", " + std::to_string(rows[size_t(i)][r].count);
        }
        writer.WriteRawValue("data[" + std::to_string(i) + "]", block + ">");
    }
}

bool StreetmapLandUsageClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                          ImportVariantClass& value) {
    if (name != "data") return StreetMapClass::ImportField(name, indices, value);
    if (indices.empty() || indices[0] < 1 || indices[0] > RowCount) throw ERangeError();
    const ImportBlockType& block = value.AsBlock();
    std::vector<LandUseRunType>& row = rows[size_t(indices[0])];
    row.assign(1, LandUseRunType());
    // Values are 1-based.
    for (size_t k = 1; k + 1 < block.size(); k += 2) {
        // A last value without its partner never gets here, as the loop stops before it. The
        // negated tests below also refuse values that are not numbers.
        const double landUse = std::nearbyint(block[k]), count = std::nearbyint(block[k + 1]);
        if (!(landUse >= 0 && landUse <= 255) || !(count >= -2147483648.0 && count <= 2147483647.0))
            throw ERangeError();
        row.push_back({uint8_t(landUse), int32_t(count)});
    }
    picture.reset();
    return true;
}
