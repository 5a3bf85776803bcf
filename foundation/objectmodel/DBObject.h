#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/Visible.h"
#include "platform/StringList.h"

class ImportVariantClass;
class ExportClass;
class SceneMemoryBudget;

using ImportIndexList = std::vector<int32_t>;

// Where a value was read: its line, counted as the reader counts lines; no line (0) for a value that
// was not read from a file. Kept beside a value that can be checked only once more of the scene is
// read (a number naming another object, a count its items must fill), so that its refusal can name
// where the value stands (ImportCheckAt). One number a value: files come from the network.
struct ImportPlace {
    int32_t Line = 0;
    // The line being read on this thread; no line outside a read.
    static ImportPlace Here();
};

struct PlugInDataEntry {
    int32_t Key = 0;
    std::unique_ptr<TStringList> Values;
};

// Twenty flags, one per named view set of the project.
using VisibilityDisplayArray = std::array<bool, 20>;

// ZV_FORWARD_IZVOBJECT, and IZvDBObject's own operations, for an interface derived from
// IZvDBObject beside Base (DBObjectClass or one of its subclasses).
#define ZV_FORWARD_IZVDBOBJECT(Base)                                                                         \
    ZV_FORWARD_IZVOBJECT(Base)                                                                               \
    std::string GetPlugInData(int32_t key, const std::string& name) override {                               \
        return Base::GetPlugInData(key, name);                                                               \
    }                                                                                                        \
    void SetPlugInData(int32_t key, const std::string& name, const std::string& value) override {            \
        Base::SetPlugInData(key, name, value);                                                               \
    }                                                                                                        \
    ZvPointType GetCentre() override {                                                                       \
        return Base::GetCentre();                                                                            \
    }

// Base of every object stored in a scene file.
class DBObjectClass : public VisibleClass, public IZvDBObject {
    ZV_DECLARE_CLASS(DBObjectClass)
public:
    explicit DBObjectClass(TObject* owner);
    ~DBObjectClass() override;

    int32_t Index = 0;
    std::vector<PlugInDataEntry> PlugInData;
    VisibilityDisplayArray DisplayedIn;
    int32_t VisibilityGroup = 0;

    virtual void Renumber() {}
    virtual void Export(ExportClass& writer);
    // Copy through classRef's constructor (own class when null) into newOwner (own owner when null).
    virtual std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                                 ClassRef classRef);
    // Answers whether the name was known. An object value is taken with value.AsObject().
    virtual bool ImportField(const std::string& name, const ImportIndexList& indices,
                             ImportVariantClass& value);
    virtual void AfterLoad() {}
    // A root object that is a whole scene keeps the budget its read began.
    virtual SceneMemoryBudget* MemoryBudget() { return nullptr; }
    // Whether a file may hold an object of this class within owner (nullptr for a root line). What
    // takes much from its creation on, such as the whole scene or its ground, is refused where the
    // scene format has none, so that nesting cannot multiply it.
    virtual bool MayStandWithin(const DBObjectClass* owner) const {
        (void)owner;
        return true;
    }

    void SetIndex(int32_t i);
    bool IsDisplayedIn(int i) const;
    // The keys "displayAll", "displayBefore" and "displayAfter" into the first three variants; false
    // for any other name.
    bool ImportDisplayedIn(const std::string& name, ImportVariantClass& value);
    std::unique_ptr<DBObjectClass> CloneWithGroup(TObject* newOwner, ClassRef classRef);

    static ClassRef FindClass(const std::string& name);
    static void RegisterClass(ClassRef cls);

    // IZvDBObject
    std::string GetPlugInData(int32_t key, const std::string& name) override;
    void SetPlugInData(int32_t key, const std::string& name, const std::string& value) override;
    ZvPointType GetCentre() override { return Centre; }
    // IZvObject, answered once for both bases
    ZV_FORWARD_IZVOBJECT(InterfacedObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;
};

struct DBObjectClassListClass {
    ClassRef ClassReference;
    std::string UpperName;
};
// Filled once by RegisterSceneClasses and read-only afterwards.
const std::vector<DBObjectClassListClass>& SceneClassRegistry();
// Registers every scene class of the program; runs once, before the first lookup.
void RegisterSceneClasses();
void EnsureSceneClassesRegistered();

int32_t IndexOrDefault(const DBObjectClass* object, int32_t def);

using DBObjectArray = std::vector<DBObjectClass*>;
void RenumberObjectArray(DBObjectArray& array);
