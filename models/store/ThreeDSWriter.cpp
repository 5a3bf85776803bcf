// 3DS files: chunk writer, material table, welded vertices and triangles.
#include "models/store/ThreeDSWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <tuple>

#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"

namespace threedswriter {

// Shared by vertex welding, triangle order, ApartBeyondTolerance and the corner matching in
// AddPolygon. Exact welding relies on the comparison and the check using the same value: the check
// turns down unequal values that the comparison would call equal.
constexpr double Tolerance = 1e-6;
constexpr size_t MaxNameLength = 15;
constexpr size_t MaxTextureNameLength = 120;

// -1, 0, 1 with values within the tolerance equal.
inline int CompareNear(double a, double b) {
    if (std::fabs(a - b) <= Tolerance) return 0;
    return a < b ? -1 : 1;
}

// The first component that differs beyond the tolerance decides, in the order x, y, z. (1, 5, 0)
// against (1.0000005, 2, 9) ties in x and gives 1 from y.
inline int ComparePosition(const WeldedVertexRecord& a, const WeldedVertexRecord& b) {
    if (int c = CompareNear(a.x, b.x)) return c;
    if (int c = CompareNear(a.y, b.y)) return c;
    return CompareNear(a.z, b.z);
}

inline int CompareFull(const WeldedVertexRecord& a, const WeldedVertexRecord& b) {
    if (int c = ComparePosition(a, b)) return c;
    if (int c = CompareNear(a.u, b.u)) return c;
    return CompareNear(a.v, b.v);
}

// Key order of the model's material map, whose keys point at the records themselves, so the fields
// compared here must not change once a record is stored. Name and UseCount take no part and may
// change freely.
bool MaterialLess::operator()(const MaterialRecord* a, const MaterialRecord* b) const {
    const auto ka = std::make_tuple(a->Ambient & 0xFFFFFFu, a->Diffuse & 0xFFFFFFu, a->Specular & 0xFFFFFFu,
                                    a->Shininess, a->Transparency);
    const auto kb = std::make_tuple(b->Ambient & 0xFFFFFFu, b->Diffuse & 0xFFFFFFu, b->Specular & 0xFFFFFFu,
                                    b->Shininess, b->Transparency);
    if (ka != kb) return ka < kb;
    if (a->TextureFileName != b->TextureFileName) return a->TextureFileName < b->TextureFileName;
    return a->Shading < b->Shading;
}

// Two corners at one position with u of 0 and 1 are two vertices when the flag is set. Without it
// they are one, and the vertex keeps the u and v of the corner added first.
bool VertexLess::operator()(const WeldedVertexRecord* a, const WeldedVertexRecord* b) const {
    return (withTextureCoordinates ? CompareFull(*a, *b) : ComparePosition(*a, *b)) < 0;
}

// Corners are compared place by place, so the same three vertices starting from another corner, or
// wound the other way, make a different key. Number and Material take no part; triangles that tie
// keep the order they were added in.
bool TriangleLess::operator()(const TriangleRecord* a, const TriangleRecord* b) const {
    for (int k = 0; k < 3; ++k)
        if (int c = CompareFull(*a->Vertex[k], *b->Vertex[k])) return c < 0;
    return false;
}

// TriangleLess for the triangles of an object welded exactly: there two corners are equal just when they
// are one vertex, and unequal ones are apart beyond the tolerance in what tells them apart.
struct ExactTriangleLess {
    bool operator()(const TriangleRecord* a, const TriangleRecord* b) const {
        for (int k = 0; k < 3; ++k) {
            const WeldedVertexRecord &p = *a->Vertex[k], &q = *b->Vertex[k];
            // Most shared corners end here without reading a coordinate. In an object welded by
            // position alone, two different vertices already differ in x, y or z, so the loop
            // below decides before it reaches u and v.
            if (&p == &q) continue;
            for (const double WeldedVertexRecord::*c :
                 {&WeldedVertexRecord::x, &WeldedVertexRecord::y, &WeldedVertexRecord::z,
                  &WeldedVertexRecord::u, &WeldedVertexRecord::v})
                if (p.*c != q.*c) return p.*c < q.*c;
        }
        return false;
    }
};

// Names are kept to 15 characters in the file, however they were set.
std::string NameInFile(const std::string& name) {
    return name.substr(0, MaxNameLength);
}

// Guards the counts and indices that the file stores in 16 bits: 65535 passes, 65536 throws
// instead of wrapping to 0.
uint16_t CheckedWord(size_t value, const char* what) {
    if (value >= 65536) throw ERangeError(std::string("3DS ") + what + " beyond 16 bits");
    return static_cast<uint16_t>(value);
}

// Low byte first, matching T3dsFileStream::WriteWord, so buffered and direct output can be mixed:
// 0x1234 becomes 34 12.
void AppendWord(std::string& bytes, uint16_t value) {
    bytes += {char(value & 0xFF), char(value >> 8)};
}

// The float's bit pattern goes out low byte first whatever the machine's own byte order: 1.0f is
// 0x3F800000 and becomes 00 00 80 3F.
void AppendFloat(std::string& bytes, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    bytes += {char(bits & 0xFF), char((bits >> 8) & 0xFF), char((bits >> 16) & 0xFF), char(bits >> 24)};
}

// Empties the buffer after writing it, so a caller can fill the same string again for its next
// array.
void FlushBytes(T3dsFileStream& stream, std::string& bytes) {
    stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    bytes.clear();
}

} // namespace threedswriter

