/*
 * Exercises models read from short scene texts: bounds, moves, turns, normals, IDs, lamp masks,
 * names, cloning and the plug-in interface. The vertices lie in a store shared by the whole
 * program and are reached through MeshVertices(1), not through the model. Geometry calls change
 * that store in place, so inside a test each step starts from the positions the step before it
 * left. Lists count from 1, which is why a list with one entry has size 2.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ModelTestScenes.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Bitmap.h"

using namespace modeltest;

namespace {

// The extra lines come after the group's own lines, so they can add settings to group 1, which
// draws mesh 1.
std::unique_ptr<ThreeDeeStudioClass> Square(const std::string& extra = "") {
    return ReadModel(SquareMesh() + " group.size = 1\n group.polygonIndexOf[1] = 1\n" + extra);
}

} // namespace

TEST(ModelStore, BoundsOfVisibleGroupsOnly) {
    auto model = Square();
    model->ComputeBounds();
    EXPECT_TRUE(model->HasGeometry);
    EXPECT_EQ(model->Maximum.y, 1);
    EXPECT_EQ(model->Groups[1].Maximum[0], 1.0);

    // With its one group hidden no vertex is counted, so the bounds keep their inverted start
    // values, minimum above maximum. Code that uses them must look at HasGeometry first.
    auto hidden = Square(" group.invisible[1] = 1\n");
    hidden->ComputeBounds();
    EXPECT_FALSE(hidden->HasGeometry);
    EXPECT_FALSE(hidden->HasVisibleGroup());
    // A float cannot hold 2147483647 and rounds it to 2147483648. The group's own limits, checked
    // below, keep the exact number.
    EXPECT_EQ(hidden->Minimum.x, 2147483648.0f);
    EXPECT_EQ(hidden->Maximum.z, -2147483648.0f);
    EXPECT_EQ(hidden->Groups[1].Minimum[1], 2147483647.0);
    hidden->PlaceOriginAtBase();
    hidden->PlaceOriginAtCentre();
    EXPECT_EQ(MeshVertices(1)[3].Position.x, 1) << "a model without geometry is not moved";
}

TEST(ModelStore, GeometryServices) {
    auto model = Square();
    model->ComputeBounds();
    // Needs the bounds computed above. The unit square moves by half its size, so corner 1 goes
    // from 0 to -0.5, and the model's bounds follow without another ComputeBounds.
    model->PlaceOriginAtCentre();
    EXPECT_FLOAT_EQ(MeshVertices(1)[1].Position.x, -0.5f);
    EXPECT_FLOAT_EQ(model->Minimum.y, -0.5f);
    // Only the height changes here: y rises by 0.5 and x stays centred. Corner 3 is then at (0.5,
    // 1), which the scaling by 2 takes to (1, 2).
    model->PlaceOriginAtBase();
    EXPECT_FLOAT_EQ(MeshVertices(1)[1].Position.y, 0);
    model->ScaleGeometry(2);
    EXPECT_FLOAT_EQ(MeshVertices(1)[3].Position.x, 1);
    model->RotateAboutZ(M_PI / 2);
    EXPECT_NEAR(MeshVertices(1)[3].Position.x, -2, 1e-6); // (1, 2) turns to (-2, 1)
    EXPECT_NEAR(MeshVertices(1)[3].Position.y, 1, 1e-6);
    // The offset is subtracted, not added: z goes from 0 to -1, and corner 3 ends near (-3, 0,
    // -1).
    model->MoveGeometry({1, 1, 1, 0});
    EXPECT_NEAR(MeshVertices(1)[3].Position.z, -1, 1e-6);

    // Models of this group ignore turns and placing at the base. The lowest corner is at y -2 by
    // now, so a placement that acted would show as a change in y.
    model->ModelGroup = ModelGroupType::_ReplaceModel;
    const ZvPointType before = MeshVertices(1)[3].Position;
    model->RotateAboutX(1);
    model->RotateAboutY(1);
    model->RotateAboutZ(1);
    model->PlaceOriginAtBase();
    EXPECT_EQ(MeshVertices(1)[3].Position.x, before.x);
    EXPECT_EQ(MeshVertices(1)[3].Position.y, before.y);
    model->ScaleGeometry(3);
    EXPECT_FLOAT_EQ(MeshVertices(1)[3].Position.x, 3 * before.x) << "scaling does not look at the group";
}

TEST(ModelStore, QuarterTurnsAboutEachAxis) {
    // Vertex 1 sits at (1, 2, 3); each turn is by +90 degrees in the direction its own formula gives.
    struct Case {
        // A pointer to the member function lets one loop run all three turns. About x, (y, z)
        // becomes (-z, y); about z, (x, y) becomes (-y, x). About y, (x, z) becomes (-z, x), which
        // is the opposite sense to a right-handed turn.
        void (ThreeDeeStudioClass::*turn)(double);
        float x, y, z;
    } cases[] = {
        {&ThreeDeeStudioClass::RotateAboutX, 1, -3, 2},
        {&ThreeDeeStudioClass::RotateAboutY, -3, 2, 1},
        {&ThreeDeeStudioClass::RotateAboutZ, -2, 1, 3},
    };
    for (const auto& c : cases) {
        // Read afresh for each case, because a turn alters the stored vertices and the next case
        // would start from turned ones.
        auto model = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 1\n"
                               " polygonList.vertex[1][1] = <1,2,3,0,0,0,0,1,0>\n"
                               " group.size = 1\n group.polygonIndexOf[1] = 1\n");
        ASSERT_EQ(MeshVertices(1)[1].Position.z, 3);
        ((*model).*c.turn)(M_PI / 2);
        const ZvPointType& p = MeshVertices(1)[1].Position;
        EXPECT_NEAR(p.x, c.x, 1e-6) << c.x << c.y << c.z;
        EXPECT_NEAR(p.y, c.y, 1e-6) << c.x << c.y << c.z;
        EXPECT_NEAR(p.z, c.z, 1e-6) << c.x << c.y << c.z;
    }
}

TEST(ModelStore, CreaseVerticesStillAverageTheirFaces) {
    // A fold along the shared edge 1-3: triangle 2 is turned 90 degrees about it.
    auto model = ReadModel(" polygonList.size = 1\n polygonList.array.size[1] = 2\n"
                           " polygonList.vertex[1][1] = <0,0,0,1,0,0,0,0,-1>\n"
                           " polygonList.vertex[1][2] = <0,0,0,0,1,0,1,0,0>\n"
                           " group.size = 1\n group.polygonIndexOf[1] = 1\n group.smoothAngle[1] = 30\n");
    // The two face normals are (0, 1, 0) and (0, 0, -1), 90 degrees apart and so over the limit of
    // 30. The vertex is marked as not smooth, yet its normal is still their average, with y and z
    // both 0.7071 in size.
    model->ComputeNormals();
    const auto& v1 = MeshVertices(1)[1];
    EXPECT_FALSE(v1.Smooth);
    EXPECT_NEAR(std::fabs(v1.Normal.y), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(std::fabs(v1.Normal.z), std::sqrt(0.5), 1e-6);
    EXPECT_TRUE(MeshVertices(1)[3].Smooth) << "a vertex of one face is smooth";
    // The limit is inclusive: faces exactly 90 degrees apart count as smooth at a smooth angle of
    // 90.
    model->Groups[1].SmoothAngle = 90;
    model->ComputeNormals();
    EXPECT_TRUE(MeshVertices(1)[1].Smooth);
}

TEST(ModelStore, StoresOfTheOpenScene) {
    // The returned model is dropped at once, but its mesh stays in the shared store.
    Square();
    EXPECT_EQ(VertexStore.size(), 2u);
    ModelIDCounter = 5;
    // Moves the current meshes and the ID counter to the Previous variables and leaves a store
    // holding only the unused slot 0. Asking for the vertex count of a mesh that is not there
    // gives 0.
    BeginNewMeshStore();
    EXPECT_EQ(PreviousModelIDCounter, 5);
    EXPECT_EQ(PreviousVertexStore.size(), 2u);
    EXPECT_EQ(VertexStore.size(), 1u);
    EXPECT_EQ(MeshVertexCount(1), 0);
    ResetModelIDCounter();
    ThreeDeeStudioClass model(nullptr);
    model.AssignNewID();
    // A second call gives the same model a new number, so after the reset it ends with 2.
    model.AssignNewID();
    EXPECT_EQ(model.ID, 2);
}

TEST(ModelStore, LampMasks) {
    // Each head owns three bits, red lowest, then yellow, then green. The heads do not lie in
    // number order: head 0 has bits 0 to 2, head 2 bits 3 to 5, head 3 bits 6 to 8 and head 1 bits
    // 9 to 11. A steady state replaces its head's three bits, so 0x006 with red and yellow on
    // becomes 0x003. Head 4 does not exist and leaves the mask alone.
    struct SignalCase {
        uint16_t before;
        int head;
        SignalCommandType state;
        uint16_t after;
    } signals[] = {
        {0, 0, SignalCommandType::_scRedOn, 0x001},
        {0x006, 0, SignalCommandType::_scRedAndYellowOn, 0x003},
        {0, 1, SignalCommandType::_scGreenOn, 0x800},
        {0, 2, SignalCommandType::_scYellowOn, 0x010},
        {0, 3, SignalCommandType::_scGreenOn, 0x100},
        {0x1FF, 3, SignalCommandType::_scOff, 0x03F},
        {0x002, 0, SignalCommandType::_scYellowFlashing, 0x002},
        {0x001, 0, SignalCommandType::_scRedFlashing, 0x001},
        {0x001, 4, SignalCommandType::_scGreenOn, 0x001},
    };
    for (const auto& c : signals) {
        uint16_t mask = c.before;
        SetSignalLampBits(mask, c.head, c.state);
        EXPECT_EQ(mask, c.after) << "head " << c.head;
    }
    uint16_t mask = 0;
    // Car lights use the bits above the signal heads: 0x1000 left, 0x2000 right, 0x4000 brake.
    SetCarLightBits(mask, 0);
    EXPECT_EQ(mask, 0x1000);
    SetCarLightBits(mask, 2);
    EXPECT_EQ(mask, 0x3000) << "hazard after left keeps both";
    SetCarLightBits(mask, 4);
    // Right replaces left, so 0x1000 goes out, while the brake bit set just before stays: 0x2000 +
    // 0x4000.
    SetCarLightBits(mask, 1);
    EXPECT_EQ(mask, 0x6000);
    SetCarLightBits(mask, 3);
    EXPECT_EQ(mask, 0x4000) << "brake independent of indicators";
    SetCarLightBits(mask, 5);
    SetCarLightBits(mask, 9);
    EXPECT_EQ(mask, 0);
}

TEST(ModelStore, DisplayNames) {
    EXPECT_STREQ(ModelGroupName(ModelGroupType::_TrafficLightModel), "Traffic Lights");
    EXPECT_STREQ(ModelGroupPluralName(ModelGroupType::_ReplaceModel), "Replacement Models");
    EXPECT_STREQ(AmountTypeName(2, true), "Clockwise");
    EXPECT_STREQ(AmountTypeName(3, false), "Backward");
    EXPECT_STREQ(SpecialActionName(-5), "* STOP ACTION *");
    EXPECT_STREQ(SpecialActionName(0), "");
    // Codes 1 to 27 number a 3 x 3 x 3 grid in which x changes slowest, every 9 codes. Code 14 is
    // the middle in all directions, and 10 is the first code in the middle along x.
    EXPECT_EQ(PivotName(14, 0), "Centre");
    EXPECT_EQ(PivotName(1, 0), "Left Bottom Back");
    EXPECT_EQ(PivotName(27, 0), "Right Top Front");
    EXPECT_EQ(PivotName(1, 1), "") << "X names only codes in the middle along x";
    EXPECT_EQ(PivotName(10, 1), "Bottom Back");
    EXPECT_EQ(PivotName(28, 2), "Picker...");
    EXPECT_EQ(PivotName(28, 0), "");
}

TEST(ModelStore, CloneCopiesTheModelAndItsState) {
    // The action names its movement by ID 8, so the pointer to that movement has to be resolved
    // after reading and again after cloning.
    auto model = Square(" name = \"Gate\"\n ID = 3\n hierarchy.size = 1\n hierarchy.movement.size[1] = 1\n"
                        " hierarchy.movement.ID[1][1] = 8\n command.size = 1\n command.name[1] = \"Open\"\n"
                        " command.action.size[1] = 1\n command.action.movementID[1][1] = 8\n"
                        " keyCommand[79] = \"Open\"\n");
    model->Bitmap = std::make_unique<TBitmap>();
    model->Bitmap->SetSize(4, 2);
    model->DisplayList = 12;
    auto copy = model->Clone(nullptr, false, nullptr);
    auto* m = ZvAs<ThreeDeeStudioClass>(copy.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Name, "Gate");
    EXPECT_EQ(m->ID, 3);
    EXPECT_EQ(m->DisplayList, 12) << "a clone shares the display list";
    EXPECT_EQ(m->Bitmap->Width(), 4);
    EXPECT_NE(m->Bitmap.get(), model->Bitmap.get());
    EXPECT_EQ(m->Groups.size(), 2u);
    // Key commands are written under the character code, 79 for O, but stored by letter, here at
    // index 14.
    EXPECT_EQ(m->KeyCommands['O' - 'A'], "Open");
    // A pointer copied as it stands would lead into the source model's hierarchy and dangle once
    // that model is gone.
    EXPECT_EQ(m->Commands[1].Actions[1].Movement, &m->Hierarchy[1].Movements[1]) << "linked to its own copy";
}

TEST(ModelStore, ModelInterfaceForPlugIns) {
    auto model = Square(" name = \"Signal\"\n group.signalType[1] = \"_MainRedModel\"\n");
    IZvModel* m = nullptr;
    ASSERT_EQ(model->QueryInterface(IZvModel::IID, reinterpret_cast<void**>(&m)), 0);
    // The void pointer must hold the address of the IZvModel part itself, because the caller uses
    // it without a further cast.
    ASSERT_EQ(m, static_cast<IZvModel*>(model.get()));
    std::string name;
    m->GetName(name);
    EXPECT_EQ(name, "Signal");
    EXPECT_EQ(m->GetGroupCount(), 1);
    EXPECT_EQ(m->GetGroupSignalType(1), SignalModels::_MainRedModel);
    m->SetGroupCarLightType(1, CarLightModels::_BrakeLightModel);
    EXPECT_EQ(model->Groups[1].CarLightType, CarLightModels::_BrakeLightModel);
    EXPECT_THROW(m->GetGroupName(2, name), ERangeError);
    m->SetSignalLight(2, SignalCommandType::_scGreenOn);
    m->SetCarLight(4);
    // Both setters share one mask: green of head 2 is 0x0020 and the brake is 0x4000.
    EXPECT_EQ(model->LampMask, 0x4020);
    m->ClearLamps();
    EXPECT_EQ(model->LampMask, 0);
    m->ScaleGeometry(2);
    EXPECT_EQ(MeshVertices(1)[3].Position.x, 2);
    IZvDBObject* base = nullptr;
    EXPECT_EQ(model->QueryInterface(IZvDBObject::IID, reinterpret_cast<void**>(&base)), 0);
}
