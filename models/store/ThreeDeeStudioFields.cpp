// Reading a model's keys from a scene file or a stand-alone model resource.
#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/Bitmap.h"
#include "platform/ZvAssert.h"

namespace threedeestudiofields {

// A mesh's list places, in the map that holds them, charged to the scene's budget.
constexpr int64_t MeshListPlaceCost = 2 * int64_t(sizeof(ThreeDeeStudioClass::MeshListPlace)) + 64;

// A group's mesh number: one the store can hold, else an import error.
int32_t CheckedMeshIndex(int32_t m) {
    // Zero passes, so a group can name mesh 0, while a negative number or one above MaxMeshes
    // stops the load. ImportGroupField calls this as a scene key is read, and ValidateLoadedModel
    // calls it again for every group, which also covers numbers that the loader assigned itself.
    if (m < 0 || m > MeshStoreLimits::MaxMeshes) throw EImportError("invalid mesh index");
    return m;
}

// A key that carries fewer indices than its branch needs raises ERangeError here instead of
// reading past the list. k counts from zero: for a vertex key, k = 0 asks for the mesh and k = 1
// for the vertex.
int32_t IndexAt(const ImportIndexList& indices, size_t k) {
    if (indices.size() <= k) throw ERangeError();
    return indices[k];
}

// Indices from the file pass this bounds check before they reach a vector. An index into a list
// that has not been sized yet fails, so size keys must come before element keys. Index 0 passes
// once the list is sized, because place 0 exists although the loops over these lists start at 1.
template <class V> auto& Slot(V& v, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= v.size()) throw ERangeError();
    return v[static_cast<size_t>(i)];
}

// A ".size" value n gives n + 1 places; sizes a file may not ask for are refused before allocating.
template <class V> void SizeList(V& v, ImportVariantClass& value, int32_t cap) {
    const int32_t n = value.AsInteger();
    if (n < 0 || n > cap) throw EImportError("invalid size");
    // The sum is done in 64 bits, so n + 1 cannot wrap, and the charge comes before resize so that
    // the budget is asked before the memory is taken. sizeof does not evaluate v[0], so an empty
    // list is fine here.
    ImportClass::ChargeMemory((int64_t(n) + 1) * int64_t(sizeof(v[0])));
    v.resize(static_cast<size_t>(n) + 1);
}

// Element k (1-based) of a block value.
double BlockAt(const ImportBlockType& block, int32_t k) {
    // Place 0 of a block is not an element, so a block of nine numbers has size 10 and k = 9 is
    // the last one accepted.
    if (k < 1 || static_cast<size_t>(k) >= block.size()) throw ERangeError();
    return block[static_cast<size_t>(k)];
}

// Takes three numbers in a row and sets w to 0. The corners of a triangle start at 1, 4 and 7, so
// first = 4 reads elements 4, 5 and 6. A block that is too short raises ERangeError from BlockAt.
ZvPointType BlockPoint(const ImportBlockType& block, int32_t first) {
    return {static_cast<float>(BlockAt(block, first)), static_cast<float>(BlockAt(block, first + 1)),
            static_cast<float>(BlockAt(block, first + 2)), 0};
}

int32_t RoundToInteger(double d) {
    // The range is tested before the cast because converting a non-finite or out-of-range double
    // to an integer is undefined. In the default rounding mode ties go to the even number: 2.5
    // gives 2 and 3.5 gives 4.
    if (!std::isfinite(d) || d < -2147483648.0 || d > 2147483647.0) throw ERangeError();
    return static_cast<int32_t>(std::nearbyint(d));
}

// Marks a change that can touch every mesh of the stores.
constexpr int32_t AllMeshes = -1;

// Refuses what a byte cannot hold: 256 raises an error instead of wrapping to 0 in the cast.
uint8_t ByteValue(ImportVariantClass& value) {
    const int32_t n = value.AsInteger();
    if (n < 0 || n > 255) throw ERangeError();
    return static_cast<uint8_t>(n);
}

// Components are numbered from 1 as in the file, so k = 3 sets z. Any number outside 1 to 4 is an
// error and leaves the point unchanged.
void SetComponent(ZvPointType& p, int32_t k, double v) {
    switch (k) {
    case 1:
        p.x = static_cast<float>(v);
        break;
    case 2:
        p.y = static_cast<float>(v);
        break;
    case 3:
        p.z = static_cast<float>(v);
        break;
    case 4:
        p.w = static_cast<float>(v);
        break;
    default:
        throw ERangeError();
    }
}

void SetTriple(double (&d)[3], int32_t k, double v) {
    if (k < 1 || k > 3) throw ERangeError();
    d[k - 1] = v;
}