using namespace threedswriter;

// ---- T3dsFileStream

void T3dsFileStream::BeginChunk(uint16_t id) {
    // The start offset is taken before the header is written, because the length counts the six
    // header bytes too. The limit keeps the offset within the 32 bits that OpenChunk stores.
    const int64_t pos = Position();
    if (pos > INT32_MAX) throw ERangeError("3DS file beyond 2 GB");
    stack_.push_back({static_cast<uint32_t>(pos), id, 0});
    WriteWord(id);
    // Holds the place of the length until EndChunk patches it. If an exception leaves the chunk
    // open, these four FF bytes stay in the file.
    WriteInt(int32_t(-1));
}

// Closes the innermost chunk. Chunks must be closed in the reverse order of opening; a wrong id
// throws before anything is popped or written, so the chunk is still open afterwards.
void T3dsFileStream::EndChunk(uint16_t id) {
    if (stack_.empty()) throw std::runtime_error("_3ds Stack underflow.");
    OpenChunk& top = stack_.back();
    if (id != 0 && id != top.id) {
        char text[96];
        std::snprintf(text, sizeof text, "_3ds Header ID $%04x error on 'EndChunk', must be $%04x", top.id,
                      id);
        throw std::runtime_error(text);
    }
    // Kept both to compute the length and to return to, since the patch below moves the stream
    // back. A chunk holding one word has length 8: six bytes of header and two of data.
    const int64_t end = Position();
    if (end - top.start > INT32_MAX) throw ERangeError("3DS chunk beyond 2 GB");
    top.length = static_cast<uint32_t>(end - top.start);
    // A copy, because top refers into the stack and pop_back ends the life of that entry.
    const OpenChunk chunk = top;
    stack_.pop_back();
    try {
        SetPosition(chunk.start);
        // The id is written again just to step over it: the length field lies two bytes after the
        // start.
        WriteWord(chunk.id);
        WriteInt(chunk.length);
        SetPosition(end);
    } catch (...) {
        // Tries to leave the stream at the end of the data even when patching failed. A second
        // failure is swallowed so that the caller sees the first one. The chunk is off the stack
        // either way.
        try {
            SetPosition(end);
        } catch (...) {
        }
        throw;
    }
}

void T3dsFileStream::WriteByte(uint8_t value) {
    WriteBuffer(&value, 1);
}

void T3dsFileStream::WriteWord(uint16_t value) {
    const uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    WriteBuffer(b, 2);
}

void T3dsFileStream::WriteInt(uint32_t value) {
    const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    WriteBuffer(b, 4);
}

