// One animated character mesh: the binary reader, frame animation, drawing and skins.
#include "scenery/MD3Model.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "platform/StringList.h"
#include "scenery/Q3Player.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(TMD3Model, DBObjectClass)

std::string MD3FieldText(const char* field, size_t size) {
    // The name fields have a fixed size and may be filled to the last byte without a closing zero,
    // so the search for the end stops at size.
    return std::string(field, strnlen(field, size));
}

TMD3Model::TMD3Model(TObject* owner) : DBObjectClass(owner) {}

TMD3Model::~TMD3Model() = default;

void TMD3Model::Export(ExportClass&) {}

// The mesh data and the state of the animation are copied by value, so the two models can then
// play independently.
std::unique_ptr<DBObjectClass> TMD3Model::Clone(TObject* newOwner, bool referencesAsIndices,
                                                ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* m = ZvAs<TMD3Model>(copy.get())) {
        m->currentFrame = currentFrame;
        m->startFrame = startFrame;
        m->endFrame = endFrame;
        m->nextFrame = nextFrame;
        m->FPS = FPS;
        m->fraction = fraction;
        m->MD3name = MD3name;
        m->header = header;
        m->tags = tags;
        m->meshes = meshes;
        // The copy's owner has its own skin textures; its pending skin picks them at the next draw.
        for (TMesh& mesh : m->meshes)
            mesh.currentTexture = nullptr;
        // Links point at other models of the original's figure. The copy starts with empty slots,
        // one for each tag of a frame, and has to be joined again through LinkModel.
        m->links.assign(static_cast<size_t>(std::max(header.numberOfLinks, 0)), nullptr);
        m->elapsed = elapsed;
    }
    return copy;
}

