#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(ProjectClass, DBObjectClass)

ProjectClass* CurrentProject = nullptr;

ProjectClass::ProjectClass(TObject* owner) : DBObjectClass(owner) {}

ProjectClass::~ProjectClass() {
    if (CurrentProject == this) CurrentProject = nullptr;
}

void* ProjectClass::GetInterface(const TGUID& iid) {
    if (iid == IZvProject::IID) return static_cast<IZvProject*>(this);
    return DBObjectClass::GetInterface(iid);
}
