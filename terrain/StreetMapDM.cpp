/*
 * Turns a text file of fixed-column records into outlines, lines and height points, draws them in
 * a paint box, writes the height points as terrain XML and stores the elements in the scene file.
 * CreateImported opens the source and hands it to ReadRecords, which replaces both lists; Draw
 * then works from elements, DrawHeightPoints and ExportTerrainXml from heightPoints. Entry 0 of
 * both lists, and of an element's points, is a placeholder, so loops start at 1. Coordinates are
 * relative to the tile's corner, which the drawing methods add.
 */
#include "terrain/StreetMapDM.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
// The XML names the coordinate system of the current project's terrain.
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "view/controls/ZvProgressState.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(StreetMapDMClass, StreetMapClass)

StreetMapDMClass::StreetMapDMClass(TObject* owner) : StreetMapClass(owner) {}

uint8_t StreetMapDMClass::ObjectTypeOfCode(int32_t code) {
    // The result indexes DMLineColours: 33 gives 2, BuildingLine. A positive code outside the
    // listed ones, such as 50, gives 6, the entry without a setting.
    if (code == 41 || code == 42) return 0;
    if (code == 21 || code == 22) return 1;
    if (code >= 31 && code <= 35) return 2;
    if (code == 11 || code == 12) return 3;
    if (code <= 0) return 4;
    if (code == 99) return 5;
    return 6;
}

std::unique_ptr<StreetMapDMClass> StreetMapDMClass::CreateImported(TObject* owner,
                                                                   const std::string& fileName,
                                                                   const std::string&,
                                                                   IZvProgress* progress) {
    auto map = std::make_unique<StreetMapDMClass>(owner);
    // The archive name plays no part here. The stream is a temporary that lives until ReadRecords
    // returns; if reading raises, the panel is closed and the unfinished map is freed.
    RunImport(progress, [&] { map->ReadRecords(*street_map::OpenSource(fileName), progress); });
    return map;
}

void StreetMapDMClass::ReadRecords(TStream& stream, IZvProgress* progress) {
    using street_map::Field;
    // Old content goes before the header is checked, so a file with an unknown header leaves an
    // empty map rather than an error.
    hasHeights = false;
    elements.assign(1, ElementDataType());
    heightPoints.assign(1, HeightPointType());
    std::string line;
    ReadStreamLine(&stream, line);
    if (line.compare(0, 2, "M ") != 0) return;
    ReadStreamLine(&stream, line);
    const int32_t code = zvutils::StrToInt(Field(line, 45, 3));
    // Columns 45 to 47 of the second line choose the scale. A field of 12345 becomes 12.345 for
    // code 1, 123.45 for code 10 and stays 12345 for code 999; other codes end the read.
    const double divisor = code == 1 ? 1000 : code == 10 ? 100 : code == 999 ? 1 : 0;
    if (divisor == 0) return;
    // The lambda sees line by reference, so it reads from whichever line was read last, and a
    // blank or malformed field raises.
    auto number = [&](int32_t column, int32_t width) {
        return street_map::StrToFloat(Field(line, column, width)) / divisor;
    };
    const int64_t size = std::max<int64_t>(1, stream.Size());
    while (stream.Position() < stream.Size()) {
        ReadStreamLine(&stream, line);
        if (!line.empty() && line[0] == 'E') {
            const char digit = line.size() > 1 ? line[1] : ' ';
            // "E1" gives kind 0 and "E5" kind 4; anything but 1 to 8 gives 8, which is ignored.
            // Lines following a skipped record pass through this loop and are ignored too unless
            // they start with 'E'.
            const int32_t kind = digit >= '1' && digit <= '8' ? digit - '1' : 8;
            const bool surveyed = line.size() > 20 && line[20] == '2';
            // The height is tested last, so its columns are converted only for records of this
            // kind. A height of 0 counts as no height.
            if (kind == 4 && surveyed && number(50, 7) != 0) {
                CountPoints(1);
                // The record holds north, east, height from column 36 on; the point stores east in
                // x, height in y and north in z.
                heightPoints.push_back({float(number(43, 7)), float(number(50, 7)), float(number(36, 7))});
                hasHeights = true;
            } else if ((kind == 0 || kind == 1) && surveyed) {
                bool hasHeight = false;
                double h = 0;
                // With "71" in columns 3 and 4 the whole line lies at one height, and its vertices
                // also become height points below.
                if (Field(line, 3, 2) == "71" && number(50, 7) != 0) {
                    hasHeight = true;
                    h = number(50, 7);
                    hasHeights = true;
                }
                ElementDataType element;
                element.dataType = uint8_t(kind);
                element.objectType = ObjectTypeOfCode(zvutils::StrToInt(Field(line, 19, 2)));
                const int32_t n = zvutils::StrToInt(Field(line, 28, 4));
                // The first coordinate line overwrites line, so the record's own fields must be
                // taken before this.
                ReadStreamLine(&stream, line);
                int32_t c = 1;
                for (int32_t k = 1; k <= n; ++k) {
                    // A line holds six points of 14 columns, 84 in all. After the sixth, c is 85,
                    // and testing before the next point means n = 6 reads one line and n = 7 reads
                    // two.
                    if (c > 84) {
                        ReadStreamLine(&stream, line);
                        c = 1;
                    }
                    const double y = number(c, 7);
                    c += 7;
                    const double x = number(c, 7);
                    c += 7;
                    // With a height, the vertex is stored in two lists, so it counts twice.
                    CountPoints(hasHeight ? 2 : 1);
                    element.points.push_back({float(x), float(y)});
                    if (hasHeight) heightPoints.push_back({float(x), float(h), float(y)});
                }
                elements.push_back(std::move(element));
            }
        }
        if (progress) progress->SetPercent(double(stream.Position()) / double(size) * 100);
    }
}