// The four thru names are first replaced by their main counterparts, so both spellings give the
// same enumerator. A name that matches no enumerator gives 255 rather than an error, so the load
// goes on and code that reads the result must expect a value outside the named ones.
SignalModels SignalModelByName(std::string name) {
    static const char* const thru[][2] = {{"_ThruRedModel", "_MainRedModel"},
                                          {"_ThruYellowModel", "_MainYellowModel"},
                                          {"_ThruGreenModel", "_MainGreenModel"},
                                          {"_ThruMagic", "_MainMagic"}};
    for (const auto& t : thru)
        if (SameText(name, t[0])) name = t[1];
    SignalModels s;
    return ZvNameToEnum(name, s) ? s : static_cast<SignalModels>(255);
}

} // namespace threedeestudiofields

using namespace threedeestudiofields;

// Each key is offered to the mesh keys, then to the model's own keys, then to the group,
// hierarchy, command and legacy readers, and last to the base class. A reader returns false for a
// key it does not know, which passes the key on; a bad index or value in a known key throws
// instead.
bool ThreeDeeStudioClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (ImportMeshField(name, indices, value)) {
        // A mesh key clears the flag that "polygon.size" sets, so whichever of the two comes later
        // decides whether EndOfBlock converts legacy polygons or counts those in the mesh store.
        LegacyFormat = false;
        return true;
    }
    if (name == "name") {
        Name = value.AsString();
    } else if (name == "simple") {
        Simple = value.AsBoolean();
    } else if (name == "modelGroup") {
        // Newer files give the role by name and older ones by number. An unknown name, or
        // _AllModel, leaves ModelGroup as it was. Old numbers are one below the enumerators, so 0
        // selects the enumerator with value 1, and the bound keeps n + 1 from passing
        // _ReplaceModel.
        if (VersionToInt(ImportFileVersion) >= 20043) {
            ModelGroupType g;
            if (ZvNameToEnum(value.AsString(), g) && g != ModelGroupType::_AllModel) ModelGroup = g;
        } else {
            const int32_t n = value.AsInteger();
            // A number that names no role leaves the model general.
            if (n >= 0 && n < static_cast<int32_t>(ModelGroupType::_ReplaceModel))
                ModelGroup = static_cast<ModelGroupType>(n + 1);
        }
    } else if (name == "stayOnGround") {
        StayOnGround = value.AsBoolean();
    } else if (name == "bitmap") {
        Bitmap = value.AsBitmap();
    } else if (name == "ID" || name == "openglList") {
        const int32_t id = value.AsInteger();
        // A resource model takes the next free number instead of the one in its file, which could
        // already belong to another model.
        if (ReadingResourceModel && name == "ID") {
            ID = ++ModelIDCounter;
        } else {
            ID = id;
            // The counter is raised to at least the number read, so numbers handed out later do
            // not repeat it. With the counter at 7 and an ID of 12 it becomes 12, and the next
            // resource model gets 13.
            ModelIDCounter = std::max(ModelIDCounter, ID);
        }
    } else if (name == "drawBothSidesOfPolygon") {
        DrawBothSides = value.AsBoolean();
    } else if (name == "minimum") {
        SetComponent(Minimum, IndexAt(indices, 0), ImportBounded(value, -ImportMaxModelExtent, ImportMaxModelExtent));
    } else if (name == "maximum") {
        SetComponent(Maximum, IndexAt(indices, 0), ImportBounded(value, -ImportMaxModelExtent, ImportMaxModelExtent));
    } else if (name == "maxMovementID") {
        MaxMovementID = value.AsInteger();
    } else if (name == "maxCommandID") {
        MaxCommandID = value.AsInteger();
    } else if (name == "canHide") {
    } else if (name == "texture.size") {
        SizeList(Textures, value, ModelLimits::MaxListSize);
    } else if (name == "texture") {
        Slot(Textures, IndexAt(indices, 0)) = value.AsObject();
    } else if (name == "keyCommand") {
        // The index is the character code of a capital letter, not a position: 'C' is 67 and goes
        // to KeyCommands[2].
        const int32_t c = IndexAt(indices, 0);
        if (c < 'A' || c > 'Z') throw ERangeError();
        KeyCommands[static_cast<size_t>(c - 'A')] = value.AsString();
    } else if (ImportGroupField(name, indices, value) || ImportHierarchyField(name, indices, value) ||
               ImportCommandField(name, indices, value) || ImportLegacyField(name, indices, value)) {
    } else {
        // The model is finished before the base class sees "end", because EndOfBlock needs the
        // keys of the whole block to have been stored. An error thrown there keeps the key from
        // reaching the base class.
        if (name == "end") EndOfBlock();
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

// Handles the keys that begin with vertexList or polygonList, in three forms: sizes, whole lists
// as binary data, and single elements. Most branches serve both stores and use vertexKey to choose
// between them. Meshes that are changed go into TouchedMeshes so that ValidateLoadedModel checks
// them at the end of the block.
bool ThreeDeeStudioClass::ImportMeshField(const std::string& name, const ImportIndexList& indices,
                                          ImportVariantClass& value) {
    const bool vertexKey = name.rfind("vertexList", 0) == 0;
    if (!vertexKey && name.rfind("polygonList", 0) != 0) return false;
    // The mesh a key names: its first index in a scene, the model's current mesh in a resource.
    auto mesh = [&]() { return ReadingResourceModel ? CurrentMesh : IndexAt(indices, 0); };
    auto touch = [&](int32_t m) { TouchedMeshes.insert(m); };
    // Where mesh m's list of this key was sized or given whole.
    auto listRead = [&](int32_t m) {
        // Sizing or filling the same list again overwrites its place, so a later error points at
        // the latest key. The budget is charged when a mesh first gets an entry, since the entry
        // has room for both its vertex and its polygon list.
        auto [at, added] = MeshListPlaces.try_emplace(m);
        if (added) ImportClass::ChargeMemory(MeshListPlaceCost);
        at->second[vertexKey ? 0 : 1] = {ImportPlace::Here(), name, indices};
    };
    if (name == "vertexList.size" || name == "polygonList.size") {
        ZV_ASSERT(!ReadingResourceModel, "ThreeDeeStudio: store size while reading a resource model");
        const int32_t n = value.AsInteger();
        vertexKey ? SizeVertexStore(n) : SizePolygonStore(n);
        // Counting restarts for each store: in a scene every array size key then moves CurrentMesh
        // on by one. After "vertexList.size" the first array size makes it 1, and a binary
        // "vertexList" that follows fills mesh 1.
        CurrentMesh = 0;
        touch(AllMeshes);
    } else if (name == "vertexList.add" || name == "polygonList.add") {
        ZV_ASSERT(ReadingResourceModel, "ThreeDeeStudio: mesh added while reading a scene");
        (void)value.AsDouble();
        // The new mesh takes the store's current size as its number, so it goes after the meshes
        // already there. A store with places 0 to 4 has size 5 and the new mesh is number 5.
        const auto n = static_cast<int32_t>(vertexKey ? VertexStore.size() : PolygonStore.size());
        vertexKey ? SizeVertexStore(n) : SizePolygonStore(n);
        CurrentMesh = n;
        // Remembers the first mesh this resource adds; ImportGroupField numbers the groups from
        // it.
        if (vertexKey && FirstMesh == 0) FirstMesh = n;
    } else if (name == "vertexList.array.size" || name == "polygonList.array.size") {
        const int32_t n = value.AsInteger();
        int32_t m = CurrentMesh;
        if (!ReadingResourceModel) {
            m = IndexAt(indices, 0);
            // A scene names the mesh by index, but a binary list carries no index and goes to
            // CurrentMesh. Stepping it here keeps the two in line as long as the meshes are sized
            // in ascending order.
            ++CurrentMesh;
        }
        vertexKey ? SizeMeshVertices(m, n) : SizeMeshPolygons(m, n);
        touch(m);
        listRead(m);
    } else if (name == "vertexList" || name == "polygonList") {
        const ImportBytes b = value.AsBinary();
        vertexKey ? ReadVertexListPayload(CurrentMesh, b.Data, b.Size)
                  : ReadPolygonListPayload(CurrentMesh, b.Data, b.Size);
        touch(CurrentMesh);
        listRead(CurrentMesh);
    } else if (vertexKey) {
        const int32_t m = mesh();
        // Even in a resource the vertex is the second index, although the first one is then not
        // used to find the mesh. Both levels are checked, so the mesh must have been sized before
        // its vertices are read.
        auto& vertex = Slot(Slot(VertexStore, m), IndexAt(indices, 1));
        if (name == "vertexList.vertex") {
            vertex.Position = BlockPoint(value.AsBlock(), 1);
        } else if (name == "vertexList.textureCoordinate3DS") {
            vertex.TextureCoordinate3DS = BlockPoint(value.AsBlock(), 1);
        } else if (name == "vertexList.normal") {
            vertex.Normal = BlockPoint(value.AsBlock(), 1);
        } else if (name == "vertexList.smooth") {
            vertex.Smooth = value.AsBoolean();
        } else if (name == "vertexList.faceIndex.size") {
            SizeList(vertex.FaceIndex, value, MeshStoreLimits::MaxFacesPerVertex);
        } else if (name == "vertexList.faceIndex") {
            Slot(vertex.FaceIndex, IndexAt(indices, 2)) = value.AsInteger();
        } else {
            return false;
        }
        touch(m);
    } else {
        if (name == "polygonList.vertex") {
            // Here the triangle carries its corner positions instead of vertex numbers. The mesh
            // always comes from the key's first index, and mesh 0 is refused.
            const int32_t m = IndexAt(indices, 0);
            const ImportBlockType& block = value.AsBlock();
            if (m < 1 || static_cast<size_t>(m) >= PolygonStore.size()) throw ERangeError();
            // The result is dropped: the call is made for its range check, so that a bad polygon
            // number stops here, before any vertex is added.
            Slot(PolygonStore[static_cast<size_t>(m)], IndexAt(indices, 1));
            // All nine numbers are read before the stores are changed, so a short block throws
            // without leaving a triangle with some corners added.
            const ZvPointType corners[3] = {BlockPoint(block, 1), BlockPoint(block, 4), BlockPoint(block, 7)};
            // Such files may give no vertex list of their own, so the vertex store is grown until
            // it has a place for mesh m.
            if (VertexStore.size() <= static_cast<size_t>(m)) SizeVertexStore(m);
            for (int k = 1; k <= 3; ++k)
                AddPolygonCorner(m, IndexAt(indices, 1), k, corners[k - 1]);
            touch(m);
            return true;
        }
        const int32_t m = mesh();
        auto& tri = Slot(Slot(PolygonStore, m), IndexAt(indices, 1));
        if (name == "polygonList.normal") {
            tri.Normal = BlockPoint(value.AsBlock(), 1);
        } else if (name == "polygonList.textureCoordinate") {
            // Six numbers fill three corners with two coordinates each. The fifth has k = 4 and
            // goes to corner 2, coordinate 0, counted from zero.
            const ImportBlockType& block = value.AsBlock();
            for (int k = 0; k < 6; ++k)
                tri.TextureCoordinate[k / 2][k % 2] = BlockAt(block, k + 1);
        } else if (name == "polygonList.vertexIndex") {
            const int32_t k = IndexAt(indices, 2);
            if (k < 1 || k > 3) throw ERangeError();
            tri.VertexIndex[k - 1] = value.AsInteger();
            // Vertices come first as scenes are written: checked here, the line names the index.
            if (const int32_t nv = MeshVertexCount(m); nv > 0) CheckVertexIndex(tri.VertexIndex[k - 1], nv);
        } else {
            return false;
        }
        touch(m);
    }
    return true;
}

// Keeps polygons in the older layout, where each one holds its own corners and material and the
// groups list polygon numbers. Nothing reaches the mesh stores here; the data waits in
// LegacyPolygons and the groups until ConvertLegacyPolygons runs.
bool ThreeDeeStudioClass::ImportLegacyField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    if (name == "group.index" || name == "group.polygonIndex") {
        auto& group = Slot(Groups, IndexAt(indices, 0));
        const ImportBlockType& block = value.AsBlock();
        // The numbers cannot be checked yet, because the polygons may be sized after the groups.
        // The place and the key's spelling are kept so that ConvertLegacyPolygons can report a bad
        // number where it was read.
        group.LegacyPolygonsPlace = ImportPlace::Here();
        group.LegacyPolygonsKey = name == "group.index" ? "group.index" : "group.polygonIndex";
        group.LegacyPolygonIndices.assign(block.size(), 0);
        // Place 0 stays 0 and the numbers keep their positions from 1, matching the block. Block
        // elements are doubles, so each one is rounded and range-checked.
        for (size_t i = 1; i < block.size(); ++i)
            group.LegacyPolygonIndices[i] = RoundToInteger(block[i]);
        return true;
    }
    // The dot matters: it keeps "polygonList" keys from matching this prefix.
    if (name.rfind("polygon.", 0) != 0) return false;
    if (name == "polygon.size") {
        SizeList(LegacyPolygons, value, ModelLimits::MaxLegacyPolygons);
        LegacyFormat = true;
        return true;
    }
    auto& p = Slot(LegacyPolygons, IndexAt(indices, 0));
    if (name == "polygon.colourIndex")
        p.ColourIndex = value.AsInteger();
    else if (name == "polygon.colour")
        p.Colour = value.AsInteger();
    else if (name == "polygon.normal") {
        const ImportBlockType& block = value.AsBlock();
        for (int k = 0; k < 3; ++k)
            p.Normal[k] = static_cast<float>(BlockAt(block, k + 1));
    } else if (name == "polygon.useColour")
        p.UseColour = value.AsBoolean();
    else if (name == "polygon.invisible")
        p.Invisible = value.AsBoolean();
    else if (name == "polygon.shininess")
        p.Shininess = value.AsInteger();
    else if (name == "polygon.vertex") {
        const ImportBlockType& block = value.AsBlock();
        for (int k = 0; k < 3; ++k)
            p.Vertex[k] = BlockPoint(block, 1 + 3 * k);
    } else if (name == "polygon.textureScale")
        p.TextureScale = value.AsDouble();
    else if (name == "polygon.textureRotate")
        p.TextureRotate = value.AsInteger();
    else if (name == "polygon.textureCoordinate") {
        const ImportBlockType& block = value.AsBlock();
        for (int k = 0; k < 6; ++k)
            p.TextureCoordinate[k / 2][k % 2] = BlockAt(block, k + 1);
    } else if (name == "polygon.textureStretch")
        p.TextureStretch = value.AsBoolean();
    else if (name == "polygon.texture.indexOf")
        p.TextureIndexOf = value.AsInteger();
    else if (name == "polygon.dx")
        p.Dx = value.AsDouble();
    else if (name == "polygon.dy")
        p.Dy = value.AsDouble();
    else
        return false;
    return true;
}

