#include "traffic/TrafficProfileClass.h"

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/store/ThreeDeeStudio.h"
// Profiles name their models by place in the project's model list.
#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(TrafficProfileOptionClass, DBObjectClass)
ZV_DEFINE_CLASS(TrafficProfileClass, DBObjectClass)
ZV_DEFINE_ABSTRACT_CLASS(TrafficProfileListClass, ObjectListClass)

namespace traffic_profile {

// The project the object belongs to, else the current one.
ProjectClass* ProjectOf(InterfacedObjectClass& object) {
    ProjectClass* project = object.FindOwner<ProjectClass>();
    return project ? project : CurrentProject;
}

} // namespace traffic_profile

TrafficProfileOptionClass::TrafficProfileOptionClass(TObject* owner) : DBObjectClass(owner) {}

bool TrafficProfileOptionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    if (name == "model") {
        modelNumber = value.AsInteger();
    } else if (name == "trailer") {
        trailerNumber = value.AsInteger();
    } else if (name == "weight") {
        weight = value.AsInteger();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void TrafficProfileOptionClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    ProjectClass* project = traffic_profile::ProjectOf(*this);
    const auto at = [project](int32_t number) -> ThreeDeeStudioClass* {
        if (!project || number < 1 || size_t(number) >= project->modelList.size())
            throw ERangeError("Model " + std::to_string(number) + " of a traffic profile does not exist");
        return ZvAs<ThreeDeeStudioClass>(project->modelList[size_t(number)]);
    };
    model = at(modelNumber);
    trailer = trailerNumber > 0 ? at(trailerNumber) : nullptr;
}

TrafficProfileClass::TrafficProfileClass(TObject* owner) : DBObjectClass(owner) {
    options_.ItemClass = &TrafficProfileOptionClass::Class;
    const auto taken = [](const std::string& candidate) {
        return CurrentProject && !CurrentProject->IsTrafficProfileNameFree(candidate, nullptr);
    };
    for (int32_t n = 1;; ++n) {
        name = "Traffic Profile " + std::to_string(n);
        if (!taken(name)) break;
    }
}

std::unique_ptr<TrafficProfileClass>
TrafficProfileClass::CreateWithVehicle(TObject* owner, int32_t modelNumber, int32_t trailerNumber,
                                       int32_t weight, ThreeDeeStudioClass* trailer,
                                       ThreeDeeStudioClass* model) {
    auto profile = std::make_unique<TrafficProfileClass>(owner);
    TrafficProfileOptionClass* option = profile->AddOption(model, trailer, weight);
    option->modelNumber = modelNumber;
    option->trailerNumber = trailerNumber;
    return profile;
}

TrafficProfileOptionClass* TrafficProfileClass::AddOption(ThreeDeeStudioClass* model,
                                                          ThreeDeeStudioClass* trailer, int32_t weight) {
    auto option = std::make_unique<TrafficProfileOptionClass>(this);
    option->model = model;
    option->trailer = trailer;
    option->weight = weight;
    options_.Add(option.get());
    return option.release();
}

TrafficProfileOptionClass* TrafficProfileClass::GetOption(int32_t i) const {
    return static_cast<TrafficProfileOptionClass*>(options_.GetItem(i));
}

int32_t TrafficProfileClass::GetTotalWeight() const {
    int32_t total = 0;
    for (int32_t i = 1; i <= GetOptionCount(); ++i)
        total += GetOption(i)->weight;
    return total;
}

bool TrafficProfileClass::ImportField(const std::string& key, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (key == "name") {
        name = value.AsString();
    } else if (key == "option") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<TrafficProfileOptionClass>(object.get())) throw EInvalidCast();
        object->SetOwner(this);
        options_.Add(object.get());
        object.release();
    } else {
        return DBObjectClass::ImportField(key, indices, value);
    }
    return true;
}

void TrafficProfileClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    for (int32_t i = 1; i <= GetOptionCount(); ++i)
        GetOption(i)->AfterLoad();
}

TrafficProfileListClass::TrafficProfileListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &TrafficProfileClass::Class;
}

TrafficProfileClass* TrafficProfileListClass::Items(int32_t i) const {
    return static_cast<TrafficProfileClass*>(GetItem(i));
}
