/*
 * Tests the 3DS writer below the level of a model: materials, objects, vertices and triangles are
 * added by hand to a _3dsModelClass, written through a T3dsFileStream and parsed back into chunks.
 * The records are kept sorted, so place 1 is the first in order and not the first added, and the
 * tests check that reading by place agrees with what the file holds. Vertices weld on being added,
 * either within a tolerance or, after WeldExactly, on equal values, and both ways must end in the
 * same object. Polygons enter as corner lists and become triangles. Writing gives the records
 * their numbers, so these are meaningful after a write.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "ChunkReader.h"
#include "foundation/objectmodel/Errors.h"
#include "models/store/ThreeDSWriter.h"
#include "tests/support/TempFolder.h"

using namespace export3dstest;

// Each test writes to a folder of its own. The helpers return plain bytes or a parsed copy, so a
// test can go on changing the model after looking at a file.
class ThreeDSWriterTest : public ::testing::Test {
protected:
    // The inner block ends the stream's life before the file is read back. The check inside it
    // makes sure that every chunk begun was also ended, since a chunk left open would have no
    // final length.
    std::string Write(_3dsModelClass& model) {
        const std::string path = dir_.Path() + "/out.3ds";
        {
            T3dsFileStream s(path);
            model.WriteChunks(s);
            EXPECT_EQ(s.OpenChunkCount(), 0u);
        }
        return ReadFileBytes(path);
    }
    // The editor chunk of a written file.
    Chunk Editor(_3dsModelClass& model) {
        const std::string b = Write(model);
        Chunk main = ParseChunk(b, 0);
        EXPECT_EQ(main.length, b.size());
        const Chunk* editor = main.Find(0x3D3D);
        // A missing editor chunk gives an empty one, so the caller's comparison fails instead of a
        // null pointer being followed.
        return editor ? *editor : Chunk{};
    }
    test_support::TempFolder dir_;
};

namespace {

// Builds expected bytes from 16-bit values, low byte first: 42 becomes 2A 00. Each value must fit
// 16 bits. A 32-bit length is given as two words, the low one first, so 42 is written as 42, 0.
std::string Le(std::initializer_list<uint32_t> words16) {
    std::string s;
    for (uint32_t w : words16)
        s += {char(w & 0xFF), char(w >> 8)};
    return s;
}

} // namespace

// Each chunk has a 6-byte header, a 2-byte id and a 4-byte length that counts the header too. The
// two versions and the scale take 10 bytes each, so the editor is 6 + 10 + 10 = 26 and the whole 6
// + 10 + 26 = 42. The float 0.0254 is 0x3CD013A9, stored as 0x13A9, 0x3CD0.
TEST_F(ThreeDSWriterTest, EmptyModelIsFortyTwoBytes) {
    _3dsModelClass model;
    const std::string b = Write(model);
    // main { version 3, editor { mesh version 3, master scale 0.0254 } }
    const std::string want = Le({0x4D4D, 42, 0, 0x0002, 10, 0,      3,  0, 0x3D3D, 26,    0,
                                 0x3D3E, 10, 0, 3,      0,  0x0100, 10, 0, 0x13A9, 0x3CD0});
    EXPECT_EQ(b, want);
}

// Names are numbered in the order of adding, while places and the file follow the sorted order, so
// "Material 2" comes first here. A material gets chunks only for values that were set, and adding
// equal values again returns the record that is already there.
TEST_F(ThreeDSWriterTest, MaterialChunksFollowTheSetValues) {
    _3dsModelClass model;
    // With every value at its default there is nothing to describe, so no record is made and the
    // caller gets null.
    EXPECT_EQ(model.AddMaterial(ColourNotSet, ColourNotSet, ColourNotSet, -1, -1, 5, ""), nullptr);
    MaterialRecord* diffuseOnly = model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, "");
    MaterialRecord* full = model.AddMaterial(0x010203, 0x00FF00, 0xFFFFFF, 40, 30, 3, "Road.JPG");
    ASSERT_NE(diffuseOnly, nullptr);
    EXPECT_EQ(diffuseOnly->Name, "Material 1");
    EXPECT_EQ(full->Name, "Material 2");
    EXPECT_EQ(model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, ""), diffuseOnly)
        << "equal values";
    EXPECT_EQ(model.GetMaterialCount(), 2);
    // GetMaterial copies the record into the caller's variable. Places run from 1 to the count; 0
    // and count + 1 answer false.
    MaterialRecord record;
    ASSERT_TRUE(model.GetMaterial(1, record));
    EXPECT_EQ(record.Name, "Material 2") << "material order, not the order of adding";
    ASSERT_TRUE(model.GetMaterial(2, record));
    EXPECT_EQ(record.Name, "Material 1");
    EXPECT_FALSE(model.GetMaterial(0, record));
    EXPECT_FALSE(model.GetMaterial(3, record));

    const Chunk editor = Editor(model);
    EXPECT_EQ(editor.Ids(), (std::vector<uint16_t>{0x3D3E, 0xAFFF, 0xAFFF, 0x0100}));
    // Material order: by ambient first, so 0x010203 before "not set" (0xFFFFFF in its low bytes).
    const auto materials = editor.All(0xAFFF);
    const Chunk& first = *materials[0];
    // A length of 11 takes in the literal's closing NUL, which the file stores as the end of the
    // name.
    EXPECT_EQ(first.Find(0xA000)->data, std::string("Material 2", 11));
    // Every value was set, so every optional chunk appears. That includes specular 0xFFFFFF: white
    // is a real colour and not the same as "not set".
    EXPECT_EQ(first.Ids(),
              (std::vector<uint16_t>{0xA000, 0xA010, 0xA020, 0xA030, 0xA040, 0xA050, 0xA100, 0xA200}));
    const Chunk* ambient = first.Find(0xA010);
    EXPECT_EQ(ambient->Ids(), (std::vector<uint16_t>{0x0011, 0x0012}));
    EXPECT_EQ(ambient->children[0].data, std::string("\x03\x02\x01", 3)) << "red is the colour's low byte";
    EXPECT_EQ(ambient->children[1].data, std::string("\x03\x02\x01", 3));
    EXPECT_EQ(first.Find(0xA040)->Find(0x0030)->data, Le({40}));
    EXPECT_EQ(first.Find(0xA050)->Find(0x0030)->data, Le({30}));
    EXPECT_EQ(first.Find(0xA100)->data, Le({3}));
    EXPECT_EQ(first.Find(0xA200)->Find(0xA300)->data, std::string("Road.JPG", 9));

    const Chunk& second = *materials[1];
    EXPECT_EQ(second.Ids(), (std::vector<uint16_t>{0xA000, 0xA020}));
    EXPECT_EQ(second.Find(0xA020)->Ids(), (std::vector<uint16_t>{0x0011, 0x0012}));
    // The length is given because the bytes contain NULs, where a plain literal would stop.
    EXPECT_EQ(second.Find(0xA020)->children[0].data, std::string("\xFF\x00\x00", 3));
}

// Chunks close innermost first. EndChunk names the chunk it means to close, so a missing or
// doubled call is noticed at once and does not corrupt the lengths; 0 skips that check.
TEST_F(ThreeDSWriterTest, EndChunkChecksItsId) {
    const std::string path = dir_.Path() + "/c.3ds";
    T3dsFileStream s(path);
    // EXPECT_THROW looks at the type alone, so the inner catch compares the message and then
    // throws again.
    EXPECT_THROW(
        {
            try {
                s.EndChunk(0);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "_3ds Stack underflow.");
                throw;
            }
        },
        std::runtime_error);
    s.BeginChunk(0x4D4D);
    s.BeginChunk(0x0002);
    try {
        s.EndChunk(0x4D4D);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The first id is the chunk that is innermost now, the second the one the caller passed.
        EXPECT_STREQ(e.what(), "_3ds Header ID $0002 error on 'EndChunk', must be $4d4d");
    }
    // The failed call must not have removed anything, otherwise the two calls below could not
    // close both chunks.
    EXPECT_EQ(s.OpenChunkCount(), 2u) << "stack unchanged";
    s.WriteInt(int32_t(3));
    s.EndChunk(0); // any id closes the innermost
    s.EndChunk(0x4D4D);
    EXPECT_EQ(s.OpenChunkCount(), 0u);
    // Read while the stream is still open, so the lengths must have reached the file by the time
    // the last chunk was closed.
    const std::string b = ReadFileBytes(path);
    EXPECT_EQ(Word(b, 6), 0x0002);
    // The inner chunk starts at 6, after the outer header, so its length is at 8: 6 + 4 bytes of
    // data = 10. The outer one is 6 + 10 = 16.
    EXPECT_EQ(Int(b, 8), 10u);
    EXPECT_EQ(Int(b, 2), 16u);
}

// The flag given to AddObject says whether texture coordinates belong to a vertex's identity.
// AddVertex returns the existing record when one matches, so comparing pointers shows whether two
// calls welded.
TEST_F(ThreeDSWriterTest, WeldingByPositionAndTextureCoordinate) {
    _3dsModelClass model;
    NamedObjectClass* plain = model.AddObject(false);
    NamedObjectClass* textured = model.AddObject(true);
    EXPECT_EQ(plain->Name, "Object 1");
    EXPECT_EQ(textured->Name, "Object 2");
    EXPECT_EQ(model.GetObject(1), plain);
    EXPECT_EQ(model.GetObject(2), textured);
    // Objects are numbered from 1 and an index outside the list throws, unlike GetVertex and
    // GetMaterial, which answer null or false.
    EXPECT_THROW(model.GetObject(0), EListError);
    EXPECT_THROW(model.GetObject(3), EListError);

    // Without texture coordinates the position alone decides, and the first coordinates stay.
    WeldedVertexRecord* a = plain->AddVertex(1, 2, 3, 0.25, 0.5);
    // The offsets of 5e-7 lie within the tolerance of 1e-6 and weld; 3e-6 on the next line does
    // not. The differing texture coordinates play no part, as this object has none.
    EXPECT_EQ(plain->AddVertex(1 + 5e-7, 2 - 5e-7, 3, 0.9, 0.9), a);
    EXPECT_NE(plain->AddVertex(1 + 3e-6, 2, 3, 0, 0), a);
    EXPECT_EQ(a->u, 0.25);
    EXPECT_EQ(plain->GetVertexCount(), 2);
    EXPECT_EQ(plain->GetVertex(1), a) << "vertex order: by x first";
    EXPECT_EQ(plain->GetVertex(2)->x, 1 + 3e-6);
    EXPECT_EQ(plain->GetVertex(3), nullptr);

    // At a texture seam the same position keeps both coordinates.
    WeldedVertexRecord* left = textured->AddVertex(0, 0, 0, 1.0, 0);
    WeldedVertexRecord* right = textured->AddVertex(0, 0, 0, 0.0, 0);
    EXPECT_NE(left, right);
    // The tolerance applies to texture coordinates too: 1e-7 is close enough to find the left
    // vertex again.
    EXPECT_EQ(textured->AddVertex(0, 0, 0, 1.0 + 1e-7, 0), left);
    EXPECT_EQ(textured->GetVertexCount(), 2);
}

// Corners pass through the same welding as AddVertex, so polygons that touch share vertices. A
// square gives 2 triangles and 4 vertices.
TEST_F(ThreeDSWriterTest, PolygonsAreTriangulatedAndShareEdges) {
    _3dsModelClass model;
    MaterialRecord* red = model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, "");
    NamedObjectClass* obj = model.AddObject(false);
    // Sets x and y and leaves the other components at the record's defaults, so the polygons are
    // flat.
    auto corner = [](double x, double y) {
        WeldedVertexRecord v;
        v.x = x, v.y = y;
        return v;
    };
    obj->AddPolygon({corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)}, red);
    EXPECT_EQ(obj->GetTriangleCount(), 2);
    EXPECT_EQ(obj->GetVertexCount(), 4);
    for (int j = 1; j <= 2; ++j) {
        TriangleRecord t;
        ASSERT_TRUE(obj->GetTriangle(j, t));
        EXPECT_EQ(t.Material, red);
    }
    // A neighbour on the edge x = 1 adds only its two new corners.
    obj->AddPolygon({corner(1, 0), corner(2, 0), corner(2, 1), corner(1, 1)}, red);
    EXPECT_EQ(obj->GetTriangleCount(), 4);
    EXPECT_EQ(obj->GetVertexCount(), 6);

    // A bow tie crosses itself; the crossing is no vertex of the object.
    NamedObjectClass* bow = model.AddObject(false);
    // The two diagonals cross at (0.5, 0.5). Triangulating would need a vertex there, but the
    // object has none, so the polygon is refused with an error.
    try {
        bow->AddPolygon({corner(0, 0), corner(1, 1), corner(1, 0), corner(0, 1)}, red);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Not found vertex in callback");
    }
}

// Triangles are ordered by their vertices and not by material, and those with equal vertices keep
// the order in which they were added. In the file the faces stand in that order, and each material
// group then lists the face numbers that belong to it.
TEST_F(ThreeDSWriterTest, TrianglesSortedAndGroupedByMaterial) {
    _3dsModelClass model;
    MaterialRecord* green = model.AddMaterial(ColourNotSet, 0x00FF00, ColourNotSet, -1, -1, 5, "");
    MaterialRecord* red = model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, "");
    MaterialRecord* unused = model.AddMaterial(ColourNotSet, 0x123456, ColourNotSet, -1, -1, 5, "");
    (void)unused;
    NamedObjectClass* obj = model.AddObject(true);
    obj->Name = "Box";
    // Four vertices along the x axis, so their numbers in the file equal their x: 0 to 3. The u of
    // x / 10 makes it visible whether coordinates follow their vertex.
    auto v = [&](double x) { return obj->AddVertex(x, 0, 0, x / 10, 0); };
    WeldedVertexRecord *v0 = v(0), *v1 = v(1), *v2 = v(2), *v3 = v(3);
    TriangleRecord* late = obj->AddTriangle(v2, v3, v1, red);
    TriangleRecord* early = obj->AddTriangle(v0, v1, v2, green);
    TriangleRecord* equal = obj->AddTriangle(v2, v3, v1, green); // equal to "late": stays after it
    TriangleRecord t;
    ASSERT_TRUE(obj->GetTriangle(1, t));
    EXPECT_EQ(t.Vertex[0], early->Vertex[0]);
    // Places 2 and 3 have the same vertices; the material is what tells the earlier one from the
    // later.
    ASSERT_TRUE(obj->GetTriangle(2, t));
    EXPECT_EQ(t.Material, late->Material);
    ASSERT_TRUE(obj->GetTriangle(3, t));
    EXPECT_EQ(t.Material, equal->Material);
    EXPECT_FALSE(obj->GetTriangle(4, t));
    // The one-pass walk keeps that order, equal triangles included.
    std::vector<const TriangleRecord*> walked;
    obj->ForEachTriangle([&](const TriangleRecord& r) { walked.push_back(&r); });
    EXPECT_EQ(walked, (std::vector<const TriangleRecord*>{early, late, equal}));
    NamedObjectClass* bare = model.AddObject(false);
    bare->AddTriangle(bare->AddVertex(0, 0, 0, 0, 0), bare->AddVertex(1, 0, 0, 0, 0),
                      bare->AddVertex(0, 1, 0, 0, 0), nullptr);

    const Chunk editor = Editor(model);
    const auto objects = editor.All(0x4000);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->data, std::string("Box", 4));
    const Chunk& mesh = *objects[0]->Find(0x4100);
    EXPECT_EQ(mesh.Ids(), (std::vector<uint16_t>{0x4110, 0x4140, 0x4120}));
    const std::string& verts = mesh.Find(0x4110)->data;
    EXPECT_EQ(Word(verts, 0), 4);
    // Skips the 2-byte count and three vertices of 12 bytes, landing on the x of the fourth.
    EXPECT_EQ(Float(verts, 2 + 12 * 3), 3.0f) << "vertices in x order";
    const std::string& uv = mesh.Find(0x4140)->data;
    EXPECT_EQ(Word(uv, 0), 4);
    // Skips the count and two pairs of 8 bytes, landing on the third vertex's u: 2 / 10 = 0.2.
    EXPECT_FLOAT_EQ(Float(uv, 2 + 8 * 2), 0.2f);
    const Chunk& faces = *mesh.Find(0x4120);
    // The number of faces, then four words for each: three vertex numbers and a word that is 6
    // here. "early" is 0, 1, 2; the two equal triangles are both 2, 3, 1.
    EXPECT_EQ(faces.data, Le({3, 0, 1, 2, 6, 2, 3, 1, 6, 2, 3, 1, 6}));
    // Red (0x0000FF) comes before green (0x00FF00) in material order.
    ASSERT_EQ(faces.Ids(), (std::vector<uint16_t>{0x4130, 0x4130})) << "no group for the unused material";
    // After the name come a count and the face numbers, from 0. Red has one face, number 1; green
    // has two, numbers 0 and 2, on either side of it.
    EXPECT_EQ(faces.children[0].data, std::string("Material 2", 11) + Le({1, 1}));
    EXPECT_EQ(faces.children[1].data, std::string("Material 1", 11) + Le({2, 0, 2}));

    const Chunk& bareMesh = *objects[1]->Find(0x4100);
    EXPECT_EQ(bareMesh.Ids(), (std::vector<uint16_t>{0x4110, 0x4120}));
    EXPECT_TRUE(bareMesh.Find(0x4120)->children.empty()) << "no material, no group";
}

// Reading by place walks on from the last place read: every read, in any order and after more
// vertices and triangles came in, answers what the written file numbers that place.
TEST_F(ThreeDSWriterTest, ReadingByPlaceAnswersTheWrittenOrder) {
    _3dsModelClass model;
    MaterialRecord* red = model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, "");
    MaterialRecord* green = model.AddMaterial(ColourNotSet, 0x00FF00, ColourNotSet, -1, -1, 5, "");
    NamedObjectClass* obj = model.AddObject(true);
    // A fixed seed makes a failure repeat on the next run.
    std::mt19937 rng(3);
    std::vector<WeldedVertexRecord*> added;
    // The pointers in added are kept across rounds, so later triangles also use vertices made
    // earlier; records must not move when more are added.
    auto add = [&](int count) {
        // Few distinct x, so that y, z and u decide the order too; triangles may repeat.
        std::uniform_int_distribution<int> small(0, 3);
        for (int k = 0; k < count; ++k)
            added.push_back(obj->AddVertex(small(rng), small(rng), small(rng), small(rng) / 4.0, 0));
        std::uniform_int_distribution<size_t> pick(0, added.size() - 1);
        for (int k = 0; k < count; ++k)
            obj->AddTriangle(added[pick(rng)], added[pick(rng)], added[pick(rng)], k % 3 ? red : green);
    };
    for (int round = 0; round < 3; ++round) {
        add(40);
        const int vertices = obj->GetVertexCount(), triangles = obj->GetTriangleCount();
        // Upwards, downwards and at random, so that a remembered position is used going forward,
        // going back and after jumps.
        std::vector<int> places;
        for (int i = 1; i <= std::max(vertices, triangles); ++i)
            places.push_back(i);
        for (int i = std::max(vertices, triangles); i >= 1; --i)
            places.push_back(i);
        std::uniform_int_distribution<int> anywhere(1, std::max(vertices, triangles));
        for (int k = 0; k < 200; ++k)
            places.push_back(anywhere(rng));
        // The write numbers the records in the maps' order.
        Write(model);
        // Mismatches are counted and checked once per round, which keeps a failure from printing
        // hundreds of lines.
        int wrong = 0;
        for (int i : places) {
            const WeldedVertexRecord* v = obj->GetVertex(i);
            // Places count from 1 and the written numbers from 0. The list runs to the larger of
            // the two counts, so a place may exist for one kind of record and not for the other;
            // hence the two conditions.
            if (i <= vertices) wrong += !v || v->Number != i - 1;
            TriangleRecord t;
            if (i <= triangles) wrong += !obj->GetTriangle(i, t) || t.Number != i - 1;
        }
        // One past the end has to answer null or false even after the walk has just visited the
        // last place.
        EXPECT_EQ(obj->GetVertex(vertices + 1), nullptr);
        TriangleRecord none;
        EXPECT_FALSE(obj->GetTriangle(triangles + 1, none));
        EXPECT_EQ(wrong, 0) << "round " << round;
    }
}

// The file stores the number of vertices in 16 bits, so 65535 is the limit. Adding a further
// vertex succeeds; it is the write that refuses, because a cut count of 65536 would read as 0.
TEST_F(ThreeDSWriterTest, SixteenBitCountsAreNeverTruncated) {
    _3dsModelClass model;
    NamedObjectClass* obj = model.AddObject(false);
    for (int i = 0; i < 65535; ++i)
        obj->AddVertex(i, 0, 0, 0, 0);
    // The most a 16-bit count holds is written whole.
    const Chunk editor = Editor(model);
    const std::string& verts = editor.Find(0x4000)->Find(0x4100)->Find(0x4110)->data;
    EXPECT_EQ(Word(verts, 0), 65535);
    // The last vertex, after 65534 others of 12 bytes. A float holds 65534 exactly, so equality is
    // fair.
    EXPECT_EQ(Float(verts, 2 + 12 * 65534), 65534.0f);
    // One more does not fit.
    obj->AddVertex(65535, 0, 0, 0, 0);
    T3dsFileStream s(dir_.Path() + "/big.3ds");
    EXPECT_THROW(model.WriteChunks(s), ERangeError);
}

// Shading and texture name are part of what makes two materials equal. If one were left out of the
// comparison, the second group would silently take on the look of the first.
TEST_F(ThreeDSWriterTest, MaterialsDifferingOnlyInShadingOrTextureAreTwo) {
    _3dsModelClass model;
    MaterialRecord* flat = model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, "");
    struct Case {
        const char* what;
        uint8_t shading;
        const char* texture;
    } cases[] = {{"shading", 3, ""}, {"texture", 5, "Brick.JPG"}};
    for (const auto& c : cases) {
        MaterialRecord* other =
            model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, c.shading, c.texture);
        EXPECT_NE(other, flat) << c.what;
        // Asking again must find the new record, not add a third of the same kind. The total of 3
        // below confirms it.
        EXPECT_EQ(model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, c.shading, c.texture),
                  other)
            << c.what;
    }
    EXPECT_EQ(model.GetMaterialCount(), 3);
}

// Nothing is a material only when every value is its default; any one value set makes one.
TEST_F(ThreeDSWriterTest, AnyOneValueSetMakesAMaterial) {
    // One row per value, the others left at their defaults. For shininess and transparency the
    // default is -1, so 0 already counts as set.
    struct Case {
        const char* what;
        uint32_t ambient, diffuse, specular;
        int32_t shininess, transparency;
        uint8_t shading;
    } cases[] = {
        {"ambient", 0x010203, ColourNotSet, ColourNotSet, -1, -1, 5},
        {"diffuse", ColourNotSet, 0x010203, ColourNotSet, -1, -1, 5},
        {"specular", ColourNotSet, ColourNotSet, 0x010203, -1, -1, 5},
        {"shininess", ColourNotSet, ColourNotSet, ColourNotSet, 0, -1, 5},
        {"transparency", ColourNotSet, ColourNotSet, ColourNotSet, -1, 0, 5},
        {"shading", ColourNotSet, ColourNotSet, ColourNotSet, -1, -1, 3},
    };
    for (const Case& c : cases) {
        // A fresh model for each case, so the count of 1 cannot come from an earlier one.
        _3dsModelClass model;
        EXPECT_NE(
            model.AddMaterial(c.ambient, c.diffuse, c.specular, c.shininess, c.transparency, c.shading, ""),
            nullptr)
            << c.what;
        EXPECT_EQ(model.GetMaterialCount(), 1) << c.what;
    }
}

// A zero is kept in the record but adds nothing to the file: a percentage gets its chunk from 1
// upwards. The shading value 5 is the default and writes no chunk either.
TEST_F(ThreeDSWriterTest, ZeroShininessAndTransparencyWriteNoChunk) {
    _3dsModelClass model;
    model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, 0, 0, 5, "");
    model.AddMaterial(ColourNotSet, 0x00FF00, ColourNotSet, 1, 0, 5, "");
    model.AddMaterial(ColourNotSet, 0xFF0000, ColourNotSet, 0, 1, 5, "");
    const Chunk editor = Editor(model);
    const auto materials = editor.All(0xAFFF);
    ASSERT_EQ(materials.size(), 3u);
    // Material order: by diffuse, red (0x0000FF) first.
    EXPECT_EQ(materials[0]->Ids(), (std::vector<uint16_t>{0xA000, 0xA020}));
    EXPECT_EQ(materials[1]->Ids(), (std::vector<uint16_t>{0xA000, 0xA020, 0xA040}));
    EXPECT_EQ(materials[2]->Ids(), (std::vector<uint16_t>{0xA000, 0xA020, 0xA050}));
}

// The names are assigned straight to the records, past any check on adding, so the cut has to
// happen while writing. "A material name" is exactly 15 characters, and 16 with its NUL.
TEST_F(ThreeDSWriterTest, NamesSetDirectlyAreCutToFifteenCharacters) {
    _3dsModelClass model;
    MaterialRecord* material = model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, "");
    material->Name = "A material name too long";
    NamedObjectClass* obj = model.AddObject(false);
    obj->Name = "SeventeenCharsXYZ";
    obj->AddTriangle(obj->AddVertex(0, 0, 0, 0, 0), obj->AddVertex(1, 0, 0, 0, 0),
                     obj->AddVertex(0, 1, 0, 0, 0), material);
    const Chunk editor = Editor(model);
    EXPECT_EQ(editor.Find(0x4000)->data, std::string("SeventeenCharsX", 16));
    EXPECT_EQ(editor.Find(0xAFFF)->Find(0xA000)->data, std::string("A material name", 16));
    // Faces refer to their material by name, so the name here must be cut exactly as in the
    // material's own chunk or the link would break. One face follows, number 0.
    const Chunk& group = editor.Find(0x4000)->Find(0x4100)->Find(0x4120)->children.at(0);
    EXPECT_EQ(group.data, std::string("A material name", 16) + Le({1, 0})) << "the group names it the same";
}

// The three triangles share all positions, so u alone can decide. They are added as 0.75, 0.25,
// 0.5 and must come back as 0.25, 0.5, 0.75. Quarters are exact in binary, which allows comparing
// for equality.
TEST_F(ThreeDSWriterTest, TrianglesDifferingOnlyInUComeInUOrder) {
    _3dsModelClass model;
    NamedObjectClass* obj = model.AddObject(true);
    // The object is textured, so each u gives a first corner of its own; the other two corners
    // weld to the same records every time.
    auto triangle = [&](double u) {
        return obj->AddTriangle(obj->AddVertex(0, 0, 0, u, 0), obj->AddVertex(1, 0, 0, 0, 0),
                                obj->AddVertex(0, 1, 0, 0, 0), nullptr);
    };
    triangle(0.75);
    triangle(0.25);
    triangle(0.5);
    ASSERT_EQ(obj->GetTriangleCount(), 3);
    for (int j = 1; j <= 3; ++j) {
        TriangleRecord t;
        ASSERT_TRUE(obj->GetTriangle(j, t));
        EXPECT_EQ(t.Vertex[0]->u, 0.25 * (j)) << j;
    }
}

namespace {

// The shoelace sum, positive when the outline runs counterclockwise and negative when clockwise.
// The modulo joins the last corner to the first. For the unit square the terms are 0, 1, 1, 0, so
// the area is 1.
double SignedArea(const std::vector<std::pair<double, double>>& p) {
    double a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& [x0, y0] = p[i];
        const auto& [x1, y1] = p[(i + 1) % p.size()];
        a += x0 * y1 - x1 * y0;
    }
    return a / 2;
}

} // namespace

// Checks triangulation without fixing which triangles come out. A simple outline of n corners
// needs n - 2 triangles, each must turn the same way as the outline, and their areas must add up
// to its area. The concave pentagon has area 8 and gives 3 triangles.
TEST_F(ThreeDSWriterTest, PolygonsSplitIntoTrianglesThatTurnLikeThemAndCoverThem) {
    using Outline = std::vector<std::pair<double, double>>;
    const struct {
        const char* what;
        Outline outline;
    } cases[] = {
        {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
        {"concave pentagon", {{0, 0}, {4, 0}, {4, 3}, {2, 1}, {0, 3}}},
        {"band", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 2}, {3, 1}, {2, 2}, {1, 1}, {0, 2}}},
    };
    for (const auto& c : cases)
        for (bool reversed : {false, true}) {
            Outline outline = c.outline;
            // Reversing the corners flips the sign of the area, and the triangles have to follow,
            // or the faces would look the other way.
            if (reversed) std::reverse(outline.begin(), outline.end());
            const double area = SignedArea(outline); // in the plane z = 1
            _3dsModelClass model;
            NamedObjectClass* obj = model.AddObject(false);
            std::vector<WeldedVertexRecord> corners;
            for (const auto& [x, y] : outline) {
                WeldedVertexRecord v;
                v.x = x, v.y = y, v.z = 1;
                corners.push_back(v);
            }
            obj->AddPolygon(corners, nullptr);
            EXPECT_EQ(obj->GetTriangleCount(), static_cast<int>(outline.size()) - 2) << c.what << reversed;
            double sum = 0;
            for (int j = 1; j <= obj->GetTriangleCount(); ++j) {
                TriangleRecord t;
                ASSERT_TRUE(obj->GetTriangle(j, t));
                const double a = SignedArea({{t.Vertex[0]->x, t.Vertex[0]->y},
                                             {t.Vertex[1]->x, t.Vertex[1]->y},
                                             {t.Vertex[2]->x, t.Vertex[2]->y}});
                // The product is positive when both turn the same way; a triangle squashed to a
                // line has area 0 and fails as well.
                EXPECT_GT(a * area, 0) << c.what << (reversed ? " reversed" : "") << " triangle " << j;
                sum += a;
            }
            EXPECT_NEAR(sum, area, 1e-9) << c.what << (reversed ? " reversed" : "");
        }
}

// Whether a set of vertices welds only exact equals: each component's values equal or more than the
// tolerance apart, and all numbers.
TEST_F(ThreeDSWriterTest, ApartBeyondToleranceLooksAtEveryComponent) {
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    // The third value is far from the others in most rows, so the first two decide. The tolerance
    // is 1e-6: a gap of exactly that still counts as too close, 2e-6 does not. Infinities and NaN
    // are refused even when every value is the same.
    struct Case {
        const char* what;
        double a, b, c; // put in x, then in each other component
        bool apart;
    };
    const Case cases[] = {{"far apart", 0, 1, 50, true},
                          {"equal", 3.5, 3.5, 50, true},
                          {"zero and minus zero", 0, -0.0, 50, true},
                          {"twice the tolerance", 0, 2e-6, 50, true},
                          {"at the tolerance", 0, 1e-6, 50, false},
                          {"within it", 100, 100 + 3e-7, 50, false},
                          {"not a number", 0, nan, 50, false},
                          {"infinite", 0, inf, 50, false},
                          {"one value", 2, 2, 2, true},
                          {"one infinite value", inf, inf, inf, false},
                          {"no number at all", nan, nan, nan, false}};
    // Runs each case through the five components by pointer to member. The other components are
    // the same in all three vertices, so the one under test decides the answer.
    for (const Case& c : cases)
        for (double WeldedVertexRecord::*component :
             {&WeldedVertexRecord::x, &WeldedVertexRecord::y, &WeldedVertexRecord::z, &WeldedVertexRecord::u,
              &WeldedVertexRecord::v}) {
            std::vector<WeldedVertexRecord> vertices(3);
            vertices[0].*component = c.a;
            vertices[1].*component = c.b;
            vertices[2].*component = c.c;
            EXPECT_EQ(NamedObjectClass::ApartBeyondTolerance(vertices), c.apart) << c.what;
        }
}

// An object that welds exactly ends as one built through the sorted maps: the same vertices, and the
// triangles in the same order (equal ones in the order added), read in one pass or by place.
TEST_F(ThreeDSWriterTest, ExactWeldingEndsAsTheMapsDo) {
    // Two objects receive the same calls, one welding through the sorted maps and one exactly.
    // Both settings of the texture flag are tried, because it changes which corners count as the
    // same vertex.
    for (const bool textured : {false, true}) {
        SCOPED_TRACE(textured);
        _3dsModelClass model;
        MaterialRecord* red = model.AddMaterial(ColourNotSet, 0x0000FF, ColourNotSet, -1, -1, 5, "");
        MaterialRecord* green = model.AddMaterial(ColourNotSet, 0x00FF00, ColourNotSet, -1, -1, 5, "");
        NamedObjectClass* maps = model.AddObject(textured);
        NamedObjectClass* exact = model.AddObject(textured);
        // Few values, so that vertices and whole triangles repeat; minus zero among them.
        const double values[] = {-0.5, -0.0, 0, 0.25, 1};
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pick(0, 4);
        // Six corners: among 300 triangles many are equal.
        std::vector<WeldedVertexRecord> pool(6);
        for (WeldedVertexRecord& p : pool)
            for (double WeldedVertexRecord::*c : {&WeldedVertexRecord::x, &WeldedVertexRecord::y,
                                                  &WeldedVertexRecord::z, &WeldedVertexRecord::u})
                p.*c = values[pick(random)];
        // One corner twice, once at minus zero; one place with two texture coordinates.
        pool[0].x = 0;
        // Zero and minus zero compare equal but have different bits, so a lookup that worked on
        // the bits would make two vertices out of these.
        pool[1] = pool[0];
        pool[1].x = -0.0;
        pool[3] = pool[2];
        // One vertex in an untextured object, two in a textured one.
        pool[3].u = pool[2].u + 2;
        // The condition under which the two ways can agree: values closer than the tolerance would
        // weld in the maps but stay apart in the exact object.
        ASSERT_TRUE(NamedObjectClass::ApartBeyondTolerance(pool));
        // Chosen while the object is still empty, before its first vertex.
        exact->WeldExactly();
        // The objects own different records, so pointers cannot be compared. Each triangle becomes
        // a row of 16 numbers, the material's colour and five components for each corner. The
        // colour shows whether equal triangles kept their order, and as numbers zero and minus
        // zero match.
        const auto order = [](const NamedObjectClass& o) {
            std::vector<std::vector<double>> out;
            o.ForEachTriangle([&](const TriangleRecord& r) {
                std::vector<double> row{double(r.Material == nullptr ? 0 : r.Material->Diffuse)};
                for (const WeldedVertexRecord* v : r.Vertex)
                    row.insert(row.end(), {v->x, v->y, v->z, v->u, v->v});
                out.push_back(row);
            });
            return out;
        };
        std::uniform_int_distribution<size_t> corner(0, pool.size() - 1);
        for (int t = 0; t < 300; ++t) {
            // Row 0 holds the records of the map object, row 1 those of the exact one; a triangle
            // must use vertices of its own object.
            WeldedVertexRecord* v[2][3];
            for (int k = 0; k < 3; ++k) {
                const WeldedVertexRecord& p = pool[corner(random)];
                v[0][k] = maps->AddVertex(p.x, p.y, p.z, p.u, p.v);
                v[1][k] = exact->AddVertex(p.x, p.y, p.z, p.u, p.v);
            }
            MaterialRecord* m = t % 3 ? red : green;
            maps->AddTriangle(v[0][0], v[0][1], v[0][2], m);
            exact->AddTriangle(v[1][0], v[1][1], v[1][2], m);
            // Read halfway too: what is added after a reading is sorted in.
            if (t == 150) {
                // Reading may sort what has been added so far, so the triangles still to come must
                // be merged in correctly for the final comparison to hold.
                EXPECT_EQ(order(*exact), order(*maps));
            }
        }
        // And a polygon through the tessellator.
        std::vector<WeldedVertexRecord> square(4);
        // The corners in x and z are (0,0), (1,0), (1,1), (0,1), a unit square standing upright.
        for (int k = 0; k < 4; ++k)
            square[size_t(k)].x = k == 1 || k == 2, square[size_t(k)].z = k >= 2, square[size_t(k)].u = 0.25;
        maps->AddPolygon(square, red);
        exact->AddPolygon(square, red);
        EXPECT_EQ(exact->GetVertexCount(), maps->GetVertexCount());
        ASSERT_EQ(exact->GetTriangleCount(), maps->GetTriangleCount());
        EXPECT_EQ(order(*exact), order(*maps));
        // Read by place, as the file writer reads it.
        TriangleRecord a, b;
        // This goes through GetTriangle and GetVertex and not through the one-pass walk, so both
        // ways of reading are held to the same order.
        for (int32_t j = 1; j <= maps->GetTriangleCount(); ++j) {
            ASSERT_TRUE(maps->GetTriangle(j, a));
            ASSERT_TRUE(exact->GetTriangle(j, b));
            EXPECT_EQ(b.Material, a.Material) << j;
            EXPECT_EQ(b.Vertex[0]->x, a.Vertex[0]->x) << j;
        }
        for (int32_t i = 1; i <= maps->GetVertexCount(); ++i)
            EXPECT_EQ(exact->GetVertex(i)->z, maps->GetVertex(i)->z) << i;
    }
}

// An object welded exactly finds each of many vertices again, whatever the order, as its table of
// vertices grows: as many vertices as the maps weld, each the one first made.
TEST_F(ThreeDSWriterTest, ExactWeldingFindsEveryVertexOfMany) {
    for (const bool textured : {false, true}) {
        SCOPED_TRACE(textured);
        _3dsModelClass model;
        NamedObjectClass* maps = model.AddObject(textured);
        NamedObjectClass* exact = model.AddObject(textured);
        // Set before any vertex is added, as in the test above.
        exact->WeldExactly();
        // 40 x 30 places, half with a second pair of texture coordinates (one vertex more only when
        // textured), and minus zero where a coordinate is zero.
        std::vector<WeldedVertexRecord> corners;
        for (int i = 0; i < 40; ++i)
            for (int j = 0; j < 30; ++j) {
                WeldedVertexRecord v;
                // x and z alone make each of the 1200 places distinct, while y repeats, so many
                // vertices share a y value.
                v.x = i == 0 ? -0.0 : 0.5 * i, v.y = 0.25 * ((i * j) % 7), v.z = j == 0 ? -0.0 : 1.5 * j;
                v.u = 0.125 * i, v.v = 0.0625 * j;
                corners.push_back(v);
                // True for half of the places, so 600 corners are added to 1200, making 1800 in
                // all. Untextured, these extra corners weld back to the 1200.
                if ((i + j) % 2) {
                    v.u += 3;
                    corners.push_back(v);
                }
            }
        // Keeps the record returned for each corner. These pointers are compared after the table
        // has grown, so growing must not move the records.
        std::vector<WeldedVertexRecord*> first;
        for (const WeldedVertexRecord& c : corners) {
            first.push_back(exact->AddVertex(c.x, c.y, c.z, c.u, c.v));
            maps->AddVertex(c.x, c.y, c.z, c.u, c.v);
        }
        EXPECT_EQ(exact->GetVertexCount(), maps->GetVertexCount());
        EXPECT_EQ(exact->GetVertexCount(), textured ? int32_t(corners.size()) : 1200);
        std::mt19937 random(11);
        std::vector<size_t> order(corners.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        // Shuffled so that finding a vertex cannot depend on asking in the order of adding.
        std::shuffle(order.begin(), order.end(), random);
        for (size_t k : order) {
            const WeldedVertexRecord& c = corners[k];
            // At plus zero where first made at minus zero: the same vertex.
            WeldedVertexRecord* again = exact->AddVertex(c.x + 0.0, c.y, c.z + 0.0, c.u, c.v);
            EXPECT_EQ(again, first[k]) << k;
        }
        // The second pass must only have found vertices; the count would be higher if a lookup had
        // missed.
        EXPECT_EQ(exact->GetVertexCount(), maps->GetVertexCount());
    }
}
