/*
 * Checks a sign through its IZvSignInstance interface and compares what the interface reports with
 * the public fields and getters of the same SignInstanceClass object. The tests build their signs
 * on the stack with a null owner and reach the interface through Query. From there a value set on
 * one side is read back on the other, so the two views must share one state. StrangeRoad stands in
 * for a road that SetRoad must refuse.
 */
#include <gtest/gtest.h>

#include <string>

#include "InstanceTestScenes.h"
#include "models/instances/SignInstance.h"
#include "platform/ZvAssert.h"
#include "roads/RoadClass.h"
#include "tests/support/FakeInterfaces.h"

using namespace instancetest;

namespace signinterfacetest {
// Starts from the IZvInstance base, so ZvQuery has to find the sign interface from another
// interface and gets no help from the concrete type.
IZvSignInstance* Query(SignInstanceClass& sign) {
    IZvInstance* asInstance = &sign;
    return ZvQuery<IZvSignInstance>(asInstance);
}

// A road interface that no road of the scene stands behind.
class StrangeRoad : public TObject, public IZvRoad {
public:
    // Refuses all interfaces, and GetObject hands back an object that is no RoadClass, so neither
    // way leads SetRoad to a road.
    int32_t QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    // The counts stay at 1 because the object lives on the stack and is not freed through them.
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    TObject* GetObject() override { return this; }
    IZvProject* GetProject() override { return nullptr; }
    TObject* GetOwner() override { return nullptr; }
    std::string GetPlugInData(int32_t, const std::string&) override { return {}; }
    void SetPlugInData(int32_t, const std::string&, const std::string&) override {}
    ZvPointType GetCentre() override { return {}; }
    void GetName(std::string& name) override { name = "stranger"; }
    double GetLength() override { return 0; }
    void ResetObstructions() override {}
};
} // namespace signinterfacetest
using namespace signinterfacetest;

TEST(SignInterface, AnsweredBySignsOnly) {
    SignInstanceClass sign(nullptr);
    IZvSignInstance* s = Query(sign);
    ASSERT_EQ(s, static_cast<IZvSignInstance*>(&sign));
    EXPECT_EQ(s->GetObject(), static_cast<TObject*>(&sign));
    EXPECT_EQ(ZvQuery<IZvInstance>(s), static_cast<IZvInstance*>(&sign));
    // The sign interface's own copy of the scene-object operations reaches the sign's store.
    sign.Centre = {1, 2, 3};
    EXPECT_EQ(s->GetCentre().y, 2.0f);
    s->SetPlugInData(7, "colour", "red");
    EXPECT_EQ(sign.GetPlugInData(7, "colour"), "red");
    sign.SetPlugInData(7, "size", "3");
    EXPECT_EQ(s->GetPlugInData(7, "size"), "3");

    ModelInstanceClass model(nullptr);
    IZvInstance* m = &model;
    EXPECT_EQ(ZvQuery<IZvSignInstance>(m), nullptr);
}

TEST(SignInterface, Road) {
    RoadClass road(nullptr);
    road.FriendlyName = "High Street";
    SignInstanceClass sign(nullptr);
    IZvSignInstance* s = Query(sign);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetRoad(), nullptr) << "a new sign stands by no road";

    s->SetRoad(&road);
    EXPECT_EQ(sign.GetAttachedCurve(), &road);
    IZvRoad* got = s->GetRoad();
    ASSERT_EQ(got, static_cast<IZvRoad*>(&road));
    EXPECT_EQ(got->GetObject(), static_cast<TObject*>(&road));

    s->SetRoad(nullptr);
    EXPECT_EQ(sign.GetAttachedCurve(), nullptr);
    EXPECT_EQ(s->GetRoad(), nullptr);

    s->SetRoad(&road);
    StrangeRoad stranger;
    // The sign still holds the real road here, so the next check can tell a refusal before the
    // change from one that first clears the curve.
    EXPECT_THROW(s->SetRoad(&stranger), EAssertionFailed);
    EXPECT_EQ(sign.GetAttachedCurve(), &road) << "a refused road leaves the old one";
}

TEST(SignInterface, ShapeAndPlacement) {
    SignInstanceClass sign(nullptr);
    IZvSignInstance* s = Query(sign);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->GetBoardHeight(), 2.0);
    EXPECT_EQ(s->GetBoardWidth(), 2.0);
    EXPECT_EQ(s->GetPoleShape(), 0);

    s->SetDistance(120.5);
    s->SetPlacement(4);
    s->SetPoleShape(2);
    s->SetBoardHeight(1.0);
    s->SetBoardWidth(3.0);
    EXPECT_EQ(s->GetDistance(), 120.5);
    EXPECT_EQ(s->GetPlacement(), 4);
    EXPECT_EQ(s->GetPoleShape(), 2);
    EXPECT_EQ(s->GetBoardHeight(), 1.0);
    EXPECT_EQ(s->GetBoardWidth(), 3.0);
    // What the interface set is what the sign is placed, bounded and drawn by.
    EXPECT_EQ(sign.Distance, 120.5);
    EXPECT_EQ(sign.Placement, 4);
    EXPECT_EQ(sign.PoleShape, 2);
    EXPECT_EQ(sign.BoardDrawHeight(), 1.0);
    // The span from LeftX to RightX is 1.5 - (-1.5) = 3, as is the width set above. Height 1.0 is
    // therefore drawn as 3.0, while height 4.0 below exceeds the span and stays 4.0.
    sign.KeepSquare = true;
    sign.LeftX = -1.5;
    sign.RightX = 1.5;
    EXPECT_EQ(sign.BoardDrawHeight(), 3.0);
    s->SetBoardHeight(4.0);
    EXPECT_EQ(sign.BoardDrawHeight(), 4.0);
}
