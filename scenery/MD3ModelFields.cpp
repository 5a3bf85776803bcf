// Reading a character mesh from the keys of a scene file.
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "scenery/MD3Model.h"

namespace md3_fields {

// No array of a mesh is read past this many entries.
constexpr int64_t MaxEntries = int64_t(1) << 26;

// Reads the k-th index given with a key and raises the range error when the key came with too few.
// The index's own value is not tested here; MD3Slot does that.
int32_t MD3IndexAt(const ImportIndexList& indices, size_t k) {
    if (indices.size() <= k) throw ERangeError();
    return indices[k];
}

// The reference points into the vector, so it holds only until that vector is next resized.
template <class V> auto& MD3Slot(V& v, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= v.size()) throw ERangeError();
    return v[static_cast<size_t>(i)];
}

// A ".size" value is the highest index: n + 1 entries, none for -1. The model holds what the array
// grows by while it keeps it.
template <class V> void MD3SizeArray(V& v, ImportVariantClass& value, SceneMemoryHold& hold) {
    // Kept in 64 bits so that n + 1 cannot wrap at the highest 32-bit value.
    const int64_t n = value.AsInteger();
    if (n < -1 || n + 1 > MaxEntries) throw ERangeError();
    // The hold is told the change in entries, not the new total, and before the resize. An array
    // of 10 entries given the value 3 passes 4 - 10 = -6. The size of one entry leaves out what
    // vectors inside it contain; the arrays of a mesh are counted when their own ".size" keys
    // arrive.
    hold.AddProduct(n + 1 - static_cast<int64_t>(v.size()),
                    static_cast<int64_t>(sizeof(typename V::value_type)), "MD3 mesh");
    v.resize(static_cast<size_t>(n + 1));
}

// The same test for the fixed arrays of a tag. For a rotation, T is itself an array of three
// floats, so the result is a row that can be passed to MD3Slot again.
template <class T, size_t N> T& MD3Slot(T (&a)[N], int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= N) throw ERangeError();
    return a[i];
}

// Text may fill the whole field and then has no closing zero: "IDP3" takes up all 4 characters of
// an ID. Longer text raises the range error instead of being cut. The field is cleared first, so
// nothing of an earlier, longer value stays behind the new one.
template <size_t N> void MD3SetFixed(char (&field)[N], const std::string& s) {
    if (s.size() > N) throw ERangeError();
    std::memset(field, 0, N);
    std::memcpy(field, s.data(), s.size());
}

// The singles of a binary value, exactly perEntry for each entry of an array already sized.
std::vector<float> MD3Singles(ImportVariantClass& value, size_t entries, size_t perEntry) {
    const ImportBytes b = value.AsBinary();
    // The byte count must match exactly: 10 points need 10 * 3 * 4 = 120 bytes. Because the
    // entries come from the array's present size, its ".size" key has to be read before its data
    // key.
    if (static_cast<size_t>(b.Size) != entries * perEntry * 4) throw ERangeError();
    std::vector<float> out(entries * perEntry);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!out.empty()) std::memcpy(out.data(), b.Data, out.size() * 4);
    return out;
}

// Fills the vectors already present and never changes their number. The singles lie as x, y, z in
// turn, so singles 3, 4 and 5 make up vector 1.
void SetVectors(std::vector<TMD3Vector>& v, ImportVariantClass& value) {
    const std::vector<float> f = MD3Singles(value, v.size(), 3);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = {f[3 * i], f[3 * i + 1], f[3 * i + 2]};
}

// Expects the key without its "header." prefix. An unknown key returns false with the value
// unread, so the caller can still offer it elsewhere.
bool HeaderField(TMD3Header& h, const std::string& key, ImportVariantClass& value) {
    if (key == "ID") {
        MD3SetFixed(h.ID, value.AsString());
        return true;
    }
    if (key == "fileName") {
        MD3SetFixed(h.fileName, value.AsString());
        return true;
    }
    static const char* const names[] = {"version",  "numberOfBoneFrames", "numberOfLinks", "numberOfMeshes",
                                        "maxSkins", "headerLength",       "tagStart",      "tagEnd",
                                        "fileSize"};
    // Paired with names by position: a field added to or moved in one table must be added or moved
    // in the other.
    int32_t* fields[] = {&h.version,  &h.numberOfBoneFrames, &h.numberOfLinks, &h.numberOfMeshes,
                         &h.maxSkins, &h.headerLength,       &h.tagStart,      &h.tagEnd,
                         &h.fileSize};
    for (size_t i = 0; i < std::size(names); ++i)
        if (key == names[i]) {
            *fields[i] = value.AsInteger();
            return true;
        }
    return false;
}