void T3dsFileStream::WriteInt(int32_t value) {
    WriteInt(static_cast<uint32_t>(value));
}

void T3dsFileStream::WriteFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteInt(bits);
}

void T3dsFileStream::WriteShortString(const std::string& s) {
    WriteString(s);
}

void T3dsFileStream::WriteString(const std::string& s) {
    // A zero byte inside would end the string early for every reader.
    const std::string text = s.substr(0, s.find('\0'));
    WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    WriteByte(0);
}

// Both colour variants share this layout and differ in id alone. Three data bytes make each such
// chunk 9 bytes long.
void T3dsFileStream::WriteColourChunk(uint16_t id, uint32_t colour) {
    uint8_t r, g, b;
    ColourToRGBBytes(colour, r, g, b);
    BeginChunk(id);
    WriteByte(r);
    WriteByte(g);
    WriteByte(b);
    EndChunk(id);
}

void T3dsFileStream::WriteColor24(uint32_t colour) {
    WriteColourChunk(0x0011, colour);
}
void T3dsFileStream::WriteLinColor24(uint32_t colour) {
    WriteColourChunk(0x0012, colour);
}

// Negative values are written as 0; those above 65535 throw after the chunk header has gone out.
void T3dsFileStream::WritePercentage(int32_t value) {
    BeginChunk(0x0030);
    WriteWord(CheckedWord(static_cast<size_t>(std::max(value, 0)), "percentage"));
    EndChunk(0x0030);
}

// ---- NamedObjectClass

NamedObjectClass::NamedObjectClass(_3dsModelClass* model, bool withTextureCoordinates,
                                   std::pmr::memory_resource* upstream)
    : _3dsObjectClass(model), withTextureCoordinates_(withTextureCoordinates), memory_(upstream),
      vertexOrder_(VertexLess{withTextureCoordinates}, &memory_), triangles_(TriangleLess{}, &memory_) {}

// Equality within the tolerance does not carry over: of 0, 0.8e-6 and 1.6e-6 the neighbours match
// but the ends do not. Sets with such values answer false and must be welded through the maps. The
// test is stricter than welding needs, since two vertices far apart in x still fail if their y
// values differ by 5e-7.
bool NamedObjectClass::ApartBeyondTolerance(const std::vector<WeldedVertexRecord>& vertices) {
    using threedswriter::Tolerance;
    std::vector<double> values(vertices.size());
    for (double WeldedVertexRecord::*c :
         {&WeldedVertexRecord::x, &WeldedVertexRecord::y, &WeldedVertexRecord::z, &WeldedVertexRecord::u,
          &WeldedVertexRecord::v}) {
        // Stays true for an empty list, which therefore passes. A NaN is unequal even to itself
        // and clears it, while equal infinities keep it true and are caught by the isfinite test
        // that follows.
        bool same = true;
        for (size_t i = 0; i < vertices.size(); ++i) {
            values[i] = vertices[i].*c;
            same = same && values[i] == values[0];
        }
        // One value (as untextured corners' u and v are) needs no sorting.
        if (same && std::isfinite(values.empty() ? 0 : values[0])) continue;
        std::sort(values.begin(), values.end());
        for (size_t i = 0; i < values.size(); ++i) {
            if (!std::isfinite(values[i])) return false;
            // Sorted, the nearest of any two unequal values are neighbours.
            if (i > 0 && values[i] != values[i - 1] && !(std::fabs(values[i] - values[i - 1]) > Tolerance))
                return false;
        }
    }
    return true;
}

// The object must be empty because vertices added earlier would be in the map but not in the
// slots, and a later equal corner would get a second record.
void NamedObjectClass::WeldExactly() {
    ZV_ASSERT(vertices_.empty() && triangleStore_.empty(), "exact welding asked of an object in use");
    exact_ = true;
}