namespace md3_model {

// The bytes of a binary mesh; every read is checked against their end.
class MD3Bytes {
public:
    explicit MD3Bytes(std::vector<uint8_t> bytes) : data_(std::move(bytes)) {}
    int64_t Size() const { return static_cast<int64_t>(data_.size()); }
    // Refuses a stretch that does not lie inside the data.
    void Require(int64_t offset, int64_t count, const char* what) const {
        // The count is compared with what is left after offset; adding the two could overflow on a
        // wild offset and let it pass.
        if (offset < 0 || count < 0 || offset > Size() || count > Size() - offset)
            throw EImportError(std::string("invalid MD3 data: ") + what + " outside the file");
    }
    // At and the typed readers below do no check themselves: a Require covering the stretch has to
    // come first.
    const uint8_t* At(int64_t offset) const { return data_.data() + offset; }
    int32_t Int32(int64_t offset) const {
        uint32_t v;
        // The offset may not be aligned for the type, so the bytes are copied rather than read
        // through a cast pointer. They are taken in the byte order of the machine.
        std::memcpy(&v, At(offset), 4);
        return static_cast<int32_t>(v);
    }
    float Single(int64_t offset) const {
        float v;
        std::memcpy(&v, At(offset), 4);
        return v;
    }
    int16_t Int16(int64_t offset) const {
        uint16_t v;
        std::memcpy(&v, At(offset), 2);
        return static_cast<int16_t>(v);
    }

private:
    std::vector<uint8_t> data_;
};

// Sizes in bytes as the file lays the records out, independent of how the compiler pads the
// structs. The header's 108 are 4 + 4 + 68 and eight integers; a tag's 112 are a name of 64, three
// floats of position and nine of rotation.
constexpr int64_t HeaderSize = 108;
constexpr int64_t FrameRecordSize = 56;
constexpr int64_t TagRecordSize = 112;
constexpr int64_t MeshHeaderSize = 108;
constexpr int64_t SkinRecordSize = 68;
constexpr int64_t VertexRecordSize = 8;

void ReadHeader(const MD3Bytes& b, TMD3Header& h) {
    b.Require(0, HeaderSize, "header");
    std::memcpy(h.ID, b.At(0), 4);
    h.version = b.Int32(4);
    std::memcpy(h.fileName, b.At(8), 68);
    // The pointers stand in file order. The integers start at 76, after the ID, version and name,
    // and the last ends at 108.
    int32_t* fields[] = {&h.numberOfBoneFrames, &h.numberOfLinks, &h.numberOfMeshes, &h.maxSkins,
                         &h.headerLength,       &h.tagStart,      &h.tagEnd,         &h.fileSize};
    for (int i = 0; i < 8; ++i)
        *fields[i] = b.Int32(76 + 4 * i);
}

// Does no bounds check: LoadFromStream has already required the whole block of tags. The rotation
// is stored row by row, 12 bytes a row.
void ReadTag(const MD3Bytes& b, int64_t at, TMD3Tag& t) {
    std::memcpy(t.name, b.At(at), 64);
    for (int k = 0; k < 3; ++k)
        t.position[k] = b.Single(at + 64 + 4 * k);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.rotation[r][c] = b.Single(at + 76 + 12 * r + 4 * c);
}

void ReadMeshHeader(const MD3Bytes& b, int64_t at, TMD3MeshHeader& h) {
    // Checked here because the position comes from adding up mesh sizes that the file itself
    // states.
    b.Require(at, MeshHeaderSize, "mesh header");
    std::memcpy(h.ID, b.At(at), 4);
    std::memcpy(h.name, b.At(at + 4), 68);
    // In file order again: nine integers from 72, after the ID and the name, up to the header's
    // end at 108.
    int32_t* fields[] = {&h.numberOfMeshFrames, &h.numberOfSkins, &h.numberOfVertexes,
                         &h.numberOfTriangles,  &h.triangleStart, &h.headerSize,
                         &h.texVectorStart,     &h.vertexStart,   &h.meshSize};
    for (int i = 0; i < 9; ++i)
        *fields[i] = b.Int32(at + 72 + 4 * i);
}

// A part of a mesh lies after its header and within its size: meshes share no data, so that
// what a file asks to be made stays in proportion to the file.
void RequireInMesh(const MD3Bytes& b, int64_t start, const TMD3MeshHeader& h, int64_t offset, int64_t count,
                   const char* what) {
    // The offset counts from the start of the mesh. With a mesh size of 1000, a part at 900 may
    // take 100 bytes and no more.
    if (offset < MeshHeaderSize || count < 0 || offset > h.meshSize || count > h.meshSize - offset)
        throw EImportError(std::string("invalid MD3 data: ") + what + " outside the mesh");
    b.Require(start + offset, count, what);
}

// Checks all counts and offsets before it makes room for anything, then fills the mesh. A throw
// leaves the mesh half read, so the caller keeps it in a local until it is done.
void ReadMesh(const MD3Bytes& b, int64_t start, int32_t modelFrames, TMesh& mesh, SceneMemoryHold& memory) {
    TMD3MeshHeader& h = mesh.meshHeader;
    ReadMeshHeader(b, start, h);
    if (h.numberOfSkins < 0 || h.numberOfTriangles < 0 || h.numberOfVertexes < 0)
        throw EImportError("invalid MD3 data: negative mesh count");
    // DrawMeshes picks a frame by multiplying its number by the vertex count, so each mesh needs
    // at least as many frames as the model names. More are accepted and read.
    if (h.numberOfMeshFrames < modelFrames)
        throw EImportError("invalid MD3 data: a mesh holds fewer frames than the model");
    if (h.meshSize < MeshHeaderSize) throw EImportError("invalid MD3 data: bad mesh size");
    b.Require(start, h.meshSize, "mesh");
    RequireInMesh(b, start, h, MeshHeaderSize, h.numberOfSkins * SkinRecordSize, "skins");

    const int64_t nt = h.numberOfTriangles, nv = h.numberOfVertexes;
    // Vertices times frames, checked as a product before anything is made of them.
    const int64_t n = nv * h.numberOfMeshFrames;
    RequireInMesh(b, start, h, h.triangleStart, nt * 12, "triangles");
    // This check must precede the one on vertices: it holds nv below 2^28, so that n times the
    // record size still fits in 64 bits.
    RequireInMesh(b, start, h, h.texVectorStart, nv * 8, "texture coordinates");
    RequireInMesh(b, start, h, h.vertexStart, n * VertexRecordSize, "vertices");
    // The memory is accounted for before the vectors grow, not after.
    memory.Add(nt * int64_t(sizeof(mesh.triangles[0])) + nv * int64_t(sizeof(mesh.texCoords[0])) +
                   n * int64_t(sizeof(mesh.points[0]) + sizeof(mesh.normals[0])),
               "MD3 mesh");
    const int64_t triangles = start + h.triangleStart;
    mesh.triangles.resize(static_cast<size_t>(nt));
    for (int64_t i = 0; i < nt; ++i)
        for (int k = 0; k < 3; ++k) {
            const int32_t v = b.Int32(triangles + 12 * i + 4 * k);
            // Drawing uses these as indices into points, normals and texture coordinates, so a
            // number outside the mesh is refused here.
            if (v < 0 || v >= nv) throw EImportError("invalid MD3 data: triangle names a missing vertex");
            mesh.triangles[static_cast<size_t>(i)][static_cast<size_t>(k)] = v;
        }

    const int64_t texCoords = start + h.texVectorStart;
    mesh.texCoords.resize(static_cast<size_t>(nv));
    // The second coordinate is turned over, so 0.25 in the file becomes 0.75.
    for (int64_t i = 0; i < nv; ++i)
        mesh.texCoords[static_cast<size_t>(i)] = {b.Single(texCoords + 8 * i),
                                                  1 - b.Single(texCoords + 8 * i + 4)};

    const int64_t vertices = start + h.vertexStart;
    mesh.points.resize(static_cast<size_t>(n));
    mesh.normals.resize(static_cast<size_t>(n));
    constexpr double ByteToAngle = 2 * std::numbers::pi / 255;
    // The frames follow one another, so vertex v of frame f ends up at f * nv + v; DrawMeshes
    // relies on that order.
    for (int64_t i = 0; i < n; ++i) {
        const int64_t at = vertices + VertexRecordSize * i;
        // Positions are stored in sixty-fourths of a unit: 640 in the file is 10.
        mesh.points[static_cast<size_t>(i)] = {b.Int16(at) * 0.015625f, b.Int16(at + 2) * 0.015625f,
                                               b.Int16(at + 4) * 0.015625f};
        // The normal is packed as two angles of a byte each, with 255 for a full turn. The first
        // leans away from the z axis, the second turns about it; a first byte of 0 gives (0, 0,
        // 1).
        const double a = b.At(at + 6)[0] * ByteToAngle, c = b.At(at + 7)[0] * ByteToAngle;
        mesh.normals[static_cast<size_t>(i)] = {static_cast<float>(std::sin(a) * std::cos(c)),
                                                static_cast<float>(std::sin(a) * std::sin(c)),
                                                static_cast<float>(std::cos(a))};
    }
    // Entry 0 is an empty placeholder. LoadSkin appends after it and SetSkin searches from 1.
    mesh.textureList.assign(1, {});
    mesh.currentTexture = nullptr;
}

} // namespace md3_model

