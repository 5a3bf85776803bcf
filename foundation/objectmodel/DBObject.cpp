/*
 * Keeps the list of scene classes and the fields that scene objects have in common. FindClass goes
 * through SceneClassRegistry, which runs RegisterSceneClasses once before the first lookup;
 * RegisterClass appends to the same list. ImportField takes one named value at a time and answers
 * whether it knew the name, while Clone builds a copy through a class's virtual constructor and
 * then copies fields. DBObjectArrayClass extends both and calls them for the shared part.
 */
#include "foundation/objectmodel/DBObject.h"

#include <mutex>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(DBObjectClass, VisibleClass)

namespace {
std::vector<DBObjectClassListClass>& Registry() {
    // Function-local, so the list exists when the first registration arrives, whatever the order
    // of static initialisation.
    static std::vector<DBObjectClassListClass> registry;
    return registry;
}
std::once_flag g_registerOnce;
} // namespace

const std::vector<DBObjectClassListClass>& SceneClassRegistry() {
    EnsureSceneClassesRegistered();
    return Registry();
}

void EnsureSceneClassesRegistered() {
    std::call_once(g_registerOnce, RegisterSceneClasses);
}

DBObjectClass::DBObjectClass(TObject* owner) : VisibleClass(owner) {
    DisplayedIn.fill(true);
}

DBObjectClass::~DBObjectClass() {
    PlugInData.clear();
}

void* DBObjectClass::GetInterface(const TGUID& iid) {
    if (iid == IZvDBObject::IID) return static_cast<IZvDBObject*>(this);
    // IZvObject is reachable through both bases, so the cast names InterfacedObjectClass as its
    // path; a direct cast would be ambiguous.
    if (iid == IZvObject::IID) return static_cast<IZvObject*>(static_cast<InterfacedObjectClass*>(this));
    return VisibleClass::GetInterface(iid);
}

void DBObjectClass::Export(ExportClass&) {}

std::unique_ptr<DBObjectClass> DBObjectClass::Clone(TObject* newOwner, bool, ClassRef classRef) {
    if (!newOwner) newOwner = Owner();
    if (!classRef) classRef = ClassType();
    // Checked before Create runs: the static_cast below holds only for a class derived from
    // DBObjectClass.
    ZV_ASSERT(classRef->Create && classRef->InheritsFrom(&DBObjectClass::Class), "Clone: not a scene class");
    std::unique_ptr<DBObjectClass> copy(static_cast<DBObjectClass*>(classRef->Create(newOwner)));
    // VisibilityGroup keeps the value the constructor gave it; CloneWithGroup is the variant that
    // copies it.
    copy->Index = Index;
    copy->DisplayedIn = DisplayedIn;
    // Each entry owns its list, so the copy gets lists of its own.
    for (const auto& e : PlugInData)
        copy->PlugInData.push_back({e.Key, std::make_unique<TStringList>(*e.Values)});
    return copy;
}

std::unique_ptr<DBObjectClass> DBObjectClass::CloneWithGroup(TObject* newOwner, ClassRef classRef) {
    auto copy = Clone(newOwner, true, classRef);
    copy->VisibilityGroup = VisibilityGroup;
    return copy;
}

bool DBObjectClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                ImportVariantClass& value) {
    if (name == "visibilityGroup") {
        VisibilityGroup = value.AsInteger();
        return true;
    }
    if (name == "displayedIn") {
        if (indices.empty() || indices[0] < 0) throw ERangeError();
        // Indices from 20 up are accepted and dropped, so [25] is no error, while a missing or
        // negative index throws.
        if (indices[0] <= 19) DisplayedIn[indices[0]] = value.AsBoolean();
        return true;
    }
    if (name == "plugInData") {
        if (indices.empty()) throw ERangeError();
        PlugInData.push_back({indices[0], value.AsStringList()});
        return true;
    }
    // The closing line of an object comes through here too and counts as known.
    return name == "end";
}

void DBObjectClass::SetIndex(int32_t i) {
    Index = i;
    Renumber();
}

bool DBObjectClass::ImportDisplayedIn(const std::string& name, ImportVariantClass& value) {
    static const char* const keys[] = {"displayAll", "displayBefore", "displayAfter"};
    for (int i = 0; i < 3; ++i)
        if (name == keys[i]) {
            DisplayedIn[size_t(i)] = value.AsBoolean();
            return true;
        }
    return false;
}

bool DBObjectClass::IsDisplayedIn(int i) const {
    if (i < 0 || i > 19) throw ERangeError();
    return DisplayedIn[i];
}

ClassRef DBObjectClass::FindClass(const std::string& name) {
    std::string upper = UpperCase(name);
    for (const auto& e : SceneClassRegistry())
        if (e.UpperName == upper) return e.ClassReference;
    return nullptr;
}

void DBObjectClass::RegisterClass(ClassRef cls) {
    ZV_ASSERT(cls && cls->InheritsFrom(&DBObjectClass::Class) && cls->Create,
              "RegisterClass: not a scene class");
    // Appends through Registry() because SceneClassRegistry() would re-enter the running call_once
    // when RegisterSceneClasses calls here.
    Registry().push_back({cls, UpperCase(cls->Name)});
}

std::string DBObjectClass::GetPlugInData(int32_t key, const std::string& name) {
    for (const auto& e : PlugInData)
        if (e.Key == key) return e.Values->Value(name);
    return {};
}

void DBObjectClass::SetPlugInData(int32_t key, const std::string& name, const std::string& value) {
    for (auto& e : PlugInData)
        if (e.Key == key) {
            e.Values->SetValue(name, value);
            return;
        }
    // First value under this key: its entry is made on demand.
    PlugInData.push_back({key, std::make_unique<TStringList>()});
    PlugInData.back().Values->SetValue(name, value);
}

int32_t IndexOrDefault(const DBObjectClass* object, int32_t def) {
    return object ? object->Index : def;
}

void RenumberObjectArray(DBObjectArray& array) {
    // Starts at 1 because place 0 stays empty; arrays of size 0 or 1 are left alone.
    for (size_t i = 1; i < array.size(); ++i)
        if (array[i]) array[i]->SetIndex(static_cast<int32_t>(i));
}
