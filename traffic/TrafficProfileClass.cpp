/*
 * Draws random cars from weighted vehicle options. Loading takes two steps: ImportField records
 * only the numbers of the models, and AfterLoad turns them into pointers once the project's model
 * list is filled, so a loaded profile has no models to give before that. A draw then runs from
 * CreateVehicle through GetTotalWeight to ChooseVehicle, which reads the geometry from the models'
 * named plug-in values. Clone can go the other way and write the pointers back as numbers. Options
 * and models are both counted from 1.
 */
#include "traffic/TrafficProfileClass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/Weights.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/StringList.h"
#include "models/store/ThreeDeeStudio.h"
// Profiles name their models by place in the project's model list.
#include "project/ProjectClass.h"
#include "traffic/CarInstanceClass.h"

ZV_DEFINE_CLASS(TrafficProfileOptionClass, DBObjectClass)
ZV_DEFINE_CLASS(TrafficProfileClass, DBObjectClass)
ZV_DEFINE_ABSTRACT_CLASS(TrafficProfileListClass, ObjectListClass)

namespace traffic_profile {

// The project the object belongs to, else the current one.
ProjectClass* ProjectOf(InterfacedObjectClass& object) {
    ProjectClass* project = object.FindOwner<ProjectClass>();
    // Null when there is neither, so both callers test the result.
    return project ? project : CurrentProject;
}

// Missing or unreadable numbers read as missing.
bool NamedNumber(ThreeDeeStudioClass* model, const std::string& name, double& number) {
    std::string text;
    if (!GetModelNamedValue(model, name, text)) return false;
    // NaN as the default makes unreadable text fail the finite test below, where a default of 0
    // would pass for a real 0. The output is overwritten even then, so a caller may use it only
    // after a true result.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    number = StrToFloatDef(text, nan);
    return std::isfinite(number);
}

bool NamedFlag(ThreeDeeStudioClass* model, const std::string& name) {
    std::string text;
    if (!GetModelNamedValue(model, name, text)) return false;
    std::string upper = text;
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for non-ASCII text.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    // Text that is neither word counts as a number: "1" sets the flag, while "0" and unreadable
    // text leave it off.
    const double v = StrToFloatDef(text, 0);
    return v != 0;
}

// The model's place in the project's model list; 0 for none.
int32_t ModelNumberOf(InterfacedObjectClass& from, ThreeDeeStudioClass* model) {
    ProjectClass* project = ProjectOf(from);
    if (!model || !project) return 0;
    // Starts at 1 because 0 is the answer for "no model"; AfterLoad reads the numbers by the same
    // count.
    for (size_t i = 1; i < project->modelList.size(); ++i)
        if (project->modelList[i] == model) return int32_t(i);
    return 0;
}

} // namespace traffic_profile

bool GetModelNamedValue(ThreeDeeStudioClass* model, const std::string& name, std::string& value) {
    if (!model) return false;
    // The first entry that has the name decides, even if its value is empty text or a later entry
    // has the name too. When none has it, the output stays as the caller left it.
    for (const PlugInDataEntry& entry : model->PlugInData) {
        if (!entry.Values) continue;
        const int32_t i = entry.Values->IndexOfName(name);
        if (i >= 0) {
            value = entry.Values->Value(name);
            return true;
        }
    }
    return false;
}

TrafficProfileOptionClass::TrafficProfileOptionClass(TObject* owner) : DBObjectClass(owner) {}

std::unique_ptr<DBObjectClass> TrafficProfileOptionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                                ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* o = ZvAs<TrafficProfileOptionClass>(copy.get())) {
        o->weight = weight;
        // As indices, the numbers are worked out afresh from the pointers, since an option made by
        // AddOption still has 0 in both. The copy's pointers are not set here; its AfterLoad can
        // find them from the numbers.
        if (referencesAsIndices) {
            o->modelNumber = traffic_profile::ModelNumberOf(*this, model);
            o->trailerNumber = traffic_profile::ModelNumberOf(*this, trailer);
        } else {
            o->model = model;
            o->trailer = trailer;
            o->modelNumber = modelNumber;
            o->trailerNumber = trailerNumber;
        }
    }
    return copy;
}

bool TrafficProfileOptionClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    // Which numbers name a model is known only once the scene is read.
    if (name == "model") {
        modelNumber = value.AsInteger();
        modelPlace = ImportPlace::Here();
    } else if (name == "trailer") {
        trailerNumber = value.AsInteger();
        trailerPlace = ImportPlace::Here();
    } else if (name == "weight") {
        weight = weights::Bounded(value.AsInteger(), "Traffic profile option");
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void TrafficProfileOptionClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    ProjectClass* project = traffic_profile::ProjectOf(*this);
    const auto at = [this, project](int32_t number, ImportPlace place, const char* key) {
        ThreeDeeStudioClass* found = nullptr;
        // Place 0 of the list is never accepted: with a list of size 4, the numbers 1 to 3 can
        // name a model, and 0 or 4 end in the range error.
        ImportCheckAt(place, *this, key, {}, [&] {
            if (project && number >= 1 && size_t(number) < project->modelList.size())
                found = ZvAs<ThreeDeeStudioClass>(project->modelList[size_t(number)]);
            // A sized list can leave a place empty: that model does not exist either.
            if (!found)
                throw ERangeError("Model " + std::to_string(number) + " of a traffic profile does not exist");
        });
        return found;
    };
    model = at(modelNumber, modelPlace, "model");
    // Only the trailer may be left out. A model number of 0 is looked up like any other and fails,
    // so each loaded option must name a model.
    trailer = trailerNumber != 0 ? at(trailerNumber, trailerPlace, "trailer") : nullptr;
    // Files of 2.00.42 and before kept no vehicle roles: the profile gives them.
    if (VersionToInt(ImportFileVersion) > 20042) return;
    // A lone model that is already a cab keeps that role, because another option may use it to
    // pull a trailer. An option with a trailer sets both roles outright, so the order of the
    // options does not decide whether a shared model ends as a cab.
    if (!trailer) {
        const ModelGroupType g = model->GetModelGroup();
        if (g != ModelGroupType::_VehicleModel && g != ModelGroupType::_CabModel)
            model->ModelGroup = ModelGroupType::_VehicleModel;
    } else {
        model->ModelGroup = ModelGroupType::_CabModel;
        trailer->ModelGroup = ModelGroupType::_TrailerModel;
    }
}

