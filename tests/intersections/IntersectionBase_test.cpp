// The intersection as a scene object: its states, its scene keys and its copies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionMakeLog.h"
#include "view/opengl/Texture.h"
#include "intersections/IntersectionTycoon.h"
#include "models/instances/ModelInstance.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "tests/intersections/IntersectionTestSupport.h"

namespace isect_test {
namespace {

// An intersection read as the project's first, the project kept alive beside it.
struct ReadResult {
    // Owns the whole scene, so the pointer given by the arrow operator lasts as long as this
    // result. A temporary result may be used within one expression, as the version tests do, but
    // its intersection must not be kept beyond it.
    std::unique_ptr<ProjectClass> project;
    IntersectionClass* operator->() const { return project->intersections->Intersection(1); }
    // Check this before using the arrow where the read may have failed: project is null when the
    // top object was no ProjectClass, and the arrow does not test for that.
    explicit operator bool() const { return project && project->GetIntersectionCount() == 1; }
};

// Wraps the given keys in a small scene text and reads it. The keys must end in a line break,
// because the closing line of the class is appended directly to them. With wholeList the
// intersection sits in an IntersectionTycoonClass list with its own arrayCount; otherwise it is
// written as intersection[1] after a size key. Errors of the reader pass through to the caller,
// which the range test relies on.
ReadResult ReadIntersection(const std::string& keys, const std::string& version = "2.00.43",
                            bool wholeList = false) {
    // The scene text names its classes, so they have to be registered before the reader meets
    // those names.
    EnsureSceneClassesRegistered();
    const std::string body = "IntersectionClass\n" + keys + "end IntersectionClass\n";
    const std::string list = wholeList ? "  intersections = IntersectionTycoonClass\n    arrayCount = 1\n"
                                         "    arrayItem[1] = " +
                                             body + "  end IntersectionTycoonClass\n"
                                       : "  intersection.size = 1\n  intersection[1] = " + body;
    // Scenes older than 1.03.00 hold at least one model.
    const std::string models =
        "  modelList.size = 1\n  modelList[1] = ThreeDeeStudioClass\n  end ThreeDeeStudioClass\n";
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"" + version + "\"\nproject = ProjectClass\n" +
                         models + list + "end ProjectClass\n");
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    ReadResult result;
    // Ownership moves only once the cast has succeeded. The release comes before the reset, so the
    // project has one owner at a time; if the cast fails, top frees the object and the result
    // stays empty.
    if (auto* p = ZvAs<ProjectClass>(top.get())) {
        top.release();
        result.project.reset(p);
    }
    return result;
}

// Follows the flags through four states. A new intersection has neither a good make nor current
// geometry, while one read from a scene counts as successfully made, with an empty log, yet is
// still not up to date. The verdict and the need for a make are thus separate, and code must not
// derive one from the other.
TEST(IntersectionBaseStates, NewReadIgnoredAndUnignored) {
    IntersectionClass fresh(nullptr);
    EXPECT_FALSE(fresh.IsUpToDate());
    EXPECT_FALSE(fresh.MakeSucceeded());
    EXPECT_FALSE(fresh.IsIgnored());
    EXPECT_EQ(fresh.intersectionExtent, 50);
    EXPECT_EQ(fresh.DisplayList, 0);

    auto read = ReadIntersection("  intersectionExtent = 30\n");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Owner(), read.project->intersections.get());
    EXPECT_TRUE(read->MakeSucceeded());
    EXPECT_EQ(read->MakeLog->Lines().Count(), 0);
    EXPECT_FALSE(read->IsUpToDate());
    EXPECT_TRUE(read->Loaded);
    EXPECT_EQ(read->intersectionExtent, 30);

    // Setting aside keeps the verdict; taking it back asks for a new make.
    read->NeedsMake = false;
    read->SetIgnored(true);
    EXPECT_TRUE(read->IsIgnored());
    EXPECT_TRUE(read->MakeSucceeded());
    EXPECT_TRUE(read->NeedsMake);
    EXPECT_FALSE(read->RebuildRequested);
    // Taking it back replaces the empty log with one unknown line, which ends the good verdict,
    // and it requests a rebuild, which setting aside did not do.
    read->SetIgnored(false);
    EXPECT_FALSE(read->MakeSucceeded());
    ASSERT_EQ(read->MakeLog->Lines().Count(), 1);
    EXPECT_EQ(read->MakeLog->Lines().Strings[0], "Status Unknown ");
    EXPECT_TRUE(read->RebuildRequested);
}

