// Writing one model as a 3DS file with its textures as JPEG files.
#include "models/store/ModelExport.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "models/store/ThreeDSWriter.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Bitmap.h"
#include "platform/JpegCodec.h"
#include "platform/StringList.h"
#include "view/opengl/Texture.h"

namespace modelexport {

constexpr size_t MaxObjectName = 15;
constexpr size_t MaxTextureName = 120;
constexpr int JpegQuality = 90; // what the picture class writes by default

// Tries "Model 1", "Model 2" and so on until mkdir succeeds. Creating the folder is itself the
// test, so two exports running together cannot end up with the same one. A failure to create the
// parent is not reported here but surfaces as an mkdir error. The returned path ends in a slash,
// which callers rely on when they append file names.
std::string NewModelExportFolder() {
    std::string work;
    if (!GetWorkFolder(work)) throw EModelExportError("No work folder");
    if (!work.empty() && work.back() != '/') work += '/';
    const std::string models = work + "Models/";
    std::error_code ec;
    std::filesystem::create_directories(models, ec);
    for (int n = 1; n > 0; ++n) {
        const std::string folder = models + "Model " + std::to_string(n);
        if (::mkdir(folder.c_str(), 0777) == 0) return folder + "/";
        if (errno != EEXIST)
            throw EModelExportError("Cannot create folder " + folder + ": " + std::strerror(errno));
    }
    throw EModelExportError("No free export folder in " + models);
}

// Cuts at either kind of slash, so Windows paths work too, and replaces just the last extension:
// "Walls\brick.old.bmp" becomes "brick.old.JPG".
std::string JpegNameOf(const std::string& textureFileName) {
    const size_t cut = textureFileName.find_last_of("\\/");
    std::string name = cut == std::string::npos ? textureFileName : textureFileName.substr(cut + 1);
    if (name.empty() || name == "." || name == "..")
        throw EModelExportError("Texture file name without a file name: '" + textureFileName + "'");
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + ".JPG";
}

// Shortens the name to 15 characters and, on a clash, gives up more of it for a number. "Traffic
// Light Pole" becomes "Traffic Light P" and, if that is taken, "Traffic Light~2". The set must
// hold upper-case names, because the comparison ignores case.
std::string UniqueObjectName(const std::string& name, const std::set<std::string>& usedUpper) {
    std::string candidate = name.substr(0, MaxObjectName);
    for (int n = 2; usedUpper.count(UpperCase(candidate)); ++n) {
        const std::string tail = "~" + std::to_string(n);
        candidate = name.substr(0, MaxObjectName - tail.size()) + tail;
    }
    return candidate;
}

namespace {
void WriteTextureJpeg(TextureClass& texture, const std::string& path) {
    TBitmap bitmap;
    texture.CopyToBitmap(bitmap);
    jpegcodec::TRgbImage image;
    image.Width = bitmap.Width();
    image.Height = bitmap.Height();
    // Widening before multiplying keeps the size of a large picture from overflowing int.
    image.Rgb.resize(size_t(image.Width) * size_t(image.Height) * 3);
    uint8_t* out = image.Rgb.data();
    for (int y = 0; y < image.Height; ++y) {
        // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is
        // dropped, as the JPEG image has three channels.
        const uint32_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < image.Width; ++x) {
            *out++ = uint8_t(row[x] >> 16);
            *out++ = uint8_t(row[x] >> 8);
            *out++ = uint8_t(row[x]);
        }
    }
    // The file is created after encoding has finished, so an exception from the encoder leaves no
    // empty file behind.
    const std::string bytes = jpegcodec::Encode(image, JpegQuality);
    TFileStream file(path, TFileStream::fmCreate);
    file.WriteString(bytes);
}
} // namespace

