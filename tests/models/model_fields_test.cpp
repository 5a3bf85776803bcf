/*
 * Feeds small model texts to ReadModel and checks the resulting ThreeDeeStudioClass object, the
 * mesh stores beside it, or the exception raised. Mesh data sits in global stores that groups
 * refer to by mesh number, so several checks look at both the model and the stores. Numbering
 * starts at 1 throughout and slot 0 is a filler, which is why container sizes come out one higher
 * than the number of items. The ID counter, the resource-reading flag and the stores outlive a
 * single read. ReadModel's third argument, when true, lets a read build on what earlier ones left,
 * so the order of calls matters in the tests that pass it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "ModelTestScenes.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/ZvAssert.h"

using namespace modeltest;

// One text covers the main key shapes: plain values, one index, two or three indices, and nested
// hierarchy movements. Numeric flags such as 1 become booleans, and minimum[1] and maximum[3] land
// in x and z.
TEST(ModelFields, ReadsAModelWithItsMeshes) {
    auto model =
        ReadModel(" name = \"Box\"\n ID = 4\n drawBothSidesOfPolygon = 1\n" + SquareMesh() +
                  " group.size = 1\n group.name[1] = \"Front\"\n group.polygonIndexOf[1] = 1\n"
                  " group.colour[1] = 255\n group.transparent[1] = 1\n group.transparentness[1] = 40\n"
                  " group.blackIsTranparent[1] = 1\n group.minimum[1][2] = -1.5\n"
                  " hierarchy.size = 2\n hierarchy.name[1] = \"Root\"\n hierarchy.child.size[1] = 1\n"
                  " hierarchy.child[1][1] = 2\n hierarchy.name[2] = \"Door\"\n hierarchy.parent[2] = 1\n"
                  " hierarchy.movement.size[2] = 1\n hierarchy.movement.ID[2][1] = 3\n"
                  " hierarchy.movement.axisVector[2][1][2] = 5\n"
                  " minimum[1] = -2\n maximum[3] = 7\n");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Name, "Box");
    EXPECT_EQ(model->ID, 4);
    // The counter follows the ID that was read, so a later model can be numbered above it.
    EXPECT_EQ(ModelIDCounter, 4);
    EXPECT_TRUE(model->DrawBothSides);
    EXPECT_TRUE(model->NeedsCompile);
    EXPECT_EQ(model->PolygonCount, 2);
    EXPECT_EQ(model->Minimum.x, -2);
    EXPECT_EQ(model->Maximum.z, 7);
    const auto& g = model->Groups.at(1);
    EXPECT_EQ(g.Name, "Front");
    EXPECT_TRUE(g.Transparent);
    EXPECT_TRUE(g.BlackIsTransparent);
    EXPECT_EQ(g.Transparentness, 40);
    EXPECT_EQ(g.Minimum[1], -1.5);
    // A wrong count ends the test here, before the checks below index into the mesh.
    ASSERT_EQ(MeshVertexCount(1), 4);
    ASSERT_EQ(MeshPolygonCount(1), 2);
    EXPECT_EQ(MeshVertices(1)[3].Position.x, 1);
    // FaceIndex lists the triangles that use a vertex. The leading 0 is the filler slot, so vertex
    // 1 belongs to triangles 1 and 2.
    EXPECT_EQ(MeshVertices(1)[1].FaceIndex, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(MeshPolygons(1)[2].VertexIndex[2], 4);
    EXPECT_EQ(MeshPolygons(1)[2].TextureCoordinate[1][0], 1.0);
    ZvPointType a, b, c;
    // Resolves a triangle's corner indices into positions. The third corner of triangle 2 is
    // vertex 4, as checked above, so c is that vertex's position.
    GetMeshTriangle(1, 2, a, b, c);
    EXPECT_EQ(c.y, 1);
    // The movement's axis is normalised when the block ends.
    EXPECT_FLOAT_EQ(model->Hierarchy.at(2).Movements.at(1).UnitAxis.y, 1);
}

// Vertex records vary in length: ten values, a face count, then that many triangle numbers. The
// reader has to walk the counts to know how long the payload must be. Here the records take 12 and
// 13 floats, 25 in all.
TEST(ModelFields, VertexPayloadLengthFollowsTheFaceCounts) {
    // Two vertices with face counts 1 and 2: 4 x (22 + 3) = 100 bytes.
    const std::vector<float> verts = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1,
                                      0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 1, 1};
    // Both vertices' faces name triangle 1, which the mesh does not have yet: give it one.
    const std::string tris = " polygonList.size = 1\n polygonList.array.size[1] = 1\n" +
                             Binary("polygonList", Singles({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 2}));
    const std::string head = " vertexList.size = 1\n vertexList.array.size[1] = 2\n";
    ASSERT_EQ(Singles(verts).size(), 100u);
    EXPECT_NO_THROW(ReadModel(head + Binary("vertexList", Singles(verts)) + tris));
    // The length must match exactly: 96 bytes is one float short, and the next case at 104 bytes
    // is one float too long. Both are refused.
    EXPECT_THROW(ReadModel(head + Binary("vertexList", Singles(verts).substr(0, 96)) + tris), EImportError);
    EXPECT_THROW(ReadModel(head + Binary("vertexList", Singles(verts) + Singles({0})) + tris), EImportError);
}

// Malformed content must surface as EImportError, whether the fault lies in a declared size, a
// binary payload or a reference between parts of the model.
TEST(ModelFields, BadModelsAreImportErrors) {
    const std::string grp = " group.size = 1\n group.polygonIndexOf[1] = 1\n";
    // v1 and p1 declare one mesh holding a single vertex or triangle. Cases append the payload
    // themselves, so the declared size and the data can be made to disagree.
    const std::string v1 = " vertexList.size = 1\n vertexList.array.size[1] = 1\n";
    const std::string p1 = " polygonList.size = 1\n polygonList.array.size[1] = 1\n";
    // The face count and the list are separate arguments so a record can lie about its length:
    // vertex(1e9f, {}) claims a billion faces and supplies none.
    const auto vertex = [](float faces, std::vector<float> list) {
        std::vector<float> v = {0, 0, 0, 0, 0, 0, 0, 1, 0, 1, faces};
        v.insert(v.end(), list.begin(), list.end());
        return Singles(v);
    };
    // A triangle whose three corners are all vertex 1, the one vertex v1 declares. It is a valid
    // partner, so a case using it fails for its own reason.
    const std::string tri111 = Binary("polygonList", Singles({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1}));
    struct Case {
        const char* what;
        std::string body;
    };
    // Several cases are well formed in each block and wrong only together. With vertex(1, {2}) the
    // vertex names triangle 2 while tri111 supplies one triangle. In the corner case, a triangle
    // names vertex 2 of a one-vertex mesh. In the cycle, nodes 1 and 2 are each other's child.
    const std::vector<Case> cases = {
        {"negative store size", " vertexList.size = -1\n"},
        {"store size over the cap", " polygonList.size = 100001\n"},
        {"mesh size over the cap", v1 + " vertexList.array.size[1] = 1000001\n"},
        {"face count beyond the payload", v1 + Binary("vertexList", vertex(1e9f, {}))},
        {"face count not a number", v1 + Binary("vertexList", vertex(NAN, {}))},
        {"negative face count", v1 + Binary("vertexList", vertex(-1, {}))},
        {"polygon payload of the wrong length", p1 + Binary("polygonList", Singles({0, 0, 1}))},
        {"corner beyond the vertex count",
         v1 + Binary("vertexList", vertex(1, {1})) + p1 +
             Binary("polygonList", Singles({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 1})) + grp},
        {"corner index 0", v1 + Binary("vertexList", vertex(1, {1})) + p1 +
                               Binary("polygonList", Singles({0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1}))},
        {"face beyond the triangle count", v1 + Binary("vertexList", vertex(1, {2})) + p1 + tri111},
        {"corner index by key",
         v1 + Binary("vertexList", vertex(1, {1})) + p1 + tri111 + " polygonList.vertexIndex[1][1][2] = 9\n"},
        {"group mesh far beyond the stores", " group.size = 1\n group.polygonIndexOf[1] = 2000000000\n"},
        {"group size over the cap", " group.size = 100001\n"},
        {"negative list size", " command.size = -5\n"},
        {"hierarchy cycle", " hierarchy.size = 2\n hierarchy.child.size[1] = 1\n hierarchy.child[1][1] = 2\n"
                            " hierarchy.child.size[2] = 1\n hierarchy.child[2][1] = 1\n"},
        {"child named twice",
         " hierarchy.size = 2\n hierarchy.child.size[1] = 2\n hierarchy.child[1][1] = 2\n"
         " hierarchy.child[1][2] = 2\n"},
        {"child beyond the nodes",
         " hierarchy.size = 1\n hierarchy.child.size[1] = 1\n hierarchy.child[1][1] = 5\n"},
        {"group on a missing node", " group.size = 1\n group.hierarchyIndex[1] = 3\n"},
        {"legacy polygon beyond the list", " polygon.size = 1\n group.size = 1\n group.index[1] = <1,2>\n"},
        {"binary of the wrong kind", " vertexList = 5\n"},
    };
    // Catching by hand lets a failure name its case and show the message of an unexpected
    // exception. ADD_FAILURE does not stop the loop, so the remaining cases still run.
    for (const auto& c : cases) {
        try {
            ReadModel(c.body);
            ADD_FAILURE() << c.what << ": read without error";
        } catch (const EImportError&) {
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }
    }
}

// An index outside its array, a missing index, or a vertex with two coordinates raises ERangeError
// rather than EImportError. Key commands accept 65 to 90, so 64 and 91 probe one step past either
// end.
TEST(ModelFields, IndicesOutsideTheirArraysAreRangeErrors) {
    const std::vector<std::string> bodies = {
        " group.size = 1\n group.name[2] = \"x\"\n",
        " group.name = \"no index\"\n",
        " keyCommand[91] = \"Open\"\n",
        " keyCommand[64] = \"Open\"\n",
        " minimum[5] = 1\n",
        " vertexList.size = 1\n vertexList.vertex[2][1] = <1,2,3>\n",
        " vertexList.size = 1\n vertexList.array.size[1] = 1\n vertexList.vertex[1][1] = <1,2>\n",
        " command.size = 1\n command.action.size[1] = 1\n command.action.IDs[1][1][1] = 3\n",
        " hierarchy.size = 1\n hierarchy.movement.size[1] = 1\n hierarchy.movement.action[1][1] = 256\n",
    };
    for (const auto& body : bodies)
        EXPECT_THROW(ReadModel(body), ERangeError) << body;
}

// From version 2.00.43 the group is stored as a name, before that as a number. An unknown name or
// a number past the known ones, such as 13, falls back to _GeneralModel instead of failing.
TEST(ModelFields, ModelGroupByVersion) {
    struct Case {
        const char* version;
        const char* value;
        ModelGroupType expected;
    } cases[] = {
        {"2.00.43", "\"_AllModel\"", ModelGroupType::_GeneralModel},
        {"2.00.43", "\"_TrafficLightModel\"", ModelGroupType::_TrafficLightModel},
        {"2.00.43", "\"Nonsense\"", ModelGroupType::_GeneralModel},
        {"2.00.42", "1", ModelGroupType::_VehicleModel},
        {"2.00.42", "12", ModelGroupType::_ReplaceModel},
        {"2.00.42", "13", ModelGroupType::_GeneralModel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadModel(std::string(" modelGroup = ") + c.value + "\n", c.version)->ModelGroup,
                  c.expected)
            << c.version << " " << c.value;
    // The fallback covers unknown names, not the wrong kind of value: a number in a file of the
    // newer version is an error.
    EXPECT_THROW(ReadModel(" modelGroup = 1\n", "2.00.43"), EImportError) << "a new file names the group";
}

TEST(ModelFields, LampRolesAndKeyCommands) {
    auto model =
        ReadModel(" group.size = 3\n group.signalType[1] = \"_ThruGreenModel\"\n"
                  " group.signalType[2] = \"_NoSuchLamp\"\n group.carLightType[3] = \"_BrakeLightModel\"\n"
                  " keyCommand[65] = \"Open\"\n keyCommand[90] = \"Close\"\n");
    EXPECT_EQ(model->Groups[1].SignalType, SignalModels::_MainGreenModel);
    // An unrecognised lamp name does not stop the read; it leaves the raw value 255.
    EXPECT_EQ(static_cast<int>(model->Groups[2].SignalType), 255);
    EXPECT_EQ(model->Groups[3].CarLightType, CarLightModels::_BrakeLightModel);
    // Key codes are stored from zero by subtracting 65: 65 goes to slot 0 and 90 to slot 25.
    EXPECT_EQ(model->KeyCommands[0], "Open");
    EXPECT_EQ(model->KeyCommands[25], "Close");
}

// Lamp names are compared without regard to case, the older "_Thru" names as the "_Main" ones they became.
TEST(ModelFields, LampNamesInAnyCaseAndTheirOlderNames) {
    // The last row guards against folding too much: _StraightMagic is a lamp of its own and must
    // not turn into _MainMagic.
    const std::pair<const char*, SignalModels> cases[] = {
        {"_ThruRedModel", SignalModels::_MainRedModel},     {"_THRUREDMODEL", SignalModels::_MainRedModel},
        {"_ThruYellowModel", SignalModels::_MainYellowModel}, {"_thruyellowmodel", SignalModels::_MainYellowModel},
        {"_ThruGreenModel", SignalModels::_MainGreenModel}, {"_thruGreenModel", SignalModels::_MainGreenModel},
        {"_ThruMagic", SignalModels::_MainMagic},           {"_thrumagic", SignalModels::_MainMagic},
        {"_THRUMAGIC", SignalModels::_MainMagic},           {"_mainmagic", SignalModels::_MainMagic},
        {"_leftgreenmodel", SignalModels::_LeftGreenModel}, {"_StraightMagic", SignalModels::_StraightMagic},
    };
    for (const auto& [name, lamp] : cases)
        EXPECT_EQ(ReadModel(std::string(" group.size = 1\n group.signalType[1] = \"") + name + "\"\n")
                      ->Groups[1]
                      .SignalType,
                  lamp)
            << name;
}

// Version 1.03.00 is the boundary. Below it the hierarchy and commands in the text are dropped,
// and a single node called "Model" with parent 0 takes their place. The same body is read on both
// sides to show the difference.
TEST(ModelFields, OldFilesGetOneRootNodeAndNoCommands) {
    const std::string body = " hierarchy.size = 2\n hierarchy.name[1] = \"A\"\n command.size = 1\n"
                             " command.name[1] = \"Go\"\n";
    auto old = ReadModel(body, "1.02.99");
    // Slot 0 plus the one root node, although the text declares two nodes.
    ASSERT_EQ(old->Hierarchy.size(), 2u);
    EXPECT_EQ(old->Hierarchy[1].Name, "Model");
    EXPECT_EQ(old->Hierarchy[1].Parent, 0);
    EXPECT_TRUE(old->Commands.empty());
    auto current = ReadModel(body, "1.03.00");
    EXPECT_EQ(current->Hierarchy.size(), 3u);
    EXPECT_EQ(current->Commands.at(1).Name, "Go");
}

// These reads form a chain, each starting from the counter the previous one left: 7 is set, 3 does
// not lower it, 9 raises it, and the resource model takes the next number.
TEST(ModelFields, ModelIDCounter) {
    ReadModel(" ID = 7\n");
    ReadModel(" ID = 3\n", "2.01.00", true);
    EXPECT_EQ(ModelIDCounter, 7);
    // With no ID key, openglList supplies the model's ID and moves the counter in the same way.
    auto older = ReadModel(" openglList = 9\n", "2.01.00", true);
    EXPECT_EQ(older->ID, 9);
    EXPECT_EQ(ModelIDCounter, 9);
    // While this flag is set, the ID in the text is ignored and counter + 1 is used, so 2 becomes
    // 10. The flag is global and has to be cleared again before other tests read models.
    ReadingResourceModel = true;
    auto resource = ReadModel(" ID = 2\n", "2.01.00", true);
    ReadingResourceModel = false;
    EXPECT_EQ(resource->ID, 10);
    EXPECT_EQ(ModelIDCounter, 10);
}

// Loose polygons listed by a group are gathered into a new mesh for that group. Both index and
// polygonIndex are accepted as the list's key.
TEST(ModelFields, LegacyPolygonsBecomeOneMeshPerGroup) {
    auto model =
        ReadModel(" polygon.size = 3\n"
                  " polygon.vertex[1] = <0,0,0,1,0,0,1,1,0>\n polygon.normal[1] = <0,0,1>\n"
                  " polygon.colour[1] = 255\n polygon.shininess[1] = 30\n polygon.textureScale[1] = 2\n"
                  " polygon.vertex[2] = <0,0,0,1,1,0,0,1,0>\n"
                  " polygon.vertex[3] = <5,5,5,6,5,5,6,6,5>\n polygon.colour[3] = 65280\n"
                  " group.size = 2\n group.index[1] = <1,2>\n group.polygonIndex[2] = <3>\n");
    ASSERT_EQ(PolygonStore.size(), 3u) << "two meshes appended";
    EXPECT_EQ(model->PolygonCount, 3);
    EXPECT_EQ(model->Groups[1].PolygonIndexOf, 1);
    EXPECT_EQ(model->Groups[2].PolygonIndexOf, 2);
    // Two triangles have six corners, but (0,0,0) and (1,1,0) occur in both, leaving four
    // vertices. The first corner of polygon 2 therefore points back to vertex 1.
    EXPECT_EQ(MeshVertexCount(1), 4) << "shared corners welded";
    EXPECT_EQ(MeshVertexCount(2), 3);
    EXPECT_EQ(MeshPolygons(1)[2].VertexIndex[0], 1);
    EXPECT_EQ(MeshPolygons(1)[1].Normal.z, 1);
    // Colour, shininess and texture scale move from the polygons to their group. In group 1 they
    // come from polygon 1, since polygon 2 sets none.
    EXPECT_EQ(model->Groups[1].Colour, 255);
    EXPECT_EQ(model->Groups[1].Shininess, 30);
    EXPECT_EQ(model->Groups[1].TextureScaleY, 2);
    EXPECT_EQ(model->Groups[2].Colour, 65280);
    for (int g = 1; g <= 2; ++g) {
        EXPECT_TRUE(model->Groups[g].Smooth);
        EXPECT_EQ(model->Groups[g].SmoothAngle, 35);
    }
    // The temporary list must be empty after conversion, or its polygons could leak into the next
    // model read.
    EXPECT_TRUE(LegacyPolygons.empty());
}

// Positions given on polygons build the vertex list, with no vertexList in the text. Triangle 1
// makes vertices 1 to 3. Triangle 2 adds 4 for the corner at z = 0.00001, reuses 3 for (1,1,0),
// and adds 5.
TEST(ModelFields, PolygonCornersByKeyAreWelded) {
    auto model = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 2\n"
                           " polygonList.vertex[1][1] = <0,0,0,1,0,0,1,1,0>\n"
                           " polygonList.vertex[1][2] = <0,0,0.00001,1,1,0,0,1,0>\n"
                           " group.size = 1\n group.polygonIndexOf[1] = 1\n");
    EXPECT_EQ(MeshVertexCount(1), 5) << "1e-5 apart in one axis stays two vertices";
    EXPECT_EQ(MeshPolygons(1)[2].VertexIndex[1], 3);
    // The shared vertex 3 records both triangles, so welding also keeps the face lists up to date.
    EXPECT_EQ(MeshVertices(3 - 2)[3].FaceIndex, (std::vector<int32_t>{0, 1, 2}));
}

TEST(ModelFields, ResourceModelsAppendTheirMeshes) {
    ResetMeshStores();
    // Two meshes already in each store mean the resource model's own mesh must become number 3.
    SizeVertexStore(2);
    SizePolygonStore(2);
    ReadingResourceModel = true;
    // The numbers 99 and 42 match no real mesh on purpose. The sizes apply to the mesh just added,
    // and the group is redirected to it.
    const std::string body = " vertexList.add = 1\n vertexList.array.size[99] = 1\n" +
                             Binary("vertexList", Singles({0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1, 1})) +
                             " polygonList.add = 1\n polygonList.array.size[99] = 1\n" +
                             Binary("polygonList", Singles({0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1})) +
                             " group.size = 1\n group.polygonIndexOf[1] = 42\n";
    std::unique_ptr<ThreeDeeStudioClass> model;
    // The EXPECT form carries on after a failure, so the flag below is still cleared. The null
    // check waits until after that for the same reason.
    EXPECT_NO_THROW(model = ReadModel(body, "2.01.00", true));
    // Setting a store's size is refused while reading a resource, since it would disturb meshes
    // already there. The last check shows the reverse: add is refused outside resource reading.
    EXPECT_THROW(ReadModel(" vertexList.size = 1\n", "2.01.00", true), EAssertionFailed);
    ReadingResourceModel = false;
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Groups[1].PolygonIndexOf, 3) << "the model's first mesh, not the file's number";
    EXPECT_EQ(MeshVertexCount(3), 1);
    EXPECT_THROW(ReadModel(" vertexList.add = 1\n"), EAssertionFailed);
}

// The vertex store holds three meshes and the polygon store none. A converted mesh needs the same
// number in both, so it takes the longer store's length plus one, 4, and both stores grow to five
// slots counting slot 0.
TEST(ModelFields, LegacyMeshesFollowTheLongerStore) {
    auto model =
        ReadModel(" vertexList.size = 3\n vertexList.array.size[1] = 1\n vertexList.vertex[1][1] = <7,7,7>\n"
                  " polygon.size = 1\n polygon.vertex[1] = <0,0,0,1,0,0,1,1,0>\n group.size = 1\n "
                  "group.index[1] = <1>\n");
    EXPECT_EQ(model->Groups[1].PolygonIndexOf, 4);
    EXPECT_EQ(VertexStore.size(), 5u);
    EXPECT_EQ(PolygonStore.size(), 5u);
    EXPECT_EQ(MeshVertices(1)[1].Position.x, 7) << "an earlier mesh keeps its vertices";
    EXPECT_EQ(MeshVertexCount(4), 3);
}