TEST(IntersectionBaseStates, OldFilesAreSetAside) {
    // The limit lies between 1.01.12 and 1.01.13: the first is set aside on reading, the second is
    // not. The last check repeats the older version with the whole-list layout, since both ways of
    // storing intersections must follow the same rule.
    EXPECT_TRUE(ReadIntersection("", "1.01.12")->IsIgnored());
    EXPECT_FALSE(ReadIntersection("", "1.01.13")->IsIgnored());
    EXPECT_TRUE(ReadIntersection("", "1.01.12", true)->IsIgnored());
}

TEST(IntersectionBaseKeys, CornersTexturesAndContours) {
    auto x =
        ReadIntersection("  min[1] = 10\n  min[3] = 20\n  max[1] = 30\n  max[3] = 50\n"
                         "  centerPosition[2] = 7\n  radius = 3\n"
                         "  roadwayTextureRotate = 0.5\n  roadwayTextureAutoCalculateRotation = 0\n"
                         "  pavementTextureScale = 12\n  bankingTextureRotate = 45\n  textureName = \"x\"\n"
                         "  road.size = 2\n"
                         "  road[2] = IntersectionCarriagewayContourClass\n    StartHeight = 0.25\n"
                         "  end IntersectionCarriagewayContourClass\n"
                         "  ignore = 1\n");
    ASSERT_TRUE(x);
    EXPECT_FLOAT_EQ(x->MinCorner.x, 10);
    EXPECT_FLOAT_EQ(x->MaxCorner.z, 50);
    // The project keeps a copy, whose bounds come from the corners.
    EXPECT_FLOAT_EQ(x->Centre.x, 20);
    // Index 1 of the corner keys is x and index 3 is z, so the centre is (10 + 30) / 2 = 20 in x
    // and (20 + 50) / 2 = 35 in z.
    EXPECT_FLOAT_EQ(x->Centre.z, 35);
    EXPECT_FLOAT_EQ(x->TextureRotateInfo.Rotation, 0.5f);
    EXPECT_FALSE(x->TextureRotateInfo.AutoCalculateRotation);
    EXPECT_EQ(x->SidewalkTextureScale, 12);
    EXPECT_EQ(x->BankingTextureRotate, 45);
    EXPECT_TRUE(x->IsIgnored());
    // The size key makes both contours, though the text describes just the second.
    ASSERT_EQ(x->CarriagewayContours->GetCount(), 2);
    auto* contour = x->CarriagewayContours->Item(2);
    EXPECT_TRUE(contour->InheritsFrom(&IntersectionCarriagewayContourClass::Class));
    EXPECT_EQ(contour->CurveKind(), 10);
    // A height has its own flag, which is set when its key is read. That keeps a missing height
    // apart from a height of zero, and here the end height was not given.
    EXPECT_TRUE(contour->StartHeightSet);
    EXPECT_FALSE(contour->EndHeightSet);
    // The owner chain runs from contour to list to intersection, and it must lead to the very
    // intersection the project holds.
    EXPECT_EQ(contour->Owner(), x->CarriagewayContours.get());
    EXPECT_EQ(x->CarriagewayContours->Owner(), x.operator->());
}

TEST(IntersectionBaseKeys, IndicesOutsideTheirRangeFailTheRead) {
    // The first two bad keys lie just outside the corner indices 1 to 4, on either side. The
    // others are a position without an index, a negative size, a contour at index 0, a centre
    // index of 5 and of 0, and a road entry that no size key has made room for. The keys are
    // printed on failure to show which case was accepted.
    for (const char* keys :
         {"  min[5] = 1\n", "  max[0] = 1\n", "  centerPosition = 1\n", "  center.size = -1\n",
          "  ground[0] = IntersectionGroundContourClass\n  end IntersectionGroundContourClass\n",
          "  centerOfIntersection[5] = 1\n", "  centerOfIntersection[0] = 1\n",
          "  roadInIntersection[1] = 1\n"})
        EXPECT_THROW(ReadIntersection(keys), std::exception) << keys;
    // The last valid index, 4, must still be read, so the limit is not drawn one too tight.
    EXPECT_NO_THROW(ReadIntersection("  min[4] = 1\n  centerOfIntersection[4] = 1\n"));
    EXPECT_NO_THROW(ReadIntersection("  centerOfIntersection[1] = 1\n"));
}