// Returns the JPEG name for a texture and writes the file on first need. It looks by object first
// and then by full file name, so two texture objects for one file share a JPEG. Files of the same
// name in different folders stay apart: the first becomes "brick.JPG", the second "brick_2.JPG".
std::string TExportedTextures::Export(TextureClass& texture) {
    if (auto it = byTexture_.find(&texture); it != byTexture_.end()) return it->second;
    const std::string key = UpperCase(texture.fileName);
    if (auto it = byFileName_.find(key); it != byFileName_.end()) {
        byTexture_[&texture] = it->second;
        return it->second;
    }
    // Materials keep at most 120 characters of a texture name; the file must carry the same name.
    const std::string base = JpegNameOf(texture.fileName);
    const std::string stem = base.substr(0, base.size() - 4);
    std::string name = stem.substr(0, MaxTextureName - 4) + ".JPG";
    for (int n = 2; usedUpper_.count(UpperCase(name)); ++n) {
        const std::string tail = "_" + std::to_string(n) + ".JPG";
        name = stem.substr(0, MaxTextureName - tail.size()) + tail;
    }
    const std::string path = folder_ + name;
    if (!FileExistsQuiet(path)) WriteTextureJpeg(texture, path);
    // Names are entered after the write, so a texture whose write threw is not taken for exported
    // later.
    usedUpper_.insert(UpperCase(name));
    byFileName_[key] = name;
    byTexture_[&texture] = name;
    return name;
}

} // namespace modelexport

using namespace modelexport;

// Gathers materials, objects and triangles in memory, writes the JPEGs along the way and the 3DS
// file last. If something throws midway, the new folder and the JPEGs already written remain.
void ThreeDeeStudioClass::ExportTo3DS() {
    // Only the triangles are needed, so the groups are walked here rather than through Draw,
    // which wants a rendering context; the groups come in Draw's order and with its tests.
    ExportMode = true;
    // The destructor clears ExportMode even when an exception ends the export; otherwise Draw
    // would go on returning without drawing anything.
    struct ModeReset {
        ThreeDeeStudioClass* m;
        ~ModeReset() { m->ExportMode = false; }
    } reset{this};
    ExportFolder = NewModelExportFolder();
    _3dsModelClass model3ds;
    TExportedTextures textures(ExportFolder);
    std::set<std::string> usedNames;
    const bool texturePass = CurrentRenderPass == 0 || CurrentRenderPass == 6;
    for (size_t gi = 1; gi < Groups.size(); ++gi) {
        const MeshGroupType& g = Groups[gi];
        if (g.Invisible) continue;
        MaterialRecord* material = nullptr;
        if (g.Texture) {
            const std::string name = textures.Export(*g.Texture);
            // White as the colour, for the same reason as in drawing: the texture should not be
            // tinted.
            material = model3ds.AddMaterial(ColourNotSet, 0xFFFFFF, ColourNotSet, -1, -1, 5, name);
            // A second texture is written but no material names it.
            if (g.Texture2) textures.Export(*g.Texture2);
        } else {
            material = model3ds.AddMaterial(ColourNotSet, static_cast<uint32_t>(g.Colour), ColourNotSet, -1,
                                            -1, 5, "");
        }
        NamedObjectClass* object = model3ds.AddObject(g.Texture != nullptr);
        object->Name = UniqueObjectName(g.Name, usedNames);
        usedNames.insert(UpperCase(object->Name));

        const auto& verts = MeshVertices(g.PolygonIndexOf);
        const auto& tris = MeshPolygons(g.PolygonIndexOf);
        const bool textured = g.Texture && texturePass;
        for (size_t j = 1; j < tris.size(); ++j) {
            const MeshPolygonType& tri = tris[j];
            bool valid = true;
            for (int k = 0; k < 3; ++k)
                valid = valid && tri.VertexIndex[k] >= 1 &&
                        static_cast<size_t>(tri.VertexIndex[k]) < verts.size();
            // DrawPolygon skips the same triangles, so a bad index costs one triangle and not the
            // export.
            if (!valid) continue;
            WeldedVertexRecord* corner[3];
            for (int k = 0; k < 3; ++k) {
                const ZvPointType& p = verts[static_cast<size_t>(tri.VertexIndex[k])].Position;
                double s = 0, t = 0;
                if (textured) {
                    ModelCornerTexCoord(*this, g, tri, verts, k, s, t);
                    s += g.Dx;
                    t += g.Dy;
                }
                // Turns the model from y up to z up: (1, 2, 3) becomes (1, -3, 2). This is a
                // rotation and not a mirroring, so the corner order still gives the same front
                // side.
                corner[k] = object->AddVertex(p.x, -p.z, p.y, s, t);
            }
            object->AddTriangle(corner[0], corner[1], corner[2], material);
        }
    }
    T3dsFileStream stream(ExportFolder + "KavroRoad.3ds");
    model3ds.WriteChunks(stream);
}