inline size_t NamedObjectClass::ExactHash(const ExactKey& k) {
    uint64_t h = 14695981039346656037ull;
    // Multiplying carries differences towards the high bits only, while doubles such as 1.0 and
    // 2.0 differ just in their top bits. The shift by 29 brings those down first, and the final
    // fold brings the high half into the low bits that choose the slot.
    for (uint64_t b : k.bits)
        h = (h ^ b ^ (b >> 29)) * 1099511628211ull;
    return size_t(h ^ (h >> 32));
}

// Adding 0.0 turns -0 into +0 and leaves other numbers alone, so values that compare equal also
// have equal bits. Without texture coordinates u and v become constants and cannot keep two
// corners apart.
inline NamedObjectClass::ExactKey NamedObjectClass::ExactKeyOf(const WeldedVertexRecord& v) const {
    const bool uv = withTextureCoordinates_;
    return ExactKey{{std::bit_cast<uint64_t>(v.x + 0.0), std::bit_cast<uint64_t>(v.y + 0.0),
                     std::bit_cast<uint64_t>(v.z + 0.0), std::bit_cast<uint64_t>(uv ? v.u + 0.0 : 0.0),
                     std::bit_cast<uint64_t>(uv ? v.v + 0.0 : 0.0)}};
}

NamedObjectClass::ExactSlot& NamedObjectClass::ExactSlotFor(const ExactKey& k) {
    // The table starts at 64 slots and doubles. A call made with 32 vertices stored grows it to
    // 128, even if the key then turns out to be present. Growing moves the slots, so a reference
    // returned earlier must not be used after another call.
    if ((exactCount_ + 1) * 2 > exactSlots_.size()) {
        // Grown before it is half full, so a free slot always ends the probing.
        std::pmr::vector<ExactSlot> old(std::max<size_t>(exactSlots_.size() * 2, 64), ExactSlot{0, nullptr},
                                        &memory_);
        old.swap(exactSlots_);
        const size_t mask = exactSlots_.size() - 1;
        for (const ExactSlot& s : old)
            if (s.vertex) {
                // The kept hash places the slot anew without reading the vertex. No key comparison
                // is needed, as the old table held each key once.
                size_t i = s.hash & mask;
                while (exactSlots_[i].vertex)
                    i = (i + 1) & mask;
                exactSlots_[i] = s;
            }
    }
    const size_t hash = ExactHash(k), mask = exactSlots_.size() - 1;
    size_t i = hash & mask;
    // Linear probing, wrapping at the end through the mask. Vertices are not removed, so the first
    // free slot proves that the key is absent.
    for (; exactSlots_[i].vertex; i = (i + 1) & mask)
        if (exactSlots_[i].hash == hash && ExactKeyOf(*exactSlots_[i].vertex) == k) return exactSlots_[i];
    // The slot still counts as free until the caller sets its vertex, which AddVertex does before
    // it asks for another.
    exactSlots_[i].hash = hash;
    return exactSlots_[i];
}

// Sorts on the first read after an addition and answers from the cache until AddTriangle clears
// exactOrdered_. The pointers stay good as triangles are added, because a deque does not move its
// elements when it grows at the end.
const std::vector<const TriangleRecord*>& NamedObjectClass::ExactTriangleOrder() const {
    if (exactOrdered_) return exactOrder_;
    exactOrder_.clear();
    for (const TriangleRecord& t : triangleStore_)
        exactOrder_.push_back(&t);
    // The triangle map's own order. Equal ones stay in the order added, as a multimap keeps them.
    std::stable_sort(exactOrder_.begin(), exactOrder_.end(), threedswriter::ExactTriangleLess{});
    exactOrdered_ = true;
    return exactOrder_;
}

// Turns an exact object into an ordinary one for reads by place and for writing. It runs once;
// vertices and triangles added later go through the sorted maps. Being const, it works on mutable
// members, so even a first read changes the object.
void NamedObjectClass::Settle() const {
    if (!exact_) return;
    // Added in the order they were made, as the maps would have taken them.
    for (const WeldedVertexRecord& v : vertices_)
        vertexOrder_.emplace(&v, const_cast<WeldedVertexRecord*>(&v));
    for (const TriangleRecord& t : triangleStore_)
        triangles_.emplace(&t, const_cast<TriangleRecord*>(&t));
    exact_ = false;
    vertexPlace_.Forget();
    trianglePlace_.Forget();
}