TEST(IntersectionBaseKeys, OlderFilesGiveRoadPartsByNumber) {
    // The size key has to come first, as it makes the two road parts that the numbered keys then
    // fill. Their index picks the part, and the kind of key picks the side: first section and
    // start distance go to side 0, last section and finish distance to side 1. So
    // firstSectionOnRoad[2] = 7 is read back as ModelIndexAt(0) of part 2.
    auto x =
        ReadIntersection("  roadInIntersection.size = 2\n  roadInIntersection[1] = 1\n"
                         "  roadInIntersection[2] = 2\n  firstSectionOnRoad[2] = 7\n"
                         "  lastSectionOnRoad[2] = 9\n  startDistance[1] = 10.5\n  finishDistance[1] = 80\n");
    ASSERT_TRUE(x);
    ASSERT_EQ(x->RoadCount(), 2);
    EXPECT_EQ(x->intersectionRoads->Item(2)->RoadID, 2);
    EXPECT_EQ(x->intersectionRoads->Item(2)->ModelIndexAt(0), 7);
    EXPECT_EQ(x->intersectionRoads->Item(2)->ModelIndexAt(1), 9);
    EXPECT_FLOAT_EQ(x->intersectionRoads->Item(1)->BoundaryDistance(0), 10.5f);
    EXPECT_FLOAT_EQ(x->intersectionRoads->Item(1)->BoundaryDistance(1), 80);
}

TEST(IntersectionBaseKeys, RoadPartsAndBoundariesOfNewerFiles) {
    // The boundary closest to the road's end is side 1. Side 0 has no keys here and keeps its
    // default priority, which the last check reads as uncontrolled.
    auto x = ReadIntersection("  typeOfTrafficControl = \"_itcSignals\"\n"
                              "  intersectionRoads = IntersectionRoadsClass\n"
                              "    arrayCount = 1\n"
                              "    arrayItem[1] = IntersectionRoadClass\n      roadID = 3\n"
                              "      BoundaryClosestToRoadEnd = IntersectionRoadBoundaryClass\n"
                              "        Priority = \"_ippGiveway\"\n        Distance = 42\n"
                              "      end IntersectionRoadBoundaryClass\n"
                              "    end IntersectionRoadClass\n"
                              "  end IntersectionRoadsClass\n");
    ASSERT_TRUE(x);
    ASSERT_EQ(x->RoadCount(), 1);
    IntersectionRoadClass& part = *x->intersectionRoads->Item(1);
    EXPECT_EQ(part.RoadID, 3);
    EXPECT_FLOAT_EQ(part.BoundaryDistance(1), 42);
    EXPECT_EQ(part.Boundary(1).Priority, IntersectionDrivePathPriorityType::_ippGiveway);
    // Signals override every approach's own priority.
    EXPECT_EQ(part.EffectivePriority(1), IntersectionDrivePathPriorityType::_ippSignalled);
    // The priority stored on the boundary survives the signals. Once the control type changes, the
    // effective priority falls back to the stored give way without a new read or make.
    x->typeOfTrafficControl = IntersectionTrafficControlType::_itcNoSignals;
    EXPECT_EQ(part.EffectivePriority(1), IntersectionDrivePathPriorityType::_ippGiveway);
    EXPECT_EQ(part.EffectivePriority(0), IntersectionDrivePathPriorityType::_ippUncontrolled);
}