TrafficProfileClass::TrafficProfileClass(TObject* owner) : DBObjectClass(owner) {
    options_.ItemClass = &TrafficProfileOptionClass::Class;
    // Without a current project no name counts as taken, and the search ends at once with number
    // 1. Gaps are filled: if 1 and 3 are in use, the new profile gets 2.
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
    // The trailer comes before the model in this method's parameters but after it in AddOption's.
    // Both have the same type, so the compiler does not notice a swap. The numbers are stored
    // unchecked and must name the same models, because a later AfterLoad replaces the pointers
    // with what the numbers name.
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
    // The list owns its options. The local pointer lets go only after Add has returned, so an
    // exception there does not leak the option. The caller gets a borrowed pointer, with both
    // numbers still 0.
    options_.Add(option.get());
    return option.release();
}

TrafficProfileOptionClass* TrafficProfileClass::GetOption(int32_t i) const {
    return static_cast<TrafficProfileOptionClass*>(options_.GetItem(i));
}

int32_t TrafficProfileClass::GetTotalWeight() const {
    weights::Sum total;
    for (int32_t i = 1; i <= GetOptionCount(); ++i)
        total.Add(GetOption(i)->weight);
    return total.Total();
}

VehicleChoiceType TrafficProfileClass::ChooseVehicle(int32_t r) const {
    VehicleChoiceType c;
    for (int32_t i = 1; i <= GetOptionCount(); ++i) {
        TrafficProfileOptionClass* option = GetOption(i);
        // Each option covers as many values of r as its weight. With weights 2, 0 and 3, r = 1
        // takes the first; r = 2 becomes 0 after the first, is not below the second's 0, and takes
        // the third. A weight of 0 is thus never drawn, and r = 5 runs off the end and leaves the
        // choice empty.
        if (r < option->weight) {
            c.option = option;
            break;
        }
        r -= option->weight;
    }
    if (!c.option) return c;
    c.model = c.option->model;
    double number = 0;
    if (traffic_profile::NamedNumber(c.model, "wheelBase", number)) c.wheelBase = float(number);
    c.motorcycle = traffic_profile::NamedFlag(c.model, "motorcycle");
    if (ThreeDeeStudioClass* trailer = c.option->trailer) {
        double trailerWheelBase = 0, pivot = 0;
        // A trailer is taken only with a usable wheel base of its own and a pivot on the model
        // that pulls it. If either is missing the car drives without the trailer, and the trailer
        // fields keep their zeros.
        if (traffic_profile::NamedNumber(trailer, "wheelBase", trailerWheelBase) &&
            trailerWheelBase >= 0.01 && traffic_profile::NamedNumber(c.model, "pivot", pivot)) {
            c.trailer = trailer;
            c.trailerWheelBase = float(trailerWheelBase);
            c.trailerPivot = float(pivot);
        }
    }
    return c;
}

std::unique_ptr<CarInstanceClass> TrafficProfileClass::CreateVehicle() const {
    auto car = std::make_unique<CarInstanceClass>(CurrentProject);
    const int32_t total = GetTotalWeight();
    // An empty mix still gives a car, only without a model, and takes no random number. The result
    // is never null, which the generator's Spawn relies on.
    if (total <= 0) return car;
    const VehicleChoiceType c = ChooseVehicle(Random(total));
    car->Model = c.model;
    car->WheelBase = c.wheelBase;
    car->Motorcycle = c.motorcycle;
    car->TrailerModel = c.trailer;
    car->TrailerWheelBase = c.trailerWheelBase;
    car->TrailerPivot = c.trailerPivot;
    return car;
}

std::unique_ptr<DBObjectClass> TrafficProfileClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                          ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* p = ZvAs<TrafficProfileClass>(copy.get())) {
        // The copy takes the same name; the search for a free one in the constructor does not
        // apply to it.
        p->name = name;
        for (int32_t i = 1; i <= GetOptionCount(); ++i) {
            std::unique_ptr<DBObjectClass> option = GetOption(i)->Clone(p, referencesAsIndices, nullptr);
            p->options_.Add(option.get());
            option.release();
        }
    }
    return copy;
}

bool TrafficProfileClass::ImportField(const std::string& key, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (key == "name") {
        name = value.AsString();
    } else if (key == "option") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // Checked before the object joins the list, because GetOption casts without a check. Until
        // the release below, the local pointer destroys the object if anything throws.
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
    // The cast is unchecked, so the list must hold nothing but profiles.
    return static_cast<TrafficProfileClass*>(GetItem(i));
}
