/*
 * Builds a street map from a folder or zip archive of arc files and their companion files, draws
 * it in layers and stores its lists in the scene file. CreateImported goes through the groups:
 * ReadArcFile loads numbered point chains into arcs, then ReadLineFile or ReadPolygonFile looks up
 * the numbers named in a companion and copies the points into one of lists. arcs is therefore
 * working state of the current group, while lists is what drawing and export use. Entry 0 of a
 * list is a placeholder. Line entries also keep an unused point 0, whereas a polygon's points
 * begin at 0.
 */
#include "terrain/StreetMapGSI.h"

#include <algorithm>

#include "foundation/archive/ZvUnzip.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Folders.h"
#include "platform/Stream.h"
#include "view/controls/ZvProgressState.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(StreetMapGSIClass, StreetMapClass)

const std::array<const char*, StreetMapGSIClass::ListCount> StreetMapGSIClass::KeyNames{
    "roadData",     "kokudouData", "otherData",  "mizuData",  "kasenData",
    "tatemonoData", "GaikuData",   "TymoneData", "Si_tyoData"};

namespace street_map_gsi {

// The fields of a line split at ",".
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        // Empty fields are kept: "a,,b" gives three fields, and an empty line gives one empty
        // field.
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// The text after the n-th comma, or "" when the line has fewer.
std::string AfterComma(const std::string& line, int n) {
    // The result runs to the end of the line, later commas included: for "a,b,c" and n = 1 it is
    // "b,c". A comma at the very end gives "".
    size_t at = 0;
    for (int k = 0; k < n; ++k) {
        at = line.find(',', at);
        if (at == std::string::npos) return "";
        ++at;
    }
    return line.substr(at);
}

std::string BeforeComma(const std::string& line) {
    // Without a comma, find returns npos and substr then gives the whole line.
    return line.substr(0, line.find(','));
}

bool AtEnd(TStream& stream) {
    return stream.Position() >= stream.Size();
}

} // namespace street_map_gsi

// With the placeholder in place, a layer that is not imported exports a size of 0 and the drawing
// loops skip it.
StreetMapGSIClass::StreetMapGSIClass(TObject* owner) : StreetMapClass(owner) {
    for (PointArrayType& list : lists)
        list.resize(1);
}

void StreetMapGSIClass::ReadArcFile(TStream& stream) {
    using namespace street_map_gsi;
    if (stream.Size() == 0) return;
    arcs.assign(1, ArcType());
    std::string line;
    // The first line is read and dropped; records start on the second.
    ReadStreamLine(&stream, line);
    while (!AtEnd(stream)) {
        ReadStreamLine(&stream, line);
        std::vector<std::string> fields = Fields(line);
        ArcType arc;
        // An arc's first line has its number in the third field and its point count after the
        // third comma; that many coordinate lines follow.
        arc.number = zvutils::StrToInt(fields.size() > 2 ? fields[2] : "");
        const int32_t n = zvutils::StrToInt(AfterComma(line, 3));
        for (int32_t k = 1; k <= n; ++k) {
            ReadStreamLine(&stream, line);
            // North comes first in the file, but x holds east, so the two are swapped when stored.
            // A line without a comma raises, because the text for east is then empty.
            const double north = street_map::StrToFloat(BeforeComma(line));
            const double east = street_map::StrToFloat(AfterComma(line, 1));
            // Counting inside the loop stops an oversized n at the cap, before the points pile up.
            CountPoints(1);
            arc.points.push_back({east, north});
        }
        arcs.push_back(std::move(arc));
    }
}

void StreetMapGSIClass::ReadLineFile(TStream& stream, PointArrayType& list) {
    using namespace street_map_gsi;
    if (stream.Size() == 0) return;
    std::string line;
    ReadStreamLine(&stream, line);
    while (!AtEnd(stream)) {
        ReadStreamLine(&stream, line);
        const int32_t number = zvutils::StrToInt(BeforeComma(line));
        PointListType entry;
        // The first arc with the number wins. If none matches, an empty entry is still added, so
        // entries stay in step with the lines of the file, and Draw passes over it.
        for (size_t a = 1; a < arcs.size(); ++a)
            if (arcs[a].number == number) {
                // The copy includes the arc's unused point 0: an arc of 5 points, already counted
                // as 5 when it was read, adds 6 more here.
                CountPoints(int64_t(arcs[a].points.size()));
                entry.points = arcs[a].points;
                break;
            }
        // The size includes the placeholder, so the list can hold exactly MaxListSize entries, the
        // same limit that ImportField passes for a size.
        if (list.size() > size_t(MaxListSize)) throw ERangeError("Street map holds too many lines");
        list.push_back(std::move(entry));
    }
}