bool MeshHeaderField(TMD3MeshHeader& h, const std::string& key, ImportVariantClass& value) {
    if (key == "ID") {
        MD3SetFixed(h.ID, value.AsString());
        return true;
    }
    if (key == "name") {
        MD3SetFixed(h.name, value.AsString());
        return true;
    }
    static const char* const names[] = {"numberOfMeshFrames", "numberOfSkins", "numberOfVertexes",
                                        "numberOfTriangles",  "triangleStart", "headerSize",
                                        "texVectorStart",     "vertexStart",   "meshSize"};
    // Same pairing as in HeaderField: entry i here receives the value of the key at names[i].
    int32_t* fields[] = {&h.numberOfMeshFrames, &h.numberOfSkins, &h.numberOfVertexes,
                         &h.numberOfTriangles,  &h.triangleStart, &h.headerSize,
                         &h.texVectorStart,     &h.vertexStart,   &h.meshSize};
    for (size_t i = 0; i < std::size(names); ++i)
        if (key == names[i]) {
            *fields[i] = value.AsInteger();
            return true;
        }
    return false;
}

// Decides which "meshes." keys go to ImportMeshField; others fall through to the base class. A key
// added here also needs a branch there, since that method raises the range error for keys it does
// not handle.
bool IsMeshKey(const std::string& key) {
    static const char* const keys[] = {"meshHeader.ID",
                                       "meshHeader.name",
                                       "meshHeader.numberOfMeshFrames",
                                       "meshHeader.numberOfSkins",
                                       "meshHeader.numberOfVertexes",
                                       "meshHeader.numberOfTriangles",
                                       "meshHeader.triangleStart",
                                       "meshHeader.headerSize",
                                       "meshHeader.texVectorStart",
                                       "meshHeader.vertexStart",
                                       "meshHeader.meshSize",
                                       "triangle.size",
                                       "triangle",
                                       "texCoord.size",
                                       "texCoord",
                                       "point.size",
                                       "point",
                                       "normal.size",
                                       "normal",
                                       "textureList.size",
                                       "textureList.skinName",
                                       "textureList.textureIndex"};
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

} // namespace md3_fields

using namespace md3_fields;

