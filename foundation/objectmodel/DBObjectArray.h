#pragma once
#include "foundation/objectmodel/DBObject.h"

// A scene object that owns a 1-based array of child scene objects and reads
// them from the scene file ("arrayCount", "arrayItem").
class DBObjectArrayClass : public DBObjectClass {
    ZV_DECLARE_CLASS(DBObjectArrayClass)
public:
    explicit DBObjectArrayClass(TObject* owner);
    DBObjectArrayClass(TObject* owner, ClassRef elementClass);
    ~DBObjectArrayClass() override;

    // The class that growing the array creates; each subclass answers its own.
    virtual ClassRef ElementClass() const { return &DBObjectClass::Class; }
    // Per-instance replacement of ElementClass; null means ElementClass.
    ClassRef ElementClassRef() const { return elementClassRef_ ? elementClassRef_ : ElementClass(); }
    void SetElementClassRef(ClassRef cls) { elementClassRef_ = cls; }

    int32_t GetCount() const { return static_cast<int32_t>(Elements.size()) - 1; }
    void SetCount(int32_t n);
    DBObjectClass* GetItem(int32_t index) const;
    // Index 1 or above; the array grows to it. The element that was in the
    // place is not freed: from now on the caller owns it, so two elements can
    // swap places.
    void SetItem(int32_t index, DBObjectClass* element);
    // The element at index (1..n), taken out; the caller owns it.
    virtual DBObjectClass* Extract(int32_t index);

    void Renumber() override;
    void Export(ExportClass& writer) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices, ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices, ImportVariantClass& value) override;
    void AfterLoad() override;

    // Place 0 stays empty; the array owns places 1..n.
    DBObjectArray Elements{nullptr};

    // Largest "arrayCount" accepted from a file.
    static constexpr int32_t MaxFileCount = 1 << 18;

private:
    ClassRef elementClassRef_ = nullptr;
};