// Fills one group per index. An unknown "group." key returns false after its index has been
// checked, so a bad index throws even when the name is unknown.
bool ThreeDeeStudioClass::ImportGroupField(const std::string& name, const ImportIndexList& indices,
                                           ImportVariantClass& value) {
    if (name.rfind("group.", 0) != 0) return false;
    if (name == "group.size") {
        SizeList(Groups, value, ModelLimits::MaxGroups);
        return true;
    }
    // These two belong to ImportLegacyField. Returning false lets ImportField offer them to it,
    // and the test comes before Slot so that the index is checked there.
    if (name == "group.index" || name == "group.polygonIndex") return false;
    auto& g = Slot(Groups, IndexAt(indices, 0));
    if (name == "group.name")
        g.Name = value.AsString();
    else if (name == "group.polygonIndexOf") {
        const int32_t m = value.AsInteger();
        if (ReadingResourceModel) {
            // The number in a resource file counts from that file's own meshes, so it is replaced.
            // Groups take the added meshes in order: with FirstMesh at 12 the first group to give
            // this key gets 12 and the next 13.
            g.PolygonIndexOf = FirstMesh++;
        } else {
            g.PolygonIndexOf = CheckedMeshIndex(m);
        }
    } else if (name == "group.colour")
        g.Colour = value.AsInteger();
    else if (name == "group.useColour")
        g.UseColour = value.AsBoolean();
    else if (name == "group.invisible")
        g.Invisible = value.AsBoolean();
    else if (name == "group.shininess")
        g.Shininess = value.AsInteger();
    else if (name == "group.transparent")
        g.Transparent = value.AsBoolean();
    else if (name == "group.transparentness")
        g.Transparentness = value.AsInteger();
    else if (name == "group.texture3DS")
        g.Texture3DS = value.AsBoolean();
    else if (name == "group.use3DSTextureCoordinates")
        g.Use3DSTextureCoordinates = value.AsBoolean();
    else if (name == "group.textureScale")
        g.TextureScaleX = g.TextureScaleY = value.AsDouble();
    else if (name == "group.textureScaleX")
        g.TextureScaleX = value.AsDouble();
    else if (name == "group.textureScaleY")
        g.TextureScaleY = value.AsDouble();
    else if (name == "group.textureRotate")
        g.TextureRotate = value.AsInteger();
    else if (name == "group.textureStretch")
        g.TextureStretch = value.AsBoolean();
    else if (name == "group.texture.indexOf")
        g.TextureIndexOf = value.AsInteger();
    else if (name == "group.texture2.indexOf")
        g.Texture2IndexOf = value.AsInteger();
    else if (name == "group.texture.index")
        g.TextureIndex = value.AsInteger();
    else if (name == "group.texture2.index")
        g.Texture2Index = value.AsInteger();
    else if (name == "group.blend")
        g.Blend = value.AsBoolean();
    else if (name == "group.blackIsTranparent")
        g.BlackIsTransparent = value.AsBoolean();
    else if (name == "group.onlyAtNight")
        g.OnlyAtNight = value.AsBoolean();
    else if (name == "group.dx")
        g.Dx = value.AsDouble();
    else if (name == "group.dy")
        g.Dy = value.AsDouble();
    else if (name == "group.smoothAngle")
        g.SmoothAngle = value.AsInteger();
    else if (name == "group.smooth")
        g.Smooth = value.AsBoolean();
    else if (name == "group.hierarchyIndex") {
        g.HierarchyIndex = value.AsInteger();
        // The hierarchy may be read after the groups, so the upper limit is not known yet.
        // ValidateLoadedModel checks the index and uses this place for its error.
        g.HierarchyIndexPlace = ImportPlace::Here();
    }
    else if (name == "group.minimum")
        SetTriple(g.Minimum, IndexAt(indices, 1), value.AsDouble());
    else if (name == "group.maximum")
        SetTriple(g.Maximum, IndexAt(indices, 1), value.AsDouble());
    else if (name == "group.signalType")
        g.SignalType = SignalModelByName(value.AsString());
    else if (name == "group.carLightType") {
        CarLightModels c;
        g.CarLightType = ZvNameToEnum(value.AsString(), c) ? c : static_cast<CarLightModels>(255);
    } else
        return false;
    return true;
}