TEST(IntersectionBaseGeometry, CrossingPointsWithinTwoMetresOfTheBox) {
    IntersectionClass x(nullptr);
    x.MinCorner = ZvPointType{100, 4, 200, 1};
    x.MaxCorner = ZvPointType{110, 8, 220, 1};
    // The second coordinate of the point is compared with z, and height plays no part. With the 2
    // m margin the box reaches from 98 to 112 in x and from 198 to 222 in z. The edges belong to
    // it: 98.0 and 222.0 are inside, 97.99 and 222.01 are not.
    EXPECT_TRUE(x.ContainsCrossingPoint(TPoint2D{98.0, 210}));
    EXPECT_TRUE(x.ContainsCrossingPoint(TPoint2D{105, 222.0}));
    EXPECT_FALSE(x.ContainsCrossingPoint(TPoint2D{97.99, 210}));
    EXPECT_FALSE(x.ContainsCrossingPoint(TPoint2D{105, 222.01}));
    x.UpdateBounds();
    EXPECT_FLOAT_EQ(x.Centre.x, 105);
    EXPECT_FLOAT_EQ(x.Centre.y, 6);
    EXPECT_FLOAT_EQ(x.Centre.z, 210);
    // The radius is half the diagonal of the box. Its half sizes are 5, 2 and 10, which gives the
    // root of 129, about 11.36.
    EXPECT_NEAR(x.Radius, std::sqrt(5.0 * 5.0 + 2.0 * 2.0 + 10.0 * 10.0), 1e-5);
}

TEST(IntersectionBaseGeometry, InitFromCrossingTakesTheTemplatesSettings) {
    IntersectionClass templ(nullptr);
    templ.intersectionExtent = 35;
    templ.SetIgnored(true);
    IntersectionClass x(nullptr);
    x.InitFromCrossing(&templ, TPoint2D{kEast, kNorth}, {{nullptr, 10, 4}, {nullptr, 20, 7}});
    EXPECT_EQ(x.intersectionExtent, 35);
    EXPECT_TRUE(x.IsIgnored());
    // The two entries end in the heights 4 and 7, whose mean is 5.5. They lie 3 apart, too far for
    // the road heights to count as matching, so RoadHeightsOK is false.
    EXPECT_FLOAT_EQ(x.MinCorner.y, 5.5f);
    EXPECT_FALSE(x.RoadHeightsOK);
    EXPECT_EQ(x.RoadCount(), 2);
    // One entry without a template is refused, whereas two entries without one are accepted in the
    // next test.
    EXPECT_THROW(x.InitFromCrossing(nullptr, TPoint2D{0, 0}, {{nullptr, 1, 0}}), EAssertionFailed);
}

// The pictures of the roadway, the footway and the banking pass from the template too: a one-road
// intersection is made anew from its old self whenever its road is rebuilt, and would lose those its file
// gave it.
TEST(IntersectionBaseGeometry, InitFromCrossingTakesTheTemplatesPictures) {
    IntersectionClass templ(nullptr);
    templ.RoadwayTexture = std::make_unique<TextureClass>(&templ);
    templ.RoadwayTexture->fileName = "Asphalt.bmp";
    templ.SidewalkTexture = std::make_unique<TextureClass>(&templ);
    templ.SidewalkTexture->fileName = "Paving.bmp";
    templ.BankingTexture = std::make_unique<TextureClass>(&templ);
    templ.BankingTexture->fileName = "Grass.bmp";
    // The five sizes and angles all differ, so a value copied into the wrong field would be
    // noticed.
    templ.RoadwayTextureSize = 8;
    templ.SidewalkTextureScale = 4;
    templ.SidewalkTextureRotate = 30;
    templ.BankingTextureScale = 6;
    templ.BankingTextureRotate = 45;
    templ.TextureRotateInfo.AutoCalculateRotation = false;
    templ.TextureRotateInfo.Rotation = 0.5f;
    IntersectionClass x(nullptr);
    x.InitFromCrossing(&templ, TPoint2D{kEast, kNorth}, {{nullptr, 10, 4}, {nullptr, 20, 7}});
    // Pairs each picture with the template's. The template's pointers are read again here, so it
    // must have kept its pictures and not handed them over.
    for (auto [mine, its] : {std::pair{x.RoadwayTexture.get(), templ.RoadwayTexture.get()},
                             {x.SidewalkTexture.get(), templ.SidewalkTexture.get()},
                             {x.BankingTexture.get(), templ.BankingTexture.get()}}) {
        ASSERT_NE(mine, nullptr);
        EXPECT_NE(mine, its) << "a copy of its own, which outlives the template";
        EXPECT_EQ(mine->fileName, its->fileName);
    }
    EXPECT_EQ(x.RoadwayTextureSize, 8);
    EXPECT_EQ(x.SidewalkTextureScale, 4);
    EXPECT_EQ(x.SidewalkTextureRotate, 30);
    EXPECT_EQ(x.BankingTextureScale, 6);
    EXPECT_EQ(x.BankingTextureRotate, 45);
    EXPECT_FALSE(x.TextureRotateInfo.AutoCalculateRotation);
    EXPECT_FLOAT_EQ(x.TextureRotateInfo.Rotation, 0.5f);
    // Without a template: plain colours.
    IntersectionClass plain(nullptr);
    plain.InitFromCrossing(nullptr, TPoint2D{kEast, kNorth}, {{nullptr, 10, 4}, {nullptr, 20, 7}});
    EXPECT_EQ(plain.RoadwayTexture, nullptr);
    EXPECT_EQ(plain.BankingTexture, nullptr);
}

