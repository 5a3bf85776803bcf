#pragma once
// Small scene classes for the object-model and reader tests.
#include <atomic>
#include <string>

#include "foundation/objectmodel/DBObjectArray.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "platform/StringList.h"

// Counts live instances, so tests can see that a failed read frees everything.
class TestNodeClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TestNodeClass)
public:
    explicit TestNodeClass(TObject* owner) : DBObjectClass(owner) { ++Alive; }
    ~TestNodeClass() override { --Alive; }
    static inline std::atomic<int> Alive{0};

    std::vector<std::unique_ptr<DBObjectClass>> Kids;
    std::vector<std::string> Fields; // "name=value" of every field it knew
    double Number = 0;
    std::string Text;
    int AfterLoads = 0;

    void AfterLoad() override {
        ++AfterLoads;
        DBObjectClass::AfterLoad();
    }

    bool ImportField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& value) override {
        if (name == "child") {
            Kids.push_back(value.AsObject());
            return true;
        }
        if (name == "number") {
            Number = value.AsDouble();
            return true;
        }
        if (name == "text") {
            Text = value.AsString();
            return true;
        }
        return DBObjectClass::ImportField(name, indices, value);
    }
};

class TestRoadClass : public TestNodeClass {
    ZV_DECLARE_CLASS(TestRoadClass)
public:
    using TestNodeClass::TestNodeClass;
};

class TestSkyClass : public TestNodeClass {
    ZV_DECLARE_CLASS(TestSkyClass)
public:
    using TestNodeClass::TestNodeClass;
};

// Registered under the name "FlightPathClass" when the program has no such class yet.
class TestFlightPathClass : public TestNodeClass {
    ZV_DECLARE_CLASS(TestFlightPathClass)
public:
    using TestNodeClass::TestNodeClass;
};

// Records what the reader hands it, kind by kind.
class ValueProbeClass : public TestNodeClass {
    ZV_DECLARE_CLASS(ValueProbeClass)
public:
    using TestNodeClass::TestNodeClass;
    bool ImportField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& v) override;
    std::vector<std::string> seen;
    ImportBlockType block;
    std::vector<int> ints;
    std::vector<bool> bools;
    double nan = 0;
    bool bigBool = true;
    int binCount = 0;
    std::string bin, raw;
    std::vector<std::string> list;
    ImportIndexList idx;
    std::unique_ptr<TBitmap> pic;
};

// Registers the test classes once, after the program's own.
void RegisterTestSceneClasses();

// Reads text as a scene file; the reader's root object.
std::unique_ptr<DBObjectClass> ReadScene(const std::string& text, ImportClass::ProgressCallback progress = {});