// Node, child and movement lists are each sized by their own key before their elements arrive.
// Links between nodes are stored unchecked, because a node may name one that is read later;
// ValidateLoadedModel checks them.
bool ThreeDeeStudioClass::ImportHierarchyField(const std::string& name, const ImportIndexList& indices,
                                               ImportVariantClass& value) {
    if (name.rfind("hierarchy.", 0) != 0) return false;
    if (name == "hierarchy.size") {
        SizeList(Hierarchy, value, ModelLimits::MaxNodes);
        return true;
    }
    auto& node = Slot(Hierarchy, IndexAt(indices, 0));
    if (name == "hierarchy.name")
        node.Name = value.AsString();
    else if (name == "hierarchy.parent") {
        node.Parent = value.AsInteger();
        node.ParentPlace = ImportPlace::Here();
    } else if (name == "hierarchy.child.size") {
        SizeList(node.Children, value, ModelLimits::MaxListSize);
        node.ChildrenPlace = ImportPlace::Here();
    }
    else if (name == "hierarchy.child")
        Slot(node.Children, IndexAt(indices, 1)) = value.AsInteger();
    else if (name == "hierarchy.minimum")
        SetTriple(node.Minimum, IndexAt(indices, 1), value.AsDouble());
    else if (name == "hierarchy.maximum")
        SetTriple(node.Maximum, IndexAt(indices, 1), value.AsDouble());
    else if (name == "hierarchy.movement.size")
        SizeList(node.Movements, value, ModelLimits::MaxListSize);
    else if (name.rfind("hierarchy.movement.", 0) == 0) {
        // The size key also begins with this prefix, so it has to be tested in an earlier branch;
        // otherwise it would be taken for an element and asked for a second index. Axis and point
        // keys carry a third index, the component from 1.
        auto& mv = Slot(node.Movements, IndexAt(indices, 1));
        if (name == "hierarchy.movement.name")
            mv.Name = value.AsString();
        else if (name == "hierarchy.movement.ID")
            mv.ID = value.AsInteger();
        else if (name == "hierarchy.movement.action")
            mv.Action = ByteValue(value);
        else if (name == "hierarchy.movement.axis")
            mv.Axis = ByteValue(value);
        else if (name == "hierarchy.movement.axisVector")
            SetComponent(mv.AxisVector, IndexAt(indices, 2), value.AsDouble());
        else if (name == "hierarchy.movement.about")
            mv.About = ByteValue(value);
        else if (name == "hierarchy.movement.aboutPoint")
            SetComponent(mv.AboutPoint, IndexAt(indices, 2), value.AsDouble());
        else
            return false;
    } else
        return false;
    return true;
}

