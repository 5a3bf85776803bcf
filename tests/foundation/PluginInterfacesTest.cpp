/*
 * Checks the ground rules of the plugin interfaces: identifiers are unique, objects answer only
 * for interfaces they implement, and enumerations and method references behave as plain values.
 * For the first rule the program's sources are read as text, each declared identifier is collected
 * with the class around it, and the result is held against the compiled constants and then
 * compared pair by pair. The other tests query real objects and two small fakes through ZvQuery,
 * which returns null for an interface the object does not have.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "alignment/lanes/RoadLanePathfinder.h"
#include "foundation/objectmodel/InterfacedObject.h"
#include "foundation/plugins/PluginInterfaces.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectInterfaces.h"
#include "view/opengl/Texture.h"
#include "tests/support/FakeInterfaces.h"

namespace plugin_interfaces_test {

// A list object answering the enumerator interface, as instance lists do.
class FakeInstanceList : public TObject, public IZvEnumerator {
public:
    // The flag belongs to the caller and must outlive the list, since the destructor writes to it.
    explicit FakeInstanceList(bool* freed) : freed_(freed) {}
    ~FakeInstanceList() override { *freed_ = true; }
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return test_support::AnswerOnly<IZvEnumerator>(this, iid, obj);
    }
    TEST_NO_REFERENCE_COUNT
    void Add(IZvInstance* instance) override { items_.push_back(instance); }
    void Clear() override { items_.clear(); }
    // An empty list gives null, the same sign that Next uses for the end.
    void First(IZvInstance*& item) override {
        at_ = 0;
        item = at_ < items_.size() ? items_[at_] : nullptr;
    }
    // Relies on First having set the position; called without it, it would skip the first item.
    // Past the end it goes on giving null.
    void Next(IZvInstance*& item) override {
        ++at_;
        item = at_ < items_.size() ? items_[at_] : nullptr;
    }
    TObject* GetObject() override { return this; }

private:
    // Neither the flag nor the items are owned: the destructor frees no instance.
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
    // Ignores the index and sets one member only. The others keep what the caller's segment held,
    // so the test can see that a new segment has a null Curve.
    void GetSegment(int32_t, PathDefinitionType& segment) override { segment.EndDistance = 12.5f; }
    void SetOnlyOneCurve() override {}
};

// Every interface identifier declared anywhere in the program's sources, with
// the interface that declares it.
struct DeclaredIdentifier {
    std::string interfaceName;
    std::string file;
    TGUID id;
};

// Searches the sources for the words that begin an identifier declaration. What parses is
// returned; for the rest the file's path goes into unreadable, so that an identifier in another
// notation is reported and not silently left out.
std::vector<DeclaredIdentifier> DeclaredIdentifiers(std::vector<std::string>& unreadable) {
    namespace fs = std::filesystem;
    // The source root lies two levels above the test data, and the folders below are relative to
    // it.
    const fs::path root = fs::path(KAVRO_TEST_DATA).parent_path().parent_path();
    // Groups 1 to 3 hold the first three numbers and group 4 the text of exactly eight bytes. The
    // digit counts are limited to the width of each field, so the casts further down lose nothing.
    static const std::regex declaration(
        R"(TGUID IID\s*\{\s*0x([0-9A-Fa-f]{1,8})\s*,\s*0x([0-9A-Fa-f]{1,4})\s*,\s*0x([0-9A-Fa-f]{1,4})\s*,)"
        R"(\s*\{((?:\s*0x[0-9A-Fa-f]{1,2}\s*,){7}\s*0x[0-9A-Fa-f]{1,2})\s*\}\s*\})");
    static const std::regex classHead(R"(class\s+(\w+))");
    static const std::regex byteText(R"(0x([0-9A-Fa-f]{1,2}))");
    std::vector<DeclaredIdentifier> found;
    // The tests folder is not in this list, so declarations made by tests do not take part in the
    // comparison.
    for (const char* folder :
         {"foundation", "platform", "view", "alignment", "models", "roads", "terrain", "intersections",
          "traffic", "scenery", "project", "control", "apps", "tools"}) {
        std::error_code ec;
        // A folder that does not exist is passed over; with the error code given, the check does
        // not throw.
        if (!fs::is_directory(root / folder, ec)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (size_t at = text.find("TGUID IID"); at != std::string::npos;
                 at = text.find("TGUID IID", at + 1)) {
                std::smatch m;
                const auto from = text.cbegin() + static_cast<std::ptrdiff_t>(at);
                // The match has to begin right here. Without match_continuous the search would run
                // on to the next well-formed declaration, hide this one and count the other twice.
                if (!std::regex_search(from, text.cend(), m, declaration,
                                       std::regex_constants::match_continuous)) {
                    unreadable.push_back(entry.path().string());
                    continue;
                }
                DeclaredIdentifier d{"?", entry.path().lexically_relative(root).string(), {}};
                d.id.D1 = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
                d.id.D2 = static_cast<uint16_t>(std::stoul(m[2].str(), nullptr, 16));
                d.id.D3 = static_cast<uint16_t>(std::stoul(m[3].str(), nullptr, 16));
                const std::string bytes = m[4].str();
                size_t k = 0;
                // The pattern has already ensured eight bytes, so k runs from 0 to 7.
                for (std::sregex_iterator b(bytes.begin(), bytes.end(), byteText), e; b != e; ++b)
                    d.id.D4[k++] = static_cast<uint8_t>(std::stoul((*b)[1].str(), nullptr, 16));
                const std::string before = text.substr(0, at);
                // Each class head before the declaration overwrites the name, so the nearest one
                // remains. The declaration must therefore follow its own class head with no other
                // in between; with none at all the name stays a question mark.
                for (std::sregex_iterator c(before.begin(), before.end(), classHead), e; c != e; ++c)
                    d.interfaceName = (*c)[1].str();
                found.push_back(d);
            }
        }
    }
    return found;
}

} // namespace plugin_interfaces_test

using namespace plugin_interfaces_test;

TEST(PluginInterfaces, EveryIdentifierInTheProgramIsItsOwn) {
    std::vector<std::string> unreadable;
    const std::vector<DeclaredIdentifier> declared = DeclaredIdentifiers(unreadable);
    // The message is built only when the check fails, so front() is not called on an empty list.
    EXPECT_TRUE(unreadable.empty()) << "an identifier written in an unexpected form in "
                                    << unreadable.front();

    // What the scan reads is what the compiler sees.
    const std::pair<const char*, TGUID> compiled[] = {
        {"IZvObject", IZvObject::IID},
        {"IZvDBObject", IZvDBObject::IID},
        {"IZvProject", IZvProject::IID},
        {"IZvInstance", IZvInstance::IID},
        {"IZvEnumerator", IZvEnumerator::IID},
        {"IZvPathProbability", IZvPathProbability::IID},
        {"IZvPathfinder", IZvPathfinder::IID},
        {"ISupportWaypointCommands", ISupportWaypointCommands::IID},
        {"IZvDrivableCurve", IZvDrivableCurve::IID},
        {"IZvDrivableIntersectionCurve", IZvDrivableIntersectionCurve::IID},
        {"IZvIntersectionDrivepath", IZvIntersectionDrivepath::IID},
        {"IZvIntersection", IZvIntersection::IID},
        {"IupfPlugin", IupfPlugin::IID},
        {"IupfCommand", IupfCommand::IID},
        {"IupfApplicationServices", IupfApplicationServices::IID},
        {"IZvRoadLanePathfinder", IZvRoadLanePathfinder::IID},
        {"IZvModel", IZvModel::IID},
        {"IZvModelInstance", IZvModelInstance::IID},
        {"IZvSignInstance", IZvSignInstance::IID},
        {"IZvTexture", IZvTexture::IID},
    };
    // Guards the scan itself: digits read wrongly or an identifier given to the wrong class would
    // make the comparison below worthless. The ASSERT also keeps a missing name from being
    // dereferenced.
    for (const auto& [name, id] : compiled) {
        const auto it = std::find_if(declared.begin(), declared.end(),
                                     [&](const DeclaredIdentifier& d) { return d.interfaceName == name; });
        ASSERT_NE(it, declared.end()) << name;
        EXPECT_TRUE(it->id == id) << name << " in " << it->file;
    }

    // Each pair is compared once. Two interfaces with the same identifier could not be told apart
    // by a query, and a caller might use a pointer as the wrong type.
    for (size_t i = 0; i < declared.size(); ++i)
        for (size_t j = i + 1; j < declared.size(); ++j)
            EXPECT_FALSE(declared[i].id == declared[j].id)
                << declared[i].interfaceName << " (" << declared[i].file << ") and "
                << declared[j].interfaceName << " (" << declared[j].file << ") share one identifier";
}

// The queries start from one interface of an object and ask for another. Success is compared with
// static_cast, because each base of an object can have its own address.
TEST(PluginInterfaces, ObjectsAnswerOnlyTheirOwnInterfaces) {
    RoadLanePathfinderClass pathfinder(nullptr, 0);
    ThreeDeeStudioClass model(nullptr);
    IZvPathfinder* p = &pathfinder;
    IZvModel* m = &model;
    EXPECT_EQ(ZvQuery<IZvRoadLanePathfinder>(p), static_cast<IZvRoadLanePathfinder*>(&pathfinder));
    EXPECT_EQ(ZvQuery<IZvModel>(p), nullptr);
    EXPECT_EQ(ZvQuery<IupfPlugin>(p), nullptr);
    EXPECT_EQ(ZvQuery<IZvModel>(m), m);
    EXPECT_EQ(ZvQuery<IZvRoadLanePathfinder>(m), nullptr);
    EXPECT_EQ(ZvQuery<IupfPlugin>(m), nullptr);
}

TEST(PluginInterfaces, EnumeratorAnswersAndFreeEnumeratorFreesItsList) {
    bool freed = false;
    auto* list = new FakeInstanceList(&freed);
    IZvEnumerator* enumerator = ZvQuery<IZvEnumerator>(static_cast<IZvEnumerator*>(list));
    ASSERT_EQ(enumerator, static_cast<IZvEnumerator*>(list));
    EXPECT_EQ(ZvQuery<IZvPathProbability>(enumerator), nullptr);
    // A non-null address that is never dereferenced: the null found afterwards must then come from
    // First and not from the initial value.
    IZvInstance* item = reinterpret_cast<IZvInstance*>(&freed);
    enumerator->First(item);
    EXPECT_EQ(item, nullptr);

    // Frees the list behind the interface and clears the caller's variable, which makes the second
    // call below harmless.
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

// Names are exactly the identifiers as spelled in the code, odd spellings included, so correcting
// one would change the text that is read and written.
TEST(PluginInterfaces, EnumerationValuesReadAndWriteByName) {
    EXPECT_EQ(ZvEnumToName(ObstructionDisplayType::_DiaplayDefaultHole), "_DiaplayDefaultHole");
    EXPECT_EQ(ZvEnumToName(ObstructionDisplayType::_displayDestroyRoad), "_displayDestroyRoad");
    EXPECT_EQ(ZvEnumToName(ModelGroupType::_ReplaceModel), "_ReplaceModel");
    EXPECT_EQ(ZvEnumToName(SignalModels::_LeftMagic), "_LeftMagic");
    // A value outside the table gives an empty name and does not read past the end.
    EXPECT_EQ(ZvEnumToName(static_cast<CarLightModels>(9)), "");

    ModelGroupType group = ModelGroupType::_GeneralModel;
    // Upper and lower case are not told apart when reading. An unknown name returns false and
    // leaves the variable as it was, here still _VehicleModel.
    EXPECT_TRUE(ZvNameToEnum("_vehiclemodel", group));
    EXPECT_EQ(group, ModelGroupType::_VehicleModel);
    EXPECT_FALSE(ZvNameToEnum("_NoSuchModel", group));
    EXPECT_EQ(group, ModelGroupType::_VehicleModel);

    // Every table has one name per value.
    EXPECT_EQ(ZvEnumNames<TrafficControlCountryType>::Names.size(), 4u);
    // Values count from 0, so the last value plus one is the number of names needed. A name
    // missing in the middle would shift those after it.
    EXPECT_EQ(ZvEnumNames<SignalCommandType>::Names.size(), size_t(SignalCommandType::_scOff) + 1);
    EXPECT_EQ(ZvEnumNames<ModelGroupType>::Names.size(), size_t(ModelGroupType::_ReplaceModel) + 1);
    EXPECT_EQ(ZvEnumNames<SignalModels>::Names.size(), size_t(SignalModels::_LeftMagic) + 1);
    EXPECT_EQ(ZvEnumNames<IntersectionTrafficControlType>::Names.size(), 2u);
}

// Both parts count: m3 has the same code as m1 but another object, and that alone makes them
// differ.
TEST(PluginInterfaces, MethodReferencesCompareByCodeAndObject) {
    int a = 0, b = 0;
    const TMethod m1{&a, &b}, m2{&a, &b}, m3{&a, &a};
    EXPECT_EQ(m1, m2);
    EXPECT_FALSE(m1 == m3);
}
