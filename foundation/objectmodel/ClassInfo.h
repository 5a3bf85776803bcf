#pragma once
#include <string>

class TObject;
class InterfacedObjectClass;

// Run-time class references: scene objects are created by class name, lists
// check the class of their items and owner lookups walk by class.
struct ClassInfo {
    const char* Name;
    const ClassInfo* Parent;
    // Virtual constructor Create(Owner); null for classes that cannot be made from an owner alone.
    InterfacedObjectClass* (*Create)(TObject* owner);

    bool InheritsFrom(const ClassInfo* other) const {
        for (const ClassInfo* c = this; c; c = c->Parent)
            if (c == other) return true;
        return false;
    }
};
using ClassRef = const ClassInfo*;

template <class T> InterfacedObjectClass* ZvConstructFromOwner(TObject* owner) { return new T(owner); }

// Declares the class reference of a class; every class derived from TObject uses it.
#define ZV_DECLARE_CLASS(Name)                                                                          \
public:                                                                                                 \
    static const ClassInfo Class;                                                                       \
    ClassRef ClassType() const override { return &Name::Class; }

// Defines it in the class's source file. Scene classes get the virtual constructor.
#define ZV_DEFINE_CLASS(Name, ParentName)                                                               \
    const ClassInfo Name::Class{#Name, &ParentName::Class, &ZvConstructFromOwner<Name>};
#define ZV_DEFINE_ABSTRACT_CLASS(Name, ParentName) const ClassInfo Name::Class{#Name, &ParentName::Class, nullptr};

// Root of every class the containers and the object model handle.
class TObject {
public:
    static const ClassInfo Class;
    virtual ~TObject() = default;
    virtual ClassRef ClassType() const { return &TObject::Class; }
    bool InheritsFrom(ClassRef cls) const { return ClassType()->InheritsFrom(cls); }
    std::string ClassName() const { return ClassType()->Name; }

protected:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
};

// Checked down-cast by class reference.
template <class T> T* ZvAs(TObject* obj) { return obj && obj->InheritsFrom(&T::Class) ? static_cast<T*>(obj) : nullptr; }
template <class T> const T* ZvAs(const TObject* obj) {
    return obj && obj->InheritsFrom(&T::Class) ? static_cast<const T*>(obj) : nullptr;
}