void StreetMapGSIClass::ReadPolygonFile(TStream& stream, PointArrayType& list) {
    using namespace street_map_gsi;
    if (stream.Size() == 0) return;
    std::string line;
    ReadStreamLine(&stream, line);
    while (!AtEnd(stream)) {
        ReadStreamLine(&stream, line);
        std::vector<std::string> fields = Fields(line);
        // The third field tells how many arc references follow, one to a line. The sign of a
        // reference gives the direction in which the arc is walked.
        const int32_t k = zvutils::StrToInt(fields.size() > 2 ? fields[2] : "");
        PointListType polygon;
        // The starting point is overwritten by the first arc found, so it survives only in a
        // polygon whose arcs are all missing or empty.
        polygon.points.resize(1);
        CountPoints(1);
        for (int32_t r = 1; r <= k; ++r) {
            ReadStreamLine(&stream, line);
            const int32_t reference = zvutils::StrToInt(line.substr(0, 1000));
            // Widening before the negation matters for -2147483648, whose positive value does not
            // fit in 32 bits.
            const int64_t number = reference < 0 ? -int64_t(reference) : reference;
            const ArcType* arc = nullptr;
            for (size_t a = 1; a < arcs.size() && !arc; ++a)
                if (arcs[a].number == number) arc = &arcs[a];
            // An arc without points adds nothing, as one that is missing: it would otherwise
            // take away the polygon's last point.
            if (!arc || arc->points.size() <= 1) continue;
            // An arc begins on the previous arc's last point, so that point is overwritten rather
            // than doubled. Arcs of 3 and 4 points give 3, then b = 2 and c = 4 give 6 points in
            // total.
            const size_t b = polygon.points.size() - 1;
            const size_t c = arc->points.size() - 1;
            // Not negative, because arcs without points were skipped. The point counted before the
            // loop makes up for the one subtracted from the first arc.
            CountPoints(int64_t(c) - 1);
            polygon.points.resize(b + c);
            // A reversed arc with c = 3 is copied as points 3, 2, 1; index 0 of the arc is left
            // out either way.
            for (size_t p = 0; p < c; ++p)
                polygon.points[b + p] = reference > 0 ? arc->points[1 + p] : arc->points[c - p];
        }
        if (list.size() > size_t(MaxListSize)) throw ERangeError("Street map holds too many polygons");
        list.push_back(std::move(polygon));
    }
}