// Works through up to three levels: command, action, and the action's ID list. Each level is found
// with the next index, and Slot refuses one that its size key did not make room for. The two
// spellings of the largest action number fill the same field.
bool ThreeDeeStudioClass::ImportCommandField(const std::string& name, const ImportIndexList& indices,
                                             ImportVariantClass& value) {
    if (name.rfind("command.", 0) != 0) return false;
    if (name == "command.size") {
        SizeList(Commands, value, ModelLimits::MaxListSize);
        return true;
    }
    auto& cmd = Slot(Commands, IndexAt(indices, 0));
    if (name == "command.ID")
        cmd.ID = value.AsInteger();
    else if (name == "command.name")
        cmd.Name = value.AsString();
    else if (name == "command.maxActionID" || name == "command.maxCommandID")
        cmd.MaxActionID = value.AsInteger();
    else if (name == "command.autoRepeat")
        cmd.AutoRepeat = value.AsBoolean();
    else if (name == "command.action.size")
        SizeList(cmd.Actions, value, ModelLimits::MaxListSize);
    else if (name.rfind("command.action.", 0) == 0) {
        // As with movements, the size key must be tested before this prefix, which it also
        // matches.
        auto& a = Slot(cmd.Actions, IndexAt(indices, 1));
        if (name == "command.action.ID")
            a.ID = value.AsInteger();
        else if (name == "command.action.movementID")
            a.MovementID = value.AsInteger();
        else if (name == "command.action.start")
            a.Start = ByteValue(value);
        else if (name == "command.action.IDsString")
            a.IDsString = value.AsString();
        else if (name == "command.action.IDs.size")
            SizeList(a.IDs, value, ModelLimits::MaxListSize);
        else if (name == "command.action.IDs")
            Slot(a.IDs, IndexAt(indices, 2)) = value.AsInteger();
        else if (name == "command.action.amountType")
            a.AmountType = ByteValue(value);
        else if (name == "command.action.amount")
            a.Amount = value.AsDouble();
        else if (name == "command.action.speed")
            a.Speed = value.AsDouble();
        else if (name == "command.action.soundFile")
            a.SoundFile = value.AsString();
        else
            return false;
    } else
        return false;
    return true;
}

