#pragma once
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"
#include "platform/Stream.h"

// Chunked 3DS output: every chunk is a 16-bit id and a 32-bit length that
// counts its header, data and sub-chunks, patched in when the chunk closes.
class T3dsFileStream : public TFileStream {
public:
    explicit T3dsFileStream(const std::string& fileName) : TFileStream(fileName, fmCreate) {}

    void BeginChunk(uint16_t id);
    // id 0 closes whatever chunk is innermost.
    void EndChunk(uint16_t id);
    size_t OpenChunkCount() const { return stack_.size(); }

    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteInt(int32_t value);
    void WriteInt(uint32_t value);
    void WriteFloat(float value);
    void WriteShortString(const std::string& s);
    void WriteString(const std::string& s);
    void WriteColor24(uint32_t colour);
    void WriteLinColor24(uint32_t colour);
    void WritePercentage(int32_t value);

private:
    struct OpenChunk {
        uint32_t start;
        uint16_t id;
        uint32_t length;
    };
    void WriteColourChunk(uint16_t id, uint32_t colour);
    std::vector<OpenChunk> stack_;
};

constexpr uint32_t ColourNotSet = 0x1FFFFFFF;

struct MaterialRecord {
    std::string Name; // at most 15 characters
    int32_t UseCount = 0;
    uint32_t Ambient = ColourNotSet, Diffuse = ColourNotSet, Specular = ColourNotSet;
    int32_t Shininess = -1, Transparency = -1;
    uint8_t Shading = 5;
    std::string TextureFileName; // at most 120 characters; empty: none
};

struct WeldedVertexRecord {
    int32_t Number = 0;
    int32_t Unused = 0;
    double x = 0, y = 0, z = 0;
    double u = 0, v = 0;
    WeldedVertexRecord* Link = nullptr;
};

struct TriangleRecord {
    int32_t Number = 0;
    WeldedVertexRecord* Vertex[3] = {nullptr, nullptr, nullptr};
    MaterialRecord* Material = nullptr;
};

class _3dsModelClass;

class _3dsObjectClass {
public:
    explicit _3dsObjectClass(_3dsModelClass* model) : model_(model) {}
    virtual ~_3dsObjectClass() = default;
    _3dsObjectClass(const _3dsObjectClass&) = delete;
    _3dsObjectClass& operator=(const _3dsObjectClass&) = delete;
    virtual void WriteChunks(T3dsFileStream& stream) = 0;
    _3dsModelClass* Model() const { return model_; }

private:
    _3dsModelClass* model_;
};

namespace threedswriter {
// Material order: the three colours as 24-bit values, the percentages, the texture and the shading.
struct MaterialLess {
    bool operator()(const MaterialRecord* a, const MaterialRecord* b) const;
};
// Positions within 1e-6 in x, y and z are one; with texture coordinates u and v take part the same way.
struct VertexLess {
    bool withTextureCoordinates;
    bool operator()(const WeldedVertexRecord* a, const WeldedVertexRecord* b) const;
};
struct TriangleLess {
    bool operator()(const TriangleRecord* a, const TriangleRecord* b) const;
};
// Reads a sorted map by 1-based place. Each read walks from the nearest of the start, the end and the
// place read last, so reading the places in order costs one pass. Whoever inserts calls Forget.
template <class Map> class MapPlace {
public:
    typename Map::const_iterator At(const Map& map, int32_t i) {
        const int32_t n = static_cast<int32_t>(map.size());
        const int32_t fromStart = i - 1, fromEnd = n - i,
                      fromLast = place_ ? (i > place_ ? i - place_ : place_ - i) : n;
        if (fromStart <= fromLast && fromStart <= fromEnd) {
            at_ = std::next(map.begin(), fromStart);
        } else if (fromEnd <= fromLast) {
            at_ = std::prev(map.end(), fromEnd + 1);
        } else {
            at_ = i > place_ ? std::next(at_, i - place_) : std::prev(at_, place_ - i);
        }
        place_ = i;
        return at_;
    }
    void Forget() { place_ = 0; }

private:
    typename Map::const_iterator at_{};
    int32_t place_ = 0; // none
};
} // namespace threedswriter

// One mesh object: welded vertices and triangles in sorted order.
class NamedObjectClass : public _3dsObjectClass {
public:
    // The object's records come from blocks of upstream (the heap unless given).
    NamedObjectClass(_3dsModelClass* model, bool withTextureCoordinates,
                     std::pmr::memory_resource* upstream = std::pmr::get_default_resource());

    std::string Name; // at most 15 characters
    bool WithTextureCoordinates() const { return withTextureCoordinates_; }

    // The welded vertex at the position, new ones taking the given texture coordinates.
    // Texture coordinates of a vertex shared at a seam would be lost, so an object that
    // writes them welds only corners that agree in them too.
    WeldedVertexRecord* AddVertex(double x, double y, double z, double u, double v);
    // A polygon of positions (with u, v), triangulated.
    void AddPolygon(const std::vector<WeldedVertexRecord>& vertices, MaterialRecord* material);
    TriangleRecord* AddTriangle(WeldedVertexRecord* first, WeldedVertexRecord* second,
                                WeldedVertexRecord* third, MaterialRecord* material);

