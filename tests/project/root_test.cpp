// The project root: its country's rules and times, and what its destruction frees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "foundation/helpers/DisplaySwitches.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficRules.h"
#include "models/instances/ModelInstance.h"
#include "platform/TemporaryFiles.h"
#include "platform/ZvAssert.h"
#include "project/CurrentProjectScope.h"
#include "project/ProjectClass.h"
#include "tests/project/SceneText.h"
#include "view/opengl/Texture.h"

namespace project_root_test {

TEST(ProjectRoot, EachCountryGetsItsRulesAndItsDefaultSignalTimes) {
    struct Case {
        TrafficControlCountryType country;
        ClassRef rules;
        std::array<float, 5> times;
        bool onRight;
    };
    const Case cases[] = {
        {TrafficControlCountryType::_Japan, &TrafficRulesJapanClass::Class, {10, 3, 2, 0, 0}, false},
        {TrafficControlCountryType::_NewZealand,
         &TrafficRulesNewZealandClass::Class,
         {10, 3, 2, 0, 0},
         false},
        {TrafficControlCountryType::_Korea, &TrafficRulesKoreaClass::Class, {10, 3, 2, 0, 0}, true},
        {TrafficControlCountryType::_China, &TrafficRulesChinaClass::Class, {10, 3, 2, 2, 2}, true},
    };
    for (const Case& c : cases) {
        ProjectClass project(nullptr, c.country);
        EXPECT_EQ(project.trafficCountry, c.country);
        ASSERT_TRUE(project.TrafficRules());
        EXPECT_EQ(project.TrafficRules()->ClassType(), c.rules) << int(c.country);
        EXPECT_EQ(project.signalDefaultTimes, c.times) << int(c.country);
        EXPECT_EQ(project.DrivesOnRight(), c.onRight) << int(c.country);
    }
    ProjectClass project(nullptr);
    for (int code : {4, 255}) {
        try {
            (void)project.CreateTrafficRules(TrafficControlCountryType(code));
            ADD_FAILURE() << code << " accepted";
        } catch (const EAssertionFailed& e) {
            EXPECT_NE(std::string(e.what()).find("bad country code!!!!"), std::string::npos) << code;
        }
    }
}

// Older files held the road and model pictures as copies in several categories; every copy belongs
// to the project and goes with it, whatever the file's version. A texture's private picture file is
// given up only when the last texture sharing it is freed.
TEST(ProjectRoot, DestroyingAProjectFreesTheTexturesOfEveryCategory) {
    for (const char* version : {"1.03.27", "1.03.28", "2.00.43"}) {
        SCOPED_TRACE(version);
        auto project = ReadProject(
            "  cloudTextureArray.size = 0\n  roadTextureArray.size = 2\n"
            "  roadTextureArray[2] = " +
                TextureWithImage("asphalt.bmp") +
                "  modelTextureArray.size = 2\n  modelTextureArray[2] = " + TextureWithImage("brick.bmp") +
                "  textureList.list = 20\n  textureList.size = 2\n  textureList[2] = " +
                TextureWithImage("lamp.bmp"),
            version);
        ASSERT_TRUE(project);
        std::vector<std::string> files;
        for (int k : {5, 6, 8, 9, 10, 11, 12, 20}) {
            const TextureArrayType& places = project->TextureCategory(k).Textures;
            ASSERT_EQ(places.size(), 3u) << k;
            ASSERT_TRUE(places[2]) << k;
            ASSERT_FALSE(places[2]->TempFileName().empty()) << k;
            files.push_back(places[2]->TempFileName());
        }
        for (const std::string& file : files)
            ASSERT_EQ(::access(file.c_str(), F_OK), 0) << file;
        project.reset();
        // Freed with their textures, and deleted with the project.
        for (const std::string& file : files) {
            EXPECT_FALSE(platform::IsTemporaryFileHeld(file)) << file;
            EXPECT_NE(::access(file.c_str(), F_OK), 0) << file;
        }
    }
}

// The walk of the car chain for the transparent triangles waits for the moving-object lock the
// worker holds while it steps; without models or without moving objects nothing is walked.
TEST(ProjectRoot, TransparentTrianglesOfTheCarsAreCollectedUnderTheMovingObjectLock) {
    struct Case {
        bool models;
        bool withMovingObjects;
        bool waits;
    };
    const bool modelsWere = DisplaySwitches[_Models];
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        SCOPED_TRACE(std::to_string(c.models) + std::to_string(c.withMovingObjects));
        DisplaySwitches[_Models] = c.models;
        ProjectClass project(nullptr);
        TransparentPolygonArrayType list(3);
        std::atomic<bool> collected{false};
        std::unique_lock<std::recursive_mutex> held(project.movingObjectLock);
        std::thread reader([&] {
            project.CollectTransparentPolygons(list, c.withMovingObjects);
            collected = true;
        });
        // Half a second shows a missing lock; a walk that need not wait may take as long as a loaded
        // machine makes it.
        for (int i = 0; i < (c.waits ? 50 : 1000) && !collected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(collected.load(), !c.waits);
        held.unlock();
        reader.join();
        EXPECT_EQ(list.size(), 1u) << "emptied to its place 0";
    }
    DisplaySwitches[_Models] = modelsWere;
}

// A signal head that goes is forgotten by every intersection that lists it, the last one included: a
// head left behind would be driven after it is freed.
TEST(ProjectRoot, AFreedSignalHeadIsForgottenByEveryIntersection) {
    ProjectClass project(nullptr);
    ::CurrentProjectScope current(&project);
    auto head = std::make_unique<ModelInstanceClass>(&project);
    std::vector<IntersectionClass*> crossings;
    for (int32_t i = 1; i <= 2; ++i) {
        auto* x = new IntersectionClass(project.intersections.get());
        project.intersections->SetIntersection(i, x);
        x->SetRoadCount(1);
        x->intersectionRoads->Item(1)->Boundary(1).SignalModels->Add(head.get());
        crossings.push_back(x);
    }
    head.reset();
    for (IntersectionClass* x : crossings)
        EXPECT_EQ(x->intersectionRoads->Item(1)->Boundary(1).SignalModels->Count(), 0);
}

// Only the project that goes stops being current: another one stays.
TEST(ProjectRoot, DestroyingAProjectClearsTheCurrentProjectOnlyWhenItIsThatOne) {
    auto current = std::make_unique<ProjectClass>(nullptr);
    auto other = std::make_unique<ProjectClass>(nullptr);
    ::CurrentProjectScope scope(current.get());
    other.reset();
    EXPECT_EQ(CurrentProject, current.get());
    current.reset();
    EXPECT_EQ(CurrentProject, nullptr);
}

} // namespace project_root_test
