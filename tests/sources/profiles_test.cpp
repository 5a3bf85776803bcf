/*
 * Checks how a traffic profile, a weighted mix of vehicle models, is read, resolved and drawn
 * from. Options arrive with model numbers; AfterLoad turns these into pointers, ChooseVehicle
 * picks an option by a given draw and CreateVehicle builds a car from a random one. The fixture
 * makes its project current and keeps place 0 of the model list empty, as model numbers start at
 * 1. Loading also depends on the global file version, which the fixture puts back after each test.
 * The ProfileKeys tests read a project from scene text instead and do not use the fixture.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectClass.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/TrafficProfileClass.h"
#include "tests/project/SceneText.h"

namespace {

struct ProfileFixture : ::testing::Test {
    ProjectClass project{nullptr};
    // The null entry fills place 0, so the first model a test adds gets number 1. Number 0 stays
    // free to mean no trailer.
    void SetUp() override {
        CurrentProject = &project;
        if (project.modelList.empty()) project.modelList.push_back(nullptr);
    }
    // Both globals outlive the fixture: the project pointer would dangle, and an old file version
    // left behind would change how later tests load their models.
    void TearDown() override {
        CurrentProject = nullptr;
        ImportFileVersion = "2.00.43";
    }
    // A model at the next place of the project's model list, with named values.
    ThreeDeeStudioClass* Model(std::initializer_list<std::pair<const char*, const char*>> values = {}) {
        auto* m = new ThreeDeeStudioClass(&project);
        for (const auto& [name, value] : values)
            m->SetPlugInData(1, name, value);
        // A model's number is its index here, so the newest one is always size() - 1.
        project.modelList.push_back(m);
        return m;
    }
    TrafficProfileClass* Profile() {
        auto* p = new TrafficProfileClass(&project);
        project.trafficProfiles->Add(p);
        return p;
    }
};

using ProfileDraws = ProfileFixture;

// The weights 0, 3 and 1 give running sums 0, 3 and 4, and the draw takes the first option whose
// sum is above it. Draws 0 to 2 fall on the second option and 3 on the third. Weight 0 is never
// hit, not even by draw 0, and a draw equal to the total finds no option.
TEST_F(ProfileDraws, TheDrawFallsOnTheOptionWhoseWeightItIsUnder) {
    TrafficProfileClass* p = Profile();
    ThreeDeeStudioClass *never = Model(), *first = Model(), *second = Model();
    p->AddOption(never, nullptr, 0);
    p->AddOption(first, nullptr, 3);
    p->AddOption(second, nullptr, 1);
    EXPECT_EQ(p->GetTotalWeight(), 4);
    const ThreeDeeStudioClass* expected[] = {first, first, first, second};
    for (int32_t r = 0; r < 4; ++r)
        EXPECT_EQ(p->ChooseVehicle(r).model, expected[r]) << r;
    EXPECT_EQ(p->ChooseVehicle(4).option, nullptr);
}

// A trailer needs a pivot on the cab and a wheel base of its own that is not too small. If either
// fails, the trailer alone is dropped and the cab still drives. Missing values read as 0 or false.
TEST_F(ProfileDraws, NamedValuesGiveTheGeometryAndABadTrailerIsDropped) {
    ThreeDeeStudioClass* cab = Model({{"wheelBase", "3.5"}, {"motorcycle", "1"}, {"pivot", "-1.25"}});
    ThreeDeeStudioClass* plain = Model();
    struct Case {
        const char* what;
        ThreeDeeStudioClass* model;
        ThreeDeeStudioClass* trailer;
        bool keepsTrailer;
        float wheelBase;
        bool motorcycle;
    } cases[] = {
        {"trailer", cab, Model({{"wheelBase", "6"}}), true, 3.5f, true},
        {"trailer too short", cab, Model({{"wheelBase", "0.005"}}), false, 3.5f, true},
        {"trailer without wheel base", cab, Model(), false, 3.5f, true},
        {"cab without pivot", plain, Model({{"wheelBase", "6"}}), false, 0, false},
        {"no trailer", plain, nullptr, false, 0, false},
    };
    for (const Case& c : cases) {
        TrafficProfileClass* p = Profile();
        p->AddOption(c.model, c.trailer, 1);
        // With a single option of weight 1, draw 0 is the only valid one, so each case tests its
        // own model.
        const VehicleChoiceType v = p->ChooseVehicle(0);
        EXPECT_EQ(v.model, c.model) << c.what;
        EXPECT_EQ(v.trailer, c.keepsTrailer ? c.trailer : nullptr) << c.what;
        EXPECT_FLOAT_EQ(v.wheelBase, c.wheelBase) << c.what;
        EXPECT_EQ(v.motorcycle, c.motorcycle) << c.what;
        // The two trailer values have different sources: the wheel base of 6 is the trailer's, the
        // pivot of -1.25 is the cab's.
        if (c.keepsTrailer) {
            EXPECT_FLOAT_EQ(v.trailerWheelBase, 6);
            EXPECT_FLOAT_EQ(v.trailerPivot, -1.25f);
        }
    }
}

// CreateVehicle returns a car even when nothing can be drawn, for an empty mix as for one whose
// weights are all 0. Callers have to look at its Model before using it.
TEST_F(ProfileDraws, AVehicleOfAnEmptyMixHasNoModel) {
    TrafficProfileClass* p = Profile();
    EXPECT_EQ(p->CreateVehicle()->Model, nullptr);
    p->AddOption(Model(), nullptr, 0);
    EXPECT_EQ(p->CreateVehicle()->Model, nullptr);
    ThreeDeeStudioClass* cab = Model({{"wheelBase", "2.5"}, {"motorcycle", "true"}, {"pivot", "-1"}});
    ThreeDeeStudioClass* trailer = Model({{"wheelBase", "4"}});
    // The other option still has weight 0, so the total is 2 and both possible draws fall on this
    // cab; no seed is needed.
    p->AddOption(cab, trailer, 2);
    std::unique_ptr<CarInstanceClass> car = p->CreateVehicle();
    EXPECT_EQ(car->Model, cab);
    EXPECT_FLOAT_EQ(car->WheelBase, 2.5f);
    EXPECT_TRUE(car->Motorcycle);
    EXPECT_EQ(car->TrailerModel, trailer);
    EXPECT_FLOAT_EQ(car->TrailerWheelBase, 4);
    EXPECT_FLOAT_EQ(car->TrailerPivot, -1);
}

using ProfileNames = ProfileFixture;

// Names are compared as they stand now: renaming the first profile frees number 1, and the next
// profile takes it rather than 3.
TEST_F(ProfileNames, ANewProfileTakesTheFirstFreeNumber) {
    Profile();
    EXPECT_EQ(Profile()->name, "Traffic Profile 2");
    project.trafficProfiles->Items(1)->name = "Rush";
    EXPECT_EQ(Profile()->name, "Traffic Profile 1");
}

using ProfileLoading = ProfileFixture;

// Files before 2.00.43 have the roles worked out from use: a model with a trailer becomes a cab
// and its partner a trailer, while one without becomes a vehicle unless it is a cab already. From
// 2.00.43 on the groups in the file are kept.
TEST_F(ProfileLoading, OldFilesGiveTheModelsTheirVehicleRoles) {
    struct Case {
        const char* version;
        bool withTrailer;
        ModelGroupType before, model, trailer;
    } cases[] = {
        {"2.00.42", false, ModelGroupType::_BuildingModel, ModelGroupType::_VehicleModel,
         ModelGroupType::_GeneralModel},
        {"2.00.42", false, ModelGroupType::_CabModel, ModelGroupType::_CabModel,
         ModelGroupType::_GeneralModel},
        {"2.00.42", true, ModelGroupType::_BuildingModel, ModelGroupType::_CabModel,
         ModelGroupType::_TrailerModel},
        {"2.00.43", true, ModelGroupType::_BuildingModel, ModelGroupType::_BuildingModel,
         ModelGroupType::_GeneralModel},
    };
    for (const Case& c : cases) {
        ThreeDeeStudioClass* model = Model();
        ThreeDeeStudioClass* trailer = Model();
        model->ModelGroup = c.before;
        trailer->ModelGroup = ModelGroupType::_GeneralModel;
        TrafficProfileClass* p = Profile();
        TrafficProfileOptionClass* o = p->AddOption(nullptr, nullptr, 1);
        // The two models just added are the last in the list. In the first case it has three
        // places, so the model is 1 and its trailer would be 2.
        o->modelNumber = int32_t(project.modelList.size()) - 2;
        o->trailerNumber = c.withTrailer ? int32_t(project.modelList.size()) - 1 : 0;
        // The version must be set before AfterLoad, which decides by it whether to assign roles.
        ImportFileVersion = c.version;
        p->AfterLoad();
        EXPECT_EQ(o->model, model);
        EXPECT_EQ(o->trailer, c.withTrailer ? trailer : nullptr);
        EXPECT_EQ(model->ModelGroup, c.model) << c.version << " " << c.withTrailer;
        EXPECT_EQ(trailer->ModelGroup, c.trailer) << c.version << " " << c.withTrailer;
    }
}

TEST_F(ProfileLoading, AModelNumberBeyondTheModelsOrAtAnEmptyPlaceFailsTheLoad) {
    Model();
    project.modelList.push_back(nullptr); // a sized list whose place 2 the file never filled
    TrafficProfileOptionClass* o = Profile()->AddOption(nullptr, nullptr, 1);
    // The list has places 0 to 2 and only place 1 holds a model. Number 3 is past the end and 2 is
    // empty, for model and trailer alike; 0 fails as a model, though as a trailer it just means
    // none.
    for (auto [model, trailer] : {std::pair{3, 0}, {0, 0}, {1, 3}, {2, 0}, {1, 2}}) {
        o->modelNumber = model;
        o->trailerNumber = trailer;
        EXPECT_THROW(o->AfterLoad(), ERangeError) << model << " " << trailer;
    }
}

TEST(ProfileKeys, ReadWithNestedOptions) {
    std::unique_ptr<ProjectClass> project = project_test::ReadProject(
        "  modelList.size = 1\n" + project_test::ModelText(1, 5, "Car") +
        "  trafficProfile = TrafficProfileClass\n    name = \"Rush\"\n"
        "    option = TrafficProfileOptionClass\n      model = 1\n      trailer = 0\n      weight = 5\n"
        "    end TrafficProfileOptionClass\n  end TrafficProfileClass\n");
    ASSERT_TRUE(project);
    ASSERT_EQ(project->GetTrafficProfileCount(), 1);
    TrafficProfileClass* p = project->GetTrafficProfile(1);
    EXPECT_EQ(p->name, "Rush");
    ASSERT_EQ(p->GetOptionCount(), 1);
    EXPECT_EQ(p->GetOption(1)->weight, 5);
    EXPECT_EQ(p->GetOption(1)->Owner(), p);
    // The option's model = 1 is resolved here to the pointer at place 1. The size of 1 in the text
    // does not count the unused place 0.
    p->AfterLoad();
    EXPECT_EQ(p->GetOption(1)->model, project->modelList.at(1));
}

// Weights are read within 0..1,000,000 and summed without overflow: a mix of the largest 32-bit
// weights still gives every car a model.
TEST(ProfileKeys, WeightsAreBoundedWhenReadAndSummedSafely) {
    std::string options;
    for (const char* weight : {"2147483647", "2147483647", "-4"})
        options +=
            "    option = TrafficProfileOptionClass\n      model = 1\n      weight = " + std::string(weight) +
            "\n    end TrafficProfileOptionClass\n";
    std::unique_ptr<ProjectClass> project = project_test::ReadProject(
        "  modelList.size = 1\n" + project_test::ModelText(1, 5, "Car") +
        "  trafficProfile = TrafficProfileClass\n" + options + "  end TrafficProfileClass\n");
    ASSERT_TRUE(project);
    // Without the fixture the test sets the current project itself, and clears it at the end
    // because the project dies with this function.
    CurrentProject = project.get();
    TrafficProfileClass* p = project->GetTrafficProfile(1);
    p->AfterLoad();
    ASSERT_EQ(p->GetOptionCount(), 3);
    // Each huge weight is cut to 1,000,000 and -4 is raised to 0, which gives the total of
    // 2,000,000.
    EXPECT_EQ(p->GetOption(1)->weight, 1000000);
    EXPECT_EQ(p->GetOption(3)->weight, 0);
    EXPECT_EQ(p->GetTotalWeight(), 2000000);
    // Weights the program itself gives are summed as safely.
    p->AddOption(p->GetOption(1)->model, nullptr, std::numeric_limits<int32_t>::max());
    // AddOption does not cut weights as reading does. Two of 2,147,483,647 on top of 2,000,000
    // exceed 32 bits, so the total stops at the largest int32_t instead of wrapping below zero.
    p->AddOption(p->GetOption(1)->model, nullptr, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(p->GetTotalWeight(), std::numeric_limits<int32_t>::max());
    // The draws are not seeded, but all options with a weight share one model, so the outcome does
    // not depend on which is drawn.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p->CreateVehicle()->Model, project->modelList.at(1));
    CurrentProject = nullptr;
}

// The models stand at places 1, 2 and 3. A plain clone points to the same models, while one made
// with asIndices carries their numbers, with 0 for the option that has no trailer. Either way the
// options are new ones, owned by the copy.
TEST_F(ProfileLoading, ACloneCopiesTheMixAndAcrossProjectsTheModelNumbers) {
    ThreeDeeStudioClass *car = Model(), *cab = Model(), *trailer = Model();
    TrafficProfileClass* p = Profile();
    p->name = "Mixed";
    p->AddOption(car, nullptr, 3);
    p->AddOption(cab, trailer, 1);
    for (bool asIndices : {false, true}) {
        std::unique_ptr<DBObjectClass> copy = p->Clone(nullptr, asIndices, nullptr);
        auto* c = ZvAs<TrafficProfileClass>(copy.get());
        ASSERT_TRUE(c);
        EXPECT_EQ(c->name, "Mixed");
        ASSERT_EQ(c->GetOptionCount(), 2);
        EXPECT_EQ(c->GetOption(2)->Owner(), c);
        EXPECT_EQ(c->GetOption(2)->weight, 1);
        if (asIndices) {
            EXPECT_EQ(c->GetOption(2)->modelNumber, 2);
            EXPECT_EQ(c->GetOption(2)->trailerNumber, 3);
            EXPECT_EQ(c->GetOption(1)->trailerNumber, 0);
        } else {
            EXPECT_EQ(c->GetOption(2)->model, cab);
            EXPECT_EQ(c->GetOption(2)->trailer, trailer);
        }
    }
}

} // namespace