WeldedVertexRecord* NamedObjectClass::AddVertex(double x, double y, double z, double u, double v) {
    WeldedVertexRecord key;
    key.x = x, key.y = y, key.z = z, key.u = u, key.v = v;
    if (exact_) {
        ExactSlot& slot = ExactSlotFor(ExactKeyOf(key));
        if (!slot.vertex) {
            // References to deque elements survive later additions, so the slots, the triangles
            // and the caller may all keep this pointer.
            slot.vertex = &vertices_.emplace_back(key);
            ++exactCount_;
        }
        return slot.vertex;
    }
    // The local key serves for the search alone; the map stores a pointer to the record in the
    // deque. A match returns the older record with its own coordinates, not the slightly different
    // ones passed in.
    auto it = vertexOrder_.find(&key);
    if (it != vertexOrder_.end()) return it->second;
    WeldedVertexRecord* rec = &vertices_.emplace_back(key);
    vertexOrder_.emplace(rec, rec);
    // A vertex sorted in before the remembered place would shift it by one, and the next GetVertex
    // would walk from a wrong number.
    vertexPlace_.Forget();
    return rec;
}

const WeldedVertexRecord* NamedObjectClass::GetVertex(int32_t i) const {
    Settle();
    if (i < 1 || i > GetVertexCount()) return nullptr;
    return vertexPlace_.At(vertexOrder_, i)->second;
}

// Takes the triangle as it is, without dropping duplicates or ones with repeated corners. The
// corners must be non-null and come from this object's AddVertex: the sort reads their coordinates
// and WriteChunks writes their numbers. A null material is allowed.
TriangleRecord* NamedObjectClass::AddTriangle(WeldedVertexRecord* first, WeldedVertexRecord* second,
                                              WeldedVertexRecord* third, MaterialRecord* material) {
    TriangleRecord* rec = &triangleStore_.emplace_back();
    rec->Vertex[0] = first;
    rec->Vertex[1] = second;
    rec->Vertex[2] = third;
    rec->Material = material;
    if (exact_) {
        exactOrdered_ = false;
        return rec;
    }
    // multimap puts a new key after the equal ones already stored
    triangles_.emplace(rec, rec);
    trianglePlace_.Forget();
    return rec;
}

bool NamedObjectClass::GetTriangle(int32_t j, TriangleRecord& record) const {
    Settle();
    if (j < 1 || j > GetTriangleCount()) return false;
    record = *trianglePlace_.At(triangles_, j)->second;
    return true;
}