void StreetMapDMClass::Draw(TZvPaintBox& box, bool, double minX, double minY, double width, double height) {
    TCanvas& canvas = box.GetCanvas();
    canvas.Pen.Color = clWhite;
    canvas.Brush.Color = clWhite;
    box.Rectangle({minX, minY}, {minX + width, minY + height});
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
    for (size_t i = 1; i < elements.size(); ++i) {
        const ElementDataType& e = elements[i];
        if (e.points.size() < 2) continue;
        // Import accepts object types up to 255, so the index is capped at the last colour, 6.
        canvas.Pen.Color = DMLineColours[std::min<size_t>(e.objectType, DMLineColours.size() - 1)];
        box.MoveTo(e.points[1].first + minX, e.points[1].second + minY);
        for (size_t k = 2; k < e.points.size(); ++k)
            box.LineTo(e.points[k].first + minX, e.points[k].second + minY);
        if (e.dataType == 0) box.LineTo(e.points[1].first + minX, e.points[1].second + minY);
    }
}

void StreetMapDMClass::DrawHeightPoints(TZvPaintBox& box, double originX, double originY) {
    TCanvas& canvas = box.GetCanvas();
    canvas.Pen.Color = clRed;
    canvas.Brush.Color = clRed;
    for (size_t i = 1; i < heightPoints.size(); ++i) {
        // A far point saturates at the edge of the pixel range; its mark must stay inside it.
        constexpr int32_t low = std::numeric_limits<int32_t>::min() + 1;
        // One inside the limit, so that the px + 1 below reaches at most 2147483647 and cannot
        // overflow.
        constexpr int32_t high = std::numeric_limits<int32_t>::max() - 1;
        const int32_t px = std::clamp(box.WorldXToPixel(originX + heightPoints[i].x), low, high);
        const int32_t py = std::clamp(box.WorldYToPixel(originY + heightPoints[i].z), low, high);
        canvas.Ellipse(px - 1, py - 1, px + 1, py + 1);
    }
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
}

