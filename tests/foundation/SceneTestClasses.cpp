/*
 * Defines and registers the scene classes that stand in for real ones, and reads scene text into
 * them. ReadScene registers the classes first, because the reader creates objects by class name,
 * then hands the root object to the caller. ValueProbeClass keeps what each conversion of a field
 * value gives.
 */
#include "SceneTestClasses.h"

#include <mutex>

#include "tests/support/Deadline.h"

ZV_DEFINE_CLASS(TestNodeClass, DBObjectClass)
ZV_DEFINE_CLASS(TestRoadClass, TestNodeClass)
ZV_DEFINE_CLASS(TestSkyClass, TestNodeClass)
ZV_DEFINE_CLASS(ValueProbeClass, TestNodeClass)
const ClassInfo TestFlightPathClass::Class{"FlightPathClass", &TestNodeClass::Class,
                                          &ZvConstructFromOwner<TestFlightPathClass>};

// Records each name, known or not, then converts the value as the name demands; "n" is converted
// twice, as integer and as boolean. Apart from "pic", fields go on to the base class, which
// decides whether they count as known.
bool ValueProbeClass::ImportField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& v) {
    seen.push_back(name);
    if (name == "block") block = v.AsBlock();
    if (name == "n") {
        ints.push_back(v.AsInteger());
        bools.push_back(v.AsBoolean());
    }
    if (name == "nan") nan = v.AsDouble();
    if (name == "big") bigBool = v.AsBoolean();
    if (name == "bin") {
        binCount = v.AsInteger();
        auto b = v.AsBinary();
        bin.assign(reinterpret_cast<const char*>(b.Data), static_cast<size_t>(b.Size));
    }
    if (name == "raw") {
        auto b = v.AsRawData();
        raw.assign(reinterpret_cast<const char*>(b.Data), static_cast<size_t>(b.Size));
    }
    if (name == "list") list = v.AsStringList()->Strings;
    if (name == "idx") idx = indices;
    if (name == "pic") {
        pic = v.AsBitmap();
        return true;
    }
    return TestNodeClass::ImportField(name, indices, v);
}

void RegisterTestSceneClasses() {
    static std::once_flag once;
    // The program's classes are registered first, so that the lookup of "FlightPathClass" below
    // finds an existing one and the substitute is skipped.
    std::call_once(once, [] {
        EnsureSceneClassesRegistered();
        DBObjectClass::RegisterClass(&TestNodeClass::Class);
        DBObjectClass::RegisterClass(&TestRoadClass::Class);
        DBObjectClass::RegisterClass(&TestSkyClass::Class);
        DBObjectClass::RegisterClass(&ValueProbeClass::Class);
        if (!DBObjectClass::FindClass("FlightPathClass")) DBObjectClass::RegisterClass(&TestFlightPathClass::Class);
    });
}

std::unique_ptr<DBObjectClass> ReadScene(const std::string& text, ImportClass::ProgressCallback progress) {
    RegisterTestSceneClasses();
    // A read of these small texts takes milliseconds; a fault that makes the reader loop fails here.
    const test_support::Deadline deadline("reading a scene text", std::chrono::seconds(60));
    // Declared before the reader, which works on it, so it is destroyed after it.
    TMemoryStream stream(text);
    ImportClass reader(stream, std::move(progress));
    return reader.TakeTopObject();
}