// Builds one new mesh for each group from the polygons the group lists, then points the group at
// it. A polygon listed by two groups is copied into both meshes and counted twice in PolygonCount.
// EndOfBlock calls this before validation, so the new meshes are checked like any others.
void ThreeDeeStudioClass::ConvertLegacyPolygons() {
    // With no polygons at all this is 0 or -1, and any number in a group's list is then refused.
    const auto legacyCount = static_cast<int32_t>(LegacyPolygons.size()) - 1;
    PolygonCount = 0;
    for (size_t gi = 1; gi < Groups.size(); ++gi) {
        auto& g = Groups[gi];
        const auto& list = g.LegacyPolygonIndices;
        // The whole list is checked before the stores grow, and the loop below relies on it to
        // index LegacyPolygons directly.
        ImportCheckAt(g.LegacyPolygonsPlace, *this, g.LegacyPolygonsKey, {int32_t(gi)}, [&] {
            for (size_t j = 1; j < list.size(); ++j)
                if (list[j] < 1 || list[j] > legacyCount) throw EImportError("invalid polygon index");
        });
        // A new mesh of both stores, even when one of them has grown past the other.
        const auto m = static_cast<int32_t>(std::max(PolygonStore.size(), VertexStore.size()));
        // With 5 places in the polygon store and 7 in the vertex store, m is 7 and both stores are
        // sized to include it. Taking the larger size avoids a mesh number that either store
        // already uses.
        SizePolygonStore(m);
        SizeVertexStore(m);
        // Leaves just the unused place 0, so the mesh starts without vertices and AddPolygonCorner
        // supplies them.
        VertexStore[static_cast<size_t>(m)].assign(1, {});
        const auto n = static_cast<int32_t>(list.empty() ? 0 : list.size() - 1);
        SizeMeshPolygons(m, n);
        for (int32_t j = 1; j <= n; ++j) {
            const auto& lp = LegacyPolygons[static_cast<size_t>(list[static_cast<size_t>(j)])];
            ++PolygonCount;
            // The reference is used again after each AddPolygonCorner call, so that call must not
            // resize this mesh's polygon list.
            auto& tri = PolygonStore[static_cast<size_t>(m)][static_cast<size_t>(j)];
            tri.Normal = {lp.Normal[0], lp.Normal[1], lp.Normal[2], 0};
            for (int k = 1; k <= 3; ++k) {
                AddPolygonCorner(m, j, k, lp.Vertex[k - 1]);
                tri.TextureCoordinate[k - 1][0] = lp.TextureCoordinate[k - 1][0];
                tri.TextureCoordinate[k - 1][1] = lp.TextureCoordinate[k - 1][1];
            }
        }
        if (n > 0) {
            // A group has a single material, so the first listed polygon supplies it and the
            // others' colours and textures are not carried over. A group with an empty list keeps
            // the values it already has.
            const auto& first = LegacyPolygons[static_cast<size_t>(list[1])];
            g.Colour = first.Colour;
            g.UseColour = first.UseColour;
            g.Invisible = first.Invisible;
            g.Shininess = first.Shininess;
            g.TextureIndexOf = first.TextureIndexOf;
            g.Texture = first.Texture;
            g.TextureScaleX = g.TextureScaleY = first.TextureScale;
            g.TextureRotate = first.TextureRotate;
            g.TextureStretch = first.TextureStretch;
            g.Dx = first.Dx;
            g.Dy = first.Dy;
        }
        g.Smooth = true;
        g.SmoothAngle = 35;
        g.PolygonIndexOf = m;
    }
    LegacyPolygons.clear();
}

