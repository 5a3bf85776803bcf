// Fuzz target: scene text of an instance reference list, read, resolved against a small project,
// walked, cloned both ways and resolved again.
#include <cstdint>
#include <exception>
#include <memory>

#include "fuzz/SceneInput.h"
#include "intersections/ObjectInstanceList.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "project/ProjectClass.h"

namespace {

// Two models (the second place emptied) and one sign.
ProjectClass& FuzzProject() {
    static ProjectClass* project = [] {
        auto* p = new ProjectClass(nullptr);
        auto* model = new ModelInstanceClass(p);
        model->Index = 1;
        auto* sign = new SignInstanceClass(p);
        sign->Index = 1;
        p->ModelInstances = {nullptr, model, nullptr};
        p->SignInstances = {nullptr, sign};
        return p;
    }();
    return *project;
}

void Walk(ObjectInstanceListManagerClass& list) {
    IZvInstance* item = nullptr;
    int steps = 0;
    for (list.First(item); item && steps < 100000; list.Next(item))
        ++steps;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSceneInput(data, size, [](DBObjectClass& top) {
        auto* list = ZvAs<ObjectInstanceListManagerClass>(&top);
        if (!list) return;
        list->SetOwner(&FuzzProject());
        list->AfterLoad();
        Walk(*list);
        auto same = list->Clone(nullptr, false, nullptr);
        auto indexed = list->Clone(nullptr, true, nullptr);
        indexed->AfterLoad();
        if (auto* again = ZvAs<ObjectInstanceListManagerClass>(indexed.get())) Walk(*again);
        if (list->Count() > 0) list->Remove(list->Item(1));
    });
    return 0;
}