std::unique_ptr<StreetMapGSIClass> StreetMapGSIClass::CreateImported(TObject* owner,
                                                                     const std::string& folder,
                                                                     const std::string& archiveName,
                                                                     IZvProgress* progress) {
    auto map = std::make_unique<StreetMapGSIClass>(owner);
    // With an archive name, folder is a path inside the archive; without one it is a folder on
    // disk, which must end in a slash.
    std::string prefix = folder;
    std::unique_ptr<TZvUnzip> unzip;
    if (!archiveName.empty()) {
        if (prefix.empty() || (prefix.back() != '\\' && prefix.back() != '/')) prefix += "\\";
        unzip = std::make_unique<TZvUnzip>();
        unzip->ZipFileName = platform::ResolveScenePath(archiveName);
    } else {
        // A folder without a closing slash gives an empty map, not null, and shows no message.
        if (prefix.empty() || (prefix.back() != '\\' && prefix.back() != '/')) return map;
        std::string trimmed = prefix.substr(0, prefix.size() - 1);
        const size_t slash = trimmed.find_last_of("\\/");
        const std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
        // The folder must hold a text file of its own name: for "maps\A1\" that is
        // "maps\A1\A1.txt". If it is absent, the user is told and gets an empty map.
        if (!FileExistsQuiet(platform::ResolveScenePath(prefix + last + ".txt"))) {
            QuietMessageDlg("Information not avaliable, perhaps you have the wrong CD in the drive.", 0, 0,
                            0);
            return map;
        }
    }
    auto memberName = [&](const std::string& file) {
        std::string name = prefix + file;
        // Names inside a zip archive use forward slashes, while the layer table is written with
        // backslashes.
        std::replace(name.begin(), name.end(), '\\', '/');
        return name;
    };
    // exists and open share one unzip object, so both set the file name and the target stream anew
    // on each call.
    auto exists = [&](const std::string& file) {
        if (!unzip) return FileExistsQuiet(platform::ResolveScenePath(prefix + file));
        unzip->FilesToExtract = memberName(file);
        unzip->TargetStream = nullptr;
        return unzip->View() > 0;
    };
    auto open = [&](const std::string& file) -> std::unique_ptr<TStream> {
        if (!unzip) return street_map::OpenSource(prefix + file);
        auto memory = std::make_unique<TMemoryStream>();
        unzip->FilesToExtract = memberName(file);
        unzip->TargetStream = memory.get();
        const int32_t result = unzip->Unzip();
        // Cleared before the result is checked, because raising destroys the memory stream and
        // unzip would keep a pointer to it.
        unzip->TargetStream = nullptr;
        if (result != 1) throw std::runtime_error(TZvUnzip::ErrorText(result));
        // The readers start at the current position and compare it with the size, so without
        // rewinding they would see the end of the data straight away.
        memory->SetPosition(0);
        return memory;
    };
    auto percent = [&](double p) {
        if (progress) progress->SetPercent(p);
    };
    // One file that refers to the arcs just read: polygon chooses the reader, list the
    // destination, and progress is the percentage shown afterwards.
    struct Companion {
        const char* file;
        List list;
        bool polygon;
        double progress;
    };
    struct Layer {
        const char* arcFile;
        double progress;
        std::vector<Companion> companions;
    };
    // Companions must stay with their own arc file, since the next group replaces the arcs. The 17
    // files share 16 steps of 6.25 percent; the -1 marks the arc file that shows no step.
    const Layer layers[] = {
        {"Kokudou\\Kokudou.arc", 6.25, {{"Kokudou\\Kokudou.tie", lHighways, false, 12.5}}},
        {"Road\\Roadntwk.arc", 18.75, {{"Road\\Roadntwk.tie", lRoads, false, 25}}},
        {"Mizu\\mizu.arc", 31.25, {{"Mizu\\mizu.pgn", lWater, true, 37.5}}},
        {"Others\\Others.arc", 43.75, {{"Others\\Zyouti.pgn", lOther, true, 50}}},
        {"Tatemono\\Tatemono.arc", -1, {{"Tatemono\\Tatemono.pgn", lBuildings, true, 56.25}}},
        {"Kasen\\Kasen.arc", 62.5, {{"Kasen\\Kasen.pgn", lRivers, true, 68.75}}},
        {"Gyousei\\Gyousei.arc",
         75,
         {{"Gyousei\\Tyome.pgn", lTowns, true, 81.25}, {"Gyousei\\Si_tyo.pgn", lCities, true, 87.5}}},
        {"Gaiku\\Gaiku.arc", 93.75, {{"Gaiku\\Gaiku.pgn", lBlocks, true, 100}}},
    };
    RunImport(progress, [&] {
        for (const Layer& layer : layers) {
            // A missing arc file skips its whole group and leaves the lists as they are. A
            // companion is not tested first, so one that is missing makes open raise and ends the
            // import.
            if (!exists(layer.arcFile)) continue;
            map->ReadArcFile(*open(layer.arcFile));
            if (layer.progress >= 0) percent(layer.progress);
            for (const Companion& c : layer.companions) {
                std::unique_ptr<TStream> stream = open(c.file);
                if (c.polygon)
                    map->ReadPolygonFile(*stream, map->lists[size_t(c.list)]);
                else
                    map->ReadLineFile(*stream, map->lists[size_t(c.list)]);
                percent(c.progress);
            }
        }
    });
    return map;
}

