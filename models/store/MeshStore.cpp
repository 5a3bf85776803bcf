#include "models/store/MeshStore.h"

#include <cmath>
#include <cstring>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"

ArrayOfMeshVertexArrayType VertexStore(1);
ArrayOfMeshPolygonArrayType PolygonStore(1);
ArrayOfMeshVertexArrayType PreviousVertexStore;
ArrayOfMeshPolygonArrayType PreviousPolygonStore;
ArrayOfMeshVertexArrayType SpareVertexStore(1);
ArrayOfMeshPolygonArrayType SparePolygonStore(1);
int32_t ModelIDCounter = 0;
int32_t PreviousModelIDCounter = 0;
bool ReadingResourceModel = false;
bool WriteMeshStores = false;

namespace meshstore {

template <class Store> int64_t ElementTotal(const Store& store) {
    int64_t total = 0;
    for (const auto& mesh : store)
        total += static_cast<int64_t>(mesh.size());
    return total;
}

template <class Store> void SizeStore(Store& store, int32_t n) {
    if (n < 0 || n > MeshStoreLimits::MaxMeshes) throw EImportError("invalid mesh count");
    ImportClass::ChargeMemory((int64_t(n) + 1) * int64_t(sizeof(store[0])));
    store.resize(static_cast<size_t>(n) + 1);
}

template <class Store> void SizeMesh(Store& store, int32_t m, int32_t n) {
    if (m < 0 || static_cast<size_t>(m) >= store.size()) throw ERangeError();
    if (n < 0 || n > MeshStoreLimits::MaxMeshElements) throw EImportError("invalid mesh size");
    auto& mesh = store[static_cast<size_t>(m)];
    const int64_t others = ElementTotal(store) - static_cast<int64_t>(mesh.size());
    if (others + n + 1 > MeshStoreLimits::MaxStoreElements) throw EImportError("invalid mesh size");
    ImportClass::ChargeMemory((int64_t(n) + 1) * int64_t(sizeof(mesh[0])));
    mesh.resize(static_cast<size_t>(n) + 1);
}

// Walks a payload of little-endian singles and never reads past its end.
class PayloadReader {
public:
    PayloadReader(const uint8_t* data, int32_t size) : data_(data), left_(size < 0 ? 0 : size) {}
    float Single() {
        if (left_ < 4) throw EImportError("invalid binary");
        uint32_t bits = uint32_t(data_[0]) | uint32_t(data_[1]) << 8 | uint32_t(data_[2]) << 16 |
                        uint32_t(data_[3]) << 24;
        data_ += 4;
        left_ -= 4;
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // Integers are stored as singles.
    int32_t Integer() {
        const float f = Single();
        if (!std::isfinite(f) || std::fabs(f) > 2147483520.0f) throw EImportError("invalid binary");
        return static_cast<int32_t>(std::nearbyint(f));
    }
    void ExpectEnd() const {
        if (left_ != 0) throw EImportError("invalid binary");
    }

private:
    const uint8_t* data_;
    int32_t left_;
};

const MeshVertexArrayType EmptyVertices;
const MeshPolygonArrayType EmptyPolygons;

} // namespace meshstore

void ResetMeshStores() {
    VertexStore.assign(1, {});
    PolygonStore.assign(1, {});
    SpareVertexStore.assign(1, {});
    SparePolygonStore.assign(1, {});
}

void BeginNewMeshStore() {
    PreviousModelIDCounter = ModelIDCounter;
    PreviousVertexStore = std::move(VertexStore);
    PreviousPolygonStore = std::move(PolygonStore);
    VertexStore.assign(1, {});
    PolygonStore.assign(1, {});
}

void ResetModelIDCounter() {
    ModelIDCounter = 0;
}

const MeshVertexArrayType& MeshVertices(int32_t m) {
    if (m < 0 || static_cast<size_t>(m) >= VertexStore.size()) return meshstore::EmptyVertices;
    return VertexStore[static_cast<size_t>(m)];
}

const MeshPolygonArrayType& MeshPolygons(int32_t m) {
    if (m < 0 || static_cast<size_t>(m) >= PolygonStore.size()) return meshstore::EmptyPolygons;
    return PolygonStore[static_cast<size_t>(m)];
}

int32_t MeshVertexCount(int32_t m) {
    const auto& v = MeshVertices(m);
    return v.empty() ? 0 : static_cast<int32_t>(v.size()) - 1;
}

int32_t MeshPolygonCount(int32_t m) {
    const auto& p = MeshPolygons(m);
    return p.empty() ? 0 : static_cast<int32_t>(p.size()) - 1;
}

void GetMeshTriangle(int32_t m, int32_t p, ZvPointType& p1, ZvPointType& p2, ZvPointType& p3) {
    if (p < 1 || p > MeshPolygonCount(m)) throw ERangeError();
    const auto& tri = MeshPolygons(m)[static_cast<size_t>(p)];
    const auto& verts = MeshVertices(m);
    ZvPointType* out[3] = {&p1, &p2, &p3};
    for (int k = 0; k < 3; ++k) {
        const int32_t v = tri.VertexIndex[k];
        if (v < 1 || static_cast<size_t>(v) >= verts.size()) throw ERangeError();
        *out[k] = verts[static_cast<size_t>(v)].Position;
    }
}

bool SamePosition(const ZvPointType& a, const ZvPointType& b) {
    return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
}

void AddPolygonCorner(int32_t m, int32_t p, int k, const ZvPointType& q) {
    if (m < 1 || static_cast<size_t>(m) >= VertexStore.size() ||
        static_cast<size_t>(m) >= PolygonStore.size())
        throw ERangeError();
    auto& verts = VertexStore[static_cast<size_t>(m)];
    auto& tris = PolygonStore[static_cast<size_t>(m)];
    if (p < 0 || static_cast<size_t>(p) >= tris.size() || k < 1 || k > 3) throw ERangeError();
    if (verts.empty()) verts.resize(1);
    size_t found = 0;
    for (size_t i = 1; i < verts.size(); ++i)
        if (SamePosition(verts[i].Position, q)) {
            found = i;
            break;
        }
    if (found == 0) {
        if (verts.size() > static_cast<size_t>(MeshStoreLimits::MaxMeshElements) ||
            meshstore::ElementTotal(VertexStore) >= MeshStoreLimits::MaxStoreElements)
            throw EImportError("invalid mesh size");
        MeshVertexType v;
        v.Position = q;
        v.Smooth = true;
        verts.push_back(std::move(v));
        found = verts.size() - 1;
    }
    auto& faces = verts[found].FaceIndex;
    if (faces.size() > static_cast<size_t>(MeshStoreLimits::MaxFacesPerVertex))
        throw EImportError("invalid mesh size");
    if (faces.empty()) faces.resize(1);
    faces.push_back(p);
    tris[static_cast<size_t>(p)].VertexIndex[k - 1] = static_cast<int32_t>(found);
}

void SizeMeshVertices(int32_t m, int32_t n) {
    meshstore::SizeMesh(VertexStore, m, n);
}
void SizeMeshPolygons(int32_t m, int32_t n) {
    meshstore::SizeMesh(PolygonStore, m, n);
}
void SizeVertexStore(int32_t n) {
    meshstore::SizeStore(VertexStore, n);
}
void SizePolygonStore(int32_t n) {
    meshstore::SizeStore(PolygonStore, n);
}

void ReadVertexListPayload(int32_t m, const uint8_t* data, int32_t size) {
    if (m < 0 || static_cast<size_t>(m) >= VertexStore.size()) throw ERangeError();
    auto& verts = VertexStore[static_cast<size_t>(m)];
    meshstore::PayloadReader in(data, size);
    for (size_t i = 1; i < verts.size(); ++i) {
        auto& v = verts[i];
        v.Position = {in.Single(), in.Single(), in.Single(), 0};
        v.TextureCoordinate3DS = {in.Single(), in.Single(), in.Single(), 0};
        v.Normal = {in.Single(), in.Single(), in.Single(), 0};
        v.Smooth = in.Integer() != 0;
        const int32_t c = in.Integer();
        // Each face takes four more bytes: a count the payload cannot hold is refused before allocating.
        if (c < 0 || c > MeshStoreLimits::MaxFacesPerVertex || c > (size / 4))
            throw EImportError("invalid binary");
        ImportClass::ChargeMemory((int64_t(c) + 1) * int64_t(sizeof(int32_t)));
        v.FaceIndex.assign(static_cast<size_t>(c) + 1, 0);
        for (int32_t f = 1; f <= c; ++f)
            v.FaceIndex[static_cast<size_t>(f)] = in.Integer();
    }
    in.ExpectEnd();
}

void ReadPolygonListPayload(int32_t m, const uint8_t* data, int32_t size) {
    if (m < 0 || static_cast<size_t>(m) >= PolygonStore.size()) throw ERangeError();
    auto& tris = PolygonStore[static_cast<size_t>(m)];
    if (size < 0 ||
        static_cast<int64_t>(size) != 48 * (static_cast<int64_t>(tris.size()) - (tris.empty() ? 0 : 1)))
        throw EImportError("invalid binary");
    meshstore::PayloadReader in(data, size);
    for (size_t i = 1; i < tris.size(); ++i) {
        auto& t = tris[i];
        t.Normal = {in.Single(), in.Single(), in.Single(), 0};
        for (auto& st : t.TextureCoordinate) {
            st[0] = in.Single();
            st[1] = in.Single();
        }
        for (int k = 0; k < 3; ++k)
            t.VertexIndex[k] = in.Integer();
    }
    in.ExpectEnd();
}

void CheckVertexIndex(int32_t v, int32_t nv) {
    if (v < 1 || v > nv) throw EImportError("invalid vertex index");
}

void ValidateMeshCorners(int32_t m) {
    const int32_t nv = MeshVertexCount(m);
    const int32_t np = MeshPolygonCount(m);
    for (int32_t p = 1; p <= np; ++p)
        for (int k = 0; k < 3; ++k)
            CheckVertexIndex(MeshPolygons(m)[static_cast<size_t>(p)].VertexIndex[k], nv);
}

void ValidateMeshFaces(int32_t m) {
    const int32_t nv = MeshVertexCount(m);
    const int32_t np = MeshPolygonCount(m);
    for (int32_t v = 1; v <= nv; ++v) {
        const auto& faces = MeshVertices(m)[static_cast<size_t>(v)].FaceIndex;
        for (size_t f = 1; f < faces.size(); ++f)
            if (faces[f] < 1 || faces[f] > np) throw EImportError("invalid face index");
    }
}