using namespace md3_model;

// Reads from the stream's position to its end. Everything is built in locals and moved into the
// model at the end, so a throw on the way leaves an empty model under the new name. Links to other
// models are dropped and have to be made again.
void TMD3Model::LoadFromStream(TStream& stream, const std::string& name) {
    MD3name = name;
    // Whatever this stream gives, nothing of the mesh read before stays under the new name.
    header = TMD3Header{};
    tags.clear();
    meshes.clear();
    links.clear();
    startFrame = endFrame = currentFrame = nextFrame = 0;
    meshMemory.Release();
    const int64_t size = stream.Size() - stream.Position();
    // The limit also keeps every valid offset within a 32-bit integer, the width the file's own
    // fields have.
    if (size < 0 || size > int64_t(INT32_MAX)) throw EImportError("invalid MD3 data: file too large");
    // The file's bytes are needed only while they are read.
    SceneMemoryHold fileMemory;
    fileMemory.Set(size, "MD3 file");
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    stream.ReadBuffer(bytes.data(), size);
    const MD3Bytes b(std::move(bytes));
    // A refused read keeps nothing, so it holds nothing.
    struct ReleaseUnlessRead {
        SceneMemoryHold& hold;
        bool read = false;
        // Runs on the early return as well as on a throw, so each way out without a finished read
        // gives back what was added to meshMemory.
        ~ReleaseUnlessRead() {
            if (!read) hold.Release();
        }
    } kept{meshMemory};

    TMD3Header h;
    ReadHeader(b, h);
    // Data of another kind or version is not an error: the model just stays empty. Damaged data
    // with the right mark throws instead.
    if (UpperCase(MD3FieldText(h.ID, 4)) != "IDP3" || h.version != 15) return;
    if (h.numberOfBoneFrames < 1 || h.numberOfLinks < 0 || h.numberOfMeshes < 0)
        throw EImportError("invalid MD3 data: bad frame, tag or mesh count");
    const int64_t frames = h.numberOfBoneFrames, linkCount = h.numberOfLinks;
    // The frame records are only stepped over. Checking them first also bounds frames, which keeps
    // the product in the tag check within 64 bits.
    b.Require(HeaderSize, frames * FrameRecordSize, "frames");
    const int64_t tagStart = HeaderSize + frames * FrameRecordSize;
    b.Require(tagStart, frames * linkCount * TagRecordSize, "tags");

    meshMemory.AddProduct(frames * linkCount, int64_t(sizeof(TMD3Tag)), "MD3 tags");
    // All tags of frame 0 come first, then those of frame 1, and so on: tag i of frame f is at f *
    // linkCount + i. LinkModel and DrawLinked both count on this.
    std::vector<TMD3Tag> newTags(static_cast<size_t>(frames * linkCount));
    for (size_t i = 0; i < newTags.size(); ++i)
        ReadTag(b, tagStart + static_cast<int64_t>(i) * TagRecordSize, newTags[i]);

    std::vector<TMesh> newMeshes;
    int64_t meshStart = tagStart + frames * linkCount * TagRecordSize;
    for (int32_t m = 0; m < h.numberOfMeshes; ++m) {
        TMesh mesh;
        // Each mesh holds at least its header, so the walk ends with the data.
        ReadMesh(b, meshStart, h.numberOfBoneFrames, mesh, meshMemory);
        // ReadMesh has refused sizes smaller than a mesh header, so each step moves forward.
        meshStart += mesh.meshHeader.meshSize;
        newMeshes.push_back(std::move(mesh));
    }

    header = h;
    tags = std::move(newTags);
    meshes = std::move(newMeshes);
    links.assign(static_cast<size_t>(linkCount), nullptr);
    // From here on the field holds the number of the last frame, not the count: a file of 10
    // frames leaves 9. FrameDrawable and endFrame both use it in that sense.
    header.numberOfBoneFrames -= 1;
    startFrame = 0;
    endFrame = header.numberOfBoneFrames;
    kept.read = true;
}