void NamedObjectClass::AddPolygon(const std::vector<WeldedVertexRecord>& vertices, MaterialRecord* material) {
    // The tessellator hands back single-precision copies of the positions; each is matched to the
    // polygon corner it came from, so welded vertices are found by corner, not by a rounded position.
    std::vector<ZvPointType>& points = polygonPoints_;
    std::vector<WeldedVertexRecord*>& welded = polygonCorners_;
    points.clear();
    welded.clear();
    // Fills both lists in step, so index i is one corner in each. Corners that weld together still
    // have an entry apiece, pointing at the same vertex.
    for (const WeldedVertexRecord& pv : vertices) {
        welded.push_back(AddVertex(pv.x, pv.y, pv.z, pv.u, pv.v));
        points.push_back({static_cast<float>(pv.x), static_cast<float>(pv.y), static_cast<float>(pv.z), 0});
    }
    // Receives the tessellator's primitives and turns them into single triangles. slot holds the
    // corners of the triangle being built and filled counts them.
    struct Strip {
        NamedObjectClass& object;
        MaterialRecord* material;
        uint32_t primitive = 0;
        bool winding = true;
        WeldedVertexRecord* slot[3] = {nullptr, nullptr, nullptr};
        int filled = 0;
        bool notFound = false;

        void Begin(uint32_t kind) {
            primitive = kind;
            winding = true;
            slot[0] = slot[1] = slot[2] = nullptr;
            filled = 0;
        }
        void Vertex(const double* xyz) {
            WeldedVertexRecord* found = nullptr;
            // Searches the corners in order and takes the first match. The stored points are
            // single precision like the ones handed back, so rounding of large coordinates does
            // not spoil the match.
            for (size_t i = 0; i < object.polygonPoints_.size() && !found; ++i) {
                const ZvPointType& p = object.polygonPoints_[i];
                if (std::fabs(p.x - xyz[0]) <= Tolerance && std::fabs(p.y - xyz[1]) <= Tolerance &&
                    std::fabs(p.z - xyz[2]) <= Tolerance)
                    found = object.polygonCorners_[i];
            }
            if (!found) {
                // A combined vertex of a self-crossing outline; thrown after the tessellator is done.
                notFound = true;
                return;
            }
            slot[filled++] = found;
            if (filled < 3) return;
            if (winding)
                object.AddTriangle(slot[0], slot[1], slot[2], material);
            else
                object.AddTriangle(slot[2], slot[1], slot[0], material);
            // For a strip a, b, c, d the first triangle is (a, b, c). Then b and c move down,
            // winding flips, and d gives (d, c, b), which keeps the same facing.
            if (primitive == 0x0005) { // GL_TRIANGLE_STRIP
                winding = !winding;
                slot[0] = slot[1];
                slot[1] = slot[2];
                filled = 2;
            } else if (primitive == 0x0006) { // GL_TRIANGLE_FAN
                // A fan keeps its first corner: a, b, c, d gives (a, b, c) and then (a, c, d). The
                // winding does not flip.
                slot[1] = slot[2];
                filled = 2;
            } else {
                filled = 0;
            }
        }
    } s{*this, material};
    const TTessellationCalls calls{&s, [](void* c, uint32_t kind) { static_cast<Strip*>(c)->Begin(kind); },
                                   [](void* c, const double* xyz) { static_cast<Strip*>(c)->Vertex(xyz); },
                                   [](void*) {}};
    TessellatePolygonTo(points, calls);
    // By now the polygon's vertices, and the triangles whose corners were found, are already in
    // the object and stay there.
    if (s.notFound) throw std::runtime_error("Not found vertex in callback");
}