void StreetMapGSIClass::Draw(TZvPaintBox& box, bool, double minX, double minY, double width, double height) {
    const StreetMapOptionsType& o = StreetMapOptions;
    TCanvas& canvas = box.GetCanvas();
    // Needs both background switches; with either off the tile is cleared to white.
    const TColor background =
        o.drawLines[smBackground] && o.fill[smBackground] ? o.fillColours[smBackground] : clWhite;
    canvas.Pen.Color = background;
    canvas.Brush.Color = background;
    box.Rectangle({minX, minY}, {minX + width, minY + height});
    auto shifted = [&](const std::vector<TPoint2D>& points) {
        std::vector<TPoint2D> out;
        for (size_t i = 0; i < points.size(); ++i)
            out.push_back({points[i].x + minX, points[i].y + minY});
        return out;
    };
    // Later rows cover earlier ones, so blocks lie at the bottom and rivers on top. lTowns and
    // lCities are in neither table of this method, so they are stored but not drawn.
    const std::pair<List, StreetMapLayer> polygonLayers[] = {{lBlocks, smBlocks},
                                                             {lOther, smParks},
                                                             {lWater, smWaterWays},
                                                             {lBuildings, smBuildings},
                                                             {lRivers, smRivers}};
    for (auto [list, layer] : polygonLayers) {
        // drawLines is the switch of the whole layer: when it is off, the fill is not drawn
        // either.
        if (!o.drawLines[layer]) continue;
        canvas.Pen.Color = o.lineColours[layer];
        canvas.Brush.Color = o.fillColours[layer];
        for (size_t i = 1; i < lists[size_t(list)].size(); ++i) {
            std::vector<TPoint2D> points = shifted(lists[size_t(list)][i].points);
            // An imported size creates entries that stay empty until their points arrive, and
            // front() below needs at least one point.
            if (points.empty()) continue;
            if (o.fill[layer]) {
                box.Polygon(points);
            } else {
                // A polyline does not close itself, so the first point is repeated at the end.
                points.push_back(points.front());
                box.Polyline(points);
            }
        }
    }
    // Lines are drawn after the areas, and roads after highways, so a road lies over a highway
    // where they cross.
    const std::pair<List, StreetMapLayer> lineLayers[] = {{lHighways, smHighways}, {lRoads, smRoads}};
    for (auto [list, layer] : lineLayers) {
        if (!o.drawLines[layer]) continue;
        canvas.Pen.Color = o.lineColours[layer];
        canvas.Brush.Color = o.fillColours[layer];
        canvas.Pen.Width = layer == smHighways ? 3 : 1;
        for (size_t i = 1; i < lists[size_t(list)].size(); ++i) {
            const std::vector<TPoint2D>& points = lists[size_t(list)][i].points;
            // Point 0 of a line entry is unused, so fewer than two entries means there is nothing
            // to draw.
            if (points.size() < 2) continue;
            box.MoveTo(points[1].x + minX, points[1].y + minY);
            for (size_t k = 2; k < points.size(); ++k)
                box.LineTo(points[k].x + minX, points[k].y + minY);
        }
        // Highways use a width of 3; restoring 1 keeps that from reaching whatever is drawn next.
        canvas.Pen.Width = 1;
    }
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
}

std::unique_ptr<DBObjectClass> StreetMapGSIClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto copy = StreetMapClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* map = ZvAs<StreetMapGSIClass>(copy.get())) {
        map->arcs = arcs;
        map->lists = lists;
    }
    return copy;
}

void StreetMapGSIClass::Export(ExportClass& writer) {
    for (int32_t l = 0; l < ListCount; ++l) {
        const PointArrayType& list = lists[size_t(l)];
        const std::string name = KeyNames[size_t(l)];
        // The size goes before the points, because import sizes the list from it and rejects
        // indices beyond it.
        writer.WriteNumber(name + ".size", double(list.size()) - 1);
        for (size_t i = 1; i < list.size(); ++i) {
            std::vector<std::pair<double, double>> points;
            // Points are written from index 0, so the unused first point of a line goes along: a
            // highway of 2 points is stored as three pairs.
            for (const TPoint2D& p : list[i].points)
                points.push_back({p.x, p.y});
            writer.WriteRawValue(name + ".pointList[" + std::to_string(i) + "]",
                                 street_map::PointBlock(points));
        }
    }
}

bool StreetMapGSIClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    for (int32_t l = 0; l < ListCount; ++l) {
        const std::string key = KeyNames[size_t(l)];
        PointArrayType& list = lists[size_t(l)];
        if (name == key + ".size") {
            const int32_t n = ImportCount(value, MaxListSize, sizeof(PointListType));
            list.assign(size_t(n) + 1, PointListType());
            return true;
        }
        if (name == key + ".pointList") {
            // Index 0 is refused because it is the placeholder, and an index beyond the imported
            // size raises as well.
            if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= list.size()) throw ERangeError();
            const ImportBlockType& block = value.AsBlock();
            std::vector<TPoint2D>& points = list[size_t(indices[0])].points;
            CountPoints(int64_t((block.size() - 1) / 2));
            // Emptied completely, unlike in StreetMapDMClass, which keeps a placeholder: the
            // stored text already has the entry for index 0, and another one would shift the
            // points by one.
            points.clear();
            // Values are 1-based.
            for (size_t k = 1; k + 1 < block.size(); k += 2)
                points.push_back({block[k], block[k + 1]});
            return true;
        }
    }
    return StreetMapClass::ImportField(name, indices, value);
}