// Whatever the file said, what drawing and animation walk must stay inside its arrays.
void ThreeDeeStudioClass::ValidateLoadedModel() {
    std::set<int32_t> meshes = std::move(TouchedMeshes);
    // A moved-from set is valid but its contents are unspecified, so it is cleared before the next
    // load adds to it.
    TouchedMeshes.clear();
    if (meshes.count(AllMeshes)) {
        // The marker is not a mesh number and must go before the checks run. It is replaced by
        // every number from 1 up to the end of the larger store, so a mesh present in just one
        // store is checked too.
        meshes.erase(AllMeshes);
        const size_t n = std::max(VertexStore.size(), PolygonStore.size());
        for (size_t m = 1; m < n; ++m)
            meshes.insert(static_cast<int32_t>(m));
    }
    const auto nodes = static_cast<int32_t>(Hierarchy.empty() ? 0 : Hierarchy.size() - 1);
    // What is found wrong here is said where it was read: a group's or a node's own key, or the key
    // that sized or filled a mesh's list.
    for (size_t gi = 1; gi < Groups.size(); ++gi) {
        const MeshGroupType& g = Groups[gi];
        // Meshes that groups use are checked even if no key touched them, as with those made by
        // ConvertLegacyPolygons.
        meshes.insert(CheckedMeshIndex(g.PolygonIndexOf));
        ImportCheckAt(g.HierarchyIndexPlace, *this, "group.hierarchyIndex", {int32_t(gi)}, [&] {
            if (g.HierarchyIndex < 0 || g.HierarchyIndex > nodes) throw EImportError("invalid hierarchy index");
        });
    }
    for (int32_t m : meshes) {
        const auto at = MeshListPlaces.find(m);
        // A mesh without a recorded list key gets this empty place, so the checks still run but
        // have no key to point at.
        const MeshListPlace none;
        const MeshListPlace& vertices = at == MeshListPlaces.end() ? none : at->second[0];
        const MeshListPlace& polygons = at == MeshListPlaces.end() ? none : at->second[1];
        ImportCheckAt(polygons.Place, *this, polygons.Key, polygons.Indices, [&] { ValidateMeshCorners(m); });
        ImportCheckAt(vertices.Place, *this, vertices.Key, vertices.Indices, [&] { ValidateMeshFaces(m); });
    }
    MeshListPlaces.clear();
    // The nodes below the root form a tree: every child is a node and is reached once.
    std::vector<bool> reached(Hierarchy.size(), false);
    std::vector<int32_t> pending;
    // Node 1 is the root. Marking it as reached at the start means that no node may name it as a
    // child.
    if (nodes > 0) {
        pending.push_back(1);
        reached[1] = true;
    }
    for (size_t i = 1; i < Hierarchy.size(); ++i)
        ImportCheckAt(Hierarchy[i].ParentPlace, *this, "hierarchy.parent", {int32_t(i)}, [&] {
            // Just the range is checked here, with 0 allowed. Whether a parent agrees with the
            // child lists is not compared.
            if (Hierarchy[i].Parent < 0 || Hierarchy[i].Parent > nodes) throw EImportError("invalid hierarchy");
        });
    // Each node enters the stack at most once, so the walk ends even if the file describes a loop.
    // If node 1 has children 2 and 3 and node 2 also lists 3, then 3 is already marked when node 2
    // is taken, and the load fails. Nodes that are never reached are not refused.
    while (!pending.empty()) {
        const int32_t r = pending.back();
        pending.pop_back();
        const GroupHierarchyType& node = Hierarchy[static_cast<size_t>(r)];
        ImportCheckAt(node.ChildrenPlace, *this, "hierarchy.child.size", {r}, [&] {
            for (size_t c = 1; c < node.Children.size(); ++c) {
                const int32_t child = node.Children[c];
                // The range tests come first because reached is indexed with the child number. A
                // child of 0 fails here too.
                if (child < 1 || child > nodes || reached[static_cast<size_t>(child)])
                    throw EImportError("invalid hierarchy");
                reached[static_cast<size_t>(child)] = true;
                pending.push_back(child);
            }
        });
    }
}

