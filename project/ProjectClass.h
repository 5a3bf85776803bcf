#pragma once
#include "foundation/objectmodel/DBObject.h"

// The scene root. One current project exists while a scene is open.
class ProjectClass : public DBObjectClass, public IZvProject {
    ZV_DECLARE_CLASS(ProjectClass)
public:
    explicit ProjectClass(TObject* owner);
    ~ProjectClass() override;

    // The driving side of the scene's country; answered by the traffic rules once they are part of the
    // project.
    virtual bool DrivesOnRight() const { return false; }

    // IZvObject, answered once for every base
    TObject* GetObject() override { return DBObjectClass::GetObject(); }
    IZvProject* GetProject() override { return DBObjectClass::GetProject(); }
    TObject* GetOwner() override { return DBObjectClass::GetOwner(); }
    int32_t QueryInterface(const TGUID& iid, void** obj) override {
        return DBObjectClass::QueryInterface(iid, obj);
    }
    int32_t _AddRef() override { return 1; }
    int32_t _Release() override { return 1; }

protected:
    void* GetInterface(const TGUID& iid) override;
};

// The open scene's project, or nullptr.
extern ProjectClass* CurrentProject;