TEST(IntersectionBaseGeometry, ACloneHasItsOwnDisplayListAndACopyOfTheLog) {
    IntersectionClass x(nullptr);
    // An arbitrary number in place of a real OpenGL list. The clone must start at 0: if two
    // objects held the same number, freeing one would take the list from the other.
    x.DisplayList = 17;
    x.intersectionExtent = 44;
    x.MakeLog->Reset();
    // A fault ends the good verdict, and the clone has to carry over both the verdict and the log
    // lines, in a log object of its own.
    x.MakeLog->AddFault(rcRoadHeightsMismatch, nullptr, "");
    std::unique_ptr<DBObjectClass> copy = x.Clone(nullptr, true, nullptr);
    auto* c = ZvAs<IntersectionClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->DisplayList, 0);
    EXPECT_EQ(c->intersectionExtent, 44);
    EXPECT_EQ(c->ReplacementModel, nullptr);
    EXPECT_FALSE(c->MakeSucceeded());
    EXPECT_EQ(c->MakeLog->Lines().Strings, x.MakeLog->Lines().Strings);
    EXPECT_NE(c->MakeLog.get(), x.MakeLog.get());
    EXPECT_NE(c->CarriagewayContours.get(), x.CarriagewayContours.get());
    EXPECT_EQ(c->CarriagewayContours->ElementClassRef(), &IntersectionCarriagewayContourClass::Class);
    x.DisplayList = 0; // no context here to free it in
}

} // namespace
} // namespace isect_test