// Looks through the tags of frame 0 only, which are the first numberOfLinks entries, and takes the
// first of that name. An unknown name changes nothing. Only the pointer is kept, so the linked
// model must outlive this one or be unlinked.
void TMD3Model::LinkModel(const std::string& tagName, TMD3Model* model) {
    const size_t n =
        std::min({static_cast<size_t>(std::max(header.numberOfLinks, 0)), tags.size(), links.size()});
    for (size_t i = 0; i < n; ++i)
        if (MD3FieldText(tags[i].name, sizeof tags[i].name) == tagName) {
            links[i] = model;
            return;
        }
}

void TMD3Model::Animate(double dT) {
    fraction = static_cast<float>(dT);
    elapsed += dT;
    // A negative rate from the scene would step backwards in time for ever.
    if (FPS <= 0) return;
    const double t = 1.0 / FPS;
    // Takes as many steps as the time covers and keeps the rest. At 10 frames a second, 0.25
    // seconds from a fresh start make two steps and leave 0.05. After endFrame the next frame is
    // startFrame again, which makes the animation loop.
    while (elapsed > t) {
        currentFrame = nextFrame;
        nextFrame = nextFrame + 1;
        if (nextFrame > endFrame) nextFrame = startFrame;
        elapsed -= t;
    }
}

bool TMD3Model::FrameDrawable(int32_t frame) const {
    // The upper bound is included because numberOfBoneFrames holds the last frame's number once a
    // file is loaded.
    return frame >= 0 && frame <= header.numberOfBoneFrames;
}