// Numbers the vertices and triangles by their sorted place, from 0, then writes them in that same
// order, so a number is also the index into the written array. The object must not gain records
// between the two steps.
void NamedObjectClass::WriteChunks(T3dsFileStream& stream) {
    Settle();
    int32_t n = 0;
    for (auto& [key, v] : vertexOrder_)
        v->Number = n++;
    n = 0;
    for (auto& [key, t] : triangles_)
        t->Number = n++;
    // Both counts are checked before the first chunk is opened, so an object that is too large
    // throws without leaving part of itself in the file.
    const uint16_t vertexCount = CheckedWord(vertexOrder_.size(), "vertex count");
    const uint16_t triangleCount = CheckedWord(triangles_.size(), "triangle count");

    stream.BeginChunk(0x4000);
    stream.WriteString(NameInFile(Name));
    stream.BeginChunk(0x4100);
    // The arrays go out in one write each: a word at a time is a system call at a time.
    std::string bytes;
    stream.BeginChunk(0x4110);
    stream.WriteWord(vertexCount);
    for (auto& [key, v] : vertexOrder_) {
        AppendFloat(bytes, static_cast<float>(v->x));
        AppendFloat(bytes, static_cast<float>(v->y));
        AppendFloat(bytes, static_cast<float>(v->z));
    }
    FlushBytes(stream, bytes);
    stream.EndChunk(0x4110);
    if (withTextureCoordinates_) {
        stream.BeginChunk(0x4140);
        stream.WriteWord(vertexCount);
        for (auto& [key, v] : vertexOrder_) {
            AppendFloat(bytes, static_cast<float>(v->u));
            AppendFloat(bytes, static_cast<float>(v->v));
        }
        FlushBytes(stream, bytes);
        stream.EndChunk(0x4140);
    }
    stream.BeginChunk(0x4120);
    stream.WriteWord(triangleCount);
    for (auto& [key, t] : triangles_) {
        for (WeldedVertexRecord* v : t->Vertex)
            AppendWord(bytes, CheckedWord(static_cast<size_t>(v->Number), "vertex"));
        AppendWord(bytes, 6);
    }
    FlushBytes(stream, bytes);
    for (MaterialRecord* m : Model()->Materials()) {
        // Materials belong to the model and are shared by its objects, so counts left by another
        // object must be cleared before this one's triangles are counted.
        Model()->ResetMaterialUse();
        for (auto& [key, t] : triangles_)
            if (t->Material) ++t->Material->UseCount;
        // A material this object does not use gets no group here. Triangles without a material
        // appear in the triangle array but in no group.
        if (m->UseCount == 0) continue;
        stream.BeginChunk(0x4130);
        stream.WriteString(NameInFile(m->Name));
        stream.WriteWord(CheckedWord(static_cast<size_t>(m->UseCount), "material group"));
        // The second pass lists exactly the triangles counted above, so the count written first
        // agrees with the numbers that follow. The cast cannot cut a number, as the triangle count
        // was checked to fit 16 bits.
        for (auto& [key, t] : triangles_)
            if (t->Material == m) AppendWord(bytes, static_cast<uint16_t>(t->Number));
        FlushBytes(stream, bytes);
        stream.EndChunk(0x4130);
    }
    stream.EndChunk(0x4120);
    stream.EndChunk(0x4100);
    stream.EndChunk(0x4000);
}

// ---- _3dsModelClass

_3dsModelClass::_3dsModelClass() : _3dsObjectClass(nullptr) {}
_3dsModelClass::~_3dsModelClass() = default;

MaterialRecord* _3dsModelClass::AddMaterial(uint32_t ambient, uint32_t diffuse, uint32_t specular,
                                            int32_t shininess, int32_t transparency, uint8_t shading,
                                            const std::string& textureFileName) {
    if (ambient == ColourNotSet && diffuse == ColourNotSet && specular == ColourNotSet && shininess < 0 &&
        transparency < 0 && shading == 5)
        return nullptr;
    auto m = std::make_unique<MaterialRecord>();
    m->Ambient = ambient;
    m->Diffuse = diffuse;
    m->Specular = specular;
    m->Shininess = shininess;
    m->Transparency = transparency;
    m->Shading = shading;
    // Cut before the search, so two names that agree in their first 120 characters count as the
    // same texture and find the same material.
    m->TextureFileName = textureFileName.substr(0, MaxTextureNameLength);
    // The new record is dropped here and the caller gets the stored one, with its earlier name.
    if (MaterialRecord* existing = FindMaterial(*m)) return existing;
    // Numbered in order of creation, which need not be the sorted order that Materials gives. The
    // cut takes effect from seven digits on, since "Material " and six digits fill the 15
    // characters.
    m->Name = ("Material " + std::to_string(materials_.size() + 1)).substr(0, MaxNameLength);
    MaterialRecord* rec = m.get();
    materialStore_.push_back(std::move(m));
    // The record is its own key, so its compared fields are filled in before this point. The
    // unique_ptr in materialStore_ keeps its address fixed as that vector grows.
    materials_.emplace(rec, rec);
    return rec;
}

MaterialRecord* _3dsModelClass::FindMaterial(const MaterialRecord& record) const {
    auto it = materials_.find(&record);
    return it == materials_.end() ? nullptr : it->second;
}

// The model owns the object. The returned pointer stays valid while further objects are added,
// because the vector moves the owning pointers and not the objects.
NamedObjectClass* _3dsModelClass::AddObject(bool withTextureCoordinates) {
    objects_.push_back(std::make_unique<NamedObjectClass>(this, withTextureCoordinates));
    objects_.back()->Name = ("Object " + std::to_string(objects_.size())).substr(0, MaxNameLength);
    return objects_.back().get();
}