// Completes the model once its keys are stored. Groups must have their meshes before polygons are
// counted, and the hierarchy must be final before ValidateLoadedModel compares indices with it, so
// validation comes last.
void ThreeDeeStudioClass::EndOfBlock() {
    NeedsCompile = true;
    if (LegacyFormat) {
        ConvertLegacyPolygons();
    } else {
        // Counted per group, not per mesh: two groups that share a mesh of 10 polygons give 20.
        PolygonCount = 0;
        for (size_t g = 1; g < Groups.size(); ++g)
            PolygonCount += MeshPolygonCount(Groups[g].PolygonIndexOf);
    }
    if (VersionToInt(ImportFileVersion) < 10300) {
        // For these versions whatever was read is dropped and a "Model" node is added in its
        // place. Group indices are later checked against this new hierarchy.
        Hierarchy.clear();
        Commands.clear();
        AddHierarchyNode(nullptr, "Model");
    }
    // Unit axes are derived from the vectors as read, so they are computed after all components
    // have arrived.
    for (size_t n = 1; n < Hierarchy.size(); ++n)
        for (size_t j = 1; j < Hierarchy[n].Movements.size(); ++j)
            Hierarchy[n].Movements[j].UnitAxis = VectorNormalise(Hierarchy[n].Movements[j].AxisVector);
    ValidateLoadedModel();
}
