#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "foundation/plugins/PluginInterfaces.h"

class ObjectInstanceClass;

// A reference as a scene file stores it: the instance's class name and its Index in the project's
// list of that class.
struct ImportItemType {
    std::string className;
    int32_t exportNumber = 0;
};

// References to placed instances of the project (the signal models of an approach), kept as
// (class name, index) pairs while a scene is read and resolved once the whole project is loaded.
class ObjectInstanceListManagerClass : public DBObjectClass, public IZvEnumerator {
    ZV_DECLARE_CLASS(ObjectInstanceListManagerClass)
public:
    // References one list may hold in a scene file; a signal head never has this many models.
    static constexpr int32_t MaxReferences = 10000;

    explicit ObjectInstanceListManagerClass(TObject* owner);
    ~ObjectInstanceListManagerClass() override;

    int32_t Cursor() const { return cursor_; }
    int32_t Count() const { return instances_.Count(); }
    // Instance i, 1-based.
    ObjectInstanceClass* Item(int32_t i) const;
    // Element 0 is never filled; empty when nothing is pending.
    const std::vector<ImportItemType>& Pending() const { return pending_; }
    // Exactly n + 1 pending elements (none for -1); a count outside -1..MaxReferences is a range error.
    void SetPendingCount(int32_t n);

    // IZvEnumerator
    void Add(IZvInstance* instance) override;
    void Clear() override;
    void First(IZvInstance*& item) override;
    void Next(IZvInstance*& item) override;
    void Current(IZvInstance*& item) const;
    // An absent instance changes nothing.
    void Remove(ObjectInstanceClass* instance);

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

    // IZvObject and IZvDBObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(DBObjectClass)

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    int32_t cursor_ = 0; // 1-based; 0 before the start or past the end
    std::vector<ImportItemType> pending_;
    ObjectListClass instances_{false};

    ImportItemType& PendingAt(const ImportIndexList& indices);
};
