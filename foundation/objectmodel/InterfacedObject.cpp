/*
 * Climbs the chain of owner pointers to find an enclosing object of a wanted class, and answers
 * interface queries; GetProject is that climb made for ProjectClass.
 */
#include "foundation/objectmodel/InterfacedObject.h"
#include "project/ProjectClass.h"

ZV_DEFINE_ABSTRACT_CLASS(InterfacedObjectClass, TObject)

InterfacedObjectClass::InterfacedObjectClass(TObject* owner) : owner_(owner) {}

InterfacedObjectClass::~InterfacedObjectClass() { owner_ = nullptr; }

// An owner that is not an InterfacedObjectClass ends the climb with nullptr, even if a match lies
// above it.
InterfacedObjectClass* InterfacedObjectClass::FindOwner(ClassRef cls) const {
    TObject* node = owner_;
    while (node) {
        auto* obj = ZvAs<InterfacedObjectClass>(node);
        if (!obj) return nullptr;
        if (obj->InheritsFrom(cls)) return obj;
        node = obj->owner_;
    }
    return nullptr;
}

void* InterfacedObjectClass::GetInterface(const TGUID& iid) {
    // Cast first, since ZvQuery turns the void pointer straight back into the interface type.
    if (iid == IZvObject::IID) return static_cast<IZvObject*>(this);
    return nullptr;
}

int32_t InterfacedObjectClass::QueryInterface(const TGUID& iid, void** obj) {
    void* found = GetInterface(iid);
    if (obj) *obj = found;
    return found ? S_OK : E_NOINTERFACE;
}

IZvProject* InterfacedObjectClass::GetProject() {
    auto* project = FindOwner<ProjectClass>();
    return project ? static_cast<IZvProject*>(project) : nullptr;
}
