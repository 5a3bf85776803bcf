#include <gtest/gtest.h>

#include <vector>

#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "tests/support/FakeInterfaces.h"

namespace plugin_interfaces_test {

// A list object answering the enumerator interface, as instance lists do.
class FakeInstanceList : public TObject, public IZvEnumerator {
public:
    explicit FakeInstanceList(bool* freed) : freed_(freed) {}
    ~FakeInstanceList() override { *freed_ = true; }
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return test_support::AnswerOnly<IZvEnumerator>(this, iid, obj);
    }
    TEST_NO_REFERENCE_COUNT
    void Add(IZvInstance* instance) override { items_.push_back(instance); }
    void Clear() override { items_.clear(); }
    void First(IZvInstance*& item) override {
        at_ = 0;
        item = at_ < items_.size() ? items_[at_] : nullptr;
    }
    void Next(IZvInstance*& item) override {
        ++at_;
        item = at_ < items_.size() ? items_[at_] : nullptr;
    }
    TObject* GetObject() override { return this; }

private:
    bool* freed_;
    std::vector<IZvInstance*> items_;
    size_t at_ = 0;
};

// A route, as pathfinders hand them out.
class FakeRoute : public IZvPathProbability {
public:
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return test_support::AnswerOnly<IZvPathProbability>(this, iid, obj);
    }
    TEST_NO_REFERENCE_COUNT
    int32_t Weight() override { return 7; }
    int32_t SegmentCount() override { return 1; }
    void GetSegment(int32_t, PathDefinitionType& segment) override { segment.EndDistance = 12.5f; }
    void SetOnlyOneCurve() override {}
};

} // namespace plugin_interfaces_test

using namespace plugin_interfaces_test;

TEST(PluginInterfaces, IdentifiersAreDistinct) {
    const TGUID ids[] = {IZvObject::IID,
                         IZvDBObject::IID,
                         IZvProject::IID,
                         IZvInstance::IID,
                         IZvEnumerator::IID,
                         IZvPathProbability::IID,
                         IZvPathfinder::IID,
                         ISupportWaypointCommands::IID,
                         IZvDrivableCurve::IID,
                         IZvDrivableIntersectionCurve::IID,
                         IZvIntersectionDrivepath::IID,
                         IZvIntersection::IID,
                         IupfPlugin::IID,
                         IupfCommand::IID,
                         IupfApplicationServices::IID};
    for (size_t i = 0; i < std::size(ids); ++i)
        for (size_t j = i + 1; j < std::size(ids); ++j)
            EXPECT_FALSE(ids[i] == ids[j]) << i << " and " << j;
}

TEST(PluginInterfaces, EnumeratorAnswersAndFreeEnumeratorFreesItsList) {
    bool freed = false;
    auto* list = new FakeInstanceList(&freed);
    IZvEnumerator* enumerator = ZvQuery<IZvEnumerator>(static_cast<IZvEnumerator*>(list));
    ASSERT_EQ(enumerator, static_cast<IZvEnumerator*>(list));
    EXPECT_EQ(ZvQuery<IZvPathProbability>(enumerator), nullptr);
    IZvInstance* item = reinterpret_cast<IZvInstance*>(&freed);
    enumerator->First(item);
    EXPECT_EQ(item, nullptr);

    FreeEnumerator(enumerator);
    EXPECT_TRUE(freed);
    EXPECT_EQ(enumerator, nullptr);
    FreeEnumerator(enumerator); // a cleared reference is left alone
}

TEST(PluginInterfaces, RouteAnswersItsInterface) {
    FakeRoute route;
    IZvPathProbability* p = ZvQuery<IZvPathProbability>(&route);
    ASSERT_NE(p, nullptr);
    PathDefinitionType segment;
    p->GetSegment(1, segment);
    EXPECT_EQ(p->Weight(), 7);
    EXPECT_FLOAT_EQ(segment.EndDistance, 12.5f);
    EXPECT_EQ(segment.Curve, nullptr);
    EXPECT_EQ(ZvQuery<IZvEnumerator>(&route), nullptr);
}

TEST(PluginInterfaces, EnumerationValuesReadAndWriteByName) {
    EXPECT_EQ(ZvEnumToName(ObstructionDisplayType::_DiaplayDefaultHole), "_DiaplayDefaultHole");
    EXPECT_EQ(ZvEnumToName(ObstructionDisplayType::_displayDestroyRoad), "_displayDestroyRoad");
    EXPECT_EQ(ZvEnumToName(ModelGroupType::_ReplaceModel), "_ReplaceModel");
    EXPECT_EQ(ZvEnumToName(SignalModels::_LeftMagic), "_LeftMagic");
    EXPECT_EQ(ZvEnumToName(static_cast<CarLightModels>(9)), "");

    ModelGroupType group = ModelGroupType::_GeneralModel;
    EXPECT_TRUE(ZvNameToEnum("_vehiclemodel", group));
    EXPECT_EQ(group, ModelGroupType::_VehicleModel);
    EXPECT_FALSE(ZvNameToEnum("_NoSuchModel", group));
    EXPECT_EQ(group, ModelGroupType::_VehicleModel);

    // Every table has one name per value.
    EXPECT_EQ(ZvEnumNames<TrafficControlCountryType>::Names.size(), 4u);
    EXPECT_EQ(ZvEnumNames<SignalCommandType>::Names.size(), size_t(SignalCommandType::_scOff) + 1);
    EXPECT_EQ(ZvEnumNames<ModelGroupType>::Names.size(), size_t(ModelGroupType::_ReplaceModel) + 1);
    EXPECT_EQ(ZvEnumNames<SignalModels>::Names.size(), size_t(SignalModels::_LeftMagic) + 1);
    EXPECT_EQ(ZvEnumNames<IntersectionTrafficControlType>::Names.size(), 2u);
}

TEST(PluginInterfaces, MethodReferencesCompareByCodeAndObject) {
    int a = 0, b = 0;
    const TMethod m1{&a, &b}, m2{&a, &b}, m3{&a, &a};
    EXPECT_EQ(m1, m2);
    EXPECT_FALSE(m1 == m3);
}