    // Whether, component by component, any two of these vertices' coordinates are equal or farther apart
    // than the welding tolerance, and all are numbers. Welding then meets only exact equals, and the
    // orders of vertices and triangles are plain sorts.
    static bool ApartBeyondTolerance(const std::vector<WeldedVertexRecord>& vertices);
    // For an object whose vertices all come from a set that passed ApartBeyondTolerance; before any is
    // added. Vertices are then matched by value and the triangles sorted once when read: the same
    // vertices in the same order as through the sorted maps, without the maps.
    void WeldExactly();

    int32_t GetVertexCount() const {
        return static_cast<int32_t>(exact_ ? vertices_.size() : vertexOrder_.size());
    }
    // 1-based, vertex order; nullptr outside 1..count. Walks on from the vertex read last, so not for
    // readers on two threads at once.
    const WeldedVertexRecord* GetVertex(int32_t i) const;
    int32_t GetTriangleCount() const {
        return static_cast<int32_t>(exact_ ? triangleStore_.size() : triangles_.size());
    }
    // 1-based, list order; false outside 1..count. Walks on from the triangle read last, as GetVertex.
    bool GetTriangle(int32_t j, TriangleRecord& record) const;
    // Every triangle in list order, in one pass.
    template <class F> void ForEachTriangle(F&& f) const {
        if (exact_) {
            for (const TriangleRecord* t : ExactTriangleOrder())
                f(*t);
            return;
        }
        for (const auto& entry : triangles_)
            f(static_cast<const TriangleRecord&>(*entry.second));
    }

    void WriteChunks(T3dsFileStream& stream) override;

private:
    bool withTextureCoordinates_;
    // Nothing is taken out before the object goes, so every record and map node comes from one
    // growing buffer instead of an allocation each.
    std::pmr::monotonic_buffer_resource memory_;
    std::pmr::deque<WeldedVertexRecord> vertices_{&memory_};
    using VertexMap =
        std::pmr::multimap<const WeldedVertexRecord*, WeldedVertexRecord*, threedswriter::VertexLess>;
    using TriangleMap =
        std::pmr::multimap<const TriangleRecord*, TriangleRecord*, threedswriter::TriangleLess>;
    // An exact object fills the maps only when they are first read by place (Settle).
    mutable VertexMap vertexOrder_;
    std::pmr::deque<TriangleRecord> triangleStore_{&memory_};
    mutable TriangleMap triangles_;
    mutable bool exact_ = false;
    // The welding key of an exact object: the compared components' bits, with -0 as 0.
    struct ExactKey {
        uint64_t bits[5];
        bool operator==(const ExactKey&) const = default;
    };
    ExactKey ExactKeyOf(const WeldedVertexRecord& v) const;
    static size_t ExactHash(const ExactKey& k);
    // An exact object's vertices by key, open addressed: a power-of-two count of slots, fewer than half
    // of them taken (vertex nullptr: free). The hash is kept to pass most others over and to grow.
    struct ExactSlot {
        size_t hash;
        WeldedVertexRecord* vertex;
    };
    std::pmr::vector<ExactSlot> exactSlots_{&memory_};
    size_t exactCount_ = 0;
    // The slot of the vertex with the key, or the free one where it goes (its hash set).
    ExactSlot& ExactSlotFor(const ExactKey& k);
    mutable std::vector<const TriangleRecord*> exactOrder_;
    mutable bool exactOrdered_ = false;
    const std::vector<const TriangleRecord*>& ExactTriangleOrder() const;
    void Settle() const;
    // One polygon's corners, kept for the next polygon.
    std::vector<ZvPointType> polygonPoints_;
    std::vector<WeldedVertexRecord*> polygonCorners_;
    mutable threedswriter::MapPlace<VertexMap> vertexPlace_;
    mutable threedswriter::MapPlace<TriangleMap> trianglePlace_;
};

class _3dsModelClass : public _3dsObjectClass {
public:
    _3dsModelClass();
    ~_3dsModelClass() override;

    // nullptr when every value is its default; else the stored equal material or a new one.
    MaterialRecord* AddMaterial(uint32_t ambient, uint32_t diffuse, uint32_t specular, int32_t shininess,
                                int32_t transparency, uint8_t shading, const std::string& textureFileName);
    NamedObjectClass* AddObject(bool withTextureCoordinates);

    int32_t GetObjectCount() const { return static_cast<int32_t>(objects_.size()); }
    NamedObjectClass* GetObject(int32_t i) const; // 1-based
    int32_t GetMaterialCount() const { return static_cast<int32_t>(materials_.size()); }
    bool GetMaterial(int32_t i, MaterialRecord& record) const; // 1-based, material order
    MaterialRecord* FindMaterial(const MaterialRecord& record) const;
    void ResetMaterialUse();

    void WriteChunks(T3dsFileStream& stream) override;
    // Materials in material order.
    std::vector<MaterialRecord*> Materials() const;

private:
    std::vector<std::unique_ptr<MaterialRecord>> materialStore_;
    std::map<const MaterialRecord*, MaterialRecord*, threedswriter::MaterialLess> materials_;
    std::vector<std::unique_ptr<NamedObjectClass>> objects_;
};
