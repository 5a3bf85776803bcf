#pragma once
#include "foundation/objectmodel/ClassInfo.h"
#include "foundation/objectmodel/ZvInterfaces.h"

// A class that adds an interface derived from IZvObject beside Base holds a second copy of
// IZvObject's operations; this answers that copy (and Base's) once, with Base's answers.
#define ZV_FORWARD_IZVOBJECT(Base)                                                                       \
    TObject* GetObject() override { return Base::GetObject(); }                                          \
    IZvProject* GetProject() override { return Base::GetProject(); }                                     \
    TObject* GetOwner() override { return Base::GetOwner(); }                                            \
    int32_t QueryInterface(const TGUID& iid, void** obj) override {                                      \
        return Base::QueryInterface(iid, obj);                                                           \
    }                                                                                                    \
    int32_t _AddRef() override { return 1; }                                                             \
    int32_t _Release() override { return 1; }

// Root of the scene model: knows its owner and answers IZvObject.
class InterfacedObjectClass : public TObject, public IZvObject {
    ZV_DECLARE_CLASS(InterfacedObjectClass)
public:
    explicit InterfacedObjectClass(TObject* owner);
    ~InterfacedObjectClass() override;
    InterfacedObjectClass(const InterfacedObjectClass&) = delete;
    InterfacedObjectClass& operator=(const InterfacedObjectClass&) = delete;

    TObject* Owner() const { return owner_; }
    void SetOwner(TObject* newOwner) { owner_ = newOwner; }
    // Nearest owner above this object that is an instance of cls; never the object itself.
    InterfacedObjectClass* FindOwner(ClassRef cls) const;
    template <class T> T* FindOwner() const { return static_cast<T*>(FindOwner(&T::Class)); }

    // IInterface
    int32_t QueryInterface(const TGUID& iid, void** obj) override;
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }
    // IZvObject
    TObject* GetObject() override { return this; }
    IZvProject* GetProject() override;
    TObject* GetOwner() override { return owner_; }

protected:
    // Subclasses that answer further interfaces extend this and call the base.
    virtual void* GetInterface(const TGUID& iid);

private:
    TObject* owner_;
};

// Typed interface query: nullptr when the object does not answer it.
template <class I> I* ZvQuery(IInterface* obj) {
    void* out = nullptr;
    if (obj && obj->QueryInterface(I::IID, &out) == S_OK) return static_cast<I*>(out);
    return nullptr;
}