// Each branch consumes one key; unknown keys go to the base class under their full name. Counts
// and frame numbers are stored as they come, along with the place they were read, because the data
// they must agree with may arrive later. They are compared only at "end".
bool TMD3Model::ImportField(const std::string& name, const ImportIndexList& indices,
                            ImportVariantClass& value) {
    if (name == "startFrame") {
        startFrame = value.AsInteger();
        startFramePlace = ImportPlace::Here();
    } else if (name == "endFrame") {
        endFrame = value.AsInteger();
        endFramePlace = ImportPlace::Here();
    } else if (name == "FPS") {
        FPS = value.AsInteger();
    } else if (name == "MD3name") {
        MD3name = value.AsString();
    } else if (name.rfind("header.", 0) == 0) {
        // Seven is the length of "header.".
        if (!HeaderField(header, name.substr(7), value))
            return DBObjectClass::ImportField(name, indices, value);
        if (name == "header.numberOfBoneFrames") boneFramesPlace = ImportPlace::Here();
        if (name == "header.numberOfLinks") linksPlace = ImportPlace::Here();
    } else if (name == "tags.size") {
        MD3SizeArray(tags, value, meshMemory);
    } else if (name == "tags.name") {
        MD3SetFixed(MD3Slot(tags, MD3IndexAt(indices, 0)).name, value.AsString());
    } else if (name == "tags.position") {
        MD3Slot(MD3Slot(tags, MD3IndexAt(indices, 0)).position, MD3IndexAt(indices, 1)) =
            static_cast<float>(ImportDistance(value));
    } else if (name == "tags.rotation") {
        // The indices are tag, row and column, in that order.
        auto& row = MD3Slot(MD3Slot(tags, MD3IndexAt(indices, 0)).rotation, MD3IndexAt(indices, 1));
        MD3Slot(row, MD3IndexAt(indices, 2)) = static_cast<float>(ImportDistance(value));
    } else if (name == "meshes.size") {
        MD3SizeArray(meshes, value, meshMemory);
    } else if (name.rfind("meshes.", 0) == 0 && IsMeshKey(name.substr(7))) {
        ImportMeshField(name.substr(7), indices, value);
    } else if (name == "end") {
        // The check has to come before the links are sized: a negative numberOfLinks would turn
        // into an enormous count in the cast to size_t.
        CheckConsistency();
        links.assign(static_cast<size_t>(header.numberOfLinks), nullptr);
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void TMD3Model::ImportMeshField(const std::string& key, const ImportIndexList& indices,
                                ImportVariantClass& value) {
    // The first index picks the mesh for every key handled here; the texture keys use the second
    // one for the entry in the list.
    TMesh& mesh = MD3Slot(meshes, MD3IndexAt(indices, 0));
    if (key.rfind("meshHeader.", 0) == 0) {
        if (!MeshHeaderField(mesh.meshHeader, key.substr(11), value)) throw ERangeError();
        if (key == "meshHeader.numberOfVertexes") mesh.vertexCountPlace = ImportPlace::Here();
    } else if (key == "triangle.size") {
        MD3SizeArray(mesh.triangles, value, meshMemory);
    } else if (key == "triangle") {
        // Corner numbers are stored as singles, three per triangle, and have to be turned back
        // into integers.
        const std::vector<float> f = MD3Singles(value, mesh.triangles.size(), 3);
        for (size_t i = 0; i < f.size(); ++i) {
            const double r = std::nearbyint(static_cast<double>(f[i]));
            // Written as a negated range so that NaN, for which both comparisons are false, is
            // refused too. It also keeps the cast below within 32 bits.
            if (!(r >= 0 && r <= 2147483647.0)) throw ERangeError();
            // Single 7 goes to triangle 7 / 3 = 2, corner 7 % 3 = 1. Whether that vertex exists is
            // left to CheckConsistency, as the vertex count may not have been read yet.
            mesh.triangles[i / 3][i % 3] = static_cast<int32_t>(r);
        }
        mesh.trianglesPlace = ImportPlace::Here();
    } else if (key == "texCoord.size") {
        MD3SizeArray(mesh.texCoords, value, meshMemory);
    } else if (key == "texCoord") {
        const std::vector<float> f = MD3Singles(value, mesh.texCoords.size(), 2);
        for (size_t i = 0; i < mesh.texCoords.size(); ++i)
            mesh.texCoords[i] = {f[2 * i], f[2 * i + 1]};
    } else if (key == "point.size") {
        MD3SizeArray(mesh.points, value, meshMemory);
    } else if (key == "point") {
        SetVectors(mesh.points, value);
    } else if (key == "normal.size") {
        MD3SizeArray(mesh.normals, value, meshMemory);
    } else if (key == "normal") {
        SetVectors(mesh.normals, value);
    } else if (key == "textureList.size") {
        MD3SizeArray(mesh.textureList, value, meshMemory);
        // A value of -1 empties the list, so the unused element 0 is put back. A value of 3 gives
        // elements 0 to 3, of which 1 to 3 are textures.
        if (mesh.textureList.empty()) mesh.textureList.resize(1);
        mesh.textureListPlace = ImportPlace::Here();
    } else if (key == "textureList.skinName") {
        MD3Slot(mesh.textureList, MD3IndexAt(indices, 1)).skinName = value.AsString();
    } else if (key == "textureList.textureIndex") {
        TMeshTexture& texture = MD3Slot(mesh.textureList, MD3IndexAt(indices, 1));
        texture.textureIndex = value.AsInteger();
        texture.textureIndexPlace = ImportPlace::Here();
    } else {
        // Reached only if IsMeshKey accepts a key that has no branch above.
        throw ERangeError();
    }
}

void TMD3Model::CheckConsistency() const {
    // The outcome of a test is already worked out when it gets here; the callback merely raises
    // the error, so that it is tied to the given place, key and indices.
    const auto at = [this](ImportPlace place, const char* key, const ImportIndexList& indices, bool fails) {
        ImportCheckAt(place, *this, key, indices, [fails] {
            if (fails) throw ERangeError();
        });
    };
    // Widened before adding 1, because the highest 32-bit frame index would overflow. An index of
    // 0 means one frame.
    const int64_t frames = int64_t(header.numberOfBoneFrames) + 1;
    const int64_t links = header.numberOfLinks;
    const auto tagCount = static_cast<int64_t>(tags.size());
    at(boneFramesPlace, "header.numberOfBoneFrames", {}, frames < 1);
    // The tags of one frame are the links' to hold; those of the other frames, the frames'.
    at(linksPlace, "header.numberOfLinks", {}, links < 0 || tagCount < links);
    // With numberOfBoneFrames 9 and 2 links, 10 * 2 = 20 tags are needed; surplus tags are
    // accepted. The product of two 32-bit counts fits in 64 bits.
    at(boneFramesPlace, "header.numberOfBoneFrames", {}, tagCount < frames * links);
    // Both frame numbers must lie in 0 to frames - 1. Their order relative to each other is not
    // tested.
    at(startFramePlace, "startFrame", {}, startFrame < 0 || startFrame >= frames);
    at(endFramePlace, "endFrame", {}, endFrame < 0 || endFrame >= frames);
    for (size_t i = 0; i < meshes.size(); ++i) {
        const TMesh& mesh = meshes[i];
        const int64_t nv = mesh.meshHeader.numberOfVertexes;
        // Texture coordinates are needed once per vertex, points and normals once per vertex and
        // frame: 100 vertexes in 10 frames take 100 coordinates, 1000 points and 1000 normals.
        at(mesh.vertexCountPlace, "meshes.meshHeader.numberOfVertexes", {int32_t(i)},
           nv < 0 || static_cast<int64_t>(mesh.texCoords.size()) < nv ||
               static_cast<int64_t>(mesh.points.size()) < nv * frames ||
               static_cast<int64_t>(mesh.normals.size()) < nv * frames);
        // One bad corner marks the whole mesh. With no vertexes, any triangle at all counts as
        // outside.
        bool outside = false;
        for (const auto& tri : mesh.triangles)
            for (int32_t v : tri)
                outside = outside || v < 0 || v >= nv;
        at(mesh.trianglesPlace, "meshes.triangle", {int32_t(i)}, outside);
    }
}