namespace isect_test {
namespace {

TEST(IntersectionRotation, TheContourStartingMostNearlyAlongXWins) {
    // The expected angle is minus the arctangent of z over x for the direction with the flattest
    // slope. In the first case {0, 1} has no usable slope, and the others have 0.5 and -0.25; the
    // smaller size wins, giving about +0.245 radians. In the second, opposite directions share the
    // slope 0.5 and give about -0.464.
    struct Case {
        std::vector<TPoint2D> directions;
        float rotation;
    };
    const Case cases[] = {
        {{{0, 1}, {1, 0.5}, {-1, 0.25}}, float(-std::atan(-0.25))},
        {{{2, 1}, {-2, -1}}, float(-std::atan(0.5))}, // equal slopes: the first
        {{{0, 1}, {1e-6, 1}}, 0.75f},                 // none off the z axis: kept
    };
    for (const Case& c : cases) {
        IntersectionClass x(nullptr);
        TTextureRotateInfo info;
        // A starting value that neither computed angle equals, so the third case shows that the
        // rotation was left alone: an x part of 0 or 1e-6 is too small to divide by.
        info.Rotation = 0.75f;
        for (const TPoint2D& d : c.directions)
            info.RotateHandles.push_back(TRotateHandle{TPoint2D{0, 0}, d});
        x.ComputeAutoRotation(info);
        EXPECT_FLOAT_EQ(info.Rotation, c.rotation);
    }
    IntersectionClass x(nullptr);
    TTextureRotateInfo none;
    // At least one handle is required; an empty list asserts instead of keeping the old rotation.
    EXPECT_THROW(x.ComputeAutoRotation(none), EAssertionFailed);
}

TEST_F(IntersectionTest, MarkingForAMakeMarksTheProjectAndTheRoads) {
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    EXPECT_TRUE(x.HasGroundHeights());
    ASSERT_TRUE(Road(1).built);
    // Cleared first, so that the flag seen afterwards must come from the call. Invalidate(true)
    // concerns the drawing alone: the display list becomes stale, while the geometry stays up to
    // date and the project unchanged.
    x.DisplayListStale = false;
    x.Invalidate(true);
    EXPECT_TRUE(x.DisplayListStale);
    EXPECT_TRUE(x.IsUpToDate());
    EXPECT_FALSE(project->Changed);
    // Loaded is cleared to show that Invalidate(false) sets it again. This full form also marks
    // the project as changed and takes the built state from both crossing roads, so they are
    // rebuilt along with the intersection.
    x.Loaded = false;
    x.Invalidate(false);
    EXPECT_FALSE(x.IsUpToDate());
    EXPECT_TRUE(x.Loaded);
    EXPECT_TRUE(project->Changed);
    EXPECT_FALSE(Road(1).built);
    EXPECT_FALSE(Road(2).built);

    // Heights of a rebuilt twin's contours are taken over, contour by contour.
    std::unique_ptr<DBObjectClass> copy = x.Clone(nullptr, true, nullptr);
    auto& twin = *ZvAs<IntersectionClass>(copy.get());
    // Contours are matched by list and position. A start height in one list and an end height in
    // another, at different places, would expose a mix-up of either.
    twin.GroundContours->Item(2)->SetStartHeight(3.5f);
    twin.MedianContours->Item(4)->SetEndHeight(-1.5f);
    // Lowered so that the check at the end proves that taking over heights asks for a new make.
    x.NeedsMake = false;
    x.AdoptContourHeights(twin);
    EXPECT_FLOAT_EQ(x.GroundContours->Item(2)->StartHeight, 3.5f);
    EXPECT_FLOAT_EQ(x.MedianContours->Item(4)->EndHeight, -1.5f);
    EXPECT_TRUE(x.NeedsMake);
}

} // namespace

TEST_F(IntersectionTest, GroundHeightsNeedAGroundContourWithBothHeights) {
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
    ASSERT_TRUE(x.MakeSucceeded()) << LogText(x);
    // One contour is enough; its first one decides.
    x.GroundContours->SetCount(1);
    EXPECT_TRUE(x.HasGroundHeights());
    // The start height is still set, so losing the end height alone is enough to turn the answer
    // to false.
    x.GroundContours->Item(1)->EndHeightSet = false;
    EXPECT_FALSE(x.HasGroundHeights());
    // With no contours there is no first one to look at, and the answer must be false, not a
    // failed access.
    x.GroundContours->SetCount(0);
    EXPECT_FALSE(x.HasGroundHeights());
}

TEST(IntersectionReplacement, AModelTakesTheSurfacesPlaceOnce) {
    IntersectionClass x(nullptr);
    auto first = std::make_unique<ModelInstanceClass>(nullptr);
    // The plain pointer is kept because moving the unique_ptr away empties it, and the later
    // checks need the address. It owns nothing.
    ModelInstanceClass* model = first.get();
    x.DisplayListStale = false;
    x.SetReplacementModel(std::move(first));
    EXPECT_EQ(x.ReplacementModel.get(), model);
    EXPECT_TRUE(x.DisplayListStale);
    // Giving the same model again changes nothing and frees nothing.
    x.DisplayListStale = false;
    // Makes a second owner for a model the intersection already holds. The call must let go of the
    // argument without deleting when both point to the same object; otherwise the kept pointer
    // would dangle and the model would be freed twice.
    x.SetReplacementModel(std::unique_ptr<ModelInstanceClass>(model));
    EXPECT_EQ(x.ReplacementModel.get(), model);
    EXPECT_FALSE(x.DisplayListStale);
    // Another model replaces it.
    auto second = std::make_unique<ModelInstanceClass>(nullptr);
    ModelInstanceClass* other = second.get();
    x.SetReplacementModel(std::move(second));
    EXPECT_EQ(x.ReplacementModel.get(), other);
    EXPECT_TRUE(x.DisplayListStale);
    // None removes it; none again is no change.
    x.SetReplacementModel(nullptr);
    EXPECT_EQ(x.ReplacementModel, nullptr);
    x.DisplayListStale = false;
    // The display list goes stale on a real change of model, so an empty place that stays empty
    // costs no redraw.
    x.SetReplacementModel(nullptr);
    EXPECT_FALSE(x.DisplayListStale);
}

} // namespace isect_test