void StreetMapDMClass::ExportTerrainXml(const std::string& fileName, double originX, double originY) {
    // Binary mode keeps the explicit "\r\n" as written; text mode on Windows would add a second
    // "\r".
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Cannot create file \"" + fileName + "\"");
    const int32_t system =
        CurrentProject && CurrentProject->terrain ? CurrentProject->terrain->coordinateSystem : 0;
    out << "<?xml version=\"1.0\"?>\r\n"
        << "<!DOCTYPE KavroRoadTerrain SYSTEM \"KavroRoadTerrain.dtd\">\r\n\r\n"
        << "<KavroRoadTerrain version=\"0.2\" coordinateSystem=\"" << system << "\">\r\n"
        << "<Origin north=\"" << RoundHalfEven(originY) << "\" east=\"" << RoundHalfEven(originX)
        << "\"/>\r\n";
    // Points stay relative to the Origin element: z is written as north, x as east and y as
    // height.
    for (size_t i = 1; i < heightPoints.size(); ++i)
        out << "<Point north=\"" << FormatFixed(heightPoints[i].z, 2) << "\" east=\""
            << FormatFixed(heightPoints[i].x, 2) << "\" height=\"" << FormatFixed(heightPoints[i].y, 2)
            << "\"/>\r\n";
    out << "</KavroRoadTerrain>\r\n";
    // The destructor would swallow a failed write. Flushing here reports it, together with earlier
    // failures, since the stream's error state persists.
    if (!out.flush()) throw std::runtime_error("Cannot write file \"" + fileName + "\"");
}

std::unique_ptr<DBObjectClass> StreetMapDMClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                       ClassRef classRef) {
    auto copy = StreetMapClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* map = ZvAs<StreetMapDMClass>(copy.get())) map->elements = elements;
    return copy;
}

void StreetMapDMClass::Export(ExportClass& writer) {
    // The size excludes the placeholder and must come first: on import it creates the elements
    // that the indexed fields then fill.
    writer.WriteNumber("data.size", double(elements.size()) - 1);
    for (size_t i = 1; i < elements.size(); ++i) {
        const std::string index = "[" + std::to_string(i) + "]";
        writer.WriteNumber("data.dataType" + index, elements[i].dataType);
        writer.WriteNumber("data.objectType" + index, elements[i].objectType);
        std::vector<std::pair<double, double>> points(elements[i].points.begin() + 1,
                                                      elements[i].points.end());
        writer.WriteRawValue("data.point" + index, street_map::PointBlock(points));
    }
}

bool StreetMapDMClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                   ImportVariantClass& value) {
    auto element = [&]() -> ElementDataType& {
        if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= elements.size()) throw ERangeError();
        return elements[size_t(indices[0])];
    };
    auto byte = [&]() {
        const int32_t v = value.AsInteger();
        // Without this check the cast would wrap, turning 256 into 0.
        if (v < 0 || v > 255) throw ERangeError();
        return uint8_t(v);
    };
    if (name == "data.size") {
        const int32_t n = ImportCount(value, MaxListSize, sizeof(ElementDataType));
        elements.assign(size_t(n) + 1, ElementDataType());
    } else if (name == "data.dataType") {
        element().dataType = byte();
    } else if (name == "data.objectType") {
        element().objectType = byte();
    } else if (name == "data.point") {
        ElementDataType& e = element();
        const ImportBlockType& block = value.AsBlock();
        // Values start at index 1, so a block of size 5 holds four values, two points. An odd
        // value left at the end is dropped by the loop.
        CountPoints(int64_t((block.size() - 1) / 2));
        e.points.assign(1, {0.0f, 0.0f});
        // Values are 1-based.
        for (size_t k = 1; k + 1 < block.size(); k += 2)
            e.points.push_back({float(block[k]), float(block[k + 1])});
    } else {
        return StreetMapClass::ImportField(name, indices, value);
    }
    return true;
}