// Draws each mesh as a blend of the current and next frame. With boundsOnly nothing is drawn: the
// corners of the current frame, unblended, widen the bounds of the owning Q3Player.
void TMD3Model::DrawMeshes(TZvTextureUploader* view, bool boundsOnly) {
    // Animations name frames that the mesh may not hold: such a frame draws nothing.
    if (!FrameDrawable(currentFrame) || !FrameDrawable(nextFrame)) return;
    auto* player = boundsOnly ? ZvAs<Q3Player>(Owner()) : nullptr;
    for (TMesh& mesh : meshes) {
        const int64_t nv = std::max(mesh.meshHeader.numberOfVertexes, 0);
        const int64_t c = nv * currentFrame, n = nv * nextFrame;
        // The later of the two frames decides how much data must be there: with 100 vertices,
        // frames 3 and 4 need 500 points. A mesh with less is skipped, so the lambdas below can
        // index freely.
        const int64_t needed = nv * (std::max(currentFrame, nextFrame) + 1);
        if (static_cast<int64_t>(mesh.points.size()) < needed ||
            static_cast<int64_t>(mesh.normals.size()) < needed ||
            static_cast<int64_t>(mesh.texCoords.size()) < nv)
            continue;
        auto corner = [&](int32_t v) {
            const TMD3Vector& p0 = mesh.points[static_cast<size_t>(c + v)];
            const TMD3Vector& p1 = mesh.points[static_cast<size_t>(n + v)];
            const TMD3Vector& n0 = mesh.normals[static_cast<size_t>(c + v)];
            const TMD3Vector& n1 = mesh.normals[static_cast<size_t>(n + v)];
            const TMD3TexCoord& t = mesh.texCoords[static_cast<size_t>(v)];
            // The normal and texture coordinate go before the vertex, because glVertex takes
            // whatever is current at that moment. The blended normal is not brought back to unit
            // length here.
            glNormal3f(n0.x + (n1.x - n0.x) * fraction, n0.y + (n1.y - n0.y) * fraction,
                       n0.z + (n1.z - n0.z) * fraction);
            glTexCoord2f(t.s, t.t);
            glVertex3f(p0.x + (p1.x - p0.x) * fraction, p0.y + (p1.y - p0.y) * fraction,
                       p0.z + (p1.z - p0.z) * fraction);
        };
        auto valid = [&](const std::array<int32_t, 3>& tri) {
            return tri[0] >= 0 && tri[0] < nv && tri[1] >= 0 && tri[1] < nv && tri[2] >= 0 && tri[2] < nv;
        };
        if (boundsOnly) {
            if (!player) continue;
            for (const auto& tri : mesh.triangles)
                if (valid(tri))
                    for (int32_t v : tri) {
                        const TMD3Vector& p = mesh.points[static_cast<size_t>(c + v)];
                        player->WidenBounds(p.x, p.y, p.z);
                    }
            continue;
        }
        if (mesh.currentTexture && view) {
            // The texture has to be uploaded to this view before its name is asked for and bound.
            mesh.currentTexture->MarkUsed(*view);
            mesh.currentTexture->UploadCompressed(*view);
            glBindTexture(GL_TEXTURE_2D, mesh.currentTexture->GetGLName(*view));
        } else {
            // Without this, a mesh with no skin would wear the picture of the mesh drawn before
            // it.
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        if (DisplaySwitches[_WireFrame]) {
            for (const auto& tri : mesh.triangles) {
                if (!valid(tri)) continue;
                // A line loop joins everything between begin and end into one figure, so each
                // triangle needs its own pair; filled triangles can share one.
                glBegin(GL_LINE_LOOP);
                for (int32_t v : tri)
                    corner(v);
                glEnd();
            }
        } else {
            glBegin(GL_TRIANGLES);
            for (const auto& tri : mesh.triangles)
                if (valid(tri))
                    for (int32_t v : tri)
                        corner(v);
            glEnd();
        }
    }
}

// Draws a model, then everything attached to it, each part placed by its tag and carrying its own
// attachments along by recursion. Links must not lead back to a model already being drawn; only a
// model linked directly to itself is skipped.
void TMD3Model::DrawLinked(TZvTextureUploader* view, TMD3Model& model, bool boundsOnly) {
    model.DrawMeshes(view, boundsOnly);
    const int64_t linkCount = std::max(model.header.numberOfLinks, 0);
    for (size_t i = 0; i < model.links.size(); ++i) {
        TMD3Model* linked = model.links[i];
        if (!linked || linked == &model) continue;
        // Picks the tag for the current frame: at frame 5 with 3 links, slot 1 uses tag 16. Frames
        // beyond the stored tags leave the linked model undrawn.
        const int64_t t = int64_t(model.currentFrame) * linkCount + static_cast<int64_t>(i);
        if (model.currentFrame < 0 || static_cast<int64_t>(i) >= linkCount ||
            t >= static_cast<int64_t>(model.tags.size()))
            continue;
        const TMD3Tag& tag = model.tags[static_cast<size_t>(t)];
        // OpenGL reads the 16 values column by column, so each row of the tag's rotation becomes
        // an axis of the linked model and the position fills the last column.
        const float m[16] = {tag.rotation[0][0], tag.rotation[0][1], tag.rotation[0][2], 0,
                             tag.rotation[1][0], tag.rotation[1][1], tag.rotation[1][2], 0,
                             tag.rotation[2][0], tag.rotation[2][1], tag.rotation[2][2], 0,
                             tag.position[0],    tag.position[1],    tag.position[2],    1};
        // Each linked model starts from the matrix of this one, not from that of the slot before.
        glPushMatrix();
        glMultMatrixf(m);
        DrawLinked(view, *linked, boundsOnly);
        glPopMatrix();
    }
}

// Chooses among the skins that LoadSkin has listed, by name and without regard to case. A mesh
// with no entry of that name ends up without a texture, as does every mesh when the owner is not a
// Q3Player, since the player holds the textures.
void TMD3Model::SetSkin(TZvTextureUploader& view, const std::string& skinName) {
    auto* player = ZvAs<Q3Player>(Owner());
    for (TMesh& mesh : meshes) {
        mesh.currentTexture = nullptr;
        for (size_t j = 1; j < mesh.textureList.size(); ++j)
            if (SameText(mesh.textureList[j].skinName, skinName)) {
                mesh.currentTexture =
                    player ? player->SkinTexture(mesh.textureList[j].textureIndex) : nullptr;
                if (mesh.currentTexture) mesh.currentTexture->MarkUsed(view);
                break;
            }
    }
}

namespace md3_model {

// Knows the backslash only, so LoadSkin turns forward slashes round before it calls this. A path
// without one is returned whole.
std::string FileNamePart(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The result includes the dot and keeps its case; a name without a dot gives an empty text.
std::string ExtensionOf(const std::string& fileName) {
    const size_t dot = fileName.find_last_of('.');
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string LowerText(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

// Splits at line feeds and drops one carriage return before each, so both kinds of line ending
// work. Empty lines are kept, and a last line without an ending still counts.
std::vector<std::string> TextLines(TStream& stream) {
    const int64_t size = stream.Size() - stream.Position();
    std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    if (size > 0) stream.ReadBuffer(text.data(), size);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

} // namespace md3_model

// Reads lines that pair a mesh name with a picture and lists that picture under skinName in each
// mesh so named. Nothing shows until SetSkin picks the skin. Call it after LoadFromStream, which
// replaces the meshes and with them their lists.
void TMD3Model::LoadSkin(TStream& stream, const std::string& skinName, const std::string& folder) {
    auto* player = ZvAs<Q3Player>(Owner());
    for (const std::string& line : TextLines(stream)) {
        if (line.size() < 2) continue;
        const size_t comma = line.find(',');
        // A comma at the very end names a mesh but no picture.
        if (comma != std::string::npos && comma == line.size() - 1) continue;
        const std::string meshName =
            LowerText(comma == std::string::npos ? std::string() : line.substr(0, comma));
        // A search from position 0 alone tests the start of the name: such lines stand for
        // attachment points, which have no surface to cover.
        if (meshName.rfind("tag_", 0) == 0) continue;
        std::string file = comma == std::string::npos ? line : line.substr(comma + 1);
        // Only the file's own name is kept and looked for in folder: "head,a/b/face.tga" gives
        // folder followed by "face.tga".
        std::replace(file.begin(), file.end(), '/', '\\');
        file = FileNamePart(file);
        const std::string ext = ExtensionOf(file);
        if (ext != ".jpg" && ext != ".tga" && ext != ".bmp") continue;
        const std::string path = folder + file;
        for (TMesh& mesh : meshes) {
            if (!SameText(MD3FieldText(mesh.meshHeader.name, sizeof mesh.meshHeader.name), meshName))
                continue;
            if (!player) continue;
            int32_t index = 0;
            // An index of 0 means not found, which is why the search starts at 1. A picture
            // already loaded for another mesh or skin is shared rather than read twice.
            for (size_t i = 1; i < player->skinTextures.size() && index == 0; ++i)
                if (player->skinTextures[i] && SameText(player->skinTextures[i]->fileName, path))
                    index = static_cast<int32_t>(i);
            if (index == 0) {
                std::unique_ptr<TStream> picture = ExtractToStream(path);
                const int64_t n = picture->Size();
                std::vector<uint8_t> bytes(static_cast<size_t>(n));
                if (n > 0) picture->ReadBuffer(bytes.data(), n);
                TBitmap image;
                image.LoadFromBytes(bytes.data(), bytes.size(), ext);
                std::unique_ptr<TextureClass> texture = TextureClass::CreateFromPicture(player, image);
                texture->fileName = path;
                texture->EmbedImage = true;
                // The player owns the texture; meshes keep just its index, which is taken after
                // the push and so names the new last entry.
                player->skinTextures.push_back(std::move(texture));
                index = static_cast<int32_t>(player->skinTextures.size()) - 1;
            }
            mesh.textureList.push_back({skinName, index});
        }
    }
}