// Counts in the order of adding. An index out of range throws, unlike GetMaterial, which answers
// false.
NamedObjectClass* _3dsModelClass::GetObject(int32_t i) const {
    if (i < 1 || i > GetObjectCount())
        throw EListError("List index out of bounds (" + std::to_string(i) + ")");
    return objects_[static_cast<size_t>(i - 1)].get();
}

bool _3dsModelClass::GetMaterial(int32_t i, MaterialRecord& record) const {
    if (i < 1 || i > GetMaterialCount()) return false;
    // Walks from the start each time, so reading a long table by index costs more with every
    // place; Materials gives the whole list in one pass. The caller receives a copy.
    auto it = materials_.begin();
    std::advance(it, i - 1);
    record = *it->second;
    return true;
}

std::vector<MaterialRecord*> _3dsModelClass::Materials() const {
    std::vector<MaterialRecord*> list;
    list.reserve(materials_.size());
    for (auto& [key, m] : materials_)
        list.push_back(m);
    return list;
}

void _3dsModelClass::ResetMaterialUse() {
    for (auto& [key, m] : materials_)
        m->UseCount = 0;
}

namespace threedswriter {
// Values at their defaults are left out instead of being written, so a material may consist of
// little more than its name.
void WriteMaterial(T3dsFileStream& s, const MaterialRecord& m) {
    s.BeginChunk(0xAFFF);
    s.BeginChunk(0xA000);
    s.WriteString(NameInFile(m.Name));
    s.EndChunk(0xA000);
    const std::pair<uint16_t, uint32_t> colours[3] = {
        {0xA010, m.Ambient}, {0xA020, m.Diffuse}, {0xA030, m.Specular}};
    for (const auto& [id, colour] : colours) {
        if (colour == ColourNotSet) continue;
        s.BeginChunk(id);
        // The same colour goes out under two ids. With two 9-byte sub-chunks and its own header, a
        // colour chunk is 24 bytes long.
        s.WriteColor24(colour);
        s.WriteLinColor24(colour);
        s.EndChunk(id);
    }
    const std::pair<uint16_t, int32_t> percentages[2] = {{0xA040, m.Shininess}, {0xA050, m.Transparency}};
    for (const auto& [id, value] : percentages) {
        // Drops 0 as well as the unset -1, so the file does not tell the two apart.
        if (value <= 0) continue;
        s.BeginChunk(id);
        s.WritePercentage(value);
        s.EndChunk(id);
    }
    if (m.Shading != 5) {
        s.BeginChunk(0xA100);
        s.WriteWord(m.Shading);
        s.EndChunk(0xA100);
    }
    if (!m.TextureFileName.empty()) {
        s.BeginChunk(0xA200);
        s.BeginChunk(0xA300);
        s.WriteString(m.TextureFileName);
        s.EndChunk(0xA300);
        s.EndChunk(0xA200);
    }
    s.EndChunk(0xAFFF);
}
} // namespace threedswriter

// Writes the materials ahead of the objects whose triangle groups refer to them by name. Each
// chunk opened here is closed in reverse order, which patches the enclosing lengths once their
// contents are complete.
void _3dsModelClass::WriteChunks(T3dsFileStream& s) {
    s.BeginChunk(0x4D4D);
    s.BeginChunk(0x0002);
    s.WriteInt(int32_t(3));
    s.EndChunk(0x0002);
    s.BeginChunk(0x3D3D);
    s.BeginChunk(0x3D3E);
    s.WriteInt(int32_t(3));
    s.EndChunk(0x3D3E);
    for (auto& [key, m] : materials_)
        WriteMaterial(s, *m);
    s.BeginChunk(0x0100);
    s.WriteFloat(0.0254f);
    s.EndChunk(0x0100);
    for (auto& obj : objects_)
        obj->WriteChunks(s);
    s.EndChunk(0x3D3D);
    s.EndChunk(0x4D4D);
}
